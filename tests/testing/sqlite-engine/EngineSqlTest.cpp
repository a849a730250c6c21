// Oracle SQL as the engine rewrites it for SQLite, checked by what the
// statements answer: each case is an expression with the result Oracle
// gives for it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "testing/TempDir.h"
#include "testing/sqlite-engine/Engine.h"

namespace calvora::standin {
namespace {

// Fixture: each test gets a fresh database file in its own temporary directory, holding ACCOUNTS
// with one login and T with the rows ('a', 1) and (NULL, 2).
class EngineSql : public ::testing::Test {
 protected:
  // The tables are made through a raw SQLite handle before Session::Logon, since the logon checks
  // the user against ACCOUNTS; a failed ASSERT ends SetUp, so no test runs against a half-made
  // file.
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
    // The raw handle is closed before logon, so from here on the engine holds the only connection
    // the fixture keeps open.
    sqlite3_close(db);
    session_ = Session::Logon(ServerSettings(), path_, "scott", "tiger");
  }

  // The first column of the first row of |sql| as text ("NULL" for null),
  // or the error's message.
  std::string Answer(const std::string& sql) {
    // Only EngineError is turned into its message, so a case table can compare failures and values
    // alike; any other exception still fails the test. Dates are shown in the DD-MON-RR model.
    try {
      std::unique_ptr<Statement> s = session_->Prepare(sql);
      s->Execute();
      // A statement without rows answers "no rows" instead of indexing an empty result.
      if (s->Rows().empty()) return "no rows";
      const Value& v = s->Rows()[0][0];
      return v.IsNull() ? "NULL" : ValueText(v, "DD-MON-RR");
    } catch (const EngineError& e) {
      return e.what();
    }
  }

  // Runs |sql| with |binds| in order of the statement's bind names.
  std::unique_ptr<Statement> Run(const std::string& sql, std::vector<Value> binds = {},
                                 Session* session = nullptr) {
    // The given session is used when there is one, else the fixture's own. Binds go by position,
    // so |binds| must follow the order of BindNames().
    std::unique_ptr<Statement> s = (session ? *session : *session_).Prepare(sql);
    for (size_t i = 0; i < binds.size(); ++i)
      s->Bind(i, binds[i]);
    s->Execute();
    return s;
  }
  // The code of the error |sql| fails with, or 0.
  int Code(const std::string& sql, Session* session = nullptr) {
    // The statement is thrown away; 0 lets a test check that DDL succeeds as easily as the ORA
    // number of a failure.
    try {
      Run(sql, {}, session);
      return 0;
    } catch (const EngineError& e) {
      return e.Code();
    }
  }
  // Reads or writes the file past the engine, without its rewriting, so tests can see what it
  // stored. Columns are joined by '|' and each row ends in ';', null as "NULL": rows (3) and (4)
  // give "3;4;". Return codes are not checked, so a failing statement yields only the rows
  // produced before it, often "".
  std::string Sqlite(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    std::string out;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* p, int n, char** values, char**) {
          auto* text = static_cast<std::string*>(p);
          for (int i = 0; i < n; ++i)
            *text += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
          *text += ";";
          return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
  }

