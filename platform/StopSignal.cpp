/*
 * Keeps one lock-free flag that the installed handlers set and StopRequested reads;
 * CatchStopRequests clears it first, so a stop noted before the call is forgotten.
 */
#include "platform/StopSignal.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace calvora {

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#ifdef _WIN32
BOOL WINAPI NoteConsoleStop(DWORD) {
  stopRequested.store(true);
  // TRUE marks the event as handled, so the default handler that ends the process is not called.
  return TRUE;
}
#else
void NoteStop(int) {
  stopRequested.store(true);
}
#endif

}  // namespace

void CatchStopRequests() {
  stopRequested.store(false);
#ifdef _WIN32
  SetConsoleCtrlHandler(NoteConsoleStop, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

bool StopRequested() {
  return stopRequested.load();
}

}  // namespace calvora
