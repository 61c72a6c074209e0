// scripts/emulate.sh as a user runs it, with the programs of this build, on
// tiny recordings: what it tells at the end, its exit status, and that
// nothing of a run outlives it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/console_texts.h"
#include "common/testing/process_runner.h"
#include "emulation_control/tests/emulate_script.h"

namespace {

using emulatetest::contains;
using emulatetest::FullPipe;
using emulatetest::generate;
using emulatetest::kScript;
using emulatetest::processesWith;
using emulatetest::runMarker;
using emulatetest::scriptEnvironment;
using emulatetest::storedDays;
using emulatetest::tableLine;
using testsupport::ChildProcess;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using namespace std::chrono_literals;

std::string everything(const ChildProcess& script) { return script.output() + script.errors(); }

// Keeps the file's blocks before the given second: a recorder that stopped.
void cutBefore(const std::string& path, long second) {
  const std::string text = readFile(path);
  const auto at = text.find("\n" + std::to_string(second) + "\n");
  ASSERT_NE(std::string::npos, at);
  testsupport::writeFile(path, text.substr(0, at + 1));
}

// The caller's zone is not UTC: the replayed days must still be the
// recorded ones, with the recorded times (the replay stamps them as UTC).
TEST(EmulateScript, RunsARecordingAndTellsEveryDay) {
  TempDir recording, output;
  generate(recording.path(), {"--days", "2", "--step", "300"});
  const std::string reports = output / "reports";
  ChildProcess script({kScript, recording.path(), reports},
                      scriptEnvironment(runMarker(output), "Europe/Moscow"));
  ASSERT_TRUE(script.wait(120s)) << script.output();
  const std::string text = script.output();
  EXPECT_EQ(0, script.exitCode()) << everything(script);
  EXPECT_EQ("", script.errors());

  EXPECT_TRUE(contains(text, "recording: " + recording.path() + " (2 day(s), 576 samples)\n"));
  EXPECT_TRUE(contains(text, "time zone: UTC\n"));
  EXPECT_TRUE(contains(text, "day 1 of 2 (2024-03-07): 0% of the recording\n")) << text;
  EXPECT_TRUE(contains(text, "day 2 of 2 (2024-03-08): 50% of the recording")) << text;
  EXPECT_FALSE(contains(text, kReplayHourLine)) << text;

  const std::string day1 = reports + "/qbx1_2024_03/qbx1_2024_03_07_TirelS.trl";
  EXPECT_TRUE(contains(readFile(day1), "10JEC11SR901                  2024.03.07_14:20:00"));
  EXPECT_TRUE(fileExists(reports + "/qbx1_2024_03/qbx1_2024_03_08_TirelS.trl"));
  EXPECT_FALSE(fileExists(reports + "/qbx1_2024_03/qbx1_2024_03_09_TirelS.trl"));
  EXPECT_EQ(0,
            ::system(("test -f " + reports + "/emulation_logs/run_*/stress_service.log").c_str()));

  // The service never sends the result of a run's first sample. The
  // stretch over midnight belongs to the day it starts in, whole, as on the
  // chart pages of both days.
  EXPECT_EQ(
      "  2024-03-07  00:05:00  23:55:00      287     0  10JEC11SR901 0:35:00, "
      "10JEC31SR901 1:05:00",
      tableLine(text, "2024-03-07"))
      << text;
  EXPECT_EQ("  2024-03-08  00:00:00  23:55:00      288     0  -", tableLine(text, "2024-03-08"))
      << text;
  EXPECT_TRUE(contains(readFile(reports + "/charts/qbx1_2024_03_07.html"),
                       "10JEC31SR901</td><td>23:25:00</td><td>00:30:00 (next day)</td>"
                       "<td>1:05:00</td>"));
  EXPECT_TRUE(contains(readFile(reports + "/charts/qbx1_2024_03_08.html"),
                       "10JEC31SR901</td><td>23:25:00 (day before)</td><td>00:30:00</td>"
                       "<td>1:05:00</td>"));
  EXPECT_TRUE(contains(readFile(reports + "/charts/qbx1_2024_03_07.html"),
                       "10JEC11SR901</td><td>14:05:00</td><td>14:40:00</td><td>0:35:00</td>"));
  EXPECT_TRUE(contains(text, "database:  " + reports +
                                 "/results.sqlite (records per day: 2024-03-07: 287, "
                                 "2024-03-08: 288)\n"))
      << text;
  EXPECT_TRUE(contains(text, "every recorded sample was computed and every report written\n"));
  EXPECT_TRUE(processesWith(runMarker(output)).empty());
}

// --tz runs the programs in another zone: the recorded day then spreads
// over two protocol days, each whole for the part it covers.
TEST(EmulateScript, RunsTheProgramsInTheZoneAskedFor) {
  TempDir recording, output;
  generate(recording.path(), {"--days", "1", "--step", "3600"});
  ChildProcess script({kScript, "--tz", "Europe/Moscow", recording.path(), output.path()},
                      scriptEnvironment(runMarker(output)));
  ASSERT_TRUE(script.wait(120s));
  const std::string text = script.output();
  EXPECT_EQ(0, script.exitCode()) << everything(script);
  EXPECT_TRUE(contains(text, "time zone: Europe/Moscow\n"));
  EXPECT_TRUE(fileExists(output / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl"));
  EXPECT_TRUE(fileExists(output / "qbx1_2024_03/qbx1_2024_03_08_TirelS.trl"));
  EXPECT_EQ("  2024-03-07  04:00:00  23:00:00       20     0  -", tableLine(text, "2024-03-07"));
  EXPECT_EQ("  2024-03-08  00:00:00  02:00:00        3     0  -", tableLine(text, "2024-03-08"));
}

// A T file cut at hour 11: the day is replayed up to there only. The
// recording is incomplete, not the run: status 0, but said and marked.
TEST(EmulateScript, MarksADayTheRecordingCutsShort) {
  TempDir recording, output;
  generate(recording.path(), {"--days", "1", "--step", "600"});
  const std::string fileT = recording / "qbx1_2024_03_07T.stress";
  cutBefore(fileT, 11 * 3600);
  ChildProcess script({kScript, recording.path(), output.path()},
                      scriptEnvironment(runMarker(output)));
  ASSERT_TRUE(script.wait(120s));
  EXPECT_EQ(0, script.exitCode()) << everything(script);
  EXPECT_EQ("emulate: warning: incomplete recording: " + fileT +
                " ends at 10:50:00 after 66 samples, qbx1_2024_03_07M.stress "
                "goes on to 23:50:00: "
                "the day is replayed only up to where the shorter file ends\n",
            script.errors());
  const std::string text = script.output();
  EXPECT_EQ(
      "  2024-03-07  00:10:00  10:50:00       65     0  -  [SHORT: 65 of 143 samples, "
      "cut short, incomplete recording]",
      tableLine(text, "2024-03-07"))
      << text;
  EXPECT_TRUE(contains(text,
                       "every sample of the recording was computed and every report "
                       "written; the recording itself is incomplete (marked days)\n"))
      << text;
}

// A report that cannot be opened (a folder stands where the file goes):
// said on the console with the file, and the run fails.
TEST(EmulateScript, TellsOfAReportItCouldNotWrite) {
  TempDir recording, output;
  generate(recording.path(), {"--days", "1", "--step", "3600"});
  const std::string report = output / "qbx1_2024_03/qbx1_2024_03_07_TirelS.trl";
  ASSERT_EQ(0, ::system(("mkdir -p " + report).c_str()));
  ChildProcess script({kScript, "--overwrite", recording.path(), output.path()},
                      scriptEnvironment(runMarker(output)));
  ASSERT_TRUE(script.wait(120s));
  EXPECT_EQ(1, script.exitCode()) << everything(script);
  const std::string errors = script.errors();
  EXPECT_TRUE(contains(errors, "emulate: problem: stress_service: cannot open report file " +
                                   report + ": Is a directory (see " + output.path() +
                                   "/emulation_logs/run_"))
      << errors;
  EXPECT_TRUE(contains(errors, "emulate: no report was written for 2024-03-07 (" + report + ")\n"))
      << errors;
  EXPECT_TRUE(contains(errors, "emulate: the run is not complete\n")) << errors;
}

// A second run into the same folder replaces the days only when told to,
// and keeps its logs apart from the first run's.
TEST(EmulateScript, ReplacesEarlierDaysOnlyWhenToldTo) {
  TempDir recording, output;
  generate(recording.path(), {"--days", "1", "--step", "3600"});
  ChildProcess first({kScript, recording.path(), output.path()},
                     scriptEnvironment(runMarker(output)));
  ASSERT_TRUE(first.wait(120s));
  ASSERT_EQ(0, first.exitCode()) << everything(first);
  ChildProcess refused({kScript, recording.path(), output.path()},
                       scriptEnvironment(runMarker(output)));
  ASSERT_TRUE(refused.wait(60s));
  EXPECT_EQ(1, refused.exitCode());
  EXPECT_TRUE(contains(refused.errors(), "give --overwrite to replace them")) << refused.errors();

  ChildProcess again({kScript, "--overwrite", recording.path(), output.path()},
                     scriptEnvironment(runMarker(output)));
  ASSERT_TRUE(again.wait(120s));
  EXPECT_EQ(0, again.exitCode()) << everything(again);
  EXPECT_TRUE(contains(again.output(), "replacing the reports and stored results"));
  EXPECT_EQ(0, ::system(("test $(ls " + output / "emulation_logs | wc -l) -eq 2").c_str()));
  EXPECT_TRUE(contains(again.output(), "(records per day: 2024-03-07: 23)")) << again.output();
}

// SIGINT or SIGTERM, to a run started in the background (SIGINT ignored,
// as a shell starts background jobs): the run stops the same way, the
// service writes the day in hand, and the day in hand is marked.
TEST(EmulateScript, InterruptStopsTheRunAndMarksTheDayInHand) {
  TempDir recording;
  // A short first day and a long second one, so that the signal always
  // comes while the second is replayed.
  generate(recording.path(), {"--days", "1", "--step", "60"});
  generate(recording.path(), {"--days", "1", "--step", "2", "--start", "2024-03-08"});
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    TempDir output;
    // Paced, so that the second day lasts about 20 s however fast the build.
    ChildProcess script({"/bin/bash", "-c", "trap '' INT; exec \"$0\" \"$@\"", kScript, "--rate",
                         "2000", recording.path(), output.path()},
                        scriptEnvironment(runMarker(output)));
    ASSERT_TRUE(script.waitForOutput("day 2 of 2", 120s)) << everything(script);
    // The second day in hand: the recorder has stored a row of it.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return contains(storedDays(output / "results.sqlite"), "2024-03-08 "); }, 120s))
        << everything(script);
    script.signal(signalNumber);
    ASSERT_TRUE(script.wait(60s));
    const std::string text = script.output();
    EXPECT_EQ(128 + signalNumber, script.exitCode()) << everything(script);
    EXPECT_TRUE(contains(text, std::string("emulation interrupted (SIG") +
                                   (signalNumber == SIGINT ? "INT" : "TERM") +
                                   "); the service wrote the protocol of the day in hand\n"))
        << text;
    EXPECT_TRUE(fileExists(output / "qbx1_2024_03/qbx1_2024_03_08_TirelS.trl"));
    const std::string day1 = tableLine(text, "2024-03-07");
    EXPECT_EQ(0u, day1.find("  2024-03-07  00:01:00  23:59:00     1439     0  10JEC11SR901 "))
        << text;
    EXPECT_FALSE(contains(day1, "[")) << day1;
    const std::string day2 = tableLine(text, "2024-03-08");
    EXPECT_TRUE(contains(day2, "[SHORT: ")) << day2;
    EXPECT_TRUE(contains(day2, "interrupted]")) << day2;
    EXPECT_TRUE(processesWith(runMarker(output)).empty());
  }
}

// A SIGINT in the first moments of a run stops it: never lost while the
// script is still setting up, never a run that goes on to its end. The
// moments are forced: the script held in its first line of output by a
// full pipe (its traps set, the run not started), the run's shell with its
// traps set (its ready file made), and the first row of the day stored.
TEST(EmulateScript, AnEarlyInterruptIsNeverLost) {
  TempDir recording;
  generate(recording.path(), {"--days", "1", "--step", "2"});
  {
    SCOPED_TRACE("before the run started");
    TempDir output;
    FullPipe held;
    ChildProcess::Options options = scriptEnvironment(runMarker(output));
    options.outputFd = held.writeEnd();
    ChildProcess script({kScript, recording.path(), output.path()}, options);
    held.closeWriteEnd();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::sleepsIn(script.pid(), "pipe_write"); }, 60s));
    script.signal(SIGINT);
    const std::string text = held.drain();
    ASSERT_TRUE(script.wait(60s));
    EXPECT_EQ(130, script.exitCode()) << text;
    EXPECT_TRUE(contains(text, "emulate: stopped (SIGINT) before the run started\n")) << text;
    EXPECT_FALSE(contains(text, "emulation interrupted")) << text;
    EXPECT_TRUE(processesWith(runMarker(output)).empty());
  }
  for (const bool rowStored : {false, true}) {
    SCOPED_TRACE(rowStored ? "a row stored" : "the run's shell ready");
    TempDir output;
    // Paced: the day lasts about 20 s however fast the build.
    ChildProcess script({kScript, "--rate", "2000", recording.path(), output.path()},
                        scriptEnvironment(runMarker(output)));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          return rowStored
                     ? contains(storedDays(output / "results.sqlite"), "2024-03-07 ")
                     : ::system(
                           ("test -f " + output / "emulation_logs/run_*/.run_ready").c_str()) == 0;
        },
        120s))
        << everything(script);
    script.signal(SIGINT);
    ASSERT_TRUE(script.wait(60s));
    const std::string text = script.output();
    EXPECT_EQ(130, script.exitCode()) << everything(script);
    EXPECT_TRUE(contains(text, "emulation interrupted (SIGINT)")) << text;
    EXPECT_FALSE(contains(text, "every recorded sample was computed")) << text;
    // The day in hand is marked.
    if (rowStored) {
      EXPECT_TRUE(contains(tableLine(text, "2024-03-07"), "interrupted]")) << text;
    }
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return processesWith(runMarker(output)).empty(); }, 30s));
  }
}

