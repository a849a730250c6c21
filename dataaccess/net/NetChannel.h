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
// never read out of bounds, never makes the client allocate without limit
// (byte strings stop at ByteStringLimit), and cannot hold a bounded call
// past its deadline by sending a byte now and then.
//
// Time limits belong to calls, not to the channel; none carries over:
//   Connect            the whole negotiation (host-name lookup, TCP connect,
//                      RESENDs, redirects): ConnectTimeout, 30 s by default.
//   Disconnect, Break  their one packet: ConnectTimeout.
//   a TNetRound        everything written and read while it lasts, reset
//                      handshakes included: the bound the round was given,
//                      or none. The message layer bounds its negotiation
//                      and logon rounds and gives statements (execute,
//                      fetch) none, since long queries are normal; Break
//                      cancels those.
//   outside any round  no bound.
//
// A failure in the middle of a message (a timeout, a closed or reset
// connection, a short or malformed packet, a protocol violation in what was
// read, a round left by an exception before its reply was complete) leaves
// the byte stream at an unknown place, where the next reply read would be
// the late answer to an earlier request. The channel then closes its socket
// and is Broken: every later call fails at once with ENetError 200 naming
// the first failure, until the next Connect.
//
// A channel belongs to one connection and is used by one thread at a time;
// only Break may come from another thread, to cancel a call that waits for
// its reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "dataaccess/DAError.h"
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

// The one rule for a port, whether from a server text or a REDIRECT: decimal
// digits only, 1 to 65535. Anything else raises EConvertError "Invalid port".
int ParseNetPort(std::string_view text);

// Host, port and service id read from a session's server text.
struct TNetAddress {
  std::string host = "local";
  int port = 1521;
  std::string serviceId = "orcl";

  // "host", "host:port" or "host:port:sid"; empty parts keep their defaults;
  // the port follows ParseNetPort.
  static TNetAddress Parse(std::string_view server);
};

class TNetRound;

class TNetChannel {
 public:
  static constexpr int kHeaderSize = 8;
  static constexpr int kDataStart = 10;  // header + data flags
  static constexpr int kDefaultSdu = 2048;
  static constexpr int kDefaultTdu = 32767;
  static constexpr int kBufferSize = 2048;
  static constexpr int kMaxPacketSize = 4086;
  static constexpr int kDataFlagEof = 64;
  static constexpr int kDefaultConnectTimeout = 30000;  // ms
  // Large enough for any value a statement fetches in one piece, small
  // enough that a hostile peer cannot exhaust memory with endless chunks.
  static constexpr size_t kDefaultByteStringLimit = size_t{64} << 20;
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

  // Milliseconds, 0 for no limit: the bound of Connect, Disconnect and Break.
  void SetConnectTimeout(int milliseconds) { connectTimeout_ = milliseconds; }
  int ConnectTimeout() const { return connectTimeout_; }
  // The longest byte string ReadBytes accepts (a LONG column holds at most
  // 2 GB); a longer one fails and breaks the channel.
  void SetByteStringLimit(size_t bytes) { byteStringLimit_ = bytes; }
  size_t ByteStringLimit() const { return byteStringLimit_; }

  // Starts afresh from the defaults (capabilities 0, 2, 1, 1, skip-254 off,
  // empty buffers, not broken), stores the address and runs the connect
  // negotiation within ConnectTimeout, following redirects. REFUSE raises
  // ENetError 206, an unexpected reply 205, a port outside 1 to 65535
  // EConvertError "Invalid port"; any failure leaves the socket closed.
  void Connect(const std::string& host, int port, const std::string& serviceId);
  void Connect(const TNetAddress& address) {
    Connect(address.host, address.port, address.serviceId);
  }
  // Sends the pending output as a DATA packet with the end-of-data flag,
  // then closes the socket, which is closed even when the send fails. A
  // broken channel is only closed.
  void Disconnect();
  // Sends a break marker: the server stops the call under way and answers
  // with the reset handshake that reading takes care of. ENetError 200 when
  // not connected or broken.
  void Break();
  bool Connected() const;
  // True after a failure in the middle of a message, until the next Connect.
  bool Broken() const { return broken_; }

