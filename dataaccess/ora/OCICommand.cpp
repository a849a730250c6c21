/*
 * Runs one SQL statement on one TOCIConnection through either call style. OCI 7 uses a cursor data
 * area (oopen, oparse, obndra, oexec); OCI 8 uses a statement handle. SetSQL scans the bind names
 * into parameter descriptors. Prepare normalizes the text and parses it, BindParams binds each
 * descriptor from a buffer it owns, ExecuteStatement runs the statement and serves LONG pieces,
 * and ReadOutputParams copies the buffers back into values. Unprepare frees the handle, LOB
 * locators and cursor handles, and the connection's lock is held around the library calls.
 */
#include "dataaccess/ora/OCICommand.h"

#include <algorithm>
#include <cstring>

#include "dataaccess/AnsiText.h"
#include "dataaccess/ora/OCIConnection.h"
#include "dataaccess/ora/OraTypes.h"
#include "dataaccess/sql/BindScan.h"
#include "platform/Bytes.h"

namespace calvora {

using namespace oci;

namespace {

// The largest RAW a bind carries.
constexpr int kBytesBindSize = 2000;
// A PL/SQL LONG variable holds at most this much, so an output LONG of a
// block always fits.
constexpr int kLongOutputSize = 32768;
// Largest LONG a statement takes, and the size of the pieces it is sent in.
constexpr sb4 kMaxLongSize = 2147483647;
constexpr size_t kLongPieceSize = 65536;

[[noreturn]] void Assertion() {
  throw EAssertionFailed("Assertion failure (OCICommand)");
}

// An unlisted statement type gives kSQLUnknown, which ExecuteStatement later resolves from the SQL
// function code.
int SQLTypeOfStatementType(ub2 type) {
  switch (type) {
    case OCI_STMT_SELECT:
      return kSQLSelect;
    case OCI_STMT_UPDATE:
      return kSQLUpdate;
    case OCI_STMT_DELETE:
      return kSQLDelete;
    case OCI_STMT_INSERT:
      return kSQLInsert;
    case OCI_STMT_BEGIN:
    case OCI_STMT_DECLARE:
      return kSQLPLSQL;
    case OCI_STMT_CALL:
    case OCI_STMT_MERGE:
      return kSQLCall;
    default:
      return kSQLUnknown;
  }
}

// dtUndefined counts as a string, and so does dtMemo with subtype 1.
bool IsStringType(uint16_t dataType, uint16_t subDataType) {
  return dataType == dtString || dataType == dtExtString || dataType == dtFixedChar ||
         dataType == dtUndefined || (dataType == dtMemo && subDataType == 1);
}

}  // namespace

// Trims the text and makes every line end in a bare '\n'. A lone '\r' becomes '\n', and the '\r'
// of "\r\n" is dropped. offsets records each kept character's index in the input: "a\r\nb" gives
// "a\nb" with offsets [0,2,3].
std::string NormalizeSQLText(std::string_view text, std::vector<int>* originalOffsets) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmable(text[begin]))
    ++begin;
  while (end > begin && IsTrimmable(text[end - 1]))
    --end;
  std::string result;
  result.reserve(end - begin);
  if (originalOffsets) {
    originalOffsets->clear();
    originalOffsets->reserve(end - begin);
  }
  enum { kCode, kString, kLineComment, kBlockComment } state = kCode;
  auto put = [&](char c, size_t from) {
    result.push_back(c);
    if (originalOffsets) originalOffsets->push_back(static_cast<int>(from));
  };
  for (size_t i = begin; i < end; ++i) {
    char c = text[i];
    char next = i + 1 < end ? text[i + 1] : '\0';
    // Inside a quoted literal every character is copied unchanged, '\r' included. A quote ends the
    // literal, and a doubled quote simply reopens it on the next character.
    if (state == kString) {
      if (c == '\'') state = kCode;
      put(c, i);
      continue;
    }
    // Outside literals this is where '\r' is handled, and it also ends a line comment.
    if (c == '\r') {
      if (next != '\n') put('\n', i);
      if (state == kLineComment) state = kCode;
      continue;
    }
    switch (state) {
      // The states matter only to the '\r' rule: a quote inside a comment must not start a
      // literal, or a later '\r' would be kept.
      case kCode:
        if (c == '\'')
          state = kString;
        else if (c == '-' && next == '-')
          state = kLineComment;
        else if (c == '/' && next == '*') {
          put(c, i);
          put(next, ++i);
          state = kBlockComment;
          continue;
        }
        break;
      case kLineComment:
        if (c == '\n') state = kCode;
        break;
      case kBlockComment:
        if (c == '*' && next == '/') {
          put(c, i);
          put(next, ++i);
          state = kCode;
          continue;
        }
        break;
      case kString:
        break;
    }
    put(c, i);
  }
  return result;
}

