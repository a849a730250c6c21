/*
 * Reads the rows of an Oracle query, or of a PL/SQL block that opens a cursor, into the base
 * class's record store through a TOCICommand the record set owns. Prepare prepares the command,
 * describes the select list in either call style, and turns each column into a field with
 * AddColumn. Open executes the statement if needed, then Define gives the client library one set
 * of per-row buffers for each top-level field. Fetch runs FetchBlock and then StoreRows, which
 * builds each row in record_ and adds it. The calls go Prepare, Open, Fetch; Close drops only the
 * defines, Unprepare also drops the fields, and every client call runs under the connection's
 * lock.
 */
#include "dataaccess/ora/OCIRecordSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dataaccess/AnsiText.h"
#include "dataaccess/ora/OCIConnection.h"
#include "dataaccess/ora/OraLob.h"
#include "dataaccess/ora/OraTypes.h"
#include "platform/Bytes.h"

namespace calvora {

using namespace oci;

namespace {

// A LONG or LONG RAW value is read whole into one buffer of this size; a
// longer one fails rather than being cut.
constexpr int kLongBufferSize = 1 << 20;
// The default item count of the base class's blocks; it is not tied to fetchRows_.
constexpr uint16_t kItemsPerBlock = 100;

// Reached for a property number that neither SetProp nor GetProp handles.
[[noreturn]] void Assertion() {
  throw EAssertionFailed("Assertion failure (OCIRecordSet)");
}

}  // namespace

// One fetched column's buffers. values holds valueSize bytes per row, or locators holds one LOB
// locator per row instead, while indicators, lengths and codes hold one entry per row. define is
// set only for OCI 8.
struct TOCIRecordSet::TColumn {
  int field = 0;  // index in Fields()
  ub2 type = 0;   // external type
  // Bytes per row, including the terminating zero for SQLT_STR.
  int valueSize = 0;
  std::vector<char> values;
  // -1 marks a null; StoreRows skips it.
  std::vector<sb2> indicators;
  std::vector<ub2> lengths;
  // Per-row column return code; StoreRows treats 1406 on a long type as an error.
  std::vector<ub2> codes;
  // Owned here until StoreRows hands a locator to a TOraLob and nulls its slot.
  std::vector<OCILobLocator*> locators;
  OCIDefine* define = nullptr;
};

TOCIRecordSet::TOCIRecordSet() : command_(std::make_unique<TOCICommand>()) {
  // Rows come by the hundred or more: larger blocks spread the cost of a
  // block's header and allocation thinner.
  Blocks().SetDefaultItemCount(kItemsPerBlock);
  // A large object is a TOraLob per record; its value is read through its
  // locator, at the fetch or at the first use.
  AddObjectKind(dtOraClob);
  AddObjectKind(dtOraBlob);
  AddBlobKind(dtNumber, true);  // the exact decimal text
}

// Frees any LOB locators that no row has taken yet.
TOCIRecordSet::~TOCIRecordSet() {
  FreeDefines();
}

// Setting the same connection again does nothing. Otherwise the statement is unprepared first,
// because its handles were made on the old connection.
void TOCIRecordSet::SetConnection(TOCIConnection* connection) {
  if (connection == command_->Connection()) return;
  Unprepare();
  command_->SetConnection(connection);
}

void TOCIRecordSet::SetProp(int prop, const TVariant& value) {
  switch (prop) {
    case prUniDirectional:
      uniDirectional_ = value.AsBoolean();
      break;
    case prFetchRows: {
      int64_t rows = value.AsInteger();
      // An out-of-range value throws before fetchRows_ changes, e.g. 0 or 10001.
      if (rows < 1 || rows > 10000) throw EDAError("FetchRows must be 1..10000.");
      fetchRows_ = static_cast<int>(rows);
      break;
    }
    case prFetchAll:
      fetchAll_ = value.AsBoolean();
      break;
    case prLongStrings:
      longStrings_ = value.AsBoolean();
      break;
    case prFlatBuffers:
      flatBuffers_ = value.AsBoolean();
      break;
    case prAutoClose:
      autoClose_ = value.AsBoolean();
      break;
    case prDeferredLobRead:
      deferredLobRead_ = value.AsBoolean();
      break;
    default:
      Assertion();
  }
}

// Assertion is noreturn, so the default case needs no return value.
TVariant TOCIRecordSet::GetProp(int prop) const {
  switch (prop) {
    case prUniDirectional:
      return TVariant::Boolean(uniDirectional_);
    case prFetchRows:
      return TVariant::Integer(fetchRows_);
    case prFetchAll:
      return TVariant::Boolean(fetchAll_);
    case prLongStrings:
      return TVariant::Boolean(longStrings_);
    case prFlatBuffers:
      return TVariant::Boolean(flatBuffers_);
    case prAutoClose:
      return TVariant::Boolean(autoClose_);
    case prDeferredLobRead:
      return TVariant::Boolean(deferredLobRead_);
    default:
      Assertion();
  }
}

// Idempotent through prepared_; a statement that returns no rows still prepares, with no fields.
void TOCIRecordSet::Prepare() {
  if (prepared_) return;
  command_->Prepare();
  try {
    ClearItems();
    Fields().Clear();
    if (command_->IsQuery()) {
      // OCI 8 gives the select list only after an execute. That execute is skipped when the
      // command has already run.
      if (command_->CallStyle() == kCallStyleOCI8 && !command_->Executed())
        command_->ExecuteQuery(true);
      Describe();
    } else if (ReturnsCursor()) {
      // The block runs to open its cursor, which is then described.
      command_->Execute();
      Describe();
    }
    InitFields();
  } catch (...) {
    Fields().Clear();
    command_->Unprepare();
    throw;
  }
  prepared_ = true;
}

// Close comes first because the defines refer to the statement that is about to go.
void TOCIRecordSet::Unprepare() {
  Close();
  command_->Unprepare();
  ClearItems();
  Fields().Clear();
  InitFields();
  prepared_ = false;
}

// hasLong_ makes Define fetch one row per block, since each LONG column needs a 1 MiB buffer per
// row.
void TOCIRecordSet::Describe() {
  hasLong_ = false;
  if (command_->CallStyle() == kCallStyleOCI7)
    DescribeOCI7();
  else
    DescribeOCI8();
  for (int i = 0; i < Fields().Count(); ++i)
    if (IsLongType(Fields()[i].dataType, Fields()[i].subDataType)) hasLong_ = true;
}

// Reads the type, size, name, precision, scale and nullability of parameters 1 to
// OCI_ATTR_PARAM_COUNT.
void TOCIRecordSet::DescribeOCI8() {
  TOCIConnection& connection = *Connection();
  OCIStmt* statement = Statement();
  OCIError* error = connection.ErrorHandle();
  auto lock = connection.Lock();
  ub4 count = 0;
  connection.Check(
      OCI().OCIAttrGet(statement, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, error));
  for (ub4 position = 1; position <= count; ++position) {
    void* param = nullptr;
    connection.Check(OCI().OCIParamGet(statement, OCI_HTYPE_STMT, error, &param, position));
    ub2 type = 0, size = 0;
    sb2 precision = 0;  // a library that writes one byte leaves the high byte 0
    sb1 scale = 0;
    // Starts at 1, so a column counts as nullable unless the attribute says otherwise.
    ub1 isNull = 1;
    OraText* name = nullptr;
    ub4 nameLength = 0;
    connection.Check(
        OCI().OCIAttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, error));
    connection.Check(
        OCI().OCIAttrGet(param, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, error));
    connection.Check(
        OCI().OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &nameLength, OCI_ATTR_NAME, error));
    connection.Check(
        OCI().OCIAttrGet(param, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, error));
    connection.Check(
        OCI().OCIAttrGet(param, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, error));
    connection.Check(
        OCI().OCIAttrGet(param, OCI_DTYPE_PARAM, &isNull, nullptr, OCI_ATTR_IS_NULL, error));
    // A null name pointer gives an empty name, whatever nameLength holds.
    std::string columnName(reinterpret_cast<const char*>(name), name ? nameLength : 0);
    AddColumn(columnName, type, size, precision, scale, isNull != 0);
  }
}

