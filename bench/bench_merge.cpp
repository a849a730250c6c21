// The merge of two 100 MB 770 files, end to end (load, merge, save), as the
// command-line program runs it, side by side with copying the same bytes
// with cat. Prints both times, their ratio and the merge's peak memory
// against the input size. Targets: ratio <= 1.5, memory < 3.5x input.
//
//   bench_merge [records-per-file] [rounds]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testing/TempDir.h"

namespace {

struct Outcome {
  double seconds;
  long maxRssKb;
};

Outcome RunChild(const std::vector<std::string>& argv, const std::string& stdoutPath) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* out = std::freopen(stdoutPath.c_str(), "w", stdout);
    if (!out) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

std::string Record(char type, std::mt19937& random, size_t contentLength) {
  std::string line(1898, ' ');
  line[0] = type;
  std::uniform_int_distribution<int> digit('0', '9');
  for (size_t i = 1; i < contentLength; ++i)
    line[i] = static_cast<char>(digit(random));
  line[1897] = 'A';
  return line;
}

// A Vantor-like and a Quelda-like file, records grouped by type in the
// order a 770 file has them: the frontispiece, then the employee records
// that make most of the file, the other sections, the J records, the tail.
// Content ends at varying positions before the blanks.
void Generate(const std::string& path, bool vantor, size_t records) {
  std::mt19937 random(vantor ? 1 : 2);
  std::uniform_int_distribution<size_t> length(300, 1897);
  // Share of the records of each type, in file order.
  const std::vector<std::pair<char, double>> vantorMix = {{'A', 0},    {'B', 0},    {'D', 0.55},
                                                          {'E', 0.05}, {'F', 0.05}, {'G', 0.05},
                                                          {'H', 0.05}, {'I', 0.05}, {'J', 0.2}};
  const std::vector<std::pair<char, double>> queldaMix = {
      {'A', 0}, {'B', 0}, {'D', 0.1}, {'H', 0.6}, {'J', 0.3}};
  std::ofstream out(path, std::ios::binary);
  size_t written = 0;
  for (const auto& [type, share] : vantor ? vantorMix : queldaMix) {
    const size_t count = share == 0 ? 1 : static_cast<size_t>(share * static_cast<double>(records));
    for (size_t i = 0; i < count && written + 1 < records; ++i, ++written) {
      // Quelda J records carry their data into one growing line; their
      // content is kept short so that the joined line stays a sane size.
      const size_t content = (!vantor && type == 'J') ? 200 : length(random);
      out << Record(type, random, content) << "\r\n";
    }
  }
  out << Record('Z', random, 200) << "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const size_t records = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 52000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  calvora::testing::TempDir dir;
  const std::string a = (dir / "vantor.txt").string(), b = (dir / "quelda.txt").string();
  Generate(a, true, records);
  Generate(b, false, records);
  const double inputMb = (std::filesystem::file_size(a) + std::filesystem::file_size(b)) / 1e6;
  const std::string copy = (dir / "copy.txt").string(), merged = (dir / "merged.txt").string();
  const std::string log = (dir / "log.txt").string();

  double bestCat = 1e9, bestMerge = 1e9;
  long mergeRss = 0;
  for (int round = 0; round < rounds; ++round) {
    // Both write a new file, as a user saving a new complete 770 does;
    // replacing a file costs both the file system's replace handling.
    std::filesystem::remove(copy);
    std::filesystem::remove(merged);
    bestCat = std::min(bestCat, RunChild({"/bin/cat", a, b}, copy).seconds);
    const Outcome merge = RunChild({CALVORA_BINARY, "--merge", a, b, "--output", merged}, log);
    bestMerge = std::min(bestMerge, merge.seconds);
    mergeRss = std::max(mergeRss, merge.maxRssKb);
  }
  const double rssMb = mergeRss * 1024 / 1e6;
  std::printf("input           %8.1f MB (2 x %zu records)\n", inputMb, records);
  std::printf("cat a b > c     %8.3f s\n", bestCat);
  std::printf("calvora --merge %8.3f s\n", bestMerge);
  std::printf("time ratio      %8.2f   (target <= 1.5)\n", bestMerge / bestCat);
  std::printf("peak memory     %8.1f MB = %.2f x input   (target < 3.5)\n", rssMb, rssMb / inputMb);
  return 0;
}
