#include "input_provider/line_reader.h"

#include <algorithm>
#include <cstring>

void CLineReader::reset() {
  begin_ = 0;
  end_ = 0;
  scanned_ = 0;
  discarding_ = false;
  atEnd_ = false;
}

void CLineReader::attach(std::istream& file) {
  // The stream records which reader holds its read-ahead bytes; a stream
  // that is new to this reader must not see another stream's leftovers.
  static const int kOwnerSlot = std::ios_base::xalloc();
  void*& owner = file.pword(kOwnerSlot);
  if (owner != this || file_ != &file) {
    reset();
    owner = this;
  }
  file_ = &file;
}

bool CLineReader::next(std::string_view& line) {
  for (;;) {
    const char* data = buffer_.get();
    const std::size_t from = std::max(begin_, scanned_);
    if (from < end_) {
      const void* newline = std::memchr(data + from, '\n', end_ - from);
      if (newline != nullptr) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(newline) - data);
        const std::size_t start = begin_;
        begin_ = at + 1;
        scanned_ = begin_;
        if (discarding_) {
          discarding_ = false;  // the long line ends here; the next one counts
          continue;
        }
        if (at - start > kMaxLineLength) {
          ++discardedLines_;  // too long, though it fitted in what was read
          continue;
        }
        line = std::string_view(data + start, at - start);
        return true;
      }
      scanned_ = end_;
    }
    if (discarding_ || end_ - begin_ > kMaxLineLength) {
      if (!discarding_) ++discardedLines_;
      discarding_ = true;
      begin_ = 0;
      end_ = 0;
      scanned_ = 0;
    }
    if (atEnd_) {
      if (begin_ == end_) return false;
      line = std::string_view(data + begin_, end_ - begin_);
      begin_ = end_;
      return true;
    }
    if (!refill()) atEnd_ = true;
  }
}

// Keeps the unfinished line at the front and reads more after it; false
// when the stream gave nothing.
bool CLineReader::refill() {
  if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    scanned_ -= begin_;
    begin_ = 0;
  }
  makeRoomForChunk();
  std::size_t got = 0;
  if (file_ != nullptr && *file_) {
    file_->read(buffer_.get() + end_, static_cast<std::streamsize>(size_ - end_));
    got = static_cast<std::size_t>(file_->gcount());
    end_ += got;
  }
  std::memset(buffer_.get() + end_, 0, kReadAhead);
  return got > 0;
}

void CLineReader::makeRoomForChunk() {
  if (size_ - end_ >= kChunkSize) return;
  size_ = end_ + kChunkSize;
  if (size_ <= capacity_) return;
  const std::size_t capacity = std::max(size_, 2 * capacity_);
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity + kReadAhead);
  if (end_ > 0) std::memcpy(bigger.get(), buffer_.get(), end_);
  buffer_ = std::move(bigger);
  capacity_ = capacity;
}