// Asks odescr for position 1, 2, … until the cursor reports 1007; any other failure goes through
// CheckOCI7.
void TOCIRecordSet::DescribeOCI7() {
  TOCIConnection& connection = *Connection();
  TCdaArea* cursor = command_->CursorArea();
  auto lock = connection.Lock();
  for (sword position = 1;; ++position) {
    sb4 dbSize = 0, displaySize = 0;
    sb2 dbType = 0, precision = 0, scale = 0, nullOk = 1;
    sb1 name[256] = {};
    // In: the buffer size; out: the name's length.
    sb4 nameLength = sizeof name;
    sword status = OCI().odescr(cursor, position, &dbSize, &dbType, name, &nameLength, &displaySize,
                                &precision, &scale, &nullOk);
    if (status != 0 && cursor->returnCode == 1007) break;  // no more columns
    connection.CheckOCI7(status, cursor);
    // The clamp keeps the copy inside the buffer; a negative length gives an empty name.
    std::string columnName(reinterpret_cast<const char*>(name),
                           static_cast<size_t>(std::clamp<sb4>(nameLength, 0, sizeof name)));
    AddColumn(columnName, dbType, dbSize, precision, scale, nullOk != 0);
  }
}

// Maps a server type code to a field type and length. Examples: VARCHAR2(20) gives dtString of 20.
// VARCHAR2(100) gives dtExtString, or dtString with flatBuffers_. VARCHAR2(4000) without
// longStrings_ gives dtMemo with subtype 1. Any other code throws.
void TOCIRecordSet::AddColumn(const std::string& name, int oraType, int size, int precision,
                              int scale, bool nullable) {
  TOCIConnection& connection = *Connection();
  const bool asString = command_->FieldsAsString();
  uint16_t dataType = dtUnknown;
  uint16_t subType = 0;
  int length = 0;
  bool fixed = false;
  switch (oraType) {
    case 1:   // VARCHAR2
    case 96:  // CHAR
      fixed = oraType == 96;
      length = size;
      if (size < 256 || longStrings_) {
        dataType = size < 32 || flatBuffers_ ? dtString : dtExtString;
      } else {
        dataType = dtMemo;
        subType = 1;
      }
      break;
    case 2:  // NUMBER
      // NUMBER(8) as text gets length 10, and NUMBER without precision gets 45.
      if (asString) {
        dataType = dtString;
        subType = dtNumber;
        length = precision >= 1 ? precision + 2 : 45;  // room for a sign and a point
      } else if (precision >= 1 && precision <= 9 && scale == 0 && connection.EnableIntegers()) {
        dataType = dtInteger;
        length = precision;
      } else if ((precision == 0 ? 38 : precision) > 15 && connection.EnableNumbers() &&
                 !OCISettings().net) {
        // The exact form needs the client library's number functions.
        dataType = dtNumber;
        length = precision == 0 ? 38 : precision;
      } else {
        dataType = dtFloat;
        length = precision == 0 ? 38 : precision;
      }
      break;
    case 8:  // LONG
      dataType = dtMemo;
      break;
    case 11:  // ROWID
      dataType = dtString;
      subType = dtRowId;
      length = 18;
      break;
    case 12:  // DATE
      if (asString) {
        // With the default format, "DD-MON-RR" gives 9, since MON alone does not match MONTH. "DD
        // MONTH YYYY" gives 13 + 7 = 20. The search is on the upper-cased text, so "Month" also
        // matches.
        std::string format = connection.Nls(TOCIConnection::nlsDateFormat).value;
        if (format.empty()) format = "DD-MON-RR";
        const std::string upper = AnsiUpperCase(format);
        length = static_cast<int>(format.size());
        if (upper.find("MONTH") != std::string::npos) length += 7;
        if (upper.find("DAY") != std::string::npos) length += 9;
        dataType = dtString;
      } else {
        dataType = dtDateTime;
      }
      break;
    case 23:  // RAW
      if (asString || command_->RawAsString()) {
        dataType = dtString;
        // Two characters per byte.
        length = 2 * size;
      } else {
        dataType = size > 31 && !flatBuffers_ ? dtExtVarBytes : dtVarBytes;
        length = size;
      }
      break;
    case 24:  // LONG RAW
      dataType = dtBlob;
      break;
    case 104:  // ROWID descriptor
      dataType = dtString;
      // A descriptor of under 5 bytes is an ordinary rowid of 18 characters. A larger one gets
      // ceil(size * 1.34) characters, e.g. size 100 gives 134.
      subType = size < 5 ? dtRowId : 114;
      length = size < 5 ? 18 : static_cast<int>(std::ceil(size * 1.34));
      break;
    case 112:
      dataType = dtOraClob;
      break;
    case 113:
      dataType = dtOraBlob;
      break;
    default:
      // BFILE, cursors, objects, REFs, labels and the OCI 9 time kinds are
      // described by the server but not held by this layer yet.
      throw EDAError("Data type is not supported.");
  }
  // A field length has 16 bits, so larger lengths are capped at 65535.
  if (length > 0xFFFF) length = 0xFFFF;
  TFieldDesc& field = AddField(name, dataType, static_cast<uint16_t>(length));
  field.subDataType = subType;
  field.scale = static_cast<int16_t>(scale);
  field.fixed = fixed;
  field.required = !nullable;
}

