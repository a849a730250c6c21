// The packet channel against a peer that replays the fuzz data as whatever
// a server sends. The part before the first 0xFF byte is the client's
// program: which primitives to read and write, in which order, some of them
// inside a round; the rest is the peer's bytes, handed out in pieces of
// varying size. Once a call has failed in the middle of a message, every
// later call must fail at once without touching the socket.
#include <algorithm>
#include <cstring>
#include <optional>

#include "dataaccess/net/NetChannel.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Exception.h"
#include "platform/WinSocket.h"

using namespace calvora;

namespace {

constexpr size_t kByteStringLimit = 4096;

class ReplaySocket : public TWinSocket {
 public:
  ReplaySocket(std::string_view peer, std::string_view pieces) : peer_(peer), pieces_(pieces) {}

  void Open(const std::string&, int, TDeadline) override { open_ = true; }
  void Close() noexcept override { open_ = false; }
  bool Connected() const override { return open_; }
  size_t Send(const void*, size_t count, TDeadline) override {
    if (!open_) throw ESocketError(kSocketNotConnected, "not connected", "send");
    ++calls_;
    return count;
  }
  size_t Receive(void* buffer, size_t count, TDeadline) override {
    if (!open_) throw ESocketError(kSocketNotConnected, "not connected", "recv");
    ++receives_;
    ++calls_;
    fuzz::Check(receives_ < 100000, "the channel keeps reading an exhausted peer");
    // Short reads of varying size, as a real network gives them.
    size_t piece =
        pieces_.empty() ? count : 1 + static_cast<uint8_t>(pieces_[receives_ % pieces_.size()]) * 8;
    piece = std::min({piece, count, peer_.size() - pos_});
    std::memcpy(buffer, peer_.data() + pos_, piece);
    pos_ += piece;
    return piece;  // 0 once the peer has nothing more: it closed
  }

  size_t Calls() const { return calls_; }

 private:
  std::string_view peer_;
  std::string_view pieces_;
  size_t pos_ = 0;
  size_t receives_ = 0;
  size_t calls_ = 0;
  bool open_ = false;
};

void Run(TNetChannel& channel, uint8_t op, std::string_view program) {
  switch (op % 14) {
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
      fuzz::Check(channel.ReadBytes().size() <= kByteStringLimit, "byte string within its limit");
      break;
    case 4:
      channel.ReadShortArray();
      break;
    case 5:
      fuzz::Check(channel.ReadText(300).size() <= 300, "text within its limit");
      break;
    case 6:
      channel.Skip(op);
      break;
    case 7: {
      uint8_t raw[64];
      channel.ReadRaw(raw, sizeof raw);
      break;
    }
    case 8:
      channel.WriteBytes(std::string(op, 'x'));
      break;
    case 9:
      channel.WriteUB4(op * 0x01010101u);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string_view program = input.Part();
  const std::string_view peer = input.Rest();
  auto owned = std::make_unique<ReplaySocket>(peer, program);
  ReplaySocket& socket = *owned;
  TNetChannel channel(std::move(owned));
  channel.SetByteStringLimit(kByteStringLimit);
  try {
    channel.Connect("127.0.0.1", 1521, "orcl");
  } catch (const Exception&) {
    // A broken or hostile peer makes a call fail; that is all it may do.
    return 0;
  }
  for (const char c : program) {
    const uint8_t op = static_cast<uint8_t>(c);
    const bool wasBroken = channel.Broken();
    const size_t calls = socket.Calls();
    try {
      // Ops of 0x80 and above run in a round, completed when 0x40 is set too.
      if (op & 0x80) {
        TNetRound round(channel, 0);
        Run(channel, op, program);
        if (op & 0x40) round.Complete();
      } else {
        Run(channel, op, program);
      }
    } catch (const ENetError& error) {
      fuzz::Check(!wasBroken || error.ErrorCode() == 200, "a broken channel fails with 200");
      fuzz::Check(channel.Broken() || op % 14 == 11, "a failure on the wire breaks the channel");
    } catch (const Exception&) {
      fuzz::Check(!wasBroken, "a broken channel fails with 200");
      fuzz::Check(channel.Broken(), "a failure in a message breaks the channel");
    }
    if (wasBroken) {
      fuzz::Check(channel.Broken() && !channel.Connected(), "a broken channel stays closed");
      fuzz::Check(socket.Calls() == calls, "a broken channel leaves the socket alone");
    }
  }
  try {
    channel.Disconnect();
  } catch (const Exception&) {
    fuzz::Check(channel.Broken(), "a failed goodbye breaks the channel");
  }
  return 0;
}
