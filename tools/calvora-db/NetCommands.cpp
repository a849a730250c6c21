// calvora-db tnsping: the connect negotiation with an Oracle listener,
// redirects followed, and nothing more.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dataaccess/net/NetChannel.h"
#include "dataaccess/net/NetError.h"
#include "platform/Exception.h"
#include "tools/calvora-db/Command.h"

namespace calvora::tool {
namespace {

const char* const kUsage =
    "SERVER [--timeout MS]: connect negotiation with the listener of SERVER (host:port:sid), "
    "all of it within MS; prints \"OK (N msec)\" and the address it ended on";

constexpr int kDefaultTimeout = 10000;

// The error record's text, with the underlying message when it adds to it.
std::string Describe(const std::exception& error) {
  const std::string text = NetErrorRecord(error).text;
  const std::string message = error.what();
  return text == "NET: " + message ? text : text + " (" + message + ")";
}

int RunTnsping(const std::vector<std::string>& args) {
  std::string server;
  int timeout = kDefaultTimeout;
  bool haveServer = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--timeout" && i + 1 < args.size()) {
      const std::string& text = args[++i];
      std::optional<int> given = WholeNumber(text);
      if (!given || *given < 0) throw Exception("tnsping: invalid timeout '" + text + "'");
      timeout = *given;
    } else if (!haveServer) {
      server = args[i];
      haveServer = true;
    } else {
      throw Exception(std::string("usage: calvora-db tnsping ") + kUsage);
    }
  }
  if (!haveServer) throw Exception(std::string("usage: calvora-db tnsping ") + kUsage);

  TNetChannel channel;
  channel.SetConnectTimeout(timeout);
  const auto start = std::chrono::steady_clock::now();
  try {
    // A bad port reads the same whether the server text or a redirect names it.
    channel.Connect(TNetAddress::Parse(server));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", Describe(error).c_str());
    return 1;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::printf("OK (%lld msec)\n%s:%d:%s\n", static_cast<long long>(elapsed.count()),
              channel.Host().c_str(), channel.Port(), channel.ServiceId().c_str());
  std::fflush(stdout);
  try {
    channel.Disconnect();
  } catch (const std::exception& error) {
    // The listener answered; a failed goodbye does not change that.
    std::fprintf(stderr, "disconnect: %s\n", Describe(error).c_str());
  }
  return 0;
}

const CommandRegistration kTnsping({"tnsping", kUsage, RunTnsping});

}  // namespace
}  // namespace calvora::tool
