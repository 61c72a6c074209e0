#include "input_provider/file_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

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

bool scanRecordingFolder(const std::string& folder, bool mFiles,
                         std::vector<SFolderEntry>& entries) {
  entries.clear();
  CScanResult scan;
  const int found =
      scandir(folder.c_str(), &scan.entries, mFiles ? needFileM : needFileT, alphasort);
  if (found < 0) return false;
  scan.count = found;
  for (int i = 0; i < scan.count; ++i) {
    SFolderEntry entry;
    entry.name = scan.entries[i]->d_name;
    entry.path = folder + "/" + entry.name;
    struct stat status;
    if (stat(entry.path.c_str(), &status) != 0) {
      entry.error = errno;
    } else if (S_ISDIR(status.st_mode)) {
      entry.kind = EFolderEntry::kFolder;
    } else if (S_ISREG(status.st_mode)) {
      entry.kind = EFolderEntry::kFile;
    } else {
      entry.kind = EFolderEntry::kOther;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

int GetFileList(const char* path, std::vector<std::string>& list, bool mFiles, bool announce) {
  list.clear();
  std::vector<SFolderEntry> entries;
  if (!scanRecordingFolder(path, mFiles, entries)) {
    printErrorLine("scandir failed: ", errno);
    return 1;
  }
  for (SFolderEntry& entry : entries) {
    switch (entry.kind) {
      case EFolderEntry::kUnreadable:
        if (announce) printErrorLine("stat failed: ", entry.error);
        break;
      case EFolderEntry::kFolder:
        if (announce) printLine(entry.name + " is directory");
        break;
      case EFolderEntry::kFile:
        if (announce) printLine(entry.name + " is file");
        list.push_back(std::move(entry.path));
        break;
      case EFolderEntry::kOther:
        if (announce) printLine("is anybody");
        break;
    }
  }
  return 0;
}
