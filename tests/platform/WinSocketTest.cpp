/*
 * Exercises the socket wrapper over loopback connections and the timed host lookup. A Pair opens a
 * listener, connects a client to it and accepts the server end. The tests then drive bytes, closes
 * and deadlines through that pair. Failures arrive as ESocketError with Winsock-style codes and
 * messages, which SocketErrorOf catches and returns. The lookup tests pass in a resolver function,
 * so success, failure and a hanging resolver can be staged without a network.
 */
#include "platform/WinSocket.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>

#include "platform/HostLookup.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace calvora {
namespace {

// Runs the action and returns the code of the ESocketError it throws, copying the message when
// asked; if nothing is thrown, a test failure is recorded and 0 is returned.
int SocketErrorOf(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const ESocketError& error) {
    if (message) *message = error.Message();
    return error.Code();
  }
  ADD_FAILURE() << "no socket error";
  return 0;
}

// Far enough off to be reached only when something is wrong.
TDeadline Soon() {
  return DeadlineAfter(2000);
}

struct Pair {
  // Members initialise in declaration order, so the listener exists before the constructor reads
  // its port.
  std::unique_ptr<TListenSocket> listen = TListenSocket::CreateLoopback();
  std::unique_ptr<TWinSocket> client = TWinSocket::Create();
  std::unique_ptr<TWinSocket> server;

  explicit Pair(const std::string& host = "127.0.0.1") {
    client->Open(host, listen->Port(), Soon());
    // The accept wait uses the same 2000 as Soon.
    server = listen->Accept(2000);
  }
};

// Receives until count bytes have arrived or the peer closes, all under one deadline; the result
// is shorter than count only when a zero receive ended the loop early.
std::string ReceiveAll(TWinSocket& socket, size_t count) {
  std::string bytes(count, '\0');
  size_t at = 0;
  const TDeadline deadline = Soon();
  while (at < count) {
    size_t n = socket.Receive(bytes.data() + at, count - at, deadline);
    if (n == 0) break;
    at += n;
  }
  bytes.resize(at);
  return bytes;
}

TEST(WinSocket, LoopbackConnectionCarriesBytesBothWays) {
  Pair pair;
  EXPECT_TRUE(pair.client->Connected());
  EXPECT_EQ(pair.client->Send("ping", 4, Soon()), 4u);
  EXPECT_EQ(ReceiveAll(*pair.server, 4), "ping");
  const std::string big(100000, 'b');
  size_t at = 0;
  std::string got;
  // Interleave so that neither side's buffers fill up.
  while (at < big.size()) {
    at += pair.server->Send(big.data() + at, std::min<size_t>(4096, big.size() - at), Soon());
    // Waits for exactly what the server has sent and the client has not yet got; after the first
    // chunk, at is 4096 and got is empty, so 4096 bytes are awaited.
    got += ReceiveAll(*pair.client, at - got.size());
  }
  EXPECT_EQ(got, big);
}

TEST(WinSocket, HostNamesResolve) {
  // Connecting by name instead of a numeric address goes through host lookup.
  Pair pair("localhost");
  EXPECT_EQ(pair.client->Send("x", 1, Soon()), 1u);
  EXPECT_EQ(ReceiveAll(*pair.server, 1), "x");
}

TEST(HostLookup, GivesTheAddressOrTheErrorOfALookupInTime) {
  // The resolver is called with the host name, and its answer is passed straight through as the
  // result.
  EXPECT_EQ(LookUpHostWithin("db", 1000,
                             [](const std::string& host) {
                               return host == "db" ? TIPv4Address(0x0100007f) : TIPv4Address(0);
                             }),
            TIPv4Address(0x0100007f));
  // Even with a limit of 0, the resolver's own exception is what comes back, not a timeout.
  EXPECT_EQ(SocketErrorOf([] {
              LookUpHostWithin("nowhere", 0, [](const std::string&) -> TIPv4Address {
                throw ESocketError(kSocketAddressNotAvailable, "not found", "gethostbyname");
              });
            }),
            kSocketAddressNotAvailable);
}

TEST(HostLookup, GivesUpOnAResolverThatDoesNotAnswerInTime) {
  // The resolver hangs until the test lets it go; its late answer is dropped.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::promise<void> ended;
  std::future<void> resolverEnded = ended.get_future();
  // The promise is move-only, so it is held through a shared pointer that lets the lambda be
  // copied and still signal after the lookup has returned.
  auto result = LookUpHostWithin("slow", 50,
                                 [released, done = std::make_shared<std::promise<void>>(
                                                std::move(ended))](const std::string&) {
                                   released.wait();
                                   done->set_value();
                                   return TIPv4Address(1);
                                 });
  // After 50 the lookup returns empty while the resolver is still blocked.
  EXPECT_FALSE(result.has_value());
  release->set_value();
  // Releasing the resolver and then waiting for it lets the abandoned call finish before the
  // test's state goes away.
  resolverEnded.wait();
}

