// Facts about the running process, the peer of a local socket, and stop
// requests.
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "platform/StopSignal.h"
#include "testing/TempDir.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace calvora {
namespace {

TEST(Process, ProgramNameIsTheExecutablesFileNameWithoutFolder) {
  // The expected name is this test binary's own file name, so the check holds only for a binary of
  // that name.
  EXPECT_EQ(ProgramName(), "calvora_platform_tests");
  const std::string path = ProgramFileName();
  ASSERT_GT(path.size(), ProgramName().size());
  // The full path must end in a slash and the name, which shows the name is the last path
  // component.
  EXPECT_EQ(path.substr(path.size() - ProgramName().size() - 1), "/" + ProgramName());
}

#ifndef _WIN32
TEST(Process, LocalPeerOfTheSameUser) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Both ends of a socketpair belong to this process, so the peer is the current user.
  EXPECT_TRUE(LocalPeerIsCurrentUser(pair[0]));
  close(pair[0]);
  close(pair[1]);
  // An invalid descriptor gives false rather than an error.
  EXPECT_FALSE(LocalPeerIsCurrentUser(-1));
}

TEST(Process, LocalPeerOfAnotherUser) {
  // Only root can switch the child to another user id, so the test is skipped otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  testing::TempDir dir;
  // The folder and later the socket file are opened to all users, so the child can still reach the
  // socket after dropping its ids.
  chmod(dir.Path().c_str(), 0777);
  const std::string path = (dir / "peer").string();
  int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  // The value-initialised address is all zeros and the size check above leaves room, so the copied
  // path stays zero-terminated.
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  chmod(path.c_str(), 0777);
  ASSERT_EQ(listen(server, 1), 0);
  pid_t child = fork();
  if (child == 0) {
    // As "nobody": connect and wait until the other side closes.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
    char c;
    // Reading until end of file keeps the child connected until the parent closes its end, so the
    // peer still exists when it is checked.
    while (read(s, &c, 1) > 0) {
    }
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int peer = accept(server, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  EXPECT_FALSE(LocalPeerIsCurrentUser(peer));
  close(peer);
  close(server);
  int status = 0;
  waitpid(child, &status, 0);
  // Exit code 2 marks a failed user switch in the child and 3 a failed connect.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(StopSignal, TermAndIntAreNotedNotFatal) {
  for (int signal : {SIGTERM, SIGINT}) {
    // Installing the handler again also clears the request noted in the previous round, which is
    // why StopRequested is false before each raise.
    CatchStopRequests();
    EXPECT_FALSE(StopRequested());
    std::raise(signal);
    EXPECT_TRUE(StopRequested()) << signal;
  }
  // Default handling is restored so later tests do not run with the handler installed.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}
#endif

}  // namespace
}  // namespace calvora
