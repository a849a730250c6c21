// What the query data set and its update side rely on: ROWIDs that find
// their rows again, sequences, RETURNING ... INTO, locking queries, cursors
// a block opens, LONG values bound piece by piece and large LOBs.
#include <cstring>
#include <random>

#include "tests/testing/oci-sqlite/StandInFixture.h"

namespace calvora::standin_test {
namespace {

// Fixture for the update tests: before connecting, it writes table T straight into the SQLite file
// with keys 1 to 3, where the third row has a null V. It also creates an empty table L with LONG,
// LONG RAW, CLOB and BLOB columns for the piecewise and LOB tests.
class StandInUpdate : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    RunSqlite(dbPath_,
              "CREATE TABLE T(K NUMBER(9) PRIMARY KEY, V VARCHAR2(10));"
              "INSERT INTO T VALUES(1, 'one'); INSERT INTO T VALUES(2, 'two');"
              "INSERT INTO T VALUES(3, NULL);"
              "CREATE TABLE L(K NUMBER, LV LONG, LR LONG RAW, CL CLOB, BL BLOB)");
    ConnectScott();
  }
  // Binds a NUL-terminated char buffer by name as SQLT_STR, so size must count the terminator. The
  // buffer is bound by address, so the same call serves as an output bind for RETURNING ... INTO.
  // An ASSERT inside this void helper only leaves the helper, and the calling test carries on.
  void BindText(OCIStmt* stmt, const char* name, char* buffer, sb4 size, sb2* indicator = nullptr,
                ub4 mode = OCI_DEFAULT) {
    OCIBind* bind = nullptr;
    ASSERT_EQ(oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(name),
                                  static_cast<sb4>(std::strlen(name)), buffer, size, SQLT_STR,
                                  indicator, nullptr, nullptr, 0, nullptr, mode),
              OCI_SUCCESS);
  }
  // Binds a native int by name as SQLT_INT of sizeof int. There is no indicator, so a null cannot
  // be passed through this bind.
  void BindInt(OCIStmt* stmt, const char* name, int* value) {
    OCIBind* bind = nullptr;
    ASSERT_EQ(oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(name),
                                  static_cast<sb4>(std::strlen(name)), value, sizeof *value,
                                  SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
  }
};

// The ROWID text that a query returns must work as a bind value and as a literal, and each must
// find exactly one row.
TEST_F(StandInUpdate, RowidsOfAQueryFindTheirRowsAgain) {
  EXPECT_EQ(Rows("SELECT ROWID, T.* FROM T WHERE K = 2"), "000000000000000002|2|two;");
  OCIStmt* stmt = Prepare("UPDATE T SET V = 'zwei' WHERE ROWID = :R");
  // 19 bytes: the 18 characters of the ROWID plus the terminator that SQLT_STR needs.
  char rowid[19] = "000000000000000002";
  BindText(stmt, ":R", rowid, sizeof rowid);
  ASSERT_EQ(Execute(stmt), OCI_SUCCESS) << Error();
  ub4 rows = 0;
  // A row count of exactly 1 shows that the bound ROWID matched the single row with key 2.
  oci().OCIAttrGet(stmt, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT, error_);
  EXPECT_EQ(rows, 1u);
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  EXPECT_EQ(Rows("SELECT V FROM T WHERE ROWID = '000000000000000002'"), "zwei;");
}

