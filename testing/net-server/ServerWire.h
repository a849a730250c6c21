// The test server's end of a packet connection: whole packets in and out,
// and the DATA stream read and written with the primitives of the message
// layer, the other way round from the client's channel.
//
// Everything read is checked: a packet longer than 8192 bytes or shorter
// than its header, a byte string over ByteStringLimit, an integer of more
// than four bytes end the connection with EDBError, never an unbounded
// allocation. A break marker from the client raises TClientBreak from the
// read that meets it, so that the session can answer it.
//
// One thread uses a wire. Reads wait in slices and give up with
// ENetError 0 once |stopping| is set, so that a server can stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/WinSocket.h"

namespace calvora::netserver {

// The client sent a break marker.
struct TClientBreak {};

class TServerWire {
 public:
  static constexpr size_t kMaxPacket = 8192;
  static constexpr size_t kByteStringLimit = size_t{64} << 20;

  // |capture|, when set, is given every byte received and sent.
  TServerWire(std::unique_ptr<TWinSocket> socket, const std::atomic<bool>& stopping,
              std::function<void(std::string_view)> capture = nullptr);

  // A whole packet, header included; ENetError 0 when the client closed.
  std::string ReceivePacket();
  void SendPacket(std::string_view packet);
  void SendMarker(uint8_t value);
  // Drops what comes until the client's reset marker.
  void AwaitReset();

  // The DATA stream from the client.
  uint8_t ReadByte();
  void ReadRaw(void* bytes, size_t count);
  int32_t ReadInt32();  // compressed: sign and count byte, bytes high first
  uint16_t ReadWord();  // the client's 16-bit value: one byte 0, or two low first
  std::string ReadBytes();
  std::string ReadShortArray();
  // Bytes up to a 0 byte (dropped) or |limit| bytes.
  std::string ReadText(size_t limit);

  // The DATA stream to the client: sent in packets of at most 2048 bytes.
  void WriteByte(uint8_t value) {
    if (out_.size() < kOutPacket)
      out_.push_back(static_cast<char>(value));
    else
      WriteRaw(&value, 1);
  }
  void WriteRaw(const void* bytes, size_t count);
  void WriteUB4(uint32_t value) { WriteInt(value); }
  void WriteInt(int64_t value);
  void WriteFixed16(uint16_t value, bool lowFirst);
  void WriteBytes(std::string_view bytes);
  void Flush();

  void Close();

 private:
  void ReceiveExactly(char* to, size_t count);
  void NextDataPacket();

  std::unique_ptr<TWinSocket> socket_;
  const std::atomic<bool>& stopping_;
  std::function<void(std::string_view)> capture_;
  std::string in_;
  size_t inLength_ = 0, readPos_ = 0;
  std::string out_;
  static constexpr size_t kOutPacket = 2048;
};

}  // namespace calvora::netserver
