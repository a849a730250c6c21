// Wall-clock timing shared by the benchmarks that print their own ratios.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace calvora::bench {

inline double Seconds(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of three runs: this machine's noise is larger than the
// differences worth seeing.
inline double BestOfThree(const std::function<void()>& body) {
  double best = Seconds(body);
  for (int i = 1; i < 3; ++i)
    best = std::min(best, Seconds(body));
  return best;
}

}  // namespace calvora::bench
