/*
 * Answers facts about the running process through Windows API calls or POSIX calls, chosen when
 * compiling. Each function stands alone except ProgramName, which cuts down the path from
 * ProgramFileName. Failures give empty text, except in LocalPeerIsCurrentUser, where they give
 * false.
 */
#include "platform/Process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include <cstdlib>

#include <vector>

namespace calvora {

unsigned long CurrentProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

unsigned long CurrentThreadId() {
#ifdef _WIN32
  return GetCurrentThreadId();
#elif defined(__linux__)
  return static_cast<unsigned long>(syscall(SYS_gettid));
#else
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pthread_self()));
#endif
}

std::string ComputerName() {
#ifdef _WIN32
  char buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof buffer;
  // GetComputerNameA sets size to the name's length without the zero.
  return GetComputerNameA(buffer, &size) ? std::string(buffer, size) : std::string();
#else
  char buffer[256] = {};
  // Passing one byte less than the buffer keeps the final zero from the initializer, so even a
  // truncated name stays terminated.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
  return buffer;
#endif
}

std::string OsUserName() {
#ifdef _WIN32
  char buffer[257] = {};
  DWORD size = sizeof buffer;
  // GetUserNameA counts the terminating zero in size, so it is dropped from the string.
  return GetUserNameA(buffer, &size) && size > 0 ? std::string(buffer, size - 1) : std::string();
#else
  // The account of the effective user comes first. The USER variable is used only when there is no
  // password entry.
  if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
#endif
}

std::string ProgramFileName() {
#ifdef _WIN32
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    // A result that fills the buffer may be truncated, so the buffer doubles and the call runs
    // again.
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
#elif defined(__linux__)
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink writes no terminating zero and truncates without an error. A result as long as the
    // buffer, such as 256 bytes into 256, is retried with 512.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
#else
  return std::string();
#endif
}

std::string ProgramName() {
  std::string path = ProgramFileName();
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // For example, "/opt/app/calvora.bin" gives "calvora". A dot at position 0 is kept, so
  // ".profile" stays whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

bool LocalPeerIsCurrentUser(intptr_t descriptor) {
#ifdef _WIN32
  (void)descriptor;
  return true;
#elif defined(__linux__)
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return false;
  // The peer's user id is compared with this process's effective user id. A failed query counts as
  // a different user.
  return credentials.uid == geteuid();
#else
  uid_t uid;
  gid_t gid;
  if (getpeereid(static_cast<int>(descriptor), &uid, &gid) != 0) return false;
  return uid == geteuid();
#endif
}

}  // namespace calvora
