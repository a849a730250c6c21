/*
 * These tests exercise TNetChannel against a scripted TestListener on localhost. They cover
 * connect negotiation (accept, refuse, resend, redirect), packet framing and size checks, and how
 * primitives are encoded on write and decoded on read under the capability settings. They also
 * cover the break/reset marker handshake, per-round deadlines, and how any failure breaks the
 * channel so later calls fail at once. A test first queues the listener's script, then starts it,
 * connects, and bounds later reads with a TNetRound. Finish() must return "" when the script ran
 * as written. Each packet received by the listener is kept in order, with the CONNECT packet at
 * index 0.
 */
#include "dataaccess/net/NetChannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <type_traits>

#include "dataaccess/net/NetError.h"
#include "testing/TestListener.h"
#include "tests/dataaccess/net/NumberTestUtil.h"

namespace calvora {
namespace {

using testing::FromHex;
using testing::NetDataPacket;
using testing::NetMarkerPacket;
using testing::NetPacket;
using testing::TestListener;
using testing::ToHex;

// The same value serves as connect timeout and round bound, so a listener that goes wrong fails a
// test after 3 s instead of hanging it.
constexpr int kTimeout = 3000;  // ms; only reached when something is wrong

// A DATA packet has an 8-byte header and 2 flag bytes, so its payload starts at offset 10. A
// 2048-byte packet therefore carries 2038 bytes.
std::string Payload(const std::string& packet) {
  return packet.size() > 10 ? packet.substr(10) : std::string();
}

// The length is the first two bytes, high byte first. For example, 08 00 gives 2048.
int PacketLength(const std::string& packet) {
  return static_cast<uint8_t>(packet[0]) << 8 | static_cast<uint8_t>(packet[1]);
}

// ESocketError reports its number through Code(), other errors through ErrorCode(). If nothing is
// raised, the test fails and -1 is returned.
template <typename Error>
int ErrorNumber(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    if constexpr (std::is_same_v<Error, ESocketError>) {
      return error.Code();
    } else {
      return error.ErrorCode();
    }
  }
  ADD_FAILURE() << "nothing was raised";
  return -1;
}

// A chunked byte string of |size| bytes, in chunks of 64.
std::string Chunked(size_t size) {
  // 0xFE marks the chunked form: each chunk is a length byte and its bytes, and a zero byte ends
  // the string. Chunked(65) gives FE 40 (64 'L') 01 'L' 00.
  std::string wire = "\xFE";
  for (size_t at = 0; at < size; at += 64) {
    const size_t n = std::min<size_t>(64, size - at);
    wire += static_cast<char>(n) + std::string(n, 'L');
  }
  return wire + std::string(1, '\0');
}

// |payload| as DATA packets of at most 2038 bytes of payload each.
std::string DataPackets(const std::string& payload) {
  // 2038 is the SDU of 2048 less the 10 header and flag bytes. Chunked(4097) is 1 + 65 length
  // bytes + 4097 + 1 = 4164 bytes, so it needs 3 packets.
  std::string packets;
  for (size_t at = 0; at < payload.size(); at += 2038)
    packets += NetDataPacket(payload.substr(at, 2038));
  return packets;
}

// The error that a call on |channel| raises, as "number: message".
std::string FailureOf(TNetChannel& channel, const std::function<void(TNetChannel&)>& call) {
  // Errors are formatted as "number: message" so tests can compare the whole text. The
  // broken-channel text, for example, starts with "200: ".
  try {
    call(channel);
  } catch (const EDBError& error) {
    return std::to_string(error.ErrorCode()) + ": " + error.Message();
  }
  return "nothing was raised";
}

// A listener whose script begins with the connect negotiation, and a channel.
class ChannelTest : public ::testing::Test {
 protected:
  // With a connect timeout, a listener that never answers the negotiation fails Connect instead of
  // blocking it.
  ChannelTest() { channel.SetConnectTimeout(kTimeout); }

  // The listener takes the client's CONNECT and replies ACCEPT. Tests chain further steps onto the
  // returned listener.
  TestListener& Accepting() { return listener.Receive().SendAccept(); }

  // Connects, then bounds the rest of the test by a round, so that a
  // listener that goes wrong makes the reads fail instead of hang.
  void StartAndConnect(const std::string& sid = "orcl") {
    listener.Start();
    channel.Connect("127.0.0.1", listener.Port(), sid);
    // The round is created only after Connect, so the negotiation is bounded by the connect
    // timeout and everything after it by the round.
    round.emplace(channel, kTimeout);
  }

  TestListener listener;
  TNetChannel channel;
  std::optional<TNetRound> round;
};

struct AddressCase {
  const char* server;
  const char* host;
  int port;
  const char* sid;
};

// Without a colon the port stays 1521, an empty host becomes "local", and an empty SID becomes
// "orcl". Everything after the second colon is the SID, colons included, as in "A:B".
TEST(NetAddress, ServerTextGivesHostPortAndSid) {
  const AddressCase cases[] = {
      {"dbhost", "dbhost", 1521, "orcl"},           {":1522", "local", 1522, "orcl"},
      {"dbhost:1523:PROD", "dbhost", 1523, "PROD"}, {"dbhost:1523:", "dbhost", 1523, "orcl"},
      {"10.0.0.5:1524", "10.0.0.5", 1524, "orcl"},  {":1525:TEST", "local", 1525, "TEST"},
      {"dbhost:1526:A:B", "dbhost", 1526, "A:B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const TNetAddress address = TNetAddress::Parse(c.server);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.serviceId, c.sid);
  }
}

// One rule for a port, whichever text names it. |port| 0: invalid.
struct PortCase {
  const char* text;
  int port;
};

// Ports are decimal digits only, between 1 and 65535. Leading zeros are allowed, but a sign, a
// space, hex or a number too large to hold is not.
const PortCase kPortCases[] = {
    {"1521", 1521}, {"1", 1},     {"65535", 65535}, {"01521", 1521},
    {"", 0},        {"abc", 0},   {"0", 0},         {"-1", 0},
    {"+1521", 0},   {"65536", 0}, {"70000", 0},     {"15 21", 0},
    {" 1521", 0},   {"1521 ", 0}, {"0x5F1", 0},     {"99999999999999999999", 0},
};

// EConvertError's message, or "" when nothing was raised.
std::string ConvertErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EConvertError& error) {
    return error.Message();
  }
  return "";
}

