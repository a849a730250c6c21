// Statements on their way: fetching in blocks and by scrolling,
// transactions, the blocks a session runs, array binds and what the
// stand-in refuses.
#include <cstring>

#include "tests/testing/oci-sqlite/StandInFixture.h"

namespace calvora::standin_test {
namespace {

// T holds keys 1 to 60, each with V "row" followed by its key, built by a recursive CTE. Every
// test here starts connected as scott.
class StandInStatement : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    RunSqlite(dbPath_,
              "CREATE TABLE T(K NUMBER(9) PRIMARY KEY, V VARCHAR2(10) NOT NULL);"
              "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 60) "
              "INSERT INTO T SELECT k, 'row' || k FROM n;");
    ConnectScott();
  }
  // OCI_ATTR_ROW_COUNT is cumulative over all fetches on the statement, so it reads 25, 50 and
  // then 60 as the blocks arrive.
  ub4 RowCount(OCIStmt* stmt) {
    ub4 rows = 0;
    oci().OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, error_);
    return rows;
  }
  std::string Count() { return Rows("SELECT COUNT(*) FROM T"); }
  // A query whose block of |rows| rows is defined as an array of structures.
  struct Block {
    struct Row {
      int32_t k;
      char v[11];
      sb2 kIndicator, vIndicator;
    };
    std::vector<Row> rows;
  };
  // The defines are made after execution and point at rows[0], so rows must be at least 1. The
  // block must not be reassigned while the statement is in use, since that would move the buffers
  // the library writes into.
  OCIStmt* QueryIntoBlock(const std::string& sql, Block& block, ub4 rows, ub4 mode) {
    block.rows.assign(rows, Block::Row{});
    OCIStmt* stmt = Prepare(sql);
    EXPECT_EQ(Execute(stmt, 0, mode), OCI_SUCCESS) << Error();
    OCIDefine* dk = nullptr;
    OCIDefine* dv = nullptr;
    Block::Row& first = block.rows[0];
    oci().OCIDefineByPos(stmt, &dk, error_, 1, &first.k, sizeof first.k, SQLT_INT,
                         &first.kIndicator, nullptr, nullptr, OCI_DEFAULT);
    oci().OCIDefineByPos(stmt, &dv, error_, 2, first.v, sizeof first.v, SQLT_STR, &first.vIndicator,
                         nullptr, nullptr, OCI_DEFAULT);
    // The value and indicator skips are both sizeof(Row); the length and return-code skips are 0
    // because none were bound.
    oci().OCIDefineArrayOfStruct(dk, error_, sizeof(Block::Row), sizeof(Block::Row), 0, 0);
    oci().OCIDefineArrayOfStruct(dv, error_, sizeof(Block::Row), sizeof(Block::Row), 0, 0);
    return stmt;
  }
};

