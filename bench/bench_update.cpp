// 100,000 records inserted into a query data set with cached updates and
// applied to the stand-in client library, against the same inserts run
// directly through SQLite in one transaction, measured in the same run.
//   time   ApplyUpdates / direct SQLite inserts      target <= 3
// Usage: bench_update [ROWS]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/Seconds.h"
#include "dataaccess/ora/OraQuery.h"
#include "testing/StandIn.h"

using namespace calvora;
using bench::Seconds;
using testing::TStandInDatabase;
using testing::TStandInScope;

namespace {

// Both databases get this same schema, so the two paths insert identical rows into identical
// tables.
const char* const kTable =
    "CREATE TABLE T(ID NUMBER(9) PRIMARY KEY, AMOUNT NUMBER(12,2), NAME VARCHAR2(30), DAY DATE)";

// Times nothing itself; the caller wraps it in Seconds, so open, prepare, commit and close all
// count in the direct time.
void DirectInserts(const std::string& path, int rows) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO T VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
  for (int i = 1; i <= rows; ++i) {
    std::string name = "Cliente numero " + std::to_string(i);
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_double(insert, 2, i * 0.25);
    // SQLITE_TRANSIENT makes SQLite copy the text, since name is destroyed at the end of each
    // iteration; the fixed date literal outlives the statement and is bound as static.
    sqlite3_bind_text(insert, 3, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, "2026-12-13 10:20:30", -1, SQLITE_STATIC);
    sqlite3_step(insert);
    // Reset rewinds the statement for the next row; the next iteration binds every parameter
    // again.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// typing receives only the time of the Append/Post loop; the caller gets the apply time by
// subtracting it from the time of the whole call.
void CachedInserts(TOraSession& session, int rows, double& typing) {
  TOraQuery query;
  query.SetSession(&session);
  query.SetSQL("SELECT ID, AMOUNT, NAME, DAY FROM T");
  query.SetKeyFields("ID");
  query.SetCachedUpdates(true);
  query.Open();
  const TDateTime day = EncodeDate(2026, 12, 13) + EncodeTime(10, 20, 30);
  typing = Seconds([&] {
    for (int i = 1; i <= rows; ++i) {
      query.Append();
      query.Fields(0).SetAsInteger(i);
      query.Fields(1).SetAsFloat(i * 0.25);
      query.Fields(2).SetAsString("Cliente numero " + std::to_string(i));
      query.Fields(3).SetAsDateTime(day);
      query.Post();
    }
  });
  query.ApplyUpdates();
  query.CommitUpdates();
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument gives zero rows.
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  TStandInScope scope;
  // Best of three, each on new tables.
  double directTime = 1e100, typing = 1e100, apply = 1e100;
  for (int run = 0; run < 3; ++run) {
    TStandInDatabase direct, applied;
    direct.Exec(kTable);
    applied.Exec(kTable);
    directTime = std::min(directTime, Seconds([&] { DirectInserts(direct.Path(), rows); }));

    TOraSession session;
    session.SetConnectPrompt(false);
    session.SetConnectString(applied.ConnectString());
    session.Connect();
    double typed = 0;
    // total also covers setting up and opening the query, so that part lands in the apply figure.
    double total = Seconds([&] { CachedInserts(session, rows, typed); });
    typing = std::min(typing, typed);
    // For example, total 5.0 s and typed 3.5 s give an apply time of 1.5 s; each minimum is taken
    // on its own, so the three figures may come from different runs.
    apply = std::min(apply, total - typed);
    if (applied.Value("SELECT COUNT(*) FROM T") != std::to_string(rows))
      std::fprintf(stderr, "not every row arrived\n");
    session.Disconnect();
  }

  std::printf("direct SQLite inserts, one transaction   %8.3f s\n", directTime);
  std::printf("cached inserts into the data set         %8.3f s\n", typing);
  std::printf("ApplyUpdates + CommitUpdates              %8.3f s   ratio %.2f (target <= 3)\n",
              apply, apply / directTime);
  return 0;
}
