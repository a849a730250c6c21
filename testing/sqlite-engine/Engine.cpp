/*
 * Runs Oracle-style SQL and simple PL/SQL blocks against a SQLite database file. Session::Logon
 * resolves the file, checks the password in its ACCOUNTS table, and sets the connection up with
 * Oracle functions and per-connection temporary tables; the session's mutex_ serialises use of the
 * connection. A Statement tokenises its text, Compile turns it into Steps holding prepared SQLite
 * statements, and Execute runs them, reading query rows up front or streaming them. Before
 * writing, a session holds its open streams in memory so SQLite's read locks go; OnBusy asks other
 * sessions on the same file to do the same. FailSqlite maps SQLite errors onto ORA codes.
 */
#include "testing/sqlite-engine/Engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/sqlite-engine/Describe.h"

namespace calvora::standin {

namespace {

std::string UpperOf(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Every byte up to and including the blank counts as blank, tabs, CR and LF among them. Bytes
// above 0x7F are kept, thanks to the unsigned cast.
std::string TrimOf(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
    --e;
  return std::string(s.substr(b, e - b));
}

// The text after |prefix| in |message| up to the end, or empty.
std::string After(std::string_view message, std::string_view prefix) {
  // Only the first occurrence of |prefix| counts.
  size_t at = message.find(prefix);
  return at == std::string_view::npos ? std::string()
                                      : std::string(message.substr(at + prefix.size()));
}

// Each new session starts from these values. Open writes them into its NLS_SESSION_PARAMETERS
// table, and ALTER SESSION refuses names not present here unless it checks them itself.
const std::pair<const char*, const char*> kDefaultNls[] = {
    {"NLS_LANGUAGE", "AMERICAN"},
    {"NLS_TERRITORY", "AMERICA"},
    {"NLS_CURRENCY", "$"},
    {"NLS_ISO_CURRENCY", "AMERICA"},
    {"NLS_NUMERIC_CHARACTERS", ".,"},
    {"NLS_CALENDAR", "GREGORIAN"},
    {"NLS_DATE_FORMAT", "DD-MON-RR"},
    {"NLS_DATE_LANGUAGE", "AMERICAN"},
    {"NLS_SORT", "BINARY"},
    {"NLS_TIME_FORMAT", "HH.MI.SSXFF AM"},
    {"NLS_TIMESTAMP_FORMAT", "DD-MON-RR HH.MI.SSXFF AM"},
    {"NLS_TIME_TZ_FORMAT", "HH.MI.SSXFF AM TZR"},
    {"NLS_TIMESTAMP_TZ_FORMAT", "DD-MON-RR HH.MI.SSXFF AM TZR"},
    {"NLS_DUAL_CURRENCY", "$"},
    {"NLS_COMP", "BINARY"},
    {"NLS_LENGTH_SEMANTICS", "BYTE"},
    {"NLS_NCHAR_CONV_EXCP", "FALSE"},
};

// Character sets by name, for NLS_CHARSET_ID.
const std::pair<const char*, int> kCharsets[] = {
    {"US7ASCII", 1},       {"WE8ISO8859P1", 31},  {"EE8ISO8859P2", 32},
    {"WE8ISO8859P15", 46}, {"WE8MSWIN1252", 178}, {"EE8MSWIN1250", 170},
    {"UTF8", 871},         {"AL32UTF8", 873},     {"AL16UTF16", 2000},
};

// Shared by every session of the process and incremented at each BEGIN, so no two transactions of
// the process share a number in TransactionId.
std::atomic<uint64_t> transactionCounter{0};

// Takes the local wall-clock time. A leap second (tm_sec 60) is held at 59, and the fraction is
// microseconds scaled to nanoseconds: 12.345678 s gives second 12 and nanosecond 345678000.
std::string LocalNow(bool withFraction) {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  OraDate d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  d.hour = local.tm_hour;
  d.minute = local.tm_min;
  d.second = std::min(local.tm_sec, 59);
  if (withFraction)
    d.nanosecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
        1000000 * 1000);
  return StoredDateText(d, withFraction);
}

// A SQLite value in the engine's terms, without a described type, where
// it lies. Only the members of |r|'s kind are set.
void ReadRaw(sqlite3_value* v, ValueView& r) {
  // Text and blob views point into SQLite's own buffer and stay valid only until the value is
  // stepped past, reset or converted. An empty blob, whose pointer is null, reads as an empty
  // view.
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      r.kind = Value::kInteger;
      r.integer = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      r.kind = Value::kReal;
      r.real = sqlite3_value_double(v);
      break;
    case SQLITE_TEXT: {
      const char* data = reinterpret_cast<const char*>(sqlite3_value_text(v));
      r.kind = Value::kText;
      r.text = std::string_view(data ? data : "", static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    }
    case SQLITE_BLOB: {
      const char* data = static_cast<const char*>(sqlite3_value_blob(v));
      r.kind = Value::kBytes;
      r.text = std::string_view(data ? data : "", static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    }
    default:
      r.kind = Value::kNull;
      break;
  }
}

Value RawValue(sqlite3_value* v) {
  ValueView r;
  ReadRaw(v, r);
  return r.ToValue();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so |s| may be a temporary.
void ResultText(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void ResultValue(sqlite3_context* ctx, sqlite3_value* v) {
  sqlite3_result_value(ctx, v);
}

}  // namespace

// The Oracle functions SQLite lacks. Their errors carry the whole ORA
// message, which FailSqlite reads back.
struct SqlFunctions {
  // Each function is registered with its session as user data; that is how TO_CHAR reads the
  // session's NLS settings and USER reads the user name.
  static Session* Of(sqlite3_context* ctx) { return static_cast<Session*>(sqlite3_user_data(ctx)); }

  template <void (*F)(sqlite3_context*, int, sqlite3_value**)>
  static void Guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    try {
      F(ctx, argc, argv);
    } catch (const EngineError& e) {
      sqlite3_result_error(ctx, e.what(), -1);
    }
  }

  // The chosen argument is returned with its SQLite type unchanged, so NVL on a number stays a
  // number.
  static void Nvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ResultValue(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
  }
  static void Nvl2(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ResultValue(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[2] : argv[1]);
  }
  // Equality as DECODE uses it. Two nulls match each other and nothing else, and two numbers
  // compare as doubles. A number and a text compare by canonical decimal text, so a text that is
  // not a number does not match. Two texts or blobs compare byte for byte.
  static bool Same(sqlite3_value* a, sqlite3_value* b) {
    int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) return ta == tb;  // DECODE's rule
    bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT,
         nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
    if (na && nb) return sqlite3_value_double(a) == sqlite3_value_double(b);
    Value va = RawValue(a), vb = RawValue(b);
    if (na || nb) {
      std::string x, y;
      return CanonicalDecimal(na ? NumberText(va) : va.text, x) &&
             CanonicalDecimal(nb ? NumberText(vb) : vb.text, y) && x == y;
    }
    return va.text == vb.text;
  }
  // Arguments after the first come in (search, result) pairs, and an odd one left over is the
  // default. DECODE(x, 1, 'a', 2, 'b', 'z') has argc 6: it tests argv[1] and argv[3] and returns
  // argv[5] when neither matches. With argc 5 the unmatched result is null.
  static void Decode(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int k = 1;
    for (; k + 1 < argc; k += 2) {
      if (Same(argv[0], argv[k])) return ResultValue(ctx, argv[k + 1]);
    }
    if (k < argc) return ResultValue(ctx, argv[k]);
    sqlite3_result_null(ctx);
  }
  // Without a format the session's NLS_DATE_FORMAT applies, which is why the one-argument form is
  // registered as non-deterministic. Numbers take their Oracle text form and refuse a format
  // model. A text holding a stored date is formatted. Any other text is returned unchanged without
  // a format, and fails with code 1722 when one is given.
  static void ToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Value v = RawValue(argv[0]);
    if (v.IsNull()) return sqlite3_result_null(ctx);
    std::string format = argc > 1 ? RawValue(argv[1]).text : Of(ctx)->Nls("NLS_DATE_FORMAT");
    if (v.kind == Value::kInteger || v.kind == Value::kReal) {
      if (argc > 1) Fail(3001, "number format models");
      return ResultText(ctx, OracleNumberText(NumberText(v)));
    }
    OraDate d;
    if (v.kind == Value::kText && ParseStoredDate(v.text, d))
      return ResultText(ctx, FormatDate(d, format));
    if (argc > 1) Fail(1722);
    ResultValue(ctx, argv[0]);
  }
  // Any format model is refused. A value without '.' that fits in 64 bits comes back as an
  // integer; anything else comes back as a double.
  static void ToNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Value v = RawValue(argv[0]);
    if (v.IsNull()) return sqlite3_result_null(ctx);
    if (argc > 1) Fail(3001, "number format models");
    std::string decimal = NumberText(v);
    int64_t integer;
    if (decimal.find('.') == std::string::npos && DecimalToInt64(decimal, integer))
      return sqlite3_result_int64(ctx, integer);
    sqlite3_result_double(ctx, DecimalToDouble(decimal));
  }
  // Parses with the given format, or the session's NLS_DATE_FORMAT, and returns the engine's
  // stored date text.
  static void ToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Value v = RawValue(argv[0]);
    if (v.IsNull()) return sqlite3_result_null(ctx);
    std::string format = argc > 1 ? RawValue(argv[1]).text : Of(ctx)->Nls("NLS_DATE_FORMAT");
    ResultText(ctx, StoredDateText(ParseDate(ValueText(v, ""), format)));
  }
  // Oracle's "||": a null operand is the empty text, numbers take their
  // Oracle text form, and an empty result is null again.
  static void Concat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::string out;
    for (int i = 0; i < argc; ++i) {
      Value v = RawValue(argv[i]);
      // Blobs take their hexadecimal form; other values take their text form from ValueText.
      out += v.kind == Value::kBytes ? HexOf(v.text) : ValueText(v, {});
    }
    if (out.empty()) return sqlite3_result_null(ctx);
    ResultText(ctx, out);
  }
  // An empty LOB is a value, not null.
  static void EmptyClob(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  }
  static void EmptyBlob(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_zeroblob(ctx, 0);
  }
  static void Lengthb(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // Asking for the text first makes sqlite3_value_bytes count the bytes of the UTF-8 text form,
    // so LENGTHB(12345) is 5.
    sqlite3_value_text(argv[0]);
    sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
  }
  // The database character set has one byte per character: CHR takes the
  // code's last byte.
  static void Chr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // Only the low byte is kept: CHR(321) is the character of byte 0x41, because 321 is 0x141.
    char c = static_cast<char>(sqlite3_value_int64(argv[0]) & 0xFF);
    sqlite3_result_text(ctx, &c, 1, SQLITE_TRANSIENT);
  }
  static void NlsCharsetId(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // The name is matched case-insensitively against kCharsets, and an unknown name gives null.
    std::string name = UpperOf(RawValue(argv[0]).text);
    for (const auto& [n, id] : kCharsets)
      if (name == n) return sqlite3_result_int(ctx, id);
    sqlite3_result_null(ctx);
  }
  static void Sysdate(sqlite3_context* ctx, int, sqlite3_value**) {
    ResultText(ctx, LocalNow(false));
  }
  static void Systimestamp(sqlite3_context* ctx, int, sqlite3_value**) {
    ResultText(ctx, LocalNow(true));
  }
  static void User(sqlite3_context* ctx, int, sqlite3_value**) { ResultText(ctx, Of(ctx)->user_); }
  // Outside a transaction the id is empty and the result is null.
  static void LocalTransactionId(sqlite3_context* ctx, int, sqlite3_value**) {
    std::string id = Of(ctx)->TransactionId();
    if (id.empty()) return sqlite3_result_null(ctx);
    ResultText(ctx, id);
  }

  // SQLITE_DETERMINISTIC is set only where the result depends on the arguments alone. Functions
  // reading the clock, the user, the transaction or the session's date format are registered
  // without it, so SQLite does not reuse one result for them. A name listed twice is registered
  // once per argument count, and -1 accepts any count.
  static void Register(sqlite3* db, Session* session) {
    struct Entry {
      const char* name;
      int args;
      void (*f)(sqlite3_context*, int, sqlite3_value**);
      bool deterministic;
    };
    const Entry entries[] = {
        {"NVL", 2, Guarded<Nvl>, true},
        {"NVL2", 3, Guarded<Nvl2>, true},
        {"DECODE", -1, Guarded<Decode>, true},
        {"TO_CHAR", 1, Guarded<ToChar>, false},
        {"TO_CHAR", 2, Guarded<ToChar>, true},
        {"TO_NUMBER", 1, Guarded<ToNumber>, true},
        {"TO_NUMBER", 2, Guarded<ToNumber>, true},
        {"TO_DATE", 1, Guarded<ToDate>, false},
        {"TO_DATE", 2, Guarded<ToDate>, true},
        {"CALVORA_CONCAT", -1, Guarded<Concat>, true},
        {"LENGTHB", 1, Guarded<Lengthb>, true},
        {"EMPTY_CLOB", 0, Guarded<EmptyClob>, true},
        {"EMPTY_BLOB", 0, Guarded<EmptyBlob>, true},
        {"CHR", 1, Guarded<Chr>, true},
        {"NLS_CHARSET_ID", 1, Guarded<NlsCharsetId>, true},
        {"SYSDATE", 0, Guarded<Sysdate>, false},
        {"SYSTIMESTAMP", 0, Guarded<Systimestamp>, false},
        {"USER", 0, Guarded<User>, false},
        {"CALVORA_LOCAL_TRANSACTION_ID", 0, Guarded<LocalTransactionId>, false},
        {"CALVORA_LOCAL_TRANSACTION_ID", 1, Guarded<LocalTransactionId>, false},
    };
    for (const Entry& e : entries)
      sqlite3_create_function_v2(db, e.name, e.args,
                                 SQLITE_UTF8 | (e.deterministic ? SQLITE_DETERMINISTIC : 0),
                                 session, e.f, nullptr, nullptr, nullptr);
  }
};

