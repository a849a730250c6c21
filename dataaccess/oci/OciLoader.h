// What the finding and the loading share inside the binding: the lock, the
// library handle and the folder whose "\bin" loading puts before PATH.
// Not for use outside dataaccess/oci/.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "dataaccess/oci/OciCall.h"
#include "platform/SharedLibrary.h"

namespace calvora::ocidetail {

struct TOCILoaderState {
  // The loaded library. On POSIX the finding loads it already, to ask it
  // its version.
  std::unique_ptr<TSharedLibrary> library;
  // The home folder the finding settled on ("" when none).
  std::string homeDirectory;
  // Exactly what loading put before PATH, to take back on unloading.
  std::string pathPrefix;
};

TOCILoaderState& LoaderState();
std::recursive_mutex& OCILock();

// Raises "Cannot find OCI DLL: " + |path| and clears the library path of
// |settings|.
[[noreturn]] void CannotFindOCI(TOCISettings& settings, std::string path);
// Raises "Cannot load OCI DLL: " + |path| (with the loader's |reason| where
// the system has no registry) and clears the library path of |settings|.
[[noreturn]] void CannotLoadOCI(TOCISettings& settings, std::string path,
                                const std::string& reason);

}  // namespace calvora::ocidetail
