// The session against a real Oracle server, when CALVORA_TEST_ORACLE holds
// a connect string (USER/PASSWORD@SERVER) and a client library can be found
// the usual way (ORACLE_HOME or the loader's path). Skipped otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dataaccess/ora/OCIConnection.h"
#include "dataaccess/ora/OraSession.h"

namespace calvora {
namespace {

class RealOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* connect = std::getenv("CALVORA_TEST_ORACLE");
    if (!connect || !*connect)
      GTEST_SKIP() << "CALVORA_TEST_ORACLE is not set: no Oracle server to run against";
    UnloadOCI();
    session_.SetConnectPrompt(false);
    session_.SetConnectString(connect);
  }
  void TearDown() override {
    if (session_.Connected()) session_.Disconnect();
    UnloadOCI();
  }

  TOraSession session_;
};

TEST_F(RealOracleTest, ConnectsAndReadsTheServerVersion) {
  session_.Options().SetCharLength(0);
  session_.Connect();
  EXPECT_FALSE(session_.ServerVersion().empty());
  EXPECT_GE(session_.Connection().CharLength(), 1);
  EXPECT_FALSE(session_.Connection().Nls(TOCIConnection::nlsDateFormat).value.empty());
}

TEST_F(RealOracleTest, ABlockReturnsItsResult) {
  session_.Connect();
  EXPECT_EQ(
      session_.ExecSQL("begin :Result := 'x' || :P; end;", {TVariant(), TVariant::String("y")})
          .AsString(),
      "xy");
}

TEST_F(RealOracleTest, TransactionsOpenAndEnd) {
  session_.Connect();
  session_.StartTransaction();
  EXPECT_TRUE(session_.InTransaction());
  session_.Savepoint("CALVORA_TEST");
  session_.RollbackToSavepoint("CALVORA_TEST");
  session_.Rollback();
  EXPECT_FALSE(session_.InTransaction());
}

}  // namespace
}  // namespace calvora
