/*
 * Runs the SQL-text subcommands (lexing, inserting conditions, rewriting or reading order clauses,
 * listing tables, macros and binds) and compares their exact bytes. This file's own RunTool writes
 * the input to a temporary file and passes it either as the last argument or on standard input. It
 * sends standard output and standard error to files, which it reads back after std::system
 * returns. ToolTable runs every case both ways and needs the same output each time, no error text
 * and exit 0; the other tests check error text and exit code 1.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "testing/TempDir.h"

namespace calvora {
namespace {

struct Outcome {
  int exitCode;
  std::string out;
  std::string err;
};

std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs calvora-db with |args|, the SQL text given as a file argument or,
// with |viaStdin|, on standard input.
Outcome RunTool(const std::vector<std::string>& args, const std::string& input,
                bool viaStdin = false) {
  testing::TempDir dir;
  const auto in = dir.Write("in.sql", input);
  std::string command = Quoted(CALVORA_DB_PATH);
  for (const auto& arg : args)
    command += ' ' + Quoted(arg);
  // With viaStdin the file is redirected to standard input; otherwise its path follows the other
  // arguments as the last one.
  command += viaStdin ? " < " + Quoted(in.string()) : ' ' + Quoted(in.string());
  command += " > " + Quoted((dir / "out").string()) + " 2> " + Quoted((dir / "err").string());
  // On POSIX, std::system returns a wait status, which is turned into the exit code, or -1 when
  // the tool ended by a signal; elsewhere the value is used as it is.
  int status = std::system(command.c_str());
#ifndef _WIN32
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return {status, testing::TempDir::Read(dir / "out"), testing::TempDir::Read(dir / "err")};
}

struct ToolCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string expected;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const ToolCase& c, std::ostream* out) {
  *out << c.name;
}

class ToolTable : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolTable, PrintsExactBytes) {
  const ToolCase& c = GetParam();
  for (bool viaStdin : {false, true}) {
    Outcome outcome = RunTool(c.args, c.input, viaStdin);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, c.expected) << (viaStdin ? "stdin" : "file");
  }
}

// Lex lines are four tab-separated fields: a code, start and end offsets, and the text. Each span
// starts where the previous one ended, so " a" in "SELECT a FROM t" spans 6 to 8, and a final line
// with code 0 marks the end at 15. The name generator uses each case's name, so names must be
// unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolTable,
    ::testing::Values(
        ToolCase{
            "LexDefaults",
            {"lex"},
            "SELECT a FROM t",
            "31\t0\t6\tSELECT\n-103\t6\t8\ta\n19\t8\t13\tFROM\n-103\t13\t15\tt\n0\t15\t15\t\n"},
        ToolCase{"LexBool", {"lex", "--bool"}, "<=>", "5\t0\t2\t<=\n2\t2\t3\t>\n0\t3\t3\t\n"},
        ToolCase{"LexGeneric", {"lex", "--generic"}, "\"a\"", "-106\t0\t3\ta\n0\t3\t3\t\n"},
        ToolCase{"LexSwitchesAndEscapes",
                 {"lex", "--keep-blanks", "--skip-comments", "--lower-keywords", "--keep-quotes"},
                 "from\r\n/*c*/'\\\xe8'",
                 "19\t0\t4\tfrom\n-107\t4\t6\t\\x0D\\x0A\n-107\t6\t11\t/*c*/"
                 "\n-106\t11\t15\t'\\x5C\\xE8'\n"
                 "0\t15\t15\t\n"},
        ToolCase{"InsertCondition",
                 {"insert-condition", "A = 1"},
                 "SELECT * FROM T WHERE B = 2 ORDER BY C",
                 "SELECT * FROM T WHERE B = 2 AND A = 1  ORDER BY C"},
        ToolCase{"InsertConditionNewWhere",
                 {"insert-condition", "A = 1"},
                 "SELECT * FROM T\n",
                 "SELECT * FROM T\rWHERE A = 1 "},
        ToolCase{"RemoveWhere",
                 {"remove-where"},
                 "SELECT * FROM T WHERE A = 1 ORDER BY B",
                 "SELECT * FROM T ORDER BY B"},
        ToolCase{"ReplaceOrder",
                 {"replace-order", "B;C"},
                 "SELECT * FROM T ORDER BY A",
                 "SELECT * FROM T ORDER BY B,C"},
        ToolCase{"RemoveOrder",
                 {"replace-order", ""},
                 "SELECT * FROM T ORDER BY A FOR UPDATE",
                 "SELECT * FROM T FOR UPDATE"},
        ToolCase{"ReadOrder", {"read-order"}, "SELECT * FROM T ORDER BY A, B", "A, B"},
        ToolCase{"Tables",
                 {"tables"},
                 "SELECT * FROM S.EMP E, user@example.com D, (SELECT 1 FROM DUAL) X WHERE 1=1",
                 "S.EMP\tE\nuser@example.com\tD\n"},
        ToolCase{"Macros", {"macros"}, "SELECT &COLS FROM &TAB WHERE '&X' = &cols", "COLS\nTAB\n"},
        ToolCase{"ApplyMacros",
                 {"apply-macros", "WHERE_PART=WHERE A = 1"},
                 "SELECT * FROM T &WHERE_PART",
                 "SELECT * FROM T WHERE A = 1"},
        ToolCase{"ApplyInactiveMacro",
                 {"apply-macros", "!WHERE_PART=WHERE A = 1"},
                 "SELECT * FROM T &WHERE_PART",
                 "SELECT * FROM T "},
        ToolCase{"ApplyWithoutMacros", {"apply-macros"}, "SELECT 'a' & b", "SELECT 'a' & b"},
        ToolCase{"Binds",
                 {"binds"},
                 "SELECT * FROM T WHERE A = :A AND B = :a AND C = :\"Mixed\" AND D = :1",
                 "A\t0\nMixed\t1\n1\t0\n"}),
    [](const ::testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

TEST(Tool, ErrorsGoToStderrWithExitCode1) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
  } cases[] = {
      {{"lex"}, "a \x01", "-103\t0\t1\ta\n", "Parser: The unknown symbol '\x01'  $01\n"},
      {{"insert-condition", "A = 1"},
       "SELECT \x02",
       "",
       "Parser: The unknown symbol '\x02'  $02\n"},
      {{"binds"}, ":A \x7f", "A\t0\n", "Parser: The unknown symbol '\x7f'  $7F\n"},
      {{"apply-macros", "NOPE=1"}, "SELECT &A", "", "Macro NOPE not found.\n"},
      {{"lex", "--fast"}, "", "", "calvora-db lex: unknown option '--fast'\n"},
      {{"insert-condition"}, "", "", "calvora-db insert-condition: missing argument\n"},
  };
  // Only standard input is used here. lex and binds print what they found before the bad byte,
  // e.g. "a" for "a \x01", while insert-condition prints nothing.
  for (const auto& c : cases) {
    Outcome outcome = RunTool(c.args, c.input, /*viaStdin=*/true);
    EXPECT_EQ(outcome.exitCode, 1) << c.args[0];
    EXPECT_EQ(outcome.out, c.out) << c.args[0];
    EXPECT_EQ(outcome.err, c.err) << c.args[0];
  }
}

TEST(Tool, TooManyTablesIsAnError) {
  // Builds 51 names, T0 to T50. The run must fail with exit 1 and this error text after printing
  // at least T0 and T1.
  std::string text = "SELECT * FROM T0";
  for (int i = 1; i <= 50; ++i)
    text += ", T" + std::to_string(i);
  Outcome outcome = RunTool({"tables"}, text);
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "Assertion failure\n");
  EXPECT_EQ(outcome.out.substr(0, 6), "T0\t\nT1");
}

}  // namespace
}  // namespace calvora
