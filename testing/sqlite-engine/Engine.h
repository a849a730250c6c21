// The stand-in Oracle server: SQL of an Oracle client run on a SQLite
// database, answered in Oracle terms. A front end (the stand-in client
// library, a network test server) turns its own calls into these.
//
// A database is a SQLite file, named by its path or by a name of the
// database map (see ResolveDatabase). Its accounts are the rows of
// ACCOUNTS(USERNAME TEXT PRIMARY KEY, PASSWORD TEXT NOT NULL); the tables of
// the database belong to every account. DATE values are stored as SQLite's
// date text "YYYY-MM-DD HH:MM:SS"; NUMBER columns read integers, reals and
// decimal texts.
//
// Oracle's ways that programs rely on: DUAL, implicit transactions (DML
// opens one, COMMIT / ROLLBACK end it, DDL commits), savepoints, NLS
// session parameters (nls_session_parameters, ALTER SESSION SET NLS_...),
// SYS.PRODUCT_COMPONENT_VERSION, dbms_transaction.local_transaction_id,
// NVL, NVL2, DECODE, TO_CHAR, TO_NUMBER, TO_DATE, LENGTHB, CHR,
// NLS_CHARSET_ID, SYSDATE, USER; anonymous blocks made of assignments
// ":x := expression", "SELECT ... INTO :x, ... FROM ...", DML, COMMIT,
// ROLLBACK, NULL and "OPEN :c FOR SELECT ...". Anything else Oracle has
// fails with ORA-03001 naming it, or with the error SQLite gives, mapped to
// its Oracle number.
//
// Tables the stand-in keeps in the database, as Oracle's dictionary views
// are named and laid out:
// - USER_SEQUENCES(SEQUENCE_NAME, MIN_VALUE, MAX_VALUE, INCREMENT_BY,
//   CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE, LAST_NUMBER): made by the first
//   CREATE SEQUENCE. Values are 64-bit integers; LAST_NUMBER is the next
//   value NEXTVAL gives (nothing is cached, so no value is ever skipped),
//   and a rollback does not take back the values handed out.
// - USER_SOURCE(NAME, TYPE, LINE, TEXT): the text of each stored unit a
//   CREATE made, from its type keyword on, one row per line. Nothing is
//   compiled: a unit cannot be called.
// - USER_ERRORS(NAME, TYPE, SEQUENCE, LINE, POSITION, TEXT) is made and
//   filled by whoever prepares the database; its rows are the compilation
//   errors of the units (none when the table is missing). A CREATE of a
//   unit with rows there succeeds with ORA-24344, and the data-access
//   layer's block that lists them (recognised by its text) answers from it.
//
// Threads: one Session is used by one thread at a time (its calls are
// serialised by its own lock); different sessions may run on different
// threads, each over its own SQLite connection.
//
// Rows of a query: a query executed with streamed rows reads them from
// SQLite as they are fetched, and holds SQLite's read lock meanwhile. An
// open cursor still sees the rows as they were at its execute, as Oracle's
// read consistency has it: before anything of its session writes (DML,
// DDL, the end of a transaction, a sequence, a LOB, a session setting)
// and before the session ends, the session's streamed queries read the
// rest of their rows into memory; a session of this process that waits
// for the lock of such a query makes it do the same. A writer in another
// process waits for the query (ORA-00054 after 2 s) unless the database is
// in WAL mode.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/sqlite-engine/SqlText.h"
#include "testing/sqlite-engine/Values.h"

struct sqlite3;
struct sqlite3_stmt;

