// TOCICommand: one SQL statement on a connection of the client library:
// preparing, binding the parameters, executing, and reading back output
// values. The query data set's record set extends it with describing,
// defining and fetching.
//
// Every client call runs under the connection's lock. A command belongs to
// one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/dataset/Params.h"
#include "dataaccess/oci/OciCall.h"
#include "dataaccess/storage/Variant.h"

namespace calvora {

class TOCIConnection;

// SQL type codes: the client library's OCI 7 function codes.
enum TSQLType : int {
  kSQLUnknown = 0,
  kSQLInsert = 3,
  kSQLSelect = 4,
  kSQLUpdate = 5,
  kSQLDelete = 9,
  kSQLCall = 27,  // CALL and MERGE
  kSQLPLSQL = 34,
};

// Command settings by number (the same numbers as the connection's).
enum TCommandProp : int {
  prAutoCommit = 5,
  prSQLType = 12,        // read only
  prRowsProcessed = 13,  // read only
  prNonBlocking = 50,
  prErrorOffset = 57,  // read only: in the text as given
  prFieldsAsString = 59,
  prCacheLobs = 64,
  prScrollableCursor = 67,
  prRowId = 68,
  prRawAsString = 73,
};

// A bind parameter of the command: the name as the text writes it, then
// what the caller gives (type, direction, value) and the buffers the
// library reads and writes during execution.
struct TOraParamDesc {
  std::string name;
  bool quoted = false;  // written in double quotes
  uint16_t dataType = 0;
  uint16_t subDataType = 0;
  TParamType paramType = ptUnknown;
  int size = 0;  // buffer size asked for output values; 0: the command's default
  TVariant value;

  // Binding state.
  std::vector<unsigned char> buffer;
  oci::sb2 indicator = -1;
  oci::ub2 actualLength = 0;
  oci::ub2 returnCode = 0;
  OCIBind* bind = nullptr;
  OCILobLocator* lob = nullptr;  // a LOB value's temporary LOB
  OCIStmt* cursor = nullptr;     // a cursor parameter's statement
  size_t pieceOffset = 0;        // of a LONG sent in pieces
};

// The trimmed text with line ends made LF outside string literals (CR LF
// gives LF, a lone CR gives LF), and for each byte of the result its
// offset in |text|, so that an offset the server reports can be mapped
// back to the text as the user gave it.
std::string NormalizeSQLText(std::string_view text, std::vector<int>* originalOffsets = nullptr);

class TOCICommand {
 public:
  // Text buffer for output strings whose size was not given.
  static constexpr int kDefaultStringSize = 4000;

  explicit TOCICommand(TOCIConnection* connection = nullptr);
  virtual ~TOCICommand();
  TOCICommand(const TOCICommand&) = delete;
  TOCICommand& operator=(const TOCICommand&) = delete;

  TOCIConnection* Connection() const { return connection_; }
  // Unprepares first when the connection changes.
  void SetConnection(TOCIConnection* connection);

  const std::string& SQL() const { return sql_; }
  // A different text unprepares the command and, with FindParams on,
  // rebuilds the parameter descriptions from the text's bind references.
  void SetSQL(std::string_view text);
  bool FindParams() const { return findParams_; }
  void SetFindParams(bool on);

  int ParamCount() const { return static_cast<int>(params_.size()); }
  TOraParamDesc& Param(int index) { return *params_.at(static_cast<size_t>(index)); }
  // Names compare without regard to case; nullptr when missing.
  TOraParamDesc* FindParam(std::string_view name) const;
  TOraParamDesc& AddParam(std::string name);
  // Drops the descriptions from |count| on.
  void TruncateParams(int count);

  int Iterations() const { return iterations_; }
  void SetIterations(int n) { iterations_ = n; }

  // Raises EDAError "Session is not defined" without a connection and
  // "Session is not connected" on a closed one. Nothing when prepared.
  void Prepare();
  void Unprepare();
  bool Prepared() const { return prepared_; }
  // Binds every parameter description in order.
  void BindParams();
  // Prepares when needed, binds, executes and reads the output values back
  // into the parameter descriptions.
  void Execute();
  // Asks a running statement of the connection to stop.
  void Break();
  // For the record set of a query: prepares when needed, binds and runs the
  // statement (iterations 0), or only describes it.
  void ExecuteQuery(bool describeOnly);
  // The statement a cursor parameter was opened into by the last execution
  // of a PL/SQL block; nullptr when there is none.
  OCIStmt* CursorParam() const;
  // Ran for real (not only described) since it was prepared.
  bool Executed() const { return executed_; }
  // Back to the prepared state: the next execution runs the statement anew.
  void ResetExecuted() { executed_ = false; }

  int SQLType() const { return sqlType_; }
  bool IsQuery() const { return sqlType_ == kSQLSelect; }
  int RowsProcessed() const { return rowsProcessed_; }
  // Where the server found a parse error, in the text as given.
  int ErrorOffset() const;

  // Settings by number; an unknown number is an assertion failure.
  void SetProp(int prop, const TVariant& value);
  TVariant GetProp(int prop) const;

  bool FieldsAsString() const { return fieldsAsString_; }
  bool RawAsString() const { return rawAsString_; }
  bool CacheLobs() const { return cacheLobs_; }
  bool Scrollable() const { return scrollable_; }
  bool NonBlocking() const { return nonBlocking_; }

  TOCICallStyle CallStyle() const { return callStyle_; }
  OCIStmt* StatementHandle() const { return statement_; }
  oci::TCdaArea* CursorArea() const { return cursor_.get(); }

 protected:
  // The execute mode of the OCI 8 style for this statement.
  oci::ub4 ExecuteMode(bool describeOnly) const;
  // One OCIStmtExecute (or oexn) with the given iterations and mode.
  oci::sword ExecuteStatement(oci::ub4 iterations, oci::ub4 mode);
  void ReadOutputParams();
  void Check(oci::sword status);

  bool scrollable_ = false;
  bool executed_ = false;

 private:
  void BindParam(TOraParamDesc& param);
  void BindLob(TOraParamDesc& param, oci::ub2 type);
  static void FreeLob(TOraParamDesc& param);
  void BindCursor(TOraParamDesc& param);
  static void FreeCursor(TOraParamDesc& param);
  void SendPiece();
  void ScanParams();

  TOCIConnection* connection_;
  std::string sql_;
  std::string preparedText_;
  std::vector<int> offsets_;  // preparedText_ position -> sql_ position
  bool findParams_ = true;
  std::vector<std::unique_ptr<TOraParamDesc>> params_;
  bool prepared_ = false;
  bool readsErrorOffset_ = false;
  TOCICallStyle callStyle_ = kCallStyleNone;
  OCIStmt* statement_ = nullptr;
  std::unique_ptr<oci::TCdaArea> cursor_;
  int sqlType_ = kSQLUnknown;
  int iterations_ = 1;
  bool autoCommit_ = true;
  bool nonBlocking_ = false;
  bool fieldsAsString_ = false;
  bool cacheLobs_ = true;
  bool rawAsString_ = false;
  bool returnRowId_ = false;
  std::string rowId_;
  int rowsProcessed_ = 0;
  int errorOffset_ = 0;
};

}  // namespace calvora