  // Members are destroyed in reverse order, so session_ goes before dir_ removes the directory
  // holding its file.
  testing::TempDir dir_;
  std::string path_;
  std::shared_ptr<Session> session_;
};

TEST_F(EngineSql, ConcatenationReadsNullAsTheEmptyTextAtTheLevelOfPlusAndMinus) {
  // Null reads as '' inside ||, and '' is itself null, so only an all-null concatenation is null.
  // || shares the level of + and -, left to right, below * and /: "1 || 2 + 3" is ('1' || '2') + 3
  // = 15, "1 + 2 || 3" is '3' || '3' = "33", and "2 || 3 * 4" is '2' || '12'. Numbers become
  // Oracle's text, so 0.5 shows as ".5".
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
  // Each expression is selected from DUAL; the streamed text names the failing case.
  for (const auto& c : cases)
    EXPECT_EQ(Answer(std::string("SELECT ") + c.expression + " FROM DUAL"), c.oracle)
        << c.expression;
}

TEST_F(EngineSql, ConcatenationWithNullsInConditionsBindsAndBlocks) {
  // Only the null row passes, because NULL || 'x' is 'x'.
  EXPECT_EQ(Answer("SELECT COUNT(*) FROM T WHERE V || 'x' = 'x'"), "1");
  // 'k' || 'a' || 'k' is 'kak', so only the row with V null, N = 2, matches.
  EXPECT_EQ(Answer("SELECT N FROM T WHERE 'k' || V || 'k' = 'kk'"), "2");
  // 'a' || NULL stays 'a'; only NULL || NULL is null and turns into '-', so one row counts.
  EXPECT_EQ(Answer("SELECT COUNT(*) FROM T WHERE NVL(V || NULL, '-') = '-'"), "1");
  std::unique_ptr<Statement> s = session_->Prepare("SELECT :a || :b FROM DUAL");
  s->Bind(0, Value::Null());
  s->Bind(1, Value::Text("b"));
  s->Execute();
  EXPECT_EQ(s->Rows()[0][0].text, "b");
  // :a appears twice but is one bind, so the names are :r then :a: index 1 is :a and the out value
  // of :r is index 0.
  s = session_->Prepare("BEGIN :r := :a || NULL || :a; END;");
  s->Bind(1, Value::Text("x"));
  s->Execute();
  ASSERT_NE(s->OutValue(0), nullptr);
  EXPECT_EQ(s->OutValue(0)->text, "xx");
  // The same prepared block runs again with a new bind; with :a null every part is null, so :r
  // comes back null.
  s->Bind(1, Value::Null());
  s->Execute();
  ASSERT_NE(s->OutValue(0), nullptr);
  EXPECT_TRUE(s->OutValue(0)->IsNull());
  EXPECT_EQ(Answer("SELECT || 'a' FROM DUAL"), "ORA-00936: missing expression");
  // 300 parentheses go past the 255 levels the engine accepts, so the statement is refused with
  // ORA-03001.
  std::string deep = std::string(300, '(') + "'a' || NULL" + std::string(300, ')');
  EXPECT_EQ(Answer("SELECT " + deep + " FROM DUAL"),
            "ORA-03001: unimplemented feature: expressions nested more than 255 deep");
  EXPECT_EQ(Answer("SELECT 'a' || FROM DUAL"), "ORA-00936: missing expression");
}

TEST_F(EngineSql, ConcatenationIsDescribedAsTextAndSumsAsNumbers) {
  // Describing needs no execute. The top operator decides the type: column 1 ends in +, so NUMBER;
  // column 2 ends in ||, so VARCHAR2.
  std::unique_ptr<Statement> s =
      session_->Prepare("SELECT V || 'x', 1 || 2 + 3, 2 * 3 || 4 FROM T");
  ASSERT_EQ(s->Columns().size(), 3u);
  EXPECT_EQ(s->Columns()[0].type, kVarchar2);
  // VARCHAR2(10) joined with the one character of 'x' gives a size of 11.
  EXPECT_EQ(s->Columns()[0].size, 11);
  EXPECT_EQ(s->Columns()[1].type, kNumber);
  EXPECT_EQ(s->Columns()[2].type, kVarchar2);
}

TEST_F(EngineSql, StoredUnitsSucceedWithInformationWhenUserErrorsHoldRowsForThem) {
  // USER_ERRORS is made outside the engine with rows for the body of P and for the procedure
  // "Mixed"; a unit created while rows exist for its name and type succeeds with warning 24344.
  Sqlite(
      "CREATE TABLE USER_ERRORS(NAME VARCHAR2(128), TYPE VARCHAR2(12), SEQUENCE NUMBER, "
      "LINE NUMBER, POSITION NUMBER, TEXT VARCHAR2(4000));"
      "INSERT INTO USER_ERRORS VALUES('P', 'PACKAGE BODY', 1, 3, 7, 'PLS-00103: oops');"
      "INSERT INTO USER_ERRORS VALUES('Mixed', 'PROCEDURE', 1, 1, 1, 'PLS-00201');");
  const struct {
    const char* sql;
    int warning;
    const char* source;  // USER_SOURCE rows of the unit afterwards
  } cases[] = {
      {"CREATE OR REPLACE PACKAGE BODY scott.p IS\n  x NUMBER;\nEND;", 24344,
       "PACKAGE BODY scott.p IS\n|1;  x NUMBER;\n|2;END;|3;"},
      {"create or replace package p is end;", 0, "package p is end;|1;"},
      {"create procedure q as begin null; end;", 0, "procedure q as begin null; end;|1;"},
      {"CREATE PROCEDURE \"Mixed\" AS BEGIN NULL; END;", 24344,
       "PROCEDURE \"Mixed\" AS BEGIN NULL; END;|1;"},
      {"CREATE TRIGGER TR BEFORE INSERT ON T FOR EACH ROW BEGIN :new.N := 1; END;", 0,
       "TRIGGER TR BEFORE INSERT ON T FOR EACH ROW BEGIN :new.N := 1; END;|1;"},
  };
  // Each name is spliced inside the query's quotes, so the first two entries add a TYPE condition
  // that tells apart the package and the package body, both named P. Unquoted names are stored
  // upper-cased (q is found as Q); quoted "Mixed" keeps its case.
  const char* names[] = {"P' AND TYPE = 'PACKAGE BODY", "P' AND TYPE = 'PACKAGE", "Q", "Mixed",
                         "TR"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::unique_ptr<Statement> s = session_->Prepare(cases[i].sql);
    // :new inside the trigger body is not a bind of the CREATE statement.
    EXPECT_TRUE(s->BindNames().empty()) << cases[i].sql;
    s->Execute();
    EXPECT_EQ(s->Warning(), cases[i].warning) << cases[i].sql;
    // Each expected row is the unit's text from after CREATE [OR REPLACE], split at line ends and
    // numbered from 1, the schema prefix kept as written.
    EXPECT_EQ(Sqlite(std::string("SELECT TEXT, LINE FROM USER_SOURCE WHERE NAME = '") + names[i] +
                     "' ORDER BY LINE"),
              cases[i].source)
        << cases[i].sql;
  }
  // Oracle's namespaces: one name for a table, sequence, procedure,
  // function, package or type; a body or trigger beside them.
  EXPECT_EQ(Code("CREATE PROCEDURE Q AS BEGIN NULL; END;"), 955);
  // OR REPLACE does not replace a unit of another type under the same name: a function Q meets
  // procedure Q and fails with 955.
  EXPECT_EQ(Code("CREATE OR REPLACE FUNCTION Q RETURN NUMBER AS BEGIN RETURN 1; END;"), 955);
  EXPECT_EQ(Code("CREATE PROCEDURE T AS BEGIN NULL; END;"), 955);
  EXPECT_EQ(Code("CREATE OR REPLACE TRIGGER Q AFTER INSERT ON T BEGIN NULL; END;"), 0);
  EXPECT_EQ(Code("DROP PACKAGE P"), 0);
  // The count is by name alone, so dropping the package removes the rows of its body too.
  EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM USER_SOURCE WHERE NAME = 'P'"), "0;");
  // The missing name is reported upper-cased.
  EXPECT_EQ(Answer("DROP PROCEDURE nosuch"), "ORA-04043: object NOSUCH does not exist");
  // Creating a unit is DDL: it commits what was open.
  Run("INSERT INTO T VALUES('c', 3)");
  Run("CREATE OR REPLACE PROCEDURE Q AS BEGIN NULL; END;");
  session_->Rollback();
  // The row inserted before the CREATE was committed by it, so the rollback leaves three rows.
  EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM T"), "3;");
}

TEST_F(EngineSql, TheListingBlockAnswersWhatItWouldComputeOverUserErrors) {
  // USER_ERRORS starts empty; each case below refills it before running the block that
  // ErrorListingBlock() returns.
  Sqlite(
      "CREATE TABLE USER_ERRORS(NAME VARCHAR2(128), TYPE VARCHAR2(12), SEQUENCE NUMBER, "
      "LINE NUMBER, POSITION NUMBER, TEXT VARCHAR2(4000))");
  struct Error {
    int sequence;
    int line, position;
    const char* text;  // nullptr: NULL
  };
  // The cases expect each error in SEQUENCE order as "line/position" padded to 8 characters
  // (longer places are cut to 8), then the text, each line ending in '\r'. Continuation lines get
  // 10 blanks after their own leading blanks are dropped (tabs stay); empty lines vanish, while a
  // line of blanks keeps its 10. A null text gives only the padded place, and no rows leave :Res
  // null.
  const struct {
    const char* title;
    std::vector<Error> errors;
    const char* listing;  // nullptr: :Res stays null
  } cases[] = {
      {"no errors", {}, nullptr},
      {"one line",
       {{1, 1, 5, "PLS-00103: Encountered \"END\""}},
       "1/5     PLS-00103: Encountered \"END\"\r"},
      {"lines, an empty one, blanks before",
       {{1, 3, 12, "PL/SQL: Statement ignored\n  second line\n\nthird"}},
       "3/12    PL/SQL: Statement ignored\r          second line\r          third\r"},
      {"a line end at the end", {{1, 2, 1, "abc\n"}}, "2/1     abc\r"},
      {"a line end at the start", {{1, 2, 1, "\nabc"}}, "2/1               abc\r"},
      {"a line of blanks", {{1, 5, 1, "a\n   \nb"}}, "5/1     a\r          \r          b\r"},
      {"leading blanks, not tabs", {{1, 1, 1, "   x\n\ty"}}, "1/1     x\r          \ty\r"},
      {"CR LF line ends", {{1, 1, 1, "a\r\nb"}}, "1/1     a\r\r          b\r"},
      {"place longer than 8", {{1, 12345, 678, "x"}}, "12345/67x\r"},
      {"null text", {{1, 4, 2, nullptr}}, "4/2     "},
      {"by sequence", {{2, 9, 9, "second"}, {1, 1, 1, "first"}}, "1/1     first\r9/9     second\r"},
  };
  std::string block = ErrorListingBlock();
  for (const auto& c : cases) {
    // Rows of another type under the same name, and of the same type under another name, must both
    // be left out, so the block has to filter on name and type.
    Sqlite(
        "DELETE FROM USER_ERRORS;"
        "INSERT INTO USER_ERRORS VALUES('P', 'PACKAGE', 1, 1, 1, 'of another unit');"
        "INSERT INTO USER_ERRORS VALUES('Q', 'PACKAGE BODY', 1, 1, 1, 'of another unit')");
    for (const Error& e : c.errors)
      Sqlite("INSERT INTO USER_ERRORS VALUES('P', 'PACKAGE BODY', " + std::to_string(e.sequence) +
             ", " + std::to_string(e.line) + ", " + std::to_string(e.position) + ", " +
             (e.text ? "'" + std::string(e.text) + "'" : std::string("NULL")) + ")");
    std::unique_ptr<Statement> s = session_->Prepare(block);
    // :Res gets a value beforehand, so a null result shows that the block set it, not that it was
    // left unbound.
    s->Bind(static_cast<size_t>(s->BindIndex("Res")), Value::Text("ignored"));
    s->Bind(static_cast<size_t>(s->BindIndex("Name")), Value::Text("P"));
    s->Bind(static_cast<size_t>(s->BindIndex("Type")), Value::Text("PACKAGE BODY"));
    s->Execute();
    const Value* res = s->OutValue(static_cast<size_t>(s->BindIndex("Res")));
    ASSERT_NE(res, nullptr) << c.title;
    if (!c.listing) {
      EXPECT_TRUE(res->IsNull()) << c.title;
    } else {
      EXPECT_EQ(res->text, c.listing) << c.title;
    }
  }
  // The block is known by its words, not by its blanks or their case; any
  // other block with declarations stays refused.
  std::string lower;
  // Each '\r' becomes a line end and two blanks, everything else lower case. The binds are then
  // found by upper-case names, and the rows of the last case, "by sequence", are still in the
  // table.
  for (char ch : block)
    lower += ch == '\r' ? std::string("\n  ") : std::string(1, static_cast<char>(std::tolower(ch)));
  std::unique_ptr<Statement> s = session_->Prepare(lower);
  s->Bind(static_cast<size_t>(s->BindIndex("NAME")), Value::Text("P"));
  s->Bind(static_cast<size_t>(s->BindIndex("TYPE")), Value::Text("PACKAGE BODY"));
  s->Execute();
  const Value* res = s->OutValue(static_cast<size_t>(s->BindIndex("RES")));
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->text, "1/1     first\r9/9     second\r");
  // Adding a statement before the final "end;" changes the block's words, so it is no longer
  // recognized and fails with 3001.
  EXPECT_EQ(Code(block.substr(0, block.rfind("end;")) + "null; end;"), 3001);
}

