// calvora-db commands that run over a session.
//   connect  logs on through the client library, reports what the server
//            says about the session, and logs off
//   sql      runs one statement and prints its rows, or the rows processed
//
// Output does not depend on the locale: numbers in their shortest exact
// form with a '.', dates as YYYY-MM-DD HH:MM:SS, texts as they are.
// "--monitor" hands what the session does to the outside SQL monitor
// program (calvora-db monitor).
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dataaccess/ora/OCICommand.h"
#include "dataaccess/ora/OCIConnection.h"
#include "dataaccess/ora/OraQuery.h"
#include "dataaccess/ora/OraSession.h"
#include "tools/calvora-db/Command.h"
#include "tools/calvora-db/MonitorScope.h"

namespace calvora::tool {
namespace {

const char* const kUsage =
    "[--monitor] [--net] USER/PASSWORD@SERVER: connects (--net: over the network transport, "
    "SERVER as host:port:sid), prints the server version, the NLS values and the character length "
    "(name: value), and disconnects";

// A session of the command line: no prompt, over the network transport
// with "--net".
void SetUp(TOraSession& session, bool net, const std::string& connect) {
  // The network option is set before the connect string, and only when asked for; otherwise the
  // session keeps its default transport.
  if (net) session.Options().SetNet(true);
  session.SetConnectPrompt(false);
  session.SetConnectString(connect);
}

int RunConnect(const std::vector<std::string>& arguments) {
  // A copy, because TMonitorScope and TakeFlag both remove their flags from the vector they are
  // given.
  std::vector<std::string> args = arguments;
  TMonitorScope monitor(args);
  const bool net = TakeFlag(args, "--net");
  // After both flags are taken, exactly one argument, the connect string, must remain; anything
  // else prints the usage and exits with 2 rather than throwing.
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: calvora-db connect %s\n", kUsage);
    return 2;
  }
  TOraSession session;
  SetUp(session, net, args[0]);
  session.Options().SetCharLength(0);  // ask the server
  session.Connect();
  TOCIConnection& connection = session.Connection();
  std::string out = "ServerVersion: " + session.ServerVersion() + "\n";
  // Walks every NLS entry from nlsDateLanguage to nlsTimeStampTZFormat inclusive, relying on these
  // indices being consecutive in TNlsIndex.
  for (int i = TOCIConnection::nlsDateLanguage; i <= TOCIConnection::nlsTimeStampTZFormat; ++i) {
    const auto& entry = connection.Nls(static_cast<TOCIConnection::TNlsIndex>(i));
    out += std::string(entry.name) + ": " + entry.value + "\n";
  }
  out += "CharLength: " + std::to_string(connection.CharLength()) + "\n";
  // The report is built whole and written only after the session has logged off, so a failure on
  // the way prints nothing on standard output.
  session.Disconnect();
  WriteOutput(out);
  return 0;
}

CommandRegistration registration({"connect", kUsage, RunConnect});

const char* const kSqlUsage =
    "[--monitor] [--net] CONNECT [--param NAME=VALUE]... [--fetch-rows N] [--csv] SQL: runs one "
    "statement (--net: over the network transport) "
    "(SQL, or "
    "- for standard input); a query prints a header of field names and a line per row "
    "(tab-separated, NULL for nulls; --csv: RFC 4180, nulls empty), any other statement "
    "\"RowsProcessed: N\"";

// std::to_chars without a precision gives the shortest text that reads back to the same double,
// always with '.', whatever the locale: 0.1 prints as "0.1".
std::string Number(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The milliseconds that DecodeDateTime returns are dropped from the text.
std::string DateText(TDateTime value) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  return buffer;
}

// Unlike the number command, these hexadecimal pairs have no blanks between them, so a value stays
// one field.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// The value of a field as the command writes it; |isNull| tells a null.
std::string ValueText(const TField& field, bool& isNull) {
  TVariant value = field.Value();
  // isNull is set before the switch so that the caller can tell a null from an empty string, both
  // of which return empty text.
  isNull = value.IsNull();
  switch (value.GetKind()) {
    case TVariant::Kind::Null:
      return std::string();
    case TVariant::Kind::Integer:
    case TVariant::Kind::Boolean:
      return std::to_string(value.AsInteger());
    case TVariant::Kind::Float:
      return Number(value.AsFloat());
    case TVariant::Kind::DateTime:
      return DateText(value.AsFloat());
    case TVariant::Kind::Bytes:
      return Hex(value.Text());
    case TVariant::Kind::String:
      return value.Text();
  }
  // Reached only for a kind that none of the cases above covers.
  return value.AsString();
}

// The backslash is doubled so that an escape stays unambiguous: a real tab becomes \t, while a
// backslash followed by t becomes \\t.
std::string TabEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string CsvQuoted(const std::string& text) {
  // Quoting only when a comma, quote, CR or LF occurs; inside quotes each quote is doubled, so a"b
  // becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

int RunSql(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  TMonitorScope monitor(args);
  const bool net = TakeFlag(args, "--net");
  std::string connect, sql;
  std::vector<std::pair<std::string, std::string>> params;
  int fetchRows = 0;
  bool csv = false;
  bool haveSql = false;
  // The first plain argument is the connect string and the second the SQL; a third clears haveSql
  // and stops, so the command prints its usage.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--param" && i + 1 < args.size()) {
      const std::string& p = args[++i];
      size_t eq = p.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "calvora-db sql: --param needs NAME=VALUE, not '%s'\n", p.c_str());
        return 2;
      }
      params.emplace_back(p.substr(0, eq), p.substr(eq + 1));
    } else if (a == "--fetch-rows" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      // from_chars must use the whole text: "12x" and an empty text are rejected, and a value left
      // at 0 keeps the query's own fetch size.
      auto result = std::from_chars(n.data(), n.data() + n.size(), fetchRows);
      if (result.ec != std::errc() || result.ptr != n.data() + n.size()) {
        std::fprintf(stderr, "calvora-db sql: --fetch-rows needs a number, not '%s'\n", n.c_str());
        return 2;
      }
    } else if (a == "--csv") {
      csv = true;
    } else if (connect.empty()) {
      connect = a;
    } else if (!haveSql) {
      // "-" reads the statement from standard input.
      sql = a == "-" ? ReadInput("-") : a;
      haveSql = true;
    } else {
      haveSql = false;
      break;
    }
  }
  if (connect.empty() || !haveSql) {
    std::fprintf(stderr, "usage: calvora-db sql %s\n", kSqlUsage);
    return 2;
  }
  TOraSession session;
  SetUp(session, net, connect);
  TOraQuery query;
  query.SetSession(&session);
  if (fetchRows) query.SetFetchRows(fetchRows);
  query.SetSQL(sql);
  // Each --param must name a parameter the statement has; parameters are bound as input strings.
  for (const auto& [name, value] : params) {
    TParam* param = query.Params().FindParam(name);
    if (!param) throw EDAError("Parameter '" + name + "' not found");
    param->SetParamType(ptInput);
    param->SetAsString(value);
  }
  query.Prepare();
  // The statement type is known only after Prepare, which is why Prepare comes before this test.
  if (query.GetProp(prSQLType).AsInteger() != kSQLSelect) {
    // A statement that changes data is its own transaction, committed
    // when it ran.
    session.StartTransaction();
    query.Execute();
    session.Commit();
    WriteOutput("RowsProcessed: " + std::to_string(query.RowsProcessed()) + "\n");
    return 0;
  }
  query.Execute();
  const char* separator = csv ? "," : "\t";
  std::string out;
  for (int i = 0; i < query.FieldCount(); ++i) {
    if (i) out += separator;
    const std::string& name = query.Fields(i).FieldName();
    out += csv ? CsvQuoted(name) : TabEscaped(name);
  }
  // CSV lines end in CR LF as RFC 4180 asks; tab output uses LF.
  out += csv ? "\r\n" : "\n";
  for (query.First(); !query.Eof(); query.Next()) {
    for (int i = 0; i < query.FieldCount(); ++i) {
      if (i) out += separator;
      bool isNull;
      std::string text = ValueText(query.Fields(i), isNull);
      if (csv)
        out += isNull ? std::string() : CsvQuoted(text);
      else
        out += isNull ? std::string("NULL") : TabEscaped(text);
    }
    out += csv ? "\r\n" : "\n";
    // Output is written in pieces of about 64 KiB so that a large result is not held in memory
    // whole; rows already written stay written if a later fetch fails.
    if (out.size() > (1 << 16)) {
      WriteOutput(out);
      out.clear();
    }
  }
  WriteOutput(out);
  return 0;
}

CommandRegistration sqlRegistration({"sql", kSqlUsage, RunSql});

}  // namespace
}  // namespace calvora::tool