// However the run ends, nothing of it is left: here the watchdog's watched
// replay guard is killed outright.
TEST(EmulateScript, LeavesNoProcessBehindWhenTheGuardIsKilled) {
  TempDir recording, output;
  generate(recording.path(), {"--days", "1", "--step", "2"});  // long enough to be in the midst
  const std::string marker = runMarker(output);
  ChildProcess script({kScript, recording.path(), output.path()}, scriptEnvironment(marker));
  ASSERT_TRUE(script.waitForOutput("day 1 of 1", 120s)) << everything(script);
  pid_t guard = 0;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    for (pid_t pid : processesWith(marker)) {
      const std::string command = readFile("/proc/" + std::to_string(pid) + "/cmdline");
      if (command.rfind(EMULATE_BIN_DIR "/emulation_control/replay_guard", 0) == 0) guard = pid;
    }
    return guard != 0;
  }));
  ASSERT_EQ(0, kill(guard, SIGKILL));
  ASSERT_TRUE(script.wait(60s));
  EXPECT_EQ(1, script.exitCode()) << everything(script);
  EXPECT_TRUE(contains(script.errors(),
                       "emulate: the replay did not go through to its "
                       "end (replay_guard status 137)\n"))
      << script.errors();
  EXPECT_TRUE(testsupport::waitUntil([&] { return processesWith(marker).empty(); }, 5s));
}