// Each execute of one prepared INSERT draws a new sequence value and writes the key and the ROWID
// back through the output binds.
TEST_F(StandInUpdate, InsertReturnsItsKeyAndRowidThroughOutputBinds) {
  ASSERT_EQ(Run("CREATE SEQUENCE T_SEQ START WITH 10"), OCI_SUCCESS) << Error();
  OCIStmt* stmt =
      Prepare("INSERT INTO T(K, V) VALUES(T_SEQ.NEXTVAL, :v) RETURNING K, ROWID INTO :k, :r");
  char v[] = "new", rowid[19] = "";
  int k = 0;
  BindText(stmt, ":v", v, sizeof v);
  BindInt(stmt, ":k", &k);
  BindText(stmt, ":r", rowid, sizeof rowid);
  // First execute: the sequence starts at 10, and the new row is the fourth in T, so its ROWID
  // ends in 4.
  ASSERT_EQ(Execute(stmt), OCI_SUCCESS) << Error();
  EXPECT_EQ(k, 10);
  EXPECT_STREQ(rowid, "000000000000000004");
  // Re-executing the same handle without rebinding overwrites k with the next value, 11.
  ASSERT_EQ(Execute(stmt), OCI_SUCCESS) << Error();
  EXPECT_EQ(k, 11);
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  // CURRVAL gives the session's last NEXTVAL, so it is 11, not 10.
  EXPECT_EQ(Rows("SELECT T_SEQ.CURRVAL FROM DUAL"), "11;");
  // The ROWID kept from the first execute still finds the row that got key 10.
  EXPECT_EQ(Rows("SELECT K FROM T WHERE ROWID = '000000000000000004'"), "10;");
}

// Each FOR UPDATE form, plain, NOWAIT and with OF column, must leave a transaction open, the way a
// locking query does.
TEST_F(StandInUpdate, SelectForUpdateOpensTheTransaction) {
  for (const char* sql :
       {"SELECT K FROM T WHERE K = 1 FOR UPDATE", "SELECT K FROM T WHERE K = 1 FOR UPDATE NOWAIT",
        "SELECT K FROM T WHERE K = 1 FOR UPDATE OF V NOWAIT"}) {
    EXPECT_EQ(Rows(sql), "1;") << sql;
    // A non-null transaction id proves the query alone started a transaction.
    EXPECT_NE(Rows("SELECT DBMS_TRANSACTION.LOCAL_TRANSACTION_ID FROM DUAL"), "NULL;") << sql;
    // Rolling back closes the transaction, so each form is checked without one left open by the
    // form before it.
    EXPECT_EQ(oci().OCITransRollback(svc_, error_, 0), OCI_SUCCESS);
  }
}

