/*
 * Serves the OCI entry points by talking to the database server directly over a network channel.
 * NetEntryPoints copies a given table and swaps in these routines, and InstallNetClient makes that
 * table current and creates an environment and an error handle through it. Every handle given out
 * is a THandle subclass recorded in a process-wide registry, so each entry point looks up its
 * pointers by address and type and answers OCI_INVALID_HANDLE for anything not found. A service
 * context owns a shared TLink holding the channel and what logon negotiated. Statements keep the
 * link of their last execute, so fetches and queued cursor closes go to that same channel. Most
 * routines run inside Run, which turns a thrown error into OCI_ERROR plus a code and text on the
 * error handle, and NetErrorGet later reads that record.
 */
#include "dataaccess/net/NetClient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "dataaccess/net/NetChannel.h"
#include "dataaccess/net/NetError.h"
#include "dataaccess/net/NetLogonCrypto.h"
#include "dataaccess/net/NetProtocol.h"
#include "dataaccess/net/OraNumber.h"
#include "dataaccess/oci/OciBuffers.h"
#include "platform/Bytes.h"
#include "platform/Process.h"

namespace calvora {

using namespace oci;
namespace np = netproto;

namespace {

// Milliseconds given to TNetRound for a logon and for a character set renegotiation. It is atomic
// so that SetNetLogonTimeout can store it while another thread reads it, with no lock.
std::atomic<int> logonTimeout{30000};

// An error the server would give, raised by the routines themselves.
class ENetOra : public EDBError {
 public:
  // The text goes in whole, already prefixed by Fail, and the code becomes the error code that Run
  // copies into the error record.
  ENetOra(int code, const std::string& text) : EDBError(text, code) {}
};

// Pads the number to five digits after the prefix: 1722 gives "ORA-01722" and 24315 gives
// "ORA-24315". A number that is already five digits or longer is kept as it is.
std::string OraText5(int code) {
  std::string digits = std::to_string(code);
  return "ORA-" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

// Always throws. Callers such as ClassOf rely on this and end their switch with a call to Fail,
// with no return after it.
[[noreturn]] void Fail(int code, const std::string& text) {
  throw ENetOra(code, OraText5(code) + ": " + text);
}

// ------------------------------------------------------------- handles

struct THandle {
  // The type is the OCI handle or descriptor type code. Find compares it, so a pointer of one kind
  // is refused where another kind is asked for. The virtual destructor lets Destroy delete any
  // handle through a THandle pointer.
  explicit THandle(ub4 t) : type(t) {}
  virtual ~THandle() = default;
  ub4 type;
};

// Holds the outcome of the last routine run with this handle. Code 0 means no error, and
// NetErrorGet then answers no data.
struct TError : THandle {
  TError() : THandle(OCI_HTYPE_ERROR) {}
  int code = 0;
  std::string text;
};

// The connect string stored by NetServerAttach. Nothing is parsed until Logon hands it to
// TNetAddress::Parse.
struct TServerHandle : THandle {
  TServerHandle() : THandle(OCI_HTYPE_SERVER) {}
  std::string server;
};

// Set through NetAttrSet and read only when Logon runs. Both are sent in the two logon phases.
struct TSessionHandle : THandle {
  TSessionHandle() : THandle(OCI_HTYPE_SESSION) {}
  std::string user, password;
};

// One logged-on connection: the channel and what the logon learnt.
struct TLink {
  TNetChannel channel;
  int protocolVersion = 0;  // the server's byte: 4, 5 or 6
  int serverVersion = 0;    // 7230, 8030 or 8100
  // Learnt from the protocol reply. clientCharsetId 0 means that the server's id is taken at
  // logon.
  int serverCharsetId = 0;
  int clientCharsetId = 0;
  // Stays at 2000 until negotiation. It becomes 4000 when serverVersion is above 7999, so from
  // 8030 on.
  int longestCharValue = 2000;
  // Cleared at the start of every logon. Only a key block record in the user phase may fill it,
  // and only once.
  std::string keyBlock;
  // True only after both logon phases succeed. Connected() also requires the channel itself to
  // report a connection.
  bool connected = false;
  // Guards pendingCloses only, so a statement freed on one thread can queue its cursor while
  // another thread holds the link.
  std::mutex closeMutex;
  std::vector<int32_t> pendingCloses;  // server cursors of freed statements

  // Cursor 0 means the statement never got a server cursor, so there is nothing to close.
  void CloseLater(int32_t cursor) {
    if (cursor == 0) return;
    std::lock_guard<std::mutex> lock(closeMutex);
    pendingCloses.push_back(cursor);
  }
  // Empties the queue under the lock and hands it over. ExecuteOnServer writes these ids at the
  // head of the next execute request on this link.
  std::vector<int32_t> TakeCloses() {
    std::lock_guard<std::mutex> lock(closeMutex);
    return std::exchange(pendingCloses, {});
  }
};

}  // namespace

// The service context of the transport.
class TNetConnection : public THandle {
 public:
  // Every service context gets its own link when it is built, so svc->link is dereferenced without
  // a check throughout.
  TNetConnection() : THandle(OCI_HTYPE_SVCCTX), link(std::make_shared<TLink>()) {}
  // Borrowed pointers to registered handles, set through NetAttrSet. NetSessionBegin fills session
  // when none is set. A null server makes Logon parse an empty string.
  TServerHandle* server = nullptr;
  TSessionHandle* session = nullptr;
  // Shared with the statements executed on this context, so it can outlive the context itself.
  std::shared_ptr<TLink> link;
};

namespace {

// A bind or define: where the program's buffers are.
struct TBuffer : THandle {
  explicit TBuffer(ub4 t) : THandle(t) {}
  std::string name;  // binds by name, as written
  // Zero for binds by name. Binds by position and defines carry the 1-based column or placeholder
  // number.
  ub4 position = 0;
  // These point into the program's memory and are never owned or freed here.
  char* value = nullptr;
  sb4 size = 0;
  ub2 dataType = 0;
  sb2* indicator = nullptr;
  ub2* length = nullptr;
  ub2* returnCode = nullptr;
  // A skip of 0 means the elements lie packed at their own size, as Value and At compute it.
  ub4 valueSkip = 0, indicatorSkip = 0, lengthSkip = 0, returnCodeSkip = 0;
  // Set by OCI_DATA_AT_EXEC. NetStmtExecute then answers OCI_NEED_DATA before sending anything.
  bool atExec = false;

  // The address of element i, stepping by valueSkip or else by size. With size 20 and no skip,
  // element 3 lies at value+60; with valueSkip 64 it lies at value+192. A negative size steps by
  // 0, so every element maps to the first.
  char* Value(ub4 i) const {
    return value ? value + i * (valueSkip ? valueSkip : static_cast<ub4>(std::max<sb4>(size, 0)))
                 : nullptr;
  }
  // The same stepping for indicators, lengths and return codes, with sizeof(T) as the default. For
  // ub2 lengths with no skip, element 2 lies 4 bytes past the base. A null base gives null, so
  // callers can test for an absent array.
  template <typename T>
  static T* At(T* base, ub4 skip, ub4 i) {
    return base
               ? reinterpret_cast<T*>(reinterpret_cast<char*>(base) + i * (skip ? skip : sizeof(T)))
               : nullptr;
  }
  sb2* Indicator(ub4 i) const { return At(indicator, indicatorSkip, i); }
  ub2* Length(ub4 i) const { return At(length, lengthSkip, i); }
  ub2* ReturnCode(ub4 i) const { return At(returnCode, returnCodeSkip, i); }
};

// Holds a copy of one described column, made by NetParamGet. The statement's params vector owns
// it.
struct TParam : THandle {
  TParam() : THandle(OCI_DTYPE_PARAM) {}
  np::TColumn column;
};

// initialized becomes true only when PutValue fills the locator from a value the server sent.
// character selects text rather than raw transfers in NetLobRead and NetLobWrite.
struct TLob : THandle {
  TLob() : THandle(OCI_DTYPE_LOB) {}
  bool initialized = false;
  bool character = false;
  std::string id;  // the server's locator
};

// Rowid and snapshot descriptors, which carry nothing but their type.
struct TPlain : THandle {
  using THandle::THandle;
};

}  // namespace

class TNetStatement : public THandle {
 public:
  TNetStatement() : THandle(OCI_HTYPE_STMT) {}
  // Kept cut at the first NUL and right-trimmed by NetStmtPrepare. It is sent in full with every
  // execute.
  std::string text;
  // Taken from the first word of the text, or 0 when the word is not in the list. A returned ref
  // cursor sets it to OCI_STMT_SELECT.
  ub2 statementType = 0;
  // First guessed from the statement type, then replaced by any nonzero code the server reports
  // after an execute.
  ub2 functionCode = 0;
  std::shared_ptr<TLink> link;  // of the last execute
  int32_t cursor = 0;           // the server's, 0 before the first execute
  std::string cursorText;       // the text the cursor was parsed from
  // Filled from a describe in the execute reply or from a returned ref cursor. Position p is
  // columns[p-1].
  std::vector<np::TColumn> columns;
  // True only after a query ran without describe-only, or after a ref cursor was handed over.
  // NetStmtFetch refuses the statement otherwise.
  bool executed = false;
  bool endOfData = false;
  uint64_t rowsProcessed = 0;  // DML: processed; query: fetched so far
  // The server's offset from the last execute, stored even when that execute failed.
  ub2 parseErrorOffset = 0;
  // Owned here and also registered, so the OCIBind and OCIDefine pointers handed out pass Find
  // until FreeOwned drops them.
  std::vector<std::unique_ptr<TBuffer>> binds, defines;
  std::vector<std::unique_ptr<TParam>> params;