// Each text is checked three ways: by ParseNetPort, as the port of "h:" text, and as PORT in a
// redirect. All three must raise the same "Invalid port". "" is an error here, because "h:" names
// an empty port, unlike text without a colon. Valid ports skip the redirect because it would
// connect there.
TEST(NetPort, ServerTextAndRedirectFollowOneRule) {
  for (const auto& c : kPortCases) {
    SCOPED_TRACE(std::string("port text '") + c.text + "'");
    const std::string error = c.port ? "" : "Invalid port";
    int parsed = 0;
    EXPECT_EQ(ConvertErrorOf([&] { parsed = ParseNetPort(c.text); }), error);
    EXPECT_EQ(parsed, c.port);
    TNetAddress address;
    EXPECT_EQ(ConvertErrorOf([&] { address = TNetAddress::Parse(std::string("h:") + c.text); }),
              error);
    if (c.port) {
      EXPECT_EQ(address.port, c.port);
      continue;  // a valid redirect would connect there
    }
    TestListener listener;
    listener.Receive().SendRedirect(std::string("(HOST=127.0.0.1)(PORT=") + c.text + ")(SID=X)");
    listener.Start();
    TNetChannel client;
    client.SetConnectTimeout(kTimeout);
    EXPECT_EQ(ConvertErrorOf([&] { client.Connect("127.0.0.1", listener.Port(), "orcl"); }), error);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(listener.Finish(), "");
  }
}

// A redirect naming no PORT, or one with no value after it, must fail rather than fall back to
// 1521, and must leave no connection.
TEST(NetPort, RedirectWithoutAPortIsInvalid) {
  for (const char* text : {"(HOST=127.0.0.1)(SID=X)", "(HOST=127.0.0.1)(PORT)(SID=X)"}) {
    SCOPED_TRACE(text);
    TestListener listener;
    listener.Receive().SendRedirect(text);
    listener.Start();
    TNetChannel client;
    client.SetConnectTimeout(kTimeout);
    EXPECT_EQ(ConvertErrorOf([&] { client.Connect("127.0.0.1", listener.Port(), "orcl"); }),
              "Invalid port");
    EXPECT_EQ(listener.Finish(), "");
  }
}

// The range check applies even to a port given as a number.
TEST(NetPort, ConnectChecksTheNumberItIsGiven) {
  for (int port : {0, -1, 65536}) {
    SCOPED_TRACE(port);
    TNetChannel client;
    EXPECT_EQ(ConvertErrorOf([&] { client.Connect("127.0.0.1", port, "orcl"); }), "Invalid port");
  }
}

// Capabilities are indexed 0 to 3 and start as 0, 2, 1, 1. ResetCapabilities restores them, and
// index 4 throws EConvertError. The byte string limit is 64 MiB (67108864). Break and ReadByte on
// a channel never connected fail with ENetError 200.
TEST(NetChannel, StartsWithItsDefaults) {
  TNetChannel channel;
  EXPECT_EQ(channel.Host(), "local");
  EXPECT_EQ(channel.Port(), 1521);
  EXPECT_EQ(channel.ServiceId(), "orcl");
  EXPECT_EQ(channel.Sdu(), 2048);
  EXPECT_EQ(channel.Tdu(), 32767);
  EXPECT_FALSE(channel.Connected());
  EXPECT_FALSE(channel.Skip254());
  EXPECT_FALSE(channel.ResetPending());
  const uint8_t initial[] = {0, 2, 1, 1};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(channel.Capability(i), initial[i]);
  channel.SetCapability(1, 1);
  channel.ResetCapabilities();
  EXPECT_EQ(channel.Capability(1), 2);
  EXPECT_THROW(channel.Capability(4), EConvertError);
  EXPECT_EQ(channel.ByteStringLimit(), 64u << 20);
  EXPECT_FALSE(channel.Broken());
  EXPECT_EQ(ErrorNumber<ENetError>([&] { channel.Break(); }), 200);
  EXPECT_EQ(ErrorNumber<ENetError>([&] { channel.ReadByte(); }), 200);
}

// The CONNECT packet has 34 fixed bytes followed by the descriptor. Bytes 0–1 hold the total
// length and bytes 24–25 the descriptor length, both high byte first. A 100-byte descriptor, for
// example, gives 134, written 00 86.
TEST_F(ChannelTest, ConnectSendsTheConnectPacketByteForByte) {
  Accepting();
  StartAndConnect("ORCL");
  EXPECT_TRUE(channel.Connected());
  channel.Disconnect();
  ASSERT_EQ(listener.Finish(), "");

  const std::string descriptor = "(DESCRIPTION=(ADDRESS=(PROTOCOL=tcp)(HOST=127.0.0.1)(PORT=" +
                                 std::to_string(listener.Port()) + "))(CONNECT_DATA=(SID=ORCL)))";
  const size_t length = 34 + descriptor.size();
  const std::string expected = FromHex(
                                   "00 00 00 00 01 00 00 00"  // header, length patched below
                                   "01 33 01 2C 00 00 08 00 7F FF 7F 08 00 00 01 00"
                                   "00 00 00 22 00 00 04 00 04 00") +
                               descriptor;
  std::string want = expected;
  want[0] = static_cast<char>(length >> 8);
  want[1] = static_cast<char>(length);
  want[24] = static_cast<char>(descriptor.size() >> 8);
  want[25] = static_cast<char>(descriptor.size());
  ASSERT_EQ(listener.Received().size(), 1u);
  EXPECT_EQ(ToHex(listener.Received()[0]), ToHex(want));
}

// A REFUSE reply to CONNECT raises ENetError 206 and must leave the channel unconnected.
TEST_F(ChannelTest, RefuseFailsWithNetError206AndLeavesNoConnection) {
  listener.Receive().SendRefuse();
  listener.Start();
  EXPECT_EQ(ErrorNumber<ENetError>([&] { channel.Connect("127.0.0.1", listener.Port(), "X"); }),
            206);
  EXPECT_FALSE(channel.Connected());
  EXPECT_EQ(listener.Finish(), "");
}

// Each RESEND reply must be answered with an exact copy of the first CONNECT packet, whose type
// byte at offset 4 is 1.
TEST_F(ChannelTest, ResendRepeatsTheConnectPacket) {
  listener.Receive().SendResend().Receive().SendResend().Receive().SendAccept();
  StartAndConnect();
  EXPECT_TRUE(channel.Connected());
  ASSERT_EQ(listener.Finish(), "");
  ASSERT_EQ(listener.Received().size(), 3u);
  EXPECT_EQ(listener.Received()[1], listener.Received()[0]);
  EXPECT_EQ(listener.Received()[2], listener.Received()[0]);
  EXPECT_EQ(listener.Received()[0][4], 1);
}

