// The console lines the scripts parse are the programs' own: every text of
// common/console_texts.h that a script matches is spelled there exactly as the
// program prints it. (The programs' tests pin the texts themselves.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/console_texts.h"
#include "common/testing/process_runner.h"
#include "emulation_control/tests/emulate_script.h"

namespace {

// The scripts that hold the shell pattern "<text>"*, the form a script uses
// to take a line that starts with text.
std::string scriptsMatching(const std::string& text) {
  std::string found;
  const std::string pattern = "\"" + text + "\"*";
  for (const auto& entry :
       std::filesystem::directory_iterator(emulatetest::kSourceDir + "/scripts")) {
    if (!entry.is_regular_file()) continue;
    if (testsupport::readFile(entry.path().string()).find(pattern) != std::string::npos) {
      found += entry.path().filename().string() + " ";
    }
  }
  return found;
}

// The replay's own lines are read by input_provider --progress itself; the
// scripts read the check's.
TEST(ConsoleTexts, TheRecordingCheckIsReadWithTheChecksOwnLines) {
  for (const char* text : {kCheckProblemPrefix, kCheckReportPrefix, kCheckTotalPrefix}) {
    EXPECT_NE("", scriptsMatching(text)) << "no script reads lines starting with '" << text << "'";
  }
}

}  // namespace
