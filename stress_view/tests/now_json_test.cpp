// The JSON of now keeps a missing reading (null) apart from an infinite one
// (the string "inf"), which a client would otherwise read as missing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "stress_view/now_page.h"
#include "stress_view/view_text.h"

namespace {

TEST(NowJson, WritesAnInfiniteReadingAsTextAndAMissingOneAsNull) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct SCase {
    double value;
    const char* json;
  };
  for (const SCase& c : {SCase{kInf, "\"inf\""}, SCase{-kInf, "\"-inf\""},
                         SCase{std::nan(""), "null"}, SCase{612.5, "612.5"}}) {
    EXPECT_EQ(jsonReading(c.value), c.json) << c.value;
  }
  SLiveSnapshot snapshot;
  snapshot.database = EDatabaseState::kOpen;
  snapshot.hasRecord = true;
  snapshot.newest.sec = 1700000000;
  snapshot.newest.nodes[0] = SNodeValues{100, kInf, 1};
  snapshot.newest.nodes[1] = SNodeValues{std::nan(""), std::nan(""), 0};
  snapshot.states[0] = SNodeState{true, 1700000000, kInf, 1700000000};
  const std::string json = renderNowJson(snapshot, SNowContext{1700000001, 0, 10, 558});
  EXPECT_NE(json.find("\"sigma_r\":\"inf\",\"percent\":\"inf\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"peak\":\"inf\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"sigma_b\":null,\"sigma_r\":null"), std::string::npos) << json;
}

}  // namespace
