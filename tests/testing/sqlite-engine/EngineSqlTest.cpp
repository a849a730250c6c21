// Oracle SQL as the engine rewrites it for SQLite, checked by what the
// statements answer: each case is an expression with the result Oracle
// gives for it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "testing/TempDir.h"
#include "testing/sqlite-engine/Engine.h"

namespace calvora::standin {
namespace {

class EngineSql : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_ / "sql.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE ACCOUNTS(USERNAME TEXT PRIMARY KEY, PASSWORD TEXT);"
                           "INSERT INTO ACCOUNTS VALUES('scott', 'tiger');"
                           "CREATE TABLE T(V VARCHAR2(10), N NUMBER);"
                           "INSERT INTO T VALUES('a', 1); INSERT INTO T VALUES(NULL, 2);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    session_ = Session::Logon(ServerSettings(), path_, "scott", "tiger");
  }

  // The first column of the first row of |sql| as text ("NULL" for null),
  // or the error's message.
  std::string Answer(const std::string& sql) {
    try {
      std::unique_ptr<Statement> s = session_->Prepare(sql);
      s->Execute();
      if (s->Rows().empty()) return "no rows";
      const Value& v = s->Rows()[0][0];
      return v.IsNull() ? "NULL" : ValueText(v, "DD-MON-RR");
    } catch (const EngineError& e) {
      return e.what();
    }
  }

  testing::TempDir dir_;
  std::string path_;
  std::shared_ptr<Session> session_;
};

TEST_F(EngineSql, ConcatenationReadsNullAsTheEmptyTextAtTheLevelOfPlusAndMinus) {
  const struct {
    const char* expression;
    const char* oracle;
  } cases[] = {
      {"'a' || NULL", "a"},
      {"NULL || 'a'", "a"},
      {"NULL || NULL", "NULL"},
      {"'' || ''", "NULL"},
      {"'a' || '' || 'b'", "ab"},
      {"'a' || 'b' || NULL || 'c'", "abc"},
      {"2 * 3 || 4", "64"},
      {"2 || 3 * 4", "212"},
      {"6 / 2 || 'x'", "3x"},
      {"1 + 2 || 3", "33"},
      {"1 || 2 + 3", "15"},
      {"10 - 2 || 'x'", "8x"},
      {"'x' || -1", "x-1"},
      {"- 1 || - 2", "-1-2"},
      {"0.5 || 'x'", ".5x"},
      {"-0.5 || NULL", "-.5"},
      {"('a' || NULL)", "a"},
      {"UPPER('a' || NULL) || 'b'", "Ab"},
      {"SUBSTR('abc' || NULL, 2)", "bc"},
      {"LENGTH('ab' || NULL)", "2"},
      {"NVL(NULL || NULL, 'empty')", "empty"},
      {"CASE WHEN 1 = 1 THEN 'a' || NULL END || 'z'", "az"},
      {"(SELECT 'q' || NULL FROM DUAL) || 'r'", "qr"},
      {"(SELECT MAX(V) FROM T) || NVL(NULL, 'n')", "an"},
      {"'a' || NULL AS x", "a"},
      {"'a' || NULL x", "a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Answer(std::string("SELECT ") + c.expression + " FROM DUAL"), c.oracle)
        << c.expression;
}

TEST_F(EngineSql, ConcatenationWithNullsInConditionsBindsAndBlocks) {
  EXPECT_EQ(Answer("SELECT COUNT(*) FROM T WHERE V || 'x' = 'x'"), "1");
  EXPECT_EQ(Answer("SELECT N FROM T WHERE 'k' || V || 'k' = 'kk'"), "2");
  EXPECT_EQ(Answer("SELECT COUNT(*) FROM T WHERE NVL(V || NULL, '-') = '-'"), "1");
  std::unique_ptr<Statement> s = session_->Prepare("SELECT :a || :b FROM DUAL");
  s->Bind(0, Value::Null());
  s->Bind(1, Value::Text("b"));
  s->Execute();
  EXPECT_EQ(s->Rows()[0][0].text, "b");
  s = session_->Prepare("BEGIN :r := :a || NULL || :a; END;");
  s->Bind(1, Value::Text("x"));
  s->Execute();
  ASSERT_NE(s->OutValue(0), nullptr);
  EXPECT_EQ(s->OutValue(0)->text, "xx");
  s->Bind(1, Value::Null());
  s->Execute();
  ASSERT_NE(s->OutValue(0), nullptr);
  EXPECT_TRUE(s->OutValue(0)->IsNull());
  EXPECT_EQ(Answer("SELECT || 'a' FROM DUAL"), "ORA-00936: missing expression");
  EXPECT_EQ(Answer("SELECT 'a' || FROM DUAL"), "ORA-00936: missing expression");
}

TEST_F(EngineSql, ConcatenationIsDescribedAsTextAndSumsAsNumbers) {
  std::unique_ptr<Statement> s =
      session_->Prepare("SELECT V || 'x', 1 || 2 + 3, 2 * 3 || 4 FROM T");
  ASSERT_EQ(s->Columns().size(), 3u);
  EXPECT_EQ(s->Columns()[0].type, kVarchar2);
  EXPECT_EQ(s->Columns()[0].size, 11);
  EXPECT_EQ(s->Columns()[1].type, kNumber);
  EXPECT_EQ(s->Columns()[2].type, kVarchar2);
}

}  // namespace
}  // namespace calvora::standin
