/*
 * Runs one framed TCP conversation. Connect sends CONNECT packets and handles the ACCEPT, REFUSE,
 * RESEND and REDIRECT replies. The Write primitives then append to out_, which is sent when full
 * or when a read needs the reply; the Read primitives take bytes from in_, fetching DATA packets
 * and answering break/reset markers along the way. Wire steps that fail go through OnWire or
 * Violation to Abandon, which closes the socket and marks the stream broken until the next
 * Connect. socketMutex_ keeps a Break from another thread out of sends, opens and closes, and
 * TNetRound limits deadline_ to one request and its reply.
 */
#include "dataaccess/net/NetChannel.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "dataaccess/net/NetError.h"

namespace calvora {

namespace {

// Digits only, no sign or blanks; false when empty, not a number or above
// |limit|.
bool ParseDecimal(std::string_view text, long long limit, long long& value) {
  // Without this check the loop would accept an empty text as 0.
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Checking after each digit keeps value from overflowing: "70000" fails at its fifth digit,
    // since 70000 exceeds 65535.
    if (value > limit) return false;
  }
  return true;
}

// The value of |key| in a descriptor text: what follows "key=" up to the
// first ")" or the end; empty when the key is missing or not followed by "=".
std::string DescriptorValue(std::string_view text, std::string_view key) {
  // Only the first occurrence of |key| is examined; for "(HOST=db1)(PORT=1522)" and "PORT" the
  // result is "1522".
  size_t at = text.find(key);
  if (at == std::string_view::npos) return {};
  at += key.size();
  if (at >= text.size() || text[at] != '=') return {};
  ++at;
  size_t end = text.find(')', at);
  return std::string(text.substr(at, end == std::string_view::npos ? end : end - at));
}

int CheckNetPort(long long port) {
  // This also guards ports that arrive as numbers, as in Connect; "0" passes ParseDecimal but
  // fails here.
  if (port < 1 || port > 65535) throw EConvertError("Invalid port");
  return static_cast<int>(port);
}

// High byte first: 290 becomes 0x01, 0x22.
void PutBigEndian16(uint8_t* at, unsigned value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

}  // namespace

int ParseNetPort(std::string_view text) {
  long long port = 0;
  if (!ParseDecimal(text, 65535, port)) throw EConvertError("Invalid port");
  return CheckNetPort(port);
}

TNetAddress TNetAddress::Parse(std::string_view server) {
  TNetAddress address;
  // Example: "db:1522:xe" gives host db, port 1522 and service id xe; ":1522" keeps the default
  // host.
  size_t colon = server.find(':');
  if (colon == std::string_view::npos) {
    address.host = std::string(server);
    return address;
  }
  if (colon > 0) address.host = std::string(server.substr(0, colon));
  std::string_view rest = server.substr(colon + 1);
  size_t second = rest.find(':');
  std::string_view portText = rest.substr(0, second);
  // A trailing colon with nothing after it keeps the default service id.
  if (second != std::string_view::npos && second + 1 < rest.size())
    address.serviceId = std::string(rest.substr(second + 1));
  address.port = ParseNetPort(portText);
  return address;
}

TNetChannel::TNetChannel(std::unique_ptr<TWinSocket> socket)
    : socket_(socket ? std::move(socket) : TWinSocket::Create()) {}

TNetChannel::~TNetChannel() {
  CloseSocket();
}

bool TNetChannel::Connected() const {
  return socket_->Connected();
}

void TNetChannel::RequireOpen() const {
  // Broken is tested first, so the error names the original failure and not just the closed
  // socket.
  if (broken_)
    throw ENetError(kNetNotConnected, "Connection broken by an earlier error (" + brokenBy_ + ")");
  if (!socket_->Connected()) throw ENetError(kNetNotConnected);
}

template <typename Step>
void TNetChannel::OnWire(Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    // Abandon runs before the rethrow, so the caller receives the original exception and finds the
    // channel already closed.
    Abandon(error.what());
    throw;
  }
}

