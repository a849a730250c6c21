// One connection of the test server: the connect negotiation, the logon
// and the calls of docs/net-protocol.md, answered by the SQLite engine.
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "dataaccess/DAError.h"
#include "dataaccess/net/NetLogonCrypto.h"
#include "dataaccess/net/NetProtocol.h"
#include "dataaccess/net/OraNumber.h"
#include "testing/TestListener.h"
#include "testing/net-server/NetServer.h"
#include "testing/net-server/ServerWire.h"
#include "testing/sqlite-engine/NumberBytes.h"

namespace calvora::netserver {

namespace {

namespace np = netproto;
using standin::EngineError;
using standin::Fail;
using standin::Statement;
using standin::Value;

// Serves one accepted client connection of the test server. Serve first runs the packet-level
// connect negotiation, then Requests reads the protocol and data-type messages and loops over
// calls, which Call dispatches by function byte. Each call reads its whole request before Guarded
// runs its body, so an engine error turns into a status reply and the byte stream stays in step.
// LogonUser must come before LogonPassword, because it leaves logonUser_ and a one-time
// sessionKey_ for it. Execute puts prepared statements into cursors_ under ids from nextCursor_,
// and LOB values into locators_, which later Execute, LOB-block and Fetch calls read.
constexpr uint8_t kConnectPacket = 1;

// A LOB value held in memory for the connection. character chooses text or bytes when it is read
// back; only a locator made with a row can be changed by the write and trim blocks.
struct TLocator {
  std::string data;
  bool character = false;
  std::shared_ptr<standin::LobRef> row;  // a locator RETURNING ... INTO gave
};

// executed is set only once a query has run or a ref cursor was opened; Fetch refuses a cursor
// without it.
struct TCursor {
  std::unique_ptr<Statement> statement;
  std::string text;
  bool executed = false;
};

// position is 1-based, and 0 means the bind is matched by name; wanted is the class the client
// asked for, where 0 means the value's own class. values holds one value per iteration, and at
// least one.
struct TBind {
  std::string name;
  int32_t position = 0;
  uint8_t wanted = 0;
  std::vector<np::TValue> values;
};

// bind is the bind's index in the request order, not its index in the statement.
struct TOut {
  uint32_t iteration;
  uint32_t bind;
  np::TValue value;
};

// The protocol byte a server of |version| speaks.
int ProtocolVersionOf(const std::string& version) {
  // Examples: "8.1.7" gives major 8, minor 1 and so 6; "8.0" gives 5; "7.3" gives 4; "9" has no
  // dot, so minor is 0 and major > 8 gives 6.
  const int major = std::atoi(version.c_str());
  const size_t dot = version.find('.');
  const int minor = dot == std::string::npos ? 0 : std::atoi(version.c_str() + dot + 1);
  if (major > 8 || (major == 8 && minor >= 1)) return 6;
  return major == 8 ? 5 : 4;
}

// Integers are encoded straight from their int64; every other kind goes through its decimal text.
std::string NumberBytesOf(const standin::ValueView& v) {
  if (v.kind == Value::kInteger) return Int64ToNumber(v.integer);
  return standin::EncodeNumber(standin::NumberText(v));
}

// Fails with 6502 for any class other than number, and for a decimal that does not fit in int64.
int64_t IntegerOf(const np::TValue& v) {
  if (v.kind != np::kNumber) Fail(6502);
  int64_t out = 0;
  if (!standin::DecimalToInt64(standin::DecodeNumber(v.bytes), out)) Fail(6502);
  return out;
}

class TConnection {
 public:
  // The capture callback passes each byte the wire sends or receives on to the server.
  TConnection(TNetServer& server, std::unique_ptr<TWinSocket> socket)
      : server_(server),
        wire_(std::move(socket), server.Stopping(),
              [&server](std::string_view bytes) { server.Capture(bytes); }) {}

  // A connection that ends without a logoff still releases its engine session here.
  ~TConnection() {
    if (session_) session_->Abort();
  }

  // The TClientBreak handler is only reached by a break during the protocol or data-type
  // negotiation, since the call loop answers breaks itself; Close runs after a normal return and
  // after either handler.
  void Serve() {
    try {
      if (!Negotiate()) return;
      Requests();
    } catch (const std::exception&) {
      // The client went away or broke the protocol: this connection ends.
    } catch (const TClientBreak&) {
      // A break before the logon was through: nothing to cancel, it ends.
    }
    wire_.Close();
  }

