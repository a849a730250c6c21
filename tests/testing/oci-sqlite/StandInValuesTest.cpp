// Values crossing between the program's buffers and the database in each
// external type, with indicators, lengths and return codes.
#include <cmath>
#include <cstring>
#include <random>

#include "tests/testing/oci-sqlite/StandInFixture.h"

namespace calvora::standin_test {
namespace {

// Formats n bytes as uppercase two-digit hex separated by single spaces, for example {0x7B, 0x00}
// gives "7B 00". n = 0 gives an empty string.
std::string Hex(const void* data, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<const unsigned char*>(data)[i];
    if (i) out += ' ';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

class StandInValues : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    RunSqlite(dbPath_,
              "CREATE TABLE T(V VARCHAR2(20), C CHAR(4), N NUMBER, D DATE, R RAW(8), L LONG, "
              "CL CLOB, BL BLOB, NN NUMBER);"
              "INSERT INTO T VALUES('abc', 'xy', 123, '2024-02-29 13:45:07', x'DEADBEEF', "
              "'long text', 'clob text', x'0102', NULL);"
              "INSERT INTO T(N) VALUES(-123);"
              "INSERT INTO T(N) VALUES('1234567.125');"
              "INSERT INTO T(N) VALUES(0.5);");
    ConnectScott();
  }

  // Result of one single-row fetch. indicator starts at 7 and returnCode at 9, so the checks can
  // tell whether the fetch wrote them.
  struct Fetched {
    sword status = 0;
    std::vector<char> buffer;
    sb2 indicator = 7;
    ub2 length = 0;
    ub2 returnCode = 9;
  };