  // Queues the server cursor on the link of the last execute, so the next execute on that link
  // closes it. The link itself is kept. rowsProcessed and endOfData are left for the caller to
  // reset.
  void ForgetCursor() {
    if (link) link->CloseLater(cursor);
    cursor = 0;
    cursorText.clear();
    columns.clear();
    executed = false;
  }
};

namespace {

// Every handle given out, so that a stale or foreign pointer is refused.
struct TRegistry {
  // Keyed by the handle's own address. The value is the same pointer, already typed as THandle.
  std::mutex mutex;
  std::unordered_map<const void*, THandle*> handles;
};

// A function-local static, so it is built on first use under the language's thread-safe
// initialisation.
TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

// Called before a pointer is handed out, so the program can never hold a handle that Find would
// refuse.
void Register(THandle* h) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.handles[h] = h;
}

void Unregister(const THandle* h) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.handles.erase(h);
}

// A null pointer gives null without taking the lock. A known address with the wrong type is
// refused as well: a statement pointer asked for as OCI_HTYPE_BIND gives null.
THandle* Find(const void* p, ub4 type) {
  if (!p) return nullptr;
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto found = r.handles.find(p);
  if (found == r.handles.end() || found->second->type != type) return nullptr;
  return found->second;
}

// The static_cast holds because Find matched the type code and each type code is only ever given
// to one class.
template <typename T>
T* FindAs(const void* p, ub4 type) {
  return static_cast<T*>(Find(p, type));
}

// Unregisters each owned bind, define and param before clearing the vectors that delete them, so
// no registry entry is left pointing at freed memory. An old OCIBind pointer is refused from then
// on.
void FreeOwned(TNetStatement& s) {
  for (auto& b : s.binds)
    Unregister(b.get());
  for (auto& d : s.defines)
    Unregister(d.get());
  for (auto& p : s.params)
    Unregister(p.get());
  s.binds.clear();
  s.defines.clear();
  s.params.clear();
}

// Unregisters first, under the registry lock, so no lookup can find the object while it is being
// taken apart. A statement also frees its owned buffers and queues its cursor to be closed.
void Destroy(THandle* h) {
  Unregister(h);
  if (h->type == OCI_HTYPE_STMT) {
    auto* s = static_cast<TNetStatement*>(h);
    FreeOwned(*s);
    s->ForgetCursor();
  }
  delete h;
}

// ------------------------------------------------------------- errors

void SetError(TError* error, int code, const std::string& text) {
  if (!error) return;
  error->code = code;
  error->text = text;
}

// A failure after logon: a channel that is gone means the connection is.
TNetErrorRecord CallErrorRecord(const std::exception& e) {
  // A channel that reports kNetNotConnected becomes 3114. Every other failure is converted by
  // NetErrorRecord.
  if (auto* net = dynamic_cast<const ENetError*>(&e))
    if (net->ErrorCode() == kNetNotConnected) return {3114, "ORA-03114: not connected to ORACLE"};
  return NetErrorRecord(e);
}

// Runs |body|, turning what it raises into -1 and the error record; the
// entry points the transport does not serve raise through.
template <typename Body>
sword Run(OCIError* errorHandle, Body&& body) {
  // The error handle may be missing or unknown. Then only the OCI_ERROR return tells of a failure.
  TError* error = FindAs<TError>(errorHandle, OCI_HTYPE_ERROR);
  // Cleared first, so a routine that succeeds leaves code 0 behind, which NetErrorGet reports as
  // no data.
  SetError(error, 0, {});
  try {
    return body(error);
  } catch (const ENetOra& e) {
    SetError(error, e.ErrorCode(), e.what());
  } catch (const EConvertError& e) {
    SetError(error, 1722, OraText5(1722) + ": invalid number (" + e.what() + ")");
  } catch (const EDAError&) {
    throw;
  } catch (const std::exception& e) {
    TNetErrorRecord record = CallErrorRecord(e);
    SetError(error, record.code, record.text);
  }
  return OCI_ERROR;
}

// ------------------------------------------------------------- calls

void BeginCall(TNetChannel& channel, uint8_t function) {
  // Every request starts with these three bytes: the call start marker, the function, and a zero.
  channel.WriteByte(np::kCallStart);
  channel.WriteByte(function);
  channel.WriteByte(0);
}

// What a reply brought besides its status.
struct TReply {
  sword status = OCI_SUCCESS;
  // Zero when the reply brought no warning. NetStmtExecute turns a nonzero warning into
  // OCI_SUCCESS_WITH_INFO.
  int warning = 0;
  std::string warningText;
};

// Reads the records of a reply to its end. |extra| takes the records a call
// knows beyond status, end and warning; it returns false for a code it does
// not know. A status with an error ends the reply with -1 and the record.
TReply ReadReply(TNetChannel& channel, TError* error,
                 const std::function<bool(uint8_t code)>& extra = nullptr) {
  TReply reply;
  for (;;) {
    const uint8_t code = channel.ReadByte();
    switch (code) {
      case np::kStatus: {
        // The cursor number in a status record is not used. ExecuteOnServer learns the cursor from
        // the cursor facts record instead.
        channel.ReadInt32();  // the cursor
        const int number = channel.ReadInt16();
        // A zero status lets reading go on until end of call.
        if (number == 0) break;
        std::string text = channel.ReadBytes();
        // An error status ends the reply: nothing after it is read, and the call returns -1 with
        // the record set.
        SetError(error, number, text);
        reply.status = OCI_ERROR;
        return reply;
      }
      case np::kEndOfCall:
        return reply;
      case np::kWarning: {
        const int first = channel.ReadInt16();
        const int second = channel.ReadInt16();
        channel.ReadInt16();
        // The text follows only when the first two numbers are both nonzero. A record with a zero
        // first or second number carries no text and sets no warning.
        if (first != 0 && second != 0) {
          reply.warning = first;
          reply.warningText = channel.ReadBytes();
        }
        break;
      }
      default:
        // A code that neither this switch nor the extra handler knows goes to np::Violation.
        if (!extra || !extra(code)) np::Violation();
    }
  }
}

// A function call without a body: commit, rollback, logoff.
sword SimpleCall(TLink& link, TError* error, uint8_t function) {
  // Complete is reached only after the whole reply has been read. An exception leaves the round
  // uncompleted, for TNetRound to handle.
  TNetRound round(link.channel, 0);
  BeginCall(link.channel, function);
  TReply reply = ReadReply(link.channel, error);
  round.Complete();
  return reply.status;
}

// ------------------------------------------------------------- logon

constexpr uint8_t kVersions[] = {6, 5, 4, 3, 2, 1, 0};
// The sizeof minus one leaves the terminating NUL out of the table.
constexpr char kBanner[] = "NET_TTC-8.1.0";

// Sends the offered versions and the banner, then reads the server's reply: its chosen version, a
// text of up to 50, its charset id, and a table of count entries of five bytes each. A negative
// count skips nothing.
void NegotiateProtocol(TLink& link) {
  TNetChannel& c = link.channel;
  c.WriteByte(np::kProtocolMessage);
  c.WriteTable(kVersions, sizeof kVersions - 1);
  c.WriteTable(reinterpret_cast<const uint8_t*>(kBanner), sizeof kBanner - 1);
  if (c.ReadByte() != np::kProtocolMessage) throw EDBError(1);
  const int v = c.ReadByte();
  c.ReadByte();
  c.ReadText(50);
  link.serverCharsetId = c.ReadInt16();
  c.ReadByte();
  const int count = c.ReadInt16();
  c.Skip(static_cast<size_t>(std::max(count, 0)) * 5);
  // From version 5 on a length-prefixed block follows. Its length is read with capability 1
  // cleared, and the saved value is put back on both the normal and the exception path before the
  // block is skipped.
  if (v > 4) {
    const uint8_t saved = c.Capability(1);
    c.SetCapability(1, 0);
    int length = 0;
    try {
      length = c.ReadInt16();
    } catch (...) {
      c.SetCapability(1, saved);
      throw;
    }
    c.SetCapability(1, saved);
    c.Skip(static_cast<size_t>(std::max(length, 0)));
  }
  // Only version 6 adds two more bytes. So version 6 reads the block and the two bytes and sets
  // 8100, while version 4 reads neither and sets 7230.
  if (v > 5) c.Skip(2);
  switch (v) {
    case 4:
      link.serverVersion = 7230;
      break;
    case 5:
      link.serverVersion = 8030;
      break;
    case 6:
      link.serverVersion = 8100;
      break;
    default:
      throw EDBError(444);
  }
  link.protocolVersion = v;
  // An id already set through NetAttrSet is kept. Skip254 is turned on only when the client and
  // server ids differ.
  if (link.clientCharsetId == 0) link.clientCharsetId = link.serverCharsetId;
  c.SetSkip254(link.clientCharsetId != link.serverCharsetId);
  link.longestCharValue = link.serverVersion > 7999 ? 4000 : 2000;
}

// The representation table: every type code 1 to 171 as itself, NUMBER in
// Oracle's own representation (10), the others as they are (1).
const std::vector<uint8_t>& RepresentationTable() {
  // Built once on first use. It holds 171 entries of four bytes plus the terminator, 685 bytes in
  // all. Code 2 gives 2,2,10,0 and code 1 gives 1,1,1,0.
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t;
    for (int code = 1; code <= 171; ++code) {
      t.push_back(static_cast<uint8_t>(code));
      t.push_back(static_cast<uint8_t>(code));
      t.push_back(code == 2 ? 10 : 1);
      t.push_back(0);
    }
    t.push_back(0);  // the terminating byte
    return t;
  }();
  return table;
}

// Sends the client charset id twice, then the byte 2. From protocol 6 on, a flags block and an
// empty table follow. The representation table goes without its terminating byte. NetAttrSet runs
// this again after a charset change.
void NegotiateDataTypes(TLink& link) {
  TNetChannel& c = link.channel;
  c.WriteByte(np::kDataTypeMessage);
  c.WriteWord(static_cast<uint16_t>(link.clientCharsetId));
  c.WriteWord(static_cast<uint16_t>(link.clientCharsetId));
  c.WriteByte(2);
  if (link.protocolVersion >= 6) {
    uint8_t flags[21] = {};
    flags[17] = 3;
    c.WriteByte(21);
    c.WriteTable(flags, 20);
    c.WriteByte(1);
    const uint8_t none[] = {2};
    c.WriteTable(none, 0);
  }
  const std::vector<uint8_t>& table = RepresentationTable();
  c.WriteTable(table.data(), table.size() - 1);
  // The reply's content is not used: bytes are read until two zeros come in a row. For 5,0,7,0,0
  // reading stops after the last byte, because the 7 resets the count.
  if (c.ReadByte() != np::kDataTypeMessage) throw EDBError(1);
  for (int zeros = 0; zeros < 2;)
    zeros = c.ReadByte() == 0 ? zeros + 1 : 0;
  // These capability settings apply to every later read and write on the channel, until logon runs
  // again.
  c.SetCapability(0, 0);
  c.SetCapability(1, 1);
  c.SetCapability(2, 1);
  c.SetCapability(3, 1);
}

