// Logon, database names, versions and injected failures of the stand-in.
#include <cstring>

#include "tests/testing/oci-sqlite/StandInFixture.h"

namespace calvora::standin_test {
namespace {

// One logon attempt: the credentials, whether ACCOUNTS is dropped or the database path points at a
// missing file first, and the expected ORA code.
struct LogonCase {
  const char* name;
  const char* user;
  const char* password;
  bool dropAccounts;
  bool missingDatabase;
  int code;  // 0: logged on
};

class StandInLogon : public StandInTest {};

TEST_F(StandInLogon, FollowsOracleRulesForUserPasswordAndDatabase) {
  // User names match regardless of case but passwords do not; a database without ACCOUNTS refuses
  // every logon with 1017, and only an unknown database gives 12154.
  const LogonCase cases[] = {
      {"exact user", "scott", "tiger", false, false, 0},
      {"user in capitals", "SCOTT", "tiger", false, false, 0},
      {"user in mixed case", "Scott", "tiger", false, false, 0},
      {"password in capitals", "scott", "TIGER", false, false, 1017},
      {"wrong password", "scott", "lion", false, false, 1017},
      {"unknown user", "adams", "tiger", false, false, 1017},
      {"empty user", "", "", false, false, 1017},
      {"database without ACCOUNTS", "scott", "tiger", true, false, 1017},
      {"missing database", "scott", "tiger", false, true, 12154},
  };
  for (const LogonCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh fixture, so a dropped table or a failed logon does not carry
    // over into the next case.
    TearDown();
    SetUp();
    if (c.dropAccounts) RunSqlite(dbPath_, "DROP TABLE ACCOUNTS");
    // The missing database is a path in the fixture folder that is never created.
    std::string server = c.missingDatabase ? (dir_ / "none.db").string() : dbPath_;
    sword rc = Connect(server, c.user, c.password);
    if (c.code == 0) {
      EXPECT_EQ(rc, OCI_SUCCESS) << Error();
    } else {
      EXPECT_EQ(rc, OCI_ERROR);
      EXPECT_EQ(ErrorCode(), c.code);
      // The first 11 characters are ORA-, the code padded to five digits, and a colon and space,
      // so 1017 gives ORA-01017: and 12154 gives ORA-12154: .
      EXPECT_EQ(Error().substr(0, 11),
                "ORA-" + std::string(c.code < 10000 ? "0" : "") + std::to_string(c.code) + ": ");
    }
  }
  // Logon never makes a database.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.db"));
}

TEST_F(StandInLogon, DatabaseNamesComeFromTheVariableAndTheMapFile) {
  std::filesystem::create_directory(dir_ / "data");
  // The copy sits in a subfolder that the map file names with the relative path data/mapped.db.
  std::filesystem::copy_file(dbPath_, dir_ / "data" / "mapped.db");
  std::filesystem::path map =
      dir_.Write("dbmap.txt", "# test databases\nMAPPED = data/mapped.db\n");
  ::setenv("CALVORA_STANDIN_DATABASES", ("other=/nowhere.db;Named=" + dbPath_).c_str(), 1);
  ::setenv("CALVORA_STANDIN_DBMAP", map.c_str(), 1);
  // Settings are read when an environment is made.
  oci().OCIHandleFree(env_, OCI_HTYPE_ENV);
  ASSERT_EQ(oci().OCIEnvCreate(&env_, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
            OCI_SUCCESS);
  // The error handle is made again under the new environment.
  Alloc(&error_, OCI_HTYPE_ERROR);
  // Names match regardless of case: Named from the variable is reached as named, and MAPPED from
  // the map file as mapped.
  EXPECT_EQ(Connect("named", "scott", "tiger"), OCI_SUCCESS) << Error();
  EXPECT_EQ(Connect("mapped", "scott", "tiger"), OCI_SUCCESS) << Error();
  // A listed name whose file does not exist fails as an unknown database.
  EXPECT_EQ(Connect("other", "scott", "tiger"), OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 12154);
  ::unsetenv("CALVORA_STANDIN_DATABASES");
  ::unsetenv("CALVORA_STANDIN_DBMAP");
}

TEST_F(StandInLogon, PrivilegedAndExternalLogonsAreRefused) {
  Alloc(&server_, OCI_HTYPE_SERVER);
  Alloc(&svc_, OCI_HTYPE_SVCCTX);
  Alloc(&session_, OCI_HTYPE_SESSION);
  ASSERT_EQ(
      oci().OCIServerAttach(server_, error_, reinterpret_cast<const OraText*>(dbPath_.c_str()),
                            static_cast<sb4>(dbPath_.size()), 0),
      OCI_SUCCESS);
  // The server handle must be set on the service context before a session can begin on it.
  oci().OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, server_, 0, OCI_ATTR_SERVER, error_);
  EXPECT_EQ(oci().OCISessionBegin(svc_, error_, session_, OCI_CRED_RDBMS, OCI_SYSDBA), OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 1031);
  EXPECT_EQ(oci().OCISessionBegin(svc_, error_, session_, OCI_CRED_EXT, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-03001: unimplemented feature: external credentials");
}

// One server version setting, with the banner and product version expected under it.
struct VersionCase {
  const char* setting;  // nullptr: the default
  const char* banner;
  const char* productVersion;
};

TEST_F(StandInLogon, ReportsTheVersionsOfTheSettings) {
  const VersionCase cases[] = {
      {nullptr, "Oracle Database 19c Enterprise Edition Release 19.3.0.0.0 - Production",
       "19.3.0.0.0"},
      {"7.3.4.0.0", "Oracle7 Server Release 7.3.4.0.0 - Production", "7.3.4.0.0"},
      {"8.0.5.0.0", "Oracle8 Enterprise Edition Release 8.0.5.0.0 - Production", "8.0.5.0.0"},
      {"8.1.7.0.0", "Oracle8i Enterprise Edition Release 8.1.7.0.0 - Production", "8.1.7.0.0"},
      {"9.2.0.1.0", "Oracle9i Enterprise Edition Release 9.2.0.1.0 - Production", "9.2.0.1.0"},
      {"11.2.0.4.0", "Oracle Database 11g Enterprise Edition Release 11.2.0.4.0 - Production",
       "11.2.0.4.0"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "default");
    TearDown();
    SetUp();
    // The setting is read only when an environment is created, so the environment is made again
    // after it is set.
    if (c.setting) ::setenv("CALVORA_STANDIN_SERVER_VERSION", c.setting, 1);
    oci().OCIHandleFree(env_, OCI_HTYPE_ENV);
    oci().OCIEnvCreate(&env_, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    Alloc(&error_, OCI_HTYPE_ERROR);
    ConnectScott();
    OraText banner[255];
    ASSERT_EQ(oci().OCIServerVersion(svc_, error_, banner, sizeof banner, OCI_HTYPE_SVCCTX),
              OCI_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(banner), c.banner);
    // The block the session runs when it cannot ask OCIServerVersion.
    OCIStmt* stmt = Prepare(
        "begin SELECT Version INTO :Result FROM SYS.PRODUCT_COMPONENT_VERSION WHERE "
        "Upper(Product) LIKE '%ORACLE%'; end;");
    // 66 bytes hold the zero-terminated version that the SQLT_STR bind writes.
    char result[66] = {0};
    sb2 indicator = 0;
    OCIBind* bind = nullptr;
    oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(":Result"), 7, result,
                        sizeof result, SQLT_STR, &indicator, nullptr, nullptr, 0, nullptr,
                        OCI_DEFAULT);
    EXPECT_EQ(Execute(stmt), OCI_SUCCESS) << Error();
    EXPECT_STREQ(result, c.productVersion);
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  }
}

TEST_F(StandInLogon, ClientVersionIsReadWhenAnEnvironmentIsMade) {
  sword v[5];
  oci().OCIClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
  EXPECT_EQ(v[0], 19);
  EXPECT_EQ(v[1], 3);
  ::setenv("CALVORA_STANDIN_CLIENT_VERSION", "9.2.0.1.0", 1);
  // OCIInitialize rereads the client version setting, just as creating an environment does.
  oci().OCIInitialize(OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr);
  oci().OCIClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
  EXPECT_EQ((std::vector<sword>(v, v + 5)), (std::vector<sword>{9, 2, 0, 1, 0}));
  ::unsetenv("CALVORA_STANDIN_CLIENT_VERSION");
  // The OCI7 opinit rereads it too, so with the variable gone the default of 19 comes back.
  oci().opinit(0);
  oci().OCIClientVersion(&v[0], &v[1], &v[2], &v[3], &v[4]);
  EXPECT_EQ(v[0], 19);
}

class StandInFailure : public StandInTest {};

TEST_F(StandInFailure, EndOfChannelKillsTheConnection) {
  ConnectScott();
  RunSqlite(dbPath_, "CREATE TABLE T(N NUMBER)");
  ASSERT_EQ(Run("INSERT INTO T VALUES (1)"), OCI_SUCCESS);
  // FailAfter lets the given number of server calls pass and fails the next one, so with 0 this
  // insert fails with 3113.
  oci().FailAfter(0, 3113);
  EXPECT_EQ(Run("INSERT INTO T VALUES (2)"), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-03113: end-of-file on communication channel");
  // Dead from now on; what it had not committed is gone.
  EXPECT_EQ(oci().OCITransCommit(svc_, error_, 0), OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 3114);
  EXPECT_EQ(Run("SELECT * FROM T"), OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 3114);
  // Counted straight in the SQLite file, which holds neither row.
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM T"), "0;");
}

TEST_F(StandInFailure, TheNthServerCallFailsOnceWithTheGivenCode) {
  ConnectScott();
  // From now: execute (1), commit (2), server version (3).
  oci().FailAfter(2, 1012);
  EXPECT_EQ(Run("SELECT * FROM DUAL"), OCI_SUCCESS);
  EXPECT_EQ(oci().OCITransCommit(svc_, error_, 0), OCI_SUCCESS);
  OraText banner[255];
  // With two calls allowed through, the third one, OCIServerVersion, fails; the call after it
  // succeeds because the failure fires only once.
  EXPECT_EQ(oci().OCIServerVersion(svc_, error_, banner, sizeof banner, OCI_HTYPE_SVCCTX),
            OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-01012: not logged on");
  EXPECT_EQ(oci().OCIServerVersion(svc_, error_, banner, sizeof banner, OCI_HTYPE_SVCCTX),
            OCI_SUCCESS);
}

TEST_F(StandInFailure, TheEnvironmentVariableArmsAFailureAtEnvironmentCreation) {
  ::setenv("CALVORA_STANDIN_FAIL", "3:1234", 1);
  oci().OCIHandleFree(env_, OCI_HTYPE_ENV);
  // The value 3:1234 is read here, so the third server call, this execute, fails with 1234.
  oci().OCIEnvCreate(&env_, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  ::unsetenv("CALVORA_STANDIN_FAIL");
  Alloc(&error_, OCI_HTYPE_ERROR);
  ConnectScott();  // attach (1), session begin (2)
  EXPECT_EQ(Run("SELECT * FROM DUAL"), OCI_ERROR);
  EXPECT_EQ(Error().substr(0, 11), "ORA-01234: ");
  // The failure fires once, so the same statement then succeeds.
  EXPECT_EQ(Run("SELECT * FROM DUAL"), OCI_SUCCESS);
}

TEST_F(StandInFailure, HandlesNotAllocatedByTheLibraryAreInvalid) {
  int notAHandle = 0;
  // An address the library never handed out is refused as an invalid handle.
  EXPECT_EQ(oci().OCIHandleFree(&notAHandle, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
  void* bind = nullptr;
  // Bind handles cannot be made through OCIHandleAlloc.
  EXPECT_EQ(oci().OCIHandleAlloc(env_, &bind, OCI_HTYPE_BIND, 0, nullptr), OCI_INVALID_HANDLE);
  // A real handle freed under the wrong type is refused as well.
  EXPECT_EQ(oci().OCIHandleFree(error_, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
  // No error happened yet.
  sb4 code = 0;
  EXPECT_EQ(oci().OCIErrorGet(error_, 1, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR), OCI_NO_DATA);
}

}  // namespace
}  // namespace calvora::standin_test
