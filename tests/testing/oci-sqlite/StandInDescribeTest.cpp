// Columns described as Oracle describes them: declared types and
// expressions, through OCIParamGet and the column attributes.
#include "tests/testing/oci-sqlite/StandInFixture.h"

namespace calvora::standin_test {
namespace {

// The described attributes of one column; precision and scale follow Oracle's conventions, such as
// scale -127 for a NUMBER declared without precision.
struct Column {
  std::string name;
  ub2 type;
  ub2 size;
  sb2 precision;
  sb1 scale;
  ub1 nullable;
};

bool operator==(const Column& a, const Column& b) {
  return a.name == b.name && a.type == b.type && a.size == b.size && a.precision == b.precision &&
         a.scale == b.scale && a.nullable == b.nullable;
}
// Scale and nullable are printed as numbers, because as one-byte types they would otherwise print
// as characters.
std::ostream& operator<<(std::ostream& os, const Column& c) {
  return os << c.name << " type " << c.type << " size " << c.size << " precision " << c.precision
            << " scale " << int(c.scale) << " nullable " << int(c.nullable);
}

class StandInDescribe : public StandInTest {
 protected:
  // Describes |sql| with a describe-only execute, as the query data set does.
  std::vector<Column> Describe(const std::string& sql) {
    OCIStmt* stmt = Prepare(sql);
    std::vector<Column> columns;
    // A describe-only execute reports the select list without fetching any rows.
    EXPECT_EQ(Execute(stmt, 0, OCI_DESCRIBE_ONLY), OCI_SUCCESS) << Error();
    ub4 count = 0;
    oci().OCIAttrGet(stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, error_);
    // Parameter positions start at 1 and run up to the count from OCI_ATTR_PARAM_COUNT.
    for (ub4 i = 1; i <= count; ++i) {
      void* param = nullptr;
      EXPECT_EQ(oci().OCIParamGet(stmt, OCI_HTYPE_STMT, error_, &param, i), OCI_SUCCESS);
      Column c{};
      OraText* name = nullptr;
      ub4 nameLength = 0;
      oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &nameLength, OCI_ATTR_NAME, error_);
      // The name is copied by the length returned with it, not up to a terminating zero.
      c.name.assign(reinterpret_cast<char*>(name), nameLength);
      oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &c.type, nullptr, OCI_ATTR_DATA_TYPE, error_);
      oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &c.size, nullptr, OCI_ATTR_DATA_SIZE, error_);
      oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &c.precision, nullptr, OCI_ATTR_PRECISION, error_);
      oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &c.scale, nullptr, OCI_ATTR_SCALE, error_);
      oci().OCIAttrGet(param, OCI_DTYPE_PARAM, &c.nullable, nullptr, OCI_ATTR_IS_NULL, error_);
      // Each parameter descriptor is freed once its attributes are read.
      oci().OCIDescriptorFree(param, OCI_DTYPE_PARAM);
      columns.push_back(c);
    }
    void* beyond = nullptr;
    // Asking for one position past the count must fail.
    EXPECT_EQ(oci().OCIParamGet(stmt, OCI_HTYPE_STMT, error_, &beyond, count + 1), OCI_ERROR);
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
    return columns;
  }
};