 private:
  // The connect negotiation; false when the connection ends with it.
  bool Negotiate() {
    // Only a resend reply goes around again, to read the client's next connect packet; every other
    // reply ends the negotiation.
    for (;;) {
      std::string packet = wire_.ReceivePacket();
      // Anything other than a connect packet of at least 34 bytes ends the connection without a
      // reply.
      if (packet[4] != static_cast<char>(kConnectPacket) || packet.size() < 34) return false;
      // The server picks each reply, so a test can make the same client see a refusal, a redirect
      // or a resend.
      TConnectReply reply = server_.NextConnectReply();
      switch (reply.kind) {
        case TConnectReply::kAccept:
          wire_.SendPacket(
              testing::NetPacket(2, std::string("\x01\x33\x00\x00\x08\x00\x7f\xff", 8)));
          return true;
        case TConnectReply::kRefuse:
          wire_.SendPacket(testing::NetPacket(4, std::string("\x01\x01\x00\x00", 4)));
          return false;
        case TConnectReply::kRedirect:
          wire_.SendPacket(testing::NetRedirectPacket(reply.descriptor));
          return false;
        case TConnectReply::kResend:
          // An empty packet of type 11 asks the client to send its connect packet again.
          wire_.SendPacket(testing::NetPacket(11, {}));
          continue;
      }
    }
  }

  void Requests() {
    // The first two data messages must be the protocol and the data-type messages, in that order;
    // anything else ends the connection quietly.
    if (wire_.ReadByte() != np::kProtocolMessage) return;
    NegotiateProtocol();
    if (wire_.ReadByte() != np::kDataTypeMessage) return;
    NegotiateDataTypes();
    for (;;) {
      try {
        // A data-type message can come again between calls and is answered as the first one was.
        const uint8_t first = wire_.ReadByte();
        if (first == np::kDataTypeMessage) {
          NegotiateDataTypes();
          continue;
        }
        if (first != np::kCallStart) return;
        const uint8_t function = wire_.ReadByte();
        // The byte after the function byte is read and not used.
        wire_.ReadByte();
        if (!Call(function)) return;
      } catch (const TClientBreak&) {
        AnswerBreak();
      }
    }
  }

  // Sends marker 1, throws away packets until the client's reset marker, sends marker 2, then
  // reports error 1013 on cursor 0.
  void AnswerBreak() {
    wire_.SendMarker(1);
    wire_.AwaitReset();
    wire_.SendMarker(2);
    ReplyError(0, EngineError(1013, standin::OraMessage(1013)));
  }

  void NegotiateProtocol() {
    wire_.ReadText(16);  // the versions the client speaks
    wire_.ReadText(64);  // its banner
    const TServerOptions& o = server_.Options();
    // A protocol version set in the options wins over the one derived from the version text.
    protocolVersion_ = o.protocolVersion ? o.protocolVersion : ProtocolVersionOf(o.version);
    wire_.WriteByte(np::kProtocolMessage);
    wire_.WriteByte(static_cast<uint8_t>(protocolVersion_));
    wire_.WriteByte(0);
    // 12 bytes: the 11 characters of the banner and its terminating NUL.
    wire_.WriteRaw("CALVORA_TTC", 12);
    // The charset id goes low byte first.
    wire_.WriteFixed16(static_cast<uint16_t>(o.charsetId), true);
    wire_.WriteByte(0);
    wire_.WriteFixed16(0, true);  // no entries to skip
    // Version 5 adds one more zero word and version 6 adds two; for example "8.1.7" gives 6 and
    // both are sent.
    if (protocolVersion_ > 4) wire_.WriteFixed16(0, false);
    if (protocolVersion_ > 5) wire_.WriteFixed16(0, false);
    wire_.Flush();
  }

