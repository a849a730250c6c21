/*
 * Checks the number subcommand, which turns 32-bit integers and floating values into NUMBER bytes
 * printed as hex, and turns such bytes back into values. Each table row is prefixed with "number"
 * and run. Successes must print exactly the expected line, leave standard error empty and exit 0.
 * Failures must print exactly the expected error, leave standard output empty and exit 1.
 */
#include <gtest/gtest.h>

#include "tests/tools/calvora-db/RunTool.h"

namespace calvora {
namespace {

using testing::RunTool;

struct NumberCase {
  std::vector<std::string> args;
  const char* out;
};

TEST(NumberCommand, ConvertsBothWays) {
  // The decode rows show that bytes may come as separate arguments, together in one
  // space-separated argument, or in lower case, as in "c2 02"; "C102" in the error table shows
  // that each byte must be its own token.
  const NumberCase cases[] = {
      {{"encode-int", "123"}, "C2 02 18\n"},
      {{"encode-int", "-123"}, "3D 64 4E 66\n"},
      {{"encode-int", "0"}, "80\n"},
      {{"encode-int", "-2147483648"}, "3A 50 36 35 41 35 66\n"},
      {{"encode-float", "-2.5"}, "3E 63 33 66\n"},
      {{"encode-float", "1e-6"}, "BE 02\n"},
      {{"encode-float", "inf"}, "FF 65\n"},
      {{"decode-int", "C1", "02", "33"}, "1\n"},
      {{"decode-int", "3E 64 33 66"}, "-1\n"},
      {{"decode-int", "c2 02"}, "100\n"},
      {{"decode-float", "C0 22 22 22 22 22 22 22 1F"}, "0.33333333333333298\n"},
      {{"decode-float", "C2", "0D 23 39"}, "1234.5599999999999\n"},
      {{"decode-float", "00"}, "-inf\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"number"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Every success row has at least one value after the subcommand, so args[2] exists; the error
    // loop traces only args[1] because the {"decode-int"} row has no value.
    SCOPED_TRACE(args[1] + " " + args[2]);
    const auto result = RunTool(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

struct ErrorCase {
  std::vector<std::string> args;
  const char* err;
};

TEST(NumberCommand, BadInputIsReportedOnStderrWithExitCode1) {
  const ErrorCase cases[] = {
      {{"encode-int", "12x"}, "'12x' is not a 32-bit integer\n"},
      {{"encode-int", "2147483648"}, "'2147483648' is not a 32-bit integer\n"},
      {{"encode-float", "nan"}, "NaN cannot be converted to NUMBER\n"},
      {{"encode-float", "1e200"}, "Value out of NUMBER range\n"},
      {{"encode-float", ""}, "'' is not a number\n"},
      {{"encode-float", "1e400"}, "'1e400' is out of range\n"},
      {{"decode-int", "C1 2"}, "Invalid hexadecimal byte '2'\n"},
      {{"decode-int", "C102"}, "Invalid hexadecimal byte 'C102'\n"},
      {{"decode-int"}, "Invalid NUMBER: no bytes\n"},
      {{"decode-int", "C6 02"}, "NUMBER out of integer range\n"},
      {{"decode-float", "C1 65"}, "Invalid NUMBER: digit byte out of range\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"number"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args[1]);
    const auto result = RunTool(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // An unknown subcommand is a usage error, so the message must start with the usage prefix.
  const auto usage = RunTool({"number", "frobnicate"});
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_EQ(usage.err.rfind("usage: calvora-db number ", 0), 0u) << usage.err;
}

}  // namespace
}  // namespace calvora
