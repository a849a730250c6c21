/*
 * Finds files on disk through TFileFinder, with one shared instance from System(). On Windows it
 * uses the file-attribute, find-file and final-path calls. Elsewhere it uses stat, a directory
 * scan with fnmatch, and realpath.
 */
#include "platform/FileFinder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#endif

namespace calvora {
namespace {

class TSystemFileFinder : public TFileFinder {
 public:
#ifdef _WIN32
  bool FileExists(const std::string& path) override {
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    // Invalid attributes mean the path is missing or unreadable; folders are refused too.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::vector<std::string> FindFiles(const std::string& pattern) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
    // No match, or a bad folder, gives an empty list.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
  }

  std::string RealPath(const std::string& path) override {
    HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A path that cannot be opened comes back unchanged.
    if (file == INVALID_HANDLE_VALUE) return path;
    char buffer[MAX_PATH * 2];
    DWORD length = ::GetFinalPathNameByHandleA(file, buffer, sizeof buffer, 0);
    ::CloseHandle(file);
    // A length of at least the buffer size is the size needed, not a result, so the path is
    // returned unchanged.
    if (length == 0 || length >= sizeof buffer) return path;
    std::string result(buffer, length);
    // Drops the "\\?\" prefix that the final-path call puts before the path.
    if (result.compare(0, 4, "\\\\?\\") == 0) result.erase(0, 4);
    return result;
  }
#else
  bool FileExists(const std::string& path) override {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  }

  std::vector<std::string> FindFiles(const std::string& pattern) override {
    std::vector<std::string> names;
    // Splits the pattern at its last slash: "/ora/lib/libclnt*.so" gives folder "/ora/lib/" and
    // name pattern "libclnt*.so"; with no slash the folder is ".".
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string namePattern =
        slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
#ifdef FNM_CASEFOLD
    // Letter case is ignored only where fnmatch offers FNM_CASEFOLD.
    const int flags = FNM_CASEFOLD;
#else
    const int flags = 0;
#endif
    while (const dirent* entry = ::readdir(dir)) {
      if (::fnmatch(namePattern.c_str(), entry->d_name, flags) != 0) continue;
      const std::string name = entry->d_name;
      // Keeps only regular files, so matching folders and special entries drop out.
      if (FileExists(folder + "/" + name)) names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  std::string RealPath(const std::string& path) override {
    char buffer[PATH_MAX];
    // On failure the path is returned as given.
    if (!::realpath(path.c_str(), buffer)) return path;
    return buffer;
  }
#endif
};

}  // namespace

TFileFinder& TFileFinder::System() {
  static TSystemFileFinder finder;
  return finder;
}

}  // namespace calvora
