// What the data-access layer makes of an SQL text: its tokens, the clause
// operations, macros and bind parameters. The text comes from a file
// argument or standard input, bytes unchanged.
#include <cstdio>
#include <string>
#include <vector>

#include "dataaccess/sql/BindScan.h"
#include "dataaccess/sql/Macros.h"
#include "dataaccess/sql/OraParser.h"
#include "dataaccess/sql/SqlClauses.h"
#include "platform/Exception.h"
#include "tools/calvora-db/Command.h"

namespace calvora::tool {
namespace {

[[noreturn]] void UsageError(const char* command, const std::string& what) {
  throw Exception(std::string("calvora-db ") + command + ": " + what);
}

// The arguments a command takes before its optional input file.
std::string InputOf(const char* command, const std::vector<std::string>& args, size_t fixed) {
  // fixed counts the arguments before the file: with fixed 1, {"COND"} reads without a file,
  // {"COND", "a.sql"} reads a.sql, and a third argument is an error.
  if (args.size() < fixed) UsageError(command, "missing argument");
  if (args.size() > fixed + 1) UsageError(command, "too many arguments");
  // Without a file argument, ReadInput is given an empty path.
  return ReadInput(args.size() > fixed ? args[fixed] : std::string());
}

// Control bytes, backslash and bytes above 126 as \xHH, so that one token
// stays on one line.
std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // A tab becomes \x09 and a byte 0xC3 \xC3; hex holds four characters plus the terminator.
    if (c < 32 || c == '\\' || c > 126) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int Lex(const std::vector<std::string>& args) {
  // The Oracle lexer is the default; when several lexer flags are given, the last one wins.
  TParserClass lexerClass = &TOraParser::Create;
  bool keepBlanks = false, skipComments = false, lowerKeywords = false, keepQuotes = false;
  std::vector<std::string> rest;
  for (const std::string& arg : args) {
    if (arg == "--ora")
      lexerClass = &TOraParser::Create;
    else if (arg == "--bool")
      lexerClass = &TBoolParser::Create;
    else if (arg == "--generic")
      lexerClass = &TParser::Create;
    else if (arg == "--keep-blanks")
      keepBlanks = true;
    else if (arg == "--skip-comments")
      skipComments = true;
    else if (arg == "--lower-keywords")
      lowerKeywords = true;
    else if (arg == "--keep-quotes")
      keepQuotes = true;
    else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
      UsageError("lex", "unknown option '" + arg + "'");
    else
      rest.push_back(arg);
  }
  // No fixed arguments, so rest may hold at most the file name.
  const std::string text = InputOf("lex", rest, 0);
  auto parser = lexerClass(text.c_str());
  parser->SetSkipBlanks(!keepBlanks);
  parser->SetSkipComments(skipComments);
  parser->SetUpperKeywords(!lowerKeywords);
  parser->SetKeepQuotes(keepQuotes);
  std::string out, token;
  int code;
  // Tokens read before an error are printed before its message.
  try {
    // The do-while also prints the lxEnd token, so every output ends with its line.
    do {
      code = parser->NextToken(token);
      out += std::to_string(code) + '\t' + std::to_string(parser->TokenOffset()) + '\t' +
             std::to_string(parser->Offset()) + '\t' + Escaped(token) + '\n';
    } while (code != lxEnd);
  } catch (const Exception&) {
    WriteOutput(out);
    throw;
  }
  WriteOutput(out);
  return 0;
}

int InsertConditionCommand(const std::vector<std::string>& args) {
  const std::string text = InputOf("insert-condition", args, 1);
  // args[0] exists, because InputOf has already required one argument before the file.
  WriteOutput(InsertCondition(text, args[0]));
  return 0;
}

int RemoveWhere(const std::vector<std::string>& args) {
  WriteOutput(RemoveWhereClause(InputOf("remove-where", args, 0)));
  return 0;
}

int ReplaceOrder(const std::vector<std::string>& args) {
  const std::string text = InputOf("replace-order", args, 1);
  WriteOutput(ReplaceOrderClause(text, args[0]));
  return 0;
}

int ReadOrder(const std::vector<std::string>& args) {
  WriteOutput(ReadOrderClause(InputOf("read-order", args, 0)));
  return 0;
}

int Tables(const std::vector<std::string>& args) {
  const std::string text = InputOf("tables", args, 0);
  TTablesInfo tables;
  std::string out;
  try {
    ReadTableRefs(text, tables);
  } catch (const Exception&) {
    // Tables read before the error are printed before the exception goes on to main().
    for (const TTableInfo& t : tables)
      out += t.Table + '\t' + t.Alias + '\n';
    WriteOutput(out);
    throw;
  }
  for (const TTableInfo& t : tables)
    out += t.Table + '\t' + t.Alias + '\n';
  WriteOutput(out);
  return 0;
}

int MacrosCommand(const std::vector<std::string>& args) {
  const std::string text = InputOf("macros", args, 0);
  TMacros macros;
  macros.SetLexerClass(&TOraParser::Create);
  macros.ScanMacros(text);
  std::string out;
  for (int i = 0; i < macros.Count(); ++i)
    out += macros[i].Name() + '\n';
  WriteOutput(out);
  return 0;
}

int ApplyMacrosCommand(const std::vector<std::string>& args) {
  std::vector<std::string> settings, rest;
  for (const std::string& arg : args)
    (arg.find('=') != std::string::npos ? settings : rest).push_back(arg);
  std::string text = InputOf("apply-macros", rest, 0);
  TMacros macros;
  macros.SetLexerClass(&TOraParser::Create);
  macros.ScanMacros(text);
  for (const std::string& setting : settings) {
    size_t equal = setting.find('=');
    bool inactive = setting[0] == '!';
    // For "!X=1", equal is 2 and the name is substr(1, 1) = "X"; the value is "1" and the macro is
    // set inactive.
    std::string name = setting.substr(inactive ? 1 : 0, equal - (inactive ? 1 : 0));
    TMacro& macro = macros.RequireMacro(name);
    macro.SetValue(setting.substr(equal + 1));
    macro.SetActive(!inactive);
  }
  // Macros are applied only when the text defines at least one.
  if (macros.Count() > 0) macros.ApplyMacros(text);
  WriteOutput(text);
  return 0;
}

int Binds(const std::vector<std::string>& args) {
  const std::string text = InputOf("binds", args, 0);
  std::string out;
  try {
    // ScanBinds calls back once per bind name, so binds found before an error are already in out.
    ScanBinds(text.c_str(), [&](const TBindName& bind) {
      out += bind.name + '\t' + (bind.quoted ? "1" : "0") + '\n';
    });
  } catch (const Exception&) {
    WriteOutput(out);
    throw;
  }
  WriteOutput(out);
  return 0;
}

// Each element registers its command when the program starts, adding it to Commands() before
// main() dispatches.
const CommandRegistration kCommands[] = {
    CommandRegistration({"lex",
                         "[--ora|--bool|--generic] [--keep-blanks] [--skip-comments] "
                         "[--lower-keywords] [--keep-quotes] [FILE]: one line per token: code, "
                         "token offset, offset, text",
                         &Lex}),
    CommandRegistration({"insert-condition", "COND [FILE]: the text with COND added to its WHERE",
                         &InsertConditionCommand}),
    CommandRegistration(
        {"remove-where", "[FILE]: the text without its WHERE clause", &RemoveWhere}),
    CommandRegistration({"replace-order",
                         "FIELDS [FILE]: the text ordered by FIELDS (empty: no ORDER BY)",
                         &ReplaceOrder}),
    CommandRegistration({"read-order", "[FILE]: what follows ORDER BY", &ReadOrder}),
    CommandRegistration(
        {"tables", "[FILE]: one line per table of the FROM list: table, alias", &Tables}),
    CommandRegistration({"macros", "[FILE]: one line per macro name", &MacrosCommand}),
    CommandRegistration({"apply-macros",
                         "[NAME=VALUE | !NAME=VALUE ...] [FILE]: the text with macros expanded "
                         "(! marks an inactive macro)",
                         &ApplyMacrosCommand}),
    CommandRegistration(
        {"binds", "[FILE]: one line per bind parameter: name, 1 when quoted", &Binds}),
};

}  // namespace
}  // namespace calvora::tool