// A recording folder whose path holds pattern characters and spaces, and an
// output folder named "-", reached through relative paths while CDPATH
// names a decoy folder with the same names.
TEST(EmulateScript, TakesPathsAsTheyAre) {
  TempDir work, decoy;
  const std::string name = "rec [1] * x";
  generate(work / name, {"--days", "1", "--step", "3600"});
  generate(decoy / name, {"--days", "1", "--step", "3600", "--start", "2025-01-01"});
  ASSERT_EQ(0, ::system(("mkdir -p '" + decoy / "-'").c_str()));
  ChildProcess script({"/bin/bash", "-c", "cd \"$1\" && CDPATH=\"$2\" \"$3\" \"$4\" -; exit $?",
                       "-", work.path(), decoy.path(), kScript, name},
                      scriptEnvironment(runMarker(work)));
  ASSERT_TRUE(script.wait(120s));
  EXPECT_EQ(0, script.exitCode()) << everything(script);
  EXPECT_TRUE(
      contains(script.output(), "recording: " + (work / name) + " (1 day(s), 24 samples)\n"))
      << script.output();
  EXPECT_TRUE(fileExists(work / "-/qbx1_2024_03/qbx1_2024_03_07_TirelS.trl"));
  EXPECT_FALSE(fileExists(decoy / "-/qbx1_2025_01"));
}

}  // namespace
