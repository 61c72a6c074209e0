// Small pieces shared by the fuzz targets.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzzing {

// The readers report "1.#QNAN" lines on standard output; a run of millions
// of inputs keeps quiet. libFuzzer itself writes to standard error.
inline void silenceStandardOutput() { std::freopen("/dev/null", "w", stdout); }

// A folder in memory (/dev/shm) for targets that touch files, emptied before
// each input and removed when the run ends.
class CScratchFolder {
 public:
  // Call once, from LLVMFuzzerInitialize.
  void create(const char* name) {
    std::string pattern = std::string("/dev/shm/") + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    std::atexit(removeLast);
    last_ = this;
  }
  void empty() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::filesystem::remove_all(entry.path());
    }
  }
  const std::string& path() const { return path_; }

 private:
  static void removeLast() {
    if (last_ != nullptr) std::filesystem::remove_all(last_->path_);
  }
  static inline CScratchFolder* last_ = nullptr;
  std::string path_;
};

}  // namespace fuzzing