TOCICommand::TOCICommand(TOCIConnection* connection) : connection_(connection) {}

// Errors of type std::exception from Unprepare are swallowed here.
TOCICommand::~TOCICommand() {
  try {
    Unprepare();
  } catch (const std::exception&) {
    // The handle is gone with the command either way.
  }
}

void TOCICommand::SetConnection(TOCIConnection* connection) {
  // Unprepares first, because the handle was allocated from the old connection's environment.
  if (connection == connection_) return;
  Unprepare();
  connection_ = connection;
}

void TOCICommand::SetSQL(std::string_view text) {
  // Unchanged text keeps the prepared statement and its parameters. Only an empty text on an
  // unprepared command goes through again and is rescanned.
  if (text == sql_ && (prepared_ || !sql_.empty())) return;
  Unprepare();
  sql_ = std::string(text);
  // Rescanning replaces every parameter, so values and types set earlier are lost.
  if (findParams_) ScanParams();
}

void TOCICommand::SetFindParams(bool on) {
  if (on == findParams_) return;
  findParams_ = on;
  if (on) ScanParams();
}

void TOCICommand::ScanParams() {
  // Frees every parameter's LOB and cursor handles, then rebuilds the list from the bind names in
  // the order they appear.
  TruncateParams(0);
  ScanBinds(sql_.c_str(), [&](const TBindName& name) {
    auto desc = std::make_unique<TOraParamDesc>();
    desc->name = name.name;
    desc->quoted = name.quoted;
    params_.push_back(std::move(desc));
  });
}

TOraParamDesc* TOCICommand::FindParam(std::string_view name) const {
  // The match ignores case; the first match wins.
  for (const auto& p : params_)
    if (AnsiSameText(p->name, name)) return p.get();
  return nullptr;
}

TOraParamDesc& TOCICommand::AddParam(std::string name) {
  auto desc = std::make_unique<TOraParamDesc>();
  desc->name = std::move(name);
  params_.push_back(std::move(desc));
  return *params_.back();
}

void TOCICommand::TruncateParams(int count) {
  // A negative count counts as 0. Parameters past count release their handles before the list
  // shrinks.
  count = std::max(count, 0);
  for (int i = count; i < ParamCount(); ++i) {
    FreeLob(*params_[static_cast<size_t>(i)]);
    FreeCursor(*params_[static_cast<size_t>(i)]);
  }
  if (count < ParamCount()) params_.resize(static_cast<size_t>(count));
}

void TOCICommand::Check(sword status) {
  connection_->Check(status);
}