std::string FileNameOnly(const std::string& path) {
  // Cuts at the last slash or backslash: "C:\app\x.exe" gives "x.exe" and "/usr/bin/x" gives "x".
  // A name with neither is returned whole.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sent in both logon phases: the computer name twice, the OS user, the number 4096,
// "process:thread" ids, and the program's file name.
void WriteClientFacts(TNetChannel& c) {
  const std::string computer = ComputerName();
  np::WriteCounted(c, computer);
  np::WriteCounted(c, computer);
  np::WriteCounted(c, OsUserName());
  c.WriteUB4(4096);
  np::WriteCounted(c, std::to_string(CurrentProcessId()) + ":" + std::to_string(CurrentThreadId()));
  np::WriteCounted(c, FileNameOnly(ProgramFileName()));
}

// One logon phase; the key block, when the reply brings one, goes to the link.
sword LogonPhase(TLink& link, TError* error, uint8_t function,
                 const std::function<void(TNetChannel&)>& body) {
  TNetChannel& c = link.channel;
  BeginCall(c, function);
  body(c);
  // Only a key block record is handled here. It is accepted in the user phase and only while no
  // block is held, so a second block or one in the password phase raises an error.
  TReply reply = ReadReply(c, error, [&](uint8_t code) {
    if (code != np::kKeyBlock) return false;
    // Another scheme would protect the password some other way.
    if (c.ReadInt16() != kNetKeyScheme) throw EDBError(1);
    // An empty block raises 210, the same error as a reply that brings no block.
    std::string block = c.ReadShortArray();
    if (block.empty()) throw EDBError(210);
    if (function != np::kLogonUser || !link.keyBlock.empty()) throw EDBError(1);
    link.keyBlock = std::move(block);
    return true;
  });
  return reply.status;
}

// One round under logonTimeout covers connect negotiation and both phases. keyBlock is cleared
// first so that a block from an earlier logon can never satisfy the check. Exceptions propagate;
// NetSessionBegin then disconnects the channel.
sword Logon(TNetConnection& svc, TError* error, const TSessionHandle& session, ub4 mode) {
  TLink& link = *svc.link;
  const TNetAddress address = TNetAddress::Parse(svc.server ? svc.server->server : std::string());
  link.keyBlock.clear();
  link.channel.Connect(address);
  TNetRound round(link.channel, logonTimeout.load());
  NegotiateProtocol(link);
  NegotiateDataTypes(link);
  // OCI_SYSDBA sends 8, OCI_SYSOPER sends 16, and any other mode sends 0.
  const uint32_t logonMode = mode == OCI_SYSDBA ? 8 : mode == OCI_SYSOPER ? 16 : 0;
  sword status = LogonPhase(link, error, np::kLogonUser, [&](TNetChannel& c) {
    np::WriteCounted(c, session.user);
    c.WriteUB4(logonMode);
    WriteClientFacts(c);
  });
  // The password phase runs only when the user phase succeeded. Otherwise its error status is
  // returned and the link stays unconnected.
  if (status == OCI_SUCCESS) {
    // Without a session key the password could only go in the clear.
    if (link.keyBlock.empty()) throw EDBError(210);
    // A block larger than kNetKeyBlockSize is refused before NetOpenKeyBlock sees it.
    if (link.keyBlock.size() > kNetKeyBlockSize) throw EDBError(106);
    // The key that opens the block is derived from the user and password. The session key it
    // yields then protects the password sent in the second phase.
    const std::string sessionKey =
        NetOpenKeyBlock(NetKeyBlockKey(session.user, session.password), link.keyBlock);
    status = LogonPhase(link, error, np::kLogonPassword, [&](TNetChannel& c) {
      np::WriteCounted(c, session.user);
      np::WriteCounted(c, NetProtectPassword(sessionKey, session.user, session.password));
      WriteClientFacts(c);
    });
  }
  round.Complete();
  // Only here does the link become usable for calls through Connected().
  if (status == OCI_SUCCESS) link.connected = true;
  return status;
}

// ------------------------------------------------------------- values

uint8_t ClassOf(ub2 type) {
  switch (type) {
    case SQLT_INT:
    case SQLT_FLT:
    case SQLT_NUM:
    case SQLT_VNU:
      return np::kNumber;
    case SQLT_DAT:
      return np::kDate;
    case SQLT_BIN:
    case SQLT_LBI:
      return np::kRaw;
    case SQLT_CLOB:
    case SQLT_BLOB:
      return np::kLocator;
    case SQLT_RSET:
      return np::kCursor;
    case SQLT_CHR:
    case SQLT_STR:
    case SQLT_AFC:
    case SQLT_AVC:
    case SQLT_LNG:
      return np::kText;
  }
  Fail(3115, "unsupported network datatype or representation (" + std::to_string(type) + ")");
}

// The value of element |i| of a bind as it goes to the server.
std::pair<uint8_t, std::string> BindValue(const TBuffer& b, ub4 i) {
  const sb2* indicator = b.Indicator(i);
  const char* data = b.Value(i);
  // The value is sent as null when the indicator is -1, when there is no buffer, or when the bind
  // is a ref cursor, whose cursor comes back as an out value instead.
  if ((indicator && *indicator == -1) || !data || b.dataType == SQLT_RSET) return {np::kNull, {}};
  const ub2* length = b.Length(i);
  // The actual length is used when one is given; otherwise the whole buffer size.
  size_t n = length ? *length : static_cast<size_t>(std::max<sb4>(b.size, 0));
  const uint8_t kind = ClassOf(b.dataType);
  switch (b.dataType) {
    case SQLT_STR:
    case SQLT_AVC: {
      // The value is cut at the first NUL within n bytes: "abc" followed by two NULs, with n 5,
      // sends "abc".
      const void* nul = std::memchr(data, 0, n);
      if (nul) n = static_cast<size_t>(static_cast<const char*>(nul) - data);
      return {kind, std::string(data, n)};
    }
    case SQLT_INT: {
      int64_t x = 0;
      // LoadInteger decides which widths are accepted. Any other width fails with 3115 and names
      // the byte count.
      if (!LoadInteger(data, n, x)) Fail(3115, "integers of " + std::to_string(n) + " bytes");
      return {kind, Int64ToNumber(x)};
    }
    case SQLT_FLT: {
      double x = 0;
      if (!LoadFloat(data, n, x)) Fail(3115, "floats of " + std::to_string(n) + " bytes");
      return {kind, DoubleToNumber(x)};
    }
    case SQLT_VNU: {
      // The first byte holds the count of number bytes that follow: with n 4 and data 3,x,y,z, the
      // three bytes x,y,z are sent. A count of 0, more than n-1, or above kMaxNumberBytes is an
      // invalid number.
      const size_t count = n ? static_cast<uint8_t>(data[0]) : 0;
      if (count == 0 || count + 1 > n || count > kMaxNumberBytes) Fail(1722, "invalid number");
      return {kind, std::string(data + 1, count)};
    }
    case SQLT_NUM:
      if (n == 0 || n > kMaxNumberBytes) Fail(1722, "invalid number");
      return {kind, std::string(data, n)};
    case SQLT_DAT:
      // A date needs at least kDateSize bytes, and only the first kDateSize of them are sent.
      if (n < np::kDateSize)
        Fail(1858, "a non-numeric character was found where a numeric was expected");
      return {kind, std::string(data, np::kDateSize)};
    case SQLT_CLOB:
    case SQLT_BLOB: {
      // The buffer holds a pointer to a locator descriptor. It must be registered and already
      // filled by the server, or 22275 is raised.
      TLob* lob = FindAs<TLob>(LoadAs<void*>(data), OCI_DTYPE_LOB);
      if (!lob || !lob->initialized) Fail(22275, "invalid LOB locator specified");
      return {kind, lob->id};
    }
    default:
      // Fixed character, raw and long values go as the bytes they are, n of them.
      return {kind, std::string(data, n)};
  }
}

// Flags gathered over every element and row that is placed. They are raised only after all values
// are in, so one bad value does not stop the others.
struct TTransfer {
  bool truncated = false;
  bool nullWithoutIndicator = false;
};

// Puts a value that came from the server into element |i| of |b|.
void PutValue(const np::TValue& v, const TBuffer& b, ub4 i, TTransfer& transfer) {
  char* data = b.Value(i);
  // A negative size gives a capacity of 0.
  const size_t capacity = b.size > 0 ? static_cast<size_t>(b.size) : 0;
  sb2* indicator = b.Indicator(i);
  ub2* length = b.Length(i);
  ub2* rc = b.ReturnCode(i);
  // The return code is reset for each element, so a value from an earlier fetch never lingers.
  if (rc) *rc = 0;
  if (v.kind == np::kNull) {
    // PutNull returns false when there is no indicator to take the null. The caller then raises
    // 1405 once everything is placed.
    if (!PutNull(indicator, length, rc)) transfer.nullWithoutIndicator = true;
    return;
  }
  if (indicator) *indicator = 0;
  // The value's class must match the class the buffer's type asks for, or 932 is raised.
  if (v.kind != ClassOf(b.dataType)) Fail(932, "inconsistent datatypes");
  // PutBytes returns true when it cut the value. That only marks the transfer as truncated; no
  // error is raised here.
  auto put = [&](std::string_view bytes, size_t room, size_t padTo, bool terminate) {
    if (PutBytes(bytes, data, room, padTo, terminate, indicator, length, rc))
      transfer.truncated = true;
  };
  const uint8_t* number = reinterpret_cast<const uint8_t*>(v.bytes.data());
  switch (b.dataType) {
    case SQLT_CHR:
    case SQLT_LNG:
    case SQLT_BIN:
    case SQLT_LBI:
      return put(v.bytes, capacity, 0, false);
    case SQLT_AFC:
      // Blank-padded fixed text: the value is padded up to the whole capacity.
      return put(v.bytes, capacity, capacity, false);
    case SQLT_STR:
      if (capacity == 0) Fail(1406, "fetched column value was truncated");
      // One byte is kept for the terminator: with capacity 10, a 12-byte value puts 9 bytes and a
      // NUL and marks the transfer as truncated. Capacity 0 leaves no room for the NUL at all, so
      // it raises 1406.
      return put(v.bytes, capacity - 1, 0, true);
    case SQLT_AVC:
      if (capacity == 0) Fail(1406, "fetched column value was truncated");
      // Like the terminated case, but padded to capacity-1 before the terminator.
      return put(v.bytes, capacity - 1, capacity - 1, true);
    case SQLT_INT: {
      int64_t x = 0;
      try {
        // A number that does not fit 64 bits becomes 1455, the same error as one too wide for the
        // buffer.
        x = NumberToInt64(number, v.bytes.size());
      } catch (const EConvertError&) {
        Fail(1455, "converting column overflows integer datatype");
      }
      // The buffer's capacity chooses the integer width. A value too large for that width raises
      // 1455, and a width StoreInteger does not handle raises 3115.
      switch (StoreInteger(data, capacity, x)) {
        case TWidth::kOverflow:
          Fail(1455, "converting column overflows integer datatype");
        case TWidth::kBadSize:
          Fail(3115, "integers of " + std::to_string(capacity) + " bytes");
        case TWidth::kDone:
          break;
      }
      if (length) *length = static_cast<ub2>(capacity);
      return;
    }
    case SQLT_FLT:
      if (!StoreFloat(data, capacity, NumberToDouble(number, v.bytes.size())))
        Fail(3115, "floats of " + std::to_string(capacity) + " bytes");
      if (length) *length = static_cast<ub2>(capacity);
      return;
    case SQLT_NUM:
    case SQLT_VNU: {
      std::string bytes = v.bytes;
      // The varying form gets its length byte in front: three number bytes become four, starting
      // with 3. A buffer too small raises 1406 rather than truncating the value.
      if (b.dataType == SQLT_VNU) bytes.insert(bytes.begin(), static_cast<char>(bytes.size()));
      if (capacity < bytes.size()) Fail(1406, "fetched column value was truncated");
      std::memcpy(data, bytes.data(), bytes.size());
      if (length) *length = static_cast<ub2>(bytes.size());
      return;
    }
    case SQLT_DAT:
      if (capacity < np::kDateSize) Fail(1406, "fetched column value was truncated");
      std::memcpy(data, v.bytes.data(), np::kDateSize);
      if (length) *length = np::kDateSize;
      return;
    case SQLT_CLOB:
    case SQLT_BLOB: {
      // The buffer holds the address of a locator descriptor. It takes the server's locator bytes
      // and is marked initialized, and as character for a CLOB.
      TLob* lob = data ? FindAs<TLob>(LoadAs<void*>(data), OCI_DTYPE_LOB) : nullptr;
      if (!lob) Fail(22275, "invalid LOB locator specified");
      lob->initialized = true;
      lob->character = b.dataType == SQLT_CLOB;
      lob->id = v.bytes;
      if (length) *length = sizeof(void*);
      return;
    }
    default:
      Fail(3115, "unsupported network datatype or representation");
  }
}

// ------------------------------------------------------------- execute

struct TBindRequest {
  std::string name;
  ub4 position = 0;
  // The class the bind is declared as. It is 0 for the plain inputs of the LOB blocks.
  uint8_t wanted = 0;
  // Holds one value per iteration, in element order.
  std::vector<std::pair<uint8_t, std::string>> values;  // one per iteration
};

struct TExecuteResult {
  TReply reply;
  std::vector<np::TColumn> columns;
  bool described = false;
  // Stays 0 when the reply brought no cursor facts.
  int32_t cursor = 0;
  int32_t functionCode = 0;
  int64_t rowsProcessed = 0;
  int32_t errorOffset = 0;
  // iteration is the element index. bind is the index into the request list, which follows the
  // statement's binds order.
  struct TOut {
    uint32_t iteration;
    uint32_t bind;
    np::TValue value;
  };
  std::vector<TOut> outs;
};

// Writes the pending closes, the cursor (0 when the statement has none), mode, iteration count and
// text, then each bind with its name, position, wanted class and one value per iteration. It reads
// back columns, cursor facts and out values; the error status, if any, is left in the returned
// reply.
TExecuteResult ExecuteOnServer(TLink& link, TError* error, int32_t cursor, uint32_t mode,
                               uint32_t iterations, const std::string& text,
                               const std::vector<TBindRequest>& binds) {
  TNetChannel& c = link.channel;
  TNetRound round(c, 0);
  BeginCall(c, np::kExecute);
  const std::vector<int32_t> closes = link.TakeCloses();
  c.WriteUB4(static_cast<uint32_t>(closes.size()));
  for (int32_t id : closes)
    c.WriteUB4(static_cast<uint32_t>(id));
  c.WriteUB4(static_cast<uint32_t>(cursor));
  c.WriteUB4(mode);
  c.WriteUB4(iterations);
  np::WriteCounted(c, text);
  c.WriteUB4(static_cast<uint32_t>(binds.size()));
  for (const TBindRequest& b : binds) {
    np::WriteCounted(c, b.name);
    c.WriteUB4(b.position);
    c.WriteByte(b.wanted);
    for (const auto& [kind, bytes] : b.values)
      np::WriteValue(c, kind, bytes);
  }
  TExecuteResult result;
  result.reply = ReadReply(c, error, [&](uint8_t code) {
    switch (code) {
      case np::kColumns:
        result.columns = np::ReadColumns(c);
        result.described = true;
        return true;
      case np::kCursorFacts:
        result.cursor = c.ReadInt32();
        result.functionCode = c.ReadInt32();
        // The raw count is read as 32 bits and taken as unsigned, so a raw -1 becomes 4294967295
        // rather than a negative count.
        result.rowsProcessed = static_cast<uint32_t>(c.ReadInt32());
        result.errorOffset = c.ReadInt32();
        return true;
      case np::kOutBinds: {
        const int32_t count = np::ReadCount(c, 1 << 20);
        for (int32_t k = 0; k < count; ++k) {
          TExecuteResult::TOut out;
          out.iteration = static_cast<uint32_t>(c.ReadInt32());
          out.bind = static_cast<uint32_t>(c.ReadInt32());
          out.value = np::ReadValue(c);
          result.outs.push_back(std::move(out));
        }
        return true;
      }
      default:
        return false;
    }
  });
  round.Complete();
  return result;
}

// A null context, a link not marked as connected, or a channel that has gone all raise 3114.
TLink& Connected(TNetConnection* svc) {
  if (!svc || !svc->link->connected || !svc->link->channel.Connected())
    Fail(3114, "not connected to ORACLE");
  return *svc->link;
}

// Runs one of the LOB blocks: |binds| in order :1, :2 ...; answers the
// values it assigned, by position.
std::vector<np::TValue> RunLobBlock(TLink& link, TError* error, const char* block,
                                    std::vector<TBindRequest> binds, sword& status) {
  // Names are set to :1, :2 and so on in list order, overriding any name given; positions stay 0.
  for (size_t k = 0; k < binds.size(); ++k)
    binds[k].name = ":" + std::to_string(k + 1);
  TExecuteResult result = ExecuteOnServer(link, error, 0, 0, 1, block, binds);
  // No statement keeps the block's cursor, so it is queued to be closed with the next execute on
  // this link.
  link.CloseLater(result.cursor);
  status = result.reply.status;
  // One slot per bind, by index. Out values with an index past the list are ignored, and binds
  // with no out value keep an empty TValue.
  std::vector<np::TValue> outs(binds.size());
  for (auto& out : result.outs)
    if (out.bind < outs.size()) outs[out.bind] = std::move(out.value);
  return outs;
}

TBindRequest Input(uint8_t kind, std::string bytes, uint8_t wanted = 0) {
  TBindRequest b;
  b.wanted = wanted;
  b.values.emplace_back(kind, std::move(bytes));
  return b;
}

// Any value that is not a number, such as a null, counts as 0.
int64_t IntegerOf(const np::TValue& v) {
  if (v.kind != np::kNumber) return 0;
  return NumberToInt64(v.bytes);
}

// ------------------------------------------------------------- classify

// The statement type of a text by its first word, as the library tells it
// before the server has seen the text.
ub2 StatementTypeOf(const std::string& text) {
  size_t at = 0;
  for (;;) {
    // Skips whitespace and opening parentheses, so "(SELECT 1 ...)" counts as a query. Line
    // comments and block comments before the first word are skipped too. An unterminated comment
    // gives 0.
    while (at < text.size() &&
           (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '('))
      ++at;
    if (text.compare(at, 2, "--") == 0) {
      at = text.find('\n', at);
      if (at == std::string::npos) return 0;
    } else if (text.compare(at, 2, "/*") == 0) {
      at = text.find("*/", at + 2);
      if (at == std::string::npos) return 0;
      at += 2;
    } else {
      break;
    }
  }
  std::string word;
  while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++])));
  static const std::pair<const char*, ub2> kTypes[] = {
      {"SELECT", OCI_STMT_SELECT},   {"WITH", OCI_STMT_SELECT},   {"UPDATE", OCI_STMT_UPDATE},
      {"DELETE", OCI_STMT_DELETE},   {"INSERT", OCI_STMT_INSERT}, {"CREATE", OCI_STMT_CREATE},
      {"DROP", OCI_STMT_DROP},       {"ALTER", OCI_STMT_ALTER},   {"BEGIN", OCI_STMT_BEGIN},
      {"DECLARE", OCI_STMT_DECLARE}, {"CALL", OCI_STMT_CALL},     {"MERGE", OCI_STMT_MERGE},
  };
  for (const auto& [name, type] : kTypes)
    if (word == name) return type;
  return 0;
}

