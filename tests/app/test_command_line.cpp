/*
 * Runs the command-line entry point on argument lists and checks its exit code, standard output
 * and error text against files written into a temporary folder. RunArgs captures both streams in
 * string streams and always passes the real file system, so each test sees what a shell user would
 * see. The exit codes checked here are 0 for success, 1 for a file that cannot be opened or
 * created, and 2 for arguments that do not form a command.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/TempDir.h"

namespace calvora {
namespace {

struct Outcome {
  std::optional<int> code;
  std::string out, err;
};

Outcome RunArgs(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Outcome run;
  // An empty optional means the arguments asked for no command-line work; the first test relies on
  // this for the no-argument case.
  run.code = RunCommandLine(args, out, err, FileSystem::Default());
  run.out = out.str();
  run.err = err.str();
  return run;
}

class CommandLine : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::string vantor = dir.Write("v.txt", "A1\r\nC1\r\nB1\r\nI1\r\nZ1\r\n").string();
  std::string quelda = dir.Write("q.txt", "H2\r\nH3\r\nZ2\r\n").string();
  std::string output = (dir / "out.txt").string();
};

TEST_F(CommandLine, NoArgumentsOpenTheWindow) {
  EXPECT_FALSE(RunArgs({}).code);
}

TEST_F(CommandLine, MergeWritesTheResultAndCountsRecords) {
  const Outcome run = RunArgs({"--merge", vantor, quelda, "--output", output});
  ASSERT_EQ(run.code, 0) << run.err;
  // C1 is dropped, Quelda's H lines come before Vantor's I1, and the tail is Z1 plus 'A', because
  // Z2 is too short to reach position 61 and lends the tail nothing.
  EXPECT_EQ(testing::TempDir::Read(output), "A1\r\nB1\r\nH2\r\nH3\r\nI1\r\nZ1A\r\n");
  // Each summary gives the line count, then the lines per leading letter in letter order, so the
  // file order A, C, B still lists A 1, B 1, C 1.
  EXPECT_NE(run.out.find(vantor + ": 5 record (A 1, B 1, C 1, I 1, Z 1)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(quelda + ": 3 record (H 2, Z 1)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(output + ": 6 record (A 1, B 1, H 2, I 1, Z 1)"), std::string::npos)
      << run.out;
}

TEST_F(CommandLine, OutputMayComeFirst) {
  EXPECT_EQ(RunArgs({"--output", output, "--merge", vantor, quelda}).code, 0);
}

TEST_F(CommandLine, MissingInputWritesNothing) {
  const std::string missing = (dir / "missing.txt").string();
  for (const auto& args :
       {std::vector<std::string>{"--merge", missing, quelda, "--output", output},
        std::vector<std::string>{"--merge", vantor, missing, "--output", output}}) {
    const Outcome run = RunArgs(args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Cannot open file " + missing + "\n");
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  // Both missing: the Vantor file is named, as the window would name it.
  const std::string alsoMissing = (dir / "also-missing.txt").string();
  const Outcome run = RunArgs({"--merge", missing, alsoMissing, "--output", output});
  EXPECT_EQ(run.err, "Cannot open file " + missing + "\n");
}

TEST_F(CommandLine, UnwritableOutputFails) {
  const std::string target = (dir / "no-such-folder" / "out.txt").string();
  const Outcome run = RunArgs({"--merge", vantor, quelda, "--output", target});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "Cannot create file " + target + "\n");
}

// Exit code 2 with the usage text covers a merge with one input, a merge with no output, an output
// with no merge and an unknown option.
TEST_F(CommandLine, BadArgumentsShowUsage) {
  for (const auto& args :
       {std::vector<std::string>{"--merge", vantor},
        std::vector<std::string>{"--merge", vantor, quelda},
        std::vector<std::string>{"--output", output}, std::vector<std::string>{"--bogus"}}) {
    const Outcome run = RunArgs(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("Uso:"), std::string::npos);
  }
}

TEST_F(CommandLine, HelpIsItalian) {
  const Outcome run = RunArgs({"--help"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("Utilità di accodamento file 770"), std::string::npos);
}

}  // namespace
}  // namespace calvora