void TOCICommand::Prepare() {
  if (prepared_) return;
  if (!connection_) throw EDAError("Session is not defined");
  if (!connection_->Connected()) throw EDAError("Session is not connected");
  // The call style is captured here, so binds and executes use the style the statement was
  // prepared with.
  callStyle_ = connection_->CallStyle();
  if (callStyle_ == kCallStyleNone) throw EDAError("OCI is not inizialized");
  // The server sees the normalized text, not sql_. offsets_ maps positions in it back for
  // ErrorOffset.
  preparedText_ = NormalizeSQLText(sql_, &offsets_);
  const OraText* text = reinterpret_cast<const OraText*>(preparedText_.c_str());
  // The length counts the terminating NUL.
  ub4 length = static_cast<ub4>(preparedText_.size() + 1);
  auto lock = connection_->Lock();
  if (callStyle_ == kCallStyleOCI7) {
    // The cursor area is zeroed, then opened on the logon area and parsed. A failed open drops it,
    // and a failed parse closes and drops it, so a failed Prepare leaves no cursor.
    cursor_ = std::make_unique<TCdaArea>();
    std::memset(cursor_.get(), 0, sizeof(TCdaArea));
    try {
      connection_->CheckOCI7(
          OCI().oopen(cursor_.get(), connection_->LogonArea(), nullptr, -1, -1, nullptr, -1),
          cursor_.get());
    } catch (...) {
      cursor_.reset();
      throw;
    }
    try {
      sword status =
          OCI().oparse(cursor_.get(), const_cast<OraText*>(text), static_cast<sb4>(length), 0, 2);
      // Read before the check, because CheckOCI7 throws on failure.
      errorOffset_ = cursor_->parseErrorOffset;
      connection_->CheckOCI7(status, cursor_.get());
      sqlType_ = cursor_->functionType;
    } catch (...) {
      OCI().oclose(cursor_.get());
      cursor_.reset();
      throw;
    }
  } else {
    if (callStyle_ != kCallStyleOCI8) throw EDAError("Need Oracle 8 Call Interface");
    Check(OCI().OCIHandleAlloc(connection_->Environment(), reinterpret_cast<void**>(&statement_),
                               OCI_HTYPE_STMT, 0, nullptr));
    try {
      // For versions that do not begin with the components 8.1.6, such as 8.1.7 or 9.2, prefetch
      // rows and prefetch memory are set to zero before the prepare.
      if (!OCIVersionBegins(OCISettings().versionText, "8.1.6")) {
        ub4 zero = 0;
        Check(OCI().OCIAttrSet(statement_, OCI_HTYPE_STMT, &zero, 0, OCI_ATTR_PREFETCH_ROWS,
                               connection_->ErrorHandle()));
        Check(OCI().OCIAttrSet(statement_, OCI_HTYPE_STMT, &zero, 0, OCI_ATTR_PREFETCH_MEMORY,
                               connection_->ErrorHandle()));
      }
      Check(OCI().OCIStmtPrepare(statement_, connection_->ErrorHandle(), text, length,
                                 OCI_NTV_SYNTAX, OCI_DEFAULT));
      ub2 type = 0;
      Check(OCI().OCIAttrGet(statement_, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE,
                             connection_->ErrorHandle()));
      sqlType_ = SQLTypeOfStatementType(type);
    } catch (...) {
      // Any failure frees the handle, so statement_ is null whenever the command is not prepared.
      OCI().OCIHandleFree(statement_, OCI_HTYPE_STMT);
      statement_ = nullptr;
      throw;
    }
  }
  // Libraries after 8.0 tell where a parse error is.
  readsErrorOffset_ = CompareOCIVersions(OCISettings().versionText, "8.0") > 0;
  executed_ = false;
  prepared_ = true;
}

void TOCICommand::Unprepare() {
  if (!prepared_) return;
  // The flags are cleared before freeing, so a failure below still leaves the command unprepared,
  // and a second call returns at once.
  prepared_ = false;
  executed_ = false;
  for (auto& p : params_) {
    // Bind handles belong to the statement and go with it, so only the pointer is cleared. LOB
    // locators and cursor handles are freed explicitly.
    p->bind = nullptr;
    FreeLob(*p);
    FreeCursor(*p);
  }
  auto lock = connection_->Lock();
  if (statement_) {
    OCI().OCIHandleFree(statement_, OCI_HTYPE_STMT);
    statement_ = nullptr;
  }
  if (cursor_) {
    OCI().oclose(cursor_.get());
    cursor_.reset();
  }
}

void TOCICommand::BindParams() {
  auto lock = connection_->Lock();
  for (auto& p : params_)
    BindParam(*p);
}

