#include <gtest/gtest.h>

#include "testing/StandIn.h"
#include "tests/tools/calvora-db/RunTool.h"

namespace calvora::testing {
namespace {

TEST(ConnectCommand, PrintsWhatTheServerSaysOfTheSession) {
  TStandInScope scope({{"CALVORA_STANDIN_SERVER_VERSION", "19.3.0.0.0"}});
  TStandInDatabase db("Scott", "Tiger");
  ToolResult result = RunTool({"connect", "SCOTT/Tiger@" + db.Path()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("ServerVersion: 19.3.0.0.0\n"), std::string::npos) << result.out;
  for (const char* name : {"NLS_DATE_LANGUAGE: ", "NLS_DATE_FORMAT: ", "NLS_NUMERIC_CHARACTERS: ",
                           "NLS_TIMESTAMP_FORMAT: ", "NLS_TIMESTAMP_TZ_FORMAT: "})
    EXPECT_NE(result.out.find(std::string("\n") + name), std::string::npos) << name;
  EXPECT_NE(result.out.find("\nCharLength: 1\n"), std::string::npos) << result.out;
  EXPECT_TRUE(result.err.empty()) << result.err;
}

TEST(ConnectCommand, FailuresGoToStandardErrorWithExitCode1) {
  TStandInScope scope;
  TStandInDatabase db;
  ToolResult wrong = RunTool({"connect", "SCOTT/nope@" + db.Path()});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_EQ(wrong.err.rfind("ORA-01017", 0), 0u) << wrong.err;
  EXPECT_TRUE(wrong.out.empty());
}

TEST(ConnectCommand, AMissingClientLibraryNamesThePathTried) {
  TempDir home;
  TStandInScope scope;
  setenv("ORACLE_HOME", home.Path().c_str(), 1);
  TStandInDatabase db;
  ToolResult result = RunTool({"connect", db.ConnectString()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find((home / "lib" / "libclntsh.so").string()), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.rfind("Cannot ", 0), 0u) << result.err;
}

}  // namespace
}  // namespace calvora::testing
