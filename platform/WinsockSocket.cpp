// Winsock behind TWinSocket and TListenSocket. Winsock reports its own error
// numbers, so they pass through unchanged.
#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h first: windows.h would otherwise pull in the old winsock.h.
#include <windows.h>

#include <cstdint>
#include <mutex>

#include "platform/HostLookup.h"
#include "platform/WinSocket.h"

namespace calvora {
namespace {

std::string ErrorText(int error) {
  char* text = nullptr;
  DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = size && text ? std::string(text, size) : "Unknown error";
  if (text) ::LocalFree(text);
  while (!result.empty() &&
         (result.back() == '\r' || result.back() == '\n' || result.back() == '.'))
    result.pop_back();
  return result;
}

[[noreturn]] void Raise(int error, const char* api) {
  throw ESocketError(error, ErrorText(error), api);
}

[[noreturn]] void RaiseLast(const char* api) {
  Raise(::WSAGetLastError(), api);
}

// Winsock is started once for the process and left running: sockets may
// live in static objects that outlast any matching cleanup.
void StartWinsock() {
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data;
    int rc = ::WSAStartup(MAKEWORD(2, 2), &data);
    if (rc != 0) Raise(rc, "WSAStartup");
  });
}

// Waits until |s| is ready for |events|; false once |deadline| has passed.
bool WaitFor(SOCKET s, short events, TDeadline deadline, const char* api) {
  WSAPOLLFD entry{};
  entry.fd = s;
  entry.events = events;
  for (;;) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    int n = ::WSAPoll(&entry, 1, left);
    if (n == SOCKET_ERROR) RaiseLast(api);
    if (n > 0) return true;
  }
}

// Programs this process starts must not inherit its sockets: a child holding
// a copy would keep a connection open after Close.
SOCKET NewSocket() {
  SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) RaiseLast("socket");
  return s;
}

void SetBlocking(SOCKET s, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) RaiseLast("ioctlsocket");
}

// A dotted address at once; a host name through the resolver, giving up
// at |deadline| as a connect would.
in_addr ResolveIPv4(const std::string& host, TDeadline deadline) {
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return address;
  const int left = MillisecondsLeft(deadline);
  if (left == 0) Raise(kSocketTimedOut, "gethostbyname");
  std::optional<TIPv4Address> found =
      LookUpHostWithin(host, left < 0 ? 0 : left, [](const std::string& name) -> TIPv4Address {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
        if (rc != 0 || !list) {
          // An unknown host is reported as the address that is not available.
          if (rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA || rc == 0)
            Raise(kSocketAddressNotAvailable, "gethostbyname");
          Raise(rc, "gethostbyname");
        }
        TIPv4Address result = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
        ::freeaddrinfo(list);
        return result;
      });
  if (!found) Raise(kSocketTimedOut, "gethostbyname");
  address.s_addr = *found;
  return address;
}

class WinsockSocket : public TWinSocket {
 public:
  WinsockSocket() { StartWinsock(); }
  explicit WinsockSocket(SOCKET s) : socket_(s) {}
  ~WinsockSocket() override { Close(); }

