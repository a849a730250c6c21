/*
 * Encodes and decodes monitor frames: a 4-byte big-endian length covering the type byte and the
 * payload, then the type byte, then the payload. TMonitorFrameReader keeps fed bytes in one buffer
 * with a read offset. Next takes complete frames off the front of that buffer. A bad length or a
 * wrongly sized known frame sets a broken flag that stays set; after that, Feed and Next do
 * nothing.
 */
#include "dataaccess/ora/SQLMonitorProtocol.h"

namespace calvora {

namespace {

// Most significant byte first: 0x01020304 becomes the bytes 01 02 03 04.
void PutUInt32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xFF);
}

uint32_t GetUInt32(const char* p) {
  uint32_t value = 0;
  // The cast to unsigned char keeps bytes of 0x80 and up from sign-extending into the higher bits.
  for (int i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(p[i]);
  return value;
}

// Only the fixed-size payloads are checked: flags (two 32-bit values) and dropped (one). Every
// other type passes, so a receiver can skip types it does not know.
bool KnownSizeIsRight(char type, size_t size) {
  switch (static_cast<TMonitorFrameType>(type)) {
    case TMonitorFrameType::kFlags:
      return size == 8;
    case TMonitorFrameType::kDropped:
      return size == 4;
    default:
      return true;
  }
}

}  // namespace

std::string EncodeMonitorFrame(TMonitorFrameType type, std::string_view payload) {
  std::string out;
  out.reserve(5 + payload.size());
  // The length counts the type byte too: a 3-byte payload gives length 4 and 8 bytes on the wire.
  PutUInt32(out, static_cast<uint32_t>(payload.size() + 1));
  out += static_cast<char>(type);
  out.append(payload.data(), payload.size());
  return out;
}

std::string EncodeMonitorFlags(uint32_t traceFlags, uint32_t options) {
  std::string payload;
  PutUInt32(payload, traceFlags);
  PutUInt32(payload, options);
  return EncodeMonitorFrame(TMonitorFrameType::kFlags, payload);
}

std::string EncodeMonitorDropped(uint32_t count) {
  std::string payload;
  PutUInt32(payload, count);
  return EncodeMonitorFrame(TMonitorFrameType::kDropped, payload);
}

bool DecodeMonitorFlags(std::string_view payload, uint32_t& traceFlags, uint32_t& options) {
  if (payload.size() != 8) return false;
  traceFlags = GetUInt32(payload.data());
  options = GetUInt32(payload.data() + 4);
  return true;
}

bool DecodeMonitorDropped(std::string_view payload, uint32_t& count) {
  if (payload.size() != 4) return false;
  count = GetUInt32(payload.data());
  return true;
}

void TMonitorFrameReader::Feed(const char* data, size_t size) {
  if (broken_) return;
  // Taken bytes go before the buffer grows, so it never holds more than
  // one unfinished frame beside what was just fed.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(data, size);
}

bool TMonitorFrameReader::Next(TMonitorFrame& frame) {
  if (broken_) return false;
  size_t available = buffer_.size() - start_;
  if (available < 4) return false;
  uint32_t length = GetUInt32(buffer_.data() + start_);
  // A zero length would leave no type byte. A length above kMaxMonitorFrame is refused before the
  // reader waits for that many bytes.
  if (length == 0 || length > kMaxMonitorFrame) {
    broken_ = true;
    return false;
  }
  // The frame is incomplete. Its header stays untaken and is read again after the next Feed.
  if (available - 4 < length) return false;
  const char* body = buffer_.data() + start_ + 4;
  if (!KnownSizeIsRight(body[0], length - 1)) {
    broken_ = true;
    return false;
  }
  frame.type = body[0];
  frame.payload.assign(body + 1, length - 1);
  start_ += 4 + length;
  // Once everything has been taken the buffer empties at once, so the next Feed has nothing to
  // erase.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return true;
}

}  // namespace calvora