// A provisional code used until an execute reports the server's own. Types not listed give 0.
ub2 FunctionCodeOf(ub2 statementType) {
  switch (statementType) {
    case OCI_STMT_SELECT:
      return 4;
    case OCI_STMT_UPDATE:
      return 5;
    case OCI_STMT_DELETE:
      return 9;
    case OCI_STMT_INSERT:
      return 3;
    case OCI_STMT_BEGIN:
    case OCI_STMT_DECLARE:
      return 34;
    default:
      return 0;
  }
}

// ------------------------------------------------------------- routines

template <typename F>
struct TUnsupported;
// Has the exact function type of the table slot it fills. It always throws EDAError, straight to
// the caller, with no error record set.
template <typename R, typename... A>
struct TUnsupported<R(A...)> {
  static R Call(A...) { throw EDAError("Function is not supported"); }
};

// There is no environment object: envp is set to null, and all state lives in the handles
// themselves.
sword NetEnvCreate(OCIEnv** envp, ub4, void*, void* (*)(void*, size_t),
                   void* (*)(void*, void*, size_t), void (*)(void*, void*), size_t,
                   void** usrmempp) {
  if (envp) *envp = nullptr;
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}

// Only the error, service context, statement, server and session types are created. The parent
// handle is not used. Each handle is registered before it is given out.
sword NetHandleAlloc(const void*, void** handle, ub4 type, size_t, void** usrmempp) {
  if (!handle) return OCI_INVALID_HANDLE;
  THandle* h = nullptr;
  switch (type) {
    case OCI_HTYPE_ERROR:
      h = new TError;
      break;
    case OCI_HTYPE_SVCCTX:
      h = new TNetConnection;
      break;
    case OCI_HTYPE_STMT:
      h = new TNetStatement;
      break;
    case OCI_HTYPE_SERVER:
      h = new TServerHandle;
      break;
    case OCI_HTYPE_SESSION:
      h = new TSessionHandle;
      break;
    default:
      return OCI_INVALID_HANDLE;
  }
  Register(h);
  *handle = h;
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}

// Binds, defines and params belong to their statement and are freed only with it, so freeing them
// directly is refused. A service context drops its channel without a logoff; statements that share
// the link keep it alive.
sword NetHandleFree(void* handle, ub4 type) {
  THandle* h = Find(handle, type);
  if (!h || type == OCI_HTYPE_BIND || type == OCI_HTYPE_DEFINE || type == OCI_DTYPE_PARAM)
    return OCI_INVALID_HANDLE;
  if (type == OCI_HTYPE_SVCCTX) {
    // A connection freed while logged on lets its channel go.
    auto* svc = static_cast<TNetConnection*>(h);
    try {
      if (svc->link->channel.Connected()) svc->link->channel.Disconnect();
    } catch (const std::exception&) {
      // A goodbye that fails leaves the channel closed all the same.
    }
    svc->link->connected = false;
  }
  Destroy(h);
  return OCI_SUCCESS;
}