TEST_F(StandInUpdate, ABlockOpensACursorIntoTheProgramsStatementHandle) {
  // The program allocates the statement handle itself; the block only fills it with the query it
  // opens.
  OCIStmt* cursor = nullptr;
  Alloc(&cursor, OCI_HTYPE_STMT);
  OCIStmt* block = Prepare("begin open :C for SELECT K, V FROM T WHERE K >= :low ORDER BY K; end;");
  OCIBind* bind = nullptr;
  // SQLT_RSET with size 0 binds the address of the handle, not a data buffer.
  ASSERT_EQ(
      oci().OCIBindByName(block, &bind, error_, reinterpret_cast<const OraText*>(":C"), 2, &cursor,
                          0, SQLT_RSET, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
      OCI_SUCCESS);
  int low = 2;
  BindInt(block, ":low", &low);
  ASSERT_EQ(Execute(block), OCI_SUCCESS) << Error();
  // The handle is now an executed query: described and fetched like one.
  ub4 count = 0;
  ub2 type = 0;
  oci().OCIAttrGet(cursor, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, error_);
  oci().OCIAttrGet(cursor, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, error_);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(type, OCI_STMT_SELECT);
  void* param = nullptr;
  // Position 2 is V, the second column of the opened query.
  ASSERT_EQ(oci().OCIParamGet(cursor, OCI_HTYPE_STMT, error_, &param, 2), OCI_SUCCESS);
  oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, error_);
  EXPECT_EQ(type, 1);
  int k = 0;
  // 11 bytes: the ten characters of VARCHAR2(10) plus the terminator.
  char v[11];
  sb2 vIndicator = 0;
  OCIDefine* dk = nullptr;
  OCIDefine* dv = nullptr;
  oci().OCIDefineByPos(cursor, &dk, error_, 1, &k, sizeof k, SQLT_INT, nullptr, nullptr, nullptr,
                       OCI_DEFAULT);
  oci().OCIDefineByPos(cursor, &dv, error_, 2, v, sizeof v, SQLT_STR, &vIndicator, nullptr, nullptr,
                       OCI_DEFAULT);
  std::string rows;
  // The loop ends on the first status other than success. With low = 2 that comes after the rows
  // for 2 and 3; the second of those has a null V, so its indicator is -1.
  while (oci().OCIStmtFetch(cursor, error_, 1, OCI_FETCH_NEXT, OCI_DEFAULT) == OCI_SUCCESS)
    rows += std::to_string(k) + "|" + (vIndicator == -1 ? "NULL" : v) + ";";
  EXPECT_EQ(rows, "2|two;3|NULL;");
  // Running the block again opens it anew; the defines went with the old query.
  low = 3;
  // Only k is defined again after this execute, and only one row, key 3, matches low = 3.
  ASSERT_EQ(Execute(block), OCI_SUCCESS) << Error();
  k = 0;
  oci().OCIDefineByPos(cursor, &dk, error_, 1, &k, sizeof k, SQLT_INT, nullptr, nullptr, nullptr,
                       OCI_DEFAULT);
  EXPECT_EQ(oci().OCIStmtFetch(cursor, error_, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(k, 3);
  EXPECT_EQ(oci().OCIStmtFetch(cursor, error_, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_NO_DATA);
  // The cursor was allocated by the test, so it is freed separately from the block.
  oci().OCIHandleFree(block, OCI_HTYPE_STMT);
  oci().OCIHandleFree(cursor, OCI_HTYPE_STMT);
}

TEST_F(StandInUpdate, LongValuesBoundAtExecuteComeInPieces) {
  // 300000 characters cycling through the alphabet, long enough to need several 128 KB pieces.
  std::string text(300000, ' ');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>('a' + i % 26);
  std::string raw;
  // 5000 bytes cycling through every value 0 to 255, zeros included.
  for (int i = 0; i < 5000; ++i)
    raw += static_cast<char>(i % 256);
  OCIStmt* stmt = Prepare("INSERT INTO L(K, LV, LR) VALUES(:k, :lv, :lr)");
  int k = 1;
  BindInt(stmt, ":k", &k);
  OCIBind* lv = nullptr;
  OCIBind* lr = nullptr;
  // With OCI_DATA_AT_EXEC, a null buffer and the largest sb4 as size, the value is not read at
  // bind time. It is given piece by piece while the statement executes.
  ASSERT_EQ(oci().OCIBindByName(stmt, &lv, error_, reinterpret_cast<const OraText*>(":lv"), 3,
                                nullptr, 2147483647, SQLT_LNG, nullptr, nullptr, nullptr, 0,
                                nullptr, OCI_DATA_AT_EXEC),
            OCI_SUCCESS);
  ASSERT_EQ(oci().OCIBindByName(stmt, &lr, error_, reinterpret_cast<const OraText*>(":lr"), 3,
                                nullptr, 2147483647, SQLT_LBI, nullptr, nullptr, nullptr, 0,
                                nullptr, OCI_DATA_AT_EXEC),
            OCI_SUCCESS);
  // Each bind in turn: pieces of 128 KB for the text, one piece for the bytes.
  struct Asked {
    void* handle;
    ub1 piece;
  };
  std::vector<Asked> asked;
  size_t textDone = 0;
  sword rc = Execute(stmt);
  // While a piece is wanted, execute returns OCI_NEED_DATA. OCIStmtGetPieceInfo names the bind and
  // the piece asked for, OCIStmtSetPieceInfo hands it over, and executing again continues.
  while (rc == OCI_NEED_DATA) {
    void* handle = nullptr;
    // iteration and index start at 9, so the check that iteration is 0 proves the call wrote it.
    ub4 handleType = 0, iteration = 9, index = 9;
    ub1 inOut = 0, piece = 0;
    ASSERT_EQ(oci().OCIStmtGetPieceInfo(stmt, error_, &handle, &handleType, &inOut, &iteration,
                                        &index, &piece),
              OCI_SUCCESS)
        << Error();
    EXPECT_EQ(handleType, OCI_HTYPE_BIND);
    EXPECT_EQ(inOut, 1);  // input
    EXPECT_EQ(iteration, 0u);
    asked.push_back({handle, piece});
    if (handle == lv) {
      // Pieces are at most 131072 bytes. 300000 = 131072 + 131072 + 37856, so the text takes three
      // requests; with the one for the bytes, that makes the four checked below.
      ub4 n = static_cast<ub4>(std::min<size_t>(131072, text.size() - textDone));
      // Each piece echoes the kind that was asked for, except the one that reaches the end, which
      // is marked OCI_LAST_PIECE.
      ub1 give = textDone + n == text.size() ? ub1(OCI_LAST_PIECE) : piece;
      ASSERT_EQ(oci().OCIStmtSetPieceInfo(handle, OCI_HTYPE_BIND, error_, text.data() + textDone,
                                          &n, give, nullptr, nullptr),
                OCI_SUCCESS);
      textDone += n;
    } else {
      // The 5000 bytes go in one piece, marked last at once.
      ub4 n = static_cast<ub4>(raw.size());
      ASSERT_EQ(oci().OCIStmtSetPieceInfo(handle, OCI_HTYPE_BIND, error_, raw.data(), &n,
                                          OCI_LAST_PIECE, nullptr, nullptr),
                OCI_SUCCESS);
    }
    rc = Execute(stmt);
  }
  ASSERT_EQ(rc, OCI_SUCCESS) << Error();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].handle, static_cast<void*>(lv));
  EXPECT_EQ(asked[0].piece, OCI_FIRST_PIECE);
  EXPECT_EQ(asked[1].piece, OCI_NEXT_PIECE);
  EXPECT_EQ(asked[2].piece, OCI_NEXT_PIECE);
  EXPECT_EQ(asked[3].handle, static_cast<void*>(lr));
  EXPECT_EQ(asked[3].piece, OCI_FIRST_PIECE);
  // The next execute asks again; a null indicator gives a null.
  k = 2;
  // A new execute asks for the data-at-exec binds again; nothing is kept from the earlier row.
  ASSERT_EQ(Execute(stmt), OCI_NEED_DATA);
  // An indicator of -1 with a null buffer and length 0 stores null.
  sb2 null = -1;
  // The loop expects the binds to be asked for in order, lv then lr. The status after the second
  // piece must be success.
  for (OCIBind* bind : {lv, lr}) {
    ub4 n = 0;
    void* handle = nullptr;
    ub4 handleType = 0, iteration = 0, index = 0;
    ub1 inOut = 0, piece = 0;
    oci().OCIStmtGetPieceInfo(stmt, error_, &handle, &handleType, &inOut, &iteration, &index,
                              &piece);
    EXPECT_EQ(handle, static_cast<void*>(bind));
    oci().OCIStmtSetPieceInfo(handle, OCI_HTYPE_BIND, error_, nullptr, &n, OCI_LAST_PIECE, &null,
                              nullptr);
    rc = Execute(stmt);
  }
  ASSERT_EQ(rc, OCI_SUCCESS) << Error();
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);

  // Read back through defined buffers.
  stmt = Prepare("SELECT LV, LR FROM L WHERE K = 1");
  ASSERT_EQ(Execute(stmt, 0), OCI_SUCCESS);
  // One extra byte lets the SQLT_STR define terminate the 300000 characters. The raw buffer is
  // exact, and rawLength receives the returned length.
  std::vector<char> textBack(text.size() + 1), rawBack(raw.size());
  ub2 rawLength = 0;
  OCIDefine* d1 = nullptr;
  OCIDefine* d2 = nullptr;
  oci().OCIDefineByPos(stmt, &d1, error_, 1, textBack.data(), sb4(textBack.size()), SQLT_STR,
                       nullptr, nullptr, nullptr, OCI_DEFAULT);
  oci().OCIDefineByPos(stmt, &d2, error_, 2, rawBack.data(), sb4(rawBack.size()), SQLT_LBI, nullptr,
                       &rawLength, nullptr, OCI_DEFAULT);
  ASSERT_EQ(oci().OCIStmtFetch(stmt, error_, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_TRUE(std::string(textBack.data()) == text);
  EXPECT_EQ(rawLength, raw.size());
  // The raw bytes contain zeros, so they are compared with an explicit length, not as C text.
  EXPECT_TRUE(std::string(rawBack.data(), rawBack.size()) == raw);
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  EXPECT_EQ(Rows("SELECT LV, LR FROM L WHERE K = 2"), "NULL|NULL;");
}

TEST_F(StandInUpdate, AMegabyteClobWrittenThroughATemporaryLobComesBackByteForByte) {
  // A fixed seed makes the 1 MiB reproducible; 1 + x % 255 keeps each byte between 1 and 255,
  // never zero.
  std::string text(1 << 20, ' ');
  std::mt19937 random(20);
  for (char& c : text)
    c = static_cast<char>(1 + random() % 255);
  void* locator = nullptr;
  ASSERT_EQ(oci().OCIDescriptorAlloc(env_, &locator, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  auto* lob = static_cast<OCILobLocator*>(locator);
  ASSERT_EQ(oci().OCILobCreateTemporary(svc_, error_, lob, 0, SQLCS_IMPLICIT, OCI_TEMP_CLOB, 0,
                                        OCI_DURATION_SESSION),
            OCI_SUCCESS);
  ub4 amount = static_cast<ub4>(text.size());
  // LOB offsets start at 1. The whole megabyte is written in one piece.
  ASSERT_EQ(oci().OCILobWrite(svc_, error_, lob, &amount, 1, text.data(), amount, OCI_ONE_PIECE,
                              nullptr, nullptr, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  ASSERT_EQ(RunWithLob("INSERT INTO L(K, CL) VALUES(7, :c)", ":c", &locator, SQLT_CLOB),
            OCI_SUCCESS)
      << Error();
  // CAST AS BLOB makes LENGTH count stored bytes, 1 << 20 = 1048576, not characters.
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT LENGTH(CAST(CL AS BLOB)) FROM L WHERE K = 7"), "1048576;");

  void* fetched = nullptr;
  ASSERT_EQ(oci().OCIDescriptorAlloc(env_, &fetched, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  OCIStmt* stmt = Prepare("SELECT CL FROM L WHERE K = 7");
  ASSERT_EQ(Execute(stmt, 0), OCI_SUCCESS);
  OCIDefine* define = nullptr;
  oci().OCIDefineByPos(stmt, &define, error_, 1, &fetched, sizeof fetched, SQLT_CLOB, nullptr,
                       nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(oci().OCIStmtFetch(stmt, error_, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  ub4 length = 0;
  EXPECT_EQ(oci().OCILobGetLength(svc_, error_, static_cast<OCILobLocator*>(fetched), &length),
            OCI_SUCCESS);
  EXPECT_EQ(length, text.size());
  std::string back(text.size(), '\0');
  // amount goes in as 0; the read must come back with the whole length in it.
  amount = 0;
  ASSERT_EQ(
      oci().OCILobRead(svc_, error_, static_cast<OCILobLocator*>(fetched), &amount, 1, back.data(),
                       static_cast<ub4>(back.size()), nullptr, nullptr, 0, SQLCS_IMPLICIT),
      OCI_SUCCESS);
  EXPECT_EQ(amount, text.size());
  EXPECT_TRUE(back == text);
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  oci().OCIDescriptorFree(fetched, OCI_DTYPE_LOB);
  oci().OCIDescriptorFree(locator, OCI_DTYPE_LOB);
}

TEST_F(StandInUpdate, ALocatorReturnedByTheStatementWritesToItsRow) {
  void* locator = nullptr;
  ASSERT_EQ(oci().OCIDescriptorAlloc(env_, &locator, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  auto* lob = static_cast<OCILobLocator*>(locator);
  // Writes the bytes at the given 1-based offset through whichever locator lob currently holds.
  auto write = [&](const std::string& bytes, ub4 offset) {
    ub4 amount = static_cast<ub4>(bytes.size());
    return oci().OCILobWrite(svc_, error_, lob, &amount, offset, const_cast<char*>(bytes.data()),
                             amount, OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT);
  };
  // Binds the address of the locator as :l with the given LOB type, so RETURNING ... INTO fills
  // it. It executes, frees the statement and returns the status of the execute.
  auto returning = [&](const std::string& sql, ub2 type) {
    OCIStmt* stmt = Prepare(sql);
    OCIBind* bind = nullptr;
    oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(":l"), 2, &locator,
                        sizeof locator, type, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    sword rc = Execute(stmt);
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return rc;
  };
  // The insert and the writes are one transaction.
  ASSERT_EQ(
      returning("INSERT INTO L(K, CL) VALUES(8, EMPTY_CLOB()) RETURNING CL INTO :l", SQLT_CLOB),
      OCI_SUCCESS)
      << Error();
  // length starts at 9, so 0 proves an empty CLOB was returned and measured.
  ub4 length = 9;
  EXPECT_EQ(oci().OCILobGetLength(svc_, error_, lob, &length), OCI_SUCCESS);
  EXPECT_EQ(length, 0u);
  // NVL would show -1 for a null; 0 shows EMPTY_CLOB() stored an empty value, not a null.
  EXPECT_EQ(Rows("SELECT NVL(LENGTH(CL), -1) FROM L WHERE K = 8"), "0;");
  ASSERT_EQ(write("hello world", 1), OCI_SUCCESS) << Error();
  // Offset 7 of "hello world" is the lowercase w, so writing "W" there gives "hello World".
  ASSERT_EQ(write("W", 7), OCI_SUCCESS) << Error();
  EXPECT_EQ(Rows("SELECT CL FROM L WHERE K = 8"), "hello World;");
  // The rollback removes the insert and both writes together, leaving L empty.
  EXPECT_EQ(oci().OCITransRollback(svc_, error_, 0), OCI_SUCCESS);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM L"), "0;");

  ASSERT_EQ(Run("INSERT INTO L(K) VALUES(9)", OCI_COMMIT_ON_SUCCESS), OCI_SUCCESS);
  ASSERT_EQ(returning("UPDATE L SET BL = EMPTY_BLOB() WHERE K = 9 RETURNING BL INTO :l", SQLT_BLOB),
            OCI_SUCCESS)
      << Error();
  ASSERT_EQ(write(std::string("\x01\x02\x03\x04", 4), 1), OCI_SUCCESS) << Error();
  // Trimming the four written bytes to 2 leaves 01 02, which after the commit SQLite reads
  // directly.
  EXPECT_EQ(oci().OCILobTrim(svc_, error_, lob, 2), OCI_SUCCESS);
  EXPECT_EQ(oci().OCITransCommit(svc_, error_, 0), OCI_SUCCESS);
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT hex(BL) FROM L WHERE K = 9"), "0102;");
  // A value computed from the column is no locator of the row.
  ASSERT_EQ(
      returning("UPDATE L SET CL = 'x' WHERE K = 9 RETURNING NVL(CL, 'y') INTO :l", SQLT_CLOB),
      OCI_SUCCESS)
      << Error();
  // The locator returned for a value computed with NVL does not point at the row, so writing
  // through it fails with code 3001.
  EXPECT_EQ(write("z", 1), OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 3001);
  oci().OCIDescriptorFree(locator, OCI_DTYPE_LOB);
}

}  // namespace
}  // namespace calvora::standin_test
