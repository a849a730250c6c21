// The process's environment variables (PATH, ORACLE_HOME). Texts are ANSI
// bytes.
//
// Thread safety: the environment is process-wide; changes must not race
// with other threads reading it.
#pragma once

#include <optional>
#include <string>

namespace calvora {

class TEnvironment {
 public:
  virtual ~TEnvironment() = default;
  // The value, or nothing when the variable is not set.
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  // Sets the variable for this process and the programs it starts.
  virtual void Set(const std::string& name, const std::string& value) = 0;

  static TEnvironment& System();
};

}  // namespace calvora
