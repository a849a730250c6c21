// The packet channel of the direct network transport: one TCP connection to
// an Oracle listener and then the server, with the connect negotiation,
// packet framing, buffered output, input read across packet boundaries,
// break/reset markers and the primitive encodings the message layer uses.
//
// Packet header, 8 bytes, both directions:
//   0  2  length, big-endian, header included
//   2  2  packet checksum, sent as 0
//   4  1  type (TNetPacketType)
//   5  1  flags, sent as 0
//   6  2  header checksum, sent as 0
// DATA packets carry 2 bytes of data flags (big-endian) at 8; the payload
// starts at 10. MARKER packets are 11 bytes: kind at 8, value at 10.
//
// Everything read from the peer is checked before it is used: a broken or
// hostile server makes a call fail with ENetError, EDBError or ESocketError,
// never read out of bounds, and a silent one fails after the receive timeout.
//
// A channel belongs to one connection and is used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/WinSocket.h"

namespace calvora {

enum class TNetPacketType : uint8_t {
  kConnect = 1,
  kAccept = 2,
  kRefuse = 4,
  kRedirect = 5,
  kData = 6,
  kResend = 11,
  kMarker = 12,
};

// Host, port and service id read from a session's server text.
struct TNetAddress {
  std::string host = "local";
  int port = 1521;
  std::string serviceId = "orcl";

  // "host", "host:port" or "host:port:sid"; empty parts keep their defaults.
  // A port that is not a number from 1 to 65535 raises EConvertError
  // "Invalid port".
  static TNetAddress Parse(std::string_view server);
};

class TNetChannel {
 public:
  static constexpr int kHeaderSize = 8;
  static constexpr int kDataStart = 10;  // header + data flags
  static constexpr int kDefaultSdu = 2048;
  static constexpr int kDefaultTdu = 32767;
  static constexpr int kBufferSize = 2048;
  static constexpr int kMaxPacketSize = 4086;
  static constexpr int kDataFlagEof = 64;
  static constexpr int kDefaultConnectTimeout = 30000;   // ms
  static constexpr int kDefaultReceiveTimeout = 120000;  // ms
  // Negotiation rounds (RESEND and REDIRECT) before giving up, so that a
  // listener redirecting in a circle cannot keep the client for ever.
  static constexpr int kMaxNegotiationRounds = 16;

  // |socket| null: the operating system's TCP socket.
  explicit TNetChannel(std::unique_ptr<TWinSocket> socket = nullptr);
  ~TNetChannel();
  TNetChannel(const TNetChannel&) = delete;
  TNetChannel& operator=(const TNetChannel&) = delete;

  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  const std::string& ServiceId() const { return serviceId_; }
  int Sdu() const { return sdu_; }
  int Tdu() const { return tdu_; }

  // Milliseconds, 0 for no limit; used from the next Connect on.
  void SetConnectTimeout(int milliseconds) { connectTimeout_ = milliseconds; }
  int ConnectTimeout() const { return connectTimeout_; }
  void SetReceiveTimeout(int milliseconds);
  int ReceiveTimeout() const { return receiveTimeout_; }

  // Stores the address and runs the connect negotiation, following
  // redirects. REFUSE raises ENetError 206, an unexpected reply 205.
  void Connect(const std::string& host, int port, const std::string& serviceId);
  void Connect(const TNetAddress& address) {
    Connect(address.host, address.port, address.serviceId);
  }
  // Sends the pending output as a DATA packet with the end-of-data flag,
  // then closes the socket, which is closed even when the send fails.
  void Disconnect();
  // Sends a break marker; ENetError 200 when not connected.
  void Break();
  bool Connected() const;

  // Writing: every primitive appends to the outgoing DATA packet, which is
  // sent when full and before the next read.
  void WriteByte(uint8_t value);
  void WriteWord(uint16_t value);  // 0 as one byte 0, else low byte first
  void WriteUB4(uint32_t value);   // compressed: byte count, bytes high first
  void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
  void WritePointer(bool present) { WriteByte(present ? 1 : 0); }
  // Sends the |entries| of a table and its terminating byte: |table| holds
  // entries + 1 bytes.
  void WriteTable(const uint8_t* table, size_t entries);
  void WriteBytes(std::string_view bytes);  // a byte string, chunked above 64 bytes
  void WriteText(std::string_view text) { WriteBytes(text); }
  void WriteArrayLength(size_t length);  // 0 as one byte, else compressed
  void WriteRaw(const void* bytes, size_t count);
  // Sends the pending output, if any, as a DATA packet.
  void Flush();

  // Reading: every primitive takes from the incoming DATA stream.
  uint8_t ReadByte();
  int32_t ReadInt16();
  int32_t ReadInt32();
  std::string ReadBytes();                 // "Unknown error 1" on the length byte 253
  std::string ReadShortArray();            // one length byte, then the bytes
  std::string ReadText(size_t maxLength);  // up to a 0 byte or |maxLength| bytes
  void Skip(size_t count);
  void ReadRaw(void* bytes, size_t count);

  void ResetCapabilities();  // 0, 2, 1, 1
  uint8_t Capability(int index) const;
  void SetCapability(int index, uint8_t value);
  bool Skip254() const { return skip254_; }
  void SetSkip254(bool skip) { skip254_ = skip; }
  bool ResetPending() const { return resetPending_; }

 private:
  void OpenSocket();
  void SendConnect();
  void SendPacket(const uint8_t* packet, size_t length);
  void SendData(int dataFlags);
  void SendMarker(uint8_t value);
  // Reads one packet into the input buffer; its length goes to |length|.
  TNetPacketType ReceivePacket(int* length);
  void ReceiveExactly(uint8_t* bytes, size_t count);
  void NextDataPacket();
  void HandleMarker(int length);
  uint32_t ReadInteger(int width, int orderCapability, bool* negative);
  void RequireConnected() const;

  std::unique_ptr<TWinSocket> socket_;
  std::string host_ = "local";
  int port_ = 1521;
  std::string serviceId_ = "orcl";
  int sdu_ = kDefaultSdu;
  int tdu_ = kDefaultTdu;
  int connectTimeout_ = kDefaultConnectTimeout;
  int receiveTimeout_ = kDefaultReceiveTimeout;

  // Output and input have buffers of their own, so that writing a request
  // while part of a reply is unread corrupts neither.
  std::array<uint8_t, kBufferSize> out_{};
  int writePos_ = kDataStart;
  std::array<uint8_t, kMaxPacketSize> in_{};
  int receivedLength_ = 0;  // length of the DATA packet being read
  int readPos_ = 0;

  std::array<uint8_t, 4> capabilities_{0, 2, 1, 1};
  bool skip254_ = false;
  bool resetPending_ = false;
};

}  // namespace calvora