TEST_F(EngineSql, SequencesGiveOneValuePerRowAndKeepThemThroughRollbacks) {
  // Before CREATE SEQUENCE the name is unknown: ORA-02289.
  EXPECT_EQ(Answer("SELECT S.NEXTVAL FROM DUAL"), "ORA-02289: sequence does not exist");
  Run("CREATE SEQUENCE S");
  // CURRVAL needs a NEXTVAL in this session first.
  EXPECT_EQ(Answer("SELECT S.CURRVAL FROM DUAL"),
            "ORA-08002: sequence S.CURRVAL is not yet defined in this session");
  EXPECT_EQ(Answer("SELECT S.NEXTVAL FROM DUAL"), "1");
  // Schema prefix, lower case and sys.dual all reach the same sequence, which hands out 2.
  EXPECT_EQ(Answer("SELECT scott.s.nextval FROM sys.dual"), "2");
  // All three references in one row share one value: 3.
  std::unique_ptr<Statement> row = Run("SELECT S.NEXTVAL, S.CURRVAL, S.NEXTVAL FROM DUAL");
  EXPECT_EQ(row->Columns()[0].type, kNumber);
  ASSERT_EQ(row->Rows().size(), 1u);
  for (const Value& v : row->Rows()[0])
    EXPECT_EQ(v.integer, 3);
  // INSERT ... VALUES, array iterations and blocks each take a new value.
  std::unique_ptr<Statement> insert = session_->Prepare("INSERT INTO T VALUES(:v, S.NEXTVAL)");
  for (const char* v : {"x", "y"}) {
    insert->Bind(0, Value::Text(v));
    insert->Execute();
  }
  std::unique_ptr<Statement> block =
      Run("BEGIN :a := S.NEXTVAL; SELECT S.CURRVAL INTO :b FROM DUAL; END;");
  EXPECT_EQ(ValueText(*block->OutValue(0), {}), "6");
  EXPECT_EQ(ValueText(*block->OutValue(1), {}), "6");
  // 4 + 5 = 9 confirms one value per inserted row.
  EXPECT_EQ(Answer("SELECT SUM(N) FROM T WHERE V IN ('x', 'y')"), "9");
  // A rollback takes back the rows, not the numbers; another session goes on.
  session_->Rollback();
  // The rollback removed the rows but the sequence goes on from 7.
  EXPECT_EQ(Answer("SELECT S.NEXTVAL FROM DUAL"), "7");
  std::shared_ptr<Session> other = Session::Logon(ServerSettings(), path_, "scott", "tiger");
  std::unique_ptr<Statement> next = Run("SELECT S.NEXTVAL FROM DUAL", {}, other.get());
  EXPECT_EQ(next->Rows()[0][0].integer, 8);
  // After 8 is handed out the stored row holds 9, an increment of 1, and no cycling.
  EXPECT_EQ(Sqlite("SELECT LAST_NUMBER, INCREMENT_BY, CYCLE_FLAG FROM USER_SEQUENCES"), "9|1|N;");
  // Where a row's one value has no meaning the stand-in refuses.
  EXPECT_EQ(Answer("SELECT S.NEXTVAL FROM T"),
            "ORA-03001: unimplemented feature: sequence numbers outside SELECT ... FROM DUAL and "
            "INSERT ... VALUES");
  EXPECT_EQ(Code("UPDATE T SET N = S.NEXTVAL"), 3001);
  EXPECT_EQ(Code("DROP SEQUENCE S"), 0);
  // The second drop finds no sequence: 2289.
  EXPECT_EQ(Code("DROP SEQUENCE S"), 2289);
}

