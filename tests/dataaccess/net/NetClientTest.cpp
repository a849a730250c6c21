// The network transport in place of the client library: the logon read off
// the wire against a scripted listener, the handle model without a server,
// and sessions against the test server (the switch, breaks, the password
// kept off the wire, the listener's answers).
#include "dataaccess/net/NetClient.h"
#include "dataaccess/ora/OCIConnection.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <functional>
#include <string>
#include <vector>

#include "dataaccess/net/NetChannel.h"
#include "dataaccess/ora/OraSession.h"
#include "testing/ErrorOf.h"
#include "testing/TestListener.h"
#include "testing/Transport.h"

namespace calvora {
namespace {

using namespace oci;
using testing::MessageOf;
using testing::TestListener;
using testing::TStandInDatabase;
using testing::TTransport;
using testing::TTransportKind;

// Each int is narrowed to one char, so values above 127 wrap and a 0 puts a real NUL into the
// string; this is how the expected packets can hold zero bytes.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes)
    s.push_back(static_cast<char>(b));
  return s;
}

// The server's side of the protocol negotiation: version byte |v|, a
// character set id, one entry of 5 bytes to skip, and what versions 5 and 6
// add.
std::string ProtocolReply(int v, uint16_t charset = 178) {
  // The std::string("SRV", 4) form keeps the terminating NUL, so the name takes 4 bytes on the
  // wire: "SRV" plus 0.
  std::string r = Bytes({1, v, 0}) + std::string("SRV", 4);
  // The character set id goes low byte first; 0x0373, for example, becomes 0x73, 0x03.
  r += Bytes({charset & 0xFF, charset >> 8, 0, 1, 0}) + "ABCDE";
  // Version 5 and above append a two-byte field and three bytes of text; version 6 appends two
  // more bytes on top of that.
  if (v > 4) r += Bytes({0, 3}) + "xyz";
  if (v > 5) r += Bytes({7, 7});
  return r;
}

const std::string kDataTypeReply = Bytes({2, 5, 0, 7, 0, 0});
// The byte after the first three is the key length, 0x10, and exactly 16 key bytes follow it.
const std::string kKeyBlock = "\x08\x01\x01\x10" + std::string(16, 'k');
const std::string kEnd = "\x09";

// A logon scripted from the server's replies, each after one request.
struct TScriptedLogon {
  // The script is queued before Start: accept the connect packet, then answer each request with
  // the next reply in order. Only when |logoff| is set is the client's logoff answered with kEnd.
  // The listener then drains whatever else arrives until the client closes.
  explicit TScriptedLogon(const std::vector<std::string>& replies, bool logoff = false) {
    listener.Receive().SendAccept();
    for (const std::string& reply : replies)
      listener.Receive().SendData(reply);
    if (logoff) listener.Receive().SendData(kEnd);
    listener.ReceiveUntilClosed();
    listener.Start();
  }
  // The payload of the |n|-th DATA packet the client sent (0 the first).
  std::string Sent(size_t n) {
    // Finish comes before Received is read, so Sent belongs after the exchange; the tests call it
    // once for each packet they check.
    listener.Finish();
    // Entry 0 is the connect packet that SendAccept answered, hence n + 1. The first 10 bytes of
    // each packet are dropped so that only the payload is compared.
    const std::string& packet = listener.Received().at(n + 1);
    return packet.substr(10);
  }
  TestListener listener;
};

class NetLogonTest : public ::testing::Test {
 protected:
  NetLogonTest() {
    // The client library is unloaded on both sides of every test, so each logon starts from no
    // loaded library. SetNet(true) routes Connect through the network transport.
    UnloadOCI();
    session_.SetConnectPrompt(false);
    session_.Options().SetNet(true);
  }
  ~NetLogonTest() override {
    session_.Disconnect();
    UnloadOCI();
  }
  void Connect(TScriptedLogon& script) {
    session_.SetConnectString("scott/tiger@" + script.listener.Server());
    session_.Connect();
  }

