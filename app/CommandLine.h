// The merge without a window:
//   calvora --merge VANTOR QUELDA --output OUT
// Plain C++, so that it runs where there is no display.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace calvora {

// Runs the command line given without the program name. Returns the exit
// code, or nothing when the arguments ask for the window.
std::optional<int> RunCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                  std::ostream& err, FileSystem& fs);

}  // namespace calvora