// Tries the message patterns in order and acts on the first that fits. A message that matches none
// gives code 600 with the SQLite text. |offset| is passed along to point into the statement's
// text.
void FailSqlite(int rc, std::string_view message, int offset) {
  std::string m(message);
  // A message raised by one of the functions starts with "ORA-" and five digits: "ORA-01722: ..."
  // gives code 1722, and the message is kept whole.
  if (m.rfind("ORA-", 0) == 0 && m.size() > 9) {
    int code = std::atoi(m.substr(4, 5).c_str());
    throw EngineError(code, m, offset);
  }
  // Open turns extended result codes on, so the low byte is the primary code; for example,
  // SQLITE_BUSY_SNAPSHOT reads as SQLITE_BUSY.
  int primary = rc & 0xFF;
  if (m.rfind("no such table: ", 0) == 0) Fail(942, {}, offset);
  if (m.rfind("no such column: ", 0) == 0) Fail(904, UpperOf(After(m, "no such column: ")), offset);
  // The name reported is what follows "function " when that text is present, and otherwise what
  // follows "no such function: ".
  if (m.rfind("no such function: ", 0) == 0 || m.find("wrong number of arguments to function") == 0)
    Fail(904,
         UpperOf(After(m, "function ").empty() ? After(m, "no such function: ")
                                               : After(m, "function ")),
         offset);
  if (m.rfind("UNIQUE constraint failed: ", 0) == 0)
    Fail(1, UpperOf(After(m, "UNIQUE constraint failed: ")), offset);
  if (m.rfind("NOT NULL constraint failed: ", 0) == 0) {
    std::string column = UpperOf(After(m, "NOT NULL constraint failed: "));
    size_t dot = column.find('.');
    // "T.C" becomes "\"T\".\"C\"" in the message argument.
    if (dot != std::string::npos)
      column = "\"" + column.substr(0, dot) + "\".\"" + column.substr(dot + 1) + "\"";
    Fail(1400, column, offset);
  }
  if (m.rfind("CHECK constraint failed", 0) == 0)
    Fail(2290, UpperOf(TrimOf(After(m, "CHECK constraint failed"))), offset);
  if (m.rfind("FOREIGN KEY constraint failed", 0) == 0) Fail(2291, "FOREIGN KEY", offset);
  if (m.rfind("ambiguous column name", 0) == 0) Fail(918, {}, offset);
  if (m.find("already exists") != std::string::npos) Fail(955, {}, offset);
  if (m.rfind("no such savepoint: ", 0) == 0)
    Fail(1086, UpperOf(After(m, "no such savepoint: ")), offset);
  if (m.find("do not have the same number of result columns") != std::string::npos)
    Fail(1789, {}, offset);
  if (m == "incomplete input") Fail(921, {}, offset);
  if (m.find("syntax error") != std::string::npos || m.find("unrecognized token") == 0)
    Fail(933, {}, offset);
  // A busy or locked result is what comes back once OnBusy has given up waiting.
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) Fail(54, {}, offset);
  if (m.find("datatype mismatch") != std::string::npos) Fail(932, {}, offset);
  Fail(600, "sqlite: " + m, offset);
}

// The server name is looked up case-insensitively, first among settings.databases ("NAME=path"
// entries separated by ';') and then in the lines of settings.databaseMapFile. In the map file,
// lines starting with '#' are skipped and relative paths are taken from the file's folder. When
// neither names the server, the name itself is used as the path. A path that is not an existing
// regular file fails with code 12154.
std::string ResolveDatabase(const ServerSettings& settings, std::string_view server) {
  std::string name = TrimOf(server);
  namespace fs = std::filesystem;
  auto lookIn = [&](std::string_view entries, char separator, const fs::path& base) -> std::string {
    size_t start = 0;
    // Moving |start| past the end after the last entry lets an entry without a trailing separator
    // be read. An empty list reads as one empty entry, which is skipped.
    while (start <= entries.size()) {
      size_t end = entries.find(separator, start);
      std::string_view entry =
          entries.substr(start, end == std::string_view::npos ? end : end - start);
      start = end == std::string_view::npos ? entries.size() + 1 : end + 1;
      std::string line = TrimOf(entry);
      if (line.empty() || line[0] == '#') continue;
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      if (UpperOf(TrimOf(line.substr(0, eq))) != UpperOf(name)) continue;
      fs::path path = TrimOf(line.substr(eq + 1));
      if (path.is_relative() && !base.empty()) path = base / path;
      return path.string();
    }
    return {};
  };
  std::string path;
  if (!name.empty()) path = lookIn(settings.databases, ';', {});
  if (path.empty() && !name.empty() && !settings.databaseMapFile.empty()) {
    std::ifstream file(settings.databaseMapFile, std::ios::binary);
    // An unreadable map file reads as empty and so names nothing.
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    path = lookIn(content, '\n', fs::path(settings.databaseMapFile).parent_path());
  }
  if (path.empty()) path = name;
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) Fail(12154);
  return path;
}

// Major is the leading number and minor is the digit after the first '.'. "8.0.6" gives an Oracle8
// banner, "8.1.7" an Oracle8i banner, "11.2.0" "Oracle Database 11g ..." and "19.3.0" "Oracle
// Database 19c ...".
std::string ServerBanner(std::string_view version) {
  int major = std::atoi(std::string(version).c_str());
  std::string v(version);
  std::string minor = v.size() > 2 ? v.substr(v.find('.') + 1, 1) : "0";
  if (major <= 7) return "Oracle7 Server Release " + v + " - Production";
  if (major == 8 && minor == "0")
    return "Oracle8 Enterprise Edition Release " + v + " - Production";
  if (major == 8) return "Oracle8i Enterprise Edition Release " + v + " - Production";
  if (major == 9) return "Oracle9i Enterprise Edition Release " + v + " - Production";
  if (major == 10 || major == 11)
    return "Oracle Database " + std::to_string(major) + "g Enterprise Edition Release " + v +
           " - Production";
  if (major == 23) return "Oracle Database 23ai Enterprise Edition Release " + v + " - Production";
  return "Oracle Database " + std::to_string(major) + "c Enterprise Edition Release " + v +
         " - Production";
}

// ---------------------------------------------------------------- Session

namespace {

// The open sessions of this process by database file, for the busy handler.
struct OpenSessions {
  // Keyed by the canonical path Open stores in file_; several sessions may share one key.
  std::mutex mutex;
  std::multimap<std::string, Session*> byFile;
};

// Made when the code is loaded, before any session: so it outlives what
// ends sessions when the client library is unloaded (its handles).
OpenSessions openSessions;

OpenSessions& TheOpenSessions() {
  return openSessions;
}

}  // namespace

// The connection is not opened here. Logon calls Open next, and until then db_ is null, so
// CheckOpen fails.
Session::Session(ServerSettings settings, std::string user)
    : settings_(std::move(settings)), user_(std::move(user)) {
  for (const auto& [name, value] : kDefaultNls)
    nls_[name] = value;
}

// A session destroyed without Logoff rolls back its open transaction instead of committing it.
Session::~Session() {
  Abort();
}