TEST_F(StandInDescribe, DeclaredTypesGiveOracleTypeCodesSizesAndPrecision) {
  ConnectScott();
  RunSqlite(dbPath_,
            "CREATE TABLE T(V VARCHAR2(30) NOT NULL, C CHAR(5), N NUMBER(9,2), I NUMBER(9), "
            "F NUMBER, G INTEGER, D DATE, R RAW(16), L LONG, LR LONG RAW, CL CLOB, BL BLOB, "
            "TS TIMESTAMP, TX TEXT, K INTEGER PRIMARY KEY, lower_name VARCHAR2(4))");
  // VARCHAR2 and TEXT map to 1, CHAR to 96, NUMBER and INTEGER to 2 with size 22, DATE to 12, RAW
  // to 23, LONG to 8, LONG RAW to 24, CLOB to 112, BLOB to 113 and TIMESTAMP to 187; only the NOT
  // NULL and primary key columns are not nullable.
  const Column expected[] = {
      {"V", 1, 30, 0, 0, 0},         {"C", 96, 5, 0, 0, 1},      {"N", 2, 22, 9, 2, 1},
      {"I", 2, 22, 9, 0, 1},         {"F", 2, 22, 0, -127, 1},   {"G", 2, 22, 38, 0, 1},
      {"D", 12, 7, 0, 0, 1},         {"R", 23, 16, 0, 0, 1},     {"L", 8, 0, 0, 0, 1},
      {"LR", 24, 0, 0, 0, 1},        {"CL", 112, 4000, 0, 0, 1}, {"BL", 113, 4000, 0, 0, 1},
      {"TS", 187, 11, 0, 6, 1},      {"TX", 1, 4000, 0, 0, 1},   {"K", 2, 22, 38, 0, 0},
      {"LOWER_NAME", 1, 4, 0, 0, 1},
  };
  std::vector<Column> got = Describe("SELECT * FROM T");
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], expected[i]) << "column " << i + 1;
  // The same through a subquery, as lookups wrap their SQL.
  EXPECT_EQ(Describe("SELECT * FROM ( SELECT V, N FROM T )"),
            (std::vector<Column>{expected[0], expected[2]}));
}

struct ExpressionCase {
  const char* select;
  Column column;
};

TEST_F(StandInDescribe, ExpressionsGetTheTypesOracleGivesThem) {
  ConnectScott();
  RunSqlite(dbPath_, "CREATE TABLE T(V VARCHAR2(30), N NUMBER(9,2), D DATE)");
  // Literals are CHAR sized to their text, arithmetic gives an unconstrained NUMBER, concatenation
  // adds the lengths (30 + 1 = 31), and NVL keeps N's precision; unaliased columns are named by
  // their text in capitals without spaces, while a quoted alias keeps its case.
  const ExpressionCase cases[] = {
      {"SELECT 1 FROM DUAL", {"1", 2, 22, 0, -127, 1}},
      {"SELECT 'abc' FROM DUAL", {"'ABC'", 96, 3, 0, 0, 1}},
      {"SELECT 'abc' x FROM DUAL", {"X", 96, 3, 0, 0, 1}},
      {"SELECT COUNT(*) FROM T", {"COUNT(*)", 2, 22, 0, -127, 1}},
      {"SELECT COUNT(*) AS \"Rows\" FROM T", {"Rows", 2, 22, 0, -127, 1}},
      {"SELECT N + 1 FROM T", {"N+1", 2, 22, 0, -127, 1}},
      {"SELECT V || 'x' FROM T", {"V||'X'", 1, 31, 0, 0, 1}},
      {"SELECT UPPER(V) u FROM T", {"U", 1, 30, 0, 0, 1}},
      {"SELECT NVL(N, 0) FROM T", {"NVL(N,0)", 2, 22, 9, 2, 1}},
      {"SELECT MAX(D) FROM T", {"MAX(D)", 12, 7, 0, 0, 1}},
      {"SELECT SYSDATE FROM DUAL", {"SYSDATE", 12, 7, 0, 0, 1}},
      {"SELECT D + 1 FROM T", {"D+1", 12, 7, 0, 0, 1}},
      {"SELECT t.v FROM T t", {"V", 1, 30, 0, 0, 1}},
      {"SELECT x FROM (SELECT 'ab' x FROM DUAL)", {"X", 96, 2, 0, 0, 1}},
      {"SELECT * FROM (SELECT 2 * 3 six FROM DUAL)", {"SIX", 2, 22, 0, -127, 1}},
      {"SELECT DUMMY FROM DUAL", {"DUMMY", 1, 1, 0, 0, 1}},
      {"SELECT ROWID FROM T", {"ROWID", 11, 18, 0, 0, 1}},
  };
  for (const ExpressionCase& c : cases) {
    std::vector<Column> got = Describe(c.select);
    // Each select lists exactly one expression, so exactly one column is described.
    ASSERT_EQ(got.size(), 1u) << c.select;
    EXPECT_EQ(got[0], c.column) << c.select;
  }
}

