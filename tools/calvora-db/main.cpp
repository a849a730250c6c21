// calvora-db: the data-access layer from the command line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "tools/calvora-db/Command.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace calvora::tool {

// The vector is created on the first call and lives until exit, so every caller shares one command
// list.
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

// An empty path or "-" means standard input; any other path is read as a file, with u8path
// treating it as UTF-8.
std::string ReadInput(const std::string& path) {
  if (!path.empty() && path != "-")
    return FileSystem::Default().ReadFile(std::filesystem::u8path(path));
#ifdef _WIN32
  // Binary mode stops Windows from translating line endings, so the bytes arrive unchanged.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void WriteOutput(const std::string& bytes) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// Removes every copy of the flag and reports whether there was one; {"a","--x","b","--x"} becomes
// {"a","b"} and returns true.
bool TakeFlag(std::vector<std::string>& args, std::string_view flag) {
  auto end = std::remove(args.begin(), args.end(), flag);
  if (end == args.end()) return false;
  args.erase(end, args.end());
  return true;
}

std::optional<int> WholeNumber(const std::string& text) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Rejects trailing text: for "12x" only 2 of 3 characters are used, so the result is nullopt.
  if (used == 0 || used != text.size()) return std::nullopt;
  return value;
}

}  // namespace calvora::tool

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: calvora-db COMMAND [ARGUMENTS]\n\ncommands:\n");
  // Sorts a copy, so the shared registry keeps its order.
  auto commands = calvora::tool::Commands();
  std::sort(commands.begin(), commands.end(),
            [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const auto& command : commands)
    std::fprintf(out, "  %s %s\n", command.name, command.usage);
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // With no command, usage goes to stderr and the exit code is 1; an explicit help request prints
  // to stdout and exits 0.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 1 : 0;
  }
  // The first command whose name matches runs. Only calvora::Exception is caught here; other
  // exceptions pass through.
  for (const auto& command : calvora::tool::Commands()) {
    if (std::strcmp(command.name, argv[1]) != 0) continue;
    try {
      return command.run(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const calvora::Exception& error) {
      std::fprintf(stderr, "%s\n", error.Message().c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "calvora-db: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return 1;
}
