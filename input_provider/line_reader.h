// Lines of a recorded file, read in big chunks.
//
// Yields exactly the lines std::getline would (split at "\n", a "\r" stays in
// the line, a last line without "\n" is a line, a final "\n" adds no empty
// line) without a stream call and a copy per line: a day is 5 million lines.
#pragma once

#include <istream>
#include <string_view>
#include <vector>

class CLineReader {
 public:
  // Next line of `file`; false at the end of the data or on a read error.
  // The view stays valid until the next call. Bytes read ahead belong to
  // `file`: a different stream object starts afresh. (Reopening the same
  // stream object on another file is not supported.)
  bool next(std::istream& file, std::string_view& line);

  // Drops what was read ahead, as for a new stream.
  void reset();

 private:
  bool refill(std::istream& file);

  static constexpr std::size_t kChunkSize = 1 << 18;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first byte not yet handed out
  std::size_t end_ = 0;    // end of the bytes read
  bool atEnd_ = false;     // the stream has nothing more to give
};