// Creates only LOB, rowid and snapshot descriptors. Any other type is refused.
sword NetDescriptorAlloc(const void*, void** descriptor, ub4 type, size_t, void** usrmempp) {
  if (!descriptor) return OCI_INVALID_HANDLE;
  THandle* h = nullptr;
  if (type == OCI_DTYPE_LOB)
    h = new TLob;
  else if (type == OCI_DTYPE_ROWID || type == OCI_DTYPE_SNAP)
    h = new TPlain(type);
  else
    return OCI_INVALID_HANDLE;
  Register(h);
  *descriptor = h;
  if (usrmempp) *usrmempp = nullptr;
  return OCI_SUCCESS;
}

sword NetDescriptorFree(void* descriptor, ub4 type) {
  // Params are owned by their statement, so success is answered without freeing anything.
  if (type == OCI_DTYPE_PARAM) return OCI_SUCCESS;  // the statement's own
  THandle* h = Find(descriptor, type);
  if (!h) return OCI_INVALID_HANDLE;
  Destroy(h);
  return OCI_SUCCESS;
}

// Only error handles hold records here. The code is written even when the answer is no data. There
// is one record at most, with SQL state "HY000" copied with its NUL.
sword NetErrorGet(void* handle, ub4 recordNo, OraText* sqlState, sb4* errorCode, OraText* buffer,
                  ub4 bufferSize, ub4 type) {
  TError* error = type == OCI_HTYPE_ERROR ? FindAs<TError>(handle, OCI_HTYPE_ERROR) : nullptr;
  if (!error) return OCI_INVALID_HANDLE;
  if (errorCode) *errorCode = error->code;
  if (recordNo != 1 || error->code == 0) return OCI_NO_DATA;
  if (sqlState) std::memcpy(sqlState, "HY000", 6);
  PutCText(buffer, bufferSize, error->text);
  return OCI_SUCCESS;
}

sword NetAttrGet(const void* handle, ub4 handleType, void* attribute, ub4* size, ub4 attributeType,
                 OCIError* errorHandle) {
  // The handle is checked before Run, so an unknown handle never touches the error record.
  THandle* h = Find(handle, handleType);
  if (!h) return OCI_INVALID_HANDLE;
  // A pair of handle type and attribute that no case answers falls through to 24315.
  return Run(errorHandle, [&](TError*) -> sword {
    switch (handleType) {
      case OCI_HTYPE_SVCCTX: {
        auto* svc = static_cast<TNetConnection*>(h);
        if (attributeType == 5) return PutAttribute<void*>(attribute, size, nullptr), OCI_SUCCESS;
        if (attributeType == OCI_ATTR_SERVER)
          return PutAttribute<void*>(attribute, size, svc->server), OCI_SUCCESS;
        if (attributeType == OCI_ATTR_SESSION)
          return PutAttribute<void*>(attribute, size, svc->session), OCI_SUCCESS;
        if (attributeType == OCI_ATTR_CHARSET_ID)
          return PutAttribute<ub2>(attribute, size, static_cast<ub2>(svc->link->clientCharsetId)),
                 OCI_SUCCESS;
        break;
      }
      case OCI_HTYPE_STMT: {
        auto* s = static_cast<TNetStatement*>(h);
        switch (attributeType) {
          case OCI_ATTR_STMT_TYPE:
            return PutAttribute<ub2>(attribute, size, s->statementType), OCI_SUCCESS;
          case OCI_ATTR_SQLFNCODE:
            return PutAttribute<ub2>(attribute, size, s->functionCode), OCI_SUCCESS;
          case OCI_ATTR_PARAM_COUNT:
            return PutAttribute<ub4>(attribute, size, static_cast<ub4>(s->columns.size())),
                   OCI_SUCCESS;
          // The count is cut to 32 bits. For a query it counts the rows fetched so far.
          case OCI_ATTR_ROW_COUNT:
            return PutAttribute<ub4>(attribute, size, static_cast<ub4>(s->rowsProcessed)),
                   OCI_SUCCESS;
          case OCI_ATTR_PARSE_ERROR_OFFSET:
            return PutAttribute<ub2>(attribute, size, s->parseErrorOffset), OCI_SUCCESS;
        }
        break;
      }
      case OCI_DTYPE_PARAM: {
        const np::TColumn& c = static_cast<TParam*>(h)->column;
        switch (attributeType) {
          case OCI_ATTR_DATA_SIZE:
            return PutAttribute<ub2>(attribute, size, static_cast<ub2>(c.size)), OCI_SUCCESS;
          case OCI_ATTR_DATA_TYPE:
            return PutAttribute<ub2>(attribute, size, static_cast<ub2>(c.type)), OCI_SUCCESS;
          case OCI_ATTR_NAME:
            PutTextAttribute(attribute, size, c.name.c_str(), c.name.size());
            return OCI_SUCCESS;
          case OCI_ATTR_PRECISION:
            return PutAttribute<sb2>(attribute, size, static_cast<sb2>(c.precision)), OCI_SUCCESS;
          case OCI_ATTR_SCALE:
            return PutAttribute<sb1>(attribute, size, static_cast<sb1>(c.scale)), OCI_SUCCESS;
          case OCI_ATTR_IS_NULL:
            return PutAttribute<ub1>(attribute, size, c.nullable ? 1 : 0), OCI_SUCCESS;
        }
        break;
      }
      case OCI_HTYPE_SESSION: {
        auto* s = static_cast<TSessionHandle*>(h);
        if (attributeType == OCI_ATTR_USERNAME || attributeType == OCI_ATTR_PASSWORD) {
          const std::string& text = attributeType == OCI_ATTR_USERNAME ? s->user : s->password;
          PutTextAttribute(attribute, size, text.c_str(), text.size());
          return OCI_SUCCESS;
        }
        break;
      }
    }
    Fail(24315, "illegal attribute type");
  });
}

// The handle is checked before Run, as in NetAttrGet. text() copies exactly size bytes, with no
// search for a NUL.
sword NetAttrSet(void* handle, ub4 handleType, void* attribute, ub4 size, ub4 attributeType,
                 OCIError* errorHandle) {
  THandle* h = Find(handle, handleType);
  if (!h) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) -> sword {
    auto text = [&] {
      const char* p = static_cast<const char*>(attribute);
      return p ? std::string(p, size) : std::string();
    };
    switch (handleType) {
      case OCI_HTYPE_SVCCTX: {
        auto* svc = static_cast<TNetConnection*>(h);
        // An unknown server or session pointer clears the stored pointer and answers
        // OCI_INVALID_HANDLE.
        if (attributeType == OCI_ATTR_SERVER) {
          svc->server = FindAs<TServerHandle>(attribute, OCI_HTYPE_SERVER);
          return svc->server ? OCI_SUCCESS : OCI_INVALID_HANDLE;
        }
        if (attributeType == OCI_ATTR_SESSION) {
          svc->session = FindAs<TSessionHandle>(attribute, OCI_HTYPE_SESSION);
          return svc->session ? OCI_SUCCESS : OCI_INVALID_HANDLE;
        }
        // A different nonzero id on a logged-on link renegotiates data types under the logon
        // timeout, then recomputes skip254. Before logon the id is just stored for
        // NegotiateProtocol. Storing 0 makes the next logon take the server's id.
        if (attributeType == OCI_ATTR_CHARSET_ID) {
          ub2 id = 0;
          if (attribute) std::memcpy(&id, attribute, sizeof id);
          TLink& link = *svc->link;
          const bool changed = id != link.clientCharsetId;
          link.clientCharsetId = id;
          if (changed && id != 0 && link.connected) {
            TNetRound round(link.channel, logonTimeout.load());
            NegotiateDataTypes(link);
            round.Complete();
            link.channel.SetSkip254(link.clientCharsetId != link.serverCharsetId);
          }
          return OCI_SUCCESS;
        }
        break;
      }
      case OCI_HTYPE_SESSION: {
        auto* s = static_cast<TSessionHandle*>(h);
        if (attributeType == OCI_ATTR_USERNAME) return s->user = text(), OCI_SUCCESS;
        if (attributeType == OCI_ATTR_PASSWORD) return s->password = text(), OCI_SUCCESS;
        break;
      }
      case OCI_HTYPE_STMT:
        // Rows come when fetched: there is nothing to prefetch.
        if (attributeType == OCI_ATTR_PREFETCH_ROWS || attributeType == OCI_ATTR_PREFETCH_MEMORY)
          return OCI_SUCCESS;
        break;
      case OCI_HTYPE_BIND:
      case OCI_HTYPE_DEFINE:
        // Texts pass as the bytes they are.
        if (attributeType == OCI_ATTR_CHARSET_ID) return OCI_SUCCESS;
        break;
    }
    Fail(24315, "illegal attribute type");
  });
}

// Each call makes a fresh copy of the column. It stays registered until the statement is prepared
// again or freed. Positions run from 1 to the number of described columns.
sword NetParamGet(const void* handle, ub4 handleType, OCIError* errorHandle, void** param,
                  ub4 position) {
  auto* s = handleType == OCI_HTYPE_STMT ? FindAs<TNetStatement>(handle, OCI_HTYPE_STMT) : nullptr;
  if (!s || !param) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) -> sword {
    if (position < 1 || position > s->columns.size())
      Fail(24334, "no descriptor for this position");
    s->params.push_back(std::make_unique<TParam>());
    s->params.back()->column = s->columns[position - 1];
    Register(s->params.back().get());
    *param = s->params.back().get();
    return OCI_SUCCESS;
  });
}

// Only stores the connect string; nothing reaches the network until NetSessionBegin. A negative
// length means a NUL-terminated string.
sword NetServerAttach(OCIServer* server, OCIError* errorHandle, const OraText* dblink,
                      sb4 dblinkLength, ub4) {
  auto* s = FindAs<TServerHandle>(server, OCI_HTYPE_SERVER);
  if (!s) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) -> sword {
    const char* text = reinterpret_cast<const char*>(dblink);
    s->server = !text              ? std::string()
                : dblinkLength < 0 ? std::string(text)
                                   : std::string(text, static_cast<size_t>(dblinkLength));
    return OCI_SUCCESS;
  });
}

// Nothing is held open by a server handle, so detaching only checks the handle.
sword NetServerDetach(OCIServer* server, OCIError*, ub4) {
  return FindAs<TServerHandle>(server, OCI_HTYPE_SERVER) ? OCI_SUCCESS : OCI_INVALID_HANDLE;
}

// Not run through Run: every std::exception from Logon becomes a record here. A link already
// connected answers success without a new logon. A failed logon always disconnects the channel.
sword NetSessionBegin(OCISvcCtx* context, OCIError* errorHandle, OCISession* sessionHandle, ub4,
                      ub4 mode) {
  auto* svc = FindAs<TNetConnection>(context, OCI_HTYPE_SVCCTX);
  auto* session = FindAs<TSessionHandle>(sessionHandle, OCI_HTYPE_SESSION);
  if (!svc || !session) return OCI_INVALID_HANDLE;
  if (svc->link->connected) return OCI_SUCCESS;
  TError* error = FindAs<TError>(errorHandle, OCI_HTYPE_ERROR);
  SetError(error, 0, {});
  sword status;
  try {
    status = Logon(*svc, error, *session, mode);
  } catch (const std::exception& e) {
    TNetErrorRecord record = NetErrorRecord(e);
    SetError(error, record.code, record.text);
    status = OCI_ERROR;
  }
  if (status != OCI_SUCCESS) {
    svc->link->connected = false;
    try {
      svc->link->channel.Disconnect();
    } catch (const std::exception&) {
      // The logon failed already; its error is the one to report.
    }
    return OCI_ERROR;
  }
  // An explicitly set session is kept; this one fills in only when none was set.
  if (!svc->session) svc->session = session;
  return OCI_SUCCESS;
}

