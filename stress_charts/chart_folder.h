// The charts folder, OUTPUT_FOLDER/charts, and the pages written into it.
// Nothing here follows a symbolic link: a link planted where the folder or
// a page belongs is refused, never written through. Pages are written to a
// temporary file in the same folder and renamed over the old page, so a
// browser or a copy never sees half a page.
#pragma once

#include <string>

#include "common/file_descriptor.h"

class CChartFolder {
 public:
  // Opens OUTPUT_FOLDER/charts, making both when missing (not the output
  // folder's parent: a path whose parent is missing is refused).
  bool open(const std::string& outputFolder, std::string& error);
  // Replaces charts/<name> with the content, whole or not at all.
  bool write(const std::string& name, const std::string& content, std::string& error);
  const std::string& path() const { return path_; }

 private:
  CFileDescriptor folder_;
  std::string path_;
};
