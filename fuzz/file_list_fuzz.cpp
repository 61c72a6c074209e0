// Folders of oddly named entries: the folder scan lists exactly the regular
// files (or links to them) whose names carry the masks, in byte order.
//
// Each input line makes one entry; its first byte picks the kind (file,
// folder, link to a file, dangling link, pipe) and the rest is the name,
// with the two bytes a name cannot hold replaced.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "input_provider/file_list.h"

namespace {

fuzzing::CScratchFolder g_Scratch;

enum class EKind { kFile, kFolder, kLinkToFile, kDanglingLink, kPipe };

bool hasMasks(const std::string& name, const char* ending) {
  return name.size() >= 12 && name.compare(0, 4, "qbx1") == 0 &&
         name.compare(name.size() - 8, 8, ending) == 0;
}

bool create(const std::string& path, EKind kind) {
  switch (kind) {
    case EKind::kFile:
      if (FILE* file = std::fopen(path.c_str(), "w")) return std::fclose(file) == 0;
      return false;
    case EKind::kFolder:
      return mkdir(path.c_str(), 0755) == 0;
    case EKind::kLinkToFile:
      return symlink("/proc/self/exe", path.c_str()) == 0;
    case EKind::kDanglingLink:
      return symlink("/nonexistent/target", path.c_str()) == 0;
    case EKind::kPipe:
      return mkfifo(path.c_str(), 0644) == 0;
  }
  return false;
}

void checkScan(const std::map<std::string, EKind>& entries, bool mFiles) {
  std::vector<std::string> expected;  // std::map iterates in byte order
  for (const auto& [name, kind] : entries) {
    const bool regular = kind == EKind::kFile || kind == EKind::kLinkToFile;
    if (regular && hasMasks(name, mFiles ? "M.stress" : "T.stress")) {
      expected.push_back(g_Scratch.path() + "/" + name);
    }
  }
  std::vector<std::string> listed = {"left over from an earlier call"};
  if (GetFileList(g_Scratch.path().c_str(), listed, mFiles) != 0) std::abort();
  if (listed != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::silenceStandardOutput();
  g_Scratch.create("file_list_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_Scratch.empty();
  std::map<std::string, EKind> entries;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start < text.size() && entries.size() < 64) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() < 2) continue;
    const auto kind = static_cast<EKind>(static_cast<unsigned char>(line[0]) % 5);
    std::string name = line.substr(1, 255);
    for (char& c : name) {
      if (c == '/' || c == '\0') c = '_';
    }
    if (name == "." || name == ".." || entries.count(name) != 0) continue;
    if (create(g_Scratch.path() + "/" + name, kind)) entries.emplace(name, kind);
  }
  checkScan(entries, true);
  checkScan(entries, false);
  return 0;
}