// The link is marked down before the logoff call, and the channel is disconnected on both the
// success and the exception path. So even a failed logoff leaves the link closed.
sword NetSessionEnd(OCISvcCtx* context, OCIError* errorHandle, OCISession*, ub4) {
  auto* svc = FindAs<TNetConnection>(context, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError* error) -> sword {
    TLink& link = *svc->link;
    if (!link.connected) {
      SetError(error, 3114, "ORA-03114: not connected to ORACLE");
      return OCI_ERROR;
    }
    link.connected = false;
    sword status = OCI_SUCCESS;
    try {
      status = SimpleCall(link, error, np::kLogoff);
    } catch (...) {
      link.channel.Disconnect();
      throw;
    }
    link.channel.Disconnect();
    return status;
  });
}

// Other handle types answer success without writing anything. Server version 7230 gives the
// version-7 text, and 8030 or 8100 the version-8 text.
sword NetServerVersion(void* handle, OCIError* errorHandle, OraText* buffer, ub4 bufferSize,
                       ub1 handleType) {
  if (handleType != OCI_HTYPE_SVCCTX) return OCI_SUCCESS;
  auto* svc = FindAs<TNetConnection>(handle, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) -> sword {
    const std::string text = svc->link->serverVersion < 8001 ? "Oracle7" : "Oracle8";
    PutCText(buffer, bufferSize, text);
    return OCI_SUCCESS;
  });
}

// One instantiation per function byte, used for commit and rollback. Each sends a call with no
// body and returns the reply's status.
template <uint8_t Function>
sword NetTransactionEnd(OCISvcCtx* context, OCIError* errorHandle, ub4) {
  auto* svc = FindAs<TNetConnection>(context, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle,
             [&](TError* error) { return SimpleCall(Connected(svc), error, Function); });
}

// Calls the channel's Break directly, with no Connected check.
sword NetBreak(void* handle, OCIError* errorHandle) {
  auto* svc = FindAs<TNetConnection>(handle, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) {
    svc->link->channel.Break();
    return OCI_SUCCESS;
  });
}

// The text is cut at its first NUL and right-trimmed. The old binds, defines and params are freed,
// and the old cursor is queued to be closed. So any OCIBind or OCIDefine pointer from before
// becomes invalid.
sword NetStmtPrepare(OCIStmt* statement, OCIError* errorHandle, const OraText* text, ub4 textLength,
                     ub4, ub4) {
  auto* s = FindAs<TNetStatement>(statement, OCI_HTYPE_STMT);
  if (!s) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) -> sword {
    std::string t = text ? std::string(reinterpret_cast<const char*>(text), textLength) : "";
    const size_t nul = t.find('\0');
    if (nul != std::string::npos) t.resize(nul);
    TrimRightInPlace(t);
    FreeOwned(*s);
    s->ForgetCursor();
    s->text = std::move(t);
    s->statementType = StatementTypeOf(s->text);
    s->functionCode = FunctionCodeOf(s->statementType);
    s->rowsProcessed = 0;
    s->parseErrorOffset = 0;
    s->endOfData = false;
    return OCI_SUCCESS;
  });
}

// The bind requests of a statement's binds for |iterations| rows.
std::vector<TBindRequest> BindRequests(const TNetStatement& s, ub4 iterations) {
  std::vector<TBindRequest> requests;
  for (const auto& b : s.binds) {
    TBindRequest r;
    r.name = b->name;
    r.position = b->position;
    r.wanted = ClassOf(b->dataType);
    // At least one value is sent per bind, even for 0 iterations as in describe-only.
    for (ub4 i = 0; i < std::max<ub4>(iterations, 1); ++i)
      r.values.push_back(BindValue(*b, i));
    requests.push_back(std::move(r));
  }
  return requests;
}

// Gives the values the server assigned to the binds' buffers.
void PutOutBinds(const TNetStatement& s, std::shared_ptr<TLink> link, TExecuteResult& result) {
  // Truncation is an error only for PL/SQL blocks. For other statements it is left unreported.
  const bool block = s.statementType == OCI_STMT_BEGIN || s.statementType == OCI_STMT_DECLARE;
  for (auto& out : result.outs) {
    // An out value for a bind index the statement does not have is a protocol violation.
    if (out.bind >= s.binds.size()) np::Violation();
    const TBuffer& b = *s.binds[out.bind];
    // A returned ref cursor is taken over by the statement handle stored in the bind's buffer. It
    // gets the cursor, the columns and this link, and is marked as an executed query, so it can be
    // fetched at once.
    if (b.dataType == SQLT_RSET) {
      char* data = b.Value(out.iteration);
      auto* target = data ? FindAs<TNetStatement>(LoadAs<void*>(data), OCI_HTYPE_STMT) : nullptr;
      if (!target || out.value.kind != np::kCursor) Fail(1001, "invalid cursor");
      FreeOwned(*target);
      target->ForgetCursor();
      target->link = link;
      target->cursor = out.value.cursor;
      target->columns = std::move(out.value.columns);
      target->statementType = OCI_STMT_SELECT;
      target->functionCode = 4;
      target->executed = true;
      target->endOfData = false;
      target->rowsProcessed = 0;
      if (sb2* indicator = b.Indicator(out.iteration)) *indicator = 0;
      continue;
    }
    TTransfer transfer;
    PutValue(out.value, b, out.iteration, transfer);
    // A null with no indicator raises 1405, as NetStmtFetch does.
    if (transfer.nullWithoutIndicator) Fail(1405, "fetched column value is NULL");
    // A PL/SQL variable bound to a buffer holds no more than the buffer.
    if (transfer.truncated && block) Fail(6502, "PL/SQL: numeric or value error");
  }
}

// Atexec binds stop the call before anything is sent. A cursor from another link or from different
// text is queued to be closed first. A query sends 0 iterations and one row of bind values,
// because its rows come from NetStmtFetch. On an error status the cursor and parse offset are
// still stored. DML with 3 iterations sends 3 values per bind and takes the server's row count.
sword NetStmtExecute(OCISvcCtx* context, OCIStmt* statement, OCIError* errorHandle, ub4 iterations,
                     ub4 rowOffset, const OCISnapshot*, OCISnapshot*, ub4 mode) {
  auto* svc = FindAs<TNetConnection>(context, OCI_HTYPE_SVCCTX);
  auto* s = FindAs<TNetStatement>(statement, OCI_HTYPE_STMT);
  if (!svc || !s) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError* error) -> sword {
    TLink& link = Connected(svc);
    if (rowOffset) Fail(3115, "a row offset in OCIStmtExecute");
    const bool describeOnly = mode & OCI_DESCRIBE_ONLY;
    const bool query = s->statementType == OCI_STMT_SELECT;
    if (!query && !describeOnly && iterations == 0) Fail(24333, "zero iteration count");
    // Pieces of a LONG are asked for; giving them is not served here.
    if (!describeOnly)
      for (const auto& b : s->binds)
        if (b->atExec) return OCI_NEED_DATA;
    if (s->link != svc->link) {
      s->ForgetCursor();
      s->link = svc->link;
    }
    if (s->cursor != 0 && s->cursorText != s->text) s->ForgetCursor();
    uint32_t wireMode = 0;
    if (describeOnly) wireMode |= np::kDescribeOnly;
    if (mode & OCI_COMMIT_ON_SUCCESS) wireMode |= np::kCommitOnSuccess;
    const ub4 rows = query ? 1 : iterations;
    TExecuteResult result = ExecuteOnServer(
        link, error, s->cursor, wireMode, query ? 0 : iterations, s->text, BindRequests(*s, rows));
    if (result.cursor != 0) {
      s->cursor = result.cursor;
      s->cursorText = s->text;
    }
    if (result.functionCode != 0) s->functionCode = static_cast<ub2>(result.functionCode);
    s->parseErrorOffset = static_cast<ub2>(result.errorOffset);
    // Columns, counts and out binds are left untouched when the server reported an error.
    if (result.reply.status != OCI_SUCCESS) return result.reply.status;
    if (result.described) s->columns = result.columns;
    s->rowsProcessed = query ? 0 : static_cast<uint64_t>(result.rowsProcessed);
    s->executed = query && !describeOnly;
    s->endOfData = false;
    // Out values are placed only after the statement state is set, so an error raised here still
    // leaves the execute's state recorded.
    PutOutBinds(*s, svc->link, result);
    if (result.reply.warning != 0) {
      SetError(error, result.reply.warning, result.reply.warningText);
      return OCI_SUCCESS_WITH_INFO;
    }
    return OCI_SUCCESS;
  });
}

// Rows go into element i of each define in arrival order. A conversion error is remembered, the
// rest of the reply is still read, and then the first error is thrown. When 10 rows are asked and
// 4 come before end of data, rowsProcessed grows by 4 and OCI_NO_DATA is returned with those 4
// rows in place.
sword NetStmtFetch(OCIStmt* statement, OCIError* errorHandle, ub4 rows, ub2 orientation, ub4) {
  auto* s = FindAs<TNetStatement>(statement, OCI_HTYPE_STMT);
  if (!s) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError* error) -> sword {
    if (!s->executed) Fail(24338, "statement handle not executed");
    if (orientation != OCI_DEFAULT && orientation != OCI_FETCH_NEXT)
      Fail(24391, "invalid fetch operation");
    if (!s->link || !s->link->connected) Fail(3114, "not connected to ORACLE");
    // Zero rows answers success with no round trip, even after end of data.
    if (s->endOfData || rows == 0) {
      if (rows == 0) return OCI_SUCCESS;
      SetError(error, 1403, "ORA-01403: no data found");
      return OCI_NO_DATA;
    }
    TNetChannel& c = s->link->channel;
    // The defined columns by position, and the class each asks for.
    std::vector<const TBuffer*> byColumn(s->columns.size(), nullptr);
    // A define for a position past the described columns raises 1007 before anything is sent.
    for (const auto& d : s->defines) {
      if (d->position < 1 || d->position > byColumn.size())
        Fail(1007, "variable not in select list");
      byColumn[d->position - 1] = d.get();
    }
    TNetRound round(c, 0);
    BeginCall(c, np::kFetch);
    c.WriteUB4(static_cast<uint32_t>(s->cursor));
    c.WriteUB4(rows);
    c.WriteUB4(static_cast<uint32_t>(byColumn.size()));
    for (const TBuffer* d : byColumn)
      c.WriteByte(d ? ClassOf(d->dataType) : 0);
    ub4 came = 0;
    TTransfer transfer;
    std::optional<ENetOra> conversion;
    TReply reply = ReadReply(c, error, [&](uint8_t code) {
      if (code == np::kEndOfData) {
        s->endOfData = true;
        return true;
      }
      if (code != np::kRows) return false;
      // ReadCount is given the number of rows still free, so the rows placed never pass rows-came.
      const int32_t count = np::ReadCount(c, static_cast<int32_t>(rows - came));
      for (int32_t r = 0; r < count; ++r, ++came)
        for (const TBuffer* d : byColumn) {
          if (!d) continue;
          np::TValue v = np::ReadValue(c);
          // The rest of the reply is read all the same.
          if (conversion) continue;
          try {
            PutValue(v, *d, came, transfer);
          } catch (const ENetOra& e) {
            conversion = e;
          }
        }
      return true;
    });
    round.Complete();
    // Rows before an error count as fetched: they are in the buffers.
    s->rowsProcessed += came;
    if (reply.status != OCI_SUCCESS) return reply.status;
    if (conversion) throw *conversion;
    if (transfer.nullWithoutIndicator) Fail(1405, "fetched column value is NULL");
    if (came < rows) {
      s->endOfData = true;
      SetError(error, 1403, "ORA-01403: no data found");
      return OCI_NO_DATA;
    }
    if (transfer.truncated) {
      SetError(error, 24345, "ORA-24345: A Truncation or null fetch error occurred");
      return OCI_SUCCESS_WITH_INFO;
    }
    return OCI_SUCCESS;
  });
}