  // The client's data-type request is read and thrown away; only its fixed markers are checked,
  // and the reply is always the same three bytes.
  void NegotiateDataTypes() {
    wire_.ReadWord();
    wire_.ReadWord();
    if (wire_.ReadByte() != 2) np::Violation();
    // From version 6 on, a 21-byte flag block comes before the table, framed by a 21 before it and
    // the bytes 1 and 2 after it.
    if (protocolVersion_ >= 6) {
      if (wire_.ReadByte() != 21) np::Violation();
      char flags[21];
      wire_.ReadRaw(flags, sizeof flags);
      if (wire_.ReadByte() != 1 || wire_.ReadByte() != 2) np::Violation();
    }
    char table[685];
    wire_.ReadRaw(table, sizeof table);
    wire_.WriteByte(np::kDataTypeMessage);
    wire_.WriteByte(0);
    wire_.WriteByte(0);
    wire_.Flush();
  }

  // Fields the logon calls carry; the server reads past them and does not use them.
  void ReadClientFacts() {
    np::ReadCounted(wire_);
    np::ReadCounted(wire_);
    np::ReadCounted(wire_);
    wire_.ReadInt32();
    np::ReadCounted(wire_);
    np::ReadCounted(wire_);
  }

  void ReplyError(int32_t cursor, const EngineError& e) {
    wire_.WriteByte(np::kStatus);
    wire_.WriteInt(cursor);
    wire_.WriteInt(e.Code());
    wire_.WriteBytes(e.what());
    wire_.Flush();
  }

  void ReplyDone() {
    wire_.WriteByte(np::kEndOfCall);
    wire_.Flush();
  }

  // Fails with 1012 when there is no session or when the session has logged off.
  standin::Session& LoggedOn() {
    if (!session_ || !session_->LoggedOn()) Fail(1012);
    return *session_;
  }

  // One call; false when the connection must end.
  bool Call(uint8_t function) {
    switch (function) {
      case np::kLogonUser:
        return LogonUser();
      case np::kLogonPassword:
        return LogonPassword();
      case np::kExecute:
        return Execute();
      case np::kFetch:
        return Fetch();
      case np::kCommit:
      case np::kRollback:
      case np::kLogoff:
        return Guarded(0, [&] {
          LoggedOn();
          if (function == np::kCommit)
            session_->Commit();
          else if (function == np::kRollback)
            session_->Rollback();
          else
            session_->Logoff();
          ReplyDone();
        });
      default:
        return false;
    }
  }

  // Runs a call whose request has been read whole: a server error becomes
  // the reply, and a fatal one ends the connection.
  template <typename Body>
  bool Guarded(int32_t cursor, Body&& body, std::function<void()> beforeError = nullptr) {
    // ServerCall comes before the body: it may set fatal, throw an EngineError, or both, and so
    // stand in for a failing server.
    bool fatal = false;
    try {
      server_.ServerCall(fatal);
      // Only EngineError is caught here; any other exception goes up to Serve and ends the
      // connection.
      body();
      return true;
    } catch (const EngineError& e) {
      // beforeError writes extra reply parts, such as cursor facts, ahead of the status message.
      if (beforeError) beforeError();
      ReplyError(cursor, e);
    }
    // A fatal error still sends its reply first, then drops the session and ends the connection.
    if (fatal && session_) session_->Abort();
    return !fatal;
  }

  // Not guarded, so injected server failures never hit it; an error becomes a status on cursor 0
  // and the connection always goes on.
  bool LogonUser() {
    const std::string user = np::ReadCounted(wire_);
    const int32_t mode = wire_.ReadInt32();
    ReadClientFacts();
    try {
      // Either of the mode bits 8 or 16 fails with 1031.
      if (mode & (8 | 16)) Fail(1031);
      std::optional<std::string> stored =
          standin::AccountPassword(server_.EngineSettings(), server_.Options().database, user);
      // An unknown user gets a key block all the same, and fails later.
      const std::string key = stored ? NetKeyBlockKey(user, *stored) : NetRandomBytes(16);
      // logonUser_ and a new sessionKey_ are set for unknown users too, so the reply has the same
      // shape as for a known one.
      logonUser_ = user;
      sessionKey_ = NetRandomBytes(kNetKeyBlockSize);
      const std::string block = NetSealKeyBlock(key, sessionKey_);
      wire_.WriteByte(np::kKeyBlock);
      wire_.WriteInt(kNetKeyScheme);
      wire_.WriteByte(static_cast<uint8_t>(block.size()));
      wire_.WriteRaw(block.data(), block.size());
      ReplyDone();
    } catch (const EngineError& e) {
      ReplyError(0, e);
    }
    return true;
  }