TEST_F(EngineSql, SequenceOptionsBoundAndCycleTheValues) {
  // Expected results: a descending sequence defaults to MAXVALUE -1, so INCREMENT BY -1 gives -1,
  // -2, ... and MINVALUE 5 crosses that bound (4004). 10, 8, 6 then 4 falls under MINVALUE 5 and
  // each later call fails with 8004; CYCLE wraps 3 back to 1. START WITH 0 is under the default
  // minimum (4006), 10 over MAXVALUE 9 (4008), and T already names a table (955).
  const struct {
    const char* create;
    const char* values;  // five NEXTVALs, "E<code>" for an error
  } cases[] = {
      {"CREATE SEQUENCE S INCREMENT BY 10 START WITH 5", "5 15 25 35 45"},
      {"CREATE SEQUENCE S INCREMENT BY -2 START WITH 10 MINVALUE 5 MAXVALUE 10",
       "10 8 6 E8004 E8004"},
      {"CREATE SEQUENCE S INCREMENT BY -2 START WITH 10 MINVALUE 5", "E4004"},
      {"CREATE SEQUENCE S MAXVALUE 3 CYCLE NOCACHE ORDER", "1 2 3 1 2"},
      {"CREATE SEQUENCE S MINVALUE -1 MAXVALUE 1 START WITH 1 INCREMENT BY -1 CYCLE", "1 0 -1 1 0"},
      {"CREATE SEQUENCE S INCREMENT BY -1", "-1 -2 -3 -4 -5"},
      {"CREATE SEQUENCE S INCREMENT BY 0", "E4002"},
      {"CREATE SEQUENCE S MINVALUE 5 MAXVALUE 5", "E4004"},
      {"CREATE SEQUENCE S START WITH 0", "E4006"},
      {"CREATE SEQUENCE S MAXVALUE 9 START WITH 10", "E4008"},
      {"CREATE SEQUENCE S KEEP", "E3001"},
      {"CREATE SEQUENCE S MAXVALUE 99999999999999999999", "E3001"},
      {"CREATE SEQUENCE T", "E955"},
  };
  for (const auto& c : cases) {
    // The raw delete clears the previous case's S without DROP SEQUENCE.
    Sqlite("DELETE FROM USER_SEQUENCES");
    std::string got;
    int code = Code(c.create);
    if (code) {
      got = "E" + std::to_string(code);
    } else {
      for (int i = 0; i < 5; ++i) {
        std::string v = Answer("SELECT S.NEXTVAL FROM DUAL");
        // The five characters after "ORA-" become the code, leading zeros dropped: "ORA-08004"
        // gives "E8004".
        got += (i ? " " : "") +
               (v.rfind("ORA-", 0) == 0 ? "E" + std::to_string(std::stoi(v.substr(4, 5))) : v);
      }
    }
    EXPECT_EQ(got, c.values) << c.create;
  }
}

