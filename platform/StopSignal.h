// A clean end on a request to stop: SIGINT and SIGTERM, and on Windows
// Ctrl+C, Ctrl+Break and the closing of the console. The handler only
// notes the request; the program asks StopRequested() where it can end
// cleanly (an event loop polls it).
#pragma once

namespace calvora {

// Installs the handlers; the previous ones are not kept.
void CatchStopRequests();
// True once a stop was asked since CatchStopRequests().
bool StopRequested();

}  // namespace calvora