// Idempotent through active_. Scrollable cursors need the OCI 8 style and OCI 9 entry points.
void TOCIRecordSet::Open() {
  if (active_) return;
  Prepare();
  if (!command_->IsQuery() && !ReturnsCursor()) throw EDAError("SQL statement doesn't return rows");
  if (command_->Scrollable() &&
      (command_->CallStyle() != kCallStyleOCI8 || !(OCISettings().styles & kOCI9)))
    throw EDAError("Need Oracle 9 Call Interface");
  try {
    // Prepare may already have executed the statement in order to describe it.
    if (!command_->Executed()) {
      if (command_->IsQuery())
        command_->ExecuteQuery(false);
      else
        command_->Execute();
    }
    Define();
  } catch (...) {
    // active_ stays false, so a later Open retries from Define.
    FreeDefines();
    throw;
  }
  ClearItems();
  // The scratch record that StoreRows fills for each fetched row.
  record_.assign(RecordSize(), 0);
  rowsFetched_ = 0;
  endOfData_ = false;
  active_ = true;
}

// Fields stay, so the next Open can define without describing again.
void TOCIRecordSet::Close() {
  if (!active_) return;
  active_ = false;
  FreeDefines();
  ClearItems();
  // The statement runs again at the next open.
  command_->ResetExecuted();
}