void TOCICommand::BindParam(TOraParamDesc& p) {
  ub2 type;
  // An unknown type is accepted only for a null value, which is bound as character data.
  if (p.dataType == dtUnknown) {
    if (!p.value.IsNull()) throw EDAError("Unknown type of parameter " + p.name + ".");
    type = SQLT_CHR;
  } else {
    type = ExternalType(p.dataType, p.subDataType, callStyle_, OCISettings().styles);
  }
  if (p.dataType == dtObject || p.dataType == dtArray || p.dataType == dtTable ||
      p.dataType == dtReference)
    throw EDAError("Data type is not supported.");
  if (p.dataType == dtCursor) {
    BindCursor(p);
    return;
  }
  if (IsLobType(p.dataType)) {
    BindLob(p, type);
    return;
  }

  bool isNull = p.value.IsNull();
  // Input-only means ptInput, or, for a query, an unknown or in/out parameter, since a query's
  // binds carry values in only.
  bool inputOnly = p.paramType == ptInput ||
                   (IsQuery() && (p.paramType == ptUnknown || p.paramType == ptInputOutput));
  void* value = nullptr;
  sb4 size = 0;
  // Points to actualLength unless the byte branch below moves it into the buffer.
  ub2* length = &p.actualLength;
  p.indicator = isNull ? -1 : 0;
  p.actualLength = 0;
  p.returnCode = 0;

  if (IsStringType(p.dataType, p.subDataType) || p.dataType == dtUnknown) {
    std::string text = isNull ? std::string() : p.value.AsString();
    // The buffer is the declared size, or the default, plus one for the terminator, grown to fit
    // the current value. Size 10 with "abc" gives 11 for output and 4 when input-only. A
    // multi-byte connection with a maximum of 8 caps it at 8 and cuts a longer value to 7.
    size_t bufferSize = static_cast<size_t>(p.size > 0 ? p.size : kDefaultStringSize) + 1;
    // An output buffer never cuts the value it starts with.
    bufferSize = std::max(bufferSize, text.size() + 1);
    int maxSize = connection_->CharLength() > 1 ? connection_->MaxStringSize() : 0;
    if (maxSize > 0 && static_cast<size_t>(maxSize) < bufferSize) {
      bufferSize = static_cast<size_t>(maxSize);
      if (text.size() >= bufferSize) text.resize(bufferSize - 1);
    } else if (inputOnly && !text.empty()) {
      bufferSize = text.size() + 1;
    }
    p.buffer.assign(bufferSize, 0);
    std::memcpy(p.buffer.data(), text.data(), text.size());
    // The length a zero-terminated text is read to includes its terminator.
    p.actualLength = static_cast<ub2>(std::min<size_t>(text.size() + 1, 0xFFFF));
    value = p.buffer.data();
    size = static_cast<sb4>(bufferSize);
    // For SQLT_CHR the terminator is not counted in the size.
    if (type == SQLT_CHR) size = static_cast<sb4>(bufferSize - 1);
  } else if (p.dataType == dtInteger || p.dataType == dtBoolean || p.dataType == dtLargeint ||
             p.dataType == dtSmallint) {
    int64_t v = isNull ? 0 : p.value.AsInteger();
    p.buffer.assign(sizeof v, 0);
    std::memcpy(p.buffer.data(), &v, sizeof v);
    value = p.buffer.data();
    size = sizeof v;
    p.actualLength = sizeof v;
  } else if (p.dataType == dtFloat) {
    double v = isNull ? 0 : p.value.AsFloat();
    p.buffer.assign(sizeof v, 0);
    std::memcpy(p.buffer.data(), &v, sizeof v);
    value = p.buffer.data();
    size = sizeof v;
    p.actualLength = sizeof v;
  } else if (p.dataType == dtDateTime || p.dataType == dtDate || p.dataType == dtTime) {
    p.buffer.assign(7, 0);
    // A null date leaves seven zero bytes; the indicator carries the null.
    if (!isNull) EncodeOraDate(p.value.AsFloat(), p.buffer.data());
    value = p.buffer.data();
    size = 7;
    p.actualLength = 7;
  } else if (p.dataType == dtVarBytes || p.dataType == dtExtVarBytes || p.dataType == dtBytes) {
    // Two length bytes, then the data; the library reads and writes the
    // length there.
    std::string bytes = isNull ? std::string() : p.value.Text();
    // Room for at least kBytesBindSize bytes, so an output value up to that size fits; a larger
    // input value grows the buffer.
    size_t capacity = std::max<size_t>(kBytesBindSize, bytes.size());
    p.buffer.assign(2 + capacity, 0);
    // The length prefix is clamped to 0xFFFF and stored in native byte order.
    ub2 n = static_cast<ub2>(std::min<size_t>(bytes.size(), 0xFFFF));
    std::memcpy(p.buffer.data(), &n, 2);
    std::memcpy(p.buffer.data() + 2, bytes.data(), bytes.size());
    value = p.buffer.data() + 2;
    length = reinterpret_cast<ub2*>(p.buffer.data());
    size = static_cast<sb4>(capacity);
  } else if (IsLongType(p.dataType, p.subDataType)) {
    std::string bytes = isNull                   ? std::string()
                        : p.value.Text().empty() ? p.value.AsString()
                                                 : p.value.Text();
    bool input = p.paramType == ptInput;
    // With OCI 8 an input LONG is copied whole and bound with OCI_DATA_AT_EXEC and the maximum
    // size. The execute then asks for it piece by piece, and SendPiece serves each piece from
    // pieceOffset.
    if (input && callStyle_ == kCallStyleOCI8) {
      // The value goes in pieces when the statement asks for it.
      p.buffer.assign(bytes.begin(), bytes.end());
      p.pieceOffset = 0;
      std::string name = p.quoted ? ":\"" + p.name + "\"" : ":" + p.name;
      Check(OCI().OCIBindByName(
          statement_, &p.bind, connection_->ErrorHandle(),
          reinterpret_cast<const OraText*>(name.data()), static_cast<sb4>(name.size()), nullptr,
          kMaxLongSize, type, &p.indicator, nullptr, &p.returnCode, 0, nullptr, OCI_DATA_AT_EXEC));
      return;
    }
    // Other LONGs bind one buffer: for input, the value's size with a minimum of 1 byte; for
    // output, emptied and sized to kLongOutputSize.
    size_t capacity = input ? std::max<size_t>(bytes.size(), 1) : kLongOutputSize;
    if (!input) bytes.clear();
    capacity = std::max(capacity, bytes.size());
    p.buffer.assign(capacity, 0);
    std::memcpy(p.buffer.data(), bytes.data(), bytes.size());
    p.actualLength = static_cast<ub2>(std::min<size_t>(bytes.size(), 0xFFFF));
    value = p.buffer.data();
    size = static_cast<sb4>(capacity);
  } else {
    throw EDAError("Data type is not supported.");
  }

  // Quoted names bind as :"name" so their case is kept.
  std::string name = p.quoted ? ":\"" + p.name + "\"" : ":" + p.name;
  if (callStyle_ == kCallStyleOCI7) {
    connection_->CheckOCI7(
        OCI().obndra(cursor_.get(), reinterpret_cast<OraText*>(name.data()),
                     static_cast<sword>(name.size()), static_cast<ub1*>(value), size, type, -1,
                     &p.indicator, length, &p.returnCode, 0, nullptr, nullptr, -1, -1),
        cursor_.get());
  } else {
    Check(OCI().OCIBindByName(statement_, &p.bind, connection_->ErrorHandle(),
                              reinterpret_cast<const OraText*>(name.data()),
                              static_cast<sb4>(name.size()), value, size, type, &p.indicator,
                              length, &p.returnCode, 0, nullptr, OCI_DEFAULT));
  }
}