  TOraSession session_;
};

TEST_F(NetLogonTest, TheLogonGoesByteForByteAsLaidOut) {
  // Four replies are needed: protocol, data types, phase 1 (key block then end), phase 2 (end).
  // Logoff is scripted because the test disconnects cleanly.
  TScriptedLogon script({ProtocolReply(6), kDataTypeReply, kKeyBlock + kEnd, kEnd}, true);
  Connect(script);
  EXPECT_TRUE(session_.Connected());
  session_.Disconnect();
  // The 14-byte string includes the terminating NUL of "NET_TTC-8.1.0".
  EXPECT_EQ(script.Sent(0), Bytes({1, 6, 5, 4, 3, 2, 1, 0}) + std::string("NET_TTC-8.1.0", 14));
  const std::string types = script.Sent(1);
  // The client sends the server's character set 178 back twice, low byte first, before the table
  // of 21 flag bytes.
  std::string expected = Bytes({2, 178, 0, 178, 0, 2, 21});
  std::string flags(21, '\0');
  flags[17] = 3;
  expected += flags + Bytes({1, 2});
  // Each of the 171 type codes takes 4 bytes; code 2 alone has 10 as its third byte. That is 684
  // bytes, plus the closing 0 counted as 685 below.
  for (int code = 1; code <= 171; ++code)
    expected += Bytes({code, code, code == 2 ? 10 : 1, 0});
  expected += Bytes({0});
  EXPECT_EQ(types.size(), 7u + 21 + 2 + 685);
  EXPECT_EQ(types, expected);
  // Phase 1: the call, the user, the mode, then the client's facts.
  const std::string phase1 = script.Sent(2);
  // 12 bytes: the six header bytes, the five bytes of "scott", and the 0 in the mode position for
  // a normal logon.
  EXPECT_EQ(phase1.substr(0, 12), Bytes({3, 82, 0, 1, 5, 5}) + "scott" + Bytes({0}));
  EXPECT_NE(phase1.find(Bytes({2, 0x10, 0x00})), std::string::npos);  // 4096
  const std::string phase2 = script.Sent(3);
  // Phase 2 uses call code 81, where phase 1 used 82.
  EXPECT_EQ(phase2.substr(0, 11), Bytes({3, 81, 0, 1, 5, 5}) + "scott");
  EXPECT_EQ(script.Sent(4), Bytes({3, 9, 0}));
}

TEST_F(NetLogonTest, TheServersProtocolVersionGivesItsVersionAndLongestText) {
  struct Case {
    int v;
    const char* banner;
    int longest;
  };
  // The server's protocol version alone decides both the banner and prMaxStringSize.
  for (const Case& c :
       {Case{6, "Oracle8", 4000}, Case{5, "Oracle8", 4000}, Case{4, "Oracle7", 2000}}) {
    TScriptedLogon script({ProtocolReply(c.v), kDataTypeReply, kKeyBlock + kEnd, kEnd}, true);
    Connect(script);
    // The buffer is zeroed so that EXPECT_STREQ still reads a terminated string if fewer bytes are
    // written.
    char banner[255] = {};
    session_.Connection().Check(OCI().OCIServerVersion(
        session_.Connection().ServiceContext(), session_.Connection().ErrorHandle(),
        reinterpret_cast<OraText*>(banner), sizeof banner, OCI_HTYPE_SVCCTX));
    EXPECT_STREQ(banner, c.banner) << c.v;
    EXPECT_EQ(session_.Connection().GetProp(prMaxStringSize).AsInteger(), c.longest) << c.v;
    session_.Disconnect();
    // Before version 6 the data types go without the 21-byte table.
    EXPECT_EQ(script.Sent(1).size(), c.v >= 6 ? 715u : 691u) << c.v;
  }
}

TEST_F(NetLogonTest, ABrokenLogonBecomesTheErrorRecord) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    const char* message;
  };
  // The length byte here is 0x11, one more than the 16 of kKeyBlock, and 17 key bytes follow.
  const std::string block17 = "\x08\x01\x01\x11" + std::string(17, 'k');
  // A key block whose length byte is 0, with no key bytes after it.
  const std::string empty = Bytes({8, 1, 1, 0});
  const Case cases[] = {
      {"unknown version", {ProtocolReply(3)}, "NET: Unknown error 444"},
      {"not a protocol reply", {Bytes({2, 6, 0})}, "NET: Unknown error 1"},
      {"not a data type reply", {ProtocolReply(6), Bytes({1, 0, 0})}, "NET: Unknown error 1"},
      {"key block too long",
       {ProtocolReply(6), kDataTypeReply, block17 + kEnd},
       "NET: Unknown error 106"},
      {"empty key block",
       {ProtocolReply(6), kDataTypeReply, empty + kEnd},
       "NET: Unknown error 210"},
      {"no key block", {ProtocolReply(6), kDataTypeReply, kEnd}, "NET: Unknown error 210"},
      {"two key blocks",
       {ProtocolReply(6), kDataTypeReply, kKeyBlock + kKeyBlock + kEnd},
       "NET: Unknown error 1"},
      {"key block in phase 2",
       {ProtocolReply(6), kDataTypeReply, kKeyBlock + kEnd, kKeyBlock},
       "NET: Unknown error 1"},
      {"another key scheme",
       {ProtocolReply(6), kDataTypeReply, "\x08\x01\x02\x10" + std::string(16, 'k') + kEnd},
       "NET: Unknown error 1"},
      {"unknown reply code",
       {ProtocolReply(6), kDataTypeReply, Bytes({7})},
       "NET: Unknown error 1"},
      {"refused logon",
       {ProtocolReply(6), kDataTypeReply, Bytes({4, 0, 2, 0x03, 0xF9, 0x0B}) + "ORA-01017 x"},
       "ORA-01017 x"},
  };
  // Each case gets a fresh script with no logoff reply, because the logon fails before there is a
  // session to end. Finish closes that listener before the next case starts.
  for (const Case& c : cases) {
    TScriptedLogon script(c.replies);
    EXPECT_EQ(MessageOf([&] { Connect(script); }), c.message) << c.name;
    EXPECT_FALSE(session_.Connected()) << c.name;
    script.listener.Finish();
  }
}

