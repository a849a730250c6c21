// The packet channel against a peer that replays the fuzz data as whatever
// a server sends. The part before the first 0xFF byte is the client's
// program: which primitives to read and write, in which order; the rest is
// the peer's bytes, handed out in pieces of varying size.
#include <algorithm>
#include <cstring>

#include "dataaccess/net/NetChannel.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Exception.h"
#include "platform/WinSocket.h"

using namespace calvora;

namespace {

class ReplaySocket : public TWinSocket {
 public:
  ReplaySocket(std::string_view peer, std::string_view pieces) : peer_(peer), pieces_(pieces) {}

  void Open(const std::string&, int) override { open_ = true; }
  void Close() noexcept override { open_ = false; }
  bool Connected() const override { return open_; }
  size_t Send(const void*, size_t count) override {
    if (!open_) throw ESocketError(kSocketNotConnected, "not connected", "send");
    sent_ += count;
    return count;
  }
  size_t Receive(void* buffer, size_t count) override {
    if (!open_) throw ESocketError(kSocketNotConnected, "not connected", "recv");
    ++receives_;
    fuzz::Check(receives_ < 100000, "the channel keeps reading an exhausted peer");
    // Short reads of varying size, as a real network gives them.
    size_t piece =
        pieces_.empty() ? count : 1 + static_cast<uint8_t>(pieces_[receives_ % pieces_.size()]) * 8;
    piece = std::min({piece, count, peer_.size() - pos_});
    std::memcpy(buffer, peer_.data() + pos_, piece);
    pos_ += piece;
    return piece;  // 0 once the peer has nothing more: it closed
  }
  void SetConnectTimeout(int) override {}
  void SetReceiveTimeout(int) override {}

 private:
  std::string_view peer_;
  std::string_view pieces_;
  size_t pos_ = 0;
  size_t sent_ = 0;
  size_t receives_ = 0;
  bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string_view program = input.Part();
  const std::string_view peer = input.Rest();
  TNetChannel channel(std::make_unique<ReplaySocket>(peer, program));
  try {
    channel.Connect("127.0.0.1", 1521, "orcl");
    for (const char op : program) {
      switch (static_cast<uint8_t>(op) % 14) {
        case 0:
          channel.ReadByte();
          break;
        case 1:
          channel.ReadInt16();
          break;
        case 2:
          channel.ReadInt32();
          break;
        case 3:
          fuzz::Check(channel.ReadBytes().size() < (1u << 24), "byte string size");
          break;
        case 4:
          channel.ReadShortArray();
          break;
        case 5:
          fuzz::Check(channel.ReadText(300).size() <= 300, "text within its limit");
          break;
        case 6:
          channel.Skip(static_cast<uint8_t>(op));
          break;
        case 7: {
          uint8_t raw[64];
          channel.ReadRaw(raw, sizeof raw);
          break;
        }
        case 8:
          channel.WriteBytes(std::string(static_cast<uint8_t>(op), 'x'));
          break;
        case 9:
          channel.WriteUB4(static_cast<uint8_t>(op) * 0x01010101u);
          break;
        case 10:
          channel.Flush();
          break;
        case 11:
          channel.Break();
          break;
        case 12:
          channel.SetSkip254(!channel.Skip254());
          break;
        case 13:
          channel.WriteRaw(program.data(), program.size());
          break;
      }
    }
    channel.Disconnect();
  } catch (const Exception&) {
    // A broken or hostile peer makes a call fail; that is all it may do.
  }
  return 0;
}
