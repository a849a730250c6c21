// calvora-db commands that run over a session.
//   connect  logs on through the client library, reports what the server
//            says about the session, and logs off
// "--monitor" hands what the session does to the outside SQL monitor
// program (calvora-db monitor).
#include <cstdio>
#include <string>
#include <vector>

#include "dataaccess/ora/OraSession.h"
#include "tools/calvora-db/Command.h"
#include "tools/calvora-db/MonitorScope.h"

namespace calvora::tool {
namespace {

const char* const kUsage =
    "[--monitor] USER/PASSWORD@SERVER: connects, prints the server version, the NLS values and the "
    "character length (name: value), and disconnects";

int RunConnect(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  TMonitorScope monitor(args);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: calvora-db connect %s\n", kUsage);
    return 2;
  }
  TOraSession session;
  session.SetConnectPrompt(false);
  session.SetConnectString(args[0]);
  session.Options().SetCharLength(0);  // ask the server
  session.Connect();
  TOCIConnection& connection = session.Connection();
  std::string out = "ServerVersion: " + session.ServerVersion() + "\n";
  for (int i = TOCIConnection::nlsDateLanguage; i <= TOCIConnection::nlsTimeStampTZFormat; ++i) {
    const auto& entry = connection.Nls(static_cast<TOCIConnection::TNlsIndex>(i));
    out += std::string(entry.name) + ": " + entry.value + "\n";
  }
  out += "CharLength: " + std::to_string(connection.CharLength()) + "\n";
  session.Disconnect();
  WriteOutput(out);
  return 0;
}

CommandRegistration registration({"connect", kUsage, RunConnect});

}  // namespace
}  // namespace calvora::tool