// A DATA packet, a marker or a packet of type 3 in reply to CONNECT is not a negotiation step, so
// each ends Connect with ENetError 205.
TEST_F(ChannelTest, AnyOtherReplyFailsWithNetError205) {
  for (const std::string& reply : {NetDataPacket("x"), NetMarkerPacket(1, 1), NetPacket(3, {})}) {
    SCOPED_TRACE(ToHex(reply));
    TestListener other;
    other.Receive().Send(reply);
    other.Start();
    TNetChannel client;
    client.SetConnectTimeout(kTimeout);
    EXPECT_EQ(ErrorNumber<ENetError>([&] { client.Connect("127.0.0.1", other.Port(), "orcl"); }),
              205);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(other.Finish(), "");
  }
}

// The listener accepts a second connection on its own port. The channel must take host and SID
// from the redirect text and send a new CONNECT naming NEWSID. The search ending "(SID=NEWSID)))"
// shows that "(SERVER=dedicated)" is not copied into it.
TEST_F(ChannelTest, RedirectReconnectsToTheNamedAddress) {
  const std::string port = std::to_string(listener.Port());
  listener.Receive()
      .SendRedirect("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=127.0.0.1)(PORT=" + port +
                    "))(CONNECT_DATA=(SID=NEWSID)(SERVER=dedicated)))")
      .Accept()
      .Receive()
      .SendAccept();
  StartAndConnect("OLD");
  EXPECT_TRUE(channel.Connected());
  EXPECT_EQ(channel.Host(), "127.0.0.1");
  EXPECT_EQ(channel.ServiceId(), "NEWSID");
  ASSERT_EQ(listener.Finish(), "");
  EXPECT_EQ(listener.Connections(), 2);
  ASSERT_EQ(listener.Received().size(), 2u);
  EXPECT_NE(listener.Received()[0].find("(SID=OLD)"), std::string::npos);
  EXPECT_NE(listener.Received()[1].find("(SID=NEWSID)))"), std::string::npos);
}

// An empty SID with a SERVICE_NAME makes the service name the channel's SID, written as SID in the
// new CONNECT.
TEST_F(ChannelTest, RedirectWithServiceNameWritesItAsTheSid) {
  const std::string port = std::to_string(listener.Port());
  listener.Receive()
      .SendRedirect("(ADDRESS=(HOST=127.0.0.1)(PORT=" + port +
                    "))(SID=)(SERVICE_NAME=sales.example)")
      .Accept()
      .Receive()
      .SendAccept();
  StartAndConnect();
  EXPECT_EQ(channel.ServiceId(), "sales.example");
  ASSERT_EQ(listener.Finish(), "");
  ASSERT_EQ(listener.Received().size(), 2u);
  EXPECT_NE(listener.Received()[1].find("(CONNECT_DATA=(SID=sales.example)))"), std::string::npos);
}

// Type 5 is the redirect packet, and its text starts after the two zero bytes.
TEST_F(ChannelTest, RedirectWithoutTerminatorEndsAtThePacket) {
  const std::string port = std::to_string(listener.Port());
  // No zero byte: the text ends with the packet, and the SID runs to its end.
  listener.Receive()
      .Send(NetPacket(5, std::string(2, '\0') + "(HOST=127.0.0.1)(PORT=" + port + ")(SID=TAIL"))
      .Accept()
      .Receive()
      .SendAccept();
  StartAndConnect();
  EXPECT_EQ(channel.ServiceId(), "TAIL");
  EXPECT_EQ(listener.Finish(), "");
}

// The listener redirects to itself on every round. The channel follows kMaxNegotiationRounds
// redirects, which opens one more connection than that count, and then fails with 205.
TEST_F(ChannelTest, EndlessRedirectsGiveUp) {
  const std::string self = "(HOST=127.0.0.1)(PORT=" + std::to_string(listener.Port()) + ")(SID=L)";
  listener.Receive().SendRedirect(self);
  for (int i = 1; i < TNetChannel::kMaxNegotiationRounds; ++i)
    listener.Accept().Receive().SendRedirect(self);
  listener.Accept().ReceiveUntilClosed();
  listener.Start();
  EXPECT_EQ(ErrorNumber<ENetError>([&] { channel.Connect("127.0.0.1", listener.Port(), "L"); }),
            205);
  EXPECT_FALSE(channel.Connected());
  EXPECT_EQ(listener.Finish(), "");
  EXPECT_EQ(listener.Connections(), TNetChannel::kMaxNegotiationRounds + 1);
}

// This builds an 8-byte header with the length in bytes 0–1, high byte first, and the packet type
// in byte 4.
std::string Header(int length, int type) {
  std::string header(8, '\0');
  header[0] = static_cast<char>(length >> 8);
  header[1] = static_cast<char>(length);
  header[4] = static_cast<char>(type);
  return header;
}

struct BadPacketCase {
  const char* name;
  std::string bytes;
  int error;
};