// A cursor returned by a PL/SQL block takes the place of the command's own statement.
OCIStmt* TOCIRecordSet::Statement() const {
  if (OCIStmt* cursor = command_->CursorParam()) return cursor;
  return command_->StatementHandle();
}

// True only for a PL/SQL block with at least one cursor parameter.
bool TOCIRecordSet::ReturnsCursor() const {
  if (command_->SQLType() != kSQLPLSQL) return false;
  for (int i = 0; i < command_->ParamCount(); ++i)
    if (const_cast<TOCICommand&>(*command_).Param(i).dataType == dtCursor) return true;
  return false;
}

// Frees the statement but keeps the rows and leaves active_ set. endOfData_ makes later Fetch
// calls return false.
void TOCIRecordSet::Detach() {
  FreeDefines();
  command_->Unprepare();
  prepared_ = false;
  endOfData_ = true;
}

void TOCIRecordSet::Reopen() {
  Close();
  Open();
}

// Each column gets a buffer of rows entries; a failing client call throws with earlier columns
// already in columns_.
void TOCIRecordSet::Define() {
  FreeDefines();
  TOCIConnection& connection = *Connection();
  const bool oci7 = command_->CallStyle() == kCallStyleOCI7;
  // One row at a time where a whole block would not fit or the cursor
  // scrolls.
  const int rows = hasLong_ || command_->Scrollable() || OCISettings().oracleLite ? 1 : fetchRows_;
  auto lock = connection.Lock();
  for (int i = 0; i < Fields().Count(); ++i) {
    const TFieldDesc& f = Fields()[i];
    // Child fields are skipped.
    if (f.parentField) continue;
    TColumn c;
    c.field = i;
    bool lob = IsLobType(f.dataType);
    switch (f.dataType) {
      case dtString:
      case dtExtString:
        c.type = SQLT_STR;
        c.valueSize = f.length + 1;
        break;
      case dtMemo:
        c.type = f.subDataType == 1 ? SQLT_STR : SQLT_LNG;
        // Subtype 1 is a long VARCHAR2 fetched as a string; a true LONG gets the whole 1 MiB
        // buffer.
        c.valueSize = f.subDataType == 1 ? f.length + 1 : kLongBufferSize;
        break;
      case dtBlob:
        c.type = SQLT_LBI;
        c.valueSize = kLongBufferSize;
        break;
      case dtInteger:
        c.type = SQLT_INT;
        c.valueSize = 4;
        break;
      case dtFloat:
        c.type = SQLT_FLT;
        c.valueSize = 8;
        break;
      case dtDateTime:
        c.type = SQLT_DAT;
        c.valueSize = 7;
        break;
      case dtVarBytes:
      case dtExtVarBytes:
        c.type = SQLT_BIN;
        // At least 1 byte, so a zero-length RAW still has a buffer.
        c.valueSize = std::max<int>(f.length, 1);
        break;
      case dtNumber:
        c.type = SQLT_VNU;
        // A VARNUM: one length byte followed by the number's bytes.
        c.valueSize = 22;
        break;
      case dtOraClob:
      case dtOraBlob:
        if (oci7) throw EDAError("Need Oracle 8 Call Interface");
        c.type = f.dataType == dtOraClob ? SQLT_CLOB : SQLT_BLOB;
        c.valueSize = sizeof(OCILobLocator*);
        break;
      default:
        throw EDAError("Data type is not supported.");
    }
    // Zeroed per-row arrays, one entry per row in the block.
    c.indicators.assign(rows, 0);
    c.lengths.assign(rows, 0);
    c.codes.assign(rows, 0);
    void* value;
    if (lob) {
      c.locators.assign(rows, nullptr);
      for (auto& locator : c.locators)
        connection.Check(OCI().OCIDescriptorAlloc(connection.Environment(),
                                                  reinterpret_cast<void**>(&locator), OCI_DTYPE_LOB,
                                                  0, nullptr));
      value = c.locators.data();
    } else {
      c.values.assign(static_cast<size_t>(rows) * c.valueSize, 0);
      value = c.values.data();
    }
    // The buffers are given to the library from the element in columns_. A later push_back moves
    // the TColumn, but a moved vector keeps its heap storage, so those addresses stay valid.
    columns_.push_back(std::move(c));
    TColumn& col = columns_.back();
    if (oci7) {
      connection.CheckOCI7(
          OCI().odefinps(command_->CursorArea(), 1, f.fieldNo, static_cast<ub1*>(value),
                         col.valueSize, col.type, -1, col.indicators.data(), nullptr, -1, -1,
                         col.lengths.data(), col.codes.data(), col.valueSize, sizeof(sb2),
                         sizeof(ub2), sizeof(ub2)),
          command_->CursorArea());
    } else {
      connection.Check(OCI().OCIDefineByPos(Statement(), &col.define, connection.ErrorHandle(),
                                            static_cast<ub4>(f.fieldNo), value, col.valueSize,
                                            col.type, col.indicators.data(), col.lengths.data(),
                                            col.codes.data(), OCI_DEFAULT));
      // String columns are fetched in the connection's character set when one was set.
      if ((col.type == SQLT_STR) && connection.CharsetId() != 0) {
        ub2 id = static_cast<ub2>(connection.CharsetId());
        connection.Check(OCI().OCIAttrSet(col.define, OCI_HTYPE_DEFINE, &id, 0, OCI_ATTR_CHARSET_ID,
                                          connection.ErrorHandle()));
      }
      // The skips equal one element's size, so row n of each array sits right after row n-1.
      connection.Check(OCI().OCIDefineArrayOfStruct(col.define, connection.ErrorHandle(),
                                                    static_cast<ub4>(col.valueSize), sizeof(sb2),
                                                    sizeof(ub2), sizeof(ub2)));
    }
  }
}

