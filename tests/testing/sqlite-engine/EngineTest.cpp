// The engine's own API, as a second front end (a network test server) will
// use it, and its number and date texts. The NUMBER bytes of the stand-in
// are checked against the network transport's independent conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "dataaccess/net/OraNumber.h"
#include "testing/TempDir.h"
#include "testing/sqlite-engine/NumberBytes.h"
#include "testing/sqlite-engine/Engine.h"

#include <sqlite3.h>

namespace calvora::standin {
namespace {

void RunSqlite(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(StandInDecimal, TextsBecomeCanonicalDecimals) {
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
  EXPECT_EQ(OracleNumberText("0.5"), ".5");
  EXPECT_EQ(OracleNumberText("-0.5"), "-.5");
  EXPECT_EQ(DecimalOf(0.1), "0.1");
}

TEST(StandInNumberBytes, AgreeWithTheTransportsConversion) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> ints(INT32_MIN, INT32_MAX);
  std::uniform_real_distribution<double> exponents(-40, 40);
  for (int i = 0; i < 5000; ++i) {
    int32_t n = ints(random);
    std::string bytes = IntToNumber(n);
    ASSERT_EQ(EncodeNumber(std::to_string(n)), bytes) << n;
    ASSERT_EQ(DecodeNumber(bytes), std::to_string(n)) << n;
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", (i % 2 ? -1 : 1) * std::pow(10.0, exponents(random)));
    double d = std::strtod(text, nullptr);
    std::string decimal = DecimalOf(d);
    ASSERT_EQ(EncodeNumber(decimal), DoubleToNumber(d)) << decimal;
    ASSERT_EQ(DecimalToDouble(DecodeNumber(EncodeNumber(decimal))), d) << decimal;
  }
  EXPECT_EQ(EncodeNumber("0"), "\x80");
  // More than 40 digits round in the 20th base-100 digit.
  EXPECT_EQ(DecodeNumber(EncodeNumber("1234567890123456789012345678901234567890.6")),
            "1234567890123456789012345678901234567891");
  std::string huge;
  ASSERT_TRUE(CanonicalDecimal("1e126", huge));
  EXPECT_THROW(EncodeNumber(huge), EngineError);
}

TEST(StandInDates, FormatAndParseWithOracleModels) {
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
    OraDate back = ParseDate(c.text, c.format);
    EXPECT_EQ(FormatDate(back, c.format), c.text) << c.format;
  }
  EXPECT_THROW(FormatDate(d, "QQ"), EngineError);
  EXPECT_THROW(ParseDate("30-FEB-24", "DD-MON-RR"), EngineError);
  // A quoted literal of the model must be in the text, not skipped past its end.
  EXPECT_THROW(ParseDate("", "\"xy\"AM"), EngineError);
  OraDate stored;
  EXPECT_TRUE(ParseStoredDate("2024-02-29", stored));
  EXPECT_FALSE(ParseStoredDate("2023-02-29 00:00:00", stored));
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
  settings.databases = "e=" + path;
  std::shared_ptr<Session> session = Session::Logon(settings, "E", "scott", "tiger");
  std::unique_ptr<Statement> query = session->Prepare("SELECT K, D FROM T WHERE K = :k");
  ASSERT_EQ(query->BindNames(), std::vector<std::string>{"K"});
  ASSERT_EQ(query->Columns().size(), 2u);
  EXPECT_EQ(query->Columns()[1].type, kDate);
  query->Bind(0, Value::Decimal("1"));
  query->Execute();
  ASSERT_EQ(query->Rows().size(), 1u);
  EXPECT_EQ(query->Rows()[0][0].kind, Value::kInteger);
  EXPECT_EQ(query->Rows()[0][1].kind, Value::kDate);
  EXPECT_EQ(query->Rows()[0][1].date.second, 5);

  std::unique_ptr<Statement> block =
      session->Prepare("BEGIN UPDATE T SET K = K + :d; SELECT K INTO :k FROM T; END;");
  block->Bind(static_cast<size_t>(block->BindIndex(":D")), Value::Integer(41));
  block->Execute();
  ASSERT_NE(block->OutValue(static_cast<size_t>(block->BindIndex("k"))), nullptr);
  EXPECT_EQ(block->OutValue(static_cast<size_t>(block->BindIndex("k")))->integer, 42);
  EXPECT_TRUE(session->InTransaction());
  session->Rollback();
  EXPECT_FALSE(session->InTransaction());
  session->Logoff();
  EXPECT_THROW(session->Prepare("SELECT 1 FROM DUAL"), EngineError);
}

}  // namespace
}  // namespace calvora::standin