  // The session key from LogonUser is used once: it is cleared whatever the result, so another
  // attempt needs another LogonUser.
  bool LogonPassword() {
    const std::string user = np::ReadCounted(wire_);
    const std::string protectedPassword = np::ReadCounted(wire_);
    ReadClientFacts();
    return Guarded(0, [&] {
      // A second logon on a connection that is already logged on fails with 24309.
      if (session_ && session_->LoggedOn()) Fail(24309);
      std::optional<std::string> password;
      if (!sessionKey_.empty() && user == logonUser_)
        password = NetUnprotectPassword(sessionKey_, user, protectedPassword);
      sessionKey_.clear();
      // No key, a different user than in LogonUser, or a password that cannot be unprotected all
      // fail with 1017.
      if (!password) Fail(1017);
      session_ = standin::Session::Logon(server_.EngineSettings(), server_.Options().database, user,
                                         *password);
      ReplyDone();
    });
  }

  // ----------------------------------------------------------- values

  Value FromWire(const np::TValue& v) {
    switch (v.kind) {
      case np::kNumber:
        return Value::Decimal(standin::DecodeNumber(v.bytes));
      case np::kText:
        return Value::Text(v.bytes);
      case np::kRaw:
        return Value::Bytes(v.bytes);
      case np::kDate:
        return Value::Date(
            standin::DateOfBytes(reinterpret_cast<const unsigned char*>(v.bytes.data())));
      case np::kLocator: {
        const TLocator& l = Locator(v.bytes);
        return l.character ? Value::Text(l.data) : Value::Bytes(l.data);
      }
      default:
        return Value::Null();
    }
  }

  // An id this connection never handed out fails with 22275.
  TLocator& Locator(const std::string& id) {
    auto found = locators_.find(id);
    if (found == locators_.end()) Fail(22275);
    return found->second;
  }

  // The id is the 8 raw bytes of a counter in host byte order. Ids are never reused, and locators
  // stay until the connection ends.
  std::string NewLocator(TLocator locator) {
    const uint64_t n = nextLocator_++;
    std::string id(reinterpret_cast<const char*>(&n), sizeof n);
    locators_[id] = std::move(locator);
    return id;
  }

  // |v| in the class the client asked for (its own when none).
  std::pair<uint8_t, std::string> ToWire(const standin::ValueView& v, uint8_t wanted,
                                         std::string_view dateFormat, bool characterLob,
                                         const standin::LobRef* row = nullptr) {
    // A null value is sent as null whatever class was asked for.
    if (v.IsNull()) return {np::kNull, {}};
    // With no class asked for, text maps to text, bytes to raw, dates to date, and every other
    // kind to number.
    if (wanted == 0) {
      switch (v.kind) {
        case Value::kText:
          wanted = np::kText;
          break;
        case Value::kBytes:
          wanted = np::kRaw;
          break;
        case Value::kDate:
          wanted = np::kDate;
          break;
        default:
          wanted = np::kNumber;
      }
    }
    switch (wanted) {
      case np::kNumber:
        return {np::kNumber, NumberBytesOf(v)};
      case np::kText:
        return {np::kText, standin::ValueText(v, dateFormat)};
      case np::kRaw:
        // Raw can only be made from text or bytes; any other kind fails with 932.
        if (v.kind != Value::kText && v.kind != Value::kBytes) Fail(932);
        return {np::kRaw, std::string(v.text)};
      case np::kDate: {
        std::string bytes(7, '\0');
        standin::DateToBytes(standin::DateOf(v, dateFormat),
                             reinterpret_cast<unsigned char*>(bytes.data()));
        return {np::kDate, std::move(bytes)};
      }
      // For an out bind (row given) the character flag follows the value's kind. For a fetched
      // column it is characterLob, which Fetch sets for CLOB columns. Such a locator has no row,
      // so the write and trim blocks refuse it.
      case np::kLocator: {
        TLocator l;
        l.data = v.kind == Value::kText || v.kind == Value::kBytes
                     ? std::string(v.text)
                     : standin::ValueText(v, dateFormat);
        l.character = row ? v.kind == Value::kText : characterLob;
        if (row) l.row = std::make_shared<standin::LobRef>(*row);
        return {np::kLocator, NewLocator(std::move(l))};
      }
      default:
        // Any class not handled above fails with 932.
        Fail(932);
    }
  }