TEST_F(NetLogonTest, LogonModesAndTheServersCharacterSet) {
  struct Case {
    TConnectMode mode;
    std::string modeBytes;
  };
  for (const Case& c : {Case{cmNormal, Bytes({0})}, Case{cmSysDBA, Bytes({1, 8})},
                        Case{cmSysOper, Bytes({1, 16})}}) {
    // 0x0373 is sent as the server's set so that the echo below can be checked byte for byte.
    TScriptedLogon script({ProtocolReply(6, 0x0373), kDataTypeReply, kKeyBlock + kEnd, kEnd}, true);
    session_.SetConnectMode(c.mode);
    Connect(script);
    session_.Disconnect();
    // No client character set was given: the server's goes back.
    EXPECT_EQ(script.Sent(1).substr(0, 5), Bytes({2, 0x73, 0x03, 0x73, 0x03}));
    // Offset 11 is the byte right after "scott" in phase 1; normal mode puts a single 0 there,
    // SYSDBA and SYSOPER put two bytes.
    EXPECT_EQ(script.Sent(2).substr(11, c.modeBytes.size()), c.modeBytes);
  }
}

TEST_F(NetLogonTest, ASilentServerFailsTheLogonAtItsTimeLimit) {
  // The 300 ms limit is shorter than the listener's 1000 ms pause, so the wait runs out first. The
  // 30000 ms value is set back at the end, because EXPECT failures do not stop the test.
  SetNetLogonTimeout(300);
  TestListener listener;
  listener.Receive().SendAccept().Receive().Pause(1000);
  listener.Start();
  session_.SetConnectString("scott/tiger@" + listener.Server());
  EXPECT_EQ(MessageOf([&] { session_.Connect(); }), "NET: Connection timed out");
  EXPECT_FALSE(session_.Connected());
  listener.Finish();
  SetNetLogonTimeout(30000);
}

// The routines without a server.
class NetHandleTest : public ::testing::Test {
 protected:
  // The transport's entry points are layered over the stub table, so calls the transport does not
  // handle show what the stub does.
  NetHandleTest() : oci_(NetEntryPoints(StubOCIEntryPoints())) {}
  TOCIEntryPoints oci_;
};

TEST_F(NetHandleTest, OnlyTheTransportsHandleTypesAreMade) {
  void* handle = nullptr;
  // A bind handle is refused, and the out pointer stays null.
  EXPECT_EQ(oci_.OCIHandleAlloc(nullptr, &handle, OCI_HTYPE_BIND, 0, nullptr), OCI_INVALID_HANDLE);
  EXPECT_EQ(handle, nullptr);
  for (ub4 type :
       {OCI_HTYPE_ERROR, OCI_HTYPE_SVCCTX, OCI_HTYPE_STMT, OCI_HTYPE_SERVER, OCI_HTYPE_SESSION}) {
    ASSERT_EQ(oci_.OCIHandleAlloc(nullptr, &handle, type, 0, nullptr), OCI_SUCCESS) << type;
    EXPECT_EQ(oci_.OCIHandleFree(handle, type), OCI_SUCCESS);
    // Freed, it is no handle any more.
    EXPECT_EQ(oci_.OCIHandleFree(handle, type), OCI_INVALID_HANDLE);
  }
}