void TNetChannel::Violation(const EDBError& error) {
  Abandon(error.what());
  throw error;
}

void TNetChannel::Abandon(const char* reason) noexcept {
  std::lock_guard<std::mutex> lock(socketMutex_);
  // The buffers are emptied even when the channel is already broken or closed, so no stale bytes
  // are read or sent later.
  writePos_ = kDataStart;
  receivedLength_ = 0;
  readPos_ = 0;
  // Returning here keeps the first reason; a later failure never overwrites brokenBy_.
  if (broken_ || !socket_->Connected()) return;
  broken_ = true;
  socket_->Close();
  try {
    // Assigning the string can allocate and throw, which a noexcept function must not let escape.
    brokenBy_ = reason;
  } catch (...) {
    // Broken all the same; only the reason is lost.
  }
}

void TNetChannel::OpenSocket(TDeadline deadline) {
  std::lock_guard<std::mutex> lock(socketMutex_);
  socket_->Open(host_, port_, deadline);
}

void TNetChannel::CloseSocket() {
  std::lock_guard<std::mutex> lock(socketMutex_);
  socket_->Close();
}

void TNetChannel::Connect(const std::string& host, int port, const std::string& serviceId) {
  CloseSocket();
  // Nothing of an earlier connection or logon carries over.
  broken_ = false;
  brokenBy_.clear();
  writePos_ = kDataStart;
  receivedLength_ = 0;
  readPos_ = 0;
  resetPending_ = false;
  skip254_ = false;
  ResetCapabilities();
  host_ = host;
  // The port is checked before any socket work, so a bad port fails while the socket is closed.
  port_ = CheckNetPort(port);
  serviceId_ = serviceId;
  // One deadline spans every round, so RESENDs and REDIRECTs cannot stretch the negotiation past
  // ConnectTimeout.
  const TDeadline deadline = DeadlineAfter(connectTimeout_);
  // A failed negotiation leaves no half-open connection behind.
  try {
    OpenSocket(deadline);
    for (int round = 0;; ++round) {
      // At most kMaxNegotiationRounds CONNECT packets are sent; the next round fails with
      // kNetUnexpectedPacket.
      if (round == kMaxNegotiationRounds) throw ENetError(kNetUnexpectedPacket);
      SendConnect(deadline);
      int length = 0;
      switch (ReceivePacket(&length, deadline)) {
        case TNetPacketType::kAccept:
          return;
        case TNetPacketType::kRefuse:
          throw ENetError(kNetRefused);
        case TNetPacketType::kResend:
          continue;
        case TNetPacketType::kRedirect: {
          CloseSocket();
          // The REDIRECT text starts at kDataStart, and strnlen is bounded by the received length,
          // so text without a terminating zero cannot carry the scan past the packet.
          const char* text = reinterpret_cast<const char*>(in_.data()) + kDataStart;
          size_t size = length > kDataStart ? static_cast<size_t>(length - kDataStart) : 0;
          std::string_view redirect(text, strnlen(text, size));
          std::string sid = DescriptorValue(redirect, "SID");
          if (sid.empty()) sid = DescriptorValue(redirect, "SERVICE_NAME");
          std::string host = DescriptorValue(redirect, "HOST");
          // A missing or malformed PORT makes ParseNetPort throw, and the catch below then closes
          // the socket.
          int port = ParseNetPort(DescriptorValue(redirect, "PORT"));
          host_ = host;
          port_ = port;
          serviceId_ = sid;
          OpenSocket(deadline);
          continue;
        }
        default:
          throw ENetError(kNetUnexpectedPacket);
      }
    }
  } catch (...) {
    // This also catches the errors thrown inside the loop, so a failed negotiation never leaves
    // the socket open.
    CloseSocket();
    throw;
  }
}

