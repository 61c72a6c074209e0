// Plain decimals against their rule written out with string searches, the
// 64-bit integer of the digits and strtod: accepted exactly where the rule says,
// and then the very double strtod gives.
#include "input_provider/plain_decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "input_provider/tests/recorded_files.h"

namespace {

using replaytest::sameValue;

// The rule: "[-]digits[.digits]" and an optional '\r', at most 19 digits of
// which at most 22 after the point, their integer at most 2^53.
bool ruleAccepts(std::string text, double& value) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  static const char kDigits[] = "0123456789";
  const std::size_t wholeStart = text.starts_with('-') ? 1 : 0;
  const std::size_t wholeEnd = std::min(text.find_first_not_of(kDigits, wholeStart), text.size());
  std::string digits = text.substr(wholeStart, wholeEnd - wholeStart);
  if (digits.empty()) return false;
  std::size_t fractionDigits = 0;
  if (wholeEnd < text.size()) {
    const std::string fraction = text.substr(wholeEnd + 1);
    if (text[wholeEnd] != '.' || fraction.find_first_not_of(kDigits) != std::string::npos) {
      return false;
    }
    fractionDigits = fraction.size();
    digits += fraction;
  }
  if (digits.size() > 19 || fractionDigits > 22) return false;
  if (std::stoull(digits) > (std::uint64_t{1} << 53)) return false;
  value = std::strtod(text.c_str(), nullptr);
  return true;
}

void expectAsTheRule(const std::string& text) {
  double expected = 0.0;
  const bool accepted = ruleAccepts(text, expected);
  double got = 7.0;  // left alone when refused
  ASSERT_EQ(accepted, parsePlainDecimal(text, got)) << '"' << text << '"';
  ASSERT_TRUE(sameValue(accepted ? expected : 7.0, got)) << '"' << text << '"';
}

TEST(PlainDecimal, FollowsTheRuleAtItsEdges) {
  const char* const texts[] = {
      "0", "-0", "-0.000", "12.", "1.5\r", ".5", "-.5", "-", "", "\r", "1.5\r\r", "\r1", "nan",
      "-nan", "1.#QNAN", "inf", "+1", "1e5", " 1", "1 ", "1..2", "1.2.3", "--1", ".", "1\n", "1;2",
      "0x10",
      // Eight digits at a time: runs of 7, 8, 9, 16 and 17 digits.
      "1234567", "12345678", "123456789", "1234567.8", "12345678.12345678", "0.12345678",
      "1234567890123456", "12345678901234567",
      // 15 to 20 digits, and the 64-bit wrap.
      "123456789012345", "123456789012345.6", "1234567890123456789", "12345678901234567890",
      "0000000000000000001", "00000000000000000001", "0.000000000000000001",
      "0.0000000000000000001", "00000000.00000000001", "-0.000000000000000000",
      "18446744073709551617", "18446744073709551616.5",
      // 2^53 and one more, with the point anywhere.
      "9007199254740992", "-9007199254740992", "9007199254740993", "900719925474099.3",
      "900719925474099.2", "9.007199254740992", "0.9007199254740993", "09007199254740992"};
  for (const char* text : texts) expectAsTheRule(text);
}

TEST(PlainDecimal, FollowsTheRuleOnGeneratedTexts) {
  std::mt19937 random(20240307);
  auto pick = [&](unsigned bound) { return static_cast<unsigned>(random() % bound); };
  auto digits = [&](unsigned count) {
    std::string run;
    for (unsigned i = 0; i < count; ++i) run += static_cast<char>('0' + pick(10));
    return run;
  };
  static const char kOdd[] = "-.\r;e+ x/:";
  for (int i = 0; i < 200000; ++i) {
    std::string text = pick(3) == 0 ? "-" : "";
    text += digits(pick(pick(2) ? 5 : 22));
    if (pick(4) != 0) text += "." + digits(pick(pick(2) ? 8 : 24));
    if (pick(8) == 0) text.insert(pick(static_cast<unsigned>(text.size()) + 1), 1, kOdd[pick(10)]);
    if (pick(8) == 0) text += "\r";
    expectAsTheRule(text);
  }
}

// The reader's buffer lets the parse read past the end it gives; what lies
// there must never count. Each text sits at the very end of its allocation,
// followed by exactly kReadAhead digits, so that ASan also sees any read
// further.
TEST(PlainDecimal, NothingPastTheEndItIsGivenCounts) {
  const char* const texts[] = {
      "1",         "-1",           "12345678",         "1234567",
      "123.",      "-123.456",     "1.2345678",        "12345678.1234567",
      "0.0000001", "900719925474", "9007199254740992", "12345678.90123456"};
  for (const char* text : texts) {
    const std::size_t length = std::strlen(text);
    const std::size_t size = length + plain_decimal::kReadAhead;
    const auto buffer = std::make_unique<char[]>(size);
    std::memcpy(buffer.get(), text, length);
    std::memset(buffer.get() + length, '9', plain_decimal::kReadAhead);
    const char* const end = buffer.get() + length;

    double expected = 0.0;
    ASSERT_TRUE(parsePlainDecimal(text, expected)) << text;
    double got = 0.0;
    EXPECT_EQ(end, plain_decimal::parseDecimalPrefix<true>(buffer.get(), end, got)) << text;
    EXPECT_TRUE(sameValue(expected, got)) << text;
  }
}

}  // namespace
