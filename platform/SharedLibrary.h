// Loading a shared library at run time and finding its functions by name:
// LoadLibraryEx/GetProcAddress on Windows, dlopen/dlsym elsewhere.
//
// Thread safety: the loader may be used from any thread.
#pragma once

#include <memory>
#include <string>

namespace calvora {

class TSharedLibrary {
 public:
  // Unloads the library (the system keeps it while other users hold it).
  virtual ~TSharedLibrary() = default;
  // The address of the exported |name|, or null.
  virtual void* Symbol(const char* name) = 0;
  // The file the loader opened, or an empty text when it cannot tell.
  virtual std::string FilePath() = 0;
};

class TLibraryLoader {
 public:
  virtual ~TLibraryLoader() = default;
  // Loads |path| and resolves its dependencies at once. On Windows a path
  // with a folder makes that folder the first searched for dependencies.
  // Null on failure, with the loader's own reason in |error| (a missing
  // dependency is named where the system tells it).
  virtual std::unique_ptr<TSharedLibrary> Load(const std::string& path, std::string& error) = 0;

  static TLibraryLoader& System();
};

}  // namespace calvora
