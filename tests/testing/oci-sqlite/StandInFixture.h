// Tests of the stand-in client library go through its C interface: the
// library is loaded with dlopen from the build's oracle-home, each function
// is found by name and called through its oci::<name>_f type, as the
// binding does. A fresh SQLite database per test holds the account
// SCOTT/tiger and whatever tables the test makes.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/oci/OciApi.h"
#include "testing/TempDir.h"

namespace calvora::standin_test {

using namespace calvora::oci;

// Each name in this list becomes both a member of Oci and a checked dlsym lookup in Library.
// Adding a name therefore needs a matching oci::<name>_f type and an exported symbol of that name,
// or Library throws "missing <name>".
#define CALVORA_STANDIN_TEST_FUNCTIONS(X)                                                         \
  X(OCIEnvCreate)                                                                                 \
  X(OCIInitialize)                                                                                \
  X(OCIEnvInit)                                                                                   \
  X(OCIHandleAlloc)                                                                               \
  X(OCIHandleFree) X(OCIDescriptorAlloc) X(OCIDescriptorFree) X(OCIErrorGet) X(OCIAttrGet)        \
      X(OCIAttrSet) X(OCIParamGet) X(OCIServerAttach) X(OCIServerDetach) X(OCISessionBegin)       \
          X(OCISessionEnd) X(OCIServerVersion) X(OCITransCommit) X(OCITransRollback)              \
              X(OCIStmtPrepare) X(OCIStmtExecute) X(OCIStmtFetch) X(OCIStmtFetch2)                \
                  X(OCIBindByName) X(OCIBindByPos) X(OCIBindArrayOfStruct) X(OCIDefineByPos)      \
                      X(OCIDefineArrayOfStruct) X(OCILobRead) X(OCILobWrite) X(OCILobGetLength)   \
                          X(OCILobTrim) X(OCILobCreateTemporary) X(OCIDescribeAny)                \
                              X(OCIClientVersion) X(OCIStmtGetPieceInfo) X(OCIStmtSetPieceInfo)   \
                                  X(olog) X(ologof) X(oopen) X(oparse) X(oexec) X(oexn) X(odescr) \
                                      X(odefin) X(odefinps) X(obndra) X(obndrv) X(ofen) X(ofetch) \
                                          X(oexfet) X(ocan) X(oclose) X(ocom) X(orol) X(ocon)     \
                                              X(ocof) X(oerhms) X(opinit) X(oflng)

// The library's functions, looked up once per process.
struct Oci {
// Each entry becomes a pointer of the binding's own function type, so calls are checked against
// the same signatures the binding uses; it stays null until Library fills it.
#define CALVORA_MEMBER(name) name##_f* name = nullptr;
  CALVORA_STANDIN_TEST_FUNCTIONS(CALVORA_MEMBER)
#undef CALVORA_MEMBER
  void (*FailAfter)(int, int) = nullptr;
};

// The lambda runs once per process through function-local static initialisation. If it throws,
// because the library is absent or a symbol is missing, the static stays uninitialised and the
// next call tries again. The handle stays open and the table alive for the rest of the process, so
// the pointers never dangle between tests.
inline const Oci& Library() {
  static Oci* oci = [] {
    // The library path comes from the CALVORA_STANDIN_LIBRARY macro. RTLD_NOW resolves every
    // symbol at load time, so an unresolved dependency fails here with dlerror text rather than at
    // some later call.
    void* handle = dlopen(CALVORA_STANDIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    auto* o = new Oci;
#define CALVORA_LOOKUP(name)                                   \
  o->name = reinterpret_cast<name##_f*>(dlsym(handle, #name)); \
  if (!o->name) throw std::runtime_error("missing " #name);
    CALVORA_STANDIN_TEST_FUNCTIONS(CALVORA_LOOKUP)
#undef CALVORA_LOOKUP
    o->FailAfter = reinterpret_cast<void (*)(int, int)>(dlsym(handle, "CalvoraStandInFailAfter"));
    return o;
  }();
  return *oci;
}

// Runs SQL on a database directly, as another tool would.
inline void RunSqlite(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // An ASSERT in a void helper returns only from RunSqlite. Callers such as SetUp carry on after a
  // failure, although gtest still marks the test failed.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // The text may hold several statements separated by semicolons; sqlite3_exec runs them in order
  // and stops at the first that fails.
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied before sqlite3_free, and the connection is closed before the final
  // assertion, so the SQLite error text can still appear in the failure output.
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Produces the same text shape as StandInTest::Rows: columns joined by "|", each row ended by ";",
// and SQL NULL written as "NULL". Tests can therefore check the database directly against the same
// expected strings; for example, a COUNT(*) over 50 rows gives "50;". If the SQL fails to prepare,
// the result is an empty string and nothing is asserted.
inline std::string QuerySqlite(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  // A length of -1 reads the SQL up to its terminator; only the first statement in it is prepared.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const unsigned char* t = sqlite3_column_text(stmt, i);
        out += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      out += ";";
    }
  }
  // sqlite3_finalize accepts a null statement, so this also runs when prepare failed.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

// One OCI 8 connection to a fresh database; tests add tables with RunSqlite.
class StandInTest : public ::testing::Test {
 protected:
  // Clears the three CALVORA_STANDIN_ variables so that a value set by an earlier test in the same
  // process does not carry over into this one.
  void SetUp() override {
    ::unsetenv("CALVORA_STANDIN_FAIL");
    ::unsetenv("CALVORA_STANDIN_SERVER_VERSION");
    ::unsetenv("CALVORA_STANDIN_CLIENT_VERSION");
    dbPath_ = (dir_ / "test.db").string();
    // Removing any existing file means the database holds only the ACCOUNTS table made next, plus
    // whatever the test adds.
    std::filesystem::remove(dbPath_);
    // The account is stored in lower case; the OCI 7 tests also log on as "SCOTT" against this
    // row.
    RunSqlite(dbPath_,
              "CREATE TABLE ACCOUNTS(USERNAME TEXT PRIMARY KEY, PASSWORD TEXT NOT NULL);"
              "INSERT INTO ACCOUNTS VALUES('scott', 'tiger');");
    // Every later handle is allocated from env_, so this must succeed first. A fatal failure in
    // SetUp makes gtest skip the test body, though TearDown still runs.
    ASSERT_EQ(oci().OCIEnvCreate(&env_, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr),
              OCI_SUCCESS);
    // error_ collects the diagnostics that Error and ErrorCode read after any call made through
    // the fixture.
    Alloc(&error_, OCI_HTYPE_ERROR);
  }
  void TearDown() override {
    // FailAfter is called with zeros on every teardown, before the environment is freed, after
    // tests that set a code such as 3113 through it.
    oci().FailAfter(0, 0);
    // Only the environment is freed here, and only if it was created. The error, server, service
    // and session handles were all allocated from it through Alloc.
    if (env_) oci().OCIHandleFree(env_, OCI_HTYPE_ENV);
  }

  // The first call in a process is the one that triggers the dlopen in Library.
  static const Oci& oci() { return Library(); }

  template <typename T>
  void Alloc(T** handle, ub4 type) {
    // If the allocation fails, the ASSERT returns before *handle is written. The member then stays
    // null and the caller continues.
    void* h = nullptr;
    ASSERT_EQ(oci().OCIHandleAlloc(env_, &h, type, 0, nullptr), OCI_SUCCESS);
    *handle = static_cast<T*>(h);
  }

  // Attaches and begins a session; answers the status of the first call that failed.
  sword Connect(const std::string& server, const std::string& user, const std::string& password) {
    // Each call allocates fresh server, service and session handles and overwrites the members.
    // Attach comes first; credentials are set on the session before OCISessionBegin; the session
    // goes onto the service context only after it has begun.
    Alloc(&server_, OCI_HTYPE_SERVER);
    Alloc(&svc_, OCI_HTYPE_SVCCTX);
    Alloc(&session_, OCI_HTYPE_SESSION);
    // The server name is the database file path, passed with its explicit length and no
    // terminator.
    sword rc =
        oci().OCIServerAttach(server_, error_, reinterpret_cast<const OraText*>(server.data()),
                              static_cast<sb4>(server.size()), 0);
    // Only the attach, the begin and the final attribute set decide the result. The statuses of
    // the three OCIAttrSet calls in between are ignored.
    if (rc) return rc;
    oci().OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, server_, 0, OCI_ATTR_SERVER, error_);
    oci().OCIAttrSet(session_, OCI_HTYPE_SESSION, const_cast<char*>(user.data()),
                     static_cast<ub4>(user.size()), OCI_ATTR_USERNAME, error_);
    oci().OCIAttrSet(session_, OCI_HTYPE_SESSION, const_cast<char*>(password.data()),
                     static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, error_);
    rc = oci().OCISessionBegin(svc_, error_, session_, OCI_CRED_RDBMS, OCI_DEFAULT);
    if (rc) return rc;
    return oci().OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, session_, 0, OCI_ATTR_SESSION, error_);
  }
  // On failure, the ORA text from Error is attached to the assertion message.
  void ConnectScott() { ASSERT_EQ(Connect(dbPath_, "scott", "tiger"), OCI_SUCCESS) << Error(); }

  // The code and text of the last error, "ORA-NNNNN: ..." without the line end.
  int ErrorCode() {
    sb4 code = 0;
    OraText buffer[512] = {0};
    // Record 1 is the first error record. The status is ignored, and code starts at 0, which is
    // returned if OCIErrorGet leaves it unwritten.
    oci().OCIErrorGet(error_, 1, nullptr, &code, buffer, sizeof buffer, OCI_HTYPE_ERROR);
    return code;
  }
  std::string Error() {
    sb4 code = 0;
    OraText buffer[512] = {0};
    // Any nonzero status, such as when there is no record to read, yields an empty string instead
    // of stale buffer text.
    if (oci().OCIErrorGet(error_, 1, nullptr, &code, buffer, sizeof buffer, OCI_HTYPE_ERROR))
      return {};
    std::string text(reinterpret_cast<char*>(buffer));
    // Trailing newlines are stripped so that tests can compare against the bare "ORA-NNNNN: ..."
    // message.
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    return text;
  }

  // The returned handle belongs to the caller, who must free it with OCIHandleFree. A failed
  // prepare is only an EXPECT, so the handle is still returned and the failure shows again at
  // execution.
  OCIStmt* Prepare(const std::string& sql) {
    OCIStmt* stmt = nullptr;
    Alloc(&stmt, OCI_HTYPE_STMT);
    // The length counts the terminating null: sql.size() + 1.
    EXPECT_EQ(oci().OCIStmtPrepare(stmt, error_, reinterpret_cast<const OraText*>(sql.c_str()),
                                   static_cast<ub4>(sql.size() + 1), OCI_NTV_SYNTAX, OCI_DEFAULT),
              OCI_SUCCESS);
    return stmt;
  }
  // Queries pass 0 iterations and fetch afterwards; DML passes 1, or the row count for array
  // binds. The row offset is 0 and no snapshots are used.
  sword Execute(OCIStmt* stmt, ub4 iterations = 1, ub4 mode = OCI_DEFAULT) {
    return oci().OCIStmtExecute(svc_, stmt, error_, iterations, 0, nullptr, nullptr, mode);
  }
  // Runs a statement that is not a query; answers its status.
  sword Run(const std::string& sql, ub4 mode = OCI_DEFAULT) {
    OCIStmt* stmt = Prepare(sql);
    sword rc = Execute(stmt, 1, mode);
    // The handle is freed whatever the status, but the error record stays in error_, so Error()
    // after Run still reports why it failed.
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return rc;
  }
  // Runs |sql| with the LOB |locator| of external |type| bound to |name|,
  // committing on success; answers the status.
  sword RunWithLob(const std::string& sql, const char* name, void** locator, ub2 type) {
    OCIStmt* stmt = Prepare(sql);
    OCIBind* bind = nullptr;
    // The bound value is the locator pointer itself, with size sizeof(void*), and no indicator is
    // given.
    oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(name),
                        static_cast<sb4>(std::strlen(name)), locator, sizeof *locator, type,
                        nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    // OCI_COMMIT_ON_SUCCESS commits as part of the execute, so the LOB write is visible to
    // QuerySqlite at once.
    sword rc = Execute(stmt, 1, OCI_COMMIT_ON_SUCCESS);
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return rc;
  }
  // The rows of a query, each column fetched as text (null: "NULL"),
  // columns joined by "|", rows ended by ";".
  std::string Rows(const std::string& sql) {
    OCIStmt* stmt = Prepare(sql);
    std::string out;
    // With 0 iterations the query runs without fetching. On failure the result is the error text,
    // so an expected value may be an ORA message instead of rows.
    if (Execute(stmt, 0) != OCI_SUCCESS) {
      out = Error();
    } else {
      ub4 count = 0;
      // The column count is read after execution, so the query needs no describe step first.
      oci().OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, error_);
      // Each column gets 4001 bytes, room for 4000 characters plus the terminator that SQLT_STR
      // writes.
      std::vector<std::vector<char>> buffers(count, std::vector<char>(4001));
      std::vector<sb2> indicators(count);
      for (ub4 i = 0; i < count; ++i) {
        OCIDefine* define = nullptr;
        oci().OCIDefineByPos(stmt, &define, error_, i + 1, buffers[i].data(), 4001, SQLT_STR,
                             &indicators[i], nullptr, nullptr, OCI_DEFAULT);
      }
      // Rows are fetched one at a time. The loop stops at the first status other than OCI_SUCCESS,
      // whether that is OCI_NO_DATA or an error, so a failing fetch just ends the text.
      while (oci().OCIStmtFetch(stmt, error_, 1, OCI_FETCH_NEXT, OCI_DEFAULT) == OCI_SUCCESS) {
        for (ub4 i = 0; i < count; ++i)
          out += (i ? "|" : "") + std::string(indicators[i] == -1 ? "NULL" : buffers[i].data());
        out += ";";
      }
    }
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return out;
  }

  testing::TempDir dir_;
  std::string dbPath_;
  OCIEnv* env_ = nullptr;
  OCIError* error_ = nullptr;
  // The server, service and session handles stay null until Connect runs.
  OCIServer* server_ = nullptr;
  OCISvcCtx* svc_ = nullptr;
  OCISession* session_ = nullptr;
};

}  // namespace calvora::standin_test
