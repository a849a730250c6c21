// The OCI 7 road: logon and cursor areas, parse, bind, describe, define,
// execute, fetch, commit, and the codes and messages in the areas.
#include <cstring>

#include "tests/testing/oci-sqlite/StandInFixture.h"

namespace calvora::standin_test {
namespace {

// Adds table T with keys 1 to 3, where the V of row 3 is NULL. The OCI 7 interface works on
// caller-owned areas, so the logon and cursor state lives in the lda_, hda_ and cda_ members
// instead of in handles.
class StandInOci7 : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    RunSqlite(dbPath_,
              "CREATE TABLE T(K NUMBER(9), V VARCHAR2(10));"
              "INSERT INTO T VALUES(1, 'one'); INSERT INTO T VALUES(2, 'two');"
              "INSERT INTO T VALUES(3, NULL);");
  }
  void TearDown() override {
    // Logging off only after a successful Logon, and before the base TearDown frees the
    // environment.
    if (loggedOn_) oci().ologof(&lda_);
    StandInTest::TearDown();
  }
  sword Logon(const std::string& user, const std::string& password) {
    // The host data area is zeroed before every logon, so a reused area carries nothing over from
    // an earlier one.
    std::memset(hda_, 0, sizeof hda_);
    // Each length of -1 means a null-terminated string, and the database path takes the place of
    // the connect string. The status is also left in lda_.returnCode.
    sword rc = oci().olog(&lda_, hda_, Text(user), -1, Text(password), -1, Text(dbPath_), -1, 0);
    loggedOn_ = rc == 0;
    return rc;
  }
  static OraText* Text(const std::string& s) {
    // olog and oparse take non-const text, hence the cast. A temporary string passed in lives
    // until the end of the full call expression, which is long enough for these calls.
    return reinterpret_cast<OraText*>(const_cast<char*>(s.c_str()));
  }
  std::string Message(sb2 code) {
    OraText buffer[512];
    // The message text is looked up through the logon area for the given code, with no call
    // needing to have failed.
    oci().oerhms(&lda_, code, buffer, sizeof buffer);
    std::string text(reinterpret_cast<char*>(buffer));
    while (!text.empty() && text.back() == '\n')
      text.pop_back();
    return text;
  }

  TLdaArea lda_{};
  ub1 hda_[kHostDataAreaSize];
  TCdaArea cda_{};
  bool loggedOn_ = false;
};

TEST_F(StandInOci7, LogonPutsTheCodeInTheArea) {
  // A wrong password is rejected with 1017, and the upper-case "SCOTT" then logs on against the
  // lower-case stored account.
  EXPECT_EQ(Logon("scott", "wrong"), 1017);
  EXPECT_EQ(lda_.returnCode, 1017);
  EXPECT_EQ(Message(1017), "ORA-01017: invalid username/password; logon denied");
  EXPECT_EQ(Logon("SCOTT", "tiger"), 0);
  EXPECT_EQ(lda_.returnCode, 0);
  // "user/password" in one text, as OCI 7 programs may give it.
  TLdaArea other{};
  ub1 hda[kHostDataAreaSize] = {0};
  std::string whole = "scott/tiger@" + dbPath_;
  // The whole "user/password@database" text goes in the first argument, with null password and
  // database pointers.
  EXPECT_EQ(oci().olog(&other, hda, Text(whole), -1, nullptr, -1, nullptr, -1, 0), 0);
  EXPECT_EQ(oci().ologof(&other), 0);
}

TEST_F(StandInOci7, ParseExecuteAndFetchAQuery) {
  ASSERT_EQ(Logon("scott", "tiger"), 0);
  ASSERT_EQ(oci().oopen(&cda_, &lda_, nullptr, -1, -1, nullptr, -1), 0);
  // The fourth argument 0 parses at once, so errors come back from oparse; a later test passes 1
  // to defer them to oexec.
  ASSERT_EQ(oci().oparse(&cda_, Text("SELECT K, V FROM T WHERE K >= :low ORDER BY K"), -1, 0, 2),
            0);
  EXPECT_EQ(cda_.functionType, 4);  // SELECT
  int low = 2;
  ASSERT_EQ(oci().obndrv(&cda_, Text(":low"), -1, reinterpret_cast<ub1*>(&low), sizeof low,
                         SQLT_INT, -1, nullptr, nullptr, -1, -1),
            0);
  // nameLength goes in as the size of name and comes back as the length written, 1 for "V".
  sb4 size = 0, nameLength = 16, displaySize = 0;
  sb2 type = 0, precision = 0, scale = 0, nullOk = 0;
  sb1 name[16];
  ASSERT_EQ(oci().odescr(&cda_, 2, &size, &type, name, &nameLength, &displaySize, &precision,
                         &scale, &nullOk),
            0);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), static_cast<size_t>(nameLength)), "V");
  // A position past the two selected columns fails with 1007.
  EXPECT_EQ(oci().odescr(&cda_, 3, &size, &type, name, &nameLength, &displaySize, &precision,
                         &scale, &nullOk),
            1007);
  int k[2] = {0, 0};
  // Each V slot holds 11 bytes: the ten characters of VARCHAR2(10) plus the terminator of
  // SQLT_STR.
  char v[2][11];
  sb2 vIndicator[2];
  ub2 vLength[2];
  ASSERT_EQ(oci().odefin(&cda_, 1, reinterpret_cast<ub1*>(k), sizeof k[0], SQLT_INT, -1, nullptr,
                         nullptr, -1, -1, nullptr, nullptr),
            0);
  ASSERT_EQ(oci().odefin(&cda_, 2, reinterpret_cast<ub1*>(v), sizeof v[0], SQLT_STR, -1, vIndicator,
                         nullptr, -1, -1, vLength, nullptr),
            0);
  ASSERT_EQ(oci().oexec(&cda_), 0) << Message(static_cast<sb2>(cda_.returnCode));
  // With low = 2 the query yields keys 2 and 3, both fetched into the two-slot arrays at once. The
  // NULL V of key 3 shows only as an indicator of -1.
  EXPECT_EQ(oci().ofen(&cda_, 2), 0);
  EXPECT_EQ(cda_.rowsProcessed, 2u);
  EXPECT_EQ(k[0], 2);
  EXPECT_STREQ(v[0], "two");
  EXPECT_EQ(k[1], 3);
  EXPECT_EQ(vIndicator[1], -1);
  // After 1403 rowsProcessed stays at 2, the total fetched so far.
  EXPECT_EQ(oci().ofetch(&cda_), 1403);
  EXPECT_EQ(cda_.returnCode, 1403);
  EXPECT_EQ(cda_.rowsProcessed, 2u);
  EXPECT_EQ(oci().oclose(&cda_), 0);
}

