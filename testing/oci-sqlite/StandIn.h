// The inside of the stand-in client library: its settings, connections,
// handles and statements. The OCI 8 functions (Oci8.cpp) and the OCI 7
// functions (Oci7.cpp) are two faces of the same objects.
//
// Settings come from the environment when the library is loaded and again
// whenever an environment is created (OCIEnvCreate, OCIInitialize,
// OCIEnvInit, opinit):
//   CALVORA_STANDIN_CLIENT_VERSION  version OCIClientVersion reports [19.3.0.0.0]
//   CALVORA_STANDIN_SERVER_VERSION  version of the server [19.3.0.0.0]
//   CALVORA_STANDIN_DATABASES       "name=/path;name2=/path2"
//   CALVORA_STANDIN_DBMAP           file of "name=path" lines
//   CALVORA_STANDIN_FAIL            "N:CODE": the N-th server call from now fails with ORA-CODE
//
// A server call is one that would reach the server: see ServerCall.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dataaccess/oci/OciApi.h"
#include "testing/sqlite-engine/Engine.h"

namespace calvora::standin {

using namespace calvora::oci;

// Directions OCIStmtGetPieceInfo reports.
enum : ub1 { kPieceIn = 1, kPieceOut = 2 };

// Rereads the settings from the environment.
void LoadSettings();
ServerSettings CurrentServerSettings();
std::string ClientVersion();
// Arms a failure: the server call after the next |calls| ones fails with
// ORA-|code| (|code| 0 disarms).
void ArmFailure(int calls, int code);

// One connection to a database: made by OCIServerAttach / olog, logged on
// by OCISessionBegin / olog. After ORA-03113 it is dead.
struct Connection {
  ServerSettings settings;
  std::string server;
  std::shared_ptr<Session> session;
  bool dead = false;
  Session& LoggedOn();  // ORA-01012 when not logged on
};

// Makes |lda| an OCI 7 logon area of an OCI 8 connection.
void AttachLogonArea(TLdaArea* lda, std::shared_ptr<Connection> connection);

// Every call that would reach the server passes here first: attach,
// session begin and end, execute, fetch, commit, rollback, server version,
// LOB read, write, trim and length, and in OCI 7 olog, ologof, oparse
// (unless deferred), oexec, oexn, oexfet, ofen, ofetch, ocom, orol. On a
// dead connection it fails with ORA-03114; an armed failure fails it with
// its code (ORA-03113 also kills the connection).
void ServerCall(Connection* connection);

// A bind or define: a buffer of the program, maybe an array of them.
struct BufferSpec {
  std::string name;  // binds by name: the name without ':' as Statement::BindName gives it
  ub4 position = 0;  // binds by position and defines, from 1
  char* value = nullptr;
  sb4 size = 0;
  ub2 type = 0;
  sb2* indicator = nullptr;
  ub2* length = nullptr;      // actual length in (binds) / returned length (both)
  ub2* returnCode = nullptr;  // 1405, 1406 or 0 per element
  ub4 valueSkip = 0, indicatorSkip = 0, lengthSkip = 0, returnCodeSkip = 0;
  ub4 maxElements = 0;
  ub4* currentElements = nullptr;
  void* handle = nullptr;  // the program's bind handle
  // OCI_DATA_AT_EXEC: the value of each iteration comes in pieces while
  // the execute answers OCI_NEED_DATA.
  bool atExec = false;
  struct Pieces {
    std::string data;
    bool started = false, complete = false, null = false;
  };
  std::vector<Pieces> pieces;
  char* Value(ub4 i) const {
    return value ? value + i * (valueSkip ? valueSkip : ub4(size)) : nullptr;
  }
  sb2* Indicator(ub4 i) const;
  ub2* Length(ub4 i) const;
  ub2* ReturnCode(ub4 i) const;
};

struct Lob;

// What an external type conversion reports for one element.
struct Transfer {
  bool truncated = false;
  bool nullWithoutIndicator = false;
};

// A statement as both call styles see it.
class Cursor {
 public:
  void Prepare(std::string text);
  // Forgets every bind and define (their handles must go first).
  void ClearBuffers();
  bool Prepared() const { return !text_.empty(); }
  const StatementInfo& Info() const { return info_; }