// Opens the file read-only with a 2-second busy timeout and returns the password of the first
// matching account, comparing user names upper-cased. A missing file, a missing ACCOUNTS table, no
// matching row or a null password all give nullopt.
std::optional<std::string> AccountPassword(const ServerSettings& settings, std::string_view server,
                                           std::string_view user) {
  const std::string path = ResolveDatabase(settings, server);
  sqlite3* db = nullptr;
  std::optional<std::string> password;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* stmt = nullptr;
    const std::string upper = UpperOf(user);
    if (sqlite3_prepare_v2(db, "SELECT PASSWORD FROM ACCOUNTS WHERE UPPER(USERNAME) = ?1", -1,
                           &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
        password = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                               static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    sqlite3_finalize(stmt);
  }
  // The close comes after the if because a failed open can still leave a handle to close; a null
  // handle is ignored.
  sqlite3_close_v2(db);
  return password;
}

std::shared_ptr<Session> Session::Logon(const ServerSettings& settings, std::string_view server,
                                        std::string_view user, std::string_view password) {
  std::string path = ResolveDatabase(settings, server);
  // The user name is kept upper-cased, which is the form USER returns and the ACCOUNTS lookup
  // compares against. Sessions are shared pointers because each Statement keeps its session alive
  // through shared_from_this.
  std::shared_ptr<Session> session(new Session(settings, UpperOf(user)));
  session->Open(path, password);
  return session;
}

// The steps depend on one another. The password check needs the connection; the functions and
// temporary tables come only after the check passes; and SetNls needs the NLS table. A failed open
// or a refused logon closes the connection and leaves db_ null.
void Session::Open(const std::string& path, std::string_view password) {
  // The session's lock already serialises every use of the connection
  // (its statements' too): SQLite need not lock again at each call.
  int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    Fail(12154);
  }
  sqlite3_busy_handler(db_, OnBusy, this);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(db_, "SELECT PASSWORD FROM ACCOUNTS WHERE UPPER(USERNAME) = ?1", -1,
                          &stmt, nullptr);
  bool granted = false;
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, user_.data(), static_cast<int>(user_.size()), SQLITE_TRANSIENT);
    // Any matching row whose password equals |password| grants access. The case of the user name
    // does not matter, but the case of the password does.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const char* stored = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      if (stored &&
          std::string_view(stored, static_cast<size_t>(sqlite3_column_bytes(stmt, 0))) == password)
        granted = true;
    }
  }
  // A file that is not a database gives code 12154; a wrong user or password gives 1017.
  int errcode = sqlite3_errcode(db_) & 0xFF;
  sqlite3_finalize(stmt);
  // An empty user name is refused even when a row matched it.
  if (!granted || user_.empty()) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    Fail(errcode == SQLITE_NOTADB ? 12154 : 1017);
  }
  std::error_code ec;
  // The canonical path lets sessions that name one file differently find each other in
  // OpenSessions. If the canonical path cannot be worked out, the path as given is kept.
  file_ = std::filesystem::weakly_canonical(path, ec).string();
  if (ec) file_ = path;
  {
    OpenSessions& open = TheOpenSessions();
    std::lock_guard lock(open.mutex);
    open.byFile.emplace(file_, this);
  }
  SqlFunctions::Register(db_, this);
  // Temporary tables belong to this connection, so each session has its own DUAL row and its own
  // NLS_SESSION_PARAMETERS.
  Exec(
      "CREATE TEMP TABLE DUAL(DUMMY VARCHAR2(1)); INSERT INTO temp.DUAL VALUES('X');"
      "CREATE TEMP TABLE NLS_SESSION_PARAMETERS(PARAMETER VARCHAR2(30), VALUE VARCHAR2(64));"
      "CREATE TEMP TABLE PRODUCT_COMPONENT_VERSION(PRODUCT VARCHAR2(80), VERSION VARCHAR2(80),"
      " STATUS VARCHAR2(80));");
  for (const auto& [name, value] : nls_)
    SetNls(name, value);
  std::string banner = ServerBanner(settings_.version);
  // The product name is the banner up to " Release ", e.g. "Oracle Database 19c Enterprise
  // Edition".
  std::string product = banner.substr(0, banner.find(" Release "));
  std::string rows[][2] = {{"NLSRTL ", settings_.version},
                           {product + " ", settings_.version},
                           {"PL/SQL ", settings_.version},
                           {"TNS for Linux: ", settings_.version}};
  for (auto& row : rows) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_,
                       "INSERT INTO temp.PRODUCT_COMPONENT_VERSION VALUES(?1, ?2, 'Production')",
                       -1, &insert, nullptr);
    sqlite3_bind_text(insert, 1, row[0].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, row[1].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
  }
}

// sqlite3_exec runs each statement in |sql| in turn. On failure the error buffer is freed before
// mapping, and TransactionEndedBySqlite runs first in case SQLite ended the transaction itself.
void Session::Exec(std::string_view sql) {
  char* error = nullptr;
  std::string text(sql);
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    TransactionEndedBySqlite();
    FailSqlite(rc, message, 0);
  }
}

void Session::CheckOpen() const {
  if (!db_) Fail(1012);
}

bool Session::LoggedOn() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

// Streams are held first so their statements stop reading; then an open transaction is committed,
// the connection closed and db_ cleared.
void Session::Logoff() {
  std::lock_guard lock(mutex_);
  CheckOpen();
  HoldStreams();
  if (inTransaction_) Commit();
  Unregister();
  sqlite3_close_v2(db_);  // statements still open keep it until they go
  db_ = nullptr;
}

// Unlike Logoff, an already closed session is not an error here, and an open transaction is rolled
// back. Sequence numbers taken in that transaction are written back so they are not handed out
// again.
void Session::Abort() {
  std::lock_guard lock(mutex_);
  if (!db_) return;
  HoldStreams();
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  KeepSequencesThroughRollback();
  inTransaction_ = false;
  Unregister();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Session::HoldStreams() {
  std::lock_guard lock(mutex_);
  // HoldRest ends each stream, and EndStream removes the statement from streams_, so the list
  // shrinks on every pass. Holding reads the remaining rows into memory and resets the SQLite
  // statement, which lets go of its read lock.
  while (!streams_.empty())
    streams_.back()->HoldRest();  // which ends the stream
}

// Removes only this session's entry; other sessions on the same file keep theirs.
void Session::Unregister() {
  OpenSessions& open = TheOpenSessions();
  std::lock_guard lock(open.mutex);
  for (auto [at, end] = open.byFile.equal_range(file_); at != end; ++at)
    if (at->second == this) {
      open.byFile.erase(at);
      break;
    }
}

// SQLite calls this while another connection holds a lock it needs. Returning 1 retries; returning
// 0 gives up with SQLITE_BUSY, which FailSqlite maps. The wait is timed from the first call (count
// 0) and ends after 2 seconds. Before sleeping, this asks other sessions of this process on the
// same file to hold their streams, since an open read may be what blocks this session. The sleep
// grows 1, 2, ... up to 20 ms per try.
int Session::OnBusy(void* self, int count) {
  auto* session = static_cast<Session*>(self);
  auto now = std::chrono::steady_clock::now();
  if (count == 0) session->busySince_ = now;
  if (now - session->busySince_ >= std::chrono::seconds(2)) return 0;
  // The streams read here hold their read lock already and should never
  // wait; should one, it only waits.
  static thread_local bool asking = false;
  // Holding another session's streams steps SQLite on this thread, which may call a busy handler
  // again; |asking| keeps that nested call from asking the sessions a second time.
  if (!asking) {
    asking = true;
    OpenSessions& open = TheOpenSessions();
    std::lock_guard lock(open.mutex);
    for (auto [at, end] = open.byFile.equal_range(session->file_); at != end; ++at) {
      Session* other = at->second;
      // Never waits for a session: one busy in a call lets go of its lock
      // by itself, or is asked again at the next try.
      if (other == session || !other->mutex_.try_lock()) continue;
      // try_lock already locked other->mutex_; adopt_lock only takes ownership, so the mutex is
      // unlocked when the scope ends.
      std::lock_guard held(other->mutex_, std::adopt_lock);
      try {
        other->HoldStreams();
      } catch (...) {
        // Only memory can fail here; the wait goes on as SQLite's would.
      }
    }
    asking = false;
  }
  if (count > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(count, 20)));
  return 1;
}

// Opens an explicit transaction with BEGIN, which stays open until Commit, Rollback, or an error
// that makes SQLite end it. The flag is first brought in line with SQLite's own state.
void Session::BeginIfNeeded() {
  std::lock_guard lock(mutex_);
  TransactionEndedBySqlite();
  if (inTransaction_) return;
  HoldStreams();
  Exec("BEGIN");
  inTransaction_ = true;
  transactionNumber_ = ++transactionCounter;
}

// After some errors SQLite rolls a transaction back by itself and returns to autocommit. This
// notices that, clears the flag and writes the transaction's sequence numbers back.
void Session::TransactionEndedBySqlite() {
  if (inTransaction_ && db_ && sqlite3_get_autocommit(db_)) {
    inTransaction_ = false;
    KeepSequencesThroughRollback();
  }
}

// Nothing happens without an open transaction. Committed sequence numbers need no keeping, so
// their record is dropped.
void Session::Commit() {
  std::lock_guard lock(mutex_);
  CheckOpen();
  TransactionEndedBySqlite();
  if (!inTransaction_) return;
  HoldStreams();
  Exec("COMMIT");
  inTransaction_ = false;
  sequencesInTransaction_.clear();
}

void Session::Rollback() {
  std::lock_guard lock(mutex_);
  CheckOpen();
  TransactionEndedBySqlite();
  if (!inTransaction_) return;
  HoldStreams();
  Exec("ROLLBACK");
  inTransaction_ = false;
  KeepSequencesThroughRollback();
}

// Both the session's flag and SQLite's own state must agree that a transaction is open.
bool Session::InTransaction() const {
  std::lock_guard lock(mutex_);
  return inTransaction_ && db_ && !sqlite3_get_autocommit(db_);
}

// Built from the transaction's number n as "1.<n mod 100>.<n>": transaction 1234 gives
// "1.34.1234".
std::string Session::TransactionId() const {
  if (!InTransaction()) return {};
  return "1." + std::to_string(transactionNumber_ % 100) + "." + std::to_string(transactionNumber_);
}

// Names are looked up upper-cased, and an unknown name gives an empty string.
std::string Session::Nls(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto found = nls_.find(UpperOf(name));
  return found == nls_.end() ? std::string() : found->second;
}

// The map and the parameter's row in NLS_SESSION_PARAMETERS are kept in step by deleting the row
// and inserting it again.
void Session::SetNls(const std::string& name, const std::string& value) {
  nls_[name] = value;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db_, "DELETE FROM temp.NLS_SESSION_PARAMETERS WHERE PARAMETER = ?1", -1, &stmt,
                     nullptr);
  sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  sqlite3_prepare_v2(db_, "INSERT INTO temp.NLS_SESSION_PARAMETERS VALUES(?1, ?2)", -1, &stmt,
                     nullptr);
  sqlite3_bind_text(stmt, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, value.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
}

// Compiling under the session lock makes Prepare report parse errors at once; on a failure the
// half-built Statement is destroyed.
std::unique_ptr<Statement> Session::Prepare(std::string_view text) {
  std::lock_guard lock(mutex_);
  CheckOpen();
  std::unique_ptr<Statement> statement(new Statement(shared_from_this(), text));
  statement->Compile();
  return statement;
}

// -------------------------------------------------------------- Statement