// A bind with the same name and position is reused, so binding again replaces the earlier one.
// Binds by name have position 0 and binds by position have an empty name, so the two kinds never
// match each other.
TBuffer& BufferFor(std::vector<std::unique_ptr<TBuffer>>& list, ub4 type, const std::string& name,
                   ub4 position) {
  for (auto& b : list)
    if (b->name == name && b->position == position) return *b;
  list.push_back(std::make_unique<TBuffer>(type));
  list.back()->name = name;
  list.back()->position = position;
  Register(list.back().get());
  return *list.back();
}

void Fill(TBuffer& b, void* value, sb4 valueSize, ub2 type, void* indicator, ub2* length,
          ub2* returnCode) {
  b.value = static_cast<char*>(value);
  b.size = valueSize;
  b.dataType = type;
  b.indicator = static_cast<sb2*>(indicator);
  b.length = length;
  b.returnCode = returnCode;
  // The skips are reset, so a rebind drops any earlier array-of-struct setting.
  b.valueSkip = b.indicatorSkip = b.lengthSkip = b.returnCodeSkip = 0;
}

sword NetBindByName(OCIStmt* statement, OCIBind** bind, OCIError* errorHandle, const OraText* name,
                    sb4 nameLength, void* value, sb4 valueSize, ub2 type, void* indicator,
                    ub2* actualLength, ub2* returnCode, ub4 maxArrayLength, ub4*, ub4 mode) {
  auto* s = FindAs<TNetStatement>(statement, OCI_HTYPE_STMT);
  if (!s || !name) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) -> sword {
    // Any nonzero maximum array length is refused with 3115.
    if (maxArrayLength) Fail(3115, "PL/SQL table binds");
    // Called only to reject an unsupported type before a buffer is made.
    ClassOf(type);
    const char* text = reinterpret_cast<const char*>(name);
    // The name is kept exactly as written: a negative length means NUL-terminated, and case is not
    // folded.
    std::string n = nameLength < 0 ? std::string(text) : std::string(text, size_t(nameLength));
    TBuffer& b = BufferFor(s->binds, OCI_HTYPE_BIND, n, 0);
    Fill(b, value, valueSize, type, indicator, actualLength, returnCode);
    b.atExec = mode & OCI_DATA_AT_EXEC;
    if (bind) *bind = reinterpret_cast<OCIBind*>(&b);
    return OCI_SUCCESS;
  });
}

sword NetBindByPos(OCIStmt* statement, OCIBind** bind, OCIError* errorHandle, ub4 position,
                   void* value, sb4 valueSize, ub2 type, void* indicator, ub2* actualLength,
                   ub2* returnCode, ub4 maxArrayLength, ub4*, ub4 mode) {
  auto* s = FindAs<TNetStatement>(statement, OCI_HTYPE_STMT);
  if (!s) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) -> sword {
    if (maxArrayLength) Fail(3115, "PL/SQL table binds");
    if (position == 0) Fail(1036, "illegal variable name/number");
    ClassOf(type);
    TBuffer& b = BufferFor(s->binds, OCI_HTYPE_BIND, std::string(), position);
    Fill(b, value, valueSize, type, indicator, actualLength, returnCode);
    b.atExec = mode & OCI_DATA_AT_EXEC;
    if (bind) *bind = reinterpret_cast<OCIBind*>(&b);
    return OCI_SUCCESS;
  });
}

sword NetDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* errorHandle, ub4 position,
                     void* value, sb4 valueSize, ub2 type, void* indicator, ub2* returnLength,
                     ub2* returnCode, ub4 mode) {
  auto* s = FindAs<TNetStatement>(statement, OCI_HTYPE_STMT);
  if (!s) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) -> sword {
    // Only OCI_DEFAULT mode is served.
    if (mode != OCI_DEFAULT) Fail(3115, "dynamic defines");
    if (position == 0) Fail(1007, "variable not in select list");
    ClassOf(type);
    TBuffer& d = BufferFor(s->defines, OCI_HTYPE_DEFINE, std::string(), position);
    Fill(d, value, valueSize, type, indicator, returnLength, returnCode);
    if (define) *define = reinterpret_cast<OCIDefine*>(&d);
    return OCI_SUCCESS;
  });
}

// Type is fixed per instantiation, so a bind pointer passed to the define version is refused. A
// skip of 0 means packed elements.
template <ub4 Type>
sword NetArrayOfStruct(void* handle, OCIError* errorHandle, ub4 valueSkip, ub4 indicatorSkip,
                       ub4 lengthSkip, ub4 returnCodeSkip) {
  auto* b = FindAs<TBuffer>(handle, Type);
  if (!b) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) {
    b->valueSkip = valueSkip;
    b->indicatorSkip = indicatorSkip;
    b->lengthSkip = lengthSkip;
    b->returnCodeSkip = returnCodeSkip;
    return OCI_SUCCESS;
  });
}

sword NetBindArrayOfStruct(OCIBind* bind, OCIError* e, ub4 v, ub4 i, ub4 l, ub4 r) {
  return NetArrayOfStruct<OCI_HTYPE_BIND>(bind, e, v, i, l, r);
}

sword NetDefineArrayOfStruct(OCIDefine* define, OCIError* e, ub4 v, ub4 i, ub4 l, ub4 r) {
  return NetArrayOfStruct<OCI_HTYPE_DEFINE>(define, e, v, i, l, r);
}

sword NetBindDynamic(OCIBind*, OCIError* errorHandle, void*,
                     sb4 (*)(void*, OCIBind*, ub4, ub4, void**, ub4*, ub1*, void**), void*,
                     sb4 (*)(void*, OCIBind*, ub4, ub4, void**, ub4**, ub1*, void**, ub2**)) {
  // Always fails with 3115 through Run, so the caller gets OCI_ERROR and a record.
  return Run(errorHandle, [](TError*) -> sword { Fail(3115, "dynamic binds"); });
}

sword NetDefineDynamic(OCIDefine*, OCIError* errorHandle, void*,
                       sb4 (*)(void*, OCIDefine*, ub4, void**, ub4**, ub1*, void**, ub2**)) {
  return Run(errorHandle, [](TError*) -> sword { Fail(3115, "dynamic defines"); });
}

// ------------------------------------------------------------- LOBs

TLob& LobAt(const OCILobLocator* locator) {
  TLob* lob = FindAs<TLob>(locator, OCI_DTYPE_LOB);
  if (!lob || !lob->initialized) Fail(22275, "invalid LOB locator specified");
  return *lob;
}

// Sends the locator bytes as a locator and asks for a locator back in the same bind.
TBindRequest LocatorBind(const TLob& lob) {
  return Input(np::kLocator, lob.id, np::kLocator);
}

// Runs the length block with :1 as an out number and :2 as the locator. The length comes from the
// first out value, and a null gives 0.
sword NetLobGetLength(OCISvcCtx* context, OCIError* errorHandle, OCILobLocator* locator,
                      ub4* length) {
  auto* svc = FindAs<TNetConnection>(context, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError* error) -> sword {
    TLink& link = Connected(svc);
    sword status = OCI_SUCCESS;
    auto outs =
        RunLobBlock(link, error, np::kLobLengthBlock,
                    {Input(np::kNull, {}, np::kNumber), LocatorBind(LobAt(locator))}, status);
    if (status != OCI_SUCCESS) return status;
    if (length) *length = static_cast<ub4>(IntegerOf(outs[0]));
    return OCI_SUCCESS;
  });
}

// Reads up to min(*amount, bufferLength), or the whole buffer when *amount is 0, in pieces of at
// most kLobPiece. Each piece runs the read block with the locator, the piece size, the 1-based
// offset plus what is done, and an out value of the LOB's kind. A piece shorter than asked for
// ends the loop.
sword NetLobRead(OCISvcCtx* context, OCIError* errorHandle, OCILobLocator* locator, ub4* amount,
                 ub4 offset, void* buffer, ub4 bufferLength, void* callbackContext,
                 OCICallbackLobRead callback, ub2, ub1) {
  auto* svc = FindAs<TNetConnection>(context, OCI_HTYPE_SVCCTX);
  if (!svc || !amount) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError* error) -> sword {
    TLink& link = Connected(svc);
    const TLob& lob = LobAt(locator);
    if (offset < 1) Fail(24801, "illegal parameter value in OCI lob function");
    const ub4 wanted = *amount ? std::min(*amount, bufferLength) : bufferLength;
    const uint8_t kind = lob.character ? np::kText : np::kRaw;
    ub4 done = 0;
    while (done < wanted) {
      const ub4 piece = std::min<ub4>(wanted - done, np::kLobPiece);
      sword status = OCI_SUCCESS;
      auto outs = RunLobBlock(
          link, error, np::kLobReadBlock,
          {LocatorBind(lob), Input(np::kNumber, Int64ToNumber(piece), np::kNumber),
           Input(np::kNumber, Int64ToNumber(offset + done)), Input(np::kNull, {}, kind)},
          status);
      // Reading past the end gives 1403. What was read so far is reported through *amount, and no
      // data is answered only when nothing came.
      if (status != OCI_SUCCESS) {
        // Past the end: the data ran out.
        if (error && error->code == 1403) {
          *amount = done;
          return done ? OCI_SUCCESS : OCI_NO_DATA;
        }
        return status;
      }
      const std::string& data = outs[3].bytes;
      const size_t n = std::min<size_t>(data.size(), piece);
      // With a callback each piece is copied to the start of the buffer and reported with its
      // place: a lone piece is ONE, then FIRST, NEXT and finally LAST. Without a callback the
      // pieces are laid end to end.
      if (callback) {
        std::memcpy(buffer, data.data(), n);
        const bool last = n < piece || done + n == wanted;
        callback(callbackContext, buffer, static_cast<ub4>(n),
                 last ? (done == 0 ? OCI_ONE_PIECE : OCI_LAST_PIECE)
                      : (done == 0 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE));
      } else {
        std::memcpy(static_cast<char*>(buffer) + done, data.data(), n);
      }
      done += static_cast<ub4>(n);
      if (n < piece) break;
    }
    *amount = done;
    return OCI_SUCCESS;
  });
}

