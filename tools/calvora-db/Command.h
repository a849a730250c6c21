// The commands of calvora-db. Each command file registers its commands with
// a static CommandRegistration; main() dispatches on the first argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvora::tool {

struct Command {
  const char* name;
  const char* usage;  // one line: arguments and what the command prints
  // Returns the exit code. Errors are raised as calvora::Exception and
  // reported by main() on stderr with exit code 1.
  int (*run)(const std::vector<std::string>& args);
};

std::vector<Command>& Commands();

struct CommandRegistration {
  explicit CommandRegistration(Command command) { Commands().push_back(command); }
};

// The whole of standard input, or of the file named by |path|, as bytes.
std::string ReadInput(const std::string& path);
// Writes bytes to standard output unchanged.
void WriteOutput(const std::string& bytes);
// Takes every |flag| out of |args|; true when there was one.
bool TakeFlag(std::vector<std::string>& args, std::string_view flag);
// |text| as an int when it is one whole ("12", "-3"), else nothing.
std::optional<int> WholeNumber(const std::string& text);

}  // namespace calvora::tool