  void Open(const std::string& host, int port, TDeadline deadline) override {
    Close();
    if (port <= 0 || port > 65535)
      throw ESocketError(kSocketAddressNotAvailable, "Invalid port " + std::to_string(port),
                         "connect");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    address.sin_addr = ResolveIPv4(host, deadline);

    SOCKET s = NewSocket();
    try {
      BOOL one = TRUE;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
      // Connect without blocking so that an unreachable host fails at the
      // deadline instead of after the system's own time.
      SetBlocking(s, false);
      if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) RaiseLast("connect");
        // select, not WSAPoll: older WSAPoll never reports a failed connect.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        const int left = MillisecondsLeft(deadline);
        timeval limit{left / 1000, (left % 1000) * 1000};
        int n =
            left == 0 ? 0 : ::select(0, nullptr, &writable, &failed, left > 0 ? &limit : nullptr);
        if (n == SOCKET_ERROR) RaiseLast("connect");
        if (n == 0) Raise(kSocketTimedOut, "connect");
        int error = 0;
        int size = sizeof error;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
          RaiseLast("connect");
        if (error == 0 && FD_ISSET(s, &failed)) error = WSAECONNREFUSED;
        if (error != 0) Raise(error, "connect");
      }
      SetBlocking(s, true);
    } catch (...) {
      ::closesocket(s);
      throw;
    }
    socket_ = s;
  }

  void Close() noexcept override {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

  bool Connected() const override { return socket_ != INVALID_SOCKET; }

  size_t Send(const void* buffer, size_t count, TDeadline deadline) override {
    if (socket_ == INVALID_SOCKET) Raise(kSocketNotConnected, "send");
    // A peer that stops reading must not block the sender for ever.
    if (!WaitFor(socket_, POLLWRNORM, deadline, "send")) Raise(kSocketTimedOut, "send");
    int n = ::send(socket_, static_cast<const char*>(buffer), Chunk(count), 0);
    if (n == SOCKET_ERROR) RaiseLast("send");
    return static_cast<size_t>(n);
  }

  size_t Receive(void* buffer, size_t count, TDeadline deadline) override {
    if (socket_ == INVALID_SOCKET) Raise(kSocketNotConnected, "recv");
    if (count == 0) return 0;
    if (!WaitFor(socket_, POLLRDNORM, deadline, "recv")) Raise(kSocketTimedOut, "recv");
    int n = ::recv(socket_, static_cast<char*>(buffer), Chunk(count), 0);
    if (n == SOCKET_ERROR) RaiseLast("recv");
    return static_cast<size_t>(n);
  }

 private:
  // Winsock counts in int.
  static int Chunk(size_t count) { return count > 0x40000000 ? 0x40000000 : int(count); }

  SOCKET socket_ = INVALID_SOCKET;
};

class WinsockListenSocket : public TListenSocket {
 public:
  WinsockListenSocket(const std::string& host, int port) {
    StartWinsock();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (port < 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
      Raise(kSocketAddressNotAvailable, "bind");
    address.sin_port = ::htons(static_cast<u_short>(port));
    socket_ = NewSocket();
    int size = sizeof address;
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 8) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      int error = ::WSAGetLastError();
      Close();
      Raise(error, "bind");
    }
    port_ = ::ntohs(address.sin_port);
  }
  ~WinsockListenSocket() override { Close(); }

  int Port() const override { return port_; }

  std::unique_ptr<TWinSocket> Accept(int milliseconds) override {
    if (socket_ == INVALID_SOCKET) Raise(kSocketBadHandle, "accept");
    const TDeadline deadline = DeadlineAfter(milliseconds);
    for (;;) {
      if (!WaitFor(socket_, POLLRDNORM, deadline, "accept")) Raise(kSocketTimedOut, "accept");
      SOCKET client = ::accept(socket_, nullptr, nullptr);
      if (client != INVALID_SOCKET) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(client), HANDLE_FLAG_INHERIT, 0);
        // Replies go out as soon as they are written, as the client's requests do.
        BOOL one = TRUE;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                     sizeof one);
        return std::make_unique<WinsockSocket>(client);
      }
      int error = ::WSAGetLastError();
      if (error != WSAEINTR && error != WSAEWOULDBLOCK && error != WSAECONNRESET)
        Raise(error, "accept");
    }
  }

  void Close() noexcept override {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

}  // namespace

std::unique_ptr<TWinSocket> TWinSocket::Create() {
  return std::make_unique<WinsockSocket>();
}

std::unique_ptr<TListenSocket> TListenSocket::CreateLoopback() {
  return Create("127.0.0.1", 0);
}

std::unique_ptr<TListenSocket> TListenSocket::Create(const std::string& address, int port) {
  return std::make_unique<WinsockListenSocket>(address, port);
}

}  // namespace calvora
