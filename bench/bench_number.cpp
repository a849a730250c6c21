// NUMBER conversion against the C library's text conversion of the same
// values, measured side by side in one run:
//   doubles:  DoubleToNumber vs snprintf("%.15g"), NumberToDouble vs strtod
//   integers: IntToNumber vs snprintf("%d"),       NumberToInt vs strtol
// Values are drawn log-uniformly from 1e-6 to 1e12 (doubles: a third with
// full precision, a third amounts with two decimals, a third whole numbers)
// and from 1 to 2^31-1 (integers, half of them negative). They are made in
// chunks so that memory stays small; only the conversions are timed.
//
// usage: bench_number [VALUES]   (default 10000000)
// Exit code 1 when a NUMBER conversion is slower than its baseline.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "dataaccess/net/OraNumber.h"

namespace {

using Clock = std::chrono::steady_clock;
using calvora::kMaxNumberBytes;

constexpr size_t kChunk = 1000000;
constexpr size_t kSlot = 24;  // bytes per encoded or printed value

struct Timing {
  double number = 0;  // seconds
  double baseline = 0;
};

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

volatile uint64_t sink;  // keeps results alive

}  // namespace

int main(int argc, char** argv) {
  const size_t total = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
  if (total == 0) {
    std::fprintf(stderr, "usage: bench_number [VALUES]\n");
    return 1;
  }
  std::mt19937_64 random(770);
  std::uniform_real_distribution<double> exponent(-6, 12);
  std::uniform_real_distribution<double> intExponent(0, std::log10(2147483647.0));

  std::vector<double> doubles(kChunk);
  std::vector<int32_t> ints(kChunk);
  std::vector<uint8_t> numbers(kChunk * kSlot);
  std::vector<uint8_t> lengths(kChunk);
  std::vector<char> texts(kChunk * kSlot);
  Timing encodeDouble, decodeDouble, encodeInt, decodeInt;
  uint64_t check = 0;
  size_t decodedDiffer = 0;

  for (size_t done = 0; done < total; done += kChunk) {
    const size_t n = std::min(kChunk, total - done);
    for (size_t i = 0; i < n; ++i) {
      double x = std::pow(10.0, exponent(random));
      if (i % 3 == 1) x = std::round(x * 100) / 100;
      if (i % 3 == 2) x = std::round(x);
      doubles[i] = x;
      int32_t v = static_cast<int32_t>(std::pow(10.0, intExponent(random)));
      ints[i] = i % 2 ? -v : v;
    }

    // Doubles.
    auto start = Clock::now();
    for (size_t i = 0; i < n; ++i)
      lengths[i] = static_cast<uint8_t>(calvora::DoubleToNumber(doubles[i], &numbers[i * kSlot]));
    encodeDouble.number += Seconds(start);
    start = Clock::now();
    for (size_t i = 0; i < n; ++i)
      check += static_cast<uint64_t>(std::snprintf(&texts[i * kSlot], kSlot, "%.15g", doubles[i]));
    encodeDouble.baseline += Seconds(start);

    double sumNumber = 0, sumText = 0;
    start = Clock::now();
    for (size_t i = 0; i < n; ++i)
      sumNumber += calvora::NumberToDouble(&numbers[i * kSlot], lengths[i]);
    decodeDouble.number += Seconds(start);
    start = Clock::now();
    for (size_t i = 0; i < n; ++i)
      sumText += std::strtod(&texts[i * kSlot], nullptr);
    decodeDouble.baseline += Seconds(start);
    check += static_cast<uint64_t>(sumNumber) + static_cast<uint64_t>(sumText);
    for (size_t i = 0; i < n; ++i)
      if (calvora::NumberToDouble(&numbers[i * kSlot], lengths[i]) !=
          std::strtod(&texts[i * kSlot], nullptr))
        ++decodedDiffer;

    // Integers.
    start = Clock::now();
    for (size_t i = 0; i < n; ++i)
      lengths[i] = static_cast<uint8_t>(calvora::IntToNumber(ints[i], &numbers[i * kSlot]));
    encodeInt.number += Seconds(start);
    start = Clock::now();
    for (size_t i = 0; i < n; ++i)
      check += static_cast<uint64_t>(std::snprintf(&texts[i * kSlot], kSlot, "%d", ints[i]));
    encodeInt.baseline += Seconds(start);

    int64_t intNumber = 0, intText = 0;
    start = Clock::now();
    for (size_t i = 0; i < n; ++i)
      intNumber += calvora::NumberToInt(&numbers[i * kSlot], lengths[i]);
    decodeInt.number += Seconds(start);
    start = Clock::now();
    for (size_t i = 0; i < n; ++i)
      intText += std::strtol(&texts[i * kSlot], nullptr, 10);
    decodeInt.baseline += Seconds(start);
    if (intNumber != intText) {
      std::fprintf(stderr, "integer decoding disagrees with strtol\n");
      return 1;
    }
    check += static_cast<uint64_t>(intNumber);
  }
  sink = check;

  struct Row {
    const char* what;
    const char* baseline;
    const Timing& timing;
  };
  const Row rows[] = {
      {"encode double", "snprintf(\"%.15g\")", encodeDouble},
      {"decode double", "strtod", decodeDouble},
      {"encode int32", "snprintf(\"%d\")", encodeInt},
      {"decode int32", "strtol", decodeInt},
  };
  std::printf("%zu values per row\n\n", total);
  std::printf("%-14s %14s   %-18s %14s   %s\n", "conversion", "NUMBER ns/val", "baseline", "ns/val",
              "NUMBER/baseline");
  bool ok = true;
  for (const Row& row : rows) {
    const double number = row.timing.number * 1e9 / static_cast<double>(total);
    const double baseline = row.timing.baseline * 1e9 / static_cast<double>(total);
    std::printf("%-14s %14.1f   %-18s %14.1f   %.3f\n", row.what, number, row.baseline, baseline,
                number / baseline);
    ok = ok && number <= baseline;
  }
  std::printf("\ndoubles whose NUMBER decodes other than strtod of %%.15g: %zu of %zu\n",
              decodedDiffer, total);
  std::printf("%s\n", ok ? "NUMBER conversions at least as fast as their baselines"
                         : "SLOWER THAN A BASELINE");
  return ok ? 0 : 1;
}
