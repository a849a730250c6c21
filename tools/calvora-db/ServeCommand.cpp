// calvora-db serve: our test server for the network transport on its own,
// serving one SQLite database (with its ACCOUNTS table) under any SID or
// service name, for demos and examples: sessions with the Net option, and
// calvora-db sql --net and connect --net, log on and run statements there.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/StopSignal.h"
#include "testing/net-server/NetServer.h"
#include "tools/calvora-db/Command.h"

namespace calvora::tool {
namespace {

const char* const kUsage =
    "[--listen ADDRESS] --port N DATABASE: serves DATABASE (a SQLite file with ACCOUNTS) to the "
    "network transport on ADDRESS (127.0.0.1) port N (0: a free one); prints \"Listening on "
    "ADDRESS:PORT\" and serves until Ctrl+C or SIGTERM";

int RunServe(const std::vector<std::string>& args) {
  netserver::TServerOptions options;
  bool havePort = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--port" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      std::optional<int> port = WholeNumber(n);
      if (!port || *port < 0 || *port > 65535)
        throw Exception("calvora-db serve: invalid port '" + n + "'");
      options.port = *port;
      havePort = true;
    } else if (a == "--listen" && i + 1 < args.size()) {
      options.address = args[++i];
    } else if (options.database.empty() && a.compare(0, 2, "--") != 0) {
      options.database = a;
    } else {
      throw Exception(std::string("usage: calvora-db serve ") + kUsage);
    }
  }
  if (!havePort || options.database.empty())
    throw Exception(std::string("usage: calvora-db serve ") + kUsage);
  std::FILE* check = std::fopen(options.database.c_str(), "rb");
  if (!check) throw Exception("Cannot open file " + options.database);
  std::fclose(check);
  CatchStopRequests();
  netserver::TNetServer server(options);
  server.Start();
  std::printf("Listening on %s:%d\n", options.address.c_str(), server.Port());
  std::fflush(stdout);
  while (!StopRequested())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.Stop();
  return 0;
}

const CommandRegistration kServe({"serve", kUsage, RunServe});

}  // namespace
}  // namespace calvora::tool
