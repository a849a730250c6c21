// The test server's reading of a client: the fuzz data is everything a
// client sends (CONNECT, the negotiations, logon and call messages,
// markers), handed out in pieces. The server must end the connection on
// what breaks the rules, never read out of bounds, allocate without limit
// or hang.
#include <algorithm>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "platform/WinSocket.h"
#include "testing/net-server/NetServer.h"

using namespace calvora;

namespace {

class ClientReplay : public TWinSocket {
 public:
  explicit ClientReplay(std::string_view client) : client_(client) {}
  void Open(const std::string&, int, TDeadline) override {}
  void Close() noexcept override { open_ = false; }
  bool Connected() const override { return open_; }
  size_t Send(const void*, size_t count, TDeadline) override {
    if (!open_) throw ESocketError(kSocketNotConnected, "not connected", "send");
    return count;
  }
  size_t Receive(void* buffer, size_t count, TDeadline) override {
    if (!open_) throw ESocketError(kSocketNotConnected, "not connected", "recv");
    fuzz::Check(++receives_ < 1000000, "the server keeps reading a client that is gone");
    // Pieces of up to 7 bytes, as a slow network gives them.
    const size_t piece = std::min({count, client_.size() - pos_, 1 + pos_ % 7});
    std::memcpy(buffer, client_.data() + pos_, piece);
    pos_ += piece;
    return piece;  // 0 once the client has nothing more: it closed
  }

 private:
  std::string_view client_;
  size_t pos_ = 0;
  size_t receives_ = 0;
  bool open_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No database: the logon fails where the server would open it, and the
  // calls before a logon are read whole and answered ORA-01012.
  static netserver::TNetServer server(netserver::TServerOptions{});
  netserver::ServeConnection(server, std::make_unique<ClientReplay>(std::string_view(
                                         reinterpret_cast<const char*>(data), size)));
  return 0;
}
