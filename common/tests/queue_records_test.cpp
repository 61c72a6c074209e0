#include "common/queue_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Fills every byte with a distinct pattern so a misplaced copy shows.
CTirelOutput patternedOutput() {
  CTirelOutput out;
  auto* bytes = reinterpret_cast<unsigned char*>(&out);
  for (std::size_t i = 0; i < sizeof out; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return out;
}

TEST(QueueRecords, OutputSIsTheHeadOfTheResultRecord) {
  const CTirelOutput in = patternedOutput();
  CTirelOutputS out;
  std::memset(&out, 0, sizeof out);
  EXPECT_TRUE(GetOutputS(out, in));
  EXPECT_EQ(0, std::memcmp(&out, &in, sizeof out));
}

TEST(QueueRecords, OutputSVCarriesTimeAndCladdingValuesOnly) {
  CTirelOutput in = patternedOutput();
  in.sigmaSurf2[0] = 1234.5;
  in.sigmaSurfPipe[7] = std::numeric_limits<double>::quiet_NaN();
  CTirelOutputSV out;
  std::memset(&out, 0, sizeof out);
  EXPECT_TRUE(GetOutputSV(out, in));

  const auto* raw = reinterpret_cast<const unsigned char*>(&out);
  const auto* src = reinterpret_cast<const unsigned char*>(&in);
  EXPECT_EQ(0, std::memcmp(raw, src, 16));  // time
  EXPECT_EQ(0, std::memcmp(raw + 16, src + offsetof(CTirelOutput, sigmaSurf1), 704));
  double second;
  std::memcpy(&second, raw + 272, sizeof second);
  EXPECT_EQ(1234.5, second);
  EXPECT_TRUE(std::isnan(out.sigmaSurfPipe[7]));
}

}  // namespace