void TNetChannel::SendConnect(TDeadline deadline) {
  const std::string descriptor = "(DESCRIPTION=(ADDRESS=(PROTOCOL=tcp)(HOST=" + host_ +
                                 ")(PORT=" + std::to_string(port_) +
                                 "))(CONNECT_DATA=(SID=" + serviceId_ + ")))";
  // The descriptor follows a fixed connect header of 34 bytes; bytes 24 to 27 record the
  // descriptor's size and this offset.
  constexpr size_t kDataOffset = 34;
  const size_t length = kDataOffset + descriptor.size();
  // The total must fit the 16-bit length field written at 0.
  if (length > 0xFFFF) throw EConvertError("Connect descriptor too long");
  std::vector<uint8_t> packet(length, 0);
  PutBigEndian16(&packet[0], static_cast<unsigned>(length));
  packet[4] = static_cast<uint8_t>(TNetPacketType::kConnect);
  PutBigEndian16(&packet[8], 0x0133);   // version
  PutBigEndian16(&packet[10], 0x012C);  // lowest compatible version
  PutBigEndian16(&packet[12], 0);       // service options
  PutBigEndian16(&packet[14], static_cast<unsigned>(sdu_));
  PutBigEndian16(&packet[16], static_cast<unsigned>(tdu_));
  packet[18] = 0x7F;  // protocol characteristics
  packet[19] = 0x08;
  PutBigEndian16(&packet[20], 0);  // line turnaround
  packet[22] = 0x01;               // the value 1 in the sender's byte order
  packet[23] = 0x00;
  PutBigEndian16(&packet[24], static_cast<unsigned>(descriptor.size()));
  PutBigEndian16(&packet[26], kDataOffset);
  packet[30] = 0x04;  // largest connect data received: 00 00 04 00
  packet[32] = 4;     // connect flags 0
  packet[33] = 0;     // connect flags 1
  std::memcpy(&packet[kDataOffset], descriptor.data(), descriptor.size());
  SendPacket(packet.data(), packet.size(), deadline);
}

void TNetChannel::SendPacket(const uint8_t* packet, size_t length, TDeadline deadline) {
  std::lock_guard<std::mutex> lock(socketMutex_);
  if (socket_->Send(packet, length, deadline) != length) throw ENetError(kNetSendReceive);
}

void TNetChannel::SendData(int dataFlags, TDeadline deadline) {
  // At this point writePos_ is the packet length, header included: 10 header bytes plus 20 payload
  // bytes give 30.
  PutBigEndian16(&out_[0], static_cast<unsigned>(writePos_));
  PutBigEndian16(&out_[2], 0);
  out_[4] = static_cast<uint8_t>(TNetPacketType::kData);
  out_[5] = 0;
  PutBigEndian16(&out_[6], 0);
  PutBigEndian16(&out_[8], static_cast<unsigned>(dataFlags));
  const size_t length = static_cast<size_t>(writePos_);
  // writePos_ is reset before the send, so a failed send leaves no half-sent payload to go out
  // again.
  writePos_ = kDataStart;
  OnWire([&] { SendPacket(out_.data(), length, deadline); });
}

void TNetChannel::SendMarker(uint8_t value, TDeadline deadline) {
  // Length 11 big-endian at 0, type at 4, kind 1 at 8 and |value| at 10, where HandleMarker reads
  // them.
  uint8_t packet[11] = {0, 11, 0, 0,    static_cast<uint8_t>(TNetPacketType::kMarker), 0, 0,
                        0, 1,  0, value};
  SendPacket(packet, sizeof packet, deadline);
}

void TNetChannel::ReceiveExactly(uint8_t* bytes, size_t count, TDeadline deadline) {
  while (count > 0) {
    size_t n = socket_->Receive(bytes, count, deadline);
    // Receive returns 0 when the peer has closed; without this check the loop would never end.
    if (n == 0) throw ENetError(kNetSendReceive);
    bytes += n;
    count -= n;
  }
}