// Null slots are locators already owned by a TOraLob.
void TOCIRecordSet::FreeDefines() {
  for (TColumn& c : columns_)
    for (OCILobLocator* locator : c.locators)
      if (locator) OCI().OCIDescriptorFree(locator, OCI_DTYPE_LOB);
  columns_.clear();
}

// Returns false without fetching when inactive, at the end, or when beforeFetch sets cancel. A
// unidirectional set keeps only the latest block.
bool TOCIRecordSet::Fetch() {
  if (!active_ || endOfData_) return false;
  bool cancel = false;
  if (beforeFetch) beforeFetch(cancel);
  if (cancel) return false;
  if (uniDirectional_) ClearItems();
  // Rows read before a failing one are kept; the error follows them.
  std::optional<EOraError> failure;
  int rows = FetchBlock(failure);
  StoreRows(rows);
  // RaiseError does not return, so auto-close and afterFetch are skipped after a failure.
  if (failure) Connection()->RaiseError(*failure);
  if (endOfData_ && autoClose_ && !command_->Scrollable()) {
    // The rows stay; the statement goes.
    FreeDefines();
    command_->Unprepare();
    prepared_ = false;
  }
  if (afterFetch) afterFetch();
  // True when the block held at least one row.
  return rows > 0;
}

// Stops at the first empty block; an error propagates from Fetch.
void TOCIRecordSet::FetchAll() {
  while (Fetch()) {
  }
}

