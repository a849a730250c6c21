#include "dataaccess/net/NetChannel.h"

#include <gtest/gtest.h>

#include <functional>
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

constexpr int kTimeout = 3000;  // ms; only reached when something is wrong

std::string Payload(const std::string& packet) {
  return packet.size() > 10 ? packet.substr(10) : std::string();
}

int PacketLength(const std::string& packet) {
  return static_cast<uint8_t>(packet[0]) << 8 | static_cast<uint8_t>(packet[1]);
}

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

// A listener whose script begins with the connect negotiation, and a channel.
class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() {
    channel.SetReceiveTimeout(kTimeout);
    channel.SetConnectTimeout(kTimeout);
  }

  TestListener& Accepting() { return listener.Receive().SendAccept(); }

  void StartAndConnect(const std::string& sid = "orcl") {
    listener.Start();
    channel.Connect("127.0.0.1", listener.Port(), sid);
  }

  TestListener listener;
  TNetChannel channel;
};

struct AddressCase {
  const char* server;
  const char* host;
  int port;
  const char* sid;
};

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

TEST(NetAddress, PortThatIsNotANumberIsInvalid) {
  for (const char* server : {"dbhost:abc", "dbhost:", "dbhost::SID", "dbhost:15 21", "h:-1", "h:0",
                             "h:65536", "h:99999999999999999999", "h:0x5F1"}) {
    SCOPED_TRACE(server);
    try {
      TNetAddress::Parse(server);
      ADD_FAILURE();
    } catch (const EConvertError& error) {
      EXPECT_EQ(error.Message(), "Invalid port");
    }
  }
}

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
  EXPECT_EQ(ErrorNumber<ENetError>([&] { channel.Break(); }), 200);
}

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

TEST_F(ChannelTest, RefuseFailsWithNetError206AndLeavesNoConnection) {
  listener.Receive().SendRefuse();
  listener.Start();
  EXPECT_EQ(ErrorNumber<ENetError>([&] { channel.Connect("127.0.0.1", listener.Port(), "X"); }),
            206);
  EXPECT_FALSE(channel.Connected());
  EXPECT_EQ(listener.Finish(), "");
}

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

TEST_F(ChannelTest, AnyOtherReplyFailsWithNetError205) {
  for (const std::string& reply : {NetDataPacket("x"), NetMarkerPacket(1, 1), NetPacket(3, {})}) {
    SCOPED_TRACE(ToHex(reply));
    TestListener other;
    other.Receive().Send(reply);
    other.Start();
    TNetChannel client;
    client.SetReceiveTimeout(kTimeout);
    EXPECT_EQ(ErrorNumber<ENetError>([&] { client.Connect("127.0.0.1", other.Port(), "orcl"); }),
              205);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(other.Finish(), "");
  }
}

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

TEST_F(ChannelTest, RedirectWithABadPortIsAConversionError) {
  for (const char* text : {"(HOST=127.0.0.1)(PORT=abc)(SID=X)", "(HOST=127.0.0.1)(SID=X)",
                           "(HOST=127.0.0.1)(PORT)(SID=X)"}) {
    SCOPED_TRACE(text);
    TestListener other;
    other.Receive().SendRedirect(text);
    other.Start();
    TNetChannel client;
    client.SetReceiveTimeout(kTimeout);
    EXPECT_THROW(client.Connect("127.0.0.1", other.Port(), "orcl"), EConvertError);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(other.Finish(), "");
  }
}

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
    client.SetReceiveTimeout(kTimeout);
    EXPECT_EQ(ErrorNumber<ENetError>([&] { client.Connect("127.0.0.1", other.Port(), "orcl"); }),
              c.error);
    EXPECT_EQ(other.Finish(), "");
  }
}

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

TEST_F(ChannelTest, PacketOfExactlyTheSduIsAccepted) {
  Accepting().Send(NetDataPacket(std::string(2038, 'z')));
  StartAndConnect();
  std::string bytes(2038, '\0');
  channel.ReadRaw(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, std::string(2038, 'z'));
  EXPECT_EQ(listener.Finish(), "");
}