TNetPacketType TNetChannel::ReceivePacket(int* length, TDeadline deadline) {
  ReceiveExactly(in_.data(), kHeaderSize, deadline);
  const int type = in_[4];
  const int size = in_[0] << 8 | in_[1];
  // Type and length are checked before the body is read, so the body always fits in in_.
  if (type > 19) throw ENetError(kNetBadPacketType);
  if (size > kMaxPacketSize || size > sdu_) throw ENetError(kNetPacketTooLong);
  // This check also keeps size - kHeaderSize from going negative.
  if (size < kHeaderSize) throw ENetError(kNetPacketTooShort);
  ReceiveExactly(in_.data() + kHeaderSize, static_cast<size_t>(size - kHeaderSize), deadline);
  *length = size;
  return static_cast<TNetPacketType>(type);
}

void TNetChannel::Flush() {
  RequireOpen();
  if (writePos_ > kDataStart) SendData(0, deadline_);
}

void TNetChannel::Disconnect() {
  // A failed goodbye breaks the channel, which closes it.
  if (!broken_ && socket_->Connected()) SendData(kDataFlagEof, DeadlineAfter(connectTimeout_));
  CloseSocket();
  writePos_ = kDataStart;
  receivedLength_ = 0;
  readPos_ = 0;
}

void TNetChannel::Break() {
  {
    // The channel's own thread may be closing it meanwhile.
    std::lock_guard<std::mutex> lock(socketMutex_);
    // RequireOpen runs under the lock so it cannot race a close. The lock is released before
    // SendMarker, because SendPacket takes the same non-recursive mutex.
    RequireOpen();
  }
  // A failure here is the caller's to see; the call being cancelled meets
  // the same trouble on the wire.
  SendMarker(1, DeadlineAfter(connectTimeout_));
}

// Markers carry their kind at 8 and their value at 10.
void TNetChannel::HandleMarker(int length) {
  if (length < 11) throw ENetError(kNetPacketTooShort);
  const int kind = in_[8];
  const int value = in_[10];
  // A kind 0 marker, or a kind 1 marker whose value is not 2, starts the reset. The client answers
  // with value 2, then drops packets until the server's kind 1, value 2 marker arrives.
  resetPending_ = kind == 0 || (kind == 1 && value != 2);
  RequireOpen();
  SendMarker(2, deadline_);
  while (resetPending_) {
    // DATA and other packets that arrive during the reset belong to the cancelled call and are
    // dropped.
    if (ReceivePacket(&length, deadline_) != TNetPacketType::kMarker) continue;
    if (length < 11) throw ENetError(kNetPacketTooShort);
    if (in_[8] == 1 && in_[10] == 2) resetPending_ = false;
  }
}

// The one place that reads the DATA stream from the wire.
void TNetChannel::NextDataPacket() {
  OnWire([&] {
    // Pending request bytes go out first; otherwise the client would wait for the reply to a
    // request still sitting in its buffer.
    if (writePos_ > kDataStart) SendData(0, deadline_);
    int length = 0;
    for (;;) {
      TNetPacketType type = ReceivePacket(&length, deadline_);
      if (type == TNetPacketType::kData) break;
      if (type != TNetPacketType::kMarker) throw ENetError(kNetUnexpectedPacket);
      HandleMarker(length);
    }
    // A DATA packet without its data flags is broken, not empty.
    if (length < kDataStart) throw ENetError(kNetPacketTooShort);
    receivedLength_ = length;
    readPos_ = kDataStart;
  });
}

void TNetChannel::ReadRaw(void* bytes, size_t count) {
  RequireOpen();
  auto* to = static_cast<uint8_t*>(bytes);
  while (count > 0) {
    // readPos_ equals receivedLength_ at the start and after every reset, so the first read
    // fetches a packet. A longer read continues across as many packets as it needs.
    if (readPos_ >= receivedLength_) {
      NextDataPacket();
      continue;
    }
    size_t n = std::min(count, static_cast<size_t>(receivedLength_ - readPos_));
    std::memcpy(to, in_.data() + readPos_, n);
    readPos_ += static_cast<int>(n);
    to += n;
    count -= n;
  }
}

