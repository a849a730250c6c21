/*
 * Reads and sets the process's environment variables behind TEnvironment, whose System() hands out
 * one shared instance. On Windows, Get asks for the value's size, then reads it. It retries when
 * the value grew in between. Elsewhere it uses getenv and setenv.
 */
#include "platform/Environment.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace calvora {
namespace {

class TSystemEnvironment : public TEnvironment {
 public:
#ifdef _WIN32
  std::optional<std::string> Get(const std::string& name) override {
    // The value may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
      // A size of 0 means either the variable is missing (nothing) or it is set but empty (empty
      // string).
      DWORD size = ::GetEnvironmentVariableA(name.c_str(), nullptr, 0);
      if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      std::string value(size, '\0');
      DWORD length = ::GetEnvironmentVariableA(name.c_str(), &value[0], size);
      // The size includes the terminator, so a shorter length means the value fit. Otherwise it
      // grew, so ask again; after four tries, Get gives nothing.
      if (length < size) {
        value.resize(length);
        return value;
      }
    }
    return std::nullopt;
  }
  void Set(const std::string& name, const std::string& value) override {
    ::SetEnvironmentVariableA(name.c_str(), value.c_str());
  }
#else
  std::optional<std::string> Get(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }
  void Set(const std::string& name, const std::string& value) override {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
#endif
};

}  // namespace

TEnvironment& TEnvironment::System() {
  static TSystemEnvironment environment;
  return environment;
}

}  // namespace calvora
