/*
 * Frames the server side of the packet protocol over one socket. ReceivePacket reads one
 * length-prefixed packet; NextDataPacket turns data packets into the byte stream that the Read
 * methods use, and turns a break marker into TClientBreak. The Write methods fill out_, and Flush
 * sends it as one data packet, so each reply has to end with Flush. Reads wake every 50 ms to
 * check the stop flag, and each byte sent or received goes to capture_ when it is set.
 */
#include "testing/net-server/ServerWire.h"

#include <algorithm>
#include <cstring>

#include "dataaccess/DAError.h"
#include "dataaccess/net/NetError.h"

namespace calvora::netserver {

namespace {

// Every packet has an 8-byte header; in a data packet two flag bytes follow, so the payload starts
// at 10.
constexpr size_t kHeader = 8;
constexpr size_t kDataStart = 10;
constexpr uint8_t kData = 6;
constexpr uint8_t kMarker = 12;
constexpr int kSlice = 50;  // ms between looks at the stop flag

void PutBigEndian16(std::string& to, size_t at, size_t value) {
  to[at] = static_cast<char>(value >> 8 & 0xFF);
  to[at + 1] = static_cast<char>(value & 0xFF);
}

}  // namespace

// out_ starts with room for the data header, which Flush fills in.
TServerWire::TServerWire(std::unique_ptr<TWinSocket> socket, const std::atomic<bool>& stopping,
                         std::function<void(std::string_view)> capture)
    : socket_(std::move(socket)),
      stopping_(stopping),
      capture_(std::move(capture)),
      out_(kDataStart, '\0') {}

void TServerWire::Close() {
  socket_->Close();
}

// A timeout of one 50 ms slice only leads to another look at the stop flag; a read of zero bytes
// means the peer closed, and ends the connection.
void TServerWire::ReceiveExactly(char* to, size_t count) {
  while (count > 0) {
    if (stopping_) throw ENetError(kNetSendReceive);
    size_t n = 0;
    try {
      n = socket_->Receive(to, count, DeadlineAfter(kSlice));
    } catch (const ESocketError& e) {
      if (e.Code() == kSocketTimedOut) continue;
      throw;
    }
    if (n == 0) throw ENetError(kNetSendReceive);
    if (capture_) capture_(std::string_view(to, n));
    to += n;
    count -= n;
  }
}

std::string TServerWire::ReceivePacket() {
  std::string packet(kHeader, '\0');
  ReceiveExactly(packet.data(), kHeader);
  // The first two bytes are the big-endian length including the header: 00 22 means 34 bytes, so
  // 26 more are read.
  const size_t length = static_cast<uint8_t>(packet[0]) << 8 | static_cast<uint8_t>(packet[1]);
  if (length < kHeader) throw ENetError(kNetPacketTooShort);
  if (length > kMaxPacket) throw ENetError(kNetPacketTooLong);
  packet.resize(length);
  ReceiveExactly(packet.data() + kHeader, length - kHeader);
  return packet;
}

// Loops over partial sends, each with a 30 s deadline; the bytes are captured before sending.
void TServerWire::SendPacket(std::string_view packet) {
  if (capture_) capture_(packet);
  size_t at = 0;
  while (at < packet.size())
    at += socket_->Send(packet.data() + at, packet.size() - at, DeadlineAfter(30000));
}

// An 11-byte marker packet with 1 in byte 8 and the marker value in byte 10.
void TServerWire::SendMarker(uint8_t value) {
  const char packet[11] = {0, 11, 0, 0, static_cast<char>(kMarker), 0,
                           0, 0,  1, 0, static_cast<char>(value)};
  SendPacket(std::string_view(packet, sizeof packet));
}

// Any packet other than a reset marker is thrown away, and so is the unread input.
void TServerWire::AwaitReset() {
  for (;;) {
    std::string packet = ReceivePacket();
    if (packet[4] == static_cast<char>(kMarker) && packet.size() >= 11 && packet[8] == 1 &&
        packet[10] == 2)
      break;
  }
  inLength_ = readPos_ = 0;
}

void TServerWire::NextDataPacket() {
  for (;;) {
    std::string packet = ReceivePacket();
    const uint8_t type = static_cast<uint8_t>(packet[4]);
    // Marker 1 with value 1 is a break; it empties the input so that reading starts again at the
    // next packet.
    if (type == kMarker) {
      if (packet.size() < 11) throw ENetError(kNetPacketTooShort);
      if (packet[8] == 1 && packet[10] == 1) {
        inLength_ = readPos_ = 0;
        throw TClientBreak{};
      }
      continue;  // a reset with nothing to reset
    }
    if (type != kData) throw ENetError(kNetUnexpectedPacket);
    if (packet.size() < kDataStart) throw ENetError(kNetPacketTooShort);
    const unsigned flags = static_cast<uint8_t>(packet[8]) << 8 | static_cast<uint8_t>(packet[9]);
    // The client's goodbye.
    if (flags & 64) throw ENetError(kNetSendReceive);
    in_ = std::move(packet);
    inLength_ = in_.size();
    readPos_ = kDataStart;
    // A data packet with no payload is skipped.
    if (inLength_ > readPos_) return;
  }
}

void TServerWire::ReadRaw(void* bytes, size_t count) {
  auto* to = static_cast<char*>(bytes);
  while (count > 0) {
    if (readPos_ >= inLength_) {
      NextDataPacket();
      continue;
    }
    const size_t n = std::min(count, inLength_ - readPos_);
    std::memcpy(to, in_.data() + readPos_, n);
    readPos_ += n;
    to += n;
    count -= n;
  }
}

uint8_t TServerWire::ReadByte() {
  uint8_t b;
  ReadRaw(&b, 1);
  return b;
}

// The low 7 bits of the head byte count the big-endian bytes that follow; the top bit makes the
// value negative. Example: 82 01 00 gives -256.
int32_t TServerWire::ReadInt32() {
  const uint8_t head = ReadByte();
  const size_t count = head & 0x7F;
  if (count > 4) throw EDBError(1);
  uint8_t bytes[4];
  ReadRaw(bytes, count);
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i)
    value = value << 8 | bytes[i];
  return static_cast<int32_t>(head & 0x80 ? 0u - value : value);
}

