// Runs calvora-db with arguments and collects its exit code and output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "testing/TempDir.h"

namespace calvora::testing {

struct ToolResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Wraps the text in single quotes for the shell and writes each quote as '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
inline std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline ToolResult RunTool(const std::vector<std::string>& args) {
  TempDir dir;
  std::string command = Quoted(CALVORA_DB_PATH);
  for (const auto& arg : args)
    command += " " + Quoted(arg);
  // Standard error goes to a file in the temporary directory while standard output is read from
  // the pipe; exitCode stays -1 if popen fails or the tool did not exit normally.
  command += " 2>" + Quoted((dir / "stderr").string());
  ToolResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.out.append(buffer, n);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = TempDir::Read(dir / "stderr");
  return result;
}

}  // namespace calvora::testing
