// A query of 1,000,000 rows (NUMBER(9), NUMBER(12,2), VARCHAR2(30), DATE) on
// the stand-in client library, opened and walked to the end through
// TOraQuery with FetchRows 25 and 1000, against reading the same rows with
// sqlite3_step and the column calls, measured in the same run.
//   time      TOraQuery (FetchRows 1000) / direct read      target <= 2
//   memory    bytes the fetched rows hold / (rows x record size)   target <= 1.5
//   network   the same query over the network transport to the test server
//             on loopback / the stand-in client library      target <= 3
// Usage: bench_query [ROWS [net]]; "net" runs the network fetch alone.
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/Seconds.h"
#include "dataaccess/ora/OraQuery.h"
#include "dataaccess/storage/MemData.h"
#include "testing/StandIn.h"
#include "testing/net-server/NetServer.h"

using namespace calvora;
using bench::BestOfThree;
using testing::TStandInDatabase;
using testing::TStandInScope;

namespace {

size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Keeps the compiler from dropping reads.
volatile double sink;

void DirectRead(const std::string& path, int rows) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT ID, AMOUNT, NAME, DAY FROM T", -1, &statement, nullptr);
  double sum = 0;
  int n = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    sum += sqlite3_column_int(statement, 0);
    sum += sqlite3_column_double(statement, 1);
    sum += sqlite3_column_bytes(statement, 2);
    sum += sqlite3_column_bytes(statement, 3);
    const unsigned char* name = sqlite3_column_text(statement, 2);
    const unsigned char* day = sqlite3_column_text(statement, 3);
    sum += name[0] + day[0];
    ++n;
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  if (n != rows) std::fprintf(stderr, "direct read saw %d rows\n", n);
  sink = sum;
}

void QueryRead(TOraSession& session, int fetchRows, int rows) {
  TOraQuery query;
  query.SetSession(&session);
  query.SetFetchRows(fetchRows);
  query.SetSQL("SELECT ID, AMOUNT, NAME, DAY FROM T");
  query.Open();
  TField& id = query.Fields(0);
  TField& amount = query.Fields(1);
  TField& name = query.Fields(2);
  TField& day = query.Fields(3);
  double sum = 0;
  int n = 0;
  for (; !query.Eof(); query.Next()) {
    sum += static_cast<double>(id.AsInteger()) + amount.AsFloat() + day.AsDateTime();
    sum += static_cast<double>(name.AsString().size());
    ++n;
  }
  if (n != rows) std::fprintf(stderr, "query saw %d rows\n", n);
  sink = sum;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  // "net" after the row count runs the network fetch alone, for a profiler.
  const bool netOnly = argc > 2 && std::string(argv[2]) == "net";
  TStandInScope scope;
  TStandInDatabase db;
  std::printf("generating %d rows...\n", rows);
  db.Exec(
      "CREATE TABLE T(ID NUMBER(9), AMOUNT NUMBER(12,2), NAME VARCHAR2(30), DAY DATE);"
      "WITH RECURSIVE C(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM C WHERE I < " +
      std::to_string(rows) +
      ") INSERT INTO T SELECT I, I * 0.25, 'Cliente numero ' || I,"
      " datetime('2000-01-01', '+' || (I % 9000) || ' days') FROM C;");

  double direct = 0, by25 = 0, by1000 = 0, memoryRatio = 0, recordBytes = 0;
  size_t full = 0, empty = 0;
  if (!netOnly) {
    TOraSession session;
    session.SetConnectPrompt(false);
    session.SetConnectString(db.ConnectString());
    session.Connect();

    direct = BestOfThree([&] { DirectRead(db.Path(), rows); });
    by25 = BestOfThree([&] { QueryRead(session, 25, rows); });
    by1000 = BestOfThree([&] { QueryRead(session, 1000, rows); });

    // Memory: what the store holds once every row is in, against the rows'
    // record buffers. The statement stays open while the store is emptied, so
    // the difference is the store's alone.
    TOraQuery query;
    query.SetSession(&session);
    query.SetFetchRows(1000);
    query.SetSQL("SELECT ID, AMOUNT, NAME, DAY FROM T");
    query.Open();
    query.FetchAllRows();
    full = HeapInUse();
    recordBytes = static_cast<double>(query.Data().RecordCount()) *
                  static_cast<double>(query.Data().RecordSize());
    query.Data().ClearItems();
    empty = HeapInUse();
    memoryRatio = static_cast<double>(full - empty) / recordBytes;

    query.Close();
    session.Disconnect();
  }

  // The same rows over the network transport: the test server on loopback,
  // in this process, on the same database.
  netserver::TServerOptions options;
  options.database = db.Path();
  netserver::TNetServer server(options);
  server.Start();
  const std::string connect = db.ConnectString();
  TOraSession netSession;
  netSession.SetConnectPrompt(false);
  netSession.SetConnectString(connect.substr(0, connect.find('@')) + "@" + server.Server());
  netSession.Options().SetNet(true);
  netSession.Connect();
  double net1000 = BestOfThree([&] { QueryRead(netSession, 1000, rows); });
  netSession.Disconnect();
  netSession.Options().SetNet(false);
  server.Stop();

  if (netOnly) {
    std::printf("Net transport, FetchRows 1000%8.3f s\n", net1000);
    return 0;
  }
  std::printf("direct sqlite3_step read     %8.3f s\n", direct);
  std::printf("TOraQuery, FetchRows 25      %8.3f s   ratio %.2f\n", by25, by25 / direct);
  std::printf("TOraQuery, FetchRows 1000    %8.3f s   ratio %.2f (target <= 2)\n", by1000,
              by1000 / direct);
  std::printf("Net transport, FetchRows 1000%8.3f s   ratio to the stand-in %.2f (target <= 3)\n",
              net1000, net1000 / by1000);
  std::printf("rows held: %.1f MB for %.1f MB of record buffers   ratio %.2f (target <= 1.5)\n",
              (full - empty) / 1e6, recordBytes / 1e6, memoryRatio);
  return 0;
}