  // Compiles on |connection| when not yet done there.
  void Compile(const std::shared_ptr<Connection>& connection);
  const std::vector<ColumnDesc>& Columns() const;

  BufferSpec& BindByName(std::string name);
  BufferSpec& BindByPosition(ub4 position);
  BufferSpec& Define(ub4 position);
  const std::vector<std::unique_ptr<BufferSpec>>& Defines() const { return defines_; }

  // Runs the statement |iterations| times (queries once). A query's rows
  // are then fetched with FetchNext, a scrollable one's with Fetch; only
  // a scrollable query holds all its rows, others stream them. Fails with
  // EngineError. A block's text
  // outputs that do not fit their buffers fail with ORA-06502, as PL/SQL
  // does; a cursor bind (SQLT_RSET) takes the query the block opened.
  void Execute(const std::shared_ptr<Connection>& connection, ub4 iterations, bool describeOnly,
               bool scrollable, bool commit);
  // The bind whose pieces the execute of |iterations| still waits for, with
  // its iteration, or nullptr when every piece is in.
  BufferSpec* PendingPieces(ub4 iterations, ub4& iteration);
  // 24344 when the last execute created a unit with compilation errors.
  int Warning() const { return statement_ ? statement_->Warning() : 0; }
  // Makes this the executed query |query| (a cursor a block opened).
  void Adopt(const std::shared_ptr<Connection>& connection, std::unique_ptr<Statement> query);
  bool Executed() const { return executed_; }
  bool Scrollable() const { return scrollable_; }
  // Fills the defines with up to |rows| rows, the next ones or (scrollable)
  // those from row |start| (from 0); answers how many came. |transfer|
  // tells of truncation and nulls.
  ub4 FetchNext(ub4 rows, Transfer& transfer);
  ub4 Fetch(ub4 start, ub4 rows, Transfer& transfer);
  // Scrollable: the number of rows.
  size_t RowCount() const;
  // Whether a row follows those fetched.
  bool MoreRows();
  void Cancel();

  uint64_t rowsProcessed = 0;  // DML: rows processed; query: rows fetched
  ub2 parseErrorOffset = 0;
  ub4 position = 0;      // scrollable: last row fetched (from 1), 0 before the first
  ub4 firstOfBlock = 0;  // scrollable: first row of the last block

 private:
  void CheckDefines() const;
  void BindInputs(ub4 iteration);
  void WriteOutputs(ub4 iteration);
  BufferSpec* FindBind(size_t index);

  std::string text_;
  StatementInfo info_;
  std::shared_ptr<Connection> connection_;
  std::unique_ptr<Statement> statement_;
  std::vector<std::unique_ptr<BufferSpec>> binds_;
  std::vector<std::unique_ptr<BufferSpec>> defines_;
  bool executed_ = false;
  bool scrollable_ = false;
};

// Conversions between values and the program's buffers in external types.
Value ReadExternal(ub2 type, const char* data, size_t length);
// Writes |v| into |spec|'s element |i|; sets its returned length,
// indicator and return code.
void WriteExternal(const ValueView& v, const BufferSpec& spec, ub4 i, std::string_view dateFormat,
                   Transfer& transfer);

// LOB locators (descriptor type 50). A fetched locator holds the value it
// was fetched with; a temporary one is the program's to change; one that
// RETURNING ... INTO gave points at its row, where its changes are written.
struct LobData {
  bool initialized = false;
  bool temporary = false;
  bool character = false;
  std::string data;
  std::shared_ptr<Connection> connection;  // of the row
  std::shared_ptr<LobRef> row;
};
LobData* LobOf(const void* locator);

}  // namespace calvora::standin
