// The OCI 7 functions of the stand-in client library. The program owns the
// logon and cursor areas; the stand-in keeps its state for each area in a
// table keyed by the area's address and reports in the area's fields: the
// return code (an ORA number, also the function's result), the rows
// processed, the parse error offset, the SQL function code of the
// statement and the code of the last call.
#include <cstring>
#include <map>
#include <type_traits>

#include "testing/oci-sqlite/StandIn.h"

// Gives each exported function C linkage and default visibility, so the shared library exports it
// under its plain name even when the build hides symbols by default.
#define CALVORA_OCI_EXPORT extern "C" __attribute__((visibility("default")))
// Each exported function must have exactly the type calvora::oci::<name>_f that the binding calls
// it with; a mismatch stops the build with "<name> signature", so a call with the wrong arguments
// can never run.
#define CALVORA_CHECK_SIGNATURE(name) \
  static_assert(std::is_same_v<decltype(name), calvora::oci::name##_f>, #name " signature")

using namespace calvora::standin;

namespace {

// Codes of the calls, as the stand-in numbers them in the area's
// functionCode.
enum CallCode : ub1 {
  // The codes go up by one in declaration order from 1, so kOlogof is 2 and the list ends with
  // kOther, which Unsupported writes for every call outside the list.
  kOlog = 1,
  kOlogof,
  kOopen,
  kOparse,
  kOexec,
  kOexfet,
  kOfen,
  kOcan,
  kOclose,
  kOcom,
  kOrol,
  kOdescr,
  kOdefin,
  kObind,
  kOcon,
  kOcof,
  kObreak,
  kOther
};

// The state of one logon area. connection is shared because OCISvcCtxToLda attaches a connection
// that an OCI 8 server handle also holds. autoCommit, set by ocon and ocof, decides whether
// Execute commits after each statement that is not a query. lastCode and lastMessage keep the
// latest failure so that oerhms can give its full text.
struct Logon7 {
  std::shared_ptr<Connection> connection;
  bool autoCommit = false;
  int lastCode = 0;
  std::string lastMessage;
};

// lda is the logon area the cursor was opened on: OnCursor looks the logon up through it on every
// call, and ologof drops every cursor whose lda matches.
struct Cursor7 {
  const TLdaArea* lda = nullptr;
  Cursor cursor;
  // DDL runs when it is parsed (unless the parse is deferred); an execute
  // after that runs nothing and reports what the parse did.
  bool ranAtParse = false;
  // The ORA code the DDL run at parse failed with, or 0; oexn raises it again instead of running
  // the statement a second time.
  int parseOutcome = 0;
};

// The statement kinds that oparse runs at once instead of only compiling them.
bool IsDdl(StatementKind kind) {
  return kind == StatementKind::kDdl || kind == StatementKind::kCreateUnit ||
         kind == StatementKind::kDropUnit || kind == StatementKind::kSequenceDdl;
}

// One mutex guards both maps. Lookups hand out shared_ptr copies, so a running call keeps its
// Logon7 or Cursor7 alive after ologof or oclose erased it from the map; the fields inside are
// used without the lock.
struct Areas {
  std::mutex mutex;
  std::map<const TLdaArea*, std::shared_ptr<Logon7>> logons;
  std::map<const TCdaArea*, std::shared_ptr<Cursor7>> cursors;
};

// A function-local static is built on first use and the language makes that construction
// thread-safe, so no call needs an initialisation step first.
Areas& TheAreas() {
  // Destroyed when the library is unloaded, with whatever is left in it.
  static Areas areas;
  return areas;
}

// nullptr for an area never logged on or already logged off; find never inserts an entry.
std::shared_ptr<Logon7> LogonOf(const TLdaArea* lda) {
  Areas& a = TheAreas();
  std::lock_guard lock(a.mutex);
  auto found = a.logons.find(lda);
  return found == a.logons.end() ? nullptr : found->second;
}

std::shared_ptr<Cursor7> CursorOf(const TCdaArea* cda) {
  Areas& a = TheAreas();
  std::lock_guard lock(a.mutex);
  auto found = a.cursors.find(cda);
  return found == a.cursors.end() ? nullptr : found->second;
}

// Writes the outcome into |area| and the logon's last error; answers the code.
sword Report(TCdaArea* area, Logon7* logon, ub1 call, int code, const std::string& message) {
  if (area) {
    area->returnCode = static_cast<ub2>(code);
    // The older return code folds the ORA code: 0 stays 0, 1403 becomes 4 and any other code is
    // negated, so 1001 gives -1001.
    area->v2ReturnCode = static_cast<sb2>(code == 0 ? 0 : code == 1403 ? 4 : -code);
    area->functionCode = call;
  }
  // Only a failure replaces the last error; a success leaves the earlier message for oerhms.
  if (logon && code) {
    logon->lastCode = code;
    logon->lastMessage = message;
  }
  return code;
}

template <typename Body>
sword Run(TCdaArea* area, Logon7* logon, ub1 call, Body&& body) {
  // Without an area there is nowhere to write, so 1012 goes back unreported.
  if (!area) return 1012;
  try {
    body();
    return Report(area, logon, call, 0, {});
  } catch (const EngineError& e) {
    // An EngineError keeps its own ORA code and text; any other standard exception becomes ORA-600
    // with the exception's text in the message.
    return Report(area, logon, call, e.Code(), e.what());
  } catch (const std::exception& e) {
    return Report(area, logon, call, 600, OraMessage(600, e.what()));
  }
}

// A cursor area's statement and logon, or ORA-01001 (invalid cursor).
template <typename Body>
sword OnCursor(TCdaArea* cda, ub1 call, Body&& body) {
  // The cursor alone is not enough: its logon must still be in the table, otherwise the call
  // answers 1001 as for a cursor never opened.
  std::shared_ptr<Cursor7> c = CursorOf(cda);
  std::shared_ptr<Logon7> logon = c ? LogonOf(c->lda) : nullptr;
  if (!c || !logon) {
    // Reported without a logon, so no logon's last error is replaced.
    if (cda) Report(cda, nullptr, call, 1001, OraMessage(1001));
    return 1001;
  }
  // body gets references to the two shared objects, which the copies held here keep alive until
  // Run returns.
  return Run(cda, logon.get(), call, [&] { body(*c, *logon); });
}

// A negative length means the text ends at its first 0 byte; a null pointer gives an empty string
// whatever the length.
std::string Text(const OraText* text, sword length) {
  if (!text) return {};
  const char* p = reinterpret_cast<const char*>(text);
  return length < 0 ? std::string(p) : std::string(p, static_cast<size_t>(length));
}

void Fetch(Cursor7& c, Logon7& logon, TCdaArea* cda, ub4 rows) {
  ServerCall(logon.connection.get());
  Cursor& cursor = c.cursor;
  Transfer transfer;
  ub4 came = 0;
  try {
    came = cursor.FetchNext(rows, transfer);
  } catch (...) {
    // The count is copied into the area on failure too, so the program sees how far the fetch got
    // before the error.
    cda->rowsProcessed = static_cast<ub4>(cursor.rowsProcessed);
    throw;
  }
  cda->rowsProcessed = static_cast<ub4>(cursor.rowsProcessed);
  // The order picks the code: a NULL fetched with no indicator fails with 1405 even when fewer
  // rows came; fewer rows than asked fail with 1403 after the count is written; truncation only
  // sets bit 1 of warningFlags and the call succeeds.
  if (transfer.nullWithoutIndicator) Fail(1405);
  if (came < rows) Fail(1403);
  if (transfer.truncated) cda->warningFlags |= 1;
}

void Execute(Cursor7& c, Logon7& logon, TCdaArea* cda, sword iterations) {
  ServerCall(logon.connection.get());
  Cursor& cursor = c.cursor;
  // Autocommit never applies to a query: only a statement of another kind passes logon.autoCommit
  // on as the commit flag.
  bool query = cursor.Info().kind == StatementKind::kQuery;
  try {
    // A negative iteration count is passed on as 0.
    cursor.Execute(logon.connection, static_cast<ub4>(iterations < 0 ? 0 : iterations), false,
                   false, logon.autoCommit && !query);
  } catch (...) {
    cda->rowsProcessed = static_cast<ub4>(cursor.rowsProcessed);
    cda->parseErrorOffset = cursor.parseErrorOffset;
    throw;
  }
  cda->rowsProcessed = static_cast<ub4>(cursor.rowsProcessed);
  cda->functionType = cursor.Info().functionCode;
  // A warning left after a successful run is raised as an error with that code, so the program
  // sees it in the area's return code.
  if (cursor.Warning()) Fail(cursor.Warning());
}

BufferSpec& BindSpec(Cursor7& c, const OraText* name, sword nameLength) {
  return c.cursor.BindByName(Text(name, nameLength));
}

void FillBind(BufferSpec& b, ub1* value, sb4 valueLength, sword type, sb2* indicator,
              ub2* actualLength, ub2* returnCode, ub4 maxSize, ub4* currentSize) {
  // A maximum size given together with a place for the current size is refused with 3001 before
  // any field of the spec is written.
  if (maxSize && currentSize) Fail(3001, "PL/SQL table binds");
  b.value = reinterpret_cast<char*>(value);
  b.size = valueLength;
  b.type = static_cast<ub2>(type);
  b.indicator = indicator;
  b.length = actualLength;
  b.returnCode = returnCode;
  // Every bind resets the four strides to 0, so obindps must set its own after calling FillBind.
  b.valueSkip = b.indicatorSkip = b.lengthSkip = b.returnCodeSkip = 0;
}

// A null area gets 3001 back unwritten. No logon is passed, so the logon's last error stays as it
// was.
sword Unsupported(TCdaArea* area, const char* name) {
  if (!area) return 3001;
  return Report(area, nullptr, kOther, 3001, OraMessage(3001, name));
}

}  // namespace

// Makes |lda| name a connection that is already logged on; an earlier logon of the same area is
// replaced, and autoCommit starts off.
void calvora::standin::AttachLogonArea(TLdaArea* lda, std::shared_ptr<Connection> connection) {
  auto logon = std::make_shared<Logon7>();
  logon->connection = std::move(connection);
  Areas& a = TheAreas();
  std::lock_guard lock(a.mutex);
  a.logons[lda] = logon;
}

CALVORA_OCI_EXPORT sword olog(TLdaArea* lda, ub1* hda, OraText* user, sword userLength,
                              OraText* password, sword passwordLength, OraText* server,
                              sword serverLength, ub4) {
  // hda must not be null although nothing else reads it; both checks answer 1012 without writing
  // the area.
  if (!lda || !hda) return 1012;
  auto logon = std::make_shared<Logon7>();
  // The Logon7 is filled inside Run but entered in the table only on success, so a failed olog
  // leaves any earlier logon of the area in place and its failure text is dropped with this
  // object.
  sword rc = Run(lda, logon.get(), kOlog, [&] {
    // "user/password@server" may come whole in the user name.
    std::string u = Text(user, userLength), p = Text(password, passwordLength),
                s = Text(server, serverLength);
    // The server part is split off first so that it does not stay on the end of the password:
    // "app/secret@prod" with empty password and server gives server "prod", then password "secret"
    // and user "app". Each split happens only when that part was not passed on its own.
    if (s.empty() && u.find('@') != std::string::npos) {
      s = u.substr(u.find('@') + 1);
      u.resize(u.find('@'));
    }
    if (p.empty() && u.find('/') != std::string::npos) {
      p = u.substr(u.find('/') + 1);
      u.resize(u.find('/'));
    }
    ServerCall(nullptr);
    auto connection = std::make_shared<Connection>();
    connection->settings = CurrentServerSettings();
    connection->server = s;
    connection->session = Session::Logon(connection->settings, s, u, p);
    logon->connection = connection;
  });
  if (rc == 0) {
    Areas& a = TheAreas();
    std::lock_guard lock(a.mutex);
    a.logons[lda] = logon;
  }
  return rc;
}
CALVORA_CHECK_SIGNATURE(olog);

CALVORA_OCI_EXPORT sword ologof(TLdaArea* lda) {
  std::shared_ptr<Logon7> logon = LogonOf(lda);
  // An area that is not logged on still gets 1012 written into it.
  if (!logon) return Report(lda, nullptr, kOlogof, 1012, OraMessage(1012));
  sword rc = Run(lda, logon.get(), kOlogof, [&] {
    ServerCall(logon->connection.get());
    logon->connection->LoggedOn().Logoff();
  });
  // The area and all its cursors are dropped whatever Logoff answered, so after a failed logoff
  // the area must log on again and its cursor areas answer 1001.
  Areas& a = TheAreas();
  std::lock_guard lock(a.mutex);
  a.logons.erase(lda);
  for (auto it = a.cursors.begin(); it != a.cursors.end();)
    it = it->second->lda == lda ? a.cursors.erase(it) : std::next(it);
  return rc;
}
CALVORA_CHECK_SIGNATURE(ologof);

CALVORA_OCI_EXPORT sword oopen(TCdaArea* cursor, TLdaArea* lda, OraText*, sword, sword, OraText*,
                               sword) {
  std::shared_ptr<Logon7> logon = LogonOf(lda);
  // A null cursor area gets 1001 with nothing written; then a missing logon answers 1012 in the
  // cursor area.
  if (!cursor) return 1001;
  if (!logon) return Report(cursor, nullptr, kOopen, 1012, OraMessage(1012));
  auto c = std::make_shared<Cursor7>();
  c->lda = lda;
  {
    Areas& a = TheAreas();
    std::lock_guard lock(a.mutex);
    // Opening an area that is already open replaces its state, with its statement and buffers.
    a.cursors[cursor] = c;
  }
  cursor->rowsProcessed = 0;
  cursor->parseErrorOffset = 0;
  cursor->functionType = 0;
  return Report(cursor, logon.get(), kOopen, 0, {});
}
CALVORA_CHECK_SIGNATURE(oopen);

CALVORA_OCI_EXPORT sword oclose(TCdaArea* cursor) {
  Areas& a = TheAreas();
  std::lock_guard lock(a.mutex);
  // An unknown area answers 1001 and has it written in; Report runs with the lock held, which is
  // possible because it does not lock itself.
  if (!cursor || !a.cursors.erase(cursor))
    return cursor ? Report(cursor, nullptr, kOclose, 1001, {}) : 1001;
  return Report(cursor, nullptr, kOclose, 0, {});
}
CALVORA_CHECK_SIGNATURE(oclose);

CALVORA_OCI_EXPORT sword oparse(TCdaArea* cursor, OraText* text, sb4 textLength, sword deferred,
                                ub4) {
  return OnCursor(cursor, kOparse, [&](Cursor7& c, Logon7& logon) {
    // Each parse drops the binds and defines made for the previous text, so they must be made
    // again after every oparse.
    c.cursor.ClearBuffers();
    c.cursor.Prepare(Text(text, textLength));
    c.ranAtParse = false;
    c.parseOutcome = 0;
    cursor->functionType = c.cursor.Info().functionCode;
    cursor->rowsProcessed = 0;
    cursor->parseErrorOffset = 0;
    // A deferred parse only prepares: nothing is compiled, and an error in the text shows only at
    // the execute.
    if (deferred) return;
    // DDL runs here, once; its failure code is recorded before the rethrow so that a later oexn
    // repeats it, and a success makes oexn do nothing.
    if (IsDdl(c.cursor.Info().kind)) {
      c.ranAtParse = true;
      try {
        Execute(c, logon, cursor, 1);
      } catch (const EngineError& e) {
        c.parseOutcome = e.Code();
        throw;
      }
      return;
    }
    ServerCall(logon.connection.get());
    try {
      // Other statements are only compiled at parse; on failure the offset of the error in the
      // text goes into the area.
      c.cursor.Compile(logon.connection);
    } catch (...) {
      cursor->parseErrorOffset = c.cursor.parseErrorOffset;
      throw;
    }
  });
}
CALVORA_CHECK_SIGNATURE(oparse);

CALVORA_OCI_EXPORT sword oexn(TCdaArea* cursor, sword iterations, sword rowOffset) {
  return OnCursor(cursor, kOexec, [&](Cursor7& c, Logon7& logon) {
    if (rowOffset) Fail(3001, "a row offset in oexn");
    // A statement already run at parse is not run again: the execute answers the parse's code, or
    // 0.
    if (c.ranAtParse) {
      if (c.parseOutcome) Fail(c.parseOutcome);
      return;
    }
    Execute(c, logon, cursor, iterations);
  });
}
CALVORA_CHECK_SIGNATURE(oexn);

CALVORA_OCI_EXPORT sword oexec(TCdaArea* cursor) {
  // oexn with one iteration and no row offset.
  return oexn(cursor, 1, 0);
}
CALVORA_CHECK_SIGNATURE(oexec);

CALVORA_OCI_EXPORT sword oexfet(TCdaArea* cursor, ub4 rows, sword cancel, sword exact) {
  return OnCursor(cursor, kOexfet, [&](Cursor7& c, Logon7& logon) {
    // Always one iteration, then |rows| rows; exact fails with 1422 when more rows are still there
    // after the fetch, and cancel cancels the cursor once the rows are in.
    Execute(c, logon, cursor, 1);
    Fetch(c, logon, cursor, rows);
    if (exact && c.cursor.MoreRows()) Fail(1422);
    if (cancel) c.cursor.Cancel();
  });
}
CALVORA_CHECK_SIGNATURE(oexfet);

CALVORA_OCI_EXPORT sword ofen(TCdaArea* cursor, sword rows) {
  return OnCursor(cursor, kOfen, [&](Cursor7& c, Logon7& logon) {
    // A count below 1 fetches one row.
    Fetch(c, logon, cursor, static_cast<ub4>(rows < 1 ? 1 : rows));
  });
}
CALVORA_CHECK_SIGNATURE(ofen);

CALVORA_OCI_EXPORT sword ofetch(TCdaArea* cursor) {
  return ofen(cursor, 1);
}
CALVORA_CHECK_SIGNATURE(ofetch);

CALVORA_OCI_EXPORT sword ocan(TCdaArea* cursor) {
  return OnCursor(cursor, kOcan, [&](Cursor7& c, Logon7&) { c.cursor.Cancel(); });
}
CALVORA_CHECK_SIGNATURE(ocan);

namespace {
// End is the Session member, Commit or Rollback, fixed at compile time; each instance looks up the
// logon and calls it on the connection's logged-on session.
template <void (Session::*End)()>
sword EndTransaction(TLdaArea* lda, ub1 call) {
  std::shared_ptr<Logon7> logon = LogonOf(lda);
  if (!logon) return lda ? Report(lda, nullptr, call, 1012, OraMessage(1012)) : 1012;
  return Run(lda, logon.get(), call, [&] {
    ServerCall(logon->connection.get());
    (logon->connection->LoggedOn().*End)();
  });
}

// Only the flag changes; Execute reads it for the next statement that is not a query.
sword SetAutoCommit(TLdaArea* lda, bool on, ub1 call) {
  std::shared_ptr<Logon7> logon = LogonOf(lda);
  if (!logon) return lda ? Report(lda, nullptr, call, 1012, OraMessage(1012)) : 1012;
  logon->autoCommit = on;
  return Report(lda, logon.get(), call, 0, {});
}
}  // namespace

CALVORA_OCI_EXPORT sword ocom(TLdaArea* lda) {
  return EndTransaction<&Session::Commit>(lda, kOcom);
}
CALVORA_CHECK_SIGNATURE(ocom);

CALVORA_OCI_EXPORT sword orol(TLdaArea* lda) {
  return EndTransaction<&Session::Rollback>(lda, kOrol);
}
CALVORA_CHECK_SIGNATURE(orol);

CALVORA_OCI_EXPORT sword ocon(TLdaArea* lda) {
  return SetAutoCommit(lda, true, kOcon);
}
CALVORA_CHECK_SIGNATURE(ocon);

CALVORA_OCI_EXPORT sword ocof(TLdaArea* lda) {
  return SetAutoCommit(lda, false, kOcof);
}
CALVORA_CHECK_SIGNATURE(ocof);

// Every call runs to its end at once: there is nothing to break.
CALVORA_OCI_EXPORT sword obreak(TLdaArea* lda) {
  std::shared_ptr<Logon7> logon = LogonOf(lda);
  // Answers 0 when the area has a logon and 1012 otherwise; the message only matters for 1012,
  // since Report keeps nothing on success. A null area answers 1012 unwritten.
  return lda ? Report(lda, logon.get(), kObreak, logon ? 0 : 1012, OraMessage(1012)) : 1012;
}
CALVORA_CHECK_SIGNATURE(obreak);

CALVORA_OCI_EXPORT sword oerhms(TLdaArea* lda, sb2 returnCode, OraText* buffer, sword bufferSize) {
  std::shared_ptr<Logon7> logon = LogonOf(lda);
  // The saved message is used only when it belongs to the code asked about; any other code gets
  // the generic text of OraMessage. A newline ends the text either way.
  std::string message = logon && logon->lastCode == returnCode && !logon->lastMessage.empty()
                            ? logon->lastMessage
                            : OraMessage(returnCode);
  message += "\n";
  // A 20-byte message into a 10-byte buffer copies 9 bytes, ends them with 0 and answers 9; a null
  // buffer or a size of 0 or less answers 0 with nothing written.
  if (!buffer || bufferSize <= 0) return 0;
  size_t n = std::min<size_t>(message.size(), static_cast<size_t>(bufferSize) - 1);
  std::memcpy(buffer, message.data(), n);
  buffer[n] = '\0';
  return static_cast<sword>(n);
}
CALVORA_CHECK_SIGNATURE(oerhms);

// The message of a code into a buffer the caller gives at 512 bytes or more.
CALVORA_OCI_EXPORT sword oermsg(sb2 returnCode, OraText* buffer) {
  if (!buffer) return 0;
  std::string message = OraMessage(returnCode);
  // At most 511 bytes plus the ending 0 fit the 512 the caller gives; the answer is 0 however much
  // was copied.
  size_t n = std::min<size_t>(message.size(), 511);
  std::memcpy(buffer, message.data(), n);
  buffer[n] = '\0';
  return 0;
}
CALVORA_CHECK_SIGNATURE(oermsg);

CALVORA_OCI_EXPORT sword odescr(TCdaArea* cursor, sword position, sb4* dbSize, sb2* dbType,
                                sb1* name, sb4* nameLength, sb4* displaySize, sb2* precision,
                                sb2* scale, sb2* nullOk) {
  return OnCursor(cursor, kOdescr, [&](Cursor7& c, Logon7& logon) {
    // Compiling first lets odescr work right after a deferred parse; positions count from 1, and
    // one out of range fails with 1007.
    c.cursor.Compile(logon.connection);
    const auto& columns = c.cursor.Columns();
    if (position < 1 || static_cast<size_t>(position) > columns.size()) Fail(1007);
    const ColumnDesc& d = columns[static_cast<size_t>(position) - 1];
    if (dbSize) *dbSize = d.size;
    if (dbType) *dbType = static_cast<sb2>(d.type);
    if (nameLength) {
      // *nameLength comes in as the room in |name| and goes out as the bytes copied, with no 0
      // byte added; a null name copies nothing and gives 0, and a negative room counts as 0.
      size_t n =
          std::min<size_t>(d.name.size(), name ? static_cast<size_t>(std::max(*nameLength, 0)) : 0);
      if (name) std::memcpy(name, d.name.data(), n);
      *nameLength = static_cast<sb4>(n);
    }
    // A NUMBER of precision 10 displays in 12 characters and one with no precision in 40, a DATE
    // in 9; any other type displays in its size.
    if (displaySize)
      *displaySize = d.type == kNumber ? (d.precision ? d.precision + 2 : 40)
                     : d.type == kDate ? 9
                                       : d.size;
    if (precision) *precision = d.precision;
    if (scale) *scale = d.scale;
    if (nullOk) *nullOk = d.nullable ? 1 : 0;
  });
}
CALVORA_CHECK_SIGNATURE(odescr);

CALVORA_OCI_EXPORT sword odefinps(TCdaArea* cursor, ub1 opcode, sword position, ub1* buffer,
                                  sb4 bufferLength, sword type, sword, sb2* indicator, OraText*,
                                  sb4, sword, ub2* returnLength, ub2* returnCode, sb4 bufferSkip,
                                  sb4 indicatorSkip, sb4 lengthSkip, sb4 returnCodeSkip) {
  return OnCursor(cursor, kOdefin, [&](Cursor7& c, Logon7&) {
    // Only opcode 1 is served; positions count from 1.
    if (opcode != 1) Fail(3001, "piecewise defines");
    if (position < 1) Fail(1007);
    BufferSpec& d = c.cursor.Define(static_cast<ub4>(position));
    d.value = reinterpret_cast<char*>(buffer);
    d.size = bufferLength;
    d.type = static_cast<ub2>(type);
    d.indicator = indicator;
    d.length = returnLength;
    d.returnCode = returnCode;
    // The caller's strides are stored as unsigned values; odefin passes 0 for all four.
    d.valueSkip = static_cast<ub4>(bufferSkip);
    d.indicatorSkip = static_cast<ub4>(indicatorSkip);
    d.lengthSkip = static_cast<ub4>(lengthSkip);
    d.returnCodeSkip = static_cast<ub4>(returnCodeSkip);
  });
}
CALVORA_CHECK_SIGNATURE(odefinps);

CALVORA_OCI_EXPORT sword odefin(TCdaArea* cursor, sword position, ub1* buffer, sword bufferLength,
                                sword type, sword scale, sb2* indicator, OraText* format,
                                sword formatLength, sword formatType, ub2* returnLength,
                                ub2* returnCode) {
  // odefinps with opcode 1 and every stride 0.
  return odefinps(cursor, 1, position, buffer, bufferLength, type, scale, indicator, format,
                  formatLength, formatType, returnLength, returnCode, 0, 0, 0, 0);
}
CALVORA_CHECK_SIGNATURE(odefin);

CALVORA_OCI_EXPORT sword obndra(TCdaArea* cursor, OraText* name, sword nameLength, ub1* value,
                                sword valueLength, sword type, sword, sb2* indicator,
                                ub2* actualLength, ub2* returnCode, ub4 maxSize, ub4* currentSize,
                                OraText*, sword, sword) {
  return OnCursor(cursor, kObind, [&](Cursor7& c, Logon7&) {
    // maxSize and currentSize reach FillBind, so a PL/SQL table bind is refused here.
    FillBind(BindSpec(c, name, nameLength), value, valueLength, type, indicator, actualLength,
             returnCode, maxSize, currentSize);
  });
}
CALVORA_CHECK_SIGNATURE(obndra);

CALVORA_OCI_EXPORT sword obndrv(TCdaArea* cursor, OraText* name, sword nameLength, ub1* value,
                                sword valueLength, sword type, sword, sb2* indicator, OraText*,
                                sword, sword) {
  return OnCursor(cursor, kObind, [&](Cursor7& c, Logon7&) {
    // obndrv takes no length or return code, so those outputs are bound as null pointers.
    FillBind(BindSpec(c, name, nameLength), value, valueLength, type, indicator, nullptr, nullptr,
             0, nullptr);
  });
}
CALVORA_CHECK_SIGNATURE(obndrv);

// Binds the placeholder ":number".
CALVORA_OCI_EXPORT sword obndrn(TCdaArea* cursor, sword number, ub1* value, sword valueLength,
                                sword type, sword, sb2* indicator, OraText*, sword, sword) {
  return OnCursor(cursor, kObind, [&](Cursor7& c, Logon7&) {
    // The number's decimal digits, with no colon, are the name given to BindByName: number 3 binds
    // "3".
    FillBind(c.cursor.BindByName(std::to_string(number)), value, valueLength, type, indicator,
             nullptr, nullptr, 0, nullptr);
  });
}
CALVORA_CHECK_SIGNATURE(obndrn);

CALVORA_OCI_EXPORT sword obindps(TCdaArea* cursor, ub1 opcode, OraText* name, sb4 nameLength,
                                 ub1* value, sb4 valueLength, sword type, sword, sb2* indicator,
                                 ub2* actualLength, ub2* returnCode, sb4 valueSkip,
                                 sb4 indicatorSkip, sb4 lengthSkip, sb4 returnCodeSkip, ub4 maxSize,
                                 ub4* currentSize, OraText*, sb4, sword) {
  return OnCursor(cursor, kObind, [&](Cursor7& c, Logon7&) {
    // Only opcode 1; the strides are set after FillBind because it resets them to 0.
    if (opcode != 1) Fail(3001, "piecewise binds");
    BufferSpec& b = BindSpec(c, name, nameLength);
    FillBind(b, value, valueLength, type, indicator, actualLength, returnCode, maxSize,
             currentSize);
    b.valueSkip = static_cast<ub4>(valueSkip);
    b.indicatorSkip = static_cast<ub4>(indicatorSkip);
    b.lengthSkip = static_cast<ub4>(lengthSkip);
    b.returnCodeSkip = static_cast<ub4>(returnCodeSkip);
  });
}
CALVORA_CHECK_SIGNATURE(obindps);

CALVORA_OCI_EXPORT sword opinit(ub4) {
  // The mode is ignored and the answer is always 0.
  LoadSettings();
  return 0;
}
CALVORA_CHECK_SIGNATURE(opinit);

// The rest of the family answers that it is not there.
CALVORA_OCI_EXPORT sword odessp(TLdaArea* lda, OraText*, size_t, ub1*, size_t, ub1*, size_t, ub2*,
                                ub2*, ub2*, OraText**, ub2*, ub2*, ub1*, ub1*, ub4*, sb2*, sb2*,
                                ub1*, ub4*, ub4*) {
  // Each of these answers 3001, written into the area when one is given.
  return Unsupported(lda, "odessp");
}
CALVORA_CHECK_SIGNATURE(odessp);

CALVORA_OCI_EXPORT sword oflng(TCdaArea* cursor, sword, ub1*, sb4, sword, ub4*, sb4) {
  return Unsupported(cursor, "oflng");
}
CALVORA_CHECK_SIGNATURE(oflng);

CALVORA_OCI_EXPORT sword ognfd(TLdaArea* lda, void*) {
  return Unsupported(lda, "ognfd");
}
CALVORA_CHECK_SIGNATURE(ognfd);

CALVORA_OCI_EXPORT sword onbclr(TLdaArea* lda) {
  return Unsupported(lda, "non-blocking mode");
}
CALVORA_CHECK_SIGNATURE(onbclr);

CALVORA_OCI_EXPORT sword onbset(TLdaArea* lda) {
  return Unsupported(lda, "non-blocking mode");
}
CALVORA_CHECK_SIGNATURE(onbset);

CALVORA_OCI_EXPORT sword onbtst(TLdaArea* lda) {
  return Unsupported(lda, "non-blocking mode");
}
CALVORA_CHECK_SIGNATURE(onbtst);

CALVORA_OCI_EXPORT sword oopt(TCdaArea* cursor, sword, sword) {
  return Unsupported(cursor, "oopt");
}
CALVORA_CHECK_SIGNATURE(oopt);

CALVORA_OCI_EXPORT sword ogetpi(TCdaArea* cursor, ub1*, void**, ub4*, ub4*) {
  return Unsupported(cursor, "piecewise operations");
}
CALVORA_CHECK_SIGNATURE(ogetpi);

CALVORA_OCI_EXPORT sword osetpi(TCdaArea* cursor, ub1, void*, ub4*) {
  return Unsupported(cursor, "piecewise operations");
}
CALVORA_CHECK_SIGNATURE(osetpi);

CALVORA_OCI_EXPORT void sqllda(TLdaArea* lda) {
  // Nothing is returned, so the 3001 is seen only in the area.
  Unsupported(lda, "sqllda");
}
CALVORA_CHECK_SIGNATURE(sqllda);

CALVORA_OCI_EXPORT void sqlld2(TLdaArea* lda, OraText*, sb4*) {
  Unsupported(lda, "sqlld2");
}
CALVORA_CHECK_SIGNATURE(sqlld2);
