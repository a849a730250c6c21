// Throughput of the SQL lexer against SQLite's own statement scanner,
// sqlite3_complete(), over the same generated corpus in the same run.
// Both walk every byte and recognise strings, comments, identifiers and
// symbols; the lexer also builds each token's text. Target: at least half
// of SQLite's MB/s.
//
//   bench_lexer [MEGABYTES] [ROUNDS]     (defaults 16 and 7; best round counts)
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dataaccess/sql/OraParser.h"

namespace {

using Clock = std::chrono::steady_clock;

// A small deterministic generator, so that every run lexes the same bytes.
struct Random {
  // The fixed starting state makes the sequence, and with it the corpus, repeat on every run.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    // A linear congruential step over all 64 bits, which wraps as unsigned arithmetic does. Only
    // the top 31 bits are returned, because the low bits of such a step repeat with short periods.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  // Reduces by remainder, so n must be above zero. Every call in this file passes 5, 6, 10, 100,
  // 200, 100000 or 10000000.
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// Columns and tables mix quoted, qualified, $, # and @ names. Indexes drawn into them must stay
// below their counts, 10 and 5, as the Below calls in Statement do.
const char* const kColumns[] = {"ID",       "NAME",  "\"Mixed Case\"", "AMOUNT", "CREATED_AT",
                                "e.DEPTNO", "d.LOC", "STATUS$",        "CODE#1", "descrizione"};
const char* const kTables[] = {"EMP e", "SCOTT.DEPT d", "ORDERS@REMOTE.LINK o", "T_770_RECORDS",
                               "\"Lower Table\" x"};

std::string Statement(Random& r) {
  std::string s;
  // Six cases with 0 and 1 sharing a body, so the joined SELECT is drawn two times in six and each
  // other form one time in six.
  switch (r.Below(6)) {
    case 0:
    case 1: {
      s += "SELECT ";
      int n = 1 + static_cast<int>(r.Below(6));
      for (int i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += kColumns[r.Below(10)];
      }
      s += "\n  FROM ";
      s += kTables[r.Below(5)];
      s += ", ";
      s += kTables[r.Below(5)];
      // One fixed text holds a doubled quote inside a string literal and a line comment in the
      // middle of a statement.
      s += "\n WHERE e.DEPTNO = d.DEPTNO AND NAME LIKE 'A%''s' -- trailing note\n   AND AMOUNT >= ";
      s += std::to_string(r.Below(100000)) + "." + std::to_string(r.Below(100));
      s += " AND CREATED_AT < :created /* bind */\n ORDER BY 1, 2 DESC;\n";
      break;
    }
    case 2: {
      s += "SELECT COUNT(*) FROM T_770_RECORDS WHERE ID IN (";
      // Gives 50 to 249 numbers of up to 7 digits each: the longest statement made here, about 2.3
      // KB.
      int n = 50 + static_cast<int>(r.Below(200));
      for (int i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += std::to_string(r.Below(10000000));
      }
      s += ");\n";
      break;
    }
    case 3:
      s += "UPDATE ORDERS SET STATUS$ = 'spedito', descrizione = 'Utilit\xe0 di accodamento' "
           "WHERE ID = :ID AND CODE#1 <> 'X';\n";
      break;
    case 4:
      s += "/* Block comment spanning\n   several lines, with 'quotes' and -- dashes */\n"
           "BEGIN\n  :result := PKG_770.MERGE_FILES(:vantor, :quelda);\n"
           "  INSERT INTO LOG_T (ID, MSG) VALUES (SEQ.NEXTVAL, 'done');\nEND;\n";
      break;
    default:
      s += "DELETE FROM \"Lower Table\" WHERE CREATED_AT < SYSDATE - 30 -- housekeeping\n;\n";
      break;
  }
  return s;
}

std::string Corpus(size_t bytes) {
  Random r;
  std::string corpus;
  // The loop stops only once the size passes bytes, so the corpus overshoots by at most one
  // statement. The longest statement stays under 2.3 KB, so the extra 4096 avoids a last
  // reallocation.
  corpus.reserve(bytes + 4096);
  while (corpus.size() < bytes)
    corpus += Statement(r);
  return corpus;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  // The default of 16 requests 16 << 20 = 16,777,216 bytes. mb below uses the real, slightly
  // larger size.
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string corpus = Corpus(megabytes << 20);
  const double mb = static_cast<double>(corpus.size()) / (1 << 20);

  // Each of the three timings keeps its best round. The starting value is far above any real time,
  // so the first round always replaces it.
  double lexBest = 1e30, codeBest = 1e30, sqliteBest = 1e30;
  uint64_t tokens = 0;
  uint64_t checksum = 0;
  for (int round = 0; round < rounds; ++round) {
    {
      auto start = Clock::now();
      calvora::TOraParser parser(corpus.c_str());
      std::string token;
      uint64_t n = 0;
      while (parser.NextToken(token) != calvora::lxEnd) {
        ++n;
        // Summing token lengths makes the built text observable, so the work of building it cannot
        // be dropped.
        checksum += token.size();
      }
      lexBest = std::min(lexBest, Seconds(Clock::now() - start));
      // The corpus is the same every round, so the count is too. It also serves the NextCode row's
      // Mtokens/s.
      tokens = n;
    }
    {
      auto start = Clock::now();
      calvora::TOraParser parser(corpus.c_str());
      uint64_t n = 0;
      while (parser.NextCode() != calvora::lxEnd)
        ++n;
      codeBest = std::min(codeBest, Seconds(Clock::now() - start));
      checksum += n;
    }
    {
      auto start = Clock::now();
      // Its result joins the checksum, so the whole-text scan is kept.
      checksum += static_cast<uint64_t>(sqlite3_complete(corpus.c_str()));
      sqliteBest = std::min(sqliteBest, Seconds(Clock::now() - start));
    }
  }

  std::printf("corpus: %.1f MB, %llu tokens (checksum %llu), best of %d rounds\n", mb,
              static_cast<unsigned long long>(tokens), static_cast<unsigned long long>(checksum),
              rounds);
  std::printf("%-32s %10s %14s\n", "", "MB/s", "Mtokens/s");
  std::printf("%-32s %10.1f %14.2f\n", "TOraParser::NextToken (text)", mb / lexBest,
              tokens / lexBest / 1e6);
  std::printf("%-32s %10.1f %14.2f\n", "TOraParser::NextCode", mb / codeBest,
              tokens / codeBest / 1e6);
  std::printf("%-32s %10.1f %14s\n", "sqlite3_complete (baseline)", mb / sqliteBest, "-");
  // Both throughputs divide the same mb, so this is the lexer's MB/s over SQLite's. For example,
  // SQLite at 0.02 s and the lexer at 0.04 s give 0.50, just on target.
  const double ratio = sqliteBest / lexBest;
  std::printf("NextToken / sqlite3_complete throughput: %.2f (target >= 0.50) %s\n", ratio,
              ratio >= 0.5 ? "OK" : "BELOW TARGET");
  return 0;
}
