// Stored units created with compilation errors, as both call styles report
// them, and the data-access layer's listing block run through the binds it
// uses.
#include <cstring>

#include "testing/sqlite-engine/Engine.h"
#include "tests/testing/oci-sqlite/StandInFixture.h"

namespace calvora::standin_test {
namespace {

class StandInCompileErrors : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // The rows go in with sequence 2 before 1, so the listing order comes from SEQUENCE; the
    // second message holds a newline to show how continuation lines are laid out.
    RunSqlite(dbPath_,
              "CREATE TABLE USER_ERRORS(NAME VARCHAR2(128), TYPE VARCHAR2(12), SEQUENCE NUMBER, "
              "LINE NUMBER, POSITION NUMBER, TEXT VARCHAR2(4000));"
              "INSERT INTO USER_ERRORS VALUES('P', 'PACKAGE BODY', 2, 4, 3, "
              "'PL/SQL: Statement ignored');"
              "INSERT INTO USER_ERRORS VALUES('P', 'PACKAGE BODY', 1, 3, 10, "
              "'PLS-00201: identifier ''X'' must be declared\nsecond line');"
              "CREATE TABLE T(K NUMBER)");
  }

  // Runs the listing block with a :Res buffer of |size| bytes; answers the
  // status and puts the listing (or "NULL") in |listing|.
  sword List(const std::string& name, const std::string& type, sb4 size, std::string& listing) {
    OCIStmt* stmt = Prepare(standin::ErrorListingBlock());
    std::vector<char> res(static_cast<size_t>(size), '#');
    sb2 resIndicator = 0;
    struct {
      const char* bind;
      void* value;
      sb4 size;
      sb2* indicator;
    } binds[] = {{":Res", res.data(), size, &resIndicator},
                 {":Name", const_cast<char*>(name.c_str()), sb4(name.size() + 1), nullptr},
                 {":Type", const_cast<char*>(type.c_str()), sb4(type.size() + 1), nullptr}};
    // Each value is bound by name; the :Name and :Type lengths count the terminating zero, as
    // SQLT_STR binds take it.
    for (auto& b : binds) {
      OCIBind* bind = nullptr;
      oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(b.bind),
                          static_cast<sb4>(std::strlen(b.bind)), b.value, b.size, SQLT_STR,
                          b.indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    }
    sword rc = Execute(stmt);
    // An indicator of -1 marks a NULL result, reported as the text NULL; otherwise the buffer is
    // read up to its first zero.
    listing = resIndicator == -1 ? "NULL" : std::string(res.data());
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return rc;
  }
};

TEST_F(StandInCompileErrors, CreateOfAUnitWithErrorsSucceedsWithInformation) {
  ConnectScott();
  const struct {
    const char* sql;
    sword status;
  } cases[] = {
      {"CREATE OR REPLACE PACKAGE BODY S.P IS\n  PROCEDURE X; END;", OCI_SUCCESS_WITH_INFO},
      {"CREATE OR REPLACE PACKAGE P IS END;", OCI_SUCCESS},
      {"create or replace package body p is end;", OCI_SUCCESS_WITH_INFO},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.sql), c.status) << c.sql;
    // Only creates that leave compilation errors report ORA-24344 through the error handle.
    if (c.status == OCI_SUCCESS_WITH_INFO) {
      EXPECT_EQ(ErrorCode(), 24344);
      EXPECT_EQ(Error(), "ORA-24344: success with compilation error");
    }
  }
  std::string listing;
  // Each entry is prefixed by line/position padded to eight characters and ends in a carriage
  // return, continuation lines are indented ten spaces, and 3/10 comes first by sequence.
  EXPECT_EQ(List("P", "PACKAGE BODY", 200, listing), OCI_SUCCESS) << Error();
  EXPECT_EQ(listing,
            "3/10    PLS-00201: identifier 'X' must be declared\r          second line\r"
            "4/3     PL/SQL: Statement ignored\r");
  // No errors are stored for type PACKAGE, so :Res comes back NULL.
  EXPECT_EQ(List("P", "PACKAGE", 200, listing), OCI_SUCCESS);
  EXPECT_EQ(listing, "NULL");
  // A listing longer than the buffer of :Res is PL/SQL's error, not a cut listing.
  EXPECT_EQ(List("P", "PACKAGE BODY", 40, listing), OCI_ERROR);
  EXPECT_EQ(Error(),
            "ORA-06502: PL/SQL: numeric or value error: character string buffer too small");
}

TEST_F(StandInCompileErrors, Oci7ReportsTheWarningInTheCursorWhenTheUnitIsParsed) {
  // The OCI7 calls work on a zeroed logon area, host data area and cursor area.
  TLdaArea lda{};
  ub1 hda[kHostDataAreaSize] = {0};
  TCdaArea cda{};
  auto text = [](const char* s) { return reinterpret_cast<OraText*>(const_cast<char*>(s)); };
  // A length of -1 takes each string up to its terminating zero; the database path serves as the
  // connect string.
  ASSERT_EQ(oci().olog(&lda, hda, text("scott"), -1, text("tiger"), -1,
                       reinterpret_cast<OraText*>(dbPath_.data()), -1, 0),
            0);
  ASSERT_EQ(oci().oopen(&cda, &lda, nullptr, -1, -1, nullptr, -1), 0);
  // DDL runs when parsed; the execute after it runs nothing again.
  EXPECT_EQ(oci().oparse(&cda, text("CREATE PACKAGE BODY P AS END;"), -1, 0, 2), 24344);
  // The parse also leaves the code in the cursor's return code field.
  EXPECT_EQ(cda.returnCode, 24344);
  OraText message[512];
  // oerhms turns the code into its message, which ends in a newline.
  oci().oerhms(&lda, 24344, message, sizeof message);
  EXPECT_STREQ(reinterpret_cast<char*>(message), "ORA-24344: success with compilation error\n");
  // The execute still returns 24344, the code kept from the parse.
  EXPECT_EQ(oci().oexec(&cda), 24344);
  EXPECT_EQ(oci().oparse(&cda, text("CREATE TABLE U (A NUMBER)"), -1, 0, 2), 0);
  EXPECT_EQ(oci().oexec(&cda), 0);
  // A deferred parse runs the DDL at the execute.
  EXPECT_EQ(oci().oparse(&cda, text("CREATE OR REPLACE PACKAGE BODY P AS END;"), -1, 1, 2), 0);
  EXPECT_EQ(oci().oexec(&cda), 24344);
  EXPECT_EQ(oci().oparse(&cda, text("DROP PACKAGE BODY P"), -1, 1, 2), 0);
  EXPECT_EQ(oci().oexec(&cda), 0);
  oci().oclose(&cda);
  oci().ologof(&lda);
  // Checked in the SQLite file after logoff: U was created and holds no rows, and USER_SOURCE has
  // no rows after the drop.
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM U"), "0;");
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM USER_SOURCE"), "0;");
}

}  // namespace
}  // namespace calvora::standin_test
