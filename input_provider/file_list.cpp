/*
 * Scans one folder with scandir, which keeps the names a mask filter accepts and sorts them with
 * alphasort, then stats each survivor so that only regular files reach the caller's list. scandir
 * hands a filter nothing but the entry, so each mask lives in a static of its own filter function,
 * built on the first call.
 */
#include "input_provider/file_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/console_line.h"

namespace {

// A name prefix and ending, with their lengths taken once.
struct CFileMask {
  CFileMask(const char* prefix, const char* ending)
      : szMaskS(prefix),
        szMaskE(ending),
        nMaskSLen(std::strlen(prefix)),
        nMaskELen(std::strlen(ending)) {}

  int accepts(const dirent* entry) const {
    if (entry == nullptr) return 0;
    const std::size_t nameLength = std::strlen(entry->d_name);
    // Keeps the ending's offset below from wrapping under zero: with "qbx1" and "M.stress" a name
    // needs 4 + 8 = 12 characters.
    if (nameLength < nMaskSLen + nMaskELen) return 0;
    return std::memcmp(entry->d_name, szMaskS, nMaskSLen) == 0 &&
           std::memcmp(entry->d_name + nameLength - nMaskELen, szMaskE, nMaskELen) == 0;
  }

  const char* szMaskS;
  const char* szMaskE;
  std::size_t nMaskSLen;
  std::size_t nMaskELen;
};

// Owner of the entry array that scandir allocates with malloc.
struct CScanResult {
  dirent** entries = nullptr;
  int count = 0;
  ~CScanResult() {
    for (int i = 0; i < count; ++i) std::free(entries[i]);
    std::free(entries);
  }
};

}  // namespace

// Each filter keeps its own masks.
int needFileM(const dirent* entry) {
  static const CFileMask mask("qbx1", "M.stress");
  return mask.accepts(entry);
}

int needFileT(const dirent* entry) {
  static const CFileMask mask("qbx1", "T.stress");
  return mask.accepts(entry);
}

int GetFileList(const char* path, std::vector<std::string>& list, bool mFiles, bool announce) {
  list.clear();
  CScanResult scan;
  const int found = scandir(path, &scan.entries, mFiles ? needFileM : needFileT, alphasort);
  if (found < 0) {
    printErrorLine("scandir failed: ", errno);
    return 1;
  }
  // Set only after success: when scandir fails, count stays 0 and the destructor frees no entries.
  scan.count = found;
  for (int i = 0; i < scan.count; ++i) {
    const char* name = scan.entries[i]->d_name;
    const std::string fullPath = std::string(path) + "/" + name;
    struct stat status;
    // stat follows symbolic links, so a link to a regular file is listed. An entry that fails here
    // is skipped, and the function still returns 0.
    if (stat(fullPath.c_str(), &status) != 0) {
      if (announce) printErrorLine("stat failed: ", errno);
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      if (announce) printLine(std::string(name) + " is directory");
    } else if (S_ISREG(status.st_mode)) {
      if (announce) printLine(std::string(name) + " is file");
      list.push_back(fullPath);
    } else if (announce) {
      printLine("is anybody");
    }
  }
  return 0;
}