namespace {

// A decimal without '.' that fits in 64 bits binds as an integer. Any other decimal binds as a
// double only if that double prints back as the same decimal text; otherwise it fails with code
// 3001. Dates bind as stored text that includes their fraction.
void BindValue(sqlite3_stmt* stmt, int index, const Value& v) {
  switch (v.kind) {
    case Value::kNull:
      sqlite3_bind_null(stmt, index);
      break;
    case Value::kInteger:
      sqlite3_bind_int64(stmt, index, v.integer);
      break;
    case Value::kReal:
      sqlite3_bind_double(stmt, index, v.real);
      break;
    case Value::kDecimal: {
      int64_t integer;
      if (v.text.find('.') == std::string::npos && DecimalToInt64(v.text, integer)) {
        sqlite3_bind_int64(stmt, index, integer);
        break;
      }
      // SQLite keeps other numbers as doubles: one that a double cannot
      // hold would be stored changed.
      double real = DecimalToDouble(v.text);
      if (DecimalOf(real) != v.text)
        Fail(3001, "numbers of more than 15 significant digits (" + v.text + ")");
      sqlite3_bind_double(stmt, index, real);
      break;
    }
    case Value::kText:
      sqlite3_bind_text(stmt, index, v.text.data(), static_cast<int>(v.text.size()),
                        SQLITE_TRANSIENT);
      break;
    case Value::kBytes:
      sqlite3_bind_blob(stmt, index, v.text.data(), static_cast<int>(v.text.size()),
                        SQLITE_TRANSIENT);
      break;
    case Value::kDate: {
      std::string text = StoredDateText(v.date, true);
      sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
  }
}

// A column's value as its described type reads it, into |r|; |scratch|
// holds a text the reading makes up. Only the members of |r|'s kind are
// set: a row is read without building values.
void ReadDescribed(sqlite3_value* value, const ColumnDesc& d, std::string& scratch, ValueView& r) {
  // Reads the raw value, then converts it by the described type. NUMBER needs a canonical decimal
  // text (otherwise code 1722; blobs give 932). DATE and TIMESTAMP need a stored date text, and
  // DATE drops its fraction. RAW and BLOB turn text into bytes. ROWID pads an integer to 18
  // digits, so 42 becomes "000000000000000042". Other types read as text, numbers in Oracle form,
  // and CHAR is blank-padded: 'ab' in CHAR(5) becomes "ab   ". |r| may point into |scratch|, which
  // must outlive it.
  ReadRaw(value, r);
  if (r.IsNull()) return;
  bool number = r.kind == Value::kInteger || r.kind == Value::kReal;
  switch (d.type) {
    case kNumber:
      if (number) return;
      if (r.kind == Value::kBytes) Fail(932);
      if (!CanonicalDecimal(r.text, scratch)) Fail(1722);
      r.kind = Value::kDecimal;
      r.text = scratch;
      return;
    case kDate:
    case kTimestamp:
      if (r.kind != Value::kText) Fail(932);
      if (!ParseStoredDate(r.text, r.date)) Fail(1861);
      if (d.type == kDate) r.date.nanosecond = 0;
      r.kind = Value::kDate;
      return;
    case kRaw:
    case kLongRaw:
    case kBlob:
      if (number) Fail(932);
      r.kind = Value::kBytes;
      return;
    case kRowid: {
      // A real rowid reads as empty text.
      if (r.kind == Value::kReal) r.text = {};
      bool integer = r.kind == Value::kInteger;
      r.kind = Value::kText;
      if (!integer) return;
      char digits[24];
      size_t n = static_cast<size_t>(
          std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(r.integer)));
      scratch.assign(18 - std::min<size_t>(18, n), '0');
      scratch.append(digits, n);
      r.text = scratch;
      return;
    }
    default:
      if (number) {
        scratch = OracleNumberText(NumberText(r));
        r.text = scratch;
      }
      r.kind = Value::kText;
      if (d.type == kChar && r.text.size() < d.size) {
        // The text is copied into scratch only when it is not already there from the number
        // conversion; otherwise a string would be copied onto itself.
        if (r.text.data() != scratch.data()) scratch.assign(r.text);
        scratch.resize(d.size, ' ');
        r.text = scratch;
      }
      return;
  }
}

Value ReadColumn(sqlite3_stmt* stmt, int i, const ColumnDesc& d) {
  std::string scratch;
  ValueView r;
  ReadDescribed(sqlite3_column_value(stmt, i), d, scratch, r);
  return r.ToValue();
}

// The data-access layer's block that lists the compilation errors of a
// unit, line by line as it sends them.
const char* const kErrorListingLines[] = {
    "declare",
    "CURSOR Cur IS",
    "SELECT Line,Position,Text",
    "FROM User_Errors",
    "WHERE Name = :Name and Type = :Type",
    "ORDER BY Sequence;",
    "Rec User_Errors%ROWTYPE;",
    "StartPos INTEGER;",
    "EndPos INTEGER;",
    "begin",
    ":Res := '';",
    "for Rec in Cur loop",
    ":Res := :Res || RPad(Rec.Line || '/' || Rec.Position, 8);",
    "StartPos := 1;",
    "EndPos := 1;",
    "while EndPos > 0 and StartPos <= Length(Rec.Text) loop",
    "EndPos := InStr(Rec.Text, Chr(10), StartPos);",
    "if EndPos > 0 then",
    "if EndPos <> StartPos then",
    "if StartPos > 1 then",
    ":Res := :Res || RPad(' ', 10);",
    "end if;",
    ":Res := :Res || LTrim(SubStr(Rec.Text, StartPos, EndPos - StartPos)) || Chr(13);",
    "end if;",
    "else",
    "if StartPos > 1 then",
    ":Res := :Res || RPad(' ', 10);",
    "end if;",
    ":Res := :Res || LTrim(SubStr(Rec.Text, StartPos)) || Chr(13);",
    "end if;",
    "StartPos := EndPos + 1;",
    "end loop;",
    "end loop;",
    "end;",
};

}  // namespace

std::string ErrorListingBlock() {
  // Lines are joined by a CR, with none after the last. IsErrorListing tokenises this same text to
  // recognise the block.
  std::string joined;
  for (const char* line : kErrorListingLines)
    joined += (joined.empty() ? "" : "\r") + std::string(line);
  return joined;
}

namespace {

// Whether |tokens| are those of the listing block, blanks and the case of
// words aside.
bool IsErrorListing(const std::vector<Token>& tokens) {
  // Built once, on first use. Only tokens are compared, so blanks and line breaks between them do
  // not matter.
  static const std::string text = ErrorListingBlock();
  static const std::vector<Token> listing = Tokenize(text);
  if (tokens.size() != listing.size()) return false;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& a = tokens[k];
    const Token& b = listing[k];
    if (a.kind != b.kind) return false;
    // String literals must match exactly; other tokens match case-insensitively.
    if (a.kind == Token::kString ? a.text != b.text : a.Upper() != b.Upper()) return false;
  }
  return true;
}

// What the listing block leaves in :Res for the rows (LINE, POSITION, TEXT)
// of USER_ERRORS: for each error "line/position" padded or cut to 8
// characters, then the lines of its text (empty ones left out, leading
// blanks dropped, all but the first indented by 10 blanks), each ended by a
// CR. A null text adds nothing after the 8 characters.
std::string ErrorListing(const std::vector<std::vector<Value>>& errors) {
  // A row (12, 5, "bad\n  x") gives "12/5    bad\r" followed by 10 blanks and "x\r". The first
  // line ends at the LF (endPos 4). The rest starts at position 5; it is indented, left-trimmed,
  // and ends the loop with endPos 0.
  auto ltrim = [](std::string_view line) {
    size_t blanks = line.find_first_not_of(' ');
    return blanks == std::string_view::npos ? std::string_view() : line.substr(blanks);
  };
  std::string res;
  for (const auto& error : errors) {
    std::string head = ValueText(error[0], {}) + "/" + ValueText(error[1], {});
    // Heads longer than 8 characters are cut, and shorter ones are padded with blanks.
    head.resize(8, ' ');
    res += head;
    std::string text = ValueText(error[2], {});
    // The block's own loop, with its 1-based positions.
    size_t startPos = 1, endPos = 1;
    while (endPos > 0 && startPos <= text.size()) {
      size_t found = text.find('\n', startPos - 1);
      endPos = found == std::string::npos ? 0 : found + 1;
      std::string_view rest = std::string_view(text).substr(startPos - 1);
      // A LF right at startPos marks an empty line, which adds nothing.
      if (endPos > 0 && endPos == startPos) {
        startPos = endPos + 1;
        continue;
      }
      if (startPos > 1) res += std::string(10, ' ');
      res.append(ltrim(endPos > 0 ? rest.substr(0, endPos - startPos) : rest)) += '\r';
      startPos = endPos + 1;
    }
  }
  return res;
}

// Whether NEXTVAL can have its meaning there: one new value for the one row
// of SELECT ... FROM DUAL, INSERT ... VALUES or an assigned expression.
bool OneRowStatement(const std::vector<Token>& t, size_t begin, size_t end) {
  // UPDATE and DELETE never qualify. INSERT needs VALUES and no SELECT. Text without any SELECT,
  // such as an assigned expression, qualifies. Otherwise there must be exactly one SELECT, at the
  // start, whose top-level FROM is followed only by DUAL or SYS.DUAL. "SELECT S.NEXTVAL FROM DUAL"
  // qualifies; "... FROM DUAL WHERE 1 = 1" does not, having 5 tokens after FROM.
  size_t selects = 0, from = end, values = end;
  int level = 0;
  for (size_t k = begin; k < end; ++k) {
    if (t[k].text == "(") ++level;
    if (t[k].text == ")") --level;
    if (t[k].Is("SELECT")) ++selects;
    if (level == 0 && t[k].Is("FROM") && from == end) from = k;
    if (level == 0 && t[k].Is("VALUES")) values = k;
  }
  if (begin < end && (t[begin].Is("UPDATE") || t[begin].Is("DELETE"))) return false;
  if (begin < end && t[begin].Is("INSERT")) return selects == 0 && values < end;
  if (selects == 0) return true;
  if (selects > 1 || !t[begin].Is("SELECT") || from == end) return false;
  size_t n = end - from - 1;
  return (n == 1 && t[from + 1].Is("DUAL")) ||
         (n == 3 && t[from + 1].Is("SYS") && t[from + 2].text == "." && t[from + 3].Is("DUAL"));
}

// Tokens spliced into statements that Compile builds; offset 0 marks no position in the original
// text.
const Token kSelectWord{Token::kWord, "SELECT", 0};
const Token kFromWord{Token::kWord, "FROM", 0};
const Token kReturningWord{Token::kWord, "RETURNING", 0};

}  // namespace

// One thing a Statement runs: a prepared SQL statement, or a PL/SQL action that has no SQL of its
// own. The Step owns |stmt| and finalizes it when destroyed.
struct Statement::Step {
  enum Kind { kSql, kAssign, kSelectInto, kNull, kCommit, kRollback, kErrorListing, kOpenCursor };
  Kind kind = kSql;
  StatementKind sqlKind = StatementKind::kQuery;
  sqlite3_stmt* stmt = nullptr;
  Translation translation;
  std::vector<ColumnDesc> columns;  // kSelectInto; DML: the items of its RETURNING
  std::vector<size_t> targets;      // bind indexes the step assigns
  bool returning = false;           // DML with RETURNING ... INTO
  // RETURNING: the column of each target that is a LOB column of the row
  // (empty for others), the table, and the row's rowid returned last.
  std::vector<std::string> lobColumns;
  std::string table;
  std::string query;  // kOpenCursor: the text of its query
  ~Step() { sqlite3_finalize(stmt); }
};

// Tokenises and classifies the text, then lists the bind names in order of first appearance and
// counts their uses: ":a ... :b ... :a" gives two names, with 2 uses and 1 use. binds_, assigned_
// and returnUses_ get one slot per name, and that index is what later calls use.
Statement::Statement(std::shared_ptr<Session> session, std::string_view text)
    : session_(std::move(session)), text_(text) {
  tokens_ = Tokenize(text_);
  info_ = Classify(text_);
  // A stored unit's text is kept, not run: its ":new" and the like are no binds.
  bool unit = info_.kind == StatementKind::kCreateUnit;
  for (const Token& t : tokens_) {
    if (t.kind != Token::kBind || unit) continue;
    std::string name = BindName(t.text);
    auto found = std::find(bindNames_.begin(), bindNames_.end(), name);
    if (found == bindNames_.end()) {
      found = bindNames_.insert(found, name);
      uses_.push_back(0);
    }
    ++uses_[static_cast<size_t>(found - bindNames_.begin())];
  }
  binds_.resize(bindNames_.size());
  assigned_.resize(bindNames_.size(), false);
  returnUses_.resize(bindNames_.size(), 0);
}

Statement::~Statement() {
  // Its statements are the session's connection's: let go of them under
  // the session's lock.
  std::lock_guard lock(session_->mutex_);
  // Ending the stream removes this statement from the session's streams_, so HoldStreams cannot
  // reach it once it is gone.
  EndStream();
  cursors_.clear();
  steps_.clear();
}

