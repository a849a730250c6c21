// calvora-db monitor: the outside SQL monitor program. It listens on the
// local socket of SQLMonitorProtocol.h, tells every monitor that registers
// which lines it wants, and prints each line it is handed as it arrives,
// followed by a line feed. What it says of its clients goes to standard
// error. It ends on SIGINT or SIGTERM, or after --count lines.
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/ora/SQLMonitorLink.h"
#include "dataaccess/ora/SQLMonitorProtocol.h"
#include "platform/Exception.h"
#include "platform/StopSignal.h"
#include "tools/calvora-db/Command.h"

namespace calvora::tool {
namespace {

const char* const kUsage =
    "[--trace sql,connect,transact] [--params] [--count N]: prints the lines of the programs "
    "whose SQL monitors are active (socket: CALVORA_SQL_MONITOR, default calvora-sql-monitor)";

struct TMonitorSettings {
  uint32_t traceFlags = tfExecute | tfConnect | tfTransact;
  uint32_t options = 0;
  long long count = -1;  // lines to print before ending; -1: no end
};

[[noreturn]] void UsageError(const std::string& what) {
  throw Exception("calvora-db monitor: " + what);
}

uint32_t TraceFlagsOf(const std::string& list) {
  uint32_t flags = 0;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string word = list.substr(start, comma == std::string::npos ? comma : comma - start);
    if (word == "sql")
      flags |= tfExecute;
    else if (word == "connect")
      flags |= tfConnect;
    else if (word == "transact")
      flags |= tfTransact;
    else if (!word.empty())
      UsageError("unknown trace kind '" + word + "' (sql, connect, transact)");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return flags;
}

TMonitorSettings SettingsOf(const std::vector<std::string>& args) {
  TMonitorSettings settings;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--params") {
      settings.options |= toParams;
    } else if (arg == "--trace" || arg == "--count") {
      if (i + 1 >= args.size()) UsageError(arg + " needs a value");
      const std::string& value = args[++i];
      if (arg == "--trace") {
        settings.traceFlags = TraceFlagsOf(value);
      } else {
        char* end = nullptr;
        settings.count = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end || settings.count < 0) UsageError("bad --count " + value);
      }
    } else {
      UsageError("unknown argument '" + arg + "'");
    }
  }
  return settings;
}

void Note(const std::string& text) {
  std::fprintf(stderr, "calvora-db monitor: %s\n", text.c_str());
  std::fflush(stderr);
}

// One registered or registering monitor.
struct TClient {
  QPointer<QLocalSocket> socket;
  TMonitorFrameReader reader;
  std::string name;
  bool registered = false;
};

class TMonitorProgram {
 public:
  TMonitorProgram(QLocalServer& server, const TMonitorSettings& settings)
      : server_(server), settings_(settings) {
    QObject::connect(&server_, &QLocalServer::newConnection, &context_, [this] { Accept(); });
  }

  bool Done() const { return settings_.count >= 0 && printed_ >= settings_.count; }

  // Takes what every client has sent so far, also what still waits in the
  // system's buffers.
  void Drain() {
    server_.waitForNewConnection(0);
    Accept();
    auto clients = clients_;  // reading may drop a client
    for (auto& client : clients) {
      while (!Done() && client->socket && client->socket->waitForReadyRead(0)) {
      }
      Read(*client);
    }
  }

 private:
  void Accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      auto client = std::make_shared<TClient>();
      client->socket = socket;
      socket->setReadBufferSize(64 * 1024);
      TClient* c = client.get();
      QObject::connect(socket, &QLocalSocket::readyRead, &context_, [this, c] { Read(*c); });
      QObject::connect(socket, &QLocalSocket::disconnected, &context_, [this, c] { Drop(*c); });
      clients_.push_back(std::move(client));
    }
  }

  void Drop(TClient& client) {
    Read(client);  // what came before the end
    if (client.registered) Note(client.name + " gone");
    if (client.socket) client.socket->deleteLater();
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
      if (it->get() == &client) {
        clients_.erase(it);
        return;
      }
    }
  }

  void Read(TClient& client) {
    while (client.socket && client.socket->bytesAvailable() > 0 && !Done()) {
      QByteArray bytes = client.socket->read(64 * 1024);
      client.reader.Feed(bytes.constData(), static_cast<size_t>(bytes.size()));
      TMonitorFrame frame;
      while (!Done() && client.reader.Next(frame)) {
        if (!Take(client, frame)) {
          Broken(client);
          return;
        }
      }
      if (client.reader.Broken()) {
        Broken(client);
        return;
      }
    }
    if (Done()) QCoreApplication::quit();
  }

  // False when the frame breaks the conversation.
  bool Take(TClient& client, const TMonitorFrame& frame) {
    switch (static_cast<TMonitorFrameType>(frame.type)) {
      case TMonitorFrameType::kRegister: {
        if (client.registered) return false;
        client.registered = true;
        client.name = frame.payload;
        Note(client.name + " registered");
        std::string flags = EncodeMonitorFlags(settings_.traceFlags, settings_.options);
        client.socket->write(flags.data(), static_cast<qint64>(flags.size()));
        client.socket->flush();
        return true;
      }
      case TMonitorFrameType::kLine:
        if (!client.registered) return false;
        WriteOutput(frame.payload + "\n");
        ++printed_;
        return true;
      case TMonitorFrameType::kDropped: {
        uint32_t count = 0;
        DecodeMonitorDropped(frame.payload, count);
        Note(std::to_string(count) + " lines of " + client.name + " dropped");
        return true;
      }
      default:
        return true;
    }
  }

  void Broken(TClient& client) {
    Note((client.registered ? client.name : std::string("a client")) + " broke the conversation");
    client.registered = false;
    if (client.socket) client.socket->abort();
  }

  // The receiver of the sockets' signals: it goes with the program, before
  // the server and its sockets, so that sockets closing then tell no one.
  QObject context_;
  QLocalServer& server_;
  TMonitorSettings settings_;
  std::vector<std::shared_ptr<TClient>> clients_;
  long long printed_ = 0;
};

// Listens on |name|; a socket left behind by a monitor that ended without
// closing it is replaced, one that another monitor listens on is not.
// Returns what went wrong, empty on success.
std::string Listen(QLocalServer& server, const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(1000)) return "another monitor listens there";
  QLocalServer::removeServer(name);
  server.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server.listen(name)) return server.errorString().toStdString();
  return std::string();
}

int RunMonitor(const std::vector<std::string>& args) {
  TMonitorSettings settings = SettingsOf(args);
  CatchStopRequests();
  static int argc = 1;
  static char program[] = "calvora-db";
  static char* argv[] = {program, nullptr};
  QCoreApplication app(argc, argv);
  QLocalServer server;
  const std::string name = SQLMonitorSocketName();
  std::string failure = Listen(server, QString::fromStdString(name));
  if (!failure.empty())
    throw Exception("calvora-db monitor: cannot listen on " + name + ": " + failure);
  Note("listening on " + name);
  TMonitorProgram monitor(server, settings);
  if (monitor.Done()) return 0;
  QTimer stopPoll;
  QObject::connect(&stopPoll, &QTimer::timeout, [&] {
    if (!StopRequested()) return;
    monitor.Drain();
    app.quit();
  });
  stopPoll.start(100);
  app.exec();
  return 0;
}

CommandRegistration registration({"monitor", kUsage, RunMonitor});

}  // namespace
}  // namespace calvora::tool
