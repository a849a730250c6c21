// The way a test reaches its stand-in database: through the stand-in
// client library, or over the network transport to our test server on the
// same database. One test code, two transports:
//
//   TTransport transport_{GetParam().transport, db_};
//   transport_.Attach(session_);   // connect string, and Net on for kNet
//
// The network transport starts the test server on a free port of
// 127.0.0.1; its end stops the server and takes the transport out, so that
// the next test finds the client library again.
#pragma once

#include <memory>
#include <string>

#include "testing/StandIn.h"
#include "testing/net-server/NetServer.h"

namespace calvora {
class TOraSession;
}

namespace calvora::testing {

enum class TTransportKind { kStandIn, kNet };

class TTransport {
 public:
  // |settings| are the stand-in's (CALVORA_STANDIN_*); with kNet,
  // CALVORA_STANDIN_SERVER_VERSION is the test server's version.
  TTransport(TTransportKind kind, const TStandInDatabase& db,
             TStandInScope::TSettings settings = {});
  ~TTransport();
  TTransport(const TTransport&) = delete;
  TTransport& operator=(const TTransport&) = delete;

  bool Net() const { return kind_ == TTransportKind::kNet; }
  // USER/PASSWORD@SERVER for this transport.
  std::string ConnectString() const;
  // Gives |session| the connect string, without a prompt, and switches the
  // network transport on for kNet.
  void Attach(TOraSession& session) const;
  // The |calls|-th server call from now fails with ORA-|code|.
  void FailAfter(int calls, int code);
  // The test server (kNet), or nullptr.
  netserver::TNetServer* Server() { return server_.get(); }

 private:
  TTransportKind kind_;
  const TStandInDatabase& db_;
  std::unique_ptr<TStandInScope> scope_;
  std::unique_ptr<netserver::TNetServer> server_;
};

}  // namespace calvora::testing