  np::TValue Out(std::pair<uint8_t, std::string> v) {
    np::TValue out;
    out.kind = v.first;
    out.bytes = std::move(v.second);
    return out;
  }

  static std::vector<np::TColumn> ColumnsOf(const Statement& s) {
    std::vector<np::TColumn> columns;
    for (const standin::ColumnDesc& d : s.Columns())
      columns.push_back({d.name, d.type, d.size, d.precision, d.scale, d.nullable});
    return columns;
  }

  void WriteColumns(const std::vector<np::TColumn>& columns) {
    wire_.WriteInt(static_cast<int64_t>(columns.size()));
    for (const np::TColumn& c : columns) {
      np::WriteCounted(wire_, c.name);
      wire_.WriteInt(c.type);
      wire_.WriteInt(c.size);
      wire_.WriteInt(c.precision);
      wire_.WriteInt(c.scale);
      wire_.WriteByte(c.nullable ? 1 : 0);
    }
  }

  // Rows are capped at 0x7FFFFFFF, so a count of 3,000,000,000 is reported as 2147483647.
  void WriteFacts(int32_t cursor, int functionCode, uint64_t rows, int offset) {
    wire_.WriteByte(np::kCursorFacts);
    wire_.WriteInt(cursor);
    wire_.WriteInt(functionCode);
    wire_.WriteInt(static_cast<int64_t>(std::min<uint64_t>(rows, 0x7FFFFFFF)));
    wire_.WriteInt(offset);
  }

  // ----------------------------------------------------------- execute

  bool Execute() {
    // Cursors listed for closing are dropped first; an id that is not open is ignored.
    const int32_t closes = np::ReadCount(wire_, 1 << 20);
    for (int32_t k = 0; k < closes; ++k)
      cursors_.erase(wire_.ReadInt32());
    int32_t cursorId = wire_.ReadInt32();
    const uint32_t mode = static_cast<uint32_t>(wire_.ReadInt32());
    const int32_t iterations = wire_.ReadInt32();
    if (iterations < 0) np::Violation();
    const std::string text = np::ReadCounted(wire_);
    // At most 4096 binds; each one brings max(iterations, 1) values, so a query with 0 iterations
    // still has a value for iteration 0.
    std::vector<TBind> binds(static_cast<size_t>(np::ReadCount(wire_, 4096)));
    for (TBind& b : binds) {
      b.name = np::ReadCounted(wire_);
      b.position = wire_.ReadInt32();
      b.wanted = wire_.ReadByte();
      if (b.wanted > np::kLastClass) np::Violation();
      for (int32_t i = 0; i < std::max(iterations, 1); ++i)
        b.values.push_back(np::ReadValue(wire_));
    }
    int functionCode = 0;
    int offset = 0;
    // The whole request has been read at this point. functionCode and offset are captured by
    // reference, so the facts that beforeError writes before the status show how far the call got.
    return Guarded(
        cursorId,
        [&] {
          standin::Session& session = LoggedOn();
          // The LOB blocks are matched by exact text and answered from the locators; they are
          // never prepared.
          for (const char* block :
               {np::kLobLengthBlock, np::kLobReadBlock, np::kLobWriteBlock, np::kLobTrimBlock})
            if (text == block) return RunLobBlock(text, binds);
          auto found = cursors_.find(cursorId);
          // The same cursor id with the same text reuses the prepared statement; new text drops
          // the old cursor and prepares under a fresh id, which reaches the client in the facts.
          if (found == cursors_.end() || found->second.text != text) {
            if (found != cursors_.end()) cursors_.erase(found);
            TCursor cursor;
            try {
              cursor.statement = session.Prepare(text);
            } catch (const EngineError& e) {
              // A parse error reports its offset with cursor 0, because no cursor was kept.
              offset = e.Offset();
              cursorId = 0;
              throw;
            }
            cursor.text = text;
            cursorId = nextCursor_++;
            found = cursors_.emplace(cursorId, std::move(cursor)).first;
          }
          RunStatement(cursorId, found->second, mode, iterations, binds, functionCode);
        },
        [&] { WriteFacts(cursorId, functionCode, 0, offset); });
  }

