// Finding the recorded days of a folder: "qbx1<date>M.stress" and
// "qbx1<date>T.stress" files, in byte order of their names.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

// scandir filters: nonzero for a name that starts with "qbx1" and ends with
// "M.stress" (or "T.stress"), compared case-sensitively.
int needFileM(const dirent* entry);
int needFileT(const dirent* entry);

// One entry of a recording folder that matches a mask.
enum class EFolderEntry { kFile, kFolder, kOther, kUnreadable };
struct SFolderEntry {
  std::string name;
  std::string path;  // "folder/name"
  EFolderEntry kind = EFolderEntry::kUnreadable;
  int error = 0;  // errno of stat for kUnreadable
};

// The entries of folder that match the M (mFiles) or T mask, in byte order
// of their names. False with errno set when the folder cannot be scanned.
bool scanRecordingFolder(const std::string& folder, bool mFiles,
                         std::vector<SFolderEntry>& entries);

// Lists the regular files of folder `path` that match the M (mFiles) or T
// mask, as "path/name", printing one line per matching entry (none when not
// `announce`). Returns 1 with an empty list when the folder cannot be
// scanned, else 0.
int GetFileList(const char* path, std::vector<std::string>& list, bool mFiles,
                bool announce = true);