int Statement::BindIndex(std::string_view name) const {
  std::string key = BindName(name);
  for (size_t i = 0; i < bindNames_.size(); ++i)
    if (bindNames_[i] == key) return static_cast<int>(i);
  return -1;
}

void Statement::Bind(size_t index, Value value) {
  // Oracle knows no empty text: it is null.
  if ((value.kind == Value::kText || value.kind == Value::kBytes) && value.text.empty())
    value = Value::Null();
  binds_.at(index) = std::move(value);
}

// Null until a step of the latest Execute assigns the bind.
const Value* Statement::OutValue(size_t index) const {
  return index < assigned_.size() && assigned_[index] ? &binds_[index] : nullptr;
}

// True when every use of the bind is a RETURNING INTO target, so the caller need not send an input
// value for it.
bool Statement::OutputOnly(size_t index) const {
  return index < uses_.size() && returnUses_[index] == uses_[index];
}

// Present only for RETURNING targets that named a LOB column of the changed row.
const LobRef* Statement::OutLob(size_t index) const {
  auto found = lobRefs_.find(index);
  return found == lobRefs_.end() ? nullptr : &found->second;
}

std::unique_ptr<Statement> Statement::TakeCursor(size_t index) {
  // Moves the cursor out, so a second call for the same index returns null.
  return index < cursors_.size() ? std::move(cursors_[index]) : nullptr;
}

void Statement::Compile() {
  // Builds steps_, and for a query also columns_. Plain SQL becomes one step, and |dml| handles
  // RETURNING INTO. A PL/SQL block becomes one step per statement. Transaction, session and
  // dictionary statements get no steps and run in Execute.
  sqlite3* db = session_->db_;
  auto prepare = [&](const Translation& tr, sqlite3_stmt** stmt, const std::vector<Token>& tokens,
                     size_t begin, size_t end) {
    // Prepares one translated statement, using OriginalOffset to turn SQLite's error offset in the
    // translated SQL into one in the original text. Text left after the first statement fails with
    // code 933. Text with no statement at all leaves |stmt| null and fails with 900.
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, tr.sql.c_str(), static_cast<int>(tr.sql.size()), stmt, &tail);
    if (rc != SQLITE_OK) {
      std::string message = sqlite3_errmsg(db);
      int at = sqlite3_error_offset(db);
      int offset = at >= 0 ? static_cast<int>(tr.OriginalOffset(static_cast<size_t>(at))) : -1;
      if (offset < 0) {
        // Point at the name SQLite complains of, as Oracle does.
        std::string name = UpperOf(message.substr(message.rfind(' ') + 1));
        // Without an offset from SQLite, the last word of the message is searched for: "no such
        // column: ENAME" points at the first ENAME token, or at 0 when there is none.
        offset = 0;
        for (size_t k = begin; k < end; ++k)
          if (tokens[k].Upper() == name) {
            offset = static_cast<int>(tokens[k].offset);
            break;
          }
      }
      FailSqlite(rc, message, offset);
    }
    if (tail && *tail) {
      size_t at = static_cast<size_t>(tail - tr.sql.c_str());
      Fail(933, {}, static_cast<int>(tr.OriginalOffset(at)));
    }
    if (!*stmt) Fail(900);
  };
  auto compile = [&](std::unique_ptr<Step> step, const std::vector<Token>& tokens, size_t begin,
                     size_t end, std::string prefix = {}) {
    // Translating against bindNames_ lets every step of a block use the Statement's own bind
    // slots.
    step->translation = Translate(tokens, begin, end, bindNames_);
    Translation& tr = step->translation;
    // Sequence values are computed once per execution, so NEXTVAL is refused where the statement
    // could produce several rows.
    if (!tr.sequences.empty() && !OneRowStatement(tokens, begin, end))
      Fail(3001, "sequence numbers outside SELECT ... FROM DUAL and INSERT ... VALUES",
           static_cast<int>(tokens[begin].offset));
    if (!prefix.empty()) {
      // A prefix shifts the translated SQL, so the offset map shifts with it and errors still
      // point into the original text.
      for (auto& o : tr.offsets)
        o.first += prefix.size();
      tr.sql = prefix + tr.sql;
    }
    prepare(tr, &step->stmt, tokens, begin, end);
    steps_.push_back(std::move(step));
    return steps_.back().get();
  };
  // INSERT, UPDATE, DELETE; with RETURNING list INTO :a, :b SQLite returns
  // the list and the binds get it.
  auto dml = [&](size_t b, size_t e) {
    // Finds RETURNING (or RETURN), and the INTO after it, at the top level. The SQL sent keeps the
    // RETURNING list and drops the INTO part. Each INTO bind becomes a target and is counted in
    // returnUses_. The items are described by preparing "SELECT items FROM table", built from the
    // statement's own tokens.
    auto step = std::make_unique<Step>();
    step->sqlKind = StatementKind::kDml;
    size_t returning = e, into = e;
    int level = 0;
    for (size_t k = b; k < e; ++k) {
      if (tokens_[k].text == "(") ++level;
      if (tokens_[k].text == ")") --level;
      if (level != 0) continue;
      if (returning == e && (tokens_[k].Is("RETURNING") || tokens_[k].Is("RETURN"))) returning = k;
      if (returning < k && tokens_[k].Is("INTO")) {
        into = k;
        break;
      }
    }
    if (returning == e) return compile(std::move(step), tokens_, b, e);
    // RETURNING with no INTO fails with code 925 at RETURNING.
    if (into == e) Fail(925, {}, static_cast<int>(tokens_[returning].offset));
    for (size_t k = into + 1; k < e; ++k) {
      if (tokens_[k].kind == Token::kBind) {
        step->targets.push_back(static_cast<size_t>(BindIndex(tokens_[k].text)));
        ++returnUses_[step->targets.back()];
      } else if (tokens_[k].text != ",") {
        Fail(933, {}, static_cast<int>(tokens_[k].offset));
      }
    }
    std::vector<Token> sql(tokens_.begin() + static_cast<long>(b),
                           tokens_.begin() + static_cast<long>(into));
    // RETURN is sent to SQLite as RETURNING, keeping its offset.
    sql[returning - b] = Token{kReturningWord.kind, kReturningWord.text, tokens_[returning].offset};
    // The items are described as a query of them over the statement's table would be.
    std::vector<Token> query{kSelectWord};
    query.insert(query.end(), tokens_.begin() + static_cast<long>(returning + 1),
                 tokens_.begin() + static_cast<long>(into));
    query.push_back(kFromWord);
    size_t table = b + 1;
    // The table follows INSERT's INTO, DELETE's optional FROM, or UPDATE itself, and it runs as
    // long as the tokens are names and dots: "UPDATE S.EMP SET ..." gives "FROM S . EMP".
    if (tokens_[b].Is("INSERT") || (tokens_[b].Is("DELETE") && tokens_[table].Is("FROM"))) ++table;
    for (size_t k = table; k < returning; ++k) {
      const Token& t = tokens_[k];
      bool name = t.kind == Token::kWord || t.kind == Token::kQuoted;
      bool part = name || t.text == ".";
      if (!part || t.Is("SET") || t.Is("WHERE") || t.Is("VALUES")) break;
      query.push_back(t);
    }
    step->returning = true;
    std::vector<std::string> ignored;
    // The describing query's binds go into a throwaway list, so the Statement's own are not
    // touched.
    Translation described = Translate(query, 0, query.size(), ignored);
    sqlite3_stmt* stmt = nullptr;
    try {
      prepare(described, &stmt, query, 0, query.size());
    } catch (...) {
      // prepare can throw after SQLite has made a statement, so the statement is finalized before
      // rethrowing.
      sqlite3_finalize(stmt);
      throw;
    }
    std::vector<ColumnDesc> columns = DescribeQuery(db, stmt, query, 0, query.size());
    sqlite3_finalize(stmt);
    // A LOB column named as an item gives a locator of the row: SQLite
    // returns the rowid after the items.
    int depth = 0;
    // Splitting the items at top-level commas shows which of them are plain column names.
    std::vector<size_t> itemStart{returning + 1};
    for (size_t k = returning + 1; k < into; ++k) {
      if (tokens_[k].text == "(") ++depth;
      if (tokens_[k].text == ")") --depth;
      if (depth == 0 && tokens_[k].text == ",") itemStart.push_back(k + 1);
    }
    itemStart.push_back(into + 1);
    bool anyLob = false;
    for (size_t item = 0; item + 1 < itemStart.size() && item < columns.size(); ++item) {
      size_t b0 = itemStart[item], e0 = itemStart[item + 1] - 1;
      bool lob = columns[item].type == kClob || columns[item].type == kBlob;
      bool plainColumn = e0 == b0 + 1 || (e0 == b0 + 3 && tokens_[b0 + 1].text == ".");
      // Only a CLOB or BLOB item that is a plain or qualified column name gets a locator, named by
      // the item's last token.
      step->lobColumns.push_back(lob && plainColumn ? tokens_[e0 - 1].Upper() : std::string());
      anyLob = anyLob || !step->lobColumns.back().empty();
    }
    // The rowid is appended as the last RETURNING item, which RunStep reads from the end of the
    // row. The table name drops any schema.
    if (anyLob) {
      static const Token kComma{Token::kSymbol, ",", 0}, kRowidWord{Token::kWord, "ROWID", 0};
      sql.push_back(Token{kComma.kind, kComma.text, tokens_[into].offset});
      sql.push_back(Token{kRowidWord.kind, kRowidWord.text, tokens_[into].offset});
      bool schema = table + 2 < returning && tokens_[table + 1].text == ".";
      step->table = tokens_[schema ? table + 2 : table].Upper();
    }
    Step* s = compile(std::move(step), sql, 0, sql.size());
    s->columns = std::move(columns);
    // Fewer items than INTO targets fails with code 947; more items fails with 913.
    if (s->columns.size() != s->targets.size())
      Fail(s->columns.size() < s->targets.size() ? 947 : 913, {},
           static_cast<int>(tokens_[into].offset));
    return s;
  };

  size_t end = tokens_.size();
  switch (info_.kind) {
    case StatementKind::kInvalid:
      Fail(900);
    case StatementKind::kOther:
      Fail(3001, info_.firstWords);
    case StatementKind::kQuery:
    case StatementKind::kDml:
    case StatementKind::kDdl: {
      // A trailing ';' on plain SQL is refused with code 911 at its position.
      if (end > 0 && tokens_[end - 1].text == ";")
        Fail(911, {}, static_cast<int>(tokens_[end - 1].offset));
      if (info_.kind == StatementKind::kDml) {
        dml(0, end);
        return;
      }
      auto step = std::make_unique<Step>();
      step->sqlKind = info_.kind;
      if (info_.functionCode == 85) {  // TRUNCATE TABLE x: DELETE FROM x, committed as DDL
        compile(std::move(step), tokens_, 2, end, "DELETE FROM ");
        return;
      }
      Step* s = compile(std::move(step), tokens_, 0, end);
      // A query's columns are described once, here, and used for every fetch.
      if (info_.kind == StatementKind::kQuery)
        columns_ = DescribeQuery(db, s->stmt, tokens_, 0, end);
      return;
    }
    case StatementKind::kBlock:
      break;
    default:
      return;  // transaction, session and dictionary statements run at Execute
  }

  // The known error-listing block is not translated. Its step reads USER_ERRORS directly and fills
  // RES from the NAME and TYPE binds.
  if (IsErrorListing(tokens_)) {
    auto step = std::make_unique<Step>();
    step->kind = Step::kErrorListing;
    for (const char* name : {"RES", "NAME", "TYPE"})
      step->targets.push_back(static_cast<size_t>(BindIndex(name)));
    steps_.push_back(std::move(step));
    return;
  }

  // An anonymous block: BEGIN step; step; ... END;
  if (tokens_[0].Is("DECLARE")) Fail(3001, "PL/SQL declarations");
  // After an optional final ';' the block must end in END; otherwise it fails with code 6550 at
  // the end of the text.
  size_t last = end;
  if (last > 0 && tokens_[last - 1].text == ";") --last;
  if (last < 2 || !tokens_[last - 1].Is("END"))
    Fail(6550, "Encountered the symbol \"end-of-file\"", static_cast<int>(text_.size()));
  size_t start = 1;
  int depth = 0;
  // Statements between BEGIN (token 0) and END are cut at top-level ';', and END also cuts. So
  // "BEGIN :x := 1; COMMIT; END;" gives an assignment and a COMMIT, and "BEGIN NULL END" still
  // gives a NULL step.
  for (size_t k = 1; k < last; ++k) {
    if (tokens_[k].text == "(") ++depth;
    if (tokens_[k].text == ")") --depth;
    bool cut = (depth == 0 && tokens_[k].text == ";") || k == last - 1;
    if (!cut) continue;
    size_t b = start, e = k;
    start = k + 1;
    // Empty statements, as in ";;", are skipped.
    if (b == e) continue;
    const Token& first = tokens_[b];
    auto step = std::make_unique<Step>();
    if (e == b + 1 && first.Is("NULL")) {
      step->kind = Step::kNull;
      steps_.push_back(std::move(step));
    } else if (e == b + 1 && first.Is("COMMIT")) {
      step->kind = Step::kCommit;
      steps_.push_back(std::move(step));
    } else if (e == b + 1 && first.Is("ROLLBACK")) {
      step->kind = Step::kRollback;
      steps_.push_back(std::move(step));
    } else if (first.kind == Token::kBind && e > b + 2 && tokens_[b + 1].text == ":=") {
      step->kind = Step::kAssign;
      step->targets.push_back(static_cast<size_t>(BindIndex(first.text)));
      compile(std::move(step), tokens_, b + 2, e, "SELECT ");
    } else if (first.Is("OPEN") && e > b + 3 && tokens_[b + 1].kind == Token::kBind &&
               tokens_[b + 2].Is("FOR")) {
      const Token& select = tokens_[b + 3];
      if (!select.Is("SELECT") && !select.Is("WITH"))
        Fail(3001, "OPEN FOR of other than a query", static_cast<int>(select.offset));
      step->kind = Step::kOpenCursor;
      step->targets.push_back(static_cast<size_t>(BindIndex(tokens_[b + 1].text)));
      // The query's text is cut from the original source, from the SELECT or WITH to the end of
      // the statement's last token.
      size_t from = select.offset, to = tokens_[e - 1].offset + tokens_[e - 1].text.size();
      step->query = text_.substr(from, to - from);
      try {
        // Preparing here only checks the query; RunStep prepares it again at each run. An error
        // offset is moved from the query's text into the block's, and an offset of 0 stays 0.
        session_->Prepare(step->query);  // its errors show when the block is parsed
      } catch (const EngineError& error) {
        throw EngineError(error.Code(), error.what(),
                          error.Offset() ? error.Offset() + static_cast<int>(from) : 0);
      }
      steps_.push_back(std::move(step));
    } else if (first.Is("SELECT")) {
      // SELECT list INTO :a, :b FROM ...: the query without its INTO.
      size_t into = b;
      int level = 0;
      // INTO is looked for at the top level, and the binds between INTO and FROM are the targets.
      // The query sent is the tokens before INTO followed by the tokens from FROM onward.
      for (; into < e; ++into) {
        if (tokens_[into].text == "(") ++level;
        if (tokens_[into].text == ")") --level;
        if (level == 0 && tokens_[into].Is("INTO")) break;
      }
      if (into == e)
        Fail(6550, "an INTO clause is expected in this SELECT statement",
             static_cast<int>(first.offset));
      std::vector<Token> query(tokens_.begin() + static_cast<long>(b),
                               tokens_.begin() + static_cast<long>(into));
      size_t k2 = into + 1;
      for (; k2 < e && !tokens_[k2].Is("FROM"); ++k2) {
        if (tokens_[k2].kind == Token::kBind)
          step->targets.push_back(static_cast<size_t>(BindIndex(tokens_[k2].text)));
      }
      query.insert(query.end(), tokens_.begin() + static_cast<long>(k2),
                   tokens_.begin() + static_cast<long>(e));
      step->kind = Step::kSelectInto;
      Step* s = compile(std::move(step), query, 0, query.size());
      s->columns = DescribeQuery(db, s->stmt, query, 0, query.size());
      if (s->columns.size() != s->targets.size())
        Fail(s->columns.size() < s->targets.size() ? 947 : 913, {}, static_cast<int>(first.offset));
    } else if (first.Is("INSERT") || first.Is("UPDATE") || first.Is("DELETE")) {
      dml(b, e);
    } else {
      Fail(3001, "PL/SQL statement " + first.Upper(), static_cast<int>(first.offset));
    }
  }
}