// The header alone decides errors 203, 207 and 204, so the long cases need no body. Over 2048
// bytes is 203, under 8 is 207 and an unknown type is 204. A peer that closes inside a header or
// body gives ENetError 0.
TEST_F(ChannelTest, ReceivedPacketsAreCheckedBeforeTheirBodyIsRead) {
  const BadPacketCase cases[] = {
      {"4087 bytes", Header(4087, 2), 203},
      {"65535 bytes", Header(65535, 2), 203},
      {"longer than the SDU", Header(2049, 2) + std::string(2041, 'x'), 203},
      {"7 bytes", Header(7, 2), 207},
      {"0 bytes", Header(0, 2), 207},
      {"type 20", Header(8, 20), 204},
      {"type 255", Header(8, 255), 204},
      {"closed inside the header", std::string(5, '\0'), 0},
      {"closed inside the body", Header(100, 2) + std::string(20, 'x'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestListener other;
    other.Receive().Send(c.bytes).CloseConnection();
    other.Start();
    TNetChannel client;
    client.SetConnectTimeout(kTimeout);
    EXPECT_EQ(ErrorNumber<ENetError>([&] { client.Connect("127.0.0.1", other.Port(), "orcl"); }),
              c.error);
    EXPECT_EQ(other.Finish(), "");
  }
}

// The ACCEPT is 24 bytes, split 3, 10 and 11. The DATA packet is 16 bytes, split 9, 3 and 4. One
// send ends the ACCEPT and starts the DATA packet, so header reads must both repeat and stop at a
// packet boundary.
TEST_F(ChannelTest, ShortReadsAreRepeated) {
  // The ACCEPT and a DATA packet arrive in pieces, split inside the header
  // and inside the body.
  const std::string accept = NetPacket(2, std::string(16, '\0'));
  const std::string data = NetDataPacket("pieces");
  listener.Receive()
      .Send(accept.substr(0, 3))
      .Pause(30)
      .Send(accept.substr(3, 10))
      .Pause(30)
      .Send(accept.substr(13) + data.substr(0, 9))
      .Pause(30)
      .Send(data.substr(9, 3))
      .Pause(30)
      .Send(data.substr(12));
  StartAndConnect();
  std::string bytes(6, '\0');
  channel.ReadRaw(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, "pieces");
  EXPECT_EQ(listener.Finish(), "");
}

// 2038 payload bytes plus 10 make exactly 2048, which is accepted, while 2049 is error 203.
TEST_F(ChannelTest, PacketOfExactlyTheSduIsAccepted) {
  Accepting().Send(NetDataPacket(std::string(2038, 'z')));
  StartAndConnect();
  std::string bytes(2038, '\0');
  channel.ReadRaw(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, std::string(2038, 'z'));
  EXPECT_EQ(listener.Finish(), "");
}

// The 200 ms connect timeout gives a socket timeout, not an ENetError.
TEST_F(ChannelTest, SilentListenerFailsAtTheConnectDeadline) {
  listener.Receive();  // takes the CONNECT and says nothing
  listener.Start();
  channel.SetConnectTimeout(200);
  int code = ErrorNumber<ESocketError>([&] { channel.Connect("127.0.0.1", listener.Port(), "o"); });
  EXPECT_EQ(code, kSocketTimedOut);
  EXPECT_FALSE(channel.Connected());
  EXPECT_EQ(listener.Finish(), "");
}

// The listener is destroyed before Connect, so nothing listens on its port.
TEST_F(ChannelTest, NoListenerIsAConnectionRefused) {
  int port = 0;
  {
    TestListener gone;
    port = gone.Port();
  }
  int code = ErrorNumber<ESocketError>([&] { channel.Connect("127.0.0.1", port, "o"); });
  EXPECT_EQ(code, kSocketConnectionRefused);
}

// 2038 'a' bytes fill the 2048-byte buffer exactly, and Flush sends them. Of 2039 'b' bytes, the
// last one forces out a full packet of 2038, and Flush sends the remaining 1 as an 11-byte packet.
// Type 6 at byte 4 marks DATA, and flags 00 00 mean more may follow. Receive(4) counts those three
// packets plus the one sent by Disconnect.
TEST_F(ChannelTest, WritesFillPacketsOf2048Bytes) {
  Accepting().Receive(4);
  StartAndConnect();
  const std::string a(2038, 'a');
  channel.WriteRaw(a.data(), a.size());  // fills the buffer, nothing sent yet
  channel.Flush();
  const std::string b(2039, 'b');
  channel.WriteRaw(b.data(), b.size());  // the 2039th byte sends the first 2038
  channel.Flush();
  channel.Flush();  // nothing pending: nothing sent
  channel.WriteByte('c');
  channel.Disconnect();
  ASSERT_EQ(listener.Finish(), "");
  const auto& got = listener.Received();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(PacketLength(got[1]), 2048);
  EXPECT_EQ(got[1].substr(4, 1), "\x06");
  EXPECT_EQ(got[1].substr(8, 2), std::string(2, '\0'));
  EXPECT_EQ(Payload(got[1]), a);
  EXPECT_EQ(PacketLength(got[2]), 2048);
  EXPECT_EQ(Payload(got[2]), std::string(2038, 'b'));
  EXPECT_EQ(PacketLength(got[3]), 11);
  EXPECT_EQ(Payload(got[3]), "b");
  // Disconnect sends what is pending with the end-of-data flag.
  EXPECT_EQ(ToHex(got[4]), "00 0B 00 00 06 00 00 00 00 40 63");
}

// Disconnect always sends a DATA packet flagged 00 40, even with no payload: ten bytes.
TEST_F(ChannelTest, DisconnectWithNothingPendingSendsAnEmptyEndOfData) {
  Accepting().ReceiveUntilClosed();
  StartAndConnect();
  channel.Disconnect();
  EXPECT_FALSE(channel.Connected());
  ASSERT_EQ(listener.Finish(), "");
  ASSERT_EQ(listener.Received().size(), 2u);
  EXPECT_EQ(ToHex(listener.Received()[1]), "00 0A 00 00 06 00 00 00 00 40");
}

struct WriteCase {
  const char* name;
  std::function<void(TNetChannel&)> write;
  std::string hex;
};

// WriteWord writes low byte first, but zero as the single byte 00. UB4 writes a count byte and
// then the shortest big-endian value: 256 gives 02 01 00. Strings of up to 64 bytes get one length
// byte. Longer ones go FE, chunks of at most 64 bytes, then 00, so 65 bytes become 40 + 64 bytes,
// 01 + 1 byte, 00. Each case is flushed alone so that it arrives as its own DATA packet, matched
// at Received()[i + 1].
TEST_F(ChannelTest, WritingPrimitivesEncodesThemAsAgreed) {
  const std::string s64(64, 's');
  const std::string s65(65, 't');
  const uint8_t table[] = {6, 5, 4, 3, 2, 1, 0};
  const WriteCase cases[] = {
      {"byte", [](TNetChannel& c) { c.WriteByte(0xAB); }, "AB"},
      {"word 0", [](TNetChannel& c) { c.WriteWord(0); }, "00"},
      {"word", [](TNetChannel& c) { c.WriteWord(0x1234); }, "34 12"},
      {"word 1", [](TNetChannel& c) { c.WriteWord(1); }, "01 00"},
      {"ub4 0", [](TNetChannel& c) { c.WriteUB4(0); }, "00"},
      {"ub4 255", [](TNetChannel& c) { c.WriteUB4(255); }, "01 FF"},
      {"ub4 256", [](TNetChannel& c) { c.WriteUB4(256); }, "02 01 00"},
      {"ub4 65536", [](TNetChannel& c) { c.WriteUB4(65536); }, "03 01 00 00"},
      {"ub4 high byte set", [](TNetChannel& c) { c.WriteUB4(0x81020304); }, "04 81 02 03 04"},
      {"bool", [](TNetChannel& c) { c.WriteBool(true), c.WriteBool(false); }, "01 00"},
      {"pointer", [](TNetChannel& c) { c.WritePointer(true), c.WritePointer(false); }, "01 00"},
      {"table of 6 entries", [&](TNetChannel& c) { c.WriteTable(table, 6); },
       "06 05 04 03 02 01 00"},
      {"array length 0", [](TNetChannel& c) { c.WriteArrayLength(0); }, "00"},
      {"array length 300", [](TNetChannel& c) { c.WriteArrayLength(300); }, "02 01 2C"},
      {"empty string writes nothing, then a marker byte",
       [](TNetChannel& c) { c.WriteBytes(""), c.WriteByte(0xEE); }, "EE"},
      {"short string", [](TNetChannel& c) { c.WriteText("abc"); }, "03 61 62 63"},
      {"64 bytes", [&](TNetChannel& c) { c.WriteBytes(s64); }, "40 " + ToHex(s64)},
      {"65 bytes", [&](TNetChannel& c) { c.WriteBytes(s65); },
       "FE 40 " + ToHex(s65.substr(0, 64)) + " 01 74 00"},
      {"128 bytes", [&](TNetChannel& c) { c.WriteBytes(s64 + s64); },
       "FE 40 " + ToHex(s64) + " 40 " + ToHex(s64) + " 00"},
  };
  Accepting().Receive(static_cast<int>(std::size(cases)));
  StartAndConnect();
  for (const auto& c : cases) {
    c.write(channel);
    channel.Flush();
  }
  ASSERT_EQ(listener.Finish(), "");
  ASSERT_EQ(listener.Received().size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(ToHex(Payload(listener.Received()[i + 1])), cases[i].hex);
  }
}

struct ReadCase {
  const char* name;
  std::array<uint8_t, 4> capabilities;
  std::string hex;
  std::function<std::string(TNetChannel&)> read;
  std::string expected;
};

std::string Number(int32_t value) {
  return std::to_string(value);
}

// All replies are queued first and read in order, so each case must consume exactly its own bytes.
// Capability 1 at 2 reads fixed width and at 1 reads packed. Fixed 16-bit is low byte first, and
// fixed 32-bit is high byte first unless capability 2 is 3. In packed form a count byte with 0x80
// set means a negative value: 81 05 gives -5. Length bytes 0 and 255 give an empty string, and FE
// starts the chunked form.
TEST_F(ChannelTest, ReadingPrimitivesFollowsTheCapabilities) {
  const std::array<uint8_t, 4> fixed{0, 2, 1, 1};   // before the data-type negotiation
  const std::array<uint8_t, 4> packed{0, 1, 1, 1};  // after it
  const std::array<uint8_t, 4> lowFirst{0, 2, 3, 1};
  auto int16 = [](TNetChannel& c) { return Number(c.ReadInt16()); };
  auto int32 = [](TNetChannel& c) { return Number(c.ReadInt32()); };
  auto bytes = [](TNetChannel& c) { return c.ReadBytes(); };
  const ReadCase cases[] = {
      {"byte", fixed, "9C", [](TNetChannel& c) { return Number(c.ReadByte()); }, "156"},
      {"16-bit fixed, low byte first", fixed, "34 12", int16, "4660"},
      {"16-bit fixed, all ones", fixed, "FF FF", int16, "65535"},
      {"32-bit fixed, high byte first", fixed, "00 00 01 02", int32, "258"},
      {"32-bit fixed, wraps negative", fixed, "FF FF FF FE", int32, "-2"},
      {"32-bit fixed, low byte first", lowFirst, "02 01 00 00", int32, "258"},
      {"16-bit packed", packed, "02 01 00", int16, "256"},
      {"16-bit packed zero", packed, "00", int16, "0"},
      {"16-bit packed negative", packed, "81 05", int16, "-5"},
      {"32-bit packed", packed, "04 01 02 03 04", int32, "16909060"},
      {"32-bit packed negative", packed, "83 01 00 00", int32, "-65536"},
      {"32-bit packed most negative", packed, "84 80 00 00 00", int32, "-2147483648"},
      {"string", fixed, "03 61 62 63", bytes, "abc"},
      {"string of 252", fixed, "FC " + ToHex(std::string(252, 'q')), bytes, std::string(252, 'q')},
      {"string 0 is empty", fixed, "00", bytes, ""},
      {"string 255 is empty", fixed, "FF", bytes, ""},
      {"chunked string", fixed, "FE 02 61 62 01 63 00", bytes, "abc"},
      {"chunked with a 254 chunk", fixed, "FE FE " + ToHex(std::string(254, 'w')) + " 00", bytes,
       std::string(254, 'w')},
      {"short array", fixed, "02 05 06", [](TNetChannel& c) { return ToHex(c.ReadShortArray()); },
       "05 06"},
      {"short array empty", fixed, "00", [](TNetChannel& c) { return c.ReadShortArray(); }, ""},
      {"text up to its zero", fixed, "4F 72 61 00", [](TNetChannel& c) { return c.ReadText(50); },
       "Ora"},
      {"text up to its limit", fixed, "4F 72 61", [](TNetChannel& c) { return c.ReadText(3); },
       "Ora"},
      {"skip", fixed, "01 02 03 04 05",
       [](TNetChannel& c) { return c.Skip(4), Number(c.ReadByte()); }, "5"},
  };
  Accepting();
  for (const auto& c : cases)
    listener.SendData(FromHex(c.hex));
  StartAndConnect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 4; ++i)
      channel.SetCapability(i, c.capabilities[static_cast<size_t>(i)]);
    EXPECT_EQ(c.read(channel), c.expected);
  }
  EXPECT_EQ(listener.Finish(), "");
}

