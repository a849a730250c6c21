// Looking for files by name: existence, a listing by wildcard, and the real
// name behind links. Paths are ANSI bytes in the system's own form.
#pragma once

#include <string>
#include <vector>

namespace calvora {

class TFileFinder {
 public:
  virtual ~TFileFinder() = default;
  // True for an existing regular file; a folder does not count.
  virtual bool FileExists(const std::string& path) = 0;
  // The names (without folder) of the files matching |pattern|, a folder
  // and a name with '*' and '?' ("C:\ora\BIN\ora*.dll"), letter case
  // ignored; folders are left out; in no particular order.
  virtual std::vector<std::string> FindFiles(const std::string& pattern) = 0;
  // |path| with every link resolved; |path| itself when it cannot be.
  virtual std::string RealPath(const std::string& path) = 0;

  static TFileFinder& System();
};

}  // namespace calvora