TEST_F(StandInStatement, SixtyRowsComeInBlocksOfTwentyFive) {
  Block block;
  OCIStmt* stmt = QueryIntoBlock("SELECT K, V FROM T ORDER BY K", block, 25, OCI_DEFAULT);
  const struct {
    sword status;
    ub4 rowCount;
    int32_t firstKey;
  } expected[] = {{OCI_SUCCESS, 25, 1}, {OCI_SUCCESS, 50, 26}, {OCI_NO_DATA, 60, 51}};
  for (const auto& e : expected) {
    EXPECT_EQ(oci().OCIStmtFetch(stmt, error_, 25, OCI_FETCH_NEXT, OCI_DEFAULT), e.status);
    EXPECT_EQ(RowCount(stmt), e.rowCount);
    EXPECT_EQ(block.rows[0].k, e.firstKey);
    EXPECT_EQ(std::string(block.rows[0].v), "row" + std::to_string(e.firstKey));
  }
  EXPECT_EQ(block.rows[9].k, 60);
  // Slots 10 to 24 keep the second block's keys: slot 10 holds 26 + 10 = 36.
  EXPECT_EQ(block.rows[10].k, 36);  // the last block filled only ten rows
  EXPECT_EQ(oci().OCIStmtFetch(stmt, error_, 25, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(StandInStatement, AnOpenCursorKeepsTheRowsOfItsExecute) {
  // Its rows come from the database as they are fetched, yet what the
  // session does meanwhile changes none of them, as with Oracle.
  Block block;
  OCIStmt* stmt = QueryIntoBlock("SELECT K, V FROM T", block, 25, OCI_DEFAULT);
  ASSERT_EQ(oci().OCIStmtFetch(stmt, error_, 25, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(Run("UPDATE T SET V = 'changed'"), OCI_SUCCESS) << Error();
  // Both changes run after the first block was fetched, and the DELETE is committed.
  EXPECT_EQ(Run("DELETE FROM T WHERE K > 30", OCI_COMMIT_ON_SUCCESS), OCI_SUCCESS) << Error();
  EXPECT_EQ(oci().OCIStmtFetch(stmt, error_, 25, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(block.rows[0].k, 26);
  // Slot 24 of the second block is key 26 + 24 = 50, still holding its value from before the
  // UPDATE.
  EXPECT_STREQ(block.rows[24].v, "row50");
  EXPECT_EQ(oci().OCIStmtFetch(stmt, error_, 25, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_EQ(RowCount(stmt), 60u);
  EXPECT_STREQ(block.rows[9].v, "row60");
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  // Only the committed DELETE reaches the table: 60 rows minus keys 31 to 60 leaves 30.
  EXPECT_EQ(Count(), "30;");
}

TEST_F(StandInStatement, ScrollableCursorsFetchByEachOrientation) {
  Block block;
  OCIStmt* stmt =
      QueryIntoBlock("SELECT K, V FROM T ORDER BY K", block, 5, OCI_STMT_SCROLLABLE_READONLY);
  const struct {
    ub2 orientation;
    sb4 offset;
    ub4 rows;
    sword status;
    int32_t firstKey;
  } steps[] = {
      {OCI_FETCH_NEXT, 0, 5, OCI_SUCCESS, 1},        {OCI_FETCH_NEXT, 0, 5, OCI_SUCCESS, 6},
      {OCI_FETCH_PRIOR, 0, 5, OCI_SUCCESS, 1},       {OCI_FETCH_ABSOLUTE, 30, 5, OCI_SUCCESS, 30},
      {OCI_FETCH_RELATIVE, -10, 1, OCI_SUCCESS, 24}, {OCI_FETCH_LAST, 0, 1, OCI_SUCCESS, 60},
      {OCI_FETCH_FIRST, 0, 2, OCI_SUCCESS, 1},       {OCI_FETCH_ABSOLUTE, 58, 5, OCI_NO_DATA, 58},
      {OCI_FETCH_ABSOLUTE, 61, 1, OCI_NO_DATA, 58},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE("orientation " + std::to_string(s.orientation));
    EXPECT_EQ(oci().OCIStmtFetch2(stmt, error_, s.rows, s.orientation, s.offset, OCI_DEFAULT),
              s.status);
    EXPECT_EQ(block.rows[0].k, s.firstKey);
  }
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  // A cursor that is not scrollable only goes forward.
  stmt = QueryIntoBlock("SELECT K, V FROM T", block, 5, OCI_DEFAULT);
  // A cursor executed without OCI_STMT_SCROLLABLE_READONLY rejects an absolute fetch with error
  // 24391.
  EXPECT_EQ(oci().OCIStmtFetch2(stmt, error_, 5, OCI_FETCH_ABSOLUTE, 3, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 24391);
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(StandInStatement, CommitOnSuccessCommitsAndAnOpenTransactionRollsBack) {
  // The counts go 60, then 50 committed; 40 is seen only inside the session and rolled back; 45 is
  // committed; removing key 45 makes 44.
  EXPECT_EQ(Run("DELETE FROM T WHERE K > 50", OCI_COMMIT_ON_SUCCESS), OCI_SUCCESS);
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM T"), "50;");
  EXPECT_EQ(Run("DELETE FROM T WHERE K > 40"), OCI_SUCCESS);
  EXPECT_EQ(Count(), "40;");  // the session sees its own change
  EXPECT_EQ(oci().OCITransRollback(svc_, error_, 0), OCI_SUCCESS);
  EXPECT_EQ(Count(), "50;");
  EXPECT_EQ(Run("DELETE FROM T WHERE K > 45"), OCI_SUCCESS);
  EXPECT_EQ(oci().OCITransCommit(svc_, error_, 0), OCI_SUCCESS);
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM T"), "45;");
  // A failed statement undoes only itself; the transaction goes on.
  EXPECT_EQ(Run("DELETE FROM T WHERE K = 45"), OCI_SUCCESS);
  // Key 1 already exists, and V is NOT NULL; each failed INSERT leaves the uncommitted removal of
  // key 45 in place.
  EXPECT_EQ(Run("INSERT INTO T VALUES (1, 'again')"), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-00001: unique constraint (T.K) violated");
  EXPECT_EQ(Run("INSERT INTO T(K) VALUES (100)"), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-01400: cannot insert NULL into (\"T\".\"V\")");
  EXPECT_EQ(Count(), "44;");
  // Ending the session commits, as Oracle does at a normal logoff.
  EXPECT_EQ(oci().OCISessionEnd(svc_, error_, session_, 0), OCI_SUCCESS);
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM T"), "44;");
}

TEST_F(StandInStatement, DdlCommitsTheOpenTransaction) {
  EXPECT_EQ(Run("DELETE FROM T WHERE K > 10"), OCI_SUCCESS);
  // The CREATE TABLE commits the pending DELETE, so the rollback that follows leaves 10 rows.
  EXPECT_EQ(Run("CREATE TABLE U (A VARCHAR2(5))"), OCI_SUCCESS) << Error();
  EXPECT_EQ(oci().OCITransRollback(svc_, error_, 0), OCI_SUCCESS);
  EXPECT_EQ(Count(), "10;");
  EXPECT_EQ(Run("INSERT INTO U VALUES ('a')"), OCI_SUCCESS);
  // TRUNCATE likewise commits the INSERT into U and empties T, so the rollback undoes neither:
  // "0|1".
  EXPECT_EQ(Run("TRUNCATE TABLE T"), OCI_SUCCESS) << Error();
  EXPECT_EQ(oci().OCITransRollback(svc_, error_, 0), OCI_SUCCESS);
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT (SELECT COUNT(*) FROM T), (SELECT COUNT(*) FROM U)"),
            "0|1;");
}

TEST_F(StandInStatement, SavepointsAndTheTransactionIdBlocks) {
  const char* kWithCreate =
      "begin  :result := sys.dbms_transaction.local_transaction_id(true); end;";
  const char* kWithout = "BEGIN :RESULT := SYS.DBMS_TRANSACTION.LOCAL_TRANSACTION_ID; END;";
  // The result buffer starts as "unset", so a bind that was never written shows that text; an
  // indicator of -1 becomes "NULL".
  auto transactionId = [&](const char* block) {
    OCIStmt* stmt = Prepare(block);
    char id[64] = "unset";
    sb2 indicator = 0;
    OCIBind* bind = nullptr;
    oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(":result"), 7, id,
                        sizeof id, SQLT_STR, &indicator, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    EXPECT_EQ(Execute(stmt), OCI_SUCCESS) << Error();
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return indicator == -1 ? std::string("NULL") : std::string(id);
  };
  // Before any change, the form without an argument returns NULL. The form with true creates a
  // transaction, whose id the first form then returns.
  EXPECT_EQ(transactionId(kWithout), "NULL");
  std::string id = transactionId(kWithCreate);
  EXPECT_NE(id, "NULL");
  EXPECT_EQ(transactionId(kWithout), id);
  EXPECT_EQ(Run("DELETE FROM T WHERE K > 50"), OCI_SUCCESS);
  // The savepoint is made in lower case and rolled back to in upper case. That undoes the DELETE
  // of keys 21 to 50 and keeps the count at 50.
  EXPECT_EQ(Run("savepoint before_more"), OCI_SUCCESS) << Error();
  EXPECT_EQ(Run("DELETE FROM T WHERE K > 20"), OCI_SUCCESS);
  EXPECT_EQ(Run("ROLLBACK TO SAVEPOINT BEFORE_MORE"), OCI_SUCCESS) << Error();
  EXPECT_EQ(Count(), "50;");
  // Rolling back to an unknown savepoint fails with 1086.
  EXPECT_EQ(Run("ROLLBACK TO SAVEPOINT never_made"), OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 1086);
  EXPECT_EQ(oci().OCITransCommit(svc_, error_, 0), OCI_SUCCESS);
  EXPECT_EQ(transactionId(kWithout), "NULL");  // the server ended it
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT COUNT(*) FROM T"), "50;");
}

TEST_F(StandInStatement, NlsBlockAndAlterSessionShareTheSessionParameters) {
  // The date format set here must be what the block reads back, and what TO_DATE and TO_CHAR use
  // later.
  ASSERT_EQ(Run("alter session set nls_date_format='DD/MM/YYYY'"), OCI_SUCCESS) << Error();
  OCIStmt* stmt = Prepare(
      "begin\n"
      "  SELECT Value INTO :NlsDateLanguage FROM nls_session_parameters WHERE Parameter = "
      "'NLS_DATE_LANGUAGE';\n"
      "  SELECT Value INTO :NlsDateFormat FROM nls_session_parameters WHERE Parameter = "
      "'NLS_DATE_FORMAT';\n"
      "  SELECT Value INTO :NlsNumericCharacters FROM nls_session_parameters WHERE Parameter = "
      "'NLS_NUMERIC_CHARACTERS';\n"
      "  :CharLength := Nvl(Lengthb(Chr(65536)), Nvl(Lengthb(Chr(65536)), 1));\n"
      "  SELECT NLS_CHARSET_ID(:Charset) INTO :CharsetId FROM dual;\n"
      "end;");
  // The charset buffer is sized from its literal, so its bind length includes the terminator.
  char language[42], format[42], numeric[42], charset[] = "WE8MSWIN1252";
  int charLength = 0, charsetId = 0;
  struct {
    const char* name;
    void* value;
    sb4 size;
    ub2 type;
  } binds[] = {{":NlsDateLanguage", language, 42, SQLT_STR},
               {":NlsDateFormat", format, 42, SQLT_STR},
               {":NlsNumericCharacters", numeric, 42, SQLT_STR},
               {":CharLength", &charLength, sizeof charLength, SQLT_INT},
               {":Charset", charset, sizeof charset, SQLT_STR},
               {":CharsetId", &charsetId, sizeof charsetId, SQLT_INT}};
  for (auto& b : binds) {
    OCIBind* bind = nullptr;
    oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(b.name),
                        static_cast<sb4>(std::strlen(b.name)), b.value, b.size, b.type, nullptr,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  }
  ASSERT_EQ(Execute(stmt), OCI_SUCCESS) << Error();
  EXPECT_STREQ(language, "AMERICAN");
  EXPECT_STREQ(format, "DD/MM/YYYY");
  EXPECT_STREQ(numeric, ".,");
  EXPECT_EQ(charLength, 1);
  EXPECT_EQ(charsetId, 178);
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  // TO_DATE and TO_CHAR with no format model use the session format set above.
  EXPECT_EQ(Rows("SELECT TO_CHAR(TO_DATE('31/12/2024')) FROM DUAL"), "31/12/2024;");
  // Settings that would change answers the stand-in cannot give are refused.
  EXPECT_EQ(Run("ALTER SESSION SET NLS_DATE_LANGUAGE = 'ITALIAN'"), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-03001: unimplemented feature: NLS_DATE_LANGUAGE ITALIAN");
  EXPECT_EQ(Run("ALTER SESSION SET NLS_DATE_FORMAT = 'QQQ'"), OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 1821);
}

TEST_F(StandInStatement, ArrayInsertBindsEachIterationThroughItsSkips) {
  struct Row {
    int32_t k;
    char v[8];
    sb2 vIndicator;
    ub2 vLength;
  } rows[] = {{101, "one", 0, 3}, {102, "two", 0, 3}, {103, "three", -1, 5}};
  OCIStmt* stmt = Prepare("INSERT INTO T(K, V) VALUES (:k, NVL(:v, 'null'))");
  OCIBind* bk = nullptr;
  OCIBind* bv = nullptr;
  oci().OCIBindByName(stmt, &bk, error_, reinterpret_cast<const OraText*>(":k"), 2, &rows[0].k,
                      sizeof rows[0].k, SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr,
                      OCI_DEFAULT);
  oci().OCIBindByName(stmt, &bv, error_, reinterpret_cast<const OraText*>(":v"), 2, rows[0].v,
                      sizeof rows[0].v, SQLT_CHR, &rows[0].vIndicator, &rows[0].vLength, nullptr, 0,
                      nullptr, OCI_DEFAULT);
  // The key moves by sizeof(Row) per iteration with no indicator or length, while the value,
  // indicator and length of :v all move by sizeof(Row).
  oci().OCIBindArrayOfStruct(bk, error_, sizeof(Row), 0, 0, 0);
  oci().OCIBindArrayOfStruct(bv, error_, sizeof(Row), sizeof(Row), sizeof(Row), 0);
  EXPECT_EQ(Execute(stmt, 3), OCI_SUCCESS) << Error();
  EXPECT_EQ(RowCount(stmt), 3u);
  // Executing this INSERT with zero iterations fails with 24333.
  EXPECT_EQ(Execute(stmt, 0), OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 24333);
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  EXPECT_EQ(Rows("SELECT K, V FROM T WHERE K > 100 ORDER BY K"), "101|one;102|two;103|null;");
}

TEST_F(StandInStatement, UnsupportedFeaturesFailNamingWhatIsMissing) {
  const struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"SELECT K FROM T WHERE ROWNUM < 3", "ORA-03001: unimplemented feature: ROWNUM"},
      {"SELECT T.K FROM T, T U WHERE T.K = U.K (+)",
       "ORA-03001: unimplemented feature: outer join operator (+)"},
      {"SELECT K FROM T CONNECT BY PRIOR K = K", "ORA-03001: unimplemented feature: CONNECT BY"},
      {"MERGE INTO T USING DUAL ON (1 = 1) WHEN MATCHED THEN UPDATE SET V = 'x'",
       "ORA-03001: unimplemented feature: MERGE"},
      {"ALTER SEQUENCE S INCREMENT BY 2", "ORA-03001: unimplemented feature: ALTER SEQUENCE"},
      {"DECLARE n NUMBER; BEGIN NULL; END;",
       "ORA-03001: unimplemented feature: PL/SQL declarations"},
      {"BEGIN dbms_output.put_line('x'); END;",
       "ORA-03001: unimplemented feature: PL/SQL statement DBMS_OUTPUT"},
      {"SELECT TO_CHAR(K, '999') FROM T", "ORA-03001: unimplemented feature: number format models"},
  };
  for (const auto& c : cases) {
    OCIStmt* stmt = Prepare(c.sql);
    sword rc = Execute(stmt, 0);
    // Some features fail at execution and others only when a row is fetched, so a successful
    // execute is followed by one fetch before the error is checked.
    if (rc == OCI_SUCCESS) rc = oci().OCIStmtFetch(stmt, error_, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
    EXPECT_EQ(rc, OCI_ERROR) << c.sql;
    EXPECT_EQ(Error(), c.message) << c.sql;
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  }
  // OCIDescribeAny is refused outright, reporting its own name as the missing feature.
  EXPECT_EQ(oci().OCIDescribeAny(svc_, error_, nullptr, 0, 0, 0, 0, nullptr), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-03001: unimplemented feature: OCIDescribeAny");
}

TEST_F(StandInStatement, OracleFunctionsAndEmptyTextAsNull) {
  // The empty string acts as NULL, so NVL2 picks 'unset'. USER gives the logged-on name in upper
  // case.
  EXPECT_EQ(Rows("SELECT NVL(NULL, 'x'), DECODE(2, 1, 'one', 2, 'two', 'many'), "
                 "NVL2('', 'set', 'unset'), TO_NUMBER('42') + 1, LENGTHB('abc'), USER FROM DUAL"),
            "x|two|unset|43|3|SCOTT;");
  // V = '' compares with NULL, which never matches, so even rows with text count 0.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM T WHERE V = ''"), "0;");
}

}  // namespace
}  // namespace calvora::standin_test