// With Skip254 on, FE where a chunk length is expected is passed over. FE 02 "ab" FE 01 "c" 00
// then reads as "abc".
TEST_F(ChannelTest, Skip254FlagPassesOverChunkLengthsOf254) {
  Accepting().SendData(FromHex("FE 02 61 62 FE 01 63 00"));
  StartAndConnect();
  channel.SetSkip254(true);
  EXPECT_EQ(channel.ReadBytes(), "abc");
  EXPECT_EQ(listener.Finish(), "");
}

// s64 takes 1 + 64 = 65 bytes. s65 takes FE, 40, 64 bytes, 01, 'z', 00, which is 69, for 134 bytes
// in all. The bytes are replayed through a second listener. The 5000-byte string is 78 chunks of
// 64 and one of 8, 5081 bytes in all, sent in 1000-byte DATA packets, so chunks and their length
// bytes cross packet boundaries.
TEST_F(ChannelTest, ChunkedStringsRoundTripThroughThePeer) {
  // What the channel writes, the channel reads back.
  const std::string s64(64, 'x');
  const std::string s65 = std::string(64, 'y') + "z";
  const std::string big(5000, 'k');
  Accepting().Receive();
  StartAndConnect();
  channel.WriteBytes(s64);
  channel.WriteBytes(s65);
  channel.Flush();
  ASSERT_EQ(listener.Finish(), "");
  const std::string written = Payload(listener.Received()[1]);
  EXPECT_EQ(written.size(), 65u + 1 + 65 + 2 + 1);

  TestListener echo;
  echo.Receive().SendAccept().SendData(written);
  // 5000 bytes in chunks of 64, the last one shorter.
  std::string chunks = "\xFE";
  for (size_t at = 0; at < big.size(); at += 64) {
    const std::string chunk = big.substr(at, 64);
    chunks += static_cast<char>(chunk.size()) + chunk;
  }
  chunks.push_back('\0');
  for (size_t at = 0; at < chunks.size(); at += 1000)
    echo.SendData(chunks.substr(at, 1000));
  echo.Start();
  TNetChannel reader;
  reader.SetConnectTimeout(kTimeout);
  reader.Connect("127.0.0.1", echo.Port(), "orcl");
  TNetRound reading(reader, kTimeout);
  EXPECT_EQ(reader.ReadBytes(), s64);
  EXPECT_EQ(reader.ReadBytes(), s65);
  EXPECT_EQ(reader.ReadBytes(), big);  // its chunks cross DATA packets
  EXPECT_EQ(echo.Finish(), "");
}