namespace calvora::standin {

struct ServerSettings {
  std::string version = "19.3.0.0.0";  // five numbers: 7.3.4.0.0, 8.1.7.0.0, 19.3.0.0.0 ...
  // Names of databases: "name=/path;name2=/path2", and a file of
  // "name=path" lines (paths relative to the file's folder).
  std::string databases;
  std::string databaseMapFile;
};

// The path of the database that a server text names: a name of the map
// (without regard to case) or else the text itself as a path. Fails with
// ORA-12154 when no such file exists: the stand-in never creates one.
std::string ResolveDatabase(const ServerSettings& settings, std::string_view server);

// The password ACCOUNTS holds for |user| (any case) in the database that
// |server| names, for a front end that must prove a logon without being
// given the password; nothing for an unknown user or a database without
// accounts. Fails with ORA-12154 as ResolveDatabase does.
std::optional<std::string> AccountPassword(const ServerSettings& settings, std::string_view server,
                                           std::string_view user);

// The server's banner, as the real servers word it:
// "Oracle8i Enterprise Edition Release 8.1.7.0.0 - Production".
std::string ServerBanner(std::string_view version);

struct ColumnDesc {
  std::string name;
  uint16_t type = kVarchar2;  // OraType
  uint16_t size = 0;          // bytes
  int16_t precision = 0;      // NUMBER: 0 when not declared; TIMESTAMP: 0
  int8_t scale = 0;           // NUMBER: -127 when not declared; TIMESTAMP: fraction digits
  bool nullable = true;
};

// How Oracle describes a column declared with |declared| ("VARCHAR2(30)",
// "NUMBER(9,2)", "DATE" ...). Names SQLite tools use (TEXT, REAL, BLOB ...)
// get the Oracle type with the same values.
ColumnDesc DescribeDeclared(std::string_view declared);

// A LOB column of one row, which a locator returned by RETURNING ... INTO
// points at: writes through the locator go to the row.
struct LobRef {
  std::string table;  // as the statement named it
  std::string column;
  int64_t rowid = 0;
};

class Session;

class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  const StatementInfo& Info() const { return info_; }
  const std::string& Text() const { return text_; }
  // The bind variables in order of first appearance: upper case without
  // the colon, quoted names as written.
  const std::vector<std::string>& BindNames() const { return bindNames_; }
  // The index of |name| (":x", "x", "X" alike; quoted names exactly), or -1.
  int BindIndex(std::string_view name) const;
  void Bind(size_t index, Value value);
  // Select-list columns of a query; empty for other statements.
  const std::vector<ColumnDesc>& Columns() const { return columns_; }

  // Runs the statement with the values bound. A query then holds all its
  // rows, or with |streamRows| reads them as they are fetched (it reads
  // the first one at once, as Oracle's prefetch does, so that errors of
  // the first row show here); DML tells the rows it processed; a block the
  // values it assigned. Fails with EngineError; the effects of a failed
  // statement are undone, an open transaction stays open.
  void Execute(bool streamRows = false);
  // The rows held: all of them after an Execute without |streamRows|.
  const std::vector<std::vector<Value>>& Rows() const { return rows_; }

  // Receives the rows FetchRows reads: one value per column, each as its
  // described type reads it, valid during the call; |dateFormat| is the
  // session's NLS_DATE_FORMAT.
  class RowSink {
   public:
    virtual void Take(const ValueView* values, std::string_view dateFormat) = 0;

   protected:
    ~RowSink() = default;
  };
  // Hands the next rows of the executed query, up to |rows| of them, to
  // |sink| in order, streamed or held alike; answers how many it handed
  // over (fewer at the end of the rows). A row that fails to read fails
  // the call with its error after the rows before it, and ends the rows:
  // later calls fail with ORA-01002. A row the sink fails on is used up.
  size_t FetchRows(size_t rows, RowSink& sink);
  // Whether a row follows those fetched.
  bool MoreRows();
  // Lets go of the rows not fetched (and of SQLite's lock).
  void CloseRows();
  uint64_t RowsProcessed() const { return rowsProcessed_; }
  // The value a block (or a RETURNING ... INTO) assigned to bind |index|,
  // or nullptr.
  const Value* OutValue(size_t index) const;
  // Whether bind |index| only receives a value (it stands after the INTO of
  // a RETURNING clause and nowhere else): its input is not read.
  bool OutputOnly(size_t index) const;
  // The row's LOB column that a RETURNING ... INTO gave bind |index|, or
  // nullptr when it gave a plain value.
  const LobRef* OutLob(size_t index) const;
  // 24344 when the statement created a stored unit that has compilation
  // errors (success with information), else 0; set by Execute.
  int Warning() const { return warning_; }
  // The query a block opened for the cursor bind |index| ("OPEN :c FOR
  // SELECT ..."), executed, with all its rows; handed over once, nullptr
  // when there is none.
  std::unique_ptr<Statement> TakeCursor(size_t index);

 private:
  friend class Session;
  struct Step;
  Statement(std::shared_ptr<Session> session, std::string_view text);
  void Compile();
  void RunStep(Step& step);
  void ReadRows(sqlite3_stmt* stmt, const std::vector<ColumnDesc>& columns,
                std::vector<std::vector<Value>>& rows);
  // Streamed rows: steps to the next row and reads it into current_
  // (false at the end, which lets go of the stream); reads the rest into
  // rows_.
  bool StepStream();
  void EndStream();
  void HoldRest();
  void CreateUnit();
  void DropUnit();
  void CreateSequence();
  void DropSequence();