void TOCICommand::BindLob(TOraParamDesc& p, ub2 type) {
  if (callStyle_ == kCallStyleOCI7) throw EDAError("Need Oracle 8 Call Interface");
  TOCIConnection& c = *connection_;
  // The locator from an earlier bind is freed before a new one is allocated.
  FreeLob(p);
  // The value goes to the server as a temporary LOB, bound by its locator.
  Check(OCI().OCIDescriptorAlloc(c.Environment(), reinterpret_cast<void**>(&p.lob), OCI_DTYPE_LOB,
                                 0, nullptr));
  const bool text = p.dataType == dtOraClob;
  p.indicator = p.value.IsNull() ? -1 : 0;
  // A null value creates no temporary LOB; the locator is bound with indicator -1.
  if (!p.value.IsNull()) {
    Check(OCI().OCILobCreateTemporary(c.ServiceContext(), c.ErrorHandle(), p.lob, 0, SQLCS_IMPLICIT,
                                      text ? OCI_TEMP_CLOB : OCI_TEMP_BLOB, 0,
                                      OCI_DURATION_SESSION));
    // Byte variants are written raw, and anything else as its string form. An empty value leaves
    // the temporary LOB empty.
    std::string data =
        p.value.GetKind() == TVariant::Kind::Bytes ? p.value.Text() : p.value.AsString();
    if (!data.empty()) {
      ub4 amount = static_cast<ub4>(data.size());
      // LOB offsets start at 1. A CLOB is written with the implicit character set form, a BLOB
      // with form 0.
      Check(OCI().OCILobWrite(c.ServiceContext(), c.ErrorHandle(), p.lob, &amount, 1, data.data(),
                              static_cast<ub4>(data.size()), OCI_ONE_PIECE, nullptr, nullptr, 0,
                              text ? SQLCS_IMPLICIT : 0));
    }
  }
  std::string name = p.quoted ? ":\"" + p.name + "\"" : ":" + p.name;
  Check(OCI().OCIBindByName(statement_, &p.bind, c.ErrorHandle(),
                            reinterpret_cast<const OraText*>(name.data()),
                            static_cast<sb4>(name.size()), &p.lob, sizeof(OCILobLocator*), type,
                            &p.indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
}

// Serves one OCI_NEED_DATA request for the parameter whose bind handle the library names. A
// 150000-byte value goes as 65536 (first), 65536 (next) and 18928 (last); a value up to 65536
// bytes, or an empty one, goes as a single piece.
void TOCICommand::SendPiece() {
  OCIError* error = connection_->ErrorHandle();
  void* handle = nullptr;
  ub4 handleType = 0, iteration = 0, index = 0;
  ub1 inOut = 0, piece = 0;
  Check(OCI().OCIStmtGetPieceInfo(statement_, error, &handle, &handleType, &inOut, &iteration,
                                  &index, &piece));
  TOraParamDesc* param = nullptr;
  for (auto& p : params_)
    if (p->bind == handle) param = p.get();
  if (!param) throw EDAError("Piece asked for an unknown parameter");
  TOraParamDesc& p = *param;
  // The amount left since the previous piece; pieceOffset advances after each piece is set.
  size_t left = p.buffer.size() - p.pieceOffset;
  size_t chunk = std::min(left, kLongPieceSize);
  bool first = p.pieceOffset == 0;
  bool last = chunk == left;
  piece = first && last ? OCI_ONE_PIECE
          : first       ? OCI_FIRST_PIECE
          : last        ? OCI_LAST_PIECE
                        : OCI_NEXT_PIECE;
  ub4 length = static_cast<ub4>(chunk);
  Check(OCI().OCIStmtSetPieceInfo(handle, OCI_HTYPE_BIND, error, p.buffer.data() + p.pieceOffset,
                                  &length, piece, &p.indicator, &p.returnCode));
  p.pieceOffset += chunk;
}

void TOCICommand::BindCursor(TOraParamDesc& p) {
  if (callStyle_ == kCallStyleOCI7) throw EDAError("Need Oracle 8 Call Interface");
  TOCIConnection& c = *connection_;
  // The block opens the cursor into a statement handle of ours.
  if (!p.cursor)
    Check(OCI().OCIHandleAlloc(c.Environment(), reinterpret_cast<void**>(&p.cursor), OCI_HTYPE_STMT,
                               0, nullptr));
  p.indicator = 0;
  std::string name = p.quoted ? ":\"" + p.name + "\"" : ":" + p.name;
  Check(OCI().OCIBindByName(statement_, &p.bind, c.ErrorHandle(),
                            reinterpret_cast<const OraText*>(name.data()),
                            static_cast<sb4>(name.size()), &p.cursor, 0, SQLT_RSET, &p.indicator,
                            nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
}

OCIStmt* TOCICommand::CursorParam() const {
  // Returns the first cursor parameter that has a handle.
  for (const auto& p : params_)
    if (p->dataType == dtCursor && p->cursor) return p->cursor;
  return nullptr;
}

void TOCICommand::FreeCursor(TOraParamDesc& p) {
  if (!p.cursor) return;
  try {
    OCI().OCIHandleFree(p.cursor, OCI_HTYPE_STMT);
  } catch (const std::exception&) {
    // The client library is gone, and the handle with it.
  }
  // Cleared even when the free threw, so the handle is never freed twice.
  p.cursor = nullptr;
}

void TOCICommand::FreeLob(TOraParamDesc& p) {
  if (!p.lob) return;
  try {
    OCI().OCIDescriptorFree(p.lob, OCI_DTYPE_LOB);
  } catch (const std::exception&) {
    // The client library is gone, and the locator with it.
  }
  p.lob = nullptr;
}

ub4 TOCICommand::ExecuteMode(bool describeOnly) const {
  // Describe-only comes first, and a SELECT never commits. Commit-on-success needs auto-commit on
  // both the command and the connection, and no LOB parameter.
  if (describeOnly) return OCI_DESCRIBE_ONLY;
  if (sqlType_ == kSQLSelect) return scrollable_ ? OCI_STMT_SCROLLABLE_READONLY : OCI_DEFAULT;
  if (!autoCommit_ || !connection_->AutoCommit()) return OCI_DEFAULT;
  // LOB parameters are written after the statement ran, so the statement
  // must not commit on its own.
  for (const auto& p : params_)
    if (IsLobType(p->dataType)) return OCI_DEFAULT;
  return OCI_COMMIT_ON_SUCCESS;
}

sword TOCICommand::ExecuteStatement(ub4 iterations, ub4 mode) {
  auto lock = connection_->Lock();
  if (callStyle_ == kCallStyleOCI7) {
    // A SELECT runs with oexec, and other statements with oexn and the iteration count.
    sword status = sqlType_ == kSQLSelect
                       ? OCI().oexec(cursor_.get())
                       : OCI().oexn(cursor_.get(), static_cast<sword>(iterations), 0);
    errorOffset_ = cursor_->parseErrorOffset;
    connection_->CheckOCI7(status, cursor_.get());
    rowsProcessed_ = static_cast<int>(cursor_->rowsProcessed);
    if (sqlType_ == kSQLUnknown) sqlType_ = cursor_->functionType;
    // OCI 7 has no commit-on-success mode; auto-commit is the commit right
    // after the statement.
    if (mode == OCI_COMMIT_ON_SUCCESS) connection_->Commit();
    return status;
  }
  OCIError* error = connection_->ErrorHandle();
  sword status = OCI().OCIStmtExecute(connection_->ServiceContext(), statement_, error, iterations,
                                      0, nullptr, nullptr, mode);
  // LONG values asked for piece by piece.
  while (status == OCI_NEED_DATA) {
    SendPiece();
    status = OCI().OCIStmtExecute(connection_->ServiceContext(), statement_, error, iterations, 0,
                                  nullptr, nullptr, mode);
  }
  // The parse error offset is read on the way out, failed or not.
  auto readErrorOffset = [&] {
    // Read only when the library reports offsets and the session is still up. A failed read keeps
    // the previous offset.
    if (readsErrorOffset_ && connection_->Connected()) {
      ub2 offset = 0;
      if (OCI().OCIAttrGet(statement_, OCI_HTYPE_STMT, &offset, nullptr,
                           OCI_ATTR_PARSE_ERROR_OFFSET, error) == OCI_SUCCESS)
        errorOffset_ = offset;
    }
  };
  // NEED_DATA and STILL_EXECUTING are not errors here. A failure reads the offset before
  // rethrowing, so ErrorOffset points into the text that failed.
  if (status != OCI_SUCCESS && status != OCI_NEED_DATA && status != OCI_STILL_EXECUTING) {
    try {
      Check(status);
    } catch (...) {
      readErrorOffset();
      throw;
    }
  }
  // A statement type unknown at prepare takes the SQL function code after the execute.
  if (sqlType_ == kSQLUnknown) {
    ub2 code = 0;
    Check(OCI().OCIAttrGet(statement_, OCI_HTYPE_STMT, &code, nullptr, OCI_ATTR_SQLFNCODE, error));
    sqlType_ = code;
  }
  // The row count is skipped while a non-blocking call is still running and for describe-only.
  if (status != OCI_STILL_EXECUTING && mode != OCI_DESCRIBE_ONLY) {
    ub4 rows = 0;
    Check(OCI().OCIAttrGet(statement_, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, error));
    rowsProcessed_ = static_cast<int>(rows);
  }
  readErrorOffset();
  return status;
}

void TOCICommand::Execute() {
  Prepare();
  auto lock = connection_->Lock();
  BindParams();
  // A SELECT executes with 0 iterations, which leaves its rows to fetching.
  ub4 iterations = sqlType_ == kSQLSelect ? 0 : static_cast<ub4>(iterations_);
  ExecuteStatement(iterations, ExecuteMode(false));
  executed_ = true;
  ReadOutputParams();
}

void TOCICommand::ExecuteQuery(bool describeOnly) {
  Prepare();
  auto lock = connection_->Lock();
  BindParams();
  // With OCI 7 the parse already described the statement, so nothing is executed.
  if (describeOnly && callStyle_ == kCallStyleOCI7) return;  // oparse described it
  ExecuteStatement(0, ExecuteMode(describeOnly));
  if (!describeOnly) {
    executed_ = true;
    ReadOutputParams();
  }
}

void TOCICommand::ReadOutputParams() {
  for (auto& pp : params_) {
    TOraParamDesc& p = *pp;
    bool output = p.paramType == ptOutput || p.paramType == ptInputOutput ||
                  p.paramType == ptResult || (p.paramType == ptUnknown && !IsQuery());
    // Output parameters are out, in/out, result, or unknown outside a query. LOB and cursor binds
    // leave the buffer empty and are skipped.
    if (!output || p.buffer.empty()) continue;
    if (p.indicator == -1) {
      p.value = TVariant();
      continue;
    }
    if (IsStringType(p.dataType, p.subDataType) || p.dataType == dtUnknown) {
      const char* text = reinterpret_cast<const char*>(p.buffer.data());
      // The value stops at the first NUL or at the end of the buffer.
      p.value = TVariant::String(std::string(text, strnlen(text, p.buffer.size())));
    } else if (p.dataType == dtInteger || p.dataType == dtBoolean || p.dataType == dtLargeint ||
               p.dataType == dtSmallint) {
      int64_t v;
      std::memcpy(&v, p.buffer.data(), sizeof v);
      p.value = p.dataType == dtBoolean ? TVariant::Boolean(v != 0) : TVariant::Integer(v);
    } else if (p.dataType == dtFloat) {
      double v;
      std::memcpy(&v, p.buffer.data(), sizeof v);
      p.value = TVariant::Float(v);
    } else if (p.dataType == dtDateTime || p.dataType == dtDate || p.dataType == dtTime) {
      p.value = TVariant::DateTime(DecodeOraDate(p.buffer.data()));
    } else if (p.dataType == dtVarBytes || p.dataType == dtExtVarBytes || p.dataType == dtBytes) {
      ub2 n;
      std::memcpy(&n, p.buffer.data(), 2);
      // The stored length is clamped to the buffer's capacity.
      n = static_cast<ub2>(std::min<size_t>(n, p.buffer.size() - 2));
      p.value = TVariant::Bytes(std::string(reinterpret_cast<const char*>(p.buffer.data()) + 2, n));
    } else if (IsLongType(p.dataType, p.subDataType)) {
      // Reads up to actualLength bytes. A dtBlob comes back as bytes, any other LONG as a string.
      size_t n = std::min<size_t>(p.actualLength, p.buffer.size());
      std::string bytes(reinterpret_cast<const char*>(p.buffer.data()), n);
      p.value = p.dataType == dtBlob ? TVariant::Bytes(std::move(bytes))
                                     : TVariant::String(std::move(bytes));
    }
  }
}

void TOCICommand::Break() {
  if (connection_) connection_->Break();
}

int TOCICommand::ErrorOffset() const {
  // Server offsets count in the normalized text and are mapped back through offsets_. With offsets
  // [0,2,3], offset 2 gives 3, and offset 3, one past the end, gives 4. Anything else, such as -1,
  // is returned as it is.
  if (errorOffset_ >= 0 && errorOffset_ < static_cast<int>(offsets_.size()))
    return offsets_[static_cast<size_t>(errorOffset_)];
  if (!offsets_.empty() && errorOffset_ == static_cast<int>(offsets_.size()))
    return offsets_.back() + 1;
  return errorOffset_;
}

void TOCICommand::SetProp(int prop, const TVariant& value) {
  // An unknown property raises EAssertionFailed. prRowId sets the returnRowId_ flag here, while
  // GetProp returns the rowId_ text.
  switch (prop) {
    case prAutoCommit:
      autoCommit_ = value.AsBoolean();
      break;
    case prNonBlocking:
      nonBlocking_ = value.AsBoolean();
      break;
    case prFieldsAsString:
      fieldsAsString_ = value.AsBoolean();
      break;
    case prCacheLobs:
      cacheLobs_ = value.AsBoolean();
      break;
    case prScrollableCursor:
      scrollable_ = value.AsBoolean();
      break;
    case prRawAsString:
      rawAsString_ = value.AsBoolean();
      break;
    case prRowId:
      returnRowId_ = value.AsBoolean();
      break;
    default:
      Assertion();
  }
}

TVariant TOCICommand::GetProp(int prop) const {
  // SQL type, rows processed and error offset can only be read. An unknown property raises
  // EAssertionFailed.
  switch (prop) {
    case prAutoCommit:
      return TVariant::Boolean(autoCommit_);
    case prSQLType:
      return TVariant::Integer(sqlType_);
    case prRowsProcessed:
      return TVariant::Integer(rowsProcessed_);
    case prNonBlocking:
      return TVariant::Boolean(nonBlocking_);
    case prErrorOffset:
      return TVariant::Integer(ErrorOffset());
    case prFieldsAsString:
      return TVariant::Boolean(fieldsAsString_);
    case prCacheLobs:
      return TVariant::Boolean(cacheLobs_);
    case prScrollableCursor:
      return TVariant::Boolean(scrollable_);
    case prRawAsString:
      return TVariant::Boolean(rawAsString_);
    case prRowId:
      return TVariant::String(rowId_);
    default:
      Assertion();
  }
}

}  // namespace calvora
