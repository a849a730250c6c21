// POSIX sockets behind TWinSocket and TListenSocket. Errno becomes a Winsock
// error number in SocketErrorFromErrno and nowhere else.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/HostLookup.h"
#include "platform/WinSocket.h"

namespace calvora {

namespace {

// Several errno values share one code, such as EACCES and EPERM. Any errno not listed becomes
// 10000 plus its value, so errno 5 gives 10005.
int SocketErrorFromErrno(int error) {
  switch (error) {
    case EINTR:
      return kSocketInterrupted;
    case EBADF:
      return kSocketBadHandle;
    case EACCES:
    case EPERM:
      return kSocketAccessDenied;
    case EINVAL:
      return kSocketInvalidArgument;
    case EMFILE:
    case ENFILE:
      return kSocketTooManyOpen;
    case EADDRINUSE:
      return kSocketAddressInUse;
    case EADDRNOTAVAIL:
      return kSocketAddressNotAvailable;
    case ENETDOWN:
      return kSocketNetworkDown;
    case ENETUNREACH:
      return kSocketNetworkUnreachable;
    case ECONNABORTED:
      return kSocketConnectionAborted;
    // Writing to a connection the peer has closed is a reset as far as the
    // caller is concerned.
    case ECONNRESET:
    case EPIPE:
      return kSocketConnectionReset;
    case ENOBUFS:
    case ENOMEM:
      return kSocketNoBuffers;
    case ENOTCONN:
      return kSocketNotConnected;
    case ETIMEDOUT:
      return kSocketTimedOut;
    case ECONNREFUSED:
      return kSocketConnectionRefused;
    case EHOSTDOWN:
      return kSocketHostDown;
    case EHOSTUNREACH:
      return kSocketHostUnreachable;
    default:
      return 10000 + error;
  }
}

// Every failed system call leaves through here as an ESocketError. It carries the mapped number,
// the system's text for the original errno and the name of the call that failed.
[[noreturn]] void RaiseErrno(int error, const char* api) {
  throw ESocketError(SocketErrorFromErrno(error), std::strerror(error), api);
}

// Used when a deadline has passed rather than a call failing, so the text is the system's wording
// for ETIMEDOUT.
[[noreturn]] void RaiseTimeout(const char* api) {
  throw ESocketError(kSocketTimedOut, std::strerror(ETIMEDOUT), api);
}

// Waits until |fd| is ready for |events|; false once |deadline| has passed.
bool WaitFor(int fd, short events, TDeadline deadline, const char* api) {
  pollfd entry{fd, events, 0};
  for (;;) {
    // The time left is worked out again on each pass. A poll that times out or fails with EINTR
    // loops, and the next pass then either finds 0 and gives up or waits for the rest of the time.
    // If MillisecondsLeft is negative, poll waits without limit.
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    int n = ::poll(&entry, 1, left);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) RaiseErrno(errno, api);
  }
}

#ifdef MSG_NOSIGNAL
// With MSG_NOSIGNAL, sending to a closed peer fails with EPIPE instead of raising SIGPIPE. Where
// the flag does not exist, KeepSignalsAway does the same through a socket option.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

void KeepSignalsAway(int fd) {
#ifdef SO_NOSIGPIPE
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#else
  (void)fd;
#endif
}

// Programs this process starts must not inherit its sockets: a child holding
// a copy would keep a connection open after Close.
int NewSocket() {
#ifdef SOCK_CLOEXEC
  // SOCK_CLOEXEC sets close-on-exec in the same call. The fallback sets it with fcntl right after
  // the socket is made.
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#endif
}

int AcceptClient(int fd) {
#ifdef __linux__
  // accept4 marks the new socket close-on-exec as it is created. Elsewhere fcntl marks it after
  // accept.
  return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
#else
  int client = ::accept(fd, nullptr, nullptr);
  if (client >= 0) ::fcntl(client, F_SETFD, FD_CLOEXEC);
  return client;
#endif
}

// A dotted address at once; a host name through the resolver, giving up
// at |deadline| as a connect would.
in_addr ResolveIPv4(const std::string& host, TDeadline deadline) {
  in_addr address{};
  // inet_pton returns 1 only for a valid dotted address, which needs no lookup and so cannot time
  // out.
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return address;
  const int left = MillisecondsLeft(deadline);
  // A deadline that has already passed fails before any lookup starts.
  if (left == 0) RaiseTimeout("gethostbyname");
  std::optional<TIPv4Address> found =
      LookUpHostWithin(host, left < 0 ? 0 : left, [](const std::string& name) -> TIPv4Address {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
        if (rc != 0 || !list) {
          // EAI_SYSTEM puts the reason in errno, so it goes through the errno mapping. Any other
          // failure, or an empty list, reports the address as not available with gai_strerror's
          // text.
          if (rc == EAI_SYSTEM) RaiseErrno(errno, "gethostbyname");
          throw ESocketError(kSocketAddressNotAvailable, ::gai_strerror(rc), "gethostbyname");
        }
        // Only the first entry is used. Its s_addr is already in network byte order, as
        // TIPv4Address is.
        TIPv4Address result = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
        ::freeaddrinfo(list);
        return result;
      });
  // No value means the lookup outlasted the time left, which is reported as a timeout.
  if (!found) RaiseTimeout("gethostbyname");
  address.s_addr = *found;
  return address;
}

class PosixSocket : public TWinSocket {
 public:
  PosixSocket() = default;
  explicit PosixSocket(int fd) : fd_(fd) {}
  ~PosixSocket() override { Close(); }

