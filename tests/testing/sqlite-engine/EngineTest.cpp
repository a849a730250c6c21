// The engine's own API, as a second front end (a network test server) will
// use it, and its number and date texts. The NUMBER bytes of the stand-in
// are checked against the network transport's independent conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "dataaccess/net/OraNumber.h"
#include "testing/TempDir.h"
#include "testing/sqlite-engine/Engine.h"
#include "testing/sqlite-engine/NumberBytes.h"

#include <sqlite3.h>

namespace calvora::standin {
namespace {

// ASSERT in a void helper returns from the helper only; the caller goes on, but the test is marked
// failed.
void RunSqlite(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(StandInDecimal, TextsBecomeCanonicalDecimals) {
  // Canonical form drops blanks, '+', leading zeros and trailing fraction zeros, applies
  // exponents, and writes -0 as 0. A trailing 'e', inner blanks, a second point or an empty text
  // are not numbers.
  const struct {
    const char* text;
    const char* canonical;  // nullptr: not a number
  } cases[] = {
      {"123", "123"},    {" +0042 ", "42"},    {"-0.50", "-0.5"},  {".5", "0.5"},
      {"1.5E3", "1500"}, {"-12e-3", "-0.012"}, {"0.000", "0"},     {"-0", "0"},
      {"1e", nullptr},   {"abc", nullptr},     {"1.2.3", nullptr}, {"", nullptr},
      {"12 3", nullptr},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(CanonicalDecimal(c.text, out), c.canonical != nullptr) << c.text;
    if (c.canonical) {
      EXPECT_EQ(out, c.canonical) << c.text;
    }
  }
  // Oracle's number text drops the zero before the point.
  EXPECT_EQ(OracleNumberText("0.5"), ".5");
  EXPECT_EQ(OracleNumberText("-0.5"), "-.5");
  // A double is written with the fewest digits that read back as it, so 0.1 gives "0.1".
  EXPECT_EQ(DecimalOf(0.1), "0.1");
}

TEST(StandInNumberBytes, AgreeWithTheTransportsConversion) {
  // A fixed seed makes every run check the same 5000 values.
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> ints(INT32_MIN, INT32_MAX);
  std::uniform_real_distribution<double> exponents(-40, 40);
  for (int i = 0; i < 5000; ++i) {
    int32_t n = ints(random);
    std::string bytes = IntToNumber(n);
    ASSERT_EQ(EncodeNumber(std::to_string(n)), bytes) << n;
    ASSERT_EQ(DecodeNumber(bytes), std::to_string(n)) << n;
    char text[40];
    // 15 significant digits survive strtod, so each text names exactly one double, between 1e-40
    // and 1e40 in size, with the sign alternating.
    std::snprintf(text, sizeof text, "%.15g", (i % 2 ? -1 : 1) * std::pow(10.0, exponents(random)));
    double d = std::strtod(text, nullptr);
    std::string decimal = DecimalOf(d);
    // The text route and the transport's double route must give the same bytes, and decoding must
    // read back the same double.
    ASSERT_EQ(EncodeNumber(decimal), DoubleToNumber(d)) << decimal;
    ASSERT_EQ(DecimalToDouble(DecodeNumber(EncodeNumber(decimal))), d) << decimal;
  }
  EXPECT_EQ(EncodeNumber("0"), "\x80");
  // More than 40 digits round in the 20th base-100 digit.
  EXPECT_EQ(DecodeNumber(EncodeNumber("1234567890123456789012345678901234567890.6")),
            "1234567890123456789012345678901234567891");
  std::string huge;
  ASSERT_TRUE(CanonicalDecimal("1e126", huge));
  // 1e126 is a valid decimal but beyond what the bytes can hold, so encoding throws.
  EXPECT_THROW(EncodeNumber(huge), EngineError);
}

TEST(StandInDates, FormatAndParseWithOracleModels) {
  // 29 February 2024 is a Thursday in a leap year.
  OraDate d{2024, 2, 29, 13, 45, 7, 0};
  const struct {
    const char* format;
    const char* text;
  } cases[] = {
      {"DD-MON-RR", "29-FEB-24"},
      {"YYYY-MM-DD HH24:MI:SS", "2024-02-29 13:45:07"},
      {"DD.MM.YYYY HH:MI AM", "29.02.2024 01:45 PM"},
      {"Dy DD Month YYYY", "Thu 29 February  2024"},
      {"\"day\" DD", "day 29"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDate(d, c.format), c.text) << c.format;
    // Each text parses back to a date that formats into the same text.
    OraDate back = ParseDate(c.text, c.format);
    EXPECT_EQ(FormatDate(back, c.format), c.text) << c.format;
  }
  EXPECT_THROW(FormatDate(d, "QQ"), EngineError);
  // February has no 30th, so parsing throws.
  EXPECT_THROW(ParseDate("30-FEB-24", "DD-MON-RR"), EngineError);
  // A quoted literal of the model must be in the text, not skipped past its end.
  EXPECT_THROW(ParseDate("", "\"xy\"AM"), EngineError);
  OraDate stored;
  EXPECT_TRUE(ParseStoredDate("2024-02-29", stored));
  // 2023 is no leap year, so this date is rejected.
  EXPECT_FALSE(ParseStoredDate("2023-02-29 00:00:00", stored));
  // SQLite's form, zero-padded, the fraction without its trailing zeros.
  const struct {
    OraDate date;
    bool withFraction;
    const char* text;
  } storedCases[] = {
      {d, false, "2024-02-29 13:45:07"},
      {{1, 1, 2, 3, 4, 5, 0}, false, "0001-01-02 03:04:05"},
      {{9999, 12, 31, 23, 59, 59, 500000000}, true, "9999-12-31 23:59:59.5"},
      {{9999, 12, 31, 23, 59, 59, 500000000}, false, "9999-12-31 23:59:59"},
      {{2000, 1, 1, 0, 0, 0, 123}, true, "2000-01-01 00:00:00.000000123"},
  };
  for (const auto& c : storedCases) {
    EXPECT_EQ(StoredDateText(c.date, c.withFraction), c.text);
    // Every stored text parses back and formats the same again.
    ASSERT_TRUE(ParseStoredDate(c.text, stored)) << c.text;
    EXPECT_EQ(StoredDateText(stored, c.withFraction), c.text);
  }
}

TEST(StandInEngine, SessionsRunStatementsInOracleTerms) {
  testing::TempDir dir;
  std::string path = (dir / "e.db").string();
  RunSqlite(path,
            "CREATE TABLE ACCOUNTS(USERNAME TEXT PRIMARY KEY, PASSWORD TEXT);"
            "INSERT INTO ACCOUNTS VALUES('Scott', 'tiger');"
            "CREATE TABLE T(K NUMBER(9), D DATE);"
            "INSERT INTO T VALUES(1, '2024-01-02 03:04:05');");
  ServerSettings settings;
  // The database is reached by the name before '=', and logon finds it by "E" and the user 'Scott'
  // by "scott", so neither needs its case to match.
  settings.databases = "e=" + path;
  std::shared_ptr<Session> session = Session::Logon(settings, "E", "scott", "tiger");
  std::unique_ptr<Statement> query = session->Prepare("SELECT K, D FROM T WHERE K = :k");
  ASSERT_EQ(query->BindNames(), std::vector<std::string>{"K"});
  ASSERT_EQ(query->Columns().size(), 2u);
  EXPECT_EQ(query->Columns()[1].type, kDate);
  // A decimal bind of "1" matches the integer key.
  query->Bind(0, Value::Decimal("1"));
  query->Execute();
  ASSERT_EQ(query->Rows().size(), 1u);
  EXPECT_EQ(query->Rows()[0][0].kind, Value::kInteger);
  EXPECT_EQ(query->Rows()[0][1].kind, Value::kDate);
  EXPECT_EQ(query->Rows()[0][1].date.second, 5);

  std::unique_ptr<Statement> block =
      session->Prepare("BEGIN UPDATE T SET K = K + :d; SELECT K INTO :k FROM T; END;");
  // BindIndex takes a name with or without ':' and in either case.
  block->Bind(static_cast<size_t>(block->BindIndex(":D")), Value::Integer(41));
  block->Execute();
  ASSERT_NE(block->OutValue(static_cast<size_t>(block->BindIndex("k"))), nullptr);
  // K was 1, and adding 41 gives 42.
  EXPECT_EQ(block->OutValue(static_cast<size_t>(block->BindIndex("k")))->integer, 42);
  // The block's update leaves a transaction open until Rollback.
  EXPECT_TRUE(session->InTransaction());
  session->Rollback();
  EXPECT_FALSE(session->InTransaction());
  session->Logoff();
  // After Logoff the session refuses new statements.
  EXPECT_THROW(session->Prepare("SELECT 1 FROM DUAL"), EngineError);
}

// Streamed rows: what an open query shows, whatever happens around it.
class StandInStreamedRows : public ::testing::Test {
 protected:
  // Only ACCOUNTS is made here; Fill makes T for each case.
  void SetUp() override {
    path_ = (dir_ / "s.db").string();
    RunSqlite(path_,
              "CREATE TABLE ACCOUNTS(USERNAME TEXT PRIMARY KEY, PASSWORD TEXT);"
              "INSERT INTO ACCOUNTS VALUES('scott', 'tiger');");
  }
  // T(K, V) with the keys 1 to 60, made afresh; K of row |bad| is a text
  // that reads as no number.
  void Fill(int bad = 0) {
    // A recursive WITH makes keys 1 to 60 with V 'row1' to 'row60'. With |bad| 0 the UPDATE
    // matches no key, as they start at 1.
    std::string sql =
        "DROP TABLE IF EXISTS T; CREATE TABLE T(K NUMBER(9), V VARCHAR2(10));"
        "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 60) "
        "INSERT INTO T SELECT k, 'row' || k FROM n;"
        "UPDATE T SET K = 'abc' WHERE K = " +
        std::to_string(bad) + ";";
    RunSqlite(path_, sql.c_str());
  }
  // Default settings, so the session opens the file by its path.
  std::shared_ptr<Session> Logon() { return Session::Logon({}, path_, "scott", "tiger"); }
  static void Run(Session& session, const char* sql) { session.Prepare(sql)->Execute(); }

  // The keys of the rows fetched.
  struct Keys : Statement::RowSink {
    std::vector<int64_t> keys;
    // Only the first column's integer is kept; the text argument is ignored.
    void Take(const ValueView* values, std::string_view) override {
      keys.push_back(values[0].integer);
    }
  };
  // Both ends are included: Range(1, 3) is 1, 2, 3.
  static std::vector<int64_t> Range(int64_t from, int64_t to) {
    std::vector<int64_t> r;
    for (int64_t k = from; k <= to; ++k)
      r.push_back(k);
    return r;
  }

  testing::TempDir dir_;
  std::string path_;
};

TEST_F(StandInStreamedRows, AnOpenQueryShowsTheRowsOfItsExecute) {
  using Action = void (*)(Session & own, Session & other);
  // Each case fetches ten rows, runs |after|, then fetches the rest; |last| is the key of the
  // final row shown.
  const struct {
    const char* what;
    Action before;  // nullptr: nothing
    Action after;   // once ten rows are fetched
    int64_t last;   // the last key the query shows
  } cases[] = {
      {"an update of its session", nullptr,
       [](Session& own, Session&) { Run(own, "UPDATE T SET K = K + 1000"); }, 60},
      {"a committed delete of its session", nullptr,
       [](Session& own, Session&) {
         Run(own, "DELETE FROM T");
         own.Commit();
       },
       60},
      {"a table dropped by its session", nullptr,
       [](Session& own, Session&) { Run(own, "DROP TABLE T"); }, 60},
      {"the rollback of a delete it saw",
       [](Session& own, Session&) { Run(own, "DELETE FROM T WHERE K > 50"); },
       [](Session& own, Session&) { own.Rollback(); }, 50},
      // Another session neither waits for the query nor changes what it shows.
      {"an update committed by another session", nullptr,
       [](Session&, Session& other) {
         Run(other, "UPDATE T SET K = K + 1000");
         other.Commit();
       },
       60},
      {"a table dropped by another session", nullptr,
       [](Session&, Session& other) { Run(other, "DROP TABLE T"); }, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fill();
    std::shared_ptr<Session> own = Logon(), other = Logon();
    if (c.before) c.before(*own, *other);
    std::unique_ptr<Statement> query = own->Prepare("SELECT K FROM T");
    // Execute(true) streams rows, fetched on demand instead of all at once.
    query->Execute(true);
    Keys fetched;
    EXPECT_EQ(query->FetchRows(10, fetched), 10u);
    try {
      c.after(*own, *other);
    } catch (const EngineError& e) {
      ADD_FAILURE() << e.what();
    }
    // The second fetch asks for more than remain, so it returns the last - 10 rows still owed.
    EXPECT_EQ(query->FetchRows(100, fetched), static_cast<size_t>(c.last - 10));
    EXPECT_EQ(fetched.keys, Range(1, c.last));
    // After the last row the query reports no more rows.
    EXPECT_FALSE(query->MoreRows());
  }
}

// Row 30 holds 'abc' as its key: 25 rows fetch cleanly, the next fetch adds 26 to 29 and then
// throws 1722 at row 30, and any later fetch throws 1002.
TEST_F(StandInStreamedRows, ARowThatFailsToReadFailsTheFetchThatReachesIt) {
  // Read as they are fetched or held in memory because the session wrote:
  // the rows before the bad one come, then its error, then no more rows.
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "streamed");
    Fill(30);
    std::shared_ptr<Session> session = Logon();
    std::unique_ptr<Statement> query = session->Prepare("SELECT K FROM T");
    query->Execute(true);
    Keys fetched;
    EXPECT_EQ(query->FetchRows(25, fetched), 25u);
    // The session's own write before the second fetch gives the held case.
    if (held) Run(*session, "UPDATE T SET V = 'x'");
    try {
      query->FetchRows(25, fetched);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.Code(), 1722);
    }
    EXPECT_EQ(fetched.keys, Range(1, 29));
    try {
      query->FetchRows(25, fetched);
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.Code(), 1002);
    }
    // A new execute starts over.
    query->Execute(true);
    fetched.keys.clear();
    EXPECT_EQ(query->FetchRows(29, fetched), 29u);
  }
}

