// The readers of request parameters and of the listen address, on the
// cases where a lax reader would let something through.
#include "stress_view/request_params.h"

#include <gtest/gtest.h>

namespace {

// The loopback column is compared only for rows that parse, so its false in the refused rows
// carries no meaning. IPv6 needs its brackets and the colon after them, the short form 127.1 is
// refused, and ports run from 0 to 65535.
TEST(ListenAddress, TakesAddressLiteralsOnly) {
  struct SCase {
    std::string text;
    bool valid;
    bool loopback;
  };
  for (const SCase& c : std::vector<SCase>{{"127.0.0.1:8080", true, true},
                                           {"127.0.0.2:0", true, true},
                                           {"0.0.0.0:80", true, false},
                                           {"[::1]:8080", true, true},
                                           {"[::]:8080", true, false},
                                           {"192.168.1.5:65535", true, false},
                                           {"localhost:8080", false, false},
                                           {"127.0.0.1", false, false},
                                           {"127.0.0.1:", false, false},
                                           {"127.0.0.1:65536", false, false},
                                           {"127.0.0.1:-1", false, false},
                                           {"127.0.0.1:+80", false, false},
                                           {"127.1:80", false, false},
                                           {"::1:8080", false, false},
                                           {"[::1]8080", false, false},
                                           {"[example]:80", false, false}}) {
    const auto address = parseListenAddress(c.text);
    EXPECT_EQ(address.has_value(), c.valid) << c.text;
    // A refused text gives an empty optional, so loopback() may be asked only inside this check.
    if (address) {
      EXPECT_EQ(address->loopback(), c.loopback) << c.text;
    }
  }
}

TEST(HostHeader, NamesThisServerOnly) {
  struct SCase {
    std::string listen, host;
    bool allowed;
    // The port is a column of its own because most rows listen on port 0, which says nothing of
    // the port a client would name.
    int port = 8080;
  };
  for (const SCase& c : std::vector<SCase>{
           {"127.0.0.1:0", "127.0.0.1:8080", true},
           {"127.0.0.1:0", "localhost:8080", true},
           {"127.0.0.1:0", "LOCALHOST.:8080", false},
           {"127.0.0.1:0", "127.0.0.1:80", false},
           {"127.0.0.1:0", "127.0.0.1:08080", true},
           {"127.0.0.1:0", "attacker.example:8080", false},
           {"127.0.0.1:0", "", false},
           {"[::1]:0", "[::1]:8080", true},
           {"[::1]:0", "[0:0::1]:8080", true},
           {"[::1]:0", "localhost:8080", true},
           {"[::1]:0", "127.0.0.1:8080", false},
           {"0.0.0.0:0", "192.168.1.5:8080", true},
           {"0.0.0.0:0", "plant-view:8080", false},
           {"0.0.0.0:0", "localhost:8080", false},
           {"192.168.1.5:0", "192.168.1.5:8080", true},
           {"192.168.1.5:0", "192.168.1.6:8080", false},
           // On port 80 a browser sends the name alone.
           {"127.0.0.1:80", "127.0.0.1", true, 80},
           {"127.0.0.1:80", "localhost", true, 80},
           {"127.0.0.1:80", "127.0.0.1:80", true, 80},
           {"[::1]:80", "[::1]", true, 80},
           {"127.0.0.1:80", "127.0.0.2", false, 80},
           {"127.0.0.1:0", "127.0.0.1", false},
           {"[::1]:0", "[::1]", false},
       }) {
    // The parsed address is dereferenced unchecked, so a new row needs a listen text that
    // parseListenAddress accepts.
    EXPECT_EQ(hostAllowed(c.host, *parseListenAddress(c.listen), c.port), c.allowed)
        << c.listen << " " << c.host;
  }
}

// The second argument permits a minus sign: -5 is read with true and refused with false. One above
// INT64_MAX is refused rather than wrapped, and so is a long run of zeros before a 1, though its
// value would fit.
TEST(Integer, IsPlainDecimal) {
  EXPECT_EQ(parseInteger("0", false), 0);
  EXPECT_EQ(parseInteger("-5", true), -5);
  EXPECT_EQ(parseInteger("9223372036854775807", false), INT64_MAX);
  for (const char* bad : {"", "-", "-5", "+5", " 5", "5 ", "0x10", "1e3", "5.0",
                          "9223372036854775808", "00000000000000000000001"}) {
    EXPECT_FALSE(parseInteger(bad, false).has_value()) << bad;
  }
}

// 2024 is a leap year and 2023 is not, so February 29 passes only in the first. The texts
// +024-02-29 and 2024-02-3a have the right length and dashes, so each character must be checked as
// a digit too.
TEST(DayText, IsStrictlyADate) {
  EXPECT_TRUE(parseDayText("2024-02-29").has_value());
  for (const char* bad : {"2023-02-29", "2024-2-29", "2024-02-29 ", "+024-02-29", "2024-13-01",
                          "2024_02_29", "2024-02-3a", ""}) {
    EXPECT_FALSE(parseDayText(bad).has_value()) << bad;
  }
}

}  // namespace