  void RunStatement(int32_t cursorId, TCursor& cursor, uint32_t mode, int32_t iterations,
                    const std::vector<TBind>& binds, int& functionCode) {
    Statement& s = *cursor.statement;
    functionCode = s.Info().functionCode;
    const bool query = s.Info().kind == standin::StatementKind::kQuery;
    const auto& names = s.BindNames();
    std::vector<const TBind*> byIndex(names.size(), nullptr);
    std::vector<size_t> indexOf(binds.size());
    for (size_t k = 0; k < binds.size(); ++k) {
      const TBind& b = binds[k];
      // Example: position 2 maps to statement index 1; position 0 looks the name up. An index
      // outside the statement's binds fails with 1036; when two binds hit the same index, the
      // later one wins.
      const int index = b.position ? b.position - 1 : s.BindIndex(b.name);
      if (index < 0 || static_cast<size_t>(index) >= names.size()) Fail(1036);
      byIndex[static_cast<size_t>(index)] = &b;
      indexOf[k] = static_cast<size_t>(index);
    }
    // Cleared before running, so a cursor whose run fails cannot be fetched.
    cursor.executed = false;
    // Describe-only sends the columns of a query and facts with no rows, and does not check binds
    // or execute.
    if (mode & np::kDescribeOnly) {
      if (query) {
        wire_.WriteByte(np::kColumns);
        WriteColumns(ColumnsOf(s));
      }
      WriteFacts(cursorId, functionCode, 0, 0);
      return ReplyDone();
    }
    // Each bind the statement has needs a client bind, else it fails with 1008.
    for (const TBind* b : byIndex)
      if (!b) Fail(1008);
    // A statement that is not a query and has zero iterations fails with 24333; a query always
    // runs once, with iteration 0.
    if (!query && iterations == 0) Fail(24333);
    const std::string dateFormat = LoggedOn().Nls("NLS_DATE_FORMAT");
    auto bindIteration = [&](int32_t i) {
      for (size_t index = 0; index < byIndex.size(); ++index) {
        const TBind& b = *byIndex[index];
        // Output-only binds and cursor binds go in as Null, since their value comes back from the
        // engine.
        s.Bind(index, s.OutputOnly(index) || b.wanted == np::kCursor
                          ? Value::Null()
                          : FromWire(b.values[static_cast<size_t>(i)]));
      }
    };
    uint64_t rows = 0;
    std::vector<TOut> outs;
    // A query executes once and streams its rows, which Fetch then reads; row counts and outs stay
    // empty for it.
    if (query) {
      bindIteration(0);
      s.Execute(/*streamRows=*/true);
      cursor.executed = true;
    } else {
      for (int32_t i = 0; i < iterations; ++i) {
        bindIteration(i);
        s.Execute();
        rows += s.RowsProcessed();
        for (size_t k = 0; k < binds.size(); ++k) {
          const size_t index = indexOf[k];
          // A ref cursor the statement opened becomes a new cursor, already executed, whose id and
          // column descriptions go back as the out value.
          if (binds[k].wanted == np::kCursor) {
            std::unique_ptr<Statement> opened = s.TakeCursor(index);
            if (!opened) continue;
            TCursor c;
            c.text = opened->Text();
            c.statement = std::move(opened);
            c.executed = true;
            np::TValue v;
            v.kind = np::kCursor;
            v.cursor = nextCursor_++;
            v.columns = ColumnsOf(*c.statement);
            cursors_.emplace(v.cursor, std::move(c));
            outs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(k), std::move(v)});
            continue;
          }
          const Value* v = s.OutValue(index);
          // Only binds the engine gave a value for, and for which the client asked a class, come
          // back.
          if (!v || binds[k].wanted == 0) continue;
          outs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(k),
                          Out(ToWire(*v, binds[k].wanted, dateFormat, false, s.OutLob(index)))});
        }
      }
      // Runs only after every iteration succeeded; an error in any iteration goes to Guarded and
      // skips the commit.
      if (mode & np::kCommitOnSuccess) LoggedOn().Commit();
    }
    // The reply order is columns (queries only), facts, outs, warning, and then end of call.
    if (query) {
      wire_.WriteByte(np::kColumns);
      WriteColumns(ColumnsOf(s));
    }
    WriteFacts(cursorId, functionCode, rows, 0);
    WriteOuts(outs);
    if (s.Warning()) {
      wire_.WriteByte(np::kWarning);
      wire_.WriteInt(s.Warning());
      wire_.WriteInt(1);
      wire_.WriteInt(0);
      wire_.WriteBytes(standin::OraMessage(s.Warning()));
    }
    ReplyDone();
  }

  // Nothing is written when there are no outs. A cursor out carries its id and columns; any other
  // out is a plain value.
  void WriteOuts(const std::vector<TOut>& outs) {
    if (outs.empty()) return;
    wire_.WriteByte(np::kOutBinds);
    wire_.WriteInt(static_cast<int64_t>(outs.size()));
    for (const TOut& out : outs) {
      wire_.WriteInt(out.iteration);
      wire_.WriteInt(out.bind);
      if (out.value.kind == np::kCursor) {
        wire_.WriteByte(np::kCursor);
        wire_.WriteInt(out.value.cursor);
        WriteColumns(out.value.columns);
      } else {
        np::WriteValue(wire_, out.value.kind, out.value.bytes);
      }
    }
  }

  // The LOB blocks, answered from the locators.
  void RunLobBlock(const std::string& text, const std::vector<TBind>& binds) {
    auto value = [&](size_t k) -> const np::TValue& {
      if (k >= binds.size() || binds[k].values.empty()) Fail(1008);
      return binds[k].values[0];
    };
    auto writable = [&](TLocator& l) {
      if (!l.row)
        Fail(3001,
             "changing a LOB through a fetched locator (change the locator RETURNING ... INTO "
             "gives)");
    };
    auto store = [&](const TLocator& l) {
      LoggedOn().WriteLob(*l.row, l.character ? Value::Text(l.data) : Value::Bytes(l.data));
    };
    std::vector<TOut> outs;
    // Length block: the locator is in bind 1, and its length goes back as out bind 0.
    if (text == np::kLobLengthBlock) {
      const TLocator& l = Locator(value(1).bytes);
      outs.push_back({0, 0,
                      Out(ToWire(Value::Integer(static_cast<int64_t>(l.data.size())), np::kNumber,
                                 {}, false))});
    } else if (text == np::kLobReadBlock) {
      const TLocator& l = Locator(value(0).bytes);
      const int64_t amount = IntegerOf(value(1));
      const int64_t offset = IntegerOf(value(2));
      // Amount must be within 1..kLobPiece and the offset 1-based. Example: for "abcdef", amount 4
      // at offset 3 gives "cdef" and 4; amount 10 at offset 5 gives "ef" and 2; offset 7 fails
      // with 1403.
      if (amount < 1 || amount > np::kLobPiece || offset < 1) Fail(21560);
      if (static_cast<uint64_t>(offset - 1) >= l.data.size()) Fail(1403);
      const std::string piece =
          l.data.substr(static_cast<size_t>(offset - 1), static_cast<size_t>(amount));
      outs.push_back({0, 1,
                      Out(ToWire(Value::Integer(static_cast<int64_t>(piece.size())), np::kNumber,
                                 {}, false))});
      np::TValue data;
      // The piece comes back as raw only when bind 3 asked for raw; otherwise it comes back as
      // text.
      data.kind = binds.size() > 3 && binds[3].wanted == np::kRaw ? np::kRaw : np::kText;
      data.bytes = piece;
      outs.push_back({0, 3, std::move(data)});
    } else if (text == np::kLobWriteBlock) {
      TLocator& l = Locator(value(0).bytes);
      writable(l);
      const int64_t amount = IntegerOf(value(1));
      const int64_t offset = IntegerOf(value(2));
      const std::string& data = value(3).bytes;
      // Amount may not exceed the data given. Example: "abc" with "xy" at offset 6 pads to "abc  "
      // with spaces (zero bytes for binary), then grows to 7 and gives "abc  xy".
      if (amount < 1 || offset < 1 || static_cast<uint64_t>(amount) > data.size()) Fail(21560);
      const size_t start = static_cast<size_t>(offset - 1);
      const size_t n = static_cast<size_t>(amount);
      if (l.data.size() < start) l.data.resize(start, l.character ? ' ' : '\0');
      if (l.data.size() < start + n) l.data.resize(start + n);
      std::memcpy(&l.data[start], data.data(), n);
      // The whole changed content is written back to the row the locator came from.
      store(l);
    } else {
      TLocator& l = Locator(value(0).bytes);
      writable(l);
      const int64_t length = IntegerOf(value(1));
      // The new length must lie between 0 and the current length, else it fails with 22926.
      if (length < 0 || static_cast<uint64_t>(length) > l.data.size()) Fail(22926);
      l.data.resize(static_cast<size_t>(length));
      store(l);
    }
    // Each LOB block reports function code 34 and one row on cursor 0.
    WriteFacts(0, 34, 1, 0);
    WriteOuts(outs);
    ReplyDone();
  }

  // ----------------------------------------------------------- fetch

  bool Fetch() {
    const int32_t cursorId = wire_.ReadInt32();
    const int32_t rows = wire_.ReadInt32();
    // At most 1000 classes, one per leading column; class 0 leaves that column out, and columns
    // past the list are not sent.
    std::vector<uint8_t> classes(static_cast<size_t>(np::ReadCount(wire_, 1000)));
    for (uint8_t& c : classes) {
      c = wire_.ReadByte();
      if (c > np::kLastClass) np::Violation();
    }
    return Guarded(cursorId, [&] {
      LoggedOn();
      auto found = cursors_.find(cursorId);
      // A negative row count, or a cursor that is unknown or not executed, fails with 1002; more
      // classes than columns fails with 1007.
      if (found == cursors_.end() || !found->second.executed || rows < 0) Fail(1002);
      Statement& statement = *found->second.statement;
      if (classes.size() > statement.Columns().size()) Fail(1007);
      // A row goes out whole or not at all: a value that cannot be converted
      // ends the fetch with its error after the rows before it.
      struct Sink : Statement::RowSink {
        TConnection& connection;
        const std::vector<uint8_t>& classes;
        const std::vector<standin::ColumnDesc>& columns;
        std::vector<std::pair<uint8_t, std::string>> values;
        size_t rows = 0;
        Sink(TConnection& c, const std::vector<uint8_t>& k, const Statement& s)
            : connection(c), classes(k), columns(s.Columns()) {}
        // format is the date format the engine passes for the row; a CLOB column asked as a
        // locator becomes a character locator.
        void Take(const standin::ValueView* row, std::string_view format) override {
          const size_t start = values.size();
          try {
            for (size_t c = 0; c < classes.size(); ++c)
              if (classes[c] != 0)
                values.push_back(connection.ToWire(row[c], classes[c], format,
                                                   columns[c].type == standin::kClob));
          } catch (...) {
            // The failed row's values are dropped, so the rows before it can still be sent.
            values.resize(start);
            throw;
          }
          ++rows;
        }
      } sink(*this, classes, statement);
      auto send = [&] {
        wire_.WriteByte(np::kRows);
        wire_.WriteInt(static_cast<int64_t>(sink.rows));
        for (const auto& [kind, bytes] : sink.values)
          np::WriteValue(wire_, kind, bytes);
      };
      try {
        statement.FetchRows(static_cast<size_t>(rows), sink);
      } catch (const EngineError&) {
        if (sink.rows > 0) send();
        throw;
      }
      send();
      // The end-of-data marker tells the client the cursor has no more rows.
      if (!statement.MoreRows()) wire_.WriteByte(np::kEndOfData);
      ReplyDone();
    });
  }

  TNetServer& server_;
  TServerWire wire_;
  // Stays 6 until NegotiateProtocol sets it.
  int protocolVersion_ = 6;
  std::shared_ptr<standin::Session> session_;
  std::string logonUser_, sessionKey_;
  // Ids come from nextCursor_, starting at 1; 0 means no cursor in replies.
  std::map<int32_t, TCursor> cursors_;
  int32_t nextCursor_ = 1;
  std::unordered_map<std::string, TLocator> locators_;
  uint64_t nextLocator_ = 1;
};

}  // namespace

// Serves the connection on the calling thread until it ends; the temporary TConnection then aborts
// a session that is still open.
void ServeConnection(TNetServer& server, std::unique_ptr<TWinSocket> socket) {
  TConnection(server, std::move(socket)).Serve();
}

}  // namespace calvora::netserver