// An open streamed query holds SQLite's read lock until its last row is fetched or CloseRows runs.
TEST_F(StandInStreamedRows, TheLastRowOrClosingLetsGoOfTheDatabase) {
  Fill();
  std::shared_ptr<Session> session = Logon();
  std::unique_ptr<Statement> query = session->Prepare("SELECT K FROM T");
  // A connection outside the engine, as another process has: it does not
  // wait, and nothing asks the query to let go.
  sqlite3* outside = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &outside), SQLITE_OK);
  auto write = [&] {
    return sqlite3_exec(outside, "UPDATE T SET V = 'y'", nullptr, nullptr, nullptr);
  };
  Keys fetched;
  query->Execute(true);
  query->FetchRows(10, fetched);
  // The outside connection waits for no lock, so it gets SQLITE_BUSY at once.
  EXPECT_EQ(write(), SQLITE_BUSY);  // an open query holds the database's read lock
  query->CloseRows();
  EXPECT_EQ(write(), SQLITE_OK);
  // After CloseRows the query gives no rows until executed again.
  EXPECT_EQ(query->FetchRows(10, fetched), 0u);
  query->Execute(true);
  // Fetching past the 60th row ends the query, which lets go of the lock, so the write succeeds.
  EXPECT_EQ(query->FetchRows(100, fetched), 60u);
  EXPECT_EQ(write(), SQLITE_OK);
  sqlite3_close(outside);
}

}  // namespace
}  // namespace calvora::standin