// Steps |stmt| to the end, reading each row with its column's description; a column beyond
// |columns| reads with a default description. On a step error the message is taken before the
// reset, and the transaction state is checked before mapping. The final reset readies the
// statement for another run.
void Statement::ReadRows(sqlite3_stmt* stmt, const std::vector<ColumnDesc>& columns,
                         std::vector<std::vector<Value>>& rows) {
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      std::string message = sqlite3_errmsg(session_->db_);
      sqlite3_reset(stmt);
      session_->TransactionEndedBySqlite();
      FailSqlite(rc, message, 0);
    }
    std::vector<Value> row;
    int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
      ColumnDesc plain;
      const ColumnDesc& d =
          static_cast<size_t>(i) < columns.size() ? columns[static_cast<size_t>(i)] : plain;
      row.push_back(ReadColumn(stmt, i, d));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_reset(stmt);
}

bool Statement::StepStream() {
  // Reads the next row into current_, one view per column backed by scratch_. At the end of the
  // rows the stream ends and false comes back; an error ends the stream and throws. rowReady_
  // marks a row that has been read but not yet handed out.
  int rc = sqlite3_step(stream_);
  if (rc != SQLITE_ROW) {
    std::string message = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(session_->db_);
    EndStream();
    if (rc == SQLITE_DONE) return false;
    session_->TransactionEndedBySqlite();
    FailSqlite(rc, message, 0);
  }
  static const ColumnDesc plain;
  for (size_t i = 0; i < current_.size(); ++i)
    ReadDescribed(sqlite3_column_value(stream_, static_cast<int>(i)),
                  i < columns_.size() ? columns_[i] : plain, scratch_[i], current_[i]);
  rowReady_ = true;
  return true;
}

void Statement::EndStream() {
  // The reset ends SQLite's read and frees its lock; the statement itself stays with its Step for
  // the next run.
  if (!stream_) return;
  sqlite3_reset(stream_);
  stream_ = nullptr;
  rowReady_ = false;
  auto& streams = session_->streams_;
  streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
}

void Statement::HoldRest() {
  // Copies the row already read, then each further row, into rows_, so FetchRows can serve them
  // without the SQLite statement. An error is kept in heldError_ for the fetch that reaches it.
  if (!stream_) return;
  rows_.clear();
  nextHeld_ = 0;
  try {
    while (rowReady_ || StepStream()) {
      rowReady_ = false;
      std::vector<Value>& row = rows_.emplace_back();
      row.reserve(current_.size());
      for (const ValueView& v : current_)
        row.push_back(v.ToValue());
    }
  } catch (const EngineError& e) {
    // The fetch that reaches the failed row reports it.
    heldError_ = std::make_unique<EngineError>(e);
    EndStream();
  }
}

size_t Statement::FetchRows(size_t rows, RowSink& sink) {
  // Hands up to |rows| rows to |sink|, from the stream or from held rows, and returns how many it
  // handed over; fewer than asked means the rows are exhausted. After the held rows, a held error
  // is thrown once, and later fetches fail with code 1002. Dates use the session's
  // NLS_DATE_FORMAT, or DD-MON-RR without one.
  Session& s = *session_;
  std::lock_guard lock(s.mutex_);
  if (rowsFailed_) Fail(1002);
  auto format = s.nls_.find("NLS_DATE_FORMAT");
  std::string_view dateFormat = "DD-MON-RR";
  if (format != s.nls_.end()) dateFormat = format->second;
  size_t came = 0;
  for (; came < rows; ++came) {
    if (stream_) {
      try {
        if (!rowReady_ && !StepStream()) break;
      } catch (...) {
        rowsFailed_ = true;
        EndStream();
        throw;
      }
      rowReady_ = false;
    } else if (nextHeld_ < rows_.size()) {
      const std::vector<Value>& row = rows_[nextHeld_++];
      // Held values are loaded into current_ so the sink reads both sources the same way.
      current_.assign(row.begin(), row.end());
    } else {
      if (!heldError_) break;
      rowsFailed_ = true;
      EngineError error = *heldError_;
      heldError_.reset();
      throw error;
    }
    sink.Take(current_.data(), dateFormat);
  }
  return came;
}

bool Statement::MoreRows() {
  // May step the stream to find out. The row is then kept ready, so the next fetch returns it
  // instead of skipping it.
  std::lock_guard lock(session_->mutex_);
  if (rowsFailed_) return false;
  if (!stream_) return nextHeld_ < rows_.size() || heldError_;
  if (rowReady_) return true;
  try {
    return StepStream();
  } catch (...) {
    rowsFailed_ = true;
    EndStream();
    throw;
  }
}

void Statement::CloseRows() {
  std::lock_guard lock(session_->mutex_);
  EndStream();
  rows_.clear();
  nextHeld_ = 0;
  heldError_.reset();
}