// A LOB field is null when flagged null or when it has no object. A CLOB gives a string and a BLOB
// gives bytes.
TVariant TOCIRecordSet::Value(const TFieldDesc& field, const char* rec) const {
  if (!IsLobType(field.dataType)) return GetFieldValue(field, rec);
  if (GetNull(field, rec)) return TVariant();
  auto* lob = static_cast<TOraLob*>(GetObject(field, rec));
  if (!lob) return TVariant();
  const std::string& value = lob->Value();
  return lob->Text() ? TVariant::String(value) : TVariant::Bytes(value);
}

void TOCIRecordSet::SetValue(const TFieldDesc& field, char* rec, const TVariant& value) {
  if (!IsLobType(field.dataType)) return PutFieldValue(field, rec, value);
  if (value.IsNull()) {
    SetObject(field, rec, nullptr);
    SetNull(field, rec, true);
    return;
  }
  // A record under edit shares its objects with the stored record: the new
  // value is a new object.
  auto* lob = new TOraLob(Connection(), nullptr, field.dataType == dtOraClob, true);
  lob->SetValue(value.AsString());
  SetObject(field, rec, lob);
  SetNull(field, rec, false);
}

// Example: a LONG of 70000 characters reports 65535, and strnlen finds its real length of 70000.
// For LONG RAW, any nonzero byte past the reported length throws.
size_t TOCIRecordSet::LongLength(const TColumn& c, int row) const {
  // The returned length has 16 bits: a longer value shows as 65535. The
  // buffer was zeroed before the fetch, so a text ends at its first zero;
  // bytes cannot tell their end.
  size_t length = c.lengths[row];
  if (length < 0xFFFF) return length;
  const char* value = c.values.data() + static_cast<size_t>(row) * c.valueSize;
  const TFieldDesc& f = Fields()[c.field];
  if (f.dataType == dtMemo) return strnlen(value, static_cast<size_t>(c.valueSize));
  if (std::any_of(value + length, value + c.valueSize, [](char b) { return b != 0; }))
    throw EDAError("LONG RAW value of " + f.name + " is longer than 65535 bytes");
  return length;
}