// Under the default fixed capabilities, 00 00 01 02 is 258 high byte first. It spans three
// packets, one of them empty. The written text arrives as length byte 7 followed by "request".
TEST_F(ChannelTest, ReadingFlushesPendingOutputFirst) {
  // The reply's integer is split over three packets, the middle one empty.
  Accepting().Receive().SendData(FromHex("00 00")).SendData("").SendData(FromHex("01 02"));
  StartAndConnect();
  channel.WriteText("request");
  // Without the flush the listener would still wait for the request.
  EXPECT_EQ(channel.ReadInt32(), 258);
  ASSERT_EQ(listener.Finish(), "");
  ASSERT_EQ(listener.Received().size(), 2u);
  EXPECT_EQ(Payload(listener.Received()[1]), "\x07request");
}

// 'a' and 'b' come from the reply already received. Writing "next" only buffers, and ReadRaw sends
// it once "cd" runs out. The listener answers only after it receives that request.
TEST_F(ChannelTest, WritingWhileAReplyIsHalfReadKeepsBoth) {
  Accepting().SendData("abcd").Receive().SendData("ef");
  StartAndConnect();
  EXPECT_EQ(channel.ReadByte(), 'a');
  channel.WriteText("next");
  EXPECT_EQ(channel.ReadByte(), 'b');
  std::string rest(4, '\0');
  channel.ReadRaw(rest.data(), 4);  // "cd" then, after flushing "next", "ef"
  EXPECT_EQ(rest, "cdef");
  ASSERT_EQ(listener.Finish(), "");
  EXPECT_EQ(Payload(listener.Received()[1]), "\x04next");
}

// Empty DATA packets carry no bytes and must not end a read or count as data.
TEST_F(ChannelTest, EmptyDataPacketsAreSkipped) {
  Accepting().SendData("").SendData("").SendData("!");
  StartAndConnect();
  EXPECT_EQ(channel.ReadByte(), '!');
  EXPECT_EQ(listener.Finish(), "");
}

// A marker is an 11-byte packet of type 0x0C. Its last byte is 1 for the break sent here and 2 for
// the reset sent in the tests below.
TEST_F(ChannelTest, BreakSendsABreakMarker) {
  Accepting().Receive();
  StartAndConnect();
  channel.Break();
  ASSERT_EQ(listener.Finish(), "");
  ASSERT_EQ(listener.Received().size(), 2u);
  EXPECT_EQ(ToHex(listener.Received()[1]), "00 0B 00 00 0C 00 00 00 01 00 01");
}

// On a break, the channel sends a reset and then drops every data packet and every non-reset
// marker until the server's reset arrives. Only then does the read return data, with no reset
// still pending.
TEST_F(ChannelTest, BreakMarkerIsAnsweredWithAResetAndReadingGoesOn) {
  Accepting()
      .SendMarker(1, 1)  // break instead of data
      .Receive()         // the client's reset
      .SendData("lost")  // discarded while the reset is pending
      .SendMarker(1, 1)  // still not the reset
      .SendMarker(1, 2)  // reset: handshake done
      .SendData("x");
  StartAndConnect();
  EXPECT_EQ(channel.ReadByte(), 'x');
  EXPECT_FALSE(channel.ResetPending());
  ASSERT_EQ(listener.Finish(), "");
  ASSERT_EQ(listener.Received().size(), 2u);
  EXPECT_EQ(ToHex(listener.Received()[1]), "00 0B 00 00 0C 00 00 00 01 00 02");
}

// A reset marker received without a preceding break is still answered by a reset before reading
// continues.
TEST_F(ChannelTest, ResetMarkerIsAnsweredWithoutWaiting) {
  Accepting().SendMarker(1, 2).Receive().SendData("y");
  StartAndConnect();
  EXPECT_EQ(channel.ReadByte(), 'y');
  ASSERT_EQ(listener.Finish(), "");
  EXPECT_EQ(ToHex(listener.Received()[1]), "00 0B 00 00 0C 00 00 00 01 00 02");
}

// A marker whose first value byte is 0 starts the same handshake as one with 1.
TEST_F(ChannelTest, MarkerOfKindZeroStartsTheHandshake) {
  Accepting().SendMarker(0, 2).Receive().SendMarker(1, 2).SendData("z");
  StartAndConnect();
  EXPECT_EQ(channel.ReadByte(), 'z');
  EXPECT_EQ(listener.Finish(), "");
}

// The second Connect must start again from capability 0, 2, 1, 1 with Skip254 off. So 34 12 reads
// as fixed 0x1234, and the FE chunk length counts as 254 bytes instead of being skipped.
TEST_F(ChannelTest, ConnectStartsFromTheDefaultsEachTime) {
  // After the first logon the capabilities are 0, 1, 1, 1 and skip-254 is on.
  // The second connection must read as a new one: a fixed-width 16-bit value,
  // and a chunk length of 254 counted.
  Accepting().ReceiveUntilClosed().Receive().SendAccept().SendData(
      FromHex("34 12 FE FE " + ToHex(std::string(254, 'w')) + " 00"));
  listener.Start();
  channel.Connect("127.0.0.1", listener.Port(), "orcl");
  channel.SetCapability(1, 1);
  channel.SetSkip254(true);
  channel.Disconnect();
  channel.Connect("127.0.0.1", listener.Port(), "orcl");
  TNetRound reading(channel, kTimeout);
  EXPECT_EQ(channel.ReadInt16(), 0x1234);
  EXPECT_EQ(channel.ReadBytes(), std::string(254, 'w'));
  EXPECT_EQ(listener.Finish(), "");
}