void TNetChannel::WriteRaw(const void* bytes, size_t count) {
  RequireOpen();
  auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    // A full buffer goes out before more is copied, so each DATA packet carries at most
    // kBufferSize - kDataStart = 2038 payload bytes.
    if (writePos_ == kBufferSize) SendData(0, deadline_);
    size_t n = std::min(count, static_cast<size_t>(kBufferSize - writePos_));
    std::memcpy(out_.data() + writePos_, from, n);
    writePos_ += static_cast<int>(n);
    from += n;
    count -= n;
  }
}

void TNetChannel::WriteByte(uint8_t value) {
  WriteRaw(&value, 1);
}

void TNetChannel::WriteWord(uint16_t value) {
  // Example: 0x0102 goes out as 02 01, while 0 goes out as a single byte.
  if (value == 0) return WriteByte(0);
  uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteRaw(bytes, 2);
}

void TNetChannel::WriteUB4(uint32_t value) {
  uint8_t bytes[5];
  uint8_t n = 0;
  // Counts the significant bytes: 0x1234 gives n = 2 and the bytes 02 12 34, while 0 gives the
  // single byte 0.
  for (uint32_t rest = value; rest != 0; rest >>= 8)
    ++n;
  bytes[0] = n;
  for (int i = 0; i < n; ++i)
    bytes[1 + i] = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
  WriteRaw(bytes, 1u + n);
}

void TNetChannel::WriteTable(const uint8_t* table, size_t entries) {
  WriteRaw(table, entries + 1);
}

void TNetChannel::WriteBytes(std::string_view bytes) {
  constexpr size_t kChunk = 64;
  if (bytes.empty()) return;
  // Example: 100 bytes go out as 254, 64, 64 bytes, 36, 36 bytes, 0. Ten bytes go out as 10 and
  // the bytes. An empty string writes nothing.
  if (bytes.size() <= kChunk) {
    WriteByte(static_cast<uint8_t>(bytes.size()));
    WriteRaw(bytes.data(), bytes.size());
    return;
  }
  WriteByte(254);
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    size_t n = std::min(kChunk, bytes.size() - at);
    WriteByte(static_cast<uint8_t>(n));
    WriteRaw(bytes.data() + at, n);
  }
  WriteByte(0);
}

void TNetChannel::WriteArrayLength(size_t length) {
  // The length is checked before the cast, which would otherwise cut it to 32 bits without
  // warning.
  if (length > 0xFFFFFFFFu) throw EConvertError("Byte array too long");
  WriteUB4(static_cast<uint32_t>(length));
}

uint8_t TNetChannel::ReadByte() {
  uint8_t value;
  ReadRaw(&value, 1);
  return value;
}

uint32_t TNetChannel::ReadInteger(int width, int orderCapability, bool* negative) {
  int count = width;
  *negative = false;
  // When bit 1 of capability 1 is set, a length byte comes first: its top bit is the sign and its
  // low seven bits the byte count. Otherwise exactly |width| bytes follow.
  if (capabilities_[1] & 1) {
    const uint8_t length = ReadByte();
    *negative = (length & 0x80) != 0;
    count = length & 0x7F;
    // More bytes than the value holds would shift its top away unseen.
    if (count > width) Violation(EDBError(1));
  }
  uint8_t bytes[4];
  ReadRaw(bytes, static_cast<size_t>(count));
  // Bit 2 of the order capability selects low byte first. Example: length byte 0x82 with bytes 01
  // 00, read high byte first, gives 256 and sets the negative flag.
  const bool lowFirst = (capabilities_[orderCapability] & 2) != 0;
  uint32_t value = 0;
  for (int i = 0; i < count; ++i)
    value = value << 8 | bytes[lowFirst ? count - 1 - i : i];
  return value;
}