// Gives a fresh locator to each slot that StoreRows emptied, so each row of the next block has
// one.
void TOCIRecordSet::RenewLocators() {
  TOCIConnection& connection = *Connection();
  for (TColumn& c : columns_)
    for (auto& locator : c.locators)
      if (!locator)
        connection.Check(OCI().OCIDescriptorAlloc(connection.Environment(),
                                                  reinterpret_cast<void**>(&locator), OCI_DTYPE_LOB,
                                                  0, nullptr));
}

// Fetches up to one block. It returns the number of new rows and sets endOfData_ on a short block.
// An error is stored in failure instead of being thrown, while Check can still throw while reading
// the row count.
int TOCIRecordSet::FetchBlock(std::optional<EOraError>& failure) {
  TOCIConnection& connection = *Connection();
  RenewLocators();
  for (TColumn& c : columns_)
    if (c.type == SQLT_LNG || c.type == SQLT_LBI) std::fill(c.values.begin(), c.values.end(), 0);
  // The block size that Define chose, or fetchRows_ when there are no columns.
  const int asked = columns_.empty() ? fetchRows_ : static_cast<int>(columns_[0].indicators.size());
  auto lock = connection.Lock();
  int got = 0;
  if (command_->CallStyle() == kCallStyleOCI7) {
    TCdaArea* cursor = command_->CursorArea();
    sword status = asked == 1 ? OCI().ofetch(cursor) : OCI().ofen(cursor, asked);
    // rowsProcessed is cumulative. Example: after 200 rows, a final block that reports 237 gives
    // 37 new rows.
    got = static_cast<int>(cursor->rowsProcessed) - rowsFetched_;
    if (status != 0) {
      // 1403 is end of data. When ReadErrorOCI7 finds nothing to raise, the nonzero status is also
      // taken as the end.
      if (cursor->returnCode != 1403) failure = connection.ReadErrorOCI7(status, cursor);
      if (!failure) endOfData_ = true;
    }
  } else {
    OCIStmt* statement = Statement();
    OCIError* error = connection.ErrorHandle();
    sword status = command_->Scrollable()
                       ? OCI().OCIStmtFetch2(statement, error, static_cast<ub4>(asked),
                                             OCI_FETCH_NEXT, 0, OCI_DEFAULT)
                       : OCI().OCIStmtFetch(statement, error, static_cast<ub4>(asked),
                                            OCI_FETCH_NEXT, OCI_DEFAULT);
    if (status == OCI_SUCCESS) {
      // Success means the whole block arrived.
      got = asked;
    } else {
      // The error is read before the next call clears it.
      if (status != OCI_NO_DATA) failure = connection.ReadError(status);
      ub4 count = 0;
      connection.Check(
          OCI().OCIAttrGet(statement, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, error));
      // OCI_ATTR_ROW_COUNT is also cumulative, so rows already fetched are subtracted.
      got = static_cast<int>(count) - rowsFetched_;
      if (status == OCI_NO_DATA) endOfData_ = true;
    }
  }
  // Keeps the count within 0..asked even if the reported total is off.
  got = std::clamp(got, 0, asked);
  rowsFetched_ += got;
  if (got < asked) endOfData_ = true;
  // At the end of a forward-only OCI 7 cursor, ocan cancels the cursor.
  if (endOfData_ && !command_->Scrollable() && command_->CallStyle() == kCallStyleOCI7)
    OCI().ocan(command_->CursorArea());
  return got;
}