  void Open(const std::string& host, int port, TDeadline deadline) override {
    // Closing first drops any earlier connection, so a failure below leaves the socket
    // unconnected.
    Close();
    // Out-of-range ports such as 0 or 65536 are refused before any name lookup.
    if (port <= 0 || port > 65535)
      throw ESocketError(kSocketAddressNotAvailable, "Invalid port " + std::to_string(port),
                         "connect");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Resolving before the socket exists means a lookup failure leaves no descriptor to close.
    address.sin_addr = ResolveIPv4(host, deadline);

    int fd = NewSocket();
    if (fd < 0) RaiseErrno(errno, "socket");
    try {
      KeepSignalsAway(fd);
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // Connect without blocking so that an unreachable host fails at the
      // deadline instead of after the system's minutes.
      int flags = ::fcntl(fd, F_GETFL, 0);
      if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) RaiseErrno(errno, "fcntl");
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // An EINPROGRESS or EINTR connect goes on in the background. Writability marks its end,
        // and SO_ERROR then gives the outcome, where 0 means connected. If getsockopt itself
        // fails, its errno is taken as the error.
        if (errno != EINPROGRESS && errno != EINTR) RaiseErrno(errno, "connect");
        if (!WaitFor(fd, POLLOUT, deadline, "connect")) RaiseTimeout("connect");
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error != 0) RaiseErrno(error, "connect");
      }
      // Restoring the original flags makes the socket blocking again. Send and Receive still poll
      // before each call, so their deadlines hold.
      if (::fcntl(fd, F_SETFL, flags) < 0) RaiseErrno(errno, "fcntl");
    } catch (...) {
      ::close(fd);
      throw;
    }
    // fd_ is set only after every step has succeeded, so Connected stays false after any failure.
    fd_ = fd;
  }

  void Close() noexcept override {
    if (fd_ >= 0) ::close(fd_);
    // Resetting fd_ to -1 makes a second Close, such as the destructor's after an explicit one, do
    // nothing.
    fd_ = -1;
  }

  bool Connected() const override { return fd_ >= 0; }

  size_t Send(const void* buffer, size_t count, TDeadline deadline) override {
    if (fd_ < 0) RaiseErrno(ENOTCONN, "send");
    for (;;) {
      // A peer that stops reading must not block the sender for ever.
      if (!WaitFor(fd_, POLLOUT, deadline, "send")) RaiseTimeout("send");
      ssize_t n = ::send(fd_, buffer, count, kSendFlags);
      // The count sent may be less than count, and the caller sends the rest. EAGAIN after poll
      // reported readiness is retried.
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) RaiseErrno(errno, "send");
    }
  }

  size_t Receive(void* buffer, size_t count, TDeadline deadline) override {
    if (fd_ < 0) RaiseErrno(ENOTCONN, "recv");
    // A count of 0 returns at once without waiting for data.
    if (count == 0) return 0;
    for (;;) {
      if (!WaitFor(fd_, POLLIN, deadline, "recv")) RaiseTimeout("recv");
      ssize_t n = ::recv(fd_, buffer, count, 0);
      // For a count above 0, a result of 0 means the peer has closed its side.
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) RaiseErrno(errno, "recv");
    }
  }

 private:
  int fd_ = -1;
};

class PosixListenSocket : public TListenSocket {
 public:
  PosixListenSocket(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // host must be a dotted address, because no lookup is done here. Port 0 is accepted and lets
    // the system choose the port.
    if (port < 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
      throw ESocketError(kSocketAddressNotAvailable, "Invalid address " + host, "bind");
    address.sin_port = htons(static_cast<uint16_t>(port));
    fd_ = NewSocket();
    if (fd_ < 0) RaiseErrno(errno, "socket");
    // A server started again at once may reuse its port.
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t size = sizeof address;
    // The backlog is 8. getsockname reads the bound address back, so a requested port 0 becomes
    // the port actually given.
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      // errno is saved before Close, which could change it.
      int error = errno;
      Close();
      RaiseErrno(error, "bind");
    }
    port_ = ntohs(address.sin_port);
  }
  ~PosixListenSocket() override { Close(); }

  int Port() const override { return port_; }

  std::unique_ptr<TWinSocket> Accept(int milliseconds) override {
    if (fd_ < 0) RaiseErrno(EBADF, "accept");
    const TDeadline deadline = DeadlineAfter(milliseconds);
    for (;;) {
      if (!WaitFor(fd_, POLLIN, deadline, "accept")) RaiseTimeout("accept");
      int client = AcceptClient(fd_);
      if (client >= 0) {
        KeepSignalsAway(client);
        // Replies go out as soon as they are written, as the client's requests do.
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return std::make_unique<PosixSocket>(client);
      }
      // A client that gave up between poll and accept shows as ECONNABORTED or EAGAIN. It is
      // skipped and the wait resumes within the same deadline.
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) RaiseErrno(errno, "accept");
    }
  }

  void Close() noexcept override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace

std::unique_ptr<TWinSocket> TWinSocket::Create() {
  return std::make_unique<PosixSocket>();
}

std::unique_ptr<TListenSocket> TListenSocket::CreateLoopback() {
  // Port 0 binds a free loopback port, which the caller learns from Port.
  return Create("127.0.0.1", 0);
}

std::unique_ptr<TListenSocket> TListenSocket::Create(const std::string& address, int port) {
  return std::make_unique<PosixListenSocket>(address, port);
}

}  // namespace calvora
