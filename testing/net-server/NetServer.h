// Our test server for the network transport: a listener and server that
// speak the packet channel and the messages of docs/net-protocol.md over
// the same SQLite engine as the stand-in client library (one engine, two
// front ends). It serves one database under any SID or service name, logs
// on against its ACCOUNTS table without the password crossing the wire,
// and runs statements, one thread per connection.
//
//   TNetServer server({.database = db.Path()});
//   server.Start();                      // 127.0.0.1, a free port
//   session.SetServer(server.Server());  // "127.0.0.1:PORT:ORCL"
//
// For the channel's tests it can answer CONNECT with REFUSE, REDIRECT or
// RESEND (ScriptConnectReplies), and for the session's tests fail the N-th
// server call (FailAfter). A client that goes away in the middle of a call
// ends only its own connection; its session's open transaction is rolled
// back.
//
// Threads: Start, Stop and the settings belong to the thread that owns the
// server; FailAfter and Captured may be called while it serves.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/WinSocket.h"
#include "testing/sqlite-engine/Engine.h"

namespace calvora::netserver {

struct TServerOptions {
  std::string database;  // the SQLite file served
  std::string address = "127.0.0.1";
  int port = 0;  // 0: a free port
  std::string version = "19.3.0.0.0";
  // The protocol version byte sent, 0 for the one the version calls for
  // (6 from 8.1 on, 5 for 8.0, 4 below).
  int protocolVersion = 0;
  int charsetId = 178;  // WE8MSWIN1252
};

// How the listener answers a CONNECT.
struct TConnectReply {
  enum Kind { kAccept, kRefuse, kRedirect, kResend } kind = kAccept;
  std::string descriptor;  // kRedirect
};

class TNetServer {
 public:
  explicit TNetServer(TServerOptions options);
  ~TNetServer();
  TNetServer(const TNetServer&) = delete;
  TNetServer& operator=(const TNetServer&) = delete;

  // Listens and serves on threads of its own. Raises ESocketError when the
  // address cannot be bound.
  void Start();
  // Stops listening, ends every connection and waits for their threads.
  void Stop();
  int Port() const { return port_; }
  // "ADDRESS:PORT:SID", a session's server text for this server.
  std::string Server(const std::string& sid = "ORCL") const;
  const TServerOptions& Options() const { return options_; }

  // The next CONNECTs are answered with |replies| in order, then ACCEPT.
  void ScriptConnectReplies(std::vector<TConnectReply> replies);
  // The |calls|-th server call from now (execute, fetch, commit, rollback,
  // logon, logoff) fails with ORA-|code|; 3113, 3114 and 28 also end the
  // connection. |code| 0 disarms.
  void FailAfter(int calls, int code);
  // Records every byte received and sent, from now on.
  void SetCapture(bool on);
  std::string Captured() const;
  // Connections accepted so far.
  int Connections() const { return connections_; }

  // The parts a connection uses.
  standin::ServerSettings EngineSettings() const;
  TConnectReply NextConnectReply();
  // Counts a server call; raises the armed failure when it is due. |fatal|
  // tells whether the connection must end after the error is reported.
  void ServerCall(bool& fatal);
  void Capture(std::string_view bytes);
  const std::atomic<bool>& Stopping() const { return stopping_; }

 private:
  void AcceptLoop();

  TServerOptions options_;
  std::unique_ptr<TListenSocket> listen_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex mutex_;  // the rest
  std::list<std::thread> connectionThreads_;
  std::deque<TConnectReply> connectReplies_;
  long failIn_ = -1;
  int failCode_ = 0;
  bool capture_ = false;
  std::string captured_;
  std::atomic<int> connections_{0};
};

// Serves one accepted connection to its end (used by the server's threads
// and by the fuzz target, over any socket).
void ServeConnection(TNetServer& server, std::unique_ptr<TWinSocket> socket);

}  // namespace calvora::netserver
