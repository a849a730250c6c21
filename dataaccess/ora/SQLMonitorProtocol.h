// The wire between a program's SQL monitors and an outside SQL monitor
// program (`calvora-db monitor`). The monitor program listens on a local
// socket (a Unix-domain socket, a named pipe on Windows) named
// "calvora-sql-monitor" unless CALVORA_SQL_MONITOR names another; each
// active monitor with moSQLMonitor is one client connection.
//
// Both directions carry frames:
//   0  4  length N of what follows, big-endian, 1..kMaxMonitorFrame
//   4  1  type (TMonitorFrameType)
//   5  N-1 payload
//
// A conversation:
//   client  'R' register   payload: the client's name (the program's name)
//   program 'F' flags      payload: trace flags, then the option set, each
//                          4 bytes big-endian; sent in answer to 'R' and
//                          again whenever they change
//   client  'L' line       payload: one line of text, as the monitor built
//                          it (a parameter listing is one line of its own,
//                          with its CR LF inside)
//   client  'D' dropped    payload: 4 bytes big-endian, the lines dropped
//                          since the previous frame because the program did
//                          not read them in time
// The client registers before anything else and sends lines only after the
// first 'F'. A receiver skips frame types it does not know.
//
// Either side may be any local process. A frame longer than
// kMaxMonitorFrame, a zero length or a known frame with a payload of the
// wrong size breaks the conversation: the reader says so and the
// connection is closed. Nothing here allocates more than one frame plus
// what has been fed and not yet taken.
//
// Plain C++; a reader belongs to one connection and one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace calvora {

// The default name of the monitor program's socket, and the variable that
// names another.
inline constexpr const char* kSQLMonitorSocketName = "calvora-sql-monitor";
inline constexpr const char* kSQLMonitorSocketVariable = "CALVORA_SQL_MONITOR";

// Trace flags of the program: which kinds of line it gets.
enum : uint32_t { tfExecute = 1, tfConnect = 32, tfTransact = 64 };
// The program's option set: toParams adds a statement's parameter listing.
enum : uint32_t { toParams = 4 };

// Largest frame length (type and payload), 16 MiB.
inline constexpr uint32_t kMaxMonitorFrame = 16u << 20;

enum class TMonitorFrameType : char {
  kRegister = 'R',
  kFlags = 'F',
  kLine = 'L',
  kDropped = 'D',
};

struct TMonitorFrame {
  char type = 0;
  std::string payload;
};

// One frame as bytes. |payload| must be shorter than kMaxMonitorFrame.
std::string EncodeMonitorFrame(TMonitorFrameType type, std::string_view payload);
std::string EncodeMonitorFlags(uint32_t traceFlags, uint32_t options);
std::string EncodeMonitorDropped(uint32_t count);

// Reads a 'F' payload; false when its size is wrong.
bool DecodeMonitorFlags(std::string_view payload, uint32_t& traceFlags, uint32_t& options);
// Reads a 'D' payload; false when its size is wrong.
bool DecodeMonitorDropped(std::string_view payload, uint32_t& count);

// Splits received bytes into frames.
class TMonitorFrameReader {
 public:
  void Feed(const char* data, size_t size);
  // Takes the next complete frame into |frame|. False when no complete
  // frame is there yet, or when the conversation is broken.
  bool Next(TMonitorFrame& frame);
  // Set by a frame that breaks the conversation; stays set.
  bool Broken() const { return broken_; }

 private:
  std::string buffer_;
  size_t start_ = 0;  // first byte of buffer_ not yet taken
  bool broken_ = false;
};

}  // namespace calvora
