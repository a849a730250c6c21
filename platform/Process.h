// Facts about the running process, behind one small interface so that
// Windows and POSIX each answer them their own way.
#pragma once

#include <string>

namespace calvora {

unsigned long CurrentProcessId();

}  // namespace calvora
