// The ordinary line read straight from a reader's bytes: taken only where
// it is whole and ordinary, everything else left to the general way.
#include "input_provider/ordinary_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "input_provider/line_reader.h"
#include "input_provider/tests/recorded_files.h"

namespace {

using replaytest::sameValue;

struct Case {
  std::string bytes;   // what the reader has not handed out yet
  std::size_t length;  // of the line taken, 0 for none
  int entry;
  const char* value;  // its text, for strtod
};

// The lines taken with a suffix are answered by their code alone, which
// holds only where no code could be changed by the stripping of a suffix.
TEST(OrdinaryLine, NoCodeHoldsASuffixsLetters) {
  for (const SValueDesc& desc : g_ValueDescM) EXPECT_EQ(desc.strName.find('Q'), std::string::npos);
  for (const SValueDesc& desc : g_ValueDescT) EXPECT_EQ(desc.strName.find('Q'), std::string::npos);
}

TEST(OrdinaryLine, TakesOnlyWholeOrdinaryLines) {
  static const CCodeIndex index(g_ValueDescM, kValuesMCount);
  const std::string first = g_ValueDescM[0].strName;  // "10JEA10FG909"
  const std::string last = g_ValueDescM[48].strName;  // "10JAA10CP701"
  const std::string code = g_ValueDescM[40].strName;  // "10JEC11FI901"
  const Case cases[] = {
      {first + ";-123.456000\n" + last + ";1\n", 25, 0, "-123.456000"},
      {last + ";157.25\r\n" + first, 21, 48, "157.25"},
      {code + ";-0\n", 16, 40, "-0"},
      {code + ";12.\n", 17, 40, "12."},
      {code + ";9007199254740992\n", 30, 40, "9007199254740992"},
      {code + ";0.000000000000000001\n", 34, 40, "0.000000000000000001"},
      // Cut where the bytes read so far end: the rest is still to come.
      {code + ";1.5", 0, 0, nullptr},
      {code + ";1.5\r", 0, 0, nullptr},
      {code + ";", 0, 0, nullptr},
      {code, 0, 0, nullptr},
      // Lines of other shapes, for the general way.
      {code + ";1.5\r\r\n", 0, 0, nullptr},
      {code + ";\n", 0, 0, nullptr},
      {code + ";nan\n", 0, 0, nullptr},
      {code + ";1.#QNAN\n", 0, 0, nullptr},
      {code + ";1e5\n", 0, 0, nullptr},
      {code + ";1.5 \n", 0, 0, nullptr},
      {code + ";1.5;2\n", 0, 0, nullptr},
      {code + ";9007199254740993\n", 0, 0, nullptr},
      {code + ";00000000000000000001\n", 0, 0, nullptr},
      // The suffixes a recorder adds to a name, and names that only look so.
      {code + "_XQ01;1.5\n", 22, 40, "1.5"},
      {first + "_XQ001;-7.25\r\n", 26, 0, "-7.25"},
      {last + "XQ01;0.0004005\n", 27, 48, "0.0004005"},
      {code + "_XQ01;", 0, 0, nullptr},
      {code + "_XQ0", 0, 0, nullptr},
      {code + "_XQ1;1.5\n", 0, 0, nullptr},
      {code + "_XQ01_XQ01;1.5\n", 0, 0, nullptr},
      {code + "_XQ01 ;1.5\n", 0, 0, nullptr},
      {code + "_xq01;1.5\n", 0, 0, nullptr},
      {code + "_XQ01;1.5XQ01\n", 0, 0, nullptr},
      {"x" + code + ";1.5\n", 0, 0, nullptr},
      {code.substr(0, 11) + ";1.5\n", 0, 0, nullptr},
      {"10JEA10FG999;1.5\n", 0, 0, nullptr},
      {g_ValueDescT[0].strName + ";1.5\n", 0, 0, nullptr},  // a T code in an M file
      {"3600\n" + code + ";1.5\n", 0, 0, nullptr},
      {"", 0, 0, nullptr},
  };
  // The bytes end their allocation but for the read-ahead, which holds a
  // line end or a digit and a line end: a parse that went on there would
  // take them.
  for (const char* readAhead : {"\n", "5\n"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE('"' + c.bytes + readAhead + '"');
      const std::size_t size = c.bytes.size() + CLineReader::kReadAhead;
      const auto buffer = std::make_unique<char[]>(size);
      std::memcpy(buffer.get(), c.bytes.data(), c.bytes.size());
      std::memset(buffer.get() + c.bytes.size(), '7', CLineReader::kReadAhead);
      std::memcpy(buffer.get() + c.bytes.size(), readAhead, std::strlen(readAhead));

      int entry = -2;
      double value = 42.0;
      const std::size_t length =
          matchOrdinaryLine(std::string_view(buffer.get(), c.bytes.size()), index, entry, value);
      EXPECT_EQ(c.length, length);
      if (c.length == 0) continue;
      EXPECT_EQ(c.entry, entry);
      EXPECT_TRUE(sameValue(std::strtod(c.value, nullptr), value)) << value;
    }
  }
}

}  // namespace