  std::shared_ptr<Session> session_;
  std::string text_;
  std::vector<Token> tokens_;
  StatementInfo info_;
  std::vector<std::string> bindNames_;
  std::vector<Value> binds_;
  std::vector<bool> assigned_;
  std::vector<int> uses_, returnUses_;  // occurrences of each bind: all, after INTO of RETURNING
  std::vector<ColumnDesc> columns_;
  std::vector<std::unique_ptr<Step>> steps_;
  std::vector<std::vector<Value>> rows_;
  size_t nextHeld_ = 0;                     // the held row FetchRows hands over next
  std::unique_ptr<EngineError> heldError_;  // what reading met after the last held row
  bool rowsFailed_ = false;                 // a row failed to read: no more rows
  sqlite3_stmt* stream_ = nullptr;          // streamed rows: the query, on current_ when rowReady_
  bool rowReady_ = false;
  std::vector<ValueView> current_;
  std::vector<std::string> scratch_;  // per column: texts current_ makes up
  bool streamRows_ = false;
  uint64_t rowsProcessed_ = 0;
  int warning_ = 0;
  std::vector<std::unique_ptr<Statement>> cursors_;  // by bind index
  std::map<size_t, LobRef> lobRefs_;                 // by bind index
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  // Opens the database that |server| names and checks the account: a
  // missing database is ORA-12154; an unknown user, a wrong password or a
  // database without ACCOUNTS is ORA-01017.
  static std::shared_ptr<Session> Logon(const ServerSettings& settings, std::string_view server,
                                        std::string_view user, std::string_view password);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Ends the session, committing as Oracle does at a normal logoff.
  // Afterwards every call fails with ORA-01012.
  void Logoff();
  // Ends the session at once: an open transaction is rolled back.
  void Abort();
  bool LoggedOn() const;

  // Parses |text| (Oracle SQL or a block); fails with the parse error and
  // its offset in |text|.
  std::unique_ptr<Statement> Prepare(std::string_view text);
  void Commit();
  void Rollback();
  bool InTransaction() const;
  // Makes the session's streamed queries read the rest of their rows into
  // memory, so that what comes next cannot change what they show.
  void HoldStreams();

  // The next value of sequence |name| (ORA-02289 when there is none) and
  // the value NEXTVAL last gave in this session (ORA-08002 before that).
  int64_t NextValue(const std::string& name);
  int64_t CurrentValue(const std::string& name) const;
  // Stores |value| in the row and column |ref| names, in the session's
  // transaction (which this opens). ORA-22275 when the row is gone.
  void WriteLob(const LobRef& ref, const Value& value);

  const std::string& UserName() const { return user_; }
  const std::string& Version() const { return settings_.version; }
  std::string Nls(std::string_view name) const;

 private:
  friend class Statement;
  friend struct SqlFunctions;
  Session(ServerSettings settings, std::string user);
  void Open(const std::string& path, std::string_view password);
  void Exec(std::string_view sql);
  void BeginIfNeeded();
  void SetNls(const std::string& name, const std::string& value);
  void CheckOpen() const;
  std::string TransactionId() const;
  void TransactionEndedBySqlite();
  void KeepSequencesThroughRollback();
  // SQLite's busy handler: asks the other sessions of this process on the
  // same database to let go of their streams, and waits up to 2 s.
  static int OnBusy(void* session, int count);
  void Unregister();
  // Runs |sql| with |binds| as ?1, ?2 ...; answers the rows. A table that
  // does not exist has no rows when |missingIsEmpty|.
  std::vector<std::vector<Value>> Select(const std::string& sql, const std::vector<Value>& binds,
                                         bool missingIsEmpty = true);
  void Write(const std::string& sql, const std::vector<Value>& binds = {});
  // Whether a table, view, sequence or stored unit other than
  // |exceptUnitType| holds |name| in the namespace of tables.
  bool NameInUse(const std::string& name, const std::string& exceptUnitType = {});

  ServerSettings settings_;
  std::string user_;
  sqlite3* db_ = nullptr;
  std::string file_;  // the database's canonical path, which sessions of one database share
  mutable std::recursive_mutex mutex_;
  std::vector<Statement*> streams_;  // statements with streamed rows left
  std::chrono::steady_clock::time_point busySince_;
  bool inTransaction_ = false;
  uint64_t transactionNumber_ = 0;
  std::map<std::string, std::string> nls_;
  std::map<std::string, int64_t> currentValues_;  // CURRVAL of each sequence used
  // LAST_NUMBER of the sequences advanced in the open transaction: written
  // again after a rollback, since Oracle never takes back a NEXTVAL.
  std::map<std::string, int64_t> sequencesInTransaction_;
};

// The PL/SQL block, lines joined by CR, with which the data-access layer
// lists a unit's compilation errors (binds :Res, :Name, :Type). The engine
// recognises it by its tokens, whatever the blanks and the case of words.
std::string ErrorListingBlock();

// The Oracle error for SQLite's result |rc| with message |message|.
[[noreturn]] void FailSqlite(int rc, std::string_view message, int offset);

}  // namespace calvora::standin
