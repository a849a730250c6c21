// The message layer of the network transport as both ends speak it: the
// function and reply codes, the classes of values, and the encodings of
// counted strings, values and column lists, written once for any wire that
// offers the channel's primitives (TNetChannel on the client, the test
// server's own on the other end). docs/net-protocol.md describes the
// messages these make up.
//
// A wire used here has WriteByte, WriteUB4 (non-negative compressed
// integers), WriteBytes, WriteRaw, ReadByte, ReadInt32, ReadBytes,
// ReadShortArray and ReadRaw, with the channel's meanings. Readers check
// what they read and raise EDBError "Unknown error 1" for what breaks the
// rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/DAError.h"

namespace calvora::netproto {

// Function codes: the byte after 3 in a call.
enum TFunction : uint8_t {
  kFetch = 5,
  kLogoff = 9,
  kCommit = 14,
  kRollback = 15,
  kLogonPassword = 81,  // phase 2
  kLogonUser = 82,      // phase 1
  kExecute = 94,
};

constexpr uint8_t kCallStart = 3;
constexpr uint8_t kProtocolMessage = 1;
constexpr uint8_t kDataTypeMessage = 2;

// Reply records.
enum TReply : uint8_t {
  kStatus = 4,
  kKeyBlock = 8,
  kEndOfCall = 9,
  kWarning = 15,
  kColumns = 16,
  kCursorFacts = 17,
  kOutBinds = 18,
  kRows = 19,
  kEndOfData = 20,
};

// Value classes.
enum TClass : uint8_t {
  kNull = 0,
  kNumber = 1,
  kText = 2,
  kRaw = 3,
  kDate = 4,
  kLocator = 5,
  kCursor = 6,
};
constexpr uint8_t kLastClass = kCursor;
constexpr size_t kDateSize = 7;

// Execute mode bits.
constexpr uint32_t kDescribeOnly = 1;
constexpr uint32_t kCommitOnSuccess = 2;

// The LOB blocks the client runs and the server recognises by their text.
constexpr const char* kLobLengthBlock = "begin :1 := dbms_lob.getLength(:2); end;";
constexpr const char* kLobReadBlock = "begin dbms_lob.read(:1,:2,:3,:4); end;";
constexpr const char* kLobWriteBlock = "begin dbms_lob.write(:1,:2,:3,:4); end;";
constexpr const char* kLobTrimBlock = "begin dbms_lob.trim(:1,:2); end;";
// A PL/SQL buffer holds at most this much: LOBs are read and written in
// pieces of it.
constexpr uint32_t kLobPiece = 32767;

struct TColumn {
  std::string name;
  int32_t type = 0;
  int32_t size = 0;
  int32_t precision = 0;
  int32_t scale = 0;
  bool nullable = true;
};

struct TValue {
  uint8_t kind = kNull;  // TClass
  std::string bytes;     // number, text, raw, date, locator
  int32_t cursor = 0;    // kCursor
  std::vector<TColumn> columns;
};

[[noreturn]] inline void Violation() {
  throw EDBError(1);
}

template <typename Wire>
void WriteCounted(Wire& wire, std::string_view text) {
  wire.WriteUB4(static_cast<uint32_t>(text.size()));
  wire.WriteBytes(text);
}

template <typename Wire>
std::string ReadCounted(Wire& wire) {
  const int32_t length = wire.ReadInt32();
  if (length < 0) Violation();
  if (length == 0) return {};
  std::string text = wire.ReadBytes();
  if (text.size() != static_cast<size_t>(length)) Violation();
  return text;
}

template <typename Wire>
int32_t ReadCount(Wire& wire, int32_t limit) {
  const int32_t count = wire.ReadInt32();
  if (count < 0 || count > limit) Violation();
  return count;
}

template <typename Wire>
std::vector<TColumn> ReadColumns(Wire& wire) {
  std::vector<TColumn> columns(static_cast<size_t>(ReadCount(wire, 1000)));
  for (TColumn& c : columns) {
    c.name = ReadCounted(wire);
    c.type = wire.ReadInt32();
    c.size = wire.ReadInt32();
    c.precision = wire.ReadInt32();
    c.scale = wire.ReadInt32();
    c.nullable = wire.ReadByte() != 0;
  }
  return columns;
}

// Writes a value whose class is not kCursor (cursors only go from the
// server, which writes them itself).
template <typename Wire>
void WriteValue(Wire& wire, uint8_t kind, std::string_view bytes) {
  if (kind != kNull && bytes.empty()) kind = kNull;
  wire.WriteByte(kind);
  switch (kind) {
    case kNull:
      return;
    case kNumber:
    case kLocator:
      wire.WriteByte(static_cast<uint8_t>(bytes.size()));
      wire.WriteRaw(bytes.data(), bytes.size());
      return;
    case kDate:
      wire.WriteRaw(bytes.data(), kDateSize);
      return;
    default:
      wire.WriteBytes(bytes);
  }
}

template <typename Wire>
TValue ReadValue(Wire& wire) {
  TValue v;
  v.kind = wire.ReadByte();
  switch (v.kind) {
    case kNull:
      break;
    case kNumber:
      v.bytes = wire.ReadShortArray();
      if (v.bytes.empty() || v.bytes.size() > 21) Violation();
      break;
    case kLocator:
      v.bytes = wire.ReadShortArray();
      if (v.bytes.empty()) Violation();
      break;
    case kText:
    case kRaw:
      v.bytes = wire.ReadBytes();
      if (v.bytes.empty()) Violation();
      break;
    case kDate:
      v.bytes.resize(kDateSize);
      wire.ReadRaw(v.bytes.data(), kDateSize);
      break;
    case kCursor:
      v.cursor = wire.ReadInt32();
      v.columns = ReadColumns(wire);
      break;
    default:
      Violation();
  }
  return v;
}

}  // namespace calvora::netproto