// A low byte of 0 means zero with no second byte; otherwise the low byte comes first, then the
// high byte.
uint16_t TServerWire::ReadWord() {
  const uint8_t low = ReadByte();
  if (low == 0) return 0;
  return static_cast<uint16_t>(low | ReadByte() << 8);
}

std::string TServerWire::ReadBytes() {
  const uint8_t first = ReadByte();
  // 0 and 255 mean empty; 254 starts chunks, each with its own length, ended by a 0; any other
  // value is a single chunk of that length. The total is capped at kByteStringLimit.
  if (first == 0 || first == 255) return {};
  if (first == 253) throw EDBError(1);
  std::string bytes;
  auto append = [&](size_t n) {
    if (n > kByteStringLimit - bytes.size()) throw EDBError(1);
    const size_t at = bytes.size();
    bytes.resize(at + n);
    ReadRaw(bytes.data() + at, n);
  };
  if (first != 254) {
    append(first);
    return bytes;
  }
  for (uint8_t length; (length = ReadByte()) != 0;)
    append(length);
  return bytes;
}

std::string TServerWire::ReadShortArray() {
  std::string bytes(ReadByte(), '\0');
  ReadRaw(bytes.data(), bytes.size());
  return bytes;
}

// Stops at a NUL, which is read and dropped, or after limit bytes with no terminator read.
std::string TServerWire::ReadText(size_t limit) {
  std::string text;
  for (size_t i = 0; i < limit; ++i) {
    const uint8_t c = ReadByte();
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// out_ never grows past kOutPacket: a full buffer is sent before more is added.
void TServerWire::WriteRaw(const void* bytes, size_t count) {
  auto* from = static_cast<const char*>(bytes);
  while (count > 0) {
    if (out_.size() == kOutPacket) Flush();
    const size_t n = std::min(count, kOutPacket - out_.size());
    out_.append(from, n);
    from += n;
    count -= n;
  }
}

// Example: 300 gives 02 01 2C, -1 gives 81 01, and 0 gives a lone 00; a magnitude over 32 bits
// fails.
void TServerWire::WriteInt(int64_t value) {
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (magnitude > 0xFFFFFFFFu) throw EDBError(1);
  uint8_t bytes[5];
  uint8_t n = 0;
  for (uint64_t rest = magnitude; rest != 0; rest >>= 8)
    ++n;
  bytes[0] = static_cast<uint8_t>(n | (negative ? 0x80 : 0));
  for (int i = 0; i < n; ++i)
    bytes[1 + i] = static_cast<uint8_t>(magnitude >> (8 * (n - 1 - i)));
  WriteRaw(bytes, 1u + n);
}

void TServerWire::WriteFixed16(uint16_t value, bool lowFirst) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(lowFirst ? value : value >> 8),
                            static_cast<uint8_t>(lowFirst ? value >> 8 : value)};
  WriteRaw(bytes, 2);
}

// Up to 252 bytes go as a length and the bytes; more go as 254, chunks of 252 each with a length,
// then 0. Example: 600 bytes give chunks of 252, 252 and 96. Empty input writes nothing.
void TServerWire::WriteBytes(std::string_view bytes) {
  constexpr size_t kChunk = 252;
  if (bytes.empty()) return;
  if (bytes.size() <= kChunk) {
    WriteByte(static_cast<uint8_t>(bytes.size()));
    WriteRaw(bytes.data(), bytes.size());
    return;
  }
  WriteByte(254);
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    const size_t n = std::min(kChunk, bytes.size() - at);
    WriteByte(static_cast<uint8_t>(n));
    WriteRaw(bytes.data() + at, n);
  }
  WriteByte(0);
}

// With nothing buffered, no packet is sent. Otherwise the header gets the length, type 6 and zero
// flags, and the buffer is reset to an empty header.
void TServerWire::Flush() {
  if (out_.size() == kDataStart) return;
  PutBigEndian16(out_, 0, out_.size());
  out_[2] = out_[3] = 0;
  out_[4] = static_cast<char>(kData);
  out_[5] = out_[6] = out_[7] = out_[8] = out_[9] = 0;
  SendPacket(out_);
  out_.resize(kDataStart);
}

}  // namespace calvora::netserver
