// The listing of compilation errors, read from USER_ERRORS of the stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "dataaccess/ora/OraSQL.h"
#include "dataaccess/ora/OraSession.h"
#include "dataaccess/sql/CompileErrors.h"
#include "testing/StandIn.h"
#include "testing/Transport.h"

namespace calvora {
namespace {

using testing::TStandInDatabase;
using testing::TTransport;
using testing::TTransportKind;

// An empty type marks text that is not a create of a stored unit, and ReadStoredUnit then returns
// false. Otherwise the name loses its schema prefix and is upper-cased: "scott.Point" gives POINT.
TEST(ReadStoredUnit, TypeAndNameOfACreate) {
  struct Case {
    const char* text;
    const char* type;
    const char* name;
  };
  const Case cases[] = {
      {"create procedure p is begin null; end;", "PROCEDURE", "P"},
      {"CREATE OR REPLACE PACKAGE BODY S.P IS END;", "PACKAGE BODY", "P"},
      {"CREATE PACKAGE Pk AS END;", "PACKAGE", "PK"},
      {"create or replace function f return number is begin return 1; end;", "FUNCTION", "F"},
      {"CREATE TRIGGER T BEFORE INSERT ON X BEGIN NULL; END;", "TRIGGER", "T"},
      {"CREATE TYPE scott.Point AS OBJECT (X NUMBER)", "TYPE", "POINT"},
      {"CREATE TABLE T(A NUMBER)", "", ""},
      {"CREATE OR PROCEDURE P", "", ""},
      {"ALTER PROCEDURE P COMPILE", "", ""},
      {"-- note\nCREATE PROCEDURE P", "", ""},  // the comment is the first token
  };
  for (const Case& c : cases) {
    std::string type, name;
    // The result must be true exactly when a type is expected, and the cases without one also
    // check that type and name stay empty.
    EXPECT_EQ(ReadStoredUnit(c.text, type, name), *c.type != 0) << c.text;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(name, c.name) << c.text;
  }
}

// The block must begin with the cursor over Line, Position and Text, close two loops and the
// block, and break lines only with carriage returns, 33 of them.
TEST(CompileErrorsBlock, IsTheListingBlockJoinedByCarriageReturns) {
  const std::string& block = CompileErrorsBlock();
  EXPECT_EQ(block.rfind("declare\rCURSOR Cur IS\rSELECT Line,Position,Text\r", 0), 0u);
  const std::string end = "end loop;\rend loop;\rend;";
  EXPECT_EQ(block.substr(block.size() - end.size()), end);
  EXPECT_EQ(std::count(block.begin(), block.end(), '\r'), 33);
  EXPECT_EQ(block.find('\n'), std::string::npos);
}

// Each test runs once per transport kind. The fixture fills USER_ERRORS with two rows for package
// body P, the second with two newlines inside its text, then attaches the session to the transport
// and connects it.
class CompileErrorsTest : public ::testing::TestWithParam<TTransportKind> {
 protected:
  // transport_ is built from db_, which is declared before it and so already exists; session_ is
  // declared after both and is attached only in the body.
  CompileErrorsTest() : transport_(GetParam(), db_) {
    db_.Exec(
        "CREATE TABLE USER_ERRORS(NAME TEXT, TYPE TEXT, SEQUENCE INTEGER, LINE INTEGER,"
        " POSITION INTEGER, TEXT TEXT);"
        "INSERT INTO USER_ERRORS VALUES('P', 'PACKAGE BODY', 1, 3, 5,"
        " 'PLS-00103: Encountered the symbol \"END\"');"
        "INSERT INTO USER_ERRORS VALUES('P', 'PACKAGE BODY', 2, 12, 1,"
        " 'PL/SQL: Statement ignored' || char(10) || char(10) || '  second line');");
    transport_.Attach(session_);
    session_.Connect();
  }
  TStandInDatabase db_;
  TTransport transport_;
  TOraSession session_;
};

// Each row becomes "line/position" padded to eight columns and then its text, so "3/5" takes five
// spaces and "12/1" four. The empty line between the second row's parts is dropped, and its
// continuation gets eight more spaces before its own two.
const char* const kListing =
    "3/5     PLS-00103: Encountered the symbol \"END\"\r"
    "12/1    PL/SQL: Statement ignored\r"
    "          second line\r";

// The create names S.P. The raised error must carry code 24344 and, as its message, the listing of
// P's rows.
TEST_P(CompileErrorsTest, ACreateWithErrorsFailsWithTheirListing) {
  TOraSQL sql;
  sql.SetSession(&session_);
  sql.SetSQL("CREATE OR REPLACE PACKAGE BODY S.P IS\nBEGIN\n  x := ;\nEND;");
  try {
    sql.Execute();
    FAIL() << "no error";
  } catch (const EOraError& e) {
    EXPECT_EQ(e.ErrorCode(), 24344);
    EXPECT_EQ(e.Message(), kListing);
  }
}

// The procedure P matches no row because both rows have type PACKAGE BODY, so it gets "No errors".
// Text that is not a create gets an empty string.
TEST_P(CompileErrorsTest, AUnitWithoutRowsHasNoErrors) {
  EXPECT_EQ(session_.ListCompileErrors("create procedure p is begin null; end;"), "No errors");
  EXPECT_EQ(session_.ListCompileErrors("CREATE PACKAGE BODY P IS END;"), kListing);
  EXPECT_EQ(session_.ListCompileErrors("SELECT 1 FROM DUAL"), "");
}

// The first statement makes the session create a child TOraSQL, which takes the session's Debug
// setting. The transport then fails during the listing, and the child must still have Debug on
// after the error leaves ListCompileErrors.
TEST_P(CompileErrorsTest, DebugOfTheServiceObjectIsRestoredAfterAFailure) {
  session_.SetDebug(true);
  session_.ExecSQL("begin :Result := 'x'; end;");  // makes the service object
  auto* service = session_.findChild<TOraSQL*>();
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(service->Debug());
  transport_.FailAfter(1, 3113);
  EXPECT_THROW(session_.ListCompileErrors("CREATE PACKAGE BODY P IS END;"), EOraError);
  EXPECT_TRUE(service->Debug());
}

INSTANTIATE_TEST_SUITE_P(Transports, CompileErrorsTest,
                         ::testing::Values(TTransportKind::kStandIn, TTransportKind::kNet),
                         [](const auto& info) {
                           // Gives each instance a readable suffix in the test names.
                           return info.param == TTransportKind::kNet ? "Net" : "StandIn";
                         });

}  // namespace
}  // namespace calvora