void Statement::RunStep(Step& step) {
  // The kinds without SQL are handled first. For SQL, sequence values are worked out and
  // parameters bound, DML begins a transaction, and the step runs as a single-row assignment, a
  // query, a DML with RETURNING, or a plain statement.
  Session& s = *session_;
  switch (step.kind) {
    case Step::kNull:
      return;
    case Step::kCommit:
      s.Commit();
      return;
    case Step::kRollback:
      s.Rollback();
      return;
    case Step::kErrorListing: {
      const std::vector<size_t>& t = step.targets;
      std::string listing = ErrorListing(
          s.Select("SELECT LINE, POSITION, TEXT FROM USER_ERRORS WHERE NAME = ?1 AND TYPE = ?2 "
                   "ORDER BY SEQUENCE",
                   {binds_[t[1]], binds_[t[2]]}));
      // An empty listing is stored as null.
      binds_[t[0]] = listing.empty() ? Value::Null() : Value::Text(listing);
      assigned_[t[0]] = true;
      return;
    }
    case Step::kOpenCursor: {
      std::unique_ptr<Statement> query = s.Prepare(step.query);
      // The cursor's binds are matched by name with this Statement's binds and take their values.
      for (size_t i = 0; i < query->BindNames().size(); ++i) {
        auto own = std::find(bindNames_.begin(), bindNames_.end(), query->BindNames()[i]);
        query->Bind(i, binds_[static_cast<size_t>(own - bindNames_.begin())]);
      }
      query->Execute();
      size_t target = step.targets[0];
      cursors_.resize(bindNames_.size());
      cursors_[target] = std::move(query);
      // The cursor bind's own value is null; the caller collects the open query with TakeCursor.
      binds_[target] = Value::Null();
      assigned_[target] = true;
      return;
    }
    default:
      break;
  }
  // NEXTVAL gives one new value per sequence for the statement's one row;
  // CURRVAL there is that value too.
  std::vector<Value> sequenceValues;
  // Each sequence used with NEXTVAL advances once per run, however often it appears, and CURRVAL
  // of it gives that same value. CURRVAL alone gives the session's current value.
  std::map<std::string, int64_t> next;
  for (const SequenceUse& use : step.translation.sequences)
    if (use.next && !next.count(use.name)) next[use.name] = s.NextValue(use.name);
  for (const SequenceUse& use : step.translation.sequences) {
    auto found = next.find(use.name);
    sequenceValues.push_back(
        Value::Integer(found != next.end() ? found->second : s.CurrentValue(use.name)));
  }
  sqlite3_stmt* stmt = step.stmt;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // Each parameter name carries a 1-based number. A name starting with '@' is read from its third
  // character and indexes sequenceValues; any other is read from its second character and indexes
  // binds_, so a parameter named like ":3" takes binds_[2].
  for (int p = 1; p <= sqlite3_bind_parameter_count(stmt); ++p) {
    const char* name = sqlite3_bind_parameter_name(stmt, p);
    if (!name) continue;
    size_t index = static_cast<size_t>(std::atoi(name + (name[0] == '@' ? 2 : 1)) - 1);
    const std::vector<Value>& values = name[0] == '@' ? sequenceValues : binds_;
    if (index < values.size()) BindValue(stmt, p, values[index]);
  }
  // DML, and statements the translation marks, open a transaction that stays open until Commit or
  // Rollback.
  if (step.sqlKind == StatementKind::kDml || step.translation.startsTransaction) s.BeginIfNeeded();
  if (step.kind == Step::kAssign || step.kind == Step::kSelectInto) {
    std::vector<std::vector<Value>> rows;
    ReadRows(stmt, step.columns, rows);
    // An assignment or SELECT INTO needs exactly one row: none fails with code 1403, and several
    // fail with 1422.
    if (rows.empty()) Fail(1403);
    if (rows.size() > 1) Fail(1422);
    for (size_t k = 0; k < step.targets.size() && k < rows[0].size(); ++k) {
      binds_[step.targets[k]] = rows[0][k];
      assigned_[step.targets[k]] = true;
    }
    return;
  }
  if (step.sqlKind == StatementKind::kQuery) {
    // Without streaming, every row is read now. With streaming, the statement is registered with
    // the session and its first row read, so an error in that row shows during Execute.
    if (!streamRows_) return ReadRows(stmt, columns_, rows_);
    stream_ = stmt;
    s.streams_.push_back(this);
    current_.resize(static_cast<size_t>(sqlite3_column_count(stmt)));
    scratch_.resize(current_.size());
    try {
      StepStream();
    } catch (...) {
      EndStream();
      throw;
    }
    return;
  }
  if (step.returning) {
    // One row's values go into the binds: a failure undoes the statement.
    s.Exec("SAVEPOINT CALVORA_RETURNING");
    std::vector<std::vector<Value>> rows;
    try {
      ReadRows(stmt, step.columns, rows);
      if (rows.size() > 1) Fail(1422);
    } catch (...) {
      sqlite3_exec(s.db_, "ROLLBACK TO CALVORA_RETURNING; RELEASE CALVORA_RETURNING", nullptr,
                   nullptr, nullptr);
      throw;
    }
    s.Exec("RELEASE CALVORA_RETURNING");
    // Adds the number of rows the statement changed.
    rowsProcessed_ += static_cast<uint64_t>(sqlite3_changes64(s.db_));
    for (size_t k = 0; k < step.targets.size(); ++k) {
      // When no row was changed, every target becomes null.
      binds_[step.targets[k]] = rows.empty() ? Value::Null() : rows[0][k];
      assigned_[step.targets[k]] = true;
      int64_t rowid = 0;
      // A LOB target whose row returned a rowid in its last column gets a locator for WriteLob.
      if (rows.empty() || k >= step.lobColumns.size() || step.lobColumns[k].empty() ||
          !DecimalToInt64(NumberText(rows[0].back()), rowid))
        continue;
      lobRefs_[step.targets[k]] = LobRef{step.table, step.lobColumns[k], rowid};
    }
    return;
  }
  int rc;
  // Any rows a plain statement returns are stepped past and discarded.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    std::string message = sqlite3_errmsg(s.db_);
    sqlite3_reset(stmt);
    s.TransactionEndedBySqlite();
    FailSqlite(rc, message, 0);
  }
  rowsProcessed_ += static_cast<uint64_t>(sqlite3_changes64(s.db_));
  sqlite3_reset(stmt);
}

// ------------------------------------------------------ dictionary statements

void Statement::CreateUnit() {
  // Stores a unit's text in USER_SOURCE, one row per line numbered from 1, each line keeping its
  // LF: "a\nb" gives "a\n" and "b". An existing unit needs OR REPLACE, and a name already taken
  // fails with code 955. The writes run in their own transaction, rolled back on failure. If a
  // USER_ERRORS row for the unit exists afterwards, warning 24344 is set.
  Session& s = *session_;
  StoredUnit unit = ReadStoredUnit(tokens_);
  Value name = Value::Text(unit.name), type = Value::Text(unit.type);
  bool exists =
      !s.Select("SELECT 1 FROM USER_SOURCE WHERE NAME = ?1 AND TYPE = ?2", {name, type}).empty();
  // Package bodies, type bodies and triggers are not checked against the names of tables and other
  // units.
  bool tableNamespace =
      unit.type != "PACKAGE BODY" && unit.type != "TYPE BODY" && unit.type != "TRIGGER";
  if ((exists && !unit.orReplace) || (tableNamespace && s.NameInUse(unit.name, unit.type)))
    Fail(955);
  std::string text = TrimOf(std::string_view(text_).substr(unit.textOffset));
  s.Exec("BEGIN");
  try {
    s.Write(
        "CREATE TABLE IF NOT EXISTS USER_SOURCE(NAME VARCHAR2(128), TYPE VARCHAR2(12), "
        "LINE NUMBER, TEXT VARCHAR2(4000))");
    s.Write("DELETE FROM USER_SOURCE WHERE NAME = ?1 AND TYPE = ?2", {name, type});
    int64_t line = 0;
    for (size_t at = 0; at < text.size();) {
      size_t lf = text.find('\n', at);
      size_t next = lf == std::string::npos ? text.size() : lf + 1;
      s.Write("INSERT INTO USER_SOURCE VALUES(?1, ?2, ?3, ?4)",
              {name, type, Value::Integer(++line), Value::Text(text.substr(at, next - at))});
      at = next;
    }
    s.Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(s.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  if (!s.Select("SELECT 1 FROM USER_ERRORS WHERE NAME = ?1 AND TYPE = ?2", {name, type}).empty())
    warning_ = 24344;
}

void Statement::DropUnit() {
  Session& s = *session_;
  StoredUnit unit = ReadStoredUnit(tokens_);
  // DROP with OR REPLACE fails with code 950, and a missing unit with 4043.
  if (unit.orReplace) Fail(950);
  Value name = Value::Text(unit.name);
  if (s.Select("SELECT 1 FROM USER_SOURCE WHERE NAME = ?1 AND TYPE = ?2",
               {name, Value::Text(unit.type)})
          .empty())
    Fail(4043, unit.name);
  // A package or type goes with its body.
  s.Write("DELETE FROM USER_SOURCE WHERE NAME = ?1 AND (TYPE = ?2 OR TYPE = ?2 || ' BODY')",
          {name, Value::Text(unit.type)});
}

void Statement::CreateSequence() {
  // Options follow the name, starting at |sequence.next|. Without MINVALUE, MAXVALUE or START
  // WITH, an ascending sequence runs from 1 to INT64_MAX and starts at 1, and a descending one
  // runs from INT64_MIN to -1 and starts at -1. LAST_NUMBER is stored as the start, which is the
  // first value NextValue hands out.
  Session& s = *session_;
  StoredUnit sequence = ReadStoredUnit(tokens_);
  size_t n = tokens_.size();
  // An optional sign followed by an integer literal that fits in 64 bits; anything else fails.
  auto number = [&](size_t& k) {
    bool negative = false;
    if (k < n && (tokens_[k].text == "-" || tokens_[k].text == "+"))
      negative = tokens_[k++].text == "-";
    if (k >= n || tokens_[k].kind != Token::kNumber)
      Fail(933, {}, static_cast<int>(k < n ? tokens_[k].offset : text_.size()));
    std::string canonical;
    int64_t v = 0;
    if (!CanonicalDecimal(tokens_[k].text, canonical) || canonical.find('.') != std::string::npos ||
        !DecimalToInt64(canonical, v))
      Fail(3001, "sequence values beyond 64-bit integers", static_cast<int>(tokens_[k].offset));
    ++k;
    return negative ? -v : v;
  };
  int64_t increment = 1, min = 0, max = 0, start = 0, cache = 20;
  bool hasMin = false, hasMax = false, hasStart = false, cycle = false, order = false;
  for (size_t k = sequence.next; k < n;) {
    const Token& t = tokens_[k];
    bool by = k + 1 < n && tokens_[k + 1].Is("BY"), with = k + 1 < n && tokens_[k + 1].Is("WITH");
    if (t.Is("INCREMENT") && by) {
      k += 2;
      increment = number(k);
    } else if (t.Is("START") && with) {
      k += 2;
      start = number(k);
      hasStart = true;
    } else if (t.Is("MINVALUE") || t.Is("MAXVALUE") || t.Is("CACHE")) {
      ++k;
      int64_t v = number(k);
      (t.Is("MINVALUE") ? min : t.Is("MAXVALUE") ? max : cache) = v;
      hasMin = hasMin || t.Is("MINVALUE");
      hasMax = hasMax || t.Is("MAXVALUE");
    } else if (t.Is("NOMINVALUE") || t.Is("NOMAXVALUE") || t.Is("NOCACHE")) {
      // NOMINVALUE and NOMAXVALUE bring back the defaults chosen below.
      hasMin = hasMin && !t.Is("NOMINVALUE");
      hasMax = hasMax && !t.Is("NOMAXVALUE");
      if (t.Is("NOCACHE")) cache = 0;
      ++k;
    } else if (t.Is("CYCLE") || t.Is("NOCYCLE") || t.Is("ORDER") || t.Is("NOORDER")) {
      if (t.Is("CYCLE") || t.Is("NOCYCLE")) cycle = t.Is("CYCLE");
      if (t.Is("ORDER") || t.Is("NOORDER")) order = t.Is("ORDER");
      ++k;
    } else {
      Fail(3001, "CREATE SEQUENCE option " + t.Upper(), static_cast<int>(t.offset));
    }
  }
  // The checks run in order: a zero increment (4002), MINVALUE not below MAXVALUE (4004), a start
  // outside the range (4006, 4008), and a name already taken (955).
  if (increment == 0) Fail(4002);
  if (!hasMin) min = increment > 0 ? 1 : INT64_MIN;
  if (!hasMax) max = increment > 0 ? INT64_MAX : -1;
  if (min >= max) Fail(4004);
  if (!hasStart) start = increment > 0 ? min : max;
  if (start < min) Fail(4006);
  if (start > max) Fail(4008);
  if (s.NameInUse(sequence.name)) Fail(955);
  s.Write(
      "CREATE TABLE IF NOT EXISTS USER_SEQUENCES(SEQUENCE_NAME VARCHAR2(128) PRIMARY KEY, "
      "MIN_VALUE NUMBER, MAX_VALUE NUMBER, INCREMENT_BY NUMBER, CYCLE_FLAG VARCHAR2(1), "
      "ORDER_FLAG VARCHAR2(1), CACHE_SIZE NUMBER, LAST_NUMBER NUMBER)");
  s.Write("INSERT INTO USER_SEQUENCES VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          {Value::Text(sequence.name), Value::Integer(min), Value::Integer(max),
           Value::Integer(increment), Value::Text(cycle ? "Y" : "N"),
           Value::Text(order ? "Y" : "N"), Value::Integer(cache), Value::Integer(start)});
}

void Statement::DropSequence() {
  Session& s = *session_;
  StoredUnit sequence = ReadStoredUnit(tokens_);
  Value name = Value::Text(sequence.name);
  if (s.Select("SELECT 1 FROM USER_SEQUENCES WHERE SEQUENCE_NAME = ?1", {name}).empty()) Fail(2289);
  s.Write("DELETE FROM USER_SEQUENCES WHERE SEQUENCE_NAME = ?1", {name});
  // The session's CURRVAL for the dropped sequence is forgotten as well.
  s.currentValues_.erase(sequence.name);
}

void Statement::Execute(bool streamRows) {
  // Clears the results of the previous run. It then runs transaction, session and dictionary
  // statements itself, and everything else as steps_. Statements other than queries first hold the
  // session's streams, so open reads do not keep locks the statement needs.
  Session& s = *session_;
  std::lock_guard lock(s.mutex_);
  s.CheckOpen();
  CloseRows();
  rowsFailed_ = false;
  streamRows_ = streamRows;
  if (info_.kind != StatementKind::kQuery) s.HoldStreams();
  rowsProcessed_ = 0;
  warning_ = 0;
  cursors_.clear();
  lobRefs_.clear();
  std::fill(assigned_.begin(), assigned_.end(), false);
  switch (info_.kind) {
    case StatementKind::kCommit:
      s.Commit();
      return;
    case StatementKind::kRollback:
      s.Rollback();
      return;
    case StatementKind::kSavepoint:
    case StatementKind::kRollbackTo: {
      // The savepoint name is the last token, sent quoted and upper-cased.
      const Token& name = tokens_.back();
      if (name.kind != Token::kWord && name.kind != Token::kQuoted) Fail(933);
      std::string quoted = "\"" + name.Upper() + "\"";
      if (info_.kind == StatementKind::kSavepoint) {
        s.BeginIfNeeded();
        s.Exec("SAVEPOINT " + quoted);
      } else {
        if (!s.InTransaction()) Fail(1086, name.Upper());
        s.Exec("ROLLBACK TO SAVEPOINT " + quoted);
        // Rolling back to a savepoint can undo sequence updates, so they are written back.
        s.KeepSequencesThroughRollback();
      }
      return;
    }
    case StatementKind::kAlterSession: {
      // ALTER SESSION SET name = value [name = value ...]
      if (tokens_.size() < 6 || !tokens_[2].Is("SET")) Fail(2248);
      // Names and values come in triples after SET. "ALTER SESSION SET NLS_DATE_FORMAT =
      // 'YYYY-MM-DD'" is 6 tokens: the name at 3, '=' at 4 and the value at 5. A quoted value
      // loses its quotes and keeps its case; a word value is upper-cased.
      for (size_t k = 3; k < tokens_.size(); k += 3) {
        if (k + 2 >= tokens_.size() || tokens_[k + 1].text != "=") Fail(2248);
        std::string name = tokens_[k].Upper();
        const Token& v = tokens_[k + 2];
        std::string value =
            v.kind == Token::kString ? std::string(v.text.substr(1, v.text.size() - 2)) : v.Upper();
        std::string upperValue = UpperOf(value);
        if (name.rfind("NLS_", 0) != 0) Fail(3001, "ALTER SESSION SET " + name);
        if (name == "NLS_DATE_FORMAT" || name == "NLS_TIMESTAMP_FORMAT") {
          // The format is tried on a default date, so a format that FormatDate rejects fails here
          // rather than at a later fetch.
          FormatDate(OraDate{}, value);
        } else if (name == "NLS_DATE_LANGUAGE" || name == "NLS_LANGUAGE") {
          if (upperValue != "AMERICAN" && upperValue != "ENGLISH")
            Fail(3001, name + " " + upperValue);
          // ENGLISH is stored as AMERICAN.
          value = "AMERICAN";
        } else if (name == "NLS_NUMERIC_CHARACTERS") {
          if (value != ".,") Fail(3001, name + " '" + value + "'");
        } else if (name == "NLS_SORT" || name == "NLS_COMP") {
          if (upperValue != "BINARY") Fail(3001, name + " " + upperValue);
        } else if (!s.nls_.count(name)) {
          Fail(2248);
        }
        s.SetNls(name, value);
      }
      return;
    }
    case StatementKind::kCreateUnit:
      // Stored units and sequences commit any open transaction before changing the dictionary.
      s.Commit();
      return CreateUnit();
    case StatementKind::kDropUnit:
      s.Commit();
      return DropUnit();
    case StatementKind::kSequenceDdl:
      s.Commit();
      return tokens_[0].Is("CREATE") ? CreateSequence() : DropSequence();
    default:
      break;
  }
  // Other DDL also commits, before its steps run.
  if (info_.kind == StatementKind::kDdl) s.Commit();
  for (auto& step : steps_)
    RunStep(*step);
}

// ---------------------------------------------------- the session's own tables

std::vector<std::vector<Value>> Session::Select(const std::string& sql,
                                                const std::vector<Value>& binds,
                                                bool missingIsEmpty) {
  // Runs one statement with 1-based binds and returns raw values. With |missingIsEmpty|, "no such
  // table" gives no rows, which covers dictionary tables not created yet.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    if (missingIsEmpty && message.rfind("no such table", 0) == 0) return {};
    FailSqlite(rc, message, 0);
  }
  for (size_t i = 0; i < binds.size(); ++i)
    BindValue(stmt, static_cast<int>(i + 1), binds[i]);
  std::vector<std::vector<Value>> rows;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<Value> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i)
      row.push_back(RawValue(sqlite3_column_value(stmt, i)));
    rows.push_back(std::move(row));
  }
  std::string message = sqlite3_errmsg(db_);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) {
    TransactionEndedBySqlite();
    FailSqlite(rc, message, 0);
  }
  return rows;
}

