// Owner of one file descriptor (move-only): every descriptor the programs
// hold outside the queues (folders, report files, process handles) is closed
// by its owner, whatever path the code takes.
#pragma once

#include <unistd.h>

#include <utility>

class CFileDescriptor {
 public:
  CFileDescriptor() = default;
  explicit CFileDescriptor(int descriptor) : descriptor_(descriptor) {}
  CFileDescriptor(CFileDescriptor&& other) noexcept : descriptor_(other.release()) {}
  CFileDescriptor& operator=(CFileDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      descriptor_ = other.release();
    }
    return *this;
  }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;
  ~CFileDescriptor() { close(); }

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  int release() { return std::exchange(descriptor_, -1); }
  // Returns the result of close (0 when nothing was open).
  int close() {
    if (!valid()) return 0;
    return ::close(release());
  }

 private:
  int descriptor_ = -1;
};
