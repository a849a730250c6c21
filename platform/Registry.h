// Read-only access to the system registry under HKEY_LOCAL_MACHINE, where
// Oracle clients note their homes and library. Texts are ANSI bytes.
//
// Thread safety: the system registry may be used from any thread; a key
// object by one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace calvora {

class TRegistryKey {
 public:
  virtual ~TRegistryKey() = default;
  // The string value |name| whole (no terminating zero), or nothing when
  // the value is missing or not a string.
  virtual std::optional<std::string> ReadString(std::string_view name) = 0;
};

class TRegistry {
 public:
  virtual ~TRegistry() = default;
  // Opens HKEY_LOCAL_MACHINE\|path| for reading; null when it cannot be
  // opened.
  virtual std::unique_ptr<TRegistryKey> OpenKey(std::string_view path) = 0;

  // The system's registry; null where there is none (POSIX).
  static TRegistry* System();
};

}  // namespace calvora