// Only one piece with no callback is served. The amount is *amount when it is nonzero and below
// bufferLength, else bufferLength. It is written in pieces of at most kLobPiece at offset plus
// done. On a failed piece *amount is left unchanged.
sword NetLobWrite(OCISvcCtx* context, OCIError* errorHandle, OCILobLocator* locator, ub4* amount,
                  ub4 offset, void* buffer, ub4 bufferLength, ub1 piece, void*,
                  OCICallbackLobWrite callback, ub2, ub1) {
  auto* svc = FindAs<TNetConnection>(context, OCI_HTYPE_SVCCTX);
  if (!svc || !amount) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError* error) -> sword {
    TLink& link = Connected(svc);
    const TLob& lob = LobAt(locator);
    if (piece != OCI_ONE_PIECE || callback) Fail(3115, "piecewise LOB writes");
    if (offset < 1) Fail(24801, "illegal parameter value in OCI lob function");
    const ub4 total = *amount && *amount < bufferLength ? *amount : bufferLength;
    const uint8_t kind = lob.character ? np::kText : np::kRaw;
    for (ub4 done = 0; done < total;) {
      const ub4 n = std::min<ub4>(total - done, np::kLobPiece);
      sword status = OCI_SUCCESS;
      RunLobBlock(link, error, np::kLobWriteBlock,
                  {LocatorBind(lob), Input(np::kNumber, Int64ToNumber(n)),
                   Input(np::kNumber, Int64ToNumber(offset + done)),
                   Input(kind, std::string(static_cast<const char*>(buffer) + done, n))},
                  status);
      if (status != OCI_SUCCESS) return status;
      done += n;
    }
    *amount = total;
    return OCI_SUCCESS;
  });
}

// Runs the trim block with the locator and the new length; the block's status is answered.
sword NetLobTrim(OCISvcCtx* context, OCIError* errorHandle, OCILobLocator* locator, ub4 newLength) {
  auto* svc = FindAs<TNetConnection>(context, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError* error) -> sword {
    TLink& link = Connected(svc);
    sword status = OCI_SUCCESS;
    RunLobBlock(link, error, np::kLobTrimBlock,
                {LocatorBind(LobAt(locator)), Input(np::kNumber, Int64ToNumber(newLength))},
                status);
    return status;
  });
}

sword NetLobLocatorIsInit(OCIEnv*, OCIError* errorHandle, const OCILobLocator* locator,
                          boolean* initialized) {
  TLob* lob = FindAs<TLob>(locator, OCI_DTYPE_LOB);
  if (!lob || !initialized) return OCI_INVALID_HANDLE;
  return Run(errorHandle, [&](TError*) {
    *initialized = lob->initialized;
    return OCI_SUCCESS;
  });
}

// Always answers the implicit form, whatever the locator is.
sword NetLobCharSetForm(OCIEnv*, OCIError*, const OCILobLocator*, ub1* form) {
  if (form) *form = SQLCS_IMPLICIT;
  return OCI_SUCCESS;
}

}  // namespace

// Starts from the given table, so any entry not set here keeps the routine it had. The listed
// unsupported entries are set to throw.
TOCIEntryPoints NetEntryPoints(const TOCIEntryPoints& table) {
  TOCIEntryPoints t = table;
  t.OCIEnvCreate = &NetEnvCreate;
  t.OCIHandleAlloc = &NetHandleAlloc;
  t.OCIHandleFree = &NetHandleFree;
  t.OCIErrorGet = &NetErrorGet;
  t.OCIAttrGet = &NetAttrGet;
  t.OCIAttrSet = &NetAttrSet;
  t.OCIParamGet = &NetParamGet;
  t.OCIDescriptorAlloc = &NetDescriptorAlloc;
  t.OCIDescriptorFree = &NetDescriptorFree;
  t.OCIServerAttach = &NetServerAttach;
  t.OCIServerDetach = &NetServerDetach;
  t.OCISessionBegin = &NetSessionBegin;
  t.OCISessionEnd = &NetSessionEnd;
  t.OCIServerVersion = &NetServerVersion;
  t.OCITransCommit = &NetTransactionEnd<np::kCommit>;
  t.OCITransRollback = &NetTransactionEnd<np::kRollback>;
  t.OCIBreak = &NetBreak;
  t.OCIStmtPrepare = &NetStmtPrepare;
  t.OCIStmtExecute = &NetStmtExecute;
  t.OCIStmtFetch = &NetStmtFetch;
  t.OCIBindByPos = &NetBindByPos;
  t.OCIBindByName = &NetBindByName;
  t.OCIBindDynamic = &NetBindDynamic;
  t.OCIBindArrayOfStruct = &NetBindArrayOfStruct;
  t.OCIDefineByPos = &NetDefineByPos;
  t.OCIDefineDynamic = &NetDefineDynamic;
  t.OCIDefineArrayOfStruct = &NetDefineArrayOfStruct;
  t.OCILobGetLength = &NetLobGetLength;
  t.OCILobRead = &NetLobRead;
  t.OCILobWrite = &NetLobWrite;
  t.OCILobTrim = &NetLobTrim;
  t.OCILobLocatorIsInit = &NetLobLocatorIsInit;
  t.OCILobCharSetForm = &NetLobCharSetForm;
// Each name's _f type gives TUnsupported the exact signature of that slot.
#define CALVORA_NET_UNSUPPORTED(name) t.name = &TUnsupported<oci::name##_f>::Call;
  CALVORA_NET_UNSUPPORTED(OCIBindObject)
  CALVORA_NET_UNSUPPORTED(OCIDefineObject)
  CALVORA_NET_UNSUPPORTED(OCIDescribeAny)
  CALVORA_NET_UNSUPPORTED(OCIInitialize)
  CALVORA_NET_UNSUPPORTED(OCILdaToSvcCtx)
  CALVORA_NET_UNSUPPORTED(OCISvcCtxToLda)
  CALVORA_NET_UNSUPPORTED(OCIPasswordChange)
  CALVORA_NET_UNSUPPORTED(OCIStmtFetch2)
  CALVORA_NET_UNSUPPORTED(OCIStmtGetPieceInfo)
  CALVORA_NET_UNSUPPORTED(OCIStmtSetPieceInfo)
  CALVORA_NET_UNSUPPORTED(OCILobAppend)
  CALVORA_NET_UNSUPPORTED(OCILobAssign)
  CALVORA_NET_UNSUPPORTED(OCILobCharSetId)
  CALVORA_NET_UNSUPPORTED(OCILobCopy)
  CALVORA_NET_UNSUPPORTED(OCILobDisableBuffering)
  CALVORA_NET_UNSUPPORTED(OCILobEnableBuffering)
  CALVORA_NET_UNSUPPORTED(OCILobErase)
  CALVORA_NET_UNSUPPORTED(OCILobFileClose)
  CALVORA_NET_UNSUPPORTED(OCILobFileExists)
  CALVORA_NET_UNSUPPORTED(OCILobFileGetName)
  CALVORA_NET_UNSUPPORTED(OCILobFileIsOpen)
  CALVORA_NET_UNSUPPORTED(OCILobFileOpen)
  CALVORA_NET_UNSUPPORTED(OCILobFileSetName)
  CALVORA_NET_UNSUPPORTED(OCILobFlushBuffer)
  CALVORA_NET_UNSUPPORTED(OCILobIsEqual)
  CALVORA_NET_UNSUPPORTED(OCILobLoadFromFile)
  CALVORA_NET_UNSUPPORTED(OCILobCreateTemporary)
#undef CALVORA_NET_UNSUPPORTED
  return t;
}

// OCI_OBJECT is always set. OCI_ENV_NO_MUTEX only goes with threaded use and no environment mutex:
// threaded with mutexedEnv false gives OBJECT | THREADED | ENV_NO_MUTEX.
ub4 NetEnvironmentMode(const TOCISettings& settings) {
  ub4 mode = OCI_OBJECT;
  if (settings.threaded) mode |= OCI_THREADED;
  if (settings.shared) mode |= OCI_SHARED;
  if (settings.events) mode |= OCI_EVENTS;
  if (settings.threaded && !settings.mutexedEnv) mode |= OCI_ENV_NO_MUTEX;
  return mode;
}

// The new table is installed first, so the OCI() calls below reach these routines; NetEnvCreate
// answers a null environment. On a failure the saved settings and the old table are put back
// before throwing.
void InstallNetClient() {
  TOCISettings& settings = OCISettings();
  const TOCISettings before = settings;
  const TOCIEntryPoints table = OCI();
  SetOCIEntryPoints(NetEntryPoints(table));
  settings.versionText = "8.1.0.0.0";
  settings.versionLevel = 3;
  settings.defaultCallStyle = kCallStyleOCI8;
  settings.styles = kOCI8;
  settings.net = true;
  OCIEnv* env = nullptr;
  void* err = nullptr;
  sword result = OCI().OCIEnvCreate(&env, NetEnvironmentMode(settings), nullptr, nullptr, nullptr,
                                    nullptr, 0, nullptr);
  if (result == OCI_SUCCESS) result = OCI().OCIHandleAlloc(env, &err, OCI_HTYPE_ERROR, 0, nullptr);
  if (result != OCI_SUCCESS) {
    settings = before;
    SetOCIEntryPoints(table);
    throw EDAError("Can't initialize Net client");
  }
  settings.env = env;
  settings.err = static_cast<OCIError*>(err);
  settings.loaded = true;
  settings.initialized = true;
}

// The entry point table is not changed here; only the settings are reset.
void RemoveNetClient() {
  TOCISettings& settings = OCISettings();
  settings.versionText.clear();
  settings.versionLevel = 0;
  settings.defaultCallStyle = kCallStyleNone;
  settings.styles = 0;
  settings.net = false;
  // Found afresh, and the library's routines bound again, at the next
  // connection.
  settings.loaded = false;
  settings.initialized = false;
}

// Only logons and charset renegotiations that start after this call use the new value.
void SetNetLogonTimeout(int milliseconds) {
  logonTimeout = milliseconds;
}

}  // namespace calvora
