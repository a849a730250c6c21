// Facts about the running process, behind one small interface so that
// Windows and POSIX each answer them their own way.
#pragma once

#include <cstdint>
#include <string>

namespace calvora {

unsigned long CurrentProcessId();
// The calling thread's id as the system numbers threads.
unsigned long CurrentThreadId();
// The computer's name and the name of the user the process runs as; empty
// when the system cannot tell.
std::string ComputerName();
std::string OsUserName();

// The full path of the program's executable; empty when it cannot be told.
std::string ProgramFileName();
// The program's name: its file name without folder and extension.
std::string ProgramName();

// Whether the process at the other end of a connected local socket runs
// as the same user as this one. |descriptor| is the socket's native
// descriptor. Windows restricts named pipes by their access list instead,
// so there the answer is always true.
bool LocalPeerIsCurrentUser(intptr_t descriptor);

}  // namespace calvora