TEST_F(NetHandleTest, ErrorGetAnswersNoDataWithoutAnErrorAndOnlyForErrorHandles) {
  void* error = nullptr;
  void* svc = nullptr;
  oci_.OCIHandleAlloc(nullptr, &error, OCI_HTYPE_ERROR, 0, nullptr);
  oci_.OCIHandleAlloc(nullptr, &svc, OCI_HTYPE_SVCCTX, 0, nullptr);
  sb4 code = 7;
  OraText text[16] = {};
  EXPECT_EQ(oci_.OCIErrorGet(error, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR),
            OCI_NO_DATA);
  EXPECT_EQ(oci_.OCIErrorGet(svc, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_SVCCTX),
            OCI_INVALID_HANDLE);
  // An error leaves its number and its text, cut to the buffer.
  EXPECT_EQ(
      oci_.OCISessionEnd(static_cast<OCISvcCtx*>(svc), static_cast<OCIError*>(error), nullptr, 0),
      OCI_ERROR);
  EXPECT_EQ(oci_.OCIErrorGet(error, 1, nullptr, &code, text, sizeof text, OCI_HTYPE_ERROR),
            OCI_SUCCESS);
  EXPECT_EQ(code, 3114);
  // The 16-byte buffer keeps 15 characters and the terminating NUL.
  EXPECT_STREQ(reinterpret_cast<char*>(text), "ORA-03114: not ");
  // The server version of anything but a service context writes nothing.
  OraText banner[8] = {'x', 0};
  EXPECT_EQ(oci_.OCIServerVersion(error, static_cast<OCIError*>(error), banner, sizeof banner,
                                  OCI_HTYPE_ERROR),
            OCI_SUCCESS);
  EXPECT_EQ(banner[0], 'x');
  oci_.OCIHandleFree(svc, OCI_HTYPE_SVCCTX);
  oci_.OCIHandleFree(error, OCI_HTYPE_ERROR);
}

TEST_F(NetHandleTest, EntryPointsOutsideTheTransportAreNotSupported) {
  const std::function<void()> calls[] = {
      [&] { oci_.OCIStmtFetch2(nullptr, nullptr, 1, OCI_FETCH_NEXT, 0, 0); },
      [&] {
        oci_.OCIStmtGetPieceInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
      },
      [&] { oci_.OCILobCreateTemporary(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0); },
      [&] { oci_.OCIPasswordChange(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0); },
      [&] { oci_.OCIInitialize(0, nullptr, nullptr, nullptr, nullptr); },
      [&] { oci_.OCILobIsEqual(nullptr, nullptr, nullptr, nullptr); },
  };
  for (const auto& call : calls)
    EXPECT_EQ(MessageOf(call), "Function is not supported");
  // OCIEnvInit keeps what the table had.
  EXPECT_EQ(MessageOf([&] { oci_.OCIEnvInit(nullptr, 0, 0, nullptr); }),
            "OCI function is not linked");
}

TEST(NetEnvironmentMode, FollowsTheSettings) {
  TOCISettings settings;
  // By default the mode is OCI_OBJECT | OCI_THREADED; clearing mutexedEnv adds OCI_ENV_NO_MUTEX.
  EXPECT_EQ(NetEnvironmentMode(settings), OCI_OBJECT | OCI_THREADED);
  settings.mutexedEnv = false;
  settings.shared = settings.events = true;
  EXPECT_EQ(NetEnvironmentMode(settings),
            OCI_OBJECT | OCI_THREADED | OCI_SHARED | OCI_EVENTS | OCI_ENV_NO_MUTEX);
  settings.threaded = false;
  // With threaded off, both OCI_THREADED and OCI_ENV_NO_MUTEX disappear, so the no-mutex flag
  // appears only together with threading.
  EXPECT_EQ(NetEnvironmentMode(settings), OCI_OBJECT | OCI_SHARED | OCI_EVENTS);
}