// The listener answers the first request only after the round that sent it
// gave up. Had the channel stayed open, the second request would be answered
// with the first one's late reply, and every reply after it would be one out
// of step.
TEST_F(ChannelTest, LateReplyIsNeverTakenForTheNextOne) {
  // Because the round timed out, the channel must be Broken. The next round fails with 200 before
  // reading anything, so the late "first" is never delivered and the buffer stays zero.
  Accepting().Receive().Pause(300).SendData("first").Receive().SendData("second");
  listener.Start();
  channel.Connect("127.0.0.1", listener.Port(), "orcl");
  {
    TNetRound late(channel, 100);
    channel.WriteText("one");
    EXPECT_EQ(ErrorNumber<ESocketError>([&] { channel.ReadByte(); }), kSocketTimedOut);
  }
  EXPECT_TRUE(channel.Broken());
  TNetRound next(channel, kTimeout);
  std::string reply(5, '\0');
  EXPECT_EQ(ErrorNumber<ENetError>([&] {
              channel.WriteText("two");
              channel.ReadRaw(reply.data(), reply.size());
            }),
            200);
  EXPECT_EQ(reply, std::string(5, '\0'));
  listener.Finish();  // the listener meets a closed connection
}

struct DribbleCase {
  const char* name;
  std::function<void(TestListener&)> before;  // the script up to the slow reply
  std::string reply;
  std::function<void(TNetChannel&, int port)> call;
};

// One byte every 40 ms: each read gets something long before 300 ms, the
// whole reply takes far longer. The bound is the call's, not each read's.
TEST(NetChannelDeadline, PeerDribblingBytesCannotStretchACall) {
  // One byte every 40 ms makes the 24-byte ACCEPT take about 960 ms and the 30-byte DATA packet
  // about 1.2 s. Both exceed the 300 ms bound, though no single read waits that long.
  const DribbleCase cases[] = {
      {"connect negotiation", [](TestListener& l) { l.Receive(); },
       NetPacket(2, std::string(16, '\0')),
       [](TNetChannel& c, int port) {
         c.SetConnectTimeout(300);
         c.Connect("127.0.0.1", port, "orcl");
       }},
      {"request and reply", [](TestListener& l) { l.Receive().SendAccept().Receive(); },
       NetDataPacket(std::string(20, 'd')),
       [](TNetChannel& c, int port) {
         c.SetConnectTimeout(kTimeout);
         c.Connect("127.0.0.1", port, "orcl");
         TNetRound round(c, 300);
         c.WriteByte(1);
         std::string reply(20, '\0');
         c.ReadRaw(reply.data(), reply.size());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestListener listener;
    c.before(listener);
    for (char byte : c.reply)
      listener.Send(std::string(1, byte)).Pause(40);
    listener.Start();
    TNetChannel channel;
    EXPECT_EQ(ErrorNumber<ESocketError>([&] { c.call(channel, listener.Port()); }),
              kSocketTimedOut);
    EXPECT_FALSE(channel.Connected());
    listener.Finish();  // the listener meets a closed connection
  }
}

struct LimitCase {
  const char* name;
  size_t limit;
  std::string wire;
  bool fits;
};

// Chunked(4096) is exactly at the limit and passes. One byte more fails with error 0 and breaks
// the channel. The same limit applies to the short one-byte-length form, where 10 bytes fit a
// limit of 10 and 11 do not.
TEST(NetChannelByteStrings, StopAtTheLimit) {
  const LimitCase cases[] = {
      {"chunks up to the limit", 4096, Chunked(4096), true},
      {"chunks one byte beyond", 4096, Chunked(4097), false},
      {"short string at a small limit", 10, "\x0A" + std::string(10, 's'), true},
      {"short string beyond a small limit", 10, "\x0B" + std::string(11, 's'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestListener listener;
    listener.Receive().SendAccept().Send(DataPackets(c.wire));
    listener.Start();
    TNetChannel channel;
    channel.SetConnectTimeout(kTimeout);
    channel.SetByteStringLimit(c.limit);
    channel.Connect("127.0.0.1", listener.Port(), "orcl");
    TNetRound round(channel, kTimeout);
    if (c.fits) {
      EXPECT_EQ(channel.ReadBytes().size(), c.limit);
    } else {
      EXPECT_EQ(FailureOf(channel, [](TNetChannel& ch) { ch.ReadBytes(); }),
                "0: Byte string longer than " + std::to_string(c.limit) + " bytes");
      EXPECT_TRUE(channel.Broken());
    }
    listener.Finish();
  }
}

// A statement may run for long: its round has no bound, the connect timeout
// does not reach it, and Break from another thread is how it is cancelled.
TEST_F(ChannelTest, CallWithoutBoundWaitsUntilBreakCancelsIt) {
  Accepting()
      .Receive()         // the request
      .Receive()         // the client's break
      .SendMarker(1, 1)  // the server's break ...
      .Receive()         // ... answered by the client's reset
      .SendMarker(1, 2)
      .SendData("c");  // what the server says of the cancelled call
  // The connect timeout of 50 ms set after Connect must not shorten the unbounded round created
  // with 0.
  listener.Start();
  channel.Connect("127.0.0.1", listener.Port(), "orcl");
  channel.SetConnectTimeout(50);
  TNetRound call(channel, 0);
  channel.WriteText("long query");
  channel.Flush();
  std::string breakFailure;
  // After 200 ms, the other thread sends a break while the main thread is blocked in ReadByte. The
  // server's break and reset pass through that read's handshake, and the read returns 'c' on a
  // channel that is not broken. The listener gets four packets: CONNECT, request, break, reset.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    try {
      channel.Break();
    } catch (const std::exception& error) {
      breakFailure = error.what();
    }
  });
  const uint8_t reply = channel.ReadByte();
  canceller.join();
  EXPECT_EQ(reply, 'c');
  EXPECT_EQ(breakFailure, "");
  EXPECT_FALSE(channel.Broken());
  ASSERT_EQ(listener.Finish(), "");
  ASSERT_EQ(listener.Received().size(), 4u);
  EXPECT_EQ(Payload(listener.Received()[1]), "\x0Along query");
  EXPECT_EQ(ToHex(listener.Received()[2]), "00 0B 00 00 0C 00 00 00 01 00 01");
  EXPECT_EQ(ToHex(listener.Received()[3]), "00 0B 00 00 0C 00 00 00 01 00 02");
}

// The message layer leaves a round by an exception when a reply makes no
// sense to it; the rest of that reply is still on its way.
TEST(NetChannelRound, LeftByAnExceptionBeforeCompleteItBreaksTheChannel) {
  // A round left by an exception without Complete breaks and disconnects the channel, because the
  // rest of the reply ('B') is unread. With Complete, the channel stays usable and 'B' is read
  // next.
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete" : "not complete");
    TestListener listener;
    listener.Receive().SendAccept().SendData("AB");
    listener.Start();
    TNetChannel channel;
    channel.SetConnectTimeout(kTimeout);
    channel.Connect("127.0.0.1", listener.Port(), "orcl");
    try {
      TNetRound round(channel, kTimeout);
      EXPECT_EQ(channel.ReadByte(), 'A');
      if (complete) round.Complete();
      throw EDBError(1);
    } catch (const EDBError&) {
    }
    EXPECT_EQ(channel.Broken(), !complete);
    EXPECT_EQ(channel.Connected(), complete);
    if (complete) {
      EXPECT_EQ(channel.ReadByte(), 'B');
    }
    listener.Finish();
  }
}