int32_t TNetChannel::ReadInt16() {
  bool negative;
  const uint32_t value = ReadInteger(2, 1, &negative);
  return negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
}

int32_t TNetChannel::ReadInt32() {
  bool negative;
  const uint32_t value = ReadInteger(4, 2, &negative);
  // Example: 0xFFFFFFFF without the sign flag is 4294967295 here and -1 after the casts.
  const int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  // A full four-byte value wraps into the negative range as on the wire.
  return static_cast<int32_t>(static_cast<uint32_t>(signedValue));
}

std::string TNetChannel::ReadBytes() {
  const uint8_t first = ReadByte();
  // Both 0 and 255 read as an empty string.
  if (first == 0 || first == 255) return {};
  if (first == 253) Violation(EDBError(1));
  std::string bytes;
  auto fits = [&](size_t more) {
    // bytes.size() never exceeds the limit, so the subtraction cannot wrap.
    if (more > byteStringLimit_ - bytes.size())
      Violation(EDBError("Byte string longer than " + std::to_string(byteStringLimit_) + " bytes"));
  };
  // Any other first byte up to 252 is the whole length; 254 starts a run of chunks that ends at a
  // zero length byte.
  if (first != 254) {
    fits(first);
    bytes.resize(first);
    ReadRaw(bytes.data(), first);
    return bytes;
  }
  for (;;) {
    const uint8_t length = ReadByte();
    if (length == 0) break;
    // With Skip254 on, a 254 among the chunks is passed over as a separator, not read as a length.
    if (length == 254 && skip254_) continue;
    fits(length);
    const size_t at = bytes.size();
    bytes.resize(at + length);
    ReadRaw(bytes.data() + at, length);
  }
  return bytes;
}

std::string TNetChannel::ReadShortArray() {
  const uint8_t length = ReadByte();
  std::string bytes(length, '\0');
  ReadRaw(bytes.data(), length);
  return bytes;
}

std::string TNetChannel::ReadText(size_t maxLength) {
  std::string text;
  for (size_t i = 0; i < maxLength; ++i) {
    const uint8_t c = ReadByte();
    // The terminating zero is consumed but not stored; at |maxLength| bytes the read stops without
    // one.
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

void TNetChannel::Skip(size_t count) {
  uint8_t scratch[256];
  while (count > 0) {
    size_t n = std::min(count, sizeof scratch);
    ReadRaw(scratch, n);
    count -= n;
  }
}

void TNetChannel::ResetCapabilities() {
  capabilities_ = {0, 2, 1, 1};
}

uint8_t TNetChannel::Capability(int index) const {
  // The bounds match the four entries of capabilities_.
  if (index < 0 || index > 3) throw EConvertError("Capability index out of range");
  return capabilities_[static_cast<size_t>(index)];
}

void TNetChannel::SetCapability(int index, uint8_t value) {
  if (index < 0 || index > 3) throw EConvertError("Capability index out of range");
  capabilities_[static_cast<size_t>(index)] = value;
}

TNetRound::TNetRound(TNetChannel& channel, int milliseconds)
    : channel_(channel), outer_(channel.deadline_), exceptions_(std::uncaught_exceptions()) {
  // Taking the minimum keeps an enclosing round's earlier deadline.
  channel.deadline_ = std::min(outer_, DeadlineAfter(milliseconds));
}

TNetRound::~TNetRound() {
  // The outer deadline is restored before Abandon, so the enclosing round's bound applies to what
  // comes next.
  channel_.deadline_ = outer_;
  // Only an exception that leaves the round before Complete breaks the channel; a normal exit
  // without Complete does not.
  if (!complete_ && std::uncaught_exceptions() > exceptions_)
    channel_.Abandon("a call ended before the whole reply was read");
}

}  // namespace calvora
