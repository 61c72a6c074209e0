// make_recording: writes a sample recording of plant days for emulation runs.
//
//   make_recording --out DIR [--days N] [--step SECONDS] [--start YYYY-MM-DD]
//   [--seed N]
//                  [--noise LEVEL]
//
// Defaults: 2 days, one sample a second, from 2024-03-07, seed 1, no noise.
// The folder has no default: a day at one sample a second is over a hundred
// megabytes, too much to drop into whatever folder the user happens to be
// in. The same flags always give the same files. --noise LEVEL adds a real
// plant's sensor noise (1) or a multiple of it (0, the default: none).
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/console_line.h"
#include "common/exit_status.h"
#include "tools/make_recording/recording_writer.h"

namespace {

void printUsage(const char *program) {
  printLine("usage:");
  printLine(std::string(program) +
            " --out DIR [--days N] [--step SECONDS] [--start YYYY-MM-DD] [--seed N]"
            " [--noise LEVEL]");
}

void printHelp(const char *program) {
  printUsage(program);
  printLine("Writes a sample recording of plant days, qbx1_YYYY_MM_DDM.stress and");
  printLine(
      "qbx1_YYYY_MM_DDT.stress per day, for scripts/emulate.sh and "
      "input_provider.");
  printLine(
      "  --out DIR           folder to write into, created when missing "
      "(required)");
  printLine("  --days N            days to record, 1..3660 (default 2)");
  printLine(
      "  --step SECONDS      seconds between samples, 1..86400 (default "
      "1: about");
  printLine("                      135 MB per day; 60 gives about 2.3 MB)");
  printLine("  --start YYYY-MM-DD  date of the first day (default 2024-03-07)");
  printLine("  --seed N            seed of the sensor noise (default 1)");
  printLine(
      "  --noise LEVEL       sensor noise: 1 a real plant's, a multiple "
      "of it above,");
  printLine("                      0..100 (default 0: none)");
  printLine("  --help              this text");
}

bool asksForHelp(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help" || flag == "-h") return true;
  }
  return false;
}

template <typename Number>
bool parseNumber(std::string_view text, Number &value, Number low, Number high) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool parseDate(std::string_view text, CRecordingOptions &options) {
  return text.size() == 10 && text[4] == '-' && text[7] == '-' &&
         parseNumber(text.substr(0, 4), options.year, 1970, 9999) &&
         parseNumber(text.substr(5, 2), options.month, 1, 12) &&
         parseNumber(text.substr(8, 2), options.day, 1, 31);
}

// Creates the folder and any missing parents.
bool makeFolder(const std::string &path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Returns an empty text when every flag was understood.
std::string parseFlags(int argc, char **argv, CRecordingOptions &options) {
  options.folder.clear();
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return "missing value after " + std::string(flag);
    const std::string_view value = argv[++i];
    bool valid = true;
    if (flag == "--out") {
      options.folder = value;
      valid = !value.empty();
    } else if (flag == "--days") {
      valid = parseNumber(value, options.days, 1, 3660);
    } else if (flag == "--step") {
      valid = parseNumber(value, options.stepSeconds, 1L, 86400L);
    } else if (flag == "--start") {
      valid = parseDate(value, options);
    } else if (flag == "--noise") {
      valid = parseNumber(value, options.noiseLevel, 0.0, 100.0);
    } else if (flag == "--seed") {
      valid = parseNumber(value, options.seed, std::uint64_t{0}, ~std::uint64_t{0});
    } else {
      return "unknown flag " + std::string(flag);
    }
    if (!valid)
      return "invalid value for " + std::string(flag) + ": \"" + std::string(value) + "\"";
  }
  if (options.folder.empty()) return "no --out DIR given";
  return {};
}

}  // namespace

int main(int argc, char **argv) {
  if (asksForHelp(argc, argv)) {
    printHelp(argv[0]);
    return kExitSuccess;
  }
  CRecordingOptions options;
  const std::string problem = parseFlags(argc, argv, options);
  if (!problem.empty()) {
    printLine("incorrect input parameters: " + problem);
    printUsage(argv[0]);
    return kExitFailure;
  }
  if (!makeFolder(options.folder)) {
    printLine("cannot create folder " + options.folder + ": " + std::strerror(errno));
    return kExitFailure;
  }
  std::vector<std::string> written;
  std::string failure;
  const bool complete = writeRecording(options, written, failure);
  for (const std::string &path : written) printLine("wrote " + path);
  if (!complete) {
    printLine(failure);
    return kExitFailure;
  }
  const long samplesPerDay = (86400 + options.stepSeconds - 1) / options.stepSeconds;
  printLine("recorded " + std::to_string(options.days) + " day(s), " +
            std::to_string(samplesPerDay) + " samples per day");
  return kExitSuccess;
}
