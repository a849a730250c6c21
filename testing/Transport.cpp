#include "testing/Transport.h"

#include "dataaccess/oci/OciCall.h"
#include "dataaccess/ora/OraSession.h"

namespace calvora::testing {

TTransport::TTransport(TTransportKind kind, const TStandInDatabase& db,
                       TStandInScope::TSettings settings)
    : kind_(kind), db_(db) {
  if (!Net()) {
    scope_ = std::make_unique<TStandInScope>(settings);
    return;
  }
  UnloadOCI();
  netserver::TServerOptions options;
  options.database = db.Path();
  for (const auto& [name, value] : settings)
    if (name == "CALVORA_STANDIN_SERVER_VERSION") options.version = value;
  server_ = std::make_unique<netserver::TNetServer>(options);
  server_->Start();
}

TTransport::~TTransport() {
  if (server_) server_->Stop();
  if (Net()) UnloadOCI();
}

std::string TTransport::ConnectString() const {
  if (!Net()) return db_.ConnectString();
  const std::string text = db_.ConnectString();
  return text.substr(0, text.find('@')) + "@" + server_->Server();
}

void TTransport::Attach(TOraSession& session) const {
  session.SetConnectPrompt(false);
  session.SetConnectString(ConnectString());
  if (Net()) session.Options().SetNet(true);
}

void TTransport::FailAfter(int calls, int code) {
  if (Net())
    server_->FailAfter(calls, code);
  else
    TStandInScope::FailAfter(calls, code);
}

}  // namespace calvora::testing