// Builds each of the first rows entries of the block in record_ and adds it to the store. A throw
// leaves the earlier rows added.
void TOCIRecordSet::StoreRows(int rows) {
  char* rec = record_.data();
  const uint32_t dataSize = DataSize();
  for (int row = 0; row < rows; ++row) {
    InitRecord(rec);
    for (TColumn& c : columns_) {
      const TFieldDesc& f = Fields()[c.field];
      if (c.indicators[row] == -1) continue;  // null, as InitRecord left it
      if (c.codes[row] == 1406 && IsLongType(f.dataType, f.subDataType))
        throw EDAError("LONG value of " + f.name + " is longer than " +
                       std::to_string(kLongBufferSize) + " bytes");
      // LOB columns have no value buffer.
      const char* value = c.values.empty() ? nullptr : c.values.data() + row * c.valueSize;
      char* at = rec + f.offset;
      switch (f.dataType) {
        case dtString:
        case dtExtString: {
          std::string_view text(value, strnlen(value, static_cast<size_t>(c.valueSize)));
          // Drops the trailing blanks of CHAR values when trimFixedChar_ is set.
          if (f.fixed && trimFixedChar_) {
            while (!text.empty() && text.back() == ' ')
              text.remove_suffix(1);
          }
          PutFieldText(f, rec, text);
          break;
        }
        case dtInteger:
          std::memcpy(at, value, 4);
          // The field's flag byte after the data area; clearing it marks a value present.
          rec[dataSize + f.fieldNo - 1] = 0;
          break;
        case dtFloat:
          std::memcpy(at, value, 8);
          rec[dataSize + f.fieldNo - 1] = 0;
          break;
        case dtDateTime: {
          // Turns the 7-byte server date into the double kept in the record.
          double date = DecodeOraDate(reinterpret_cast<const unsigned char*>(value));
          std::memcpy(at, &date, 8);
          rec[dataSize + f.fieldNo - 1] = 0;
          break;
        }
        case dtVarBytes:
        case dtExtVarBytes:
          PutFieldValue(f, rec, TVariant::Bytes(std::string(value, c.lengths[row])));
          break;
        case dtBlob:
          PutFieldValue(f, rec, TVariant::Bytes(std::string(value, LongLength(c, row))));
          break;
        case dtMemo:
          PutFieldValue(
              f, rec,
              TVariant::String(f.subDataType == 1 ? std::string(value, strnlen(value, c.valueSize))
                                                  : std::string(value, LongLength(c, row))));
          break;
        case dtNumber:
          // Byte 0 of a VARNUM is its length, and the number's bytes follow it.
          PutFieldValue(
              f, rec,
              TVariant::String(NumberBytesToText(reinterpret_cast<const unsigned char*>(value) + 1,
                                                 static_cast<unsigned char>(value[0]))));
          break;
        case dtOraClob:
        case dtOraBlob: {
          // The row keeps the locator; the block gets a new one.
          auto* lob = new TOraLob(Connection(), c.locators[row], f.dataType == dtOraClob,
                                  command_->CacheLobs());
          // Nulled so that FreeDefines will not free the locator now held by the row, and so that
          // RenewLocators gives the slot a new one.
          c.locators[row] = nullptr;
          // When reads are not deferred, the value is read now; on failure the object is released
          // and the error propagates.
          if (!deferredLobRead_) {
            try {
              lob->Value();
            } catch (...) {
              lob->Release();
              throw;
            }
          }
          SetObject(f, rec, lob);
          SetNull(f, rec, false);
          break;
        }
        default:
          break;
      }
    }
    // record_ is reused for the next row.
    AddFetchedRecord(rec);
  }
}

}  // namespace calvora
