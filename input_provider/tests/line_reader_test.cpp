/*
 * Holds CLineReader to the behaviour of std::getline on texts with lines at, just over and far
 * beyond the length limit. Each text is read twice, by the reference and by an attached reader,
 * and the surviving lines must match. The drop count is compared with a number written into the
 * case.
 */
#include "input_provider/line_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMax = CLineReader::kMaxLineLength;

// What std::getline yields, less the lines too long to be sensor lines.
std::vector<std::string> referenceLines(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) {
    if (line.size() <= kMax) lines.push_back(line);
  }
  return lines;
}

TEST(LineReader, YieldsGetlineLinesAndDropsEveryLineLongerThanTheLimit) {
  const std::string atLimit(kMax, 'a');
  const std::string overLimit(kMax + 1, 'b');
  const std::string nulRun(5 * kMax, '\0');  // a crashed recorder's tail
  struct Case {
    const char* what;
    std::string text;
    std::size_t dropped;
  };
  // The last case expects one drop, so its second line of 262143 bytes must fit within the limit
  // while the first, of 1048583 bytes, must not.
  const Case cases[] = {
      {"line at the limit is kept", "1\n" + atLimit + "\n2\n", 0},
      {"line one over the limit is dropped", "1\n" + overLimit + "\n2\n", 1},
      {"long first line", overLimit + "\n3600\nX;1\n", 1},
      {"two long lines in a row", nulRun + "\n" + overLimit + "\nlast", 2},
      {"long last line without a line end", "1\n2\n" + nulRun, 1},
      {"long line then a line end at a chunk's edge",
       std::string(4 * (1 << 18) + 7, 'c') + "\n" + std::string((1 << 18) - 1, 'd') + "\nend\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream stream(c.text);
    CLineReader reader;
    reader.attach(stream);
    std::vector<std::string> lines;
    // Copies each view into a string, so the comparison after the loop does not rest on bytes the
    // reader may reuse.
    for (std::string_view line; reader.next(line);) lines.emplace_back(line);
    EXPECT_EQ(referenceLines(c.text), lines);
    EXPECT_EQ(c.dropped, reader.discardedLines());
  }
}

}  // namespace
