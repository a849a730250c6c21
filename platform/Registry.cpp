/*
 * Reads string values from HKEY_LOCAL_MACHINE on Windows. TWinRegistry opens a key read-only and
 * hands its handle to a TWinRegistryKey, which closes it when destroyed. ReadString first asks for
 * the value's type and size, then reads it. On other systems System returns null.
 */
#include "platform/Registry.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace calvora {

#ifdef _WIN32
namespace {

class TWinRegistryKey : public TRegistryKey {
 public:
  explicit TWinRegistryKey(HKEY key) : key_(key) {}
  // The key owns its handle and closes it exactly once, on destruction.
  ~TWinRegistryKey() override { ::RegCloseKey(key_); }

  std::optional<std::string> ReadString(std::string_view name) override {
    const std::string valueName(name);
    // The value may change between asking its size and reading it; ask again
    // then.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0, size = 0;
      if (::RegQueryValueExA(key_, valueName.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS)
        return std::nullopt;
      // Only REG_SZ and REG_EXPAND_SZ count as strings. Expandable values are returned without
      // expanding them.
      if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
      // The extra byte gives room for a zero. Passing the first size in read makes a value that
      // grew in the meantime fail with ERROR_MORE_DATA, which starts another attempt.
      std::string value(size + 1, '\0');
      DWORD read = size;
      LONG result = ::RegQueryValueExA(key_, valueName.c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(&value[0]), &read);
      if (result == ERROR_MORE_DATA) continue;
      if (result != ERROR_SUCCESS) return std::nullopt;
      // Stored strings may or may not carry their terminating zero.
      value.resize(read);
      // For example, a read of 6 bytes holding "hello" and a zero gives "hello". Any number of
      // trailing zeros is removed.
      while (!value.empty() && value.back() == '\0')
        value.pop_back();
      return value;
    }
    // After four attempts that all meet a growing value, nothing is returned.
    return std::nullopt;
  }

 private:
  HKEY key_;
};

class TWinRegistry : public TRegistry {
 public:
  std::unique_ptr<TRegistryKey> OpenKey(std::string_view path) override {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, std::string(path).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return nullptr;
    return std::make_unique<TWinRegistryKey>(key);
  }
};

}  // namespace

TRegistry* TRegistry::System() {
  static TWinRegistry registry;
  return &registry;
}
#else
TRegistry* TRegistry::System() {
  return nullptr;
}
#endif

}  // namespace calvora