TEST_F(EngineSql, ReturningIntoGivesTheRowsValuesToTheBinds) {
  std::unique_ptr<Statement> s =
      Run("INSERT INTO T(V, N) VALUES(:v, 5) RETURNING N, V, ROWID INTO :n, :rv, :r",
          {Value::Text("x")});
  EXPECT_EQ(s->RowsProcessed(), 1u);
  ASSERT_NE(s->OutValue(1), nullptr);
  EXPECT_EQ(s->OutValue(1)->integer, 5);
  EXPECT_EQ(s->OutValue(2)->text, "x");
  std::string rowid = s->OutValue(3)->text;
  // The inserted row is T's third, and its ROWID comes back as an 18-character text.
  EXPECT_EQ(rowid, "000000000000000003");
  // The ROWID text finds the row again, through the rowid's own index.
  s = Run("SELECT ROWID, T.* FROM T WHERE ROWID = :r", {Value::Text(rowid)});
  EXPECT_EQ(s->Columns()[0].type, kRowid);
  // ROWID is described as its own type, 18 characters wide, the length of the text above.
  EXPECT_EQ(s->Columns()[0].size, 18);
  ASSERT_EQ(s->Rows().size(), 1u);
  EXPECT_EQ(s->Rows()[0][0].text, rowid);
  EXPECT_EQ(s->Rows()[0][1].text, "x");
  s = Run("UPDATE T SET N = N + 10 WHERE V = 'a' RETURNING N INTO :n");
  // Row 'a' had N = 1, so the returned value is 11.
  EXPECT_EQ(s->OutValue(0)->integer, 11);
  s = Run("DELETE FROM T WHERE V = 'none' RETURNING N INTO :n");
  ASSERT_NE(s->OutValue(0), nullptr);
  // No row matched, yet the out bind is set, to null.
  EXPECT_TRUE(s->OutValue(0)->IsNull());
  // More than one row for one value: the statement is undone.
  EXPECT_EQ(Answer("UPDATE T SET N = 0 RETURNING N INTO :n"),
            "ORA-01422: exact fetch returns more than requested number of rows");
  // The failing update was undone, so no row was left with N = 0.
  EXPECT_EQ(Answer("SELECT COUNT(*) FROM T WHERE N = 0"), "0");
  s = Run("BEGIN UPDATE T SET V = 'b' WHERE N = 2 RETURNING V INTO :v; END;");
  EXPECT_EQ(s->OutValue(0)->text, "b");
  // Two INTO binds for one returned column: 947.
  EXPECT_EQ(Code("INSERT INTO T VALUES('z', 1) RETURNING N INTO :a, :b"), 947);
  // RETURNING without INTO: 925.
  EXPECT_EQ(Code("INSERT INTO T VALUES('z', 1) RETURNING N"), 925);
}