TEST_F(ChannelTest, SilentServerFailsAfterTheReceiveTimeout) {
  listener.Receive();  // takes the CONNECT and says nothing
  listener.Start();
  channel.SetReceiveTimeout(200);
  int code = ErrorNumber<ESocketError>([&] { channel.Connect("127.0.0.1", listener.Port(), "o"); });
  EXPECT_EQ(code, kSocketTimedOut);
  EXPECT_FALSE(channel.Connected());
  EXPECT_EQ(listener.Finish(), "");
}

TEST_F(ChannelTest, NoListenerIsAConnectionRefused) {
  int port = 0;
  {
    TestListener gone;
    port = gone.Port();
  }
  int code = ErrorNumber<ESocketError>([&] { channel.Connect("127.0.0.1", port, "o"); });
  EXPECT_EQ(code, kSocketConnectionRefused);
}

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

TEST_F(ChannelTest, Skip254FlagPassesOverChunkLengthsOf254) {
  Accepting().SendData(FromHex("FE 02 61 62 FE 01 63 00"));
  StartAndConnect();
  channel.SetSkip254(true);
  EXPECT_EQ(channel.ReadBytes(), "abc");
  EXPECT_EQ(listener.Finish(), "");
}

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
  reader.SetReceiveTimeout(kTimeout);
  reader.Connect("127.0.0.1", echo.Port(), "orcl");
  EXPECT_EQ(reader.ReadBytes(), s64);
  EXPECT_EQ(reader.ReadBytes(), s65);
  EXPECT_EQ(reader.ReadBytes(), big);  // its chunks cross DATA packets
  EXPECT_EQ(echo.Finish(), "");
}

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

TEST_F(ChannelTest, EmptyDataPacketsAreSkipped) {
  Accepting().SendData("").SendData("").SendData("!");
  StartAndConnect();
  EXPECT_EQ(channel.ReadByte(), '!');
  EXPECT_EQ(listener.Finish(), "");
}

TEST_F(ChannelTest, BreakSendsABreakMarker) {
  Accepting().Receive();
  StartAndConnect();
  channel.Break();
  ASSERT_EQ(listener.Finish(), "");
  ASSERT_EQ(listener.Received().size(), 2u);
  EXPECT_EQ(ToHex(listener.Received()[1]), "00 0B 00 00 0C 00 00 00 01 00 01");
}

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

TEST_F(ChannelTest, ResetMarkerIsAnsweredWithoutWaiting) {
  Accepting().SendMarker(1, 2).Receive().SendData("y");
  StartAndConnect();
  EXPECT_EQ(channel.ReadByte(), 'y');
  ASSERT_EQ(listener.Finish(), "");
  EXPECT_EQ(ToHex(listener.Received()[1]), "00 0B 00 00 0C 00 00 00 01 00 02");
}

TEST_F(ChannelTest, MarkerOfKindZeroStartsTheHandshake) {
  Accepting().SendMarker(0, 2).Receive().SendMarker(1, 2).SendData("z");
  StartAndConnect();
  EXPECT_EQ(channel.ReadByte(), 'z');
  EXPECT_EQ(listener.Finish(), "");
}

struct HostileCase {
  const char* name;
  std::string reply;
  std::function<void(TNetChannel&)> read;
};

// Each reply is followed by silence (the connection stays open): the read
// must fail on what arrived or on the receive timeout, never hang or read
// out of bounds.
TEST(NetChannelHostilePeer, BrokenRepliesFailCleanly) {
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
    // The short timeout is for the read; the listener may take longer to
    // answer the CONNECT when the machine is busy.
    channel.SetReceiveTimeout(kTimeout);
    channel.Connect("127.0.0.1", listener.Port(), "orcl");
    channel.SetReceiveTimeout(300);
    bool failed = false;
    try {
      c.read(channel);
    } catch (const Exception& error) {
      failed = true;
      const std::string text = NetErrorRecord(error).text;
      EXPECT_FALSE(text.empty());
    }
    EXPECT_TRUE(failed);
    channel.Disconnect();
    listener.Finish();
  }
}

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
  channel.SetReceiveTimeout(kTimeout);
  channel.Connect("127.0.0.1", listener.Port(), "orcl");
  EXPECT_EQ(ErrorNumber<ENetError>([&] { channel.ReadBytes(); }), 0);
  EXPECT_EQ(NetErrorRecord(ENetError(0)).text, "ORA-12571");
  EXPECT_EQ(listener.Finish(), "");
}

}  // namespace
}  // namespace calvora