struct HostileCase {
  const char* name;
  std::string reply;
  std::function<void(TNetChannel&)> read;
};

// Each reply is followed by silence (the connection stays open): the read
// must fail on what arrived or at the round's deadline, never hang or read
// out of bounds. The stream is then at an unknown place, so the channel must
// be closed and every later call fail at once, naming the first failure.
TEST(NetChannelHostilePeer, BrokenRepliesFailCleanlyAndBreakTheChannel) {
  // Each reply is short or bad in a different way: a length byte 0xC8 (200) with 3 bytes after it,
  // a chunk of 0x40 with 3 bytes, chunks with no terminator, a string over the 4096 limit and
  // length byte FD. Others have packed integers wider than 4 or 2 bytes, DATA and marker bodies
  // too short, a break whose reset never comes, an ACCEPT after connect, a length over the SDU and
  // a body that stops early. Setting capability 1 to 1 makes the integer cases read packed form.
  // Every later call must repeat the first error inside a 200 error.
  constexpr size_t kLimit = 4096;
  auto readByte = [](TNetChannel& c) { c.ReadByte(); };
  auto readBytes = [](TNetChannel& c) { c.ReadBytes(); };
  auto readInt = [](TNetChannel& c) { c.SetCapability(1, 1), c.ReadInt32(); };
  auto readInt16 = [](TNetChannel& c) { c.SetCapability(1, 1), c.ReadInt16(); };
  const HostileCase cases[] = {
      {"string longer than what follows",
       NetDataPacket("\xC8"
                     "abc"),
       readBytes},
      {"chunk longer than what follows",
       NetDataPacket("\xFE\x40"
                     "abc"),
       readBytes},
      {"chunks without their end",
       NetDataPacket("\xFE\x01"
                     "a"),
       readBytes},
      {"chunked string beyond the limit", DataPackets(Chunked(kLimit + 1)), readBytes},
      {"length byte 253", NetDataPacket("\xFD"), readBytes},
      {"integer wider than 32 bits", NetDataPacket("\x05\x01\x02\x03\x04\x05"), readInt},
      {"integer wider than 16 bits", NetDataPacket("\x03\x01\x02\x03"), readInt16},
      {"integer length 127", NetDataPacket("\x7F"), readInt},
      {"DATA packet without its flags", NetPacket(6, std::string(1, '\0')), readByte},
      {"DATA packet of 8 bytes", NetPacket(6, ""), readByte},
      {"marker without its value", NetPacket(12, std::string("\x01\x00", 2)), readByte},
      {"reset handshake never finished", NetMarkerPacket(1, 1), readByte},
      {"ACCEPT while reading", NetPacket(2, ""), readByte},
      {"length beyond the packet limit", Header(5000, 6), readByte},
      {"body shorter than its length", Header(300, 6) + std::string("\0\0abc", 5), readByte},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestListener listener;
    listener.Receive().SendAccept().Send(c.reply).Receive(1);
    listener.SetStepTimeout(2000);
    listener.Start();
    TNetChannel channel;
    channel.SetConnectTimeout(kTimeout);
    channel.SetByteStringLimit(kLimit);
    channel.Connect("127.0.0.1", listener.Port(), "orcl");
    std::string first;
    try {
      TNetRound round(channel, 300);
      c.read(channel);
    } catch (const Exception& error) {
      first = error.Message();
      EXPECT_FALSE(NetErrorRecord(error).text.empty());
    }
    ASSERT_FALSE(first.empty()) << "nothing was raised";
    EXPECT_TRUE(channel.Broken());
    EXPECT_FALSE(channel.Connected());
    const std::string broken = "200: Connection broken by an earlier error (" + first + ")";
    EXPECT_EQ(FailureOf(channel, readByte), broken);
    EXPECT_EQ(FailureOf(channel, [](TNetChannel& ch) { ch.WriteByte(1); }), broken);
    EXPECT_EQ(FailureOf(channel, [](TNetChannel& ch) { ch.Flush(); }), broken);
    EXPECT_EQ(FailureOf(channel, [](TNetChannel& ch) { ch.Break(); }), broken);
    channel.Disconnect();  // only closes
    listener.Finish();
  }
}

// 0x10 promises 16 bytes, but only 3 arrive before the peer closes. That gives ENetError 0 and a
// broken channel, and the error's record text is checked against its fixed code.
TEST(NetChannelHostilePeer, PeerClosingIsNetError0) {
  TestListener listener;
  listener.Receive()
      .SendAccept()
      .SendData(
          "\x10"
          "abc")
      .CloseConnection();
  listener.Start();
  TNetChannel channel;
  channel.SetConnectTimeout(kTimeout);
  channel.Connect("127.0.0.1", listener.Port(), "orcl");
  TNetRound reading(channel, kTimeout);
  EXPECT_EQ(ErrorNumber<ENetError>([&] { channel.ReadBytes(); }), 0);
  EXPECT_TRUE(channel.Broken());
  EXPECT_EQ(NetErrorRecord(ENetError(0)).text, "ORA-12571");
  EXPECT_EQ(listener.Finish(), "");
}

}  // namespace
}  // namespace calvora