TEST(WinSocket, PeerClosingGivesAZeroReceive) {
  Pair pair;
  pair.server->Close();
  EXPECT_FALSE(pair.server->Connected());
  char byte;
  // A receive of 0 bytes signals the peer's orderly close, not an error.
  EXPECT_EQ(pair.client->Receive(&byte, 1, Soon()), 0u);
}

TEST(WinSocket, SilenceEndsAtTheDeadline) {
  Pair pair;
  char byte;
  std::string message;
  EXPECT_EQ(SocketErrorOf([&] { pair.client->Receive(&byte, 1, DeadlineAfter(100)); }, &message),
            kSocketTimedOut);
  // The message starts with this prefix and carries the code in parentheses followed by the API
  // name.
  EXPECT_EQ(message.rfind("Windows socket error: ", 0), 0u) << message;
  EXPECT_NE(message.find(" (10060), on API 'recv'"), std::string::npos) << message;
}

TEST(WinSocket, SendingToAClosedPeerIsAReset) {
  Pair pair;
  pair.server->Close();
  // The first sends may still be taken; the reset comes back soon after.
  const std::string chunk(1024, 'r');
  int code = 0;
  // Up to 200 sends of 1024 bytes give the reset time to come back; the loop stops at the first
  // error.
  for (int i = 0; i < 200 && code == 0; ++i) {
    try {
      pair.client->Send(chunk.data(), chunk.size(), Soon());
    } catch (const ESocketError& error) {
      code = error.Code();
    }
  }
  EXPECT_EQ(code, kSocketConnectionReset);
}

TEST(WinSocket, FailuresCarryWinsockNumbers) {
  int closedPort = TListenSocket::CreateLoopback()->Port();  // closed again at once
  auto socket = TWinSocket::Create();
  char byte = 0;
  EXPECT_EQ(SocketErrorOf([&] { socket->Open("127.0.0.1", closedPort, Soon()); }),
            kSocketConnectionRefused);
  // A failed open leaves the socket unconnected, so send and receive then fail as not connected.
  EXPECT_FALSE(socket->Connected());
  EXPECT_EQ(SocketErrorOf([&] { socket->Send(&byte, 1, Soon()); }), kSocketNotConnected);
  EXPECT_EQ(SocketErrorOf([&] { socket->Receive(&byte, 1, Soon()); }), kSocketNotConnected);
  // Port 0 here and 65536 below lie outside 1 to 65535 and are rejected as unavailable addresses.
  EXPECT_EQ(SocketErrorOf([&] { socket->Open("127.0.0.1", 0, Soon()); }),
            kSocketAddressNotAvailable);
  EXPECT_EQ(SocketErrorOf([&] { socket->Open("127.0.0.1", 65536, Soon()); }),
            kSocketAddressNotAvailable);
  auto listen = TListenSocket::CreateLoopback();
  // With no client connecting, the accept wait of 50 ends in a timeout.
  EXPECT_EQ(SocketErrorOf([&] { listen->Accept(50); }), kSocketTimedOut);
}

#ifndef _WIN32
// A program started while connections are open must not inherit them: a
// child holding a copy keeps the connection open after Close, so the peer
// never learns that it ended.
TEST(WinSocket, ProgramsStartedMeanwhileDoNotKeepSocketsOpen) {
  Pair clientCloses;
  Pair serverCloses;
  pid_t child = 0;
  char program[] = "sleep";
  char seconds[] = "30";
  char* argv[] = {program, seconds, nullptr};
  // sleep keeps the child alive for the whole test, so any socket it inherited would stay open
  // while the closes are checked.
  ASSERT_EQ(posix_spawnp(&child, program, nullptr, nullptr, argv, environ), 0);

  // True when the peer's close arrives, false on the receive timeout.
  auto seesTheEnd = [](TWinSocket& socket) {
    char byte = 0;
    try {
      return socket.Receive(&byte, 1, Soon()) == 0;
    } catch (const ESocketError&) {
      return false;
    }
  };
  clientCloses.client->Close();
  const bool closedByClient = seesTheEnd(*clientCloses.server);
  serverCloses.server->Close();
  const bool closedByServer = seesTheEnd(*serverCloses.client);
  // The port is read before the listener closes; a refused connect afterwards shows that the child
  // holds no copy of the listening socket either.
  const int port = clientCloses.listen->Port();
  clientCloses.listen->Close();
  auto late = TWinSocket::Create();
  const int lateConnect = SocketErrorOf([&] { late->Open("127.0.0.1", port, Soon()); });

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Results are checked only after the child is killed and reaped, so it never outlives the test.
  EXPECT_TRUE(closedByClient);
  EXPECT_TRUE(closedByServer);
  EXPECT_EQ(lateConnect, kSocketConnectionRefused);
}
#endif

}  // namespace
}  // namespace calvora
