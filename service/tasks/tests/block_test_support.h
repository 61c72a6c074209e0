// Helpers for tests of the binary result and plot blocks: a reader that
// walks a block field by field, a stream buffer that fails after a byte
// budget, and a capture of the standard error stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace blocktest {

class ByteReader {
 public:
  explicit ByteReader(std::string bytes) : bytes_(std::move(bytes)) {}

  std::int32_t int32() { return take<std::int32_t>(); }
  double float64() { return take<double>(); }
  std::size_t remaining() const { return bytes_.size() - pos_; }

 private:
  template <typename T>
  T take() {
    if (remaining() < sizeof(T)) throw std::out_of_range("block ends early");
    T value;
    std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }

  std::string bytes_;
  std::size_t pos_ = 0;
};

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Accepts `budget` bytes, then refuses every further byte, which makes the
// owning ostream set badbit (and throw, when asked to).
class BudgetBuf : public std::streambuf {
 public:
  explicit BudgetBuf(std::size_t budget) : budget_(budget) {}
  const std::string& written() const { return written_; }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (written_.size() >= budget_) return traits_type::eof();
    written_.push_back(traits_type::to_char_type(ch));
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n && written_.size() < budget_) written_.push_back(s[done++]);
    return done;
  }

 private:
  std::size_t budget_;
  std::string written_;
};

// Stream that throws std::ios_base::failure once the budget is spent.
struct ThrowingStream {
  explicit ThrowingStream(std::size_t budget) : buf(budget), out(&buf) {
    out.exceptions(std::ios::badbit | std::ios::failbit);
  }
  BudgetBuf buf;
  std::ostream out;
};

class StderrCapture {
 public:
  StderrCapture() : old_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~StderrCapture() { std::cerr.rdbuf(old_); }
  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* old_;
};

}  // namespace blocktest
