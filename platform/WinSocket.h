// TCP sockets as the network transport uses them: a blocking client socket
// (TWinSocket) and, for test peers, a listening socket bound to the loopback
// address (TListenSocket). Every operating-system call on sockets goes
// through this interface: PosixSocket.cpp here, WinsockSocket.cpp on
// Windows.
//
// Failures raise ESocketError with a Winsock error number, whatever the
// operating system: callers above map those numbers to their own error
// records, and errno is translated in exactly one place (PosixSocket.cpp).
//
// Blocking calls take a deadline rather than a timeout: a caller bounds a
// whole exchange of many calls, so that a peer dribbling one byte at a time
// cannot stretch it without end.
//
// Thread safety: one socket is used by one thread at a time, except that one
// thread may send while another waits in Receive.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/Exception.h"

namespace calvora {

// Winsock error numbers that the layers above tell apart.
enum SocketError : int {
  kSocketInterrupted = 10004,
  kSocketBadHandle = 10009,
  kSocketAccessDenied = 10013,
  kSocketInvalidArgument = 10022,
  kSocketTooManyOpen = 10024,
  kSocketWouldBlock = 10035,
  kSocketAddressInUse = 10048,
  kSocketAddressNotAvailable = 10049,  // also: host name not found
  kSocketNetworkDown = 10050,
  kSocketNetworkUnreachable = 10051,
  kSocketConnectionAborted = 10053,
  kSocketConnectionReset = 10054,
  kSocketNoBuffers = 10055,
  kSocketNotConnected = 10057,
  kSocketTimedOut = 10060,
  kSocketConnectionRefused = 10061,
  kSocketHostDown = 10064,
  kSocketHostUnreachable = 10065,
};

// Message: "Windows socket error: <text> (<number>), on API '<call>'".
class ESocketError : public Exception {
 public:
  ESocketError(int code, const std::string& text, const std::string& api);
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

// The moment a blocking call gives up with kSocketTimedOut.
using TDeadline = std::chrono::steady_clock::time_point;
inline constexpr TDeadline kNoDeadline = TDeadline::max();

// |milliseconds| from now; 0 or less gives kNoDeadline.
TDeadline DeadlineAfter(int milliseconds);
// What is left of |deadline| in whole milliseconds, rounded up: -1 for
// kNoDeadline, 0 once it has passed.
int MillisecondsLeft(TDeadline deadline);

// A blocking client TCP socket.
class TWinSocket {
 public:
  virtual ~TWinSocket() = default;

  // Connects to |host| (a dotted IPv4 address or a host name) at |port|,
  // closing any earlier connection first. The host-name lookup and the
  // connect give up at |deadline| (kSocketTimedOut). An unknown host raises
  // kSocketAddressNotAvailable.
  virtual void Open(const std::string& host, int port, TDeadline deadline) = 0;
  // Closes the connection; harmless when not connected.
  virtual void Close() noexcept = 0;
  virtual bool Connected() const = 0;
  // One send call: returns the number of bytes taken, which may be fewer than
  // |count|. Raises ESocketError on failure (kSocketNotConnected when closed),
  // and kSocketTimedOut when the peer takes nothing by |deadline|.
  virtual size_t Send(const void* buffer, size_t count, TDeadline deadline) = 0;
  // One receive call: returns the bytes read, 1 to |count|, or 0 when the
  // peer closed the connection. Raises ESocketError on failure, and
  // kSocketTimedOut when nothing has arrived by |deadline|.
  virtual size_t Receive(void* buffer, size_t count, TDeadline deadline) = 0;

  // The operating system's TCP socket, not yet connected.
  static std::unique_ptr<TWinSocket> Create();
};

// A listening TCP socket, for peers that tests and the test server start.
class TListenSocket {
 public:
  virtual ~TListenSocket() = default;
  // The port the system chose.
  virtual int Port() const = 0;
  // Waits up to |milliseconds| for a client; raises kSocketTimedOut when
  // none comes. The returned socket is connected; its Open is not used.
  virtual std::unique_ptr<TWinSocket> Accept(int milliseconds) = 0;
  virtual void Close() noexcept = 0;

  // Binds 127.0.0.1 at a free port and listens.
  static std::unique_ptr<TListenSocket> CreateLoopback();
  // Binds the dotted IPv4 |address| at |port| (0: a free one) and listens;
  // kSocketAddressNotAvailable for an address that is not dotted IPv4.
  static std::unique_ptr<TListenSocket> Create(const std::string& address, int port);
};

}  // namespace calvora
