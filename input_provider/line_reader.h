// Lines of a recorded file, read in big chunks.
//
// Yields exactly the lines std::getline would (split at "\n", a "\r" stays in
// the line, a last line without "\n" is a line, a final "\n" adds no empty
// line) without a stream call and a copy per line: a day is 5 million lines.
//
// A line longer than kMaxLineLength cannot be a sensor line (a crashed
// recorder leaves runs of NUL bytes without a line feed): it is dropped up to
// its end, unread, so that memory stays bounded and the time linear in the
// bytes whatever the file holds.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string_view>

class CLineReader {
 public:
  CLineReader() = default;
  // A stream knows its reader by address (see attach): a copied or moved
  // reader would silently drop what was read ahead.
  CLineReader(const CLineReader&) = delete;
  CLineReader& operator=(const CLineReader&) = delete;

  // Makes `file` the stream read by next(). The same stream goes on where it
  // was; any other stream starts afresh, and what was read ahead of the
  // previous one is dropped. So a reader serves one stream at a time, as the
  // replay reads one day after the other; reopening one stream object on
  // another file is not supported.
  void attach(std::istream& file);

  // Next line of the attached stream; false at the end of the data or on a
  // read error. The view stays valid until the next call.
  bool next(std::string_view& line);

  // Drops what was read ahead, as for a new stream.
  void reset();

  // The bytes read and not yet handed out, for a caller that can tell where
  // a line ends from what it holds; kReadAhead readable bytes follow them.
  // Empty while a line too long to keep is being dropped.
  std::string_view unread() const {
    if (discarding_ || begin_ >= end_) return {};
    return std::string_view(buffer_.get() + begin_, end_ - begin_);
  }
  // Hands out the first `length` bytes of unread(), which the caller found
  // to be a whole line with its line feed.
  void skip(std::size_t length) {
    begin_ += length;
    scanned_ = begin_;
  }

  // How many bytes after the end of the bytes read (and so after every line
  // handed out) may be read: they are allocated and initialised.
  static constexpr std::size_t kReadAhead = 16;

  // Lines dropped for their length since the reader was made.
  std::size_t discardedLines() const { return discardedLines_; }

  static constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

 private:
  bool refill();
  void makeRoomForChunk();

  std::istream* file_ = nullptr;
  static constexpr std::size_t kChunkSize = 1 << 18;
  // Not cleared when allocated: every byte is read into before it is looked
  // at, and a new reader (one per recording in the fuzz targets) would
  // otherwise clear a quarter MiB first. Only the kReadAhead bytes after
  // end_ are cleared, at each read.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;      // the part read into: end_ plus at least a chunk
  std::size_t capacity_ = 0;  // allocated, less the kReadAhead bytes after it
  std::size_t begin_ = 0;     // first byte not yet handed out
  std::size_t end_ = 0;       // end of the bytes read
  // Where the search for the line end goes on: the bytes from begin_ up to
  // here hold no line feed. Without it every refill would search the whole
  // unfinished line again.
  std::size_t scanned_ = 0;
  bool discarding_ = false;  // inside a line too long to keep
  bool atEnd_ = false;       // the stream has nothing more to give
  std::size_t discardedLines_ = 0;
};