TEST_F(EngineSql, ABlockOpensACursorThatIsHandedOverExecuted) {
  std::unique_ptr<Statement> block =
      session_->Prepare("begin open :C for SELECT V, N FROM T WHERE N >= :low ORDER BY N; end;");
  ASSERT_EQ(block->BindNames(), (std::vector<std::string>{"C", "LOW"}));
  block->Bind(1, Value::Integer(1));
  block->Execute();
  // TakeCursor hands over the executed query once; the second call gets nullptr.
  std::unique_ptr<Statement> cursor = block->TakeCursor(0);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(block->TakeCursor(0), nullptr);
  ASSERT_EQ(cursor->Columns().size(), 2u);
  EXPECT_EQ(cursor->Columns()[1].type, kNumber);
  ASSERT_EQ(cursor->Rows().size(), 2u);
  EXPECT_EQ(cursor->Rows()[0][0].text, "a");
  // ORDER BY N puts 'a' (N = 1) first and the null V (N = 2) second.
  EXPECT_TRUE(cursor->Rows()[1][0].IsNull());
  // An error in the cursor's query surfaces when the block executes: 904.
  EXPECT_EQ(Code("BEGIN OPEN :c FOR SELECT NOSUCH FROM T; END;"), 904);
  // Opening a cursor for a text bind is not supported: 3001.
  EXPECT_EQ(Code("BEGIN OPEN :c FOR :text; END;"), 3001);
}

}  // namespace
}  // namespace calvora::standin
