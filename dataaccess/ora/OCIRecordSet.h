// TOCIRecordSet: the rows of one query, kept in the record store. It runs
// its TOCICommand, describes the columns into field descriptors, defines a
// block of column buffers and fetches rows into it, FetchRows at a time,
// copying each row into a record of the store.
//
// Column buffers, per column, each an array over the rows of a block:
//   values       FetchRows x value size (the external type's form)
//   indicators   FetchRows x 2 bytes: -1 null, else 0 (or the length
//                before a cut)
//   lengths      FetchRows x 2 bytes: bytes returned
//   return codes FetchRows x 2 bytes
// LOB columns hold one locator per row of the block instead of values.
//
// Plain C++; used on the thread of its data set (a worker thread while a
// non-blocking statement runs, never two at once).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/ora/OCICommand.h"
#include "dataaccess/storage/MemData.h"

namespace calvora {

class TOCIConnection;

// Record set settings by number.
enum TRecordSetProp : int {
  prUniDirectional = 20,
  prFetchRows = 21,
  prFetchAll = 22,
  prLongStrings = 25,
  prFlatBuffers = 27,
  prAutoClose = 55,
  prDeferredLobRead = 61,
};

class TOCIRecordSet : public TMemData {
 public:
  TOCIRecordSet();
  ~TOCIRecordSet() override;

  TOCICommand& Command() { return *command_; }
  const TOCICommand& Command() const { return *command_; }
  TOCIConnection* Connection() const { return command_->Connection(); }
  // Closes and unprepares first when the connection changes.
  void SetConnection(TOCIConnection* connection);

  // Settings by number; an unknown number is an assertion failure.
  // FetchRows outside 1..10000 raises "FetchRows must be 1..10000.".
  void SetProp(int prop, const TVariant& value);
  TVariant GetProp(int prop) const;
  int FetchRows() const { return fetchRows_; }
  bool UniDirectional() const { return uniDirectional_; }
  // Trailing blanks of CHAR columns are dropped.
  bool TrimFixedChar() const { return trimFixedChar_; }
  void SetTrimFixedChar(bool on) { trimFixedChar_ = on; }

  // Prepares the command and describes the columns into the field
  // descriptors (a query in OCI 8 style that has not run is executed with
  // describe-only). Raises "Data type is not supported." for a column
  // this layer cannot hold.
  void Prepare();
  void Unprepare();
  bool Prepared() const { return prepared_; }
  // Runs the statement unless it ran and defines the column buffers.
  // Raises "SQL statement doesn't return rows" for a statement that is no
  // query; nothing is left open then.
  void Open();
  // Drops the rows and leaves the command prepared.
  void Close();
  bool Active() const { return active_; }

  // Fetches the next block; false when no row came (end of data, or
  // BeforeFetch cancelled). With UniDirectional the rows held so far are
  // dropped first.
  bool Fetch();
  void FetchAll();
  // A PL/SQL block with a cursor parameter: its rows are the cursor's.
  bool ReturnsCursor() const;
  // The end of the data was seen.
  bool FetchedAll() const { return endOfData_; }
  // Rows taken from the server so far.
  int RowsFetched() const { return rowsFetched_; }
  // Runs the statement again and fetches from the start (a refresh).
  void Reopen();
  // The statement is gone (its connection was lost): the rows held stay,
  // no more come.
  void Detach();

  // Values of the kinds the store does not know itself (large objects);
  // the others as the store reads and writes them.
  TVariant Value(const TFieldDesc& field, const char* rec) const;
  void SetValue(const TFieldDesc& field, char* rec, const TVariant& value);

  // Asked before each fetch from the server; may cancel it.
  std::function<void(bool& cancel)> beforeFetch;
  std::function<void()> afterFetch;

 private:
  struct TColumn;

  void Describe();
  void DescribeOCI8();
  void DescribeOCI7();
  void AddColumn(const std::string& name, int oraType, int size, int precision, int scale,
                 bool nullable);
  void Define();
  void FreeDefines();
  // Reads the next block; an error met on the way is left in |failure|,
  // to be raised once the rows before it are stored.
  int FetchBlock(std::optional<EOraError>& failure);
  void StoreRows(int rows);
  void RenewLocators();
  size_t LongLength(const TColumn& column, int row) const;
  // The statement the rows come from: the command's, or the cursor a
  // PL/SQL block opened into a parameter.
  OCIStmt* Statement() const;

  std::unique_ptr<TOCICommand> command_;
  std::vector<TColumn> columns_;
  std::vector<char> record_;
  bool prepared_ = false;
  bool active_ = false;
  bool endOfData_ = false;
  bool hasLong_ = false;
  int rowsFetched_ = 0;
  int fetchRows_ = 25;
  bool uniDirectional_ = false;
  bool fetchAll_ = false;
  bool longStrings_ = true;
  bool flatBuffers_ = false;
  bool autoClose_ = false;
  bool deferredLobRead_ = false;
  bool trimFixedChar_ = true;
};

}  // namespace calvora
