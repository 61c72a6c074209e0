// Input records of any bit pattern through the stress module.
//
// The first byte picks the mode (bit 0: mode SV); every following 512 bytes
// are one CTirelInput, exactly as it would arrive from the input queue: any
// time stamp (also ones localtime cannot convert), any doubles (NaN,
// infinities, denormals). Each record goes through the clock and the module
// as the sample loop does it; then the module is destroyed, which writes the
// day's protocol. Checked: the module never fails a record, the result
// record holds only 0/1 flags and the never-computed cladding slots stay NaN,
// every report file is a well-formed sequence of days, and the last day's
// protocol reports exactly the maxima and deviations of its result records.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/queue_records.h"
#include "fuzz/day_maxima.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/protocol_check.h"
#include "service/reports/report_manager.h"
#include "service/stress/stress_module.h"

namespace {

fuzzing::CScratchFolder g_Scratch;
constexpr std::size_t kMaxRecords = 16;

void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::abort();
}

void checkFlags(const std::int32_t* flags, int count) {
  for (int i = 0; i < count; ++i) {
    if (flags[i] != 0 && flags[i] != 1) fail("exceeded flag neither 0 nor 1");
  }
}

void checkCladding(const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isnan(values[i])) fail("a cladding slot that is never computed holds a value");
  }
}

void checkResult(const CTirelOutput& result, const timespec& stamp) {
  if (std::memcmp(&result.time, &stamp, sizeof stamp) != 0) fail("result time changed");
  checkFlags(result.exceeded1, kNodes1Count);
  checkFlags(result.exceeded2, kNodes2Count);
  checkFlags(result.exceededPipe, kPipeNodesCount);
  checkCladding(result.sigmaSurf1, kNodes1Count * kCladdingPerNode);
  checkCladding(result.sigmaSurf2, kNodes2Count * kCladdingPerNode);
  checkCladding(result.sigmaSurfPipe, kPipeNodesCount * kCladdingPerNode);
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A zone with a nonzero offset, so that local days differ from UTC days.
  setenv("TZ", "Europe/Moscow", 1);
  tzset();
  g_Scratch.create("service_record_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + sizeof(CTirelInput)) return 0;
  g_Scratch.empty();
  const bool modeS = (data[0] & 1) == 0;
  const std::size_t records = std::min((size - 1) / sizeof(CTirelInput), kMaxRecords);

  CReportManager clock;
  auto module =
      std::make_unique<CStressModule>(modeS, std::vector<std::string>{g_Scratch.path()}, &clock);
  CTirelOutput result{};
  fuzzing::CDayMaxima day;
  std::string dayFile;  // the report file the day's protocol goes into
  for (std::size_t n = 0; n < records; ++n) {
    CTirelInput record;
    std::memcpy(&record, data + 1 + n * sizeof record, sizeof record);
    result.time = record.time;
    clock.updateCurrentTime(record.time);
    if (n == 0 || clock.isTime2ChangeReport()) {
      day.startDay();
      dayFile = g_Scratch.path() + "/" + module->formOutputDirByMonth() + "/" +
                module->formOutputFilePrefix() + module->getReportFileName();
    }
    if (module->run(record, &result) != 0) fail("the module refused a record");
    checkResult(result, record.time);
    day.add(result, clock.getTime4Report());
  }
  module.reset();
  if (modeS) {
    const std::string fault = day.compareWithLastProtocol(readAll(dayFile));
    if (!fault.empty()) fail(dayFile + ": " + fault);
  }

  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(g_Scratch.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string name = entry.path().filename().string();
    const std::string suffix = modeS ? "_TirelS.trl" : "_TirelSV.trl";
    if (name.rfind("qbx1_", 0) != 0 || name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      fail("unexpected file " + entry.path().string());
    }
    const std::string fault = fuzzing::checkReportFile(readAll(entry.path()), modeS);
    if (!fault.empty()) fail(entry.path().string() + ": " + fault);
  }
  if (files == 0) fail("no report file written");
  return 0;
}
