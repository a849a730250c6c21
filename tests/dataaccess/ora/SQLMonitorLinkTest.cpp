// The link to the outside monitor program over a local socket, against a
// scripted program on a thread of its own.
#include "dataaccess/ora/SQLMonitorLink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/ora/SQLMonitorProtocol.h"
#include "platform/Process.h"

namespace calvora {
namespace {

// The counter makes each name in this process different, and the process id keeps test runs that
// happen at the same time apart.
std::string UniqueName() {
  static int n = 0;
  return "calvora-link-test-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(++n);
}

// One accepted client, read frame by frame with blocking calls.
class TPeer {
 public:
  // TPeer keeps the socket pointer but does not own it.
  explicit TPeer(QLocalSocket* socket) : socket_(socket) {}
  // The next frame; false at the end of the conversation or after 20 s.
  bool Next(TMonitorFrame& frame) {
    // One deadline covers the whole call, across as many waits as the frame needs.
    QDeadlineTimer deadline(20000);
    // The reader may already hold a whole frame from an earlier read, so it is asked before any
    // waiting.
    while (!reader_.Next(frame)) {
      if (reader_.Broken() || deadline.hasExpired()) return false;
      // The call waits only when nothing is buffered, and only for what is left of the deadline. A
      // timeout or a closed peer ends the call with false.
      if (socket_->bytesAvailable() == 0 &&
          !socket_->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        return false;
      QByteArray bytes = socket_->readAll();
      reader_.Feed(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    return true;
  }
  void Send(const std::string& bytes) {
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // The thread has no event loop, so the write is pushed out here, waiting up to 5 s.
    socket_->waitForBytesWritten(5000);
  }

 private:
  QLocalSocket* socket_;
  TMonitorFrameReader reader_;
};

// A monitor program played by |script| on its own thread, listening on a
// name of its own until the script ends.
class TScriptedProgram {
 public:
  // The constructor returns only after the server thread has tried to listen, so a client created
  // right after it finds the name. The promise is captured by reference and stays alive because
  // the constructor waits on it.
  explicit TScriptedProgram(std::function<void(TPeer&)> script) : name_(UniqueName()) {
    std::promise<void> listening;
    auto ready = listening.get_future();
    thread_.reset(QThread::create([this, script, &listening] {
      QLocalServer server;
      bool ok = server.listen(QString::fromStdString(name_));
      // The promise is fulfilled even when listen fails, so the constructor never hangs. The
      // script is then skipped.
      listening.set_value();
      // Waits up to 20 s for the one client.
      if (!ok || !server.waitForNewConnection(20000)) return;
      QLocalSocket* socket = server.nextPendingConnection();
      TPeer peer(socket);
      script(peer);
      // Aborting when the script ends shows the client that the conversation is over.
      socket->abort();
    }));
    thread_->start();
    ready.wait();
  }
  // The destructor joins the thread so that the variables the script captured outlive it.
  ~TScriptedProgram() { Wait(); }
  void Wait() { thread_->wait(); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<QThread> thread_;
};

// Answers a registration with |flags| and |options|; the client's name goes
// to |name|.
bool Answer(TPeer& peer, std::string& name, uint32_t flags, uint32_t options) {
  // The first frame must be a registration ('R'). Otherwise the script gives up without answering.
  TMonitorFrame frame;
  if (!peer.Next(frame) || frame.type != 'R') return false;
  name = frame.payload;
  peer.Send(EncodeMonitorFlags(flags, options));
  return true;
}

TEST(LocalMonitorLink, NothingListeningLeavesTheLinkOffSilently) {
  // A fresh unique name has no server behind it.
  TLocalSQLMonitorLink link(UniqueName());
  bool called = false;
  EXPECT_FALSE(link.Register("calvora", [&](uint32_t, uint32_t) { called = true; }));
  EXPECT_FALSE(link.On());
  link.AddStatement("SELECT 1 FROM dual");
  EXPECT_FALSE(called);
  // Lines added while the link is off are not counted as dropped.
  EXPECT_EQ(link.Dropped(), 0u);
}

TEST(LocalMonitorLink, RegistersAndHandsOverLinesInOrder) {
  std::string name;
  std::vector<TMonitorFrame> received;
  TScriptedProgram program([&](TPeer& peer) {
    // The answer carries tfExecute | tfConnect and toParams. The client must report these back as
    // 33 and 4.
    if (!Answer(peer, name, tfExecute | tfConnect, toParams)) return;
    TMonitorFrame frame;
    while (peer.Next(frame))
      received.push_back(frame);
  });
  {
    // The link lives in an inner scope. Destroying it closes the connection, which ends the
    // script's read loop before program.Wait.
    TLocalSQLMonitorLink link(program.Name());
    uint32_t flags = 0, options = 0;
    ASSERT_TRUE(link.Register("calvora", [&](uint32_t f, uint32_t o) {
      flags = f;
      options = o;
    }));
    EXPECT_EQ(flags, 33u);
    EXPECT_EQ(options, 4u);
    EXPECT_TRUE(link.On());
    link.AddStatement("Connect: SCOTT@ORCL");
    link.AddStatement(":A(INTEGER)=1 \r\n:B(VARCHAR[1])='x'");
    // An empty statement still travels as a frame of its own.
    link.AddStatement("");
  }
  // Waiting for the thread comes before reading received, which the script thread fills.
  program.Wait();
  EXPECT_EQ(name, "calvora");
  ASSERT_EQ(received.size(), 3u);
  for (const TMonitorFrame& f : received)
    EXPECT_EQ(f.type, 'L');
  EXPECT_EQ(received[0].payload, "Connect: SCOTT@ORCL");
  EXPECT_EQ(received[1].payload, ":A(INTEGER)=1 \r\n:B(VARCHAR[1])='x'");
  EXPECT_EQ(received[2].payload, "");
}

TEST(LocalMonitorLink, ProgramsThatBreakTheConversationLeaveTheLinkOff) {
  // Each script breaks the conversation in a different way, and the link must stay off after each
  // one.
  const std::vector<std::pair<const char*, std::function<void(TPeer&)>>> scripts = {
      {"silent",
       [](TPeer& peer) {
         TMonitorFrame frame;
         peer.Next(frame);
         // Stays connected without answering until the client gives up.
         while (peer.Next(frame)) {
         }
       }},
      {"closes at once", [](TPeer&) {}},
      {"flags of the wrong size",
       [](TPeer& peer) {
         TMonitorFrame frame;
         peer.Next(frame);
         // A flags frame whose length of 3 covers the type byte and only 2 payload bytes.
         peer.Send(
             std::string("\0\0\0\x03"
                         "F\0\0",
                         7));
         while (peer.Next(frame)) {
         }
       }},
      {"impossible length",
       [](TPeer& peer) {
         // A length field at its largest, sent before the registration is even read.
         peer.Send(std::string("\xFF\xFF\xFF\xFF", 4));
         TMonitorFrame frame;
         while (peer.Next(frame)) {
         }
       }},
  };
  for (const auto& [what, script] : scripts) {
    // The program is declared before the link, so the link is destroyed first. Its closing
    // connection ends the script's loop, and the program's destructor then joins the thread.
    TScriptedProgram program(script);
    TLocalSQLMonitorLink link(program.Name());
    EXPECT_FALSE(link.Register("calvora", [](uint32_t, uint32_t) {})) << what;
    EXPECT_FALSE(link.On()) << what;
    // Adding a line must still be possible after a failed registration.
    link.AddStatement("lost");
  }
}

TEST(LocalMonitorLink, AStalledProgramCostsBoundedMemoryAndHearsOfTheDroppedLines) {
  // The script stops reading after registration until this promise is set, so the link's sends
  // back up.
  std::promise<void> readAgain;
  auto resume = readAgain.get_future();
  std::vector<int> lines;
  uint32_t dropped = 0;
  bool intact = true;
  TScriptedProgram program([&](TPeer& peer) {
    std::string name;
    if (!Answer(peer, name, tfExecute, 0)) return;
    resume.wait();
    TMonitorFrame frame;
    while (peer.Next(frame)) {
      // 'D' frames report how many lines the link discarded. The counts are summed and kept apart
      // from the lines.
      if (frame.type == 'D') {
        uint32_t n = 0;
        DecodeMonitorDropped(frame.payload, n);
        dropped += n;
        continue;
      }
      // Each line is its number padded to 8 KiB.
      int number = std::stoi(frame.payload);
      // Every line that arrives must be whole and must come after the one before it: none may be
      // cut or reordered.
      intact = intact && frame.payload.size() == 8192 && (lines.empty() || number > lines.back());
      lines.push_back(number);
    }
  });
  // 2000 lines of 8192 bytes make 16 MiB.
  const int sent = 2000;  // 16 MiB
  {
    TLocalSQLMonitorLink link(program.Name());
    ASSERT_TRUE(link.Register("calvora", [](uint32_t, uint32_t) {}));
    int64_t mostPending = 0;
    for (int i = 0; i < sent; ++i) {
      std::string line = std::to_string(i);
      line.resize(8192, ' ');
      link.AddStatement(line);
      // The largest backlog the link ever held is recorded after each line is added.
      mostPending = std::max(mostPending, link.PendingBytes());
    }
    EXPECT_LE(mostPending, TLocalSQLMonitorLink::kMaxPendingBytes);
    EXPECT_GT(link.Dropped(), 0u);
    // The program is released only after every line has been handed over, and before the link is
    // destroyed at the end of the scope.
    readAgain.set_value();
  }
  program.Wait();
  EXPECT_TRUE(intact);
  EXPECT_FALSE(lines.empty());
  // Every line sent is either received or counted in a 'D' frame.
  EXPECT_EQ(lines.size() + dropped, static_cast<size_t>(sent));
}

TEST(LocalMonitorLink, SocketNameComesFromTheEnvironment) {
  unsetenv(kSQLMonitorSocketVariable);
  // With the variable unset, or set to an empty string, the default name is used.
  EXPECT_EQ(SQLMonitorSocketName(), "calvora-sql-monitor");
  setenv(kSQLMonitorSocketVariable, "", 1);
  EXPECT_EQ(SQLMonitorSocketName(), "calvora-sql-monitor");
  setenv(kSQLMonitorSocketVariable, "mine", 1);
  EXPECT_EQ(SQLMonitorSocketName(), "mine");
  // The variable is removed again so that later tests see the default.
  unsetenv(kSQLMonitorSocketVariable);
}

}  // namespace
}  // namespace calvora