// Sessions against the test server.
class NetSessionTest : public ::testing::Test {
 protected:
  NetSessionTest() : db_("SCOTT", kPassword), transport_(TTransportKind::kNet, db_) {
    // Table T starts with the single row ID 1, which the break test below counts on.
    db_.Exec("CREATE TABLE T(ID NUMBER(9), NAME VARCHAR2(30)); INSERT INTO T VALUES(1, 'uno');");
    transport_.Attach(session_);
  }
  static constexpr const char* kPassword = "Segreto-Pw9!";

  TStandInDatabase db_;
  TTransport transport_;
  TOraSession session_;
};

TEST_F(NetSessionTest, NeitherThePasswordNorAnyPlainEncodingOfItCrossesTheWire) {
  // Capture is turned on before Connect so that the logon exchange itself is recorded.
  transport_.Server()->SetCapture(true);
  session_.Connect();
  EXPECT_EQ(
      session_.ExecSQL("begin :Result := 'x' || :P; end;", {TVariant(), TVariant::String("y")})
          .AsString(),
      "xy");
  session_.Disconnect();
  const std::string wire = transport_.Server()->Captured();
  // The size check keeps the search below from passing on an empty capture.
  ASSERT_GT(wire.size(), 1000u);
  EXPECT_NE(wire.find("SCOTT"), std::string::npos);  // the capture is the logon's
  const QByteArray password(kPassword);
  // The raw text, hex in both cases, and base64 with and without padding; the UTF-16 forms are
  // added below.
  std::vector<std::string> forms = {
      kPassword,
      password.toHex().toStdString(),
      password.toHex().toUpper().toStdString(),
      password.toBase64().toStdString(),
      password.toBase64(QByteArray::OmitTrailingEquals).toStdString(),
  };
  std::string utf16le, utf16be;
  // Each character is paired with a zero byte, first low-byte-first and then high-byte-first.
  for (char c : std::string(kPassword)) {
    utf16le += std::string{c, '\0'};
    utf16be += std::string{'\0', c};
  }
  forms.push_back(utf16le);
  forms.push_back(utf16be);
  for (const std::string& form : forms)
    EXPECT_EQ(wire.find(form), std::string::npos) << form;
}

TEST_F(NetSessionTest, AWrongPasswordIsOra01017) {
  // Failing first and then logging on with the right password on the same session shows that a
  // refused logon leaves the session usable.
  session_.SetPassword("tiger");
  try {
    session_.Connect();
    ADD_FAILURE() << "connected";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 1017);
  }
  session_.SetPassword(kPassword);
  session_.Connect();
  EXPECT_TRUE(session_.Connected());
}

TEST_F(NetSessionTest, SwitchingToTheSameValueKeepsTheConnection) {
  session_.Connect();
  int disconnects = 0;
  session_.AfterDisconnect = [&](TOraSession&) { ++disconnects; };
  // Setting Net to the value it already has must not drop the connection or fire AfterDisconnect.
  session_.Options().SetNet(true);
  EXPECT_TRUE(session_.Connected());
  EXPECT_EQ(disconnects, 0);
  // Every session has the value; a new one takes it.
  TOraSession later;
  EXPECT_TRUE(later.Options().Net());
  // Off: the session is let go and the client library is found afresh.
  session_.Options().SetNet(false);
  EXPECT_EQ(disconnects, 1);
  EXPECT_FALSE(later.Options().Net());
  EXPECT_FALSE(OCISettings().net);
  EXPECT_EQ(OCISettings().styles, 0u);
  EXPECT_EQ(OCISettings().defaultCallStyle, kCallStyleNone);
  session_.Options().SetNet(true);
  // Turning it back on restores the OCI8 style and version level 3 without any connection.
  EXPECT_EQ(OCISettings().styles, static_cast<TOCIStyles>(kOCI8));
  EXPECT_EQ(OCISettings().versionLevel, 3);
  session_.Connect();
  EXPECT_TRUE(session_.Connected());
}