void Session::Write(const std::string& sql, const std::vector<Value>& binds) {
  // Write passes false, so a missing table is an error.
  Select(sql, binds, false);
}

bool Session::NameInUse(const std::string& name, const std::string& exceptUnitType) {
  // A name is taken by a table or view in the main or temporary schema (compared
  // case-insensitively), by a sequence, or by a procedure, function, package or type whose type is
  // not |exceptUnitType|. That exception keeps CREATE OR REPLACE of a unit from clashing with
  // itself.
  Value v = Value::Text(name);
  return !Select(
              "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND "
              "UPPER(name) = UPPER(?1) UNION ALL SELECT 1 FROM sqlite_temp_master WHERE "
              "type IN ('table', 'view') AND UPPER(name) = UPPER(?1)",
              {v})
              .empty() ||
         !Select("SELECT 1 FROM USER_SEQUENCES WHERE SEQUENCE_NAME = ?1", {v}).empty() ||
         !Select(
              "SELECT 1 FROM USER_SOURCE WHERE NAME = ?1 AND TYPE <> ?2 AND TYPE IN "
              "('PROCEDURE', 'FUNCTION', 'PACKAGE', 'TYPE')",
              {v, Value::Text(exceptUnitType)})
              .empty();
}

int64_t Session::NextValue(const std::string& name) {
  // LAST_NUMBER holds the next value to hand out. Past MAXVALUE (or below MINVALUE when
  // descending) it wraps to the other limit with CYCLE, and fails with code 8004 without it. With
  // MIN 1, MAX 3, increment 1, CYCLE and LAST_NUMBER 4, this hands out 1 and stores 2.
  std::lock_guard lock(mutex_);
  HoldStreams();
  auto rows = Select(
      "SELECT MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, LAST_NUMBER FROM USER_SEQUENCES "
      "WHERE SEQUENCE_NAME = ?1",
      {Value::Text(name)});
  if (rows.empty()) Fail(2289);
  auto number = [](const Value& v) {
    int64_t x = 0;
    if (!DecimalToInt64(NumberText(v), x)) Fail(1426);
    return x;
  };
  const std::vector<Value>& r = rows[0];
  int64_t min = number(r[0]), max = number(r[1]), increment = number(r[2]), value = number(r[4]);
  bool cycle = ValueText(r[3], {}) == "Y";
  if (increment > 0 && value > max) {
    if (!cycle) Fail(8004, name + ".NEXTVAL exceeds MAXVALUE and cannot be instantiated");
    value = min;
  } else if (increment < 0 && value < min) {
    if (!cycle) Fail(8004, name + ".NEXTVAL goes below MINVALUE and cannot be instantiated");
    value = max;
  }
  int64_t following = 0;
  // Beyond 64 bits the value after this one is past the limit anyway.
  if (__builtin_add_overflow(value, increment, &following))
    Fail(8004, name + ".NEXTVAL exceeds the 64-bit values of the stand-in");
  Write("UPDATE USER_SEQUENCES SET LAST_NUMBER = ?1 WHERE SEQUENCE_NAME = ?2",
        {Value::Integer(following), Value::Text(name)});
  // Inside a transaction the stored number is remembered, so a rollback does not bring back values
  // already handed out.
  if (InTransaction()) sequencesInTransaction_[name] = following;
  // From now on in this session, CURRVAL returns this value.
  currentValues_[name] = value;
  return value;
}

int64_t Session::CurrentValue(const std::string& name) const {
  // CURRVAL before any NEXTVAL of the sequence in this session fails with code 8002.
  std::lock_guard lock(mutex_);
  auto found = currentValues_.find(name);
  if (found == currentValues_.end()) Fail(8002, name);
  return found->second;
}

void Session::WriteLob(const LobRef& ref, const Value& value) {
  // Writes the value into the row the locator names, inside a transaction. Anything other than
  // exactly one changed row fails with code 22275.
  std::lock_guard lock(mutex_);
  CheckOpen();
  HoldStreams();
  BeginIfNeeded();
  auto quoted = [](const std::string& name) { return "\"" + name + "\""; };
  Write("UPDATE " + quoted(ref.table) + " SET " + quoted(ref.column) + " = ?1 WHERE rowid = ?2",
        {value, Value::Integer(ref.rowid)});
  if (sqlite3_changes64(db_) != 1) Fail(22275);
}

void Session::KeepSequencesThroughRollback() {
  // Writes each remembered LAST_NUMBER back after a rollback has undone it. The record is kept
  // while a transaction is still open, as after ROLLBACK TO a savepoint, so that a later full
  // rollback restores the numbers again.
  for (const auto& [name, last] : sequencesInTransaction_) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db_, "UPDATE USER_SEQUENCES SET LAST_NUMBER = ?1 WHERE SEQUENCE_NAME = ?2",
                       -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, last);
    sqlite3_bind_text(stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
  }
  if (sqlite3_get_autocommit(db_)) sequencesInTransaction_.clear();
}

}  // namespace calvora::standin
