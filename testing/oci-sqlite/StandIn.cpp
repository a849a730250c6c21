#include "testing/oci-sqlite/StandIn.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "dataaccess/oci/OciBuffers.h"
#include "testing/oci-sqlite/Handles.h"
#include "testing/sqlite-engine/NumberBytes.h"

namespace calvora::standin {

// ------------------------------------------------------------- settings

namespace {

// Every field is read and written only under |mutex|; failIn counts down in ServerCall and firing
// leaves it at -1.
struct Settings {
  std::mutex mutex;
  ServerSettings server;
  std::string clientVersion = "19.3.0.0.0";
  long failIn = -1;  // server calls to pass before the failing one; -1 none
  int failCode = 0;
};

// A function-local static is built on first use, so the LoadAtStart object below can reach it
// whatever order static objects are built in.
Settings& TheSettings() {
  // Destroyed when the library is unloaded, with whatever is left in it.
  static Settings settings;
  return settings;
}

// An unset variable and an empty one both give |otherwise|.
std::string Getenv(const char* name, const char* otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? v : otherwise;
}

}  // namespace

// Every setting is reset, so a variable removed since the last load falls back to its default.
void LoadSettings() {
  Settings& s = TheSettings();
  std::lock_guard lock(s.mutex);
  s.clientVersion = Getenv("CALVORA_STANDIN_CLIENT_VERSION", "19.3.0.0.0");
  s.server.version = Getenv("CALVORA_STANDIN_SERVER_VERSION", "19.3.0.0.0");
  s.server.databases = Getenv("CALVORA_STANDIN_DATABASES", "");
  s.server.databaseMapFile = Getenv("CALVORA_STANDIN_DBMAP", "");
  std::string fail = Getenv("CALVORA_STANDIN_FAIL", "");
  size_t colon = fail.find(':');
  long n = std::atol(fail.c_str());
  int code = colon == std::string::npos ? 0 : std::atoi(fail.c_str() + colon + 1);
  // "3:3113" gives n 3 and code 3113, so failIn is 2: two server calls pass and the third fails.
  // With no colon the code is 0 and nothing is armed; an N below 1 also disarms.
  s.failIn = n >= 1 && code > 0 ? n - 1 : -1;
  s.failCode = code;
}

ServerSettings CurrentServerSettings() {
  Settings& s = TheSettings();
  std::lock_guard lock(s.mutex);
  return s.server;
}

std::string ClientVersion() {
  Settings& s = TheSettings();
  std::lock_guard lock(s.mutex);
  return s.clientVersion;
}

// Unlike CALVORA_STANDIN_FAIL, |calls| counts the passing calls directly, so 0 makes the very next
// server call fail. A negative |calls| or a |code| of 0 or less disarms.
void ArmFailure(int calls, int code) {
  Settings& s = TheSettings();
  std::lock_guard lock(s.mutex);
  s.failIn = code > 0 && calls >= 0 ? calls : -1;
  s.failCode = code;
}

namespace {
// Its constructor runs while the library's static objects are built, so settings exist before any
// OCI call.
struct LoadAtStart {
  LoadAtStart() { LoadSettings(); }
} loadAtStart;
}  // namespace

Session& Connection::LoggedOn() {
  // Fail does not return (FailSize, marked noreturn, calls only Fail), so *session is reached only
  // with a logged-on session.
  if (!session || !session->LoggedOn()) Fail(1012);
  return *session;
}

void ServerCall(Connection* connection) {
  // The dead check comes first, so calls on a dead connection do not use up an armed countdown.
  if (connection && connection->dead) Fail(3114);
  int code = 0;
  {
    Settings& s = TheSettings();
    std::lock_guard lock(s.mutex);
    if (s.failIn == 0) code = s.failCode;
    // The count reaches -1 right after firing, so an armed failure fires once; the code is copied
    // under the lock and raised after it is released.
    if (s.failIn >= 0) --s.failIn;
  }
  if (!code) return;
  // With no connection the failure is raised but nothing is marked dead; only codes EndsConnection
  // accepts kill the connection and abort its session.
  if (connection && EndsConnection(code)) {
    connection->dead = true;
    if (connection->session) connection->session->Abort();
  }
  Fail(code);
}

// ------------------------------------------------------------- handles

namespace {

// Owns every live handle; the key is the handle's own address, which is the pointer the program
// holds.
struct Registry {
  std::mutex mutex;
  std::unordered_map<const void*, std::unique_ptr<Handle>> handles;
};

Registry& TheRegistry() {
  // Destroyed when the library is unloaded, with whatever is left in it.
  static Registry registry;
  return registry;
}

}  // namespace

// Takes ownership of |h|; from here on it is destroyed only by Free, FreeOwned or the registry's
// end.
Handle* Register(Handle* h, ub4 type, Env* env, Handle* owner) {
  h->type = type;
  h->env = env;
  h->owner = owner;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.handles[h].reset(h);
  return h;
}

Handle* Find(const void* p, ub4 type) {
  if (!p) return nullptr;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto found = r.handles.find(p);
  if (found == r.handles.end()) return nullptr;
  // A |type| of 0 matches any handle; a handle of the wrong type is treated as unknown.
  if (type && found->second->type != type) return nullptr;
  return found->second.get();
}

void Free(Handle* h) {
  // Handles are moved out under the lock and destroyed after it is released, so their destructors
  // never run with the registry mutex held.
  std::vector<std::unique_ptr<Handle>> doomed;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto found = r.handles.find(h);
    if (found == r.handles.end()) return;
    doomed.push_back(std::move(found->second));
    r.handles.erase(found);
    for (auto it = r.handles.begin(); it != r.handles.end();) {
      Handle* other = it->second.get();
      // Only handles owned directly by |h| go with it, not their own children. For an environment,
      // every handle whose env is |h| goes as well.
      bool owned = other->owner == h || (h->type == OCI_HTYPE_ENV && other->env == h);
      if (owned) {
        doomed.push_back(std::move(it->second));
        it = r.handles.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Statements go before what they point into.
  for (auto& d : doomed)
    if (d->type == OCI_HTYPE_STMT) d.reset();
}

void FreeOwned(Handle* owner, ub4 type) {
  // |doomed| is declared before the lock guard, so the guard is destroyed first and the freed
  // handles' destructors run after the mutex is released.
  std::vector<std::unique_ptr<Handle>> doomed;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  for (auto it = r.handles.begin(); it != r.handles.end();) {
    if (it->second->owner == owner && it->second->type == type) {
      doomed.push_back(std::move(it->second));
      it = r.handles.erase(it);
    } else {
      ++it;
    }
  }
}

LobData* LobOf(const void* locator) {
  // An unknown pointer or a handle of another type gives nullptr.
  Lob* lob = FindAs<Lob>(locator, OCI_DTYPE_LOB);
  return lob ? &lob->lob : nullptr;
}

// ------------------------------------------------------------- buffers

sb2* BufferSpec::Indicator(ub4 i) const {
  // A skip of 0 means a packed array of sb2; with a skip of 8, element 2 is 16 bytes past
  // |indicator|.
  if (!indicator) return nullptr;
  return reinterpret_cast<sb2*>(reinterpret_cast<char*>(indicator) +
                                i * (indicatorSkip ? indicatorSkip : sizeof(sb2)));
}
ub2* BufferSpec::Length(ub4 i) const {
  // Same stepping as Indicator, with ub2 as the packed width.
  if (!length) return nullptr;
  return reinterpret_cast<ub2*>(reinterpret_cast<char*>(length) +
                                i * (lengthSkip ? lengthSkip : sizeof(ub2)));
}
ub2* BufferSpec::ReturnCode(ub4 i) const {
  // Same stepping as Indicator, with ub2 as the packed width.
  if (!returnCode) return nullptr;
  return reinterpret_cast<ub2*>(reinterpret_cast<char*>(returnCode) +
                                i * (returnCodeSkip ? returnCodeSkip : sizeof(ub2)));
}

// Turns the program's bytes into an engine value. CHR, AFC and LNG keep all |length| bytes; STR
// and AVC stop at the first zero inside them. An unknown type fails with ORA-03001.
Value ReadExternal(ub2 type, const char* data, size_t length) {
  auto text = [&](bool toTerminator) {
    size_t n = length;
    if (toTerminator) {
      const void* nul = std::memchr(data, 0, length);
      if (nul) n = static_cast<size_t>(static_cast<const char*>(nul) - data);
    }
    return std::string(data, n);
  };
  switch (type) {
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_LNG:
      return Value::Text(text(false));
    case SQLT_STR:
    case SQLT_AVC:
      return Value::Text(text(true));
    case SQLT_INT: {
      int64_t x = 0;
      if (!LoadInteger(data, length, x))
        Fail(3001, "integers of " + std::to_string(length) + " bytes");
      return Value::Integer(x);
    }
    case SQLT_FLT: {
      double x = 0;
      if (!LoadFloat(data, length, x)) Fail(3001, "floats of " + std::to_string(length) + " bytes");
      return Value::Real(x);
    }
    case SQLT_NUM:
      return Value::Decimal(DecodeNumber(std::string_view(data, length)));
    case SQLT_VNU: {
      // The first byte is the NUMBER's length: with |length| 3, a first byte of 2 reads the 2
      // bytes after it, while a first byte of 3 fails with ORA-01722, since 4 bytes would be
      // needed.
      size_t n = length ? static_cast<unsigned char>(data[0]) : 0;
      if (n == 0 || n + 1 > length) Fail(1722);
      return Value::Decimal(DecodeNumber(std::string_view(data + 1, n)));
    }
    case SQLT_DAT:
      if (length < 7) Fail(1858);
      return Value::Date(DateOfBytes(reinterpret_cast<const unsigned char*>(data)));
    case SQLT_BIN:
    case SQLT_LBI:
      return Value::Bytes(std::string(data, length));
    case SQLT_CLOB:
    case SQLT_BLOB: {
      // The buffer holds a locator pointer; one too short to hold it reads as no locator and fails
      // with ORA-22275, as does an uninitialized locator.
      void* locator = length >= sizeof(void*) ? LoadAs<void*>(data) : nullptr;
      LobData* lob = LobOf(locator);
      if (!lob || !lob->initialized) Fail(22275);
      return type == SQLT_CLOB ? Value::Text(lob->data) : Value::Bytes(lob->data);
    }
  }
  Fail(3001, "external type " + std::to_string(type));
}

namespace {

// One element of a program's buffer, where a value goes.
struct Element {
  // Points at one element of a bind or define: the value bytes and the optional indicator, length
  // and return code entries for that same index.
  char* data;
  size_t capacity;
  sb2* indicator;
  ub2* length;
  ub2* rc;
};

// Puts |bytes| into |e|: at most |room| of them, blank-padded to |padTo|,
// with a terminating zero after them when |terminate|.
void Put(const Element& e, std::string_view bytes, size_t room, size_t padTo, bool terminate,
         Transfer& transfer) {
  // A true result from PutBytes marks the transfer as truncated.
  if (PutBytes(bytes, e.data, room, padTo, terminate, e.indicator, e.length, e.rc))
    transfer.truncated = true;
}

// Text in one of the character types.
void PutText(const Element& e, ub2 type, std::string_view text, Transfer& transfer) {
  // AFC blank-pads to the full capacity. STR and AVC keep one byte for the terminating zero, so
  // with capacity 10 at most 9 bytes go in; with capacity 0 there is no room for the zero, which
  // fails with ORA-01406.
  size_t capacity = e.capacity;
  switch (type) {
    case SQLT_CHR:
    case SQLT_LNG:
      return Put(e, text, capacity, 0, false, transfer);
    case SQLT_AFC:
      return Put(e, text, capacity, capacity, false, transfer);
    case SQLT_STR:
      if (capacity == 0) Fail(1406);
      return Put(e, text, capacity - 1, 0, true, transfer);
    default:  // SQLT_AVC
      if (capacity == 0) Fail(1406);
      return Put(e, text, capacity - 1, capacity - 1, true, transfer);
  }
}

[[noreturn]] void FailSize(const char* what, size_t bytes) {
  Fail(3001, std::string(what) + " of " + std::to_string(bytes) + " bytes");
}

// Oracle's NUMBER bytes (SQLT_NUM), with their length first for SQLT_VNU.
void PutNumberBytes(const Element& e, ub2 type, const ValueView& v) {
  // NUMBER bytes are never cut short: a buffer that cannot hold them all, length byte included for
  // VNU, fails with ORA-01406.
  std::string bytes = EncodeNumber(NumberText(v));
  if (type == SQLT_VNU) bytes.insert(bytes.begin(), static_cast<char>(bytes.size()));
  if (e.capacity < bytes.size()) Fail(1406);
  std::memcpy(e.data, bytes.data(), bytes.size());
  if (e.length) *e.length = static_cast<ub2>(bytes.size());
}

void PutLob(const Element& e, ub2 type, const ValueView& v, std::string_view dateFormat) {
  // The element holds a locator pointer. Writing makes it a plain, non-temporary value tied to no
  // row or connection. Values other than text and bytes are stored as their text in |dateFormat|.
  LobData* lob = e.data ? LobOf(LoadAs<void*>(e.data)) : nullptr;
  if (!lob) Fail(22275);
  lob->initialized = true;
  lob->temporary = false;
  lob->connection.reset();
  lob->row.reset();
  lob->character = type == SQLT_CLOB;
  lob->data = v.kind == Value::kText || v.kind == Value::kBytes ? std::string(v.text)
                                                                : ValueText(v, dateFormat);
  if (e.length) *e.length = sizeof(void*);
}

}  // namespace

void WriteExternal(const ValueView& v, const BufferSpec& spec, ub4 i, std::string_view dateFormat,
                   Transfer& transfer) {
  // A negative size counts as capacity 0.
  const Element e{spec.Value(i), spec.size > 0 ? static_cast<size_t>(spec.size) : 0,
                  spec.Indicator(i), spec.Length(i), spec.ReturnCode(i)};
  char* data = e.data;
  const size_t capacity = e.capacity;
  // The return code is cleared first, so only a null or a truncation leaves a code behind.
  if (e.rc) *e.rc = 0;
  if (v.IsNull()) {
    // A false result from PutNull means the program gave no indicator to show the null; the caller
    // decides what error that is.
    if (!PutNull(e.indicator, e.length, e.rc)) transfer.nullWithoutIndicator = true;
    return;
  }
  if (e.indicator) *e.indicator = 0;
  // Texts and numbers are read where they lie; other forms are made up.
  auto number = [&]() { return NumberText(v); };
  switch (spec.type) {
    case SQLT_CHR:
    case SQLT_LNG:
    case SQLT_AFC:
    case SQLT_STR:
    case SQLT_AVC:
      if (v.kind == Value::kText) return PutText(e, spec.type, v.text, transfer);
      return PutText(e, spec.type, ValueText(v, dateFormat), transfer);
    case SQLT_BIN:
    case SQLT_LBI:
      if (v.kind != Value::kText && v.kind != Value::kBytes) Fail(932);
      return Put(e, v.text, capacity, 0, false, transfer);
    case SQLT_INT: {
      int64_t x = v.integer;
      // Values that are not integers go through their decimal text; one outside int64_t fails with
      // ORA-01455, as does one too wide for the buffer.
      if (v.kind != Value::kInteger && !DecimalToInt64(number(), x)) Fail(1455);
      switch (StoreInteger(data, capacity, x)) {
        case TWidth::kOverflow:
          Fail(1455);
        case TWidth::kBadSize:
          FailSize("integers", capacity);
        case TWidth::kDone:
          break;
      }
      if (e.length) *e.length = static_cast<ub2>(capacity);
      return;
    }
    case SQLT_FLT: {
      // An integer converts as its decimal text would: to the nearest double.
      double x = v.kind == Value::kReal      ? v.real
                 : v.kind == Value::kInteger ? static_cast<double>(v.integer)
                                             : DecimalToDouble(number());
      if (!StoreFloat(data, capacity, x)) FailSize("floats", capacity);
      if (e.length) *e.length = static_cast<ub2>(capacity);
      return;
    }
    case SQLT_NUM:
    case SQLT_VNU:
      return PutNumberBytes(e, spec.type, v);
    case SQLT_DAT: {
      // The value is converted before the size check, so a bad date reports its own error even in
      // a short buffer.
      const OraDate d = DateOf(v, dateFormat);
      if (capacity < 7) Fail(1406);
      DateToBytes(d, reinterpret_cast<unsigned char*>(data));
      if (e.length) *e.length = 7;
      return;
    }
    case SQLT_CLOB:
    case SQLT_BLOB:
      return PutLob(e, spec.type, v, dateFormat);
  }
  Fail(3001, "external type " + std::to_string(spec.type));
}

// --------------------------------------------------------------- cursor

void Cursor::Prepare(std::string text) {
  // A text given with its terminating zero counts up to it.
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  text_ = std::move(text);
  info_ = Classify(text_);
  // Dropping the compiled statement and its connection makes the next Compile prepare again, even
  // on the same connection. Binds and defines are kept.
  statement_.reset();
  connection_.reset();
  executed_ = false;
  rowsProcessed = 0;
  parseErrorOffset = 0;
}

void Cursor::ClearBuffers() {
  // The Bind and Define handles that point at these specs must be freed before this call.
  binds_.clear();
  defines_.clear();
}

void Cursor::Compile(const std::shared_ptr<Connection>& connection) {
  if (text_.empty()) Fail(24337);
  // A compiled statement is reused only on the very same Connection object; another connection, or
  // a new Prepare, compiles again.
  if (statement_ && connection_ == connection) return;
  statement_.reset();
  connection_ = connection;
  try {
    statement_ = connection->LoggedOn().Prepare(text_);
    parseErrorOffset = 0;
  } catch (const EngineError& e) {
    // On a parse error the offset is kept for the program. The connection is forgotten and the
    // statement stays null, so the next Compile tries again.
    parseErrorOffset = static_cast<ub2>(e.Offset());
    connection_.reset();
    throw;
  }
}

const std::vector<ColumnDesc>& Cursor::Columns() const {
  // Before compiling there are no columns, and this empty list is returned.
  static const std::vector<ColumnDesc> none;
  return statement_ ? statement_->Columns() : none;
}

BufferSpec& Cursor::BindByName(std::string name) {
  name = BindName(name);
  // Binding the same name again returns the same spec, so later calls overwrite it; position 0
  // marks a bind by name.
  for (auto& b : binds_)
    if (b->position == 0 && b->name == name) return *b;
  binds_.push_back(std::make_unique<BufferSpec>());
  binds_.back()->name = name;
  return *binds_.back();
}

BufferSpec& Cursor::BindByPosition(ub4 position) {
  for (auto& b : binds_)
    if (b->position == position) return *b;
  binds_.push_back(std::make_unique<BufferSpec>());
  binds_.back()->position = position;
  return *binds_.back();
}

BufferSpec& Cursor::Define(ub4 position) {
  for (auto& d : defines_)
    if (d->position == position) return *d;
  defines_.push_back(std::make_unique<BufferSpec>());
  defines_.back()->position = position;
  return *defines_.back();
}

BufferSpec* Cursor::FindBind(size_t index) {
  // Needs a compiled statement. A bind by name beats a bind by position, and positions count from
  // 1 while |index| counts from 0.
  const std::string& name = statement_->BindNames()[index];
  for (auto& b : binds_)
    if (b->position == 0 && b->name == name) return b.get();
  for (auto& b : binds_)
    if (b->position == index + 1) return b.get();
  return nullptr;
}

void Cursor::BindInputs(ub4 iteration) {
  const auto& names = statement_->BindNames();
  // First, every bind must name a placeholder of the statement (else ORA-01036); then every
  // placeholder must have a bind (else ORA-01008).
  for (auto& b : binds_) {
    bool known = b->position ? b->position <= names.size() : statement_->BindIndex(b->name) >= 0;
    if (!known) Fail(1036);
  }
  for (size_t k = 0; k < names.size(); ++k) {
    BufferSpec* b = FindBind(k);
    if (!b) Fail(1008);
    if (b->atExec) {
      // At-exec values come from the pieces gathered for this iteration, not from the program's
      // buffer.
      const BufferSpec::Pieces& p = b->pieces.at(iteration);
      statement_->Bind(
          k, p.null ? Value::Null() : ReadExternal(b->type, p.data.data(), p.data.size()));
      continue;
    }
    sb2* indicator = b->Indicator(iteration);
    // An indicator of -1, a cursor bind, and a placeholder that is only written all bind as null
    // input.
    if ((indicator && *indicator == -1) || b->type == SQLT_RSET || statement_->OutputOnly(k)) {
      statement_->Bind(k, Value::Null());
      continue;
    }
    ub2* length = b->Length(iteration);
    size_t n = length ? *length : static_cast<size_t>(std::max<sb4>(b->size, 0));
    if (!length && b->size < 0 && (b->type == SQLT_STR || b->type == SQLT_AVC))
      n = std::strlen(b->Value(iteration)) + 1;  // OCI 7: -1 for a zero-terminated text
    // A LOB buffer always holds exactly one locator pointer, whatever length was given.
    if (b->type == SQLT_CLOB || b->type == SQLT_BLOB) n = sizeof(void*);
    if (!b->value) {
      statement_->Bind(k, Value::Null());
      continue;
    }
    statement_->Bind(k, ReadExternal(b->type, b->Value(iteration), n));
  }
}

void Cursor::WriteOutputs(ub4 iteration) {
  // Output dates are written in the session's NLS_DATE_FORMAT.
  std::string dateFormat = connection_->session->Nls("NLS_DATE_FORMAT");
  bool block = info_.kind == StatementKind::kBlock;
  for (size_t k = 0; k < statement_->BindNames().size(); ++k) {
    const Value* v = statement_->OutValue(k);
    BufferSpec* b = FindBind(k);
    if (!v || !b) continue;
    if (b->atExec) Fail(3001, "piecewise output binds");
    if (b->type == SQLT_RSET) {
      // The buffer holds the program's statement handle. Its old bind and define handles are freed
      // before ClearBuffers, as ClearBuffers requires, and then it adopts the query the block
      // opened.
      void* handle = b->value ? LoadAs<void*>(b->Value(iteration)) : nullptr;
      Stmt* target = FindAs<Stmt>(handle, OCI_HTYPE_STMT);
      std::unique_ptr<Statement> query = statement_->TakeCursor(k);
      if (!target || !query) Fail(1001);
      FreeOwned(target, OCI_HTYPE_BIND);
      FreeOwned(target, OCI_HTYPE_DEFINE);
      target->cursor.ClearBuffers();
      target->cursor.Adopt(connection_, std::move(query));
      target->connection = connection_;
      continue;
    }
    if (!b->value) continue;
    Transfer transfer;
    WriteExternal(*v, *b, iteration, dateFormat, transfer);
    if (transfer.nullWithoutIndicator) Fail(1405);
    const LobRef* row = statement_->OutLob(k);
    // A LOB that RETURNING ... INTO gave is tied to its row and connection, so later writes
    // through the locator reach that row.
    if (row && (b->type == SQLT_CLOB || b->type == SQLT_BLOB)) {
      LobData* lob = LobOf(LoadAs<void*>(b->Value(iteration)));
      lob->connection = connection_;
      lob->row = std::make_shared<LobRef>(*row);
    }
    // A PL/SQL variable bound to a buffer holds no more than the buffer.
    if (transfer.truncated && block) Fail(6502);
  }
}

// Looks through iterations in order and, within each, binds in order, so the first missing piece
// is always returned first. Zero iterations (a query) count as one. |pieces| is grown so every
// at-exec bind has an entry for each iteration looked at.
BufferSpec* Cursor::PendingPieces(ub4 iterations, ub4& iteration) {
  for (ub4 i = 0; i < std::max<ub4>(iterations, 1); ++i)
    for (auto& b : binds_) {
      if (!b->atExec) continue;
      if (b->pieces.size() <= i) b->pieces.resize(i + 1);
      if (b->pieces[i].complete) continue;
      iteration = i;
      return b.get();
    }
  return nullptr;
}

void Cursor::Adopt(const std::shared_ptr<Connection>& connection,
                   std::unique_ptr<Statement> query) {
  // The adopted query counts as already executed and not scrollable; its text and info come from
  // the query itself.
  text_ = query->Text();
  info_ = query->Info();
  connection_ = connection;
  statement_ = std::move(query);
  executed_ = true;
  scrollable_ = false;
  rowsProcessed = 0;
  parseErrorOffset = 0;
  position = firstOfBlock = 0;
}

void Cursor::Execute(const std::shared_ptr<Connection>& connection, ub4 iterations,
                     bool describeOnly, bool scrollable, bool commit) {
  Compile(connection);
  // Earlier results are forgotten before anything can fail, so after a failed execute Fetch
  // reports ORA-01002.
  executed_ = false;
  rowsProcessed = 0;
  position = firstOfBlock = 0;
  scrollable_ = scrollable;
  bool query = info_.kind == StatementKind::kQuery;
  if (!query && iterations == 0) Fail(24333);
  // A describe-only execute returns before ForgetPieces exists, so gathered pieces survive it.
  if (describeOnly) return;
  // Pieces serve one execute; the next asks for its own.
  struct ForgetPieces {
    // Its destructor clears every bind's pieces when Execute returns or throws.
    std::vector<std::unique_ptr<BufferSpec>>& binds;
    ~ForgetPieces() {
      for (auto& b : binds)
        b->pieces.clear();
    }
  } forget{binds_};
  Session& session = connection->LoggedOn();
  if (query) {
    BindInputs(0);
    // A query runs once, with the inputs of iteration 0.
    statement_->Execute(!scrollable);
    executed_ = true;
  } else {
    for (ub4 i = 0; i < iterations; ++i) {
      BindInputs(i);
      statement_->Execute();
      // Rows processed add up over the iterations, and each iteration's outputs go to its own
      // element.
      rowsProcessed += statement_->RowsProcessed();
      WriteOutputs(i);
    }
  }
  // The commit comes only after every iteration has succeeded; a failure throws past it.
  if (commit) session.Commit();
}

size_t Cursor::RowCount() const {
  // Before an execute, or after Cancel, the count is 0.
  return executed_ ? statement_->Rows().size() : 0;
}

bool Cursor::MoreRows() {
  return executed_ && statement_->MoreRows();
}

void Cursor::Cancel() {
  // After this, fetches fail with ORA-01002 in CheckDefines until the next execute.
  executed_ = false;
  if (statement_) statement_->CloseRows();
}

void Cursor::CheckDefines() const {
  if (!executed_) Fail(1002);
  // Every define must name a column from 1 to the column count, else ORA-01007.
  const size_t columns = statement_->Columns().size();
  for (auto& d : defines_)
    if (d->position < 1 || d->position > columns) Fail(1007);
}

// Row n of this call goes to element n of every define, counting from 0 in each call.
ub4 Cursor::FetchNext(ub4 rows, Transfer& transfer) {
  CheckDefines();
  // Each row goes from where the statement reads it into the defines.
  struct Sink : Statement::RowSink {
    const std::vector<std::unique_ptr<BufferSpec>>& defines;
    Transfer& transfer;
    ub4 came = 0;
    Sink(const std::vector<std::unique_ptr<BufferSpec>>& d, Transfer& t)
        : defines(d), transfer(t) {}
    void Take(const ValueView* values, std::string_view dateFormat) override {
      for (const auto& d : defines)
        WriteExternal(values[d->position - 1], *d, came, dateFormat, transfer);
      ++came;
    }
  } sink(defines_, transfer);
  try {
    statement_->FetchRows(rows, sink);
  } catch (...) {
    // Rows already written count as fetched even when a later row fails.
    rowsProcessed += sink.came;
    throw;
  }
  rowsProcessed += sink.came;
  return sink.came;
}

ub4 Cursor::Fetch(ub4 start, ub4 rows, Transfer& transfer) {
  CheckDefines();
  const auto& all = statement_->Rows();
  // Without a session, dates are written as DD-MON-RR.
  std::string dateFormat = connection_->session ? connection_->session->Nls("NLS_DATE_FORMAT")
                                                : std::string("DD-MON-RR");
  ub4 came = 0;
  // Elements count from 0 whatever |start| is: with 6 rows, start 5 and rows 3, only row 5 is
  // written, into element 0, and 1 is returned.
  for (; came < rows && start + came < all.size(); ++came) {
    const auto& row = all[start + came];
    for (auto& d : defines_)
      WriteExternal(row[d->position - 1], *d, came, dateFormat, transfer);
  }
  rowsProcessed += came;
  return came;
}

}  // namespace calvora::standin