TEST_F(NetSessionTest, ANamedCharacterSetIsNegotiatedAgainOnTheConnection) {
  transport_.Server()->SetCapture(true);
  session_.Options().SetCharset("AL32UTF8");
  session_.Connect();
  // 873 is 0x0369, so the captured request must contain 0x69, 0x03 twice.
  EXPECT_EQ(session_.Connection().CharsetId(), 873);
  EXPECT_EQ(session_.ExecSQL("begin :Result := 'dopo'; end;").AsString(), "dopo");
  // The second data-type negotiation names the new id, low byte first.
  EXPECT_NE(transport_.Server()->Captured().find(Bytes({2, 0x69, 0x03, 0x69, 0x03, 2})),
            std::string::npos);
}

TEST_F(NetSessionTest, AServerThatIsGoneIsServiceUnavailable) {
  // With the server stopped, the logon fails at the listener stage and no session is left behind.
  transport_.Server()->Stop();
  EXPECT_EQ(MessageOf([&] { session_.Connect(); }), "NET: Service unavailable");
  EXPECT_FALSE(session_.Connected());
}

TEST(NetSwitch, OffTheClientLibraryIsFoundAndLoadedAgain) {
  testing::TStandInScope scope;
  TStandInDatabase db;
  TOraSession session;
  session.SetConnectPrompt(false);
  session.SetConnectString(db.ConnectString());
  session.Connect();
  // The library's version text is saved so it can be compared after the switch back.
  const std::string version = OCISettings().versionText;
  session.Options().SetNet(true);
  EXPECT_FALSE(session.Connected());
  // With the network transport on, the settings report the transport's version, not the library's.
  EXPECT_EQ(OCISettings().versionText, "8.1.0.0.0");
  session.Options().SetNet(false);
  session.Connect();
  EXPECT_TRUE(session.Connected());
  EXPECT_EQ(OCISettings().versionText, version);
  EXPECT_FALSE(OCISettings().net);
}

TEST_F(NetSessionTest, ABreakCancelsTheNextCallAndTheConnectionGoesOn) {
  session_.Connect();
  // The break is raised before any call, so it cancels the next call with 1013. The insert of row
  // 2 is never done, while row 3 goes in afterwards, which gives "1,3".
  session_.Connection().Break();
  try {
    session_.ExecSQL("INSERT INTO T VALUES(2, 'due')");
    ADD_FAILURE() << "not cancelled";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 1013);
  }
  session_.ExecSQL("INSERT INTO T VALUES(3, 'tre')");
  EXPECT_EQ(db_.Value("SELECT GROUP_CONCAT(ID) FROM T"), "1,3");
}

TEST_F(NetSessionTest, TheListenersAnswersAreFollowed) {
  using netserver::TConnectReply;
  netserver::TNetServer& server = *transport_.Server();
  // A refusal becomes "NET: Invalid SID"; two resends in a row are followed until the logon
  // succeeds.
  server.ScriptConnectReplies({{TConnectReply::kRefuse, {}}});
  EXPECT_EQ(MessageOf([&] { session_.Connect(); }), "NET: Invalid SID");
  server.ScriptConnectReplies({{TConnectReply::kResend, {}}, {TConnectReply::kResend, {}}});
  session_.Connect();
  session_.Disconnect();
  // The redirect points back at the same port with another service name, so the logon opens one
  // connection for the redirect and one for the session: before + 2.
  server.ScriptConnectReplies(
      {{TConnectReply::kRedirect, "(DESCRIPTION=(ADDRESS=(PROTOCOL=tcp)(HOST=127.0.0.1)(PORT=" +
                                      std::to_string(server.Port()) +
                                      "))(CONNECT_DATA=(SERVICE_NAME=ALTRO)))"}});
  const int before = server.Connections();
  session_.Connect();
  EXPECT_EQ(server.Connections(), before + 2);
  EXPECT_EQ(session_.ExecSQL("begin :Result := USER; end;").AsString(), "SCOTT");
}

TEST_F(NetSessionTest, AClientThatGoesAwayInTheMiddleOfACallLeavesTheServerServing) {
  // The raw channel sends a partial call and drops the connection mid-call. The session that
  // follows must still be served.
  TNetChannel channel;
  channel.Connect("127.0.0.1", transport_.Server()->Port(), "ORCL");
  channel.WriteByte(1);
  channel.WriteRaw("\x06\x05", 2);
  channel.Flush();
  channel.Disconnect();
  session_.Connect();
  EXPECT_EQ(session_.ExecSQL("begin :Result := 'ok'; end;").AsString(), "ok");
}

}  // namespace
}  // namespace calvora