  // Fetches the first row of |sql| into one define of |type| and |size|.
  Fetched FetchOne(const std::string& sql, ub2 type, sb4 size, bool withIndicator = true) {
    Fetched f;
    // Eight extra bytes filled with '#' mean any byte past what the define wrote reads as '#', not
    // as leftover memory.
    f.buffer.assign(static_cast<size_t>(size) + 8, '#');
    OCIStmt* stmt = Prepare(sql);
    // EXPECT rather than ASSERT, because this helper returns a value; a failure is recorded and
    // the fetch is still tried.
    EXPECT_EQ(Execute(stmt, 0), OCI_SUCCESS) << Error();
    OCIDefine* define = nullptr;
    // With withIndicator false no indicator is passed, which is how the null-without-indicator
    // error is tested.
    EXPECT_EQ(oci().OCIDefineByPos(stmt, &define, error_, 1, f.buffer.data(), size, type,
                                   withIndicator ? &f.indicator : nullptr, &f.length, &f.returnCode,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    f.status = oci().OCIStmtFetch(stmt, error_, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return f;
  }
};

struct TextDefineCase {
  const char* select;
  ub2 type;
  sb4 size;
  // For SQLT_STR and SQLT_AVC the expected bytes include the terminator; for the other types they
  // are exactly the returned length.
  std::string bytes;  // what the buffer holds, length as returned
  sb2 indicator;
  ub2 returnCode;
  sword status;
};

// When the buffer is too small, the fetch returns OCI_SUCCESS_WITH_INFO with return code 1406, and
// the indicator holds the full length. For example "abc" into three STR bytes gives "ab\0" with
// indicator 3, and the four RAW bytes into two BIN bytes give indicator 4.
TEST_F(StandInValues, TextDefinesTerminatePadOrTruncateAsTheTypeSays) {
  const TextDefineCase cases[] = {
      {"SELECT V FROM T WHERE N = 123", SQLT_STR, 10, std::string("abc\0", 4), 0, 0, OCI_SUCCESS},
      {"SELECT V FROM T WHERE N = 123", SQLT_CHR, 10, "abc", 0, 0, OCI_SUCCESS},
      {"SELECT V FROM T WHERE N = 123", SQLT_AFC, 6, "abc   ", 0, 0, OCI_SUCCESS},
      {"SELECT V FROM T WHERE N = 123", SQLT_AVC, 6, std::string("abc  \0", 6), 0, 0, OCI_SUCCESS},
      {"SELECT V FROM T WHERE N = 123", SQLT_STR, 3, std::string("ab\0", 3), 3, 1406,
       OCI_SUCCESS_WITH_INFO},
      {"SELECT V FROM T WHERE N = 123", SQLT_CHR, 2, "ab", 3, 1406, OCI_SUCCESS_WITH_INFO},
      {"SELECT C FROM T WHERE N = 123", SQLT_STR, 10, std::string("xy  \0", 5), 0, 0, OCI_SUCCESS},
      {"SELECT N FROM T WHERE N = 123", SQLT_STR, 10, std::string("123\0", 4), 0, 0, OCI_SUCCESS},
      {"SELECT N FROM T WHERE N = 0.5", SQLT_STR, 10, std::string(".5\0", 3), 0, 0, OCI_SUCCESS},
      {"SELECT N FROM T WHERE N > 1000", SQLT_STR, 30, std::string("1234567.125\0", 12), 0, 0,
       OCI_SUCCESS},
      {"SELECT D FROM T WHERE N = 123", SQLT_STR, 20, std::string("29-FEB-24\0", 10), 0, 0,
       OCI_SUCCESS},
      {"SELECT R FROM T WHERE N = 123", SQLT_STR, 20, std::string("DEADBEEF\0", 9), 0, 0,
       OCI_SUCCESS},
      {"SELECT L FROM T WHERE N = 123", SQLT_LNG, 20, "long text", 0, 0, OCI_SUCCESS},
      {"SELECT R FROM T WHERE N = 123", SQLT_BIN, 8, "\xDE\xAD\xBE\xEF", 0, 0, OCI_SUCCESS},
      {"SELECT R FROM T WHERE N = 123", SQLT_BIN, 2, "\xDE\xAD", 4, 1406, OCI_SUCCESS_WITH_INFO},
      {"SELECT BL FROM T WHERE N = 123", SQLT_LBI, 8, "\x01\x02", 0, 0, OCI_SUCCESS},
  };
  for (const TextDefineCase& c : cases) {
    SCOPED_TRACE(std::string(c.select) + " type " + std::to_string(c.type));
    Fetched f = FetchOne(c.select, c.type, c.size);
    EXPECT_EQ(f.status, c.status) << Error();
    // The returned length is not checked for the terminated types, so their buffer is compared
    // over the expected byte count. The other types use the returned length and check it as well.
    size_t shown = c.type == SQLT_STR || c.type == SQLT_AVC ? c.bytes.size() : f.length;
    EXPECT_EQ(std::string(f.buffer.data(), shown), c.bytes);
    if (c.type != SQLT_STR && c.type != SQLT_AVC) {
      EXPECT_EQ(f.length, c.bytes.size());
    }
    EXPECT_EQ(f.indicator, c.indicator);
    EXPECT_EQ(f.returnCode, c.returnCode);
  }
}

TEST_F(StandInValues, NumbersDefineAsIntegersFloatsAndNumberBytes) {
  struct Case {
    const char* where;
    ub2 type;
    sb4 size;
    std::string hex;
  } cases[] = {
      {"N = 123", SQLT_NUM, 22, "C2 02 18"},    {"N = -123", SQLT_NUM, 22, "3D 64 4E 66"},
      {"N = 0.5", SQLT_NUM, 22, "C0 33"},       {"N > 1000", SQLT_NUM, 22, "C4 02 18 2E 44 0D 33"},
      {"N = 123", SQLT_VNU, 22, "03 C2 02 18"}, {"N = -123", SQLT_VNU, 22, "04 3D 64 4E 66"},
      {"N = 123", SQLT_INT, 1, "7B"},           {"N = 123", SQLT_INT, 2, "7B 00"},
      {"N = -123", SQLT_INT, 4, "85 FF FF FF"}, {"N = 123", SQLT_INT, 8, "7B 00 00 00 00 00 00 00"},
      {"N = 0.5", SQLT_INT, 4, "01 00 00 00"},  // rounded, as Oracle converts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " type " + std::to_string(c.type));
    Fetched f = FetchOne(std::string("SELECT N FROM T WHERE ") + c.where, c.type, c.size);
    EXPECT_EQ(f.status, OCI_SUCCESS) << Error();
    // An integer define fills its whole width of 1, 2, 4 or 8 bytes, so all c.size bytes are
    // compared. NUMBER bytes are compared over the returned length.
    size_t n = c.type == SQLT_INT ? static_cast<size_t>(c.size) : f.length;
    EXPECT_EQ(Hex(f.buffer.data(), n), c.hex);
  }
  // SQLT_FLT takes its precision from the size: 8 bytes hold a double, 4 a float.
  Fetched f = FetchOne("SELECT N FROM T WHERE N = 0.5", SQLT_FLT, 8);
  double d;
  std::memcpy(&d, f.buffer.data(), 8);
  EXPECT_EQ(d, 0.5);
  f = FetchOne("SELECT N FROM T WHERE N = -123", SQLT_FLT, 4);
  float fl;
  std::memcpy(&fl, f.buffer.data(), 4);
  EXPECT_EQ(fl, -123.0f);
  // 1234567 does not fit 16 bits.
  f = FetchOne("SELECT N FROM T WHERE N > 1000", SQLT_INT, 2);
  EXPECT_EQ(f.status, OCI_ERROR);
  EXPECT_EQ(ErrorCode(), 1455);
}

TEST_F(StandInValues, IntegersDefinedAsFloatsConvertAsTheirDecimalTextDoes) {
  // Stored integers go to a float buffer without their text; the result
  // is the one the text would give: the nearest double (and from it the
  // float).
  std::vector<int64_t> values = {0,         -1,        9007199254740993,  -9007199254740993,
                                 INT64_MAX, INT64_MIN, 123456789012345678};
  std::mt19937_64 random(11);
  for (int i = 0; i < 200; ++i)
    values.push_back(static_cast<int64_t>(random()) >> (i % 60));
  // One transaction holds all 207 inserts, the 7 fixed values and the 200 random ones.
  std::string sql = "BEGIN; CREATE TABLE I(K INTEGER PRIMARY KEY, N NUMBER);";
  for (size_t k = 0; k < values.size(); ++k)
    sql += "INSERT INTO I VALUES(" + std::to_string(k) + ", " + std::to_string(values[k]) + ");";
  RunSqlite(dbPath_, sql + "COMMIT;");
  OCIStmt* stmt = Prepare("SELECT N, N FROM I ORDER BY K");
  ASSERT_EQ(Execute(stmt, 0), OCI_SUCCESS) << Error();
  std::vector<double> doubles(values.size());
  std::vector<float> floats(values.size());
  OCIDefine* d = nullptr;
  OCIDefine* f = nullptr;
  // The same N is defined twice, as a double array and a float array. One array fetch of every row
  // fills consecutive elements, 8 and 4 bytes apart.
  oci().OCIDefineByPos(stmt, &d, error_, 1, doubles.data(), 8, SQLT_FLT, nullptr, nullptr, nullptr,
                       OCI_DEFAULT);
  oci().OCIDefineByPos(stmt, &f, error_, 2, floats.data(), 4, SQLT_FLT, nullptr, nullptr, nullptr,
                       OCI_DEFAULT);
  ASSERT_EQ(oci().OCIStmtFetch(stmt, error_, static_cast<ub4>(values.size()), OCI_FETCH_NEXT,
                               OCI_DEFAULT),
            OCI_SUCCESS)
      << Error();
  for (size_t k = 0; k < values.size(); ++k) {
    // The reference value is strtod of the decimal text, and the float is narrowed from that
    // double.
    double text = std::strtod(std::to_string(values[k]).c_str(), nullptr);
    ASSERT_EQ(doubles[k], text) << values[k];
    ASSERT_EQ(floats[k], static_cast<float>(text)) << values[k];
  }
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(StandInValues, DatesDefineAsSevenBytes) {
  Fetched f = FetchOne("SELECT D FROM T WHERE N = 123", SQLT_DAT, 7);
  EXPECT_EQ(f.status, OCI_SUCCESS);
  EXPECT_EQ(Hex(f.buffer.data(), 7), "78 7C 02 1D 0E 2E 08");  // 2024-02-29 13:45:07
  // The default text form seen in the text-define cases, such as 29-FEB-24, follows
  // NLS_DATE_FORMAT. After this change the same define gives the new format, and TO_CHAR's
  // explicit format overrides both.
  ASSERT_EQ(Run("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'"), OCI_SUCCESS);
  f = FetchOne("SELECT D FROM T WHERE N = 123", SQLT_STR, 30);
  EXPECT_STREQ(f.buffer.data(), "2024-02-29 13:45:07");
  f = FetchOne("SELECT TO_CHAR(D, 'DD.MM.YYYY') FROM T WHERE N = 123", SQLT_STR, 30);
  EXPECT_STREQ(f.buffer.data(), "29.02.2024");
}

TEST_F(StandInValues, NullsNeedAnIndicator) {
  // With an indicator, a null sets it to -1, leaves the buffer unused and gives return code 0.
  Fetched f = FetchOne("SELECT NN FROM T WHERE N = 123", SQLT_STR, 10);
  EXPECT_EQ(f.status, OCI_SUCCESS);
  EXPECT_EQ(f.indicator, -1);
  EXPECT_EQ(f.returnCode, 0);
  // Without an indicator the fetch cannot report the null, so it fails, and the column's return
  // code repeats the error number.
  f = FetchOne("SELECT NN FROM T WHERE N = 123", SQLT_STR, 10, false);
  EXPECT_EQ(f.status, OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-01405: fetched column value is NULL");
  EXPECT_EQ(f.returnCode, 1405);
}

TEST_F(StandInValues, StoredTextThatIsNoNumberOrDateFailsToRead) {
  // Written straight through SQLite, so the NUMBER and DATE columns hold text the binding cannot
  // convert.
  RunSqlite(dbPath_,
            "INSERT INTO T(V, N) VALUES('bad number', 'abc');"
            "INSERT INTO T(V, D) VALUES('bad date', '31/12/2024');");
  OCIStmt* stmt = Prepare("SELECT N FROM T WHERE V = 'bad number'");
  // The bad value fails the execute itself, before any define or fetch.
  EXPECT_EQ(Execute(stmt, 0), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-01722: invalid number");
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  stmt = Prepare("SELECT D FROM T WHERE V = 'bad date'");
  EXPECT_EQ(Execute(stmt, 0), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-01861: literal does not match format string");
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(StandInValues, BindsOfEachExternalTypeStoreWhatOracleWould) {
  RunSqlite(dbPath_, "CREATE TABLE B(K NUMBER, V VARCHAR2(20), N NUMBER, D DATE, R RAW(8))");
  struct Case {
    const char* column;
    ub2 type;
    std::string bytes;
    const char* stored;
  } cases[] = {
      {"V", SQLT_STR, std::string("hello\0junk", 10), "hello"},
      {"V", SQLT_CHR, "hi there", "hi there"},
      {"V", SQLT_AFC, "ab  ", "ab  "},
      {"V", SQLT_STR, std::string("\0", 1), "NULL"},  // Oracle's empty text is null
      {"N", SQLT_INT, std::string("\x85\xFF\xFF\xFF", 4), "-123"},
      {"N", SQLT_INT, std::string("\x7B\x00", 2), "123"},
      {"N", SQLT_NUM, "\xC2\x02\x18", "123"},
      {"N", SQLT_NUM, "\x3D\x64\x4E\x66", "-123"},
      {"N", SQLT_NUM, "\xC0\x33", "0.5"},
      {"N", SQLT_VNU, std::string("\x02\xC0\x33", 3), "0.5"},
      {"N", SQLT_STR, std::string("42\0", 3), "42"},
      {"D", SQLT_DAT, "\x78\x7C\x02\x1D\x0E\x2E\x08", "2024-02-29 13:45:07"},
      {"R", SQLT_BIN, "\x01\xFF", "01FF"},
  };
  int key = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " type " + std::to_string(c.type));
    // Each case inserts its own key, so the check below reads back only that case's row.
    ++key;
    OCIStmt* stmt = Prepare(std::string("INSERT INTO B(K, ") + c.column + ") VALUES (:k, :v)");
    OCIBind* b1 = nullptr;
    OCIBind* b2 = nullptr;
    oci().OCIBindByPos(stmt, &b1, error_, 1, &key, sizeof key, SQLT_INT, nullptr, nullptr, nullptr,
                       0, nullptr, OCI_DEFAULT);
    // A copy gives the bind a writable buffer, and its size includes any embedded NUL.
    std::string value = c.bytes;
    // ":V" is bound against the placeholder ":v", so name matching here ignores case.
    oci().OCIBindByName(stmt, &b2, error_, reinterpret_cast<const OraText*>(":V"), 2, value.data(),
                        static_cast<sb4>(value.size()), c.type, nullptr, nullptr, nullptr, 0,
                        nullptr, OCI_DEFAULT);
    // The commit makes the row visible to the separate SQLite read.
    EXPECT_EQ(Execute(stmt, 1, OCI_COMMIT_ON_SUCCESS), OCI_SUCCESS) << Error();
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
    // R is read through hex() so its bytes compare as text, for example "01FF".
    std::string expr = std::string(c.column) == "R" ? "hex(R)" : c.column;
    EXPECT_EQ(QuerySqlite(dbPath_, "SELECT " + expr + " FROM B WHERE K = " + std::to_string(key)),
              std::string(c.stored) + ";");
  }
}

TEST_F(StandInValues, MissingAndUnknownBindsAreRefused) {
  OCIStmt* stmt = Prepare("SELECT * FROM T WHERE N = :a AND V = :b");
  int a = 1;
  OCIBind* bind = nullptr;
  oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(":a"), 2, &a, sizeof a,
                      SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  // :b was never bound, so execute refuses the statement.
  EXPECT_EQ(Execute(stmt, 0), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-01008: not all variables bound");
  // :zz does not occur in the statement; the failure must report the illegal name.
  oci().OCIBindByName(stmt, &bind, error_, reinterpret_cast<const OraText*>(":zz"), 3, &a, sizeof a,
                      SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  EXPECT_EQ(Execute(stmt, 0), OCI_ERROR);
  EXPECT_EQ(Error(), "ORA-01036: illegal variable name/number");
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
}

TEST_F(StandInValues, LobLocatorsReadFetchedValuesAndCarryTemporaryOnes) {
  void* locator = nullptr;
  ASSERT_EQ(oci().OCIDescriptorAlloc(env_, &locator, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  OCIStmt* stmt = Prepare("SELECT CL FROM T WHERE N = 123");
  ASSERT_EQ(Execute(stmt, 0), OCI_SUCCESS);
  OCIDefine* define = nullptr;
  oci().OCIDefineByPos(stmt, &define, error_, 1, &locator, sizeof locator, SQLT_CLOB, nullptr,
                       nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(oci().OCIStmtFetch(stmt, error_, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  auto* lob = static_cast<OCILobLocator*>(locator);
  ub4 length = 0;
  EXPECT_EQ(oci().OCILobGetLength(svc_, error_, lob, &length), OCI_SUCCESS);
  // The fetched locator reads "clob text", 9 characters.
  EXPECT_EQ(length, 9u);
  char buffer[32] = {0};
  // Reading 4 characters from offset 6 of "clob text" gives positions 6 to 9, "text".
  ub4 amount = 4;
  EXPECT_EQ(oci().OCILobRead(svc_, error_, lob, &amount, 6, buffer, sizeof buffer, nullptr, nullptr,
                             0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(std::string(buffer, amount), "text");
  // A fetched locator is a snapshot: changing it is refused, not silently lost.
  ub4 one = 1;
  EXPECT_EQ(oci().OCILobWrite(svc_, error_, lob, &one, 1, buffer, 1, OCI_ONE_PIECE, nullptr,
                              nullptr, 0, SQLCS_IMPLICIT),
            OCI_ERROR);
  // A locator fetched by a query cannot be written; the write fails with code 3001.
  EXPECT_EQ(ErrorCode(), 3001);
  oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);

  // A temporary LOB written, trimmed and bound into a row.
  EXPECT_EQ(oci().OCILobCreateTemporary(svc_, error_, lob, 0, SQLCS_IMPLICIT, OCI_TEMP_BLOB, 0,
                                        OCI_DURATION_SESSION),
            OCI_SUCCESS);
  // The array holds the four bytes plus a terminator, and only the four are written.
  char bytes[] = "\x01\x02\x03\x04";
  amount = 4;
  EXPECT_EQ(oci().OCILobWrite(svc_, error_, lob, &amount, 1, bytes, 4, OCI_ONE_PIECE, nullptr,
                              nullptr, 0, 0),
            OCI_SUCCESS);
  // Trimming to 3 drops the last byte, so the row stores 010203.
  EXPECT_EQ(oci().OCILobTrim(svc_, error_, lob, 3), OCI_SUCCESS);
  // Binding the temporary locator copies its current bytes into the row where N = -123.
  EXPECT_EQ(RunWithLob("UPDATE T SET BL = :b WHERE N = -123", ":b", &locator, SQLT_BLOB),
            OCI_SUCCESS)
      << Error();
  EXPECT_EQ(QuerySqlite(dbPath_, "SELECT hex(BL) FROM T WHERE N = -123"), "010203;");
  oci().OCIDescriptorFree(locator, OCI_DTYPE_LOB);
}

}  // namespace
}  // namespace calvora::standin_test