TEST_F(StandInDescribe, StatementTypesAndFunctionCodesFollowTheFirstKeyword) {
  ConnectScott();
  // Types run SELECT 1, UPDATE 2, DELETE 3, INSERT 4, CREATE 5, DROP 6, ALTER 7, BEGIN 8 and
  // DECLARE 9, other statements give 0; leading blanks and an opening parenthesis are skipped.
  struct Case {
    const char* sql;
    ub2 type;
    ub2 functionCode;
  } cases[] = {
      {"SELECT * FROM DUAL", 1, 4},
      {"  (select * from dual)", 1, 4},
      {"UPDATE T SET A = 1", 2, 5},
      {"DELETE FROM T", 3, 9},
      {"INSERT INTO T VALUES (1)", 4, 3},
      {"CREATE TABLE X (A NUMBER)", 5, 1},
      {"DROP TABLE X", 6, 8},
      {"ALTER TABLE X ADD B NUMBER", 7, 26},
      {"begin null; end;", 8, 34},
      {"DECLARE x NUMBER; BEGIN NULL; END;", 9, 34},
      {"ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY'", 7, 52},
      {"COMMIT", 0, 54},
      {"SAVEPOINT a", 0, 56},
  };
  for (const Case& c : cases) {
    OCIStmt* stmt = Prepare(c.sql);
    // Both start at 99, so an attribute left unwritten would show up.
    ub2 type = 99, code = 99;
    oci().OCIAttrGet(stmt, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, error_);
    oci().OCIAttrGet(stmt, OCI_HTYPE_STMT, &code, nullptr, OCI_ATTR_SQLFNCODE, error_);
    EXPECT_EQ(type, c.type) << c.sql;
    EXPECT_EQ(code, c.functionCode) << c.sql;
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  }
}

TEST_F(StandInDescribe, ParseErrorsGiveOracleCodesAndTheirOffset) {
  ConnectScott();
  RunSqlite(dbPath_, "CREATE TABLE T(A NUMBER)");
  struct Case {
    const char* sql;
    const char* message;
    ub2 offset;
  } cases[] = {
      {"SELECT A FROM NOSUCH", "ORA-00942: table or view does not exist", 14},
      {"SELECT A, NOSUCH FROM T", "ORA-00904: \"NOSUCH\": invalid identifier", 10},
      {"SELECT A FROM T WHERE", "ORA-00921: unexpected end of SQL command", 0},
      {"SELECT A FROMM T", "ORA-00933: SQL command not properly ended", 15},
      {"SELECT A FROM T;", "ORA-00911: invalid character", 15},
      {"FROB T", "ORA-00900: invalid SQL statement", 0},
      {"SELECT 'abc FROM T", "ORA-01756: quoted string not properly terminated", 7},
  };
  // Offsets count from 0 and point at the offending token, for example NOSUCH at 14 after SELECT A
  // FROM; an early end of command gives 0, and an unterminated quote points at its opening quote
  // at 7.
  for (const Case& c : cases) {
    OCIStmt* stmt = Prepare(c.sql);
    EXPECT_EQ(Execute(stmt, 0), OCI_ERROR) << c.sql;
    EXPECT_EQ(Error(), c.message) << c.sql;
    // Starts at 999, so an offset left unwritten would show up.
    ub2 offset = 999;
    oci().OCIAttrGet(stmt, OCI_HTYPE_STMT, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, error_);
    EXPECT_EQ(offset, c.offset) << c.sql;
    oci().OCIHandleFree(stmt, OCI_HTYPE_STMT);
  }
}

}  // namespace
}  // namespace calvora::standin_test