  // Writing: every primitive appends to the outgoing DATA packet, which is
  // sent when full and before the next read. Reading and writing on a
  // channel that is not connected or broken raise ENetError 200.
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
  // "Unknown error 1" on the length byte 253; an EDBError when longer than
  // ByteStringLimit.
  std::string ReadBytes();
  std::string ReadShortArray();            // one length byte, then the bytes
  std::string ReadText(size_t maxLength);  // up to a 0 byte or |maxLength| bytes
  void Skip(size_t count);
  void ReadRaw(void* bytes, size_t count);

  void ResetCapabilities();  // 0, 2, 1, 1; Connect does it too
  uint8_t Capability(int index) const;
  void SetCapability(int index, uint8_t value);
  bool Skip254() const { return skip254_; }
  void SetSkip254(bool skip) { skip254_ = skip; }
  bool ResetPending() const { return resetPending_; }

 private:
  friend class TNetRound;

  void OpenSocket(TDeadline deadline);
  void CloseSocket();
  void SendConnect(TDeadline deadline);
  void SendPacket(const uint8_t* packet, size_t length, TDeadline deadline);
  void SendData(int dataFlags, TDeadline deadline);
  void SendMarker(uint8_t value, TDeadline deadline);
  // Reads one packet into the input buffer; its length goes to |length|.
  TNetPacketType ReceivePacket(int* length, TDeadline deadline);
  void ReceiveExactly(uint8_t* bytes, size_t count, TDeadline deadline);
  void NextDataPacket();
  void HandleMarker(int length);
  uint32_t ReadInteger(int width, int orderCapability, bool* negative);
  // ENetError 200 when broken or not connected.
  void RequireOpen() const;
  // Runs |step| on the wire; whatever it raises breaks the channel first.
  template <typename Step>
  void OnWire(Step&& step);
  // Raises |error|, a protocol violation in what was read, breaking the
  // channel first.
  [[noreturn]] void Violation(const EDBError& error);
  // Closes the socket and marks the channel broken by |reason|; the first
  // reason is kept.
  void Abandon(const char* reason) noexcept;

  std::unique_ptr<TWinSocket> socket_;
  // Held by every socket call but Receive, so that a Break from another
  // thread neither cuts into a packet being sent nor meets a socket being
  // closed. Receive and Close only ever run on the channel's own thread.
  std::mutex socketMutex_;
  std::string host_ = "local";
  int port_ = 1521;
  std::string serviceId_ = "orcl";
  int sdu_ = kDefaultSdu;
  int tdu_ = kDefaultTdu;
  int connectTimeout_ = kDefaultConnectTimeout;
  size_t byteStringLimit_ = kDefaultByteStringLimit;
  TDeadline deadline_ = kNoDeadline;  // of the round under way
  bool broken_ = false;
  std::string brokenBy_;  // the first failure's message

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

// One request and its reply, the unit the message layer works in:
//
//   TNetRound round(channel, negotiationTimeout);  // 0: no bound
//   ... write the request, read the reply to its end ...
//   round.Complete();
//
// Everything the channel writes and reads while the round lasts must be done
// by its deadline (a round inside another keeps the earlier one). Leaving
// the round by an exception before Complete (a reply code the caller does
// not know, say) breaks the channel, since the rest of the reply is still
// on the way; after Complete an error the server reported in the reply
// leaves it usable.
class TNetRound {
 public:
  TNetRound(TNetChannel& channel, int milliseconds);
  ~TNetRound();
  TNetRound(const TNetRound&) = delete;
  TNetRound& operator=(const TNetRound&) = delete;

  // The reply has been read to its end.
  void Complete() { complete_ = true; }

 private:
  TNetChannel& channel_;
  TDeadline outer_;
  int exceptions_;
  bool complete_ = false;
};

}  // namespace calvora