TEST_F(StandInOci7, ParseErrorsAndDmlReportInTheCursorArea) {
  ASSERT_EQ(Logon("scott", "tiger"), 0);
  ASSERT_EQ(oci().oopen(&cda_, &lda_, nullptr, -1, -1, nullptr, -1), 0);
  EXPECT_EQ(oci().oparse(&cda_, Text("SELECT K FROM NOSUCH"), -1, 0, 2), 942);
  // The offset 14 is the zero-based position of NOSUCH in "SELECT K FROM NOSUCH".
  EXPECT_EQ(cda_.parseErrorOffset, 14);
  EXPECT_EQ(Message(942), "ORA-00942: table or view does not exist");
  // A deferred parse reports at execution.
  EXPECT_EQ(oci().oparse(&cda_, Text("SELECT NOSUCH FROM T"), -1, 1, 2), 0);
  EXPECT_EQ(oci().oexec(&cda_), 904);
  EXPECT_EQ(Message(904), "ORA-00904: \"NOSUCH\": invalid identifier");
  ASSERT_EQ(oci().oparse(&cda_, Text("UPDATE T SET V = 'x' WHERE K < 3"), -1, 0, 2), 0);
  // The UPDATE touches keys 1 and 2, so two rows are processed; orol then undoes them, and SQLite
  // sees no 'x'.
  EXPECT_EQ(cda_.functionType, 5);
  ASSERT_EQ(oci().oexec(&cda_), 0);
  EXPECT_EQ(cda_.rowsProcessed, 2u);
  EXPECT_EQ(oci().orol(&lda_), 0);
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM T WHERE V = 'x'"), "0;");
  // With auto-commit on each statement commits.
  EXPECT_EQ(oci().ocon(&lda_), 0);
  ASSERT_EQ(oci().oexec(&cda_), 0);
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM T WHERE V = 'x'"), "2;");
  EXPECT_EQ(oci().ocof(&lda_), 0);
  ASSERT_EQ(oci().oparse(&cda_, Text("DELETE FROM T"), -1, 0, 2), 0);
  ASSERT_EQ(oci().oexec(&cda_), 0);
  EXPECT_EQ(oci().ocom(&lda_), 0);
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM T"), "0;");
  oci().oclose(&cda_);
}

TEST_F(StandInOci7, ExecuteAndFetchAtOnceAndCancel) {
  ASSERT_EQ(Logon("scott", "tiger"), 0);
  ASSERT_EQ(oci().oopen(&cda_, &lda_, nullptr, -1, -1, nullptr, -1), 0);
  ASSERT_EQ(oci().oparse(&cda_, Text("SELECT K FROM T ORDER BY K"), -1, 0, 2), 0);
  int k[3] = {0, 0, 0};
  ASSERT_EQ(oci().odefin(&cda_, 1, reinterpret_cast<ub1*>(k), sizeof k[0], SQLT_INT, -1, nullptr,
                         nullptr, -1, -1, nullptr, nullptr),
            0);
  // The arguments after the cursor are the row count, the cancel flag and the exact flag.
  EXPECT_EQ(oci().oexfet(&cda_, 1, 0, 1), 1422);  // exactly one row asked, three there
  // Asking for 2 rows with cancel set fills keys 1 and 2, then cancels the cursor, so the next
  // ofetch fails.
  EXPECT_EQ(oci().oexfet(&cda_, 2, 1, 0), 0);
  EXPECT_EQ(k[1], 2);
  EXPECT_EQ(oci().ofetch(&cda_), 1002);  // cancelled
  oci().oclose(&cda_);
}

TEST_F(StandInOci7, InjectedEndOfChannelLeavesTheLogonDead) {
  ASSERT_EQ(Logon("scott", "tiger"), 0);
  ASSERT_EQ(oci().oopen(&cda_, &lda_, nullptr, -1, -1, nullptr, -1), 0);
  // After this, the first call fails with 3113 and later calls on the same logon fail with 3114.
  // oflng reports 3001.
  oci().FailAfter(0, 3113);
  EXPECT_EQ(oci().oparse(&cda_, Text("SELECT K FROM T"), -1, 0, 2), 3113);
  EXPECT_EQ(oci().oparse(&cda_, Text("SELECT K FROM T"), -1, 0, 2), 3114);
  EXPECT_EQ(oci().ocom(&lda_), 3114);
  EXPECT_EQ(oci().oflng(&cda_, 1, nullptr, 0, 1, nullptr, 0), 3001);
  oci().oclose(&cda_);
}

}  // namespace
}  // namespace calvora::standin_test
