/*
 * Works out which stored unit a CREATE statement makes, and builds the fixed PL/SQL block that
 * lists that unit's errors. ReadStoredUnit walks the statement's first tokens with a TOraParser,
 * testing keywords by their TOraParser codes, and Upper folds the parts it returns.
 * CompileErrorsBlock assembles its block once and returns the same string on every call.
 */
#include "dataaccess/sql/CompileErrors.h"

#include <cctype>

#include "dataaccess/sql/OraParser.h"

namespace calvora {

namespace {

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool ReadStoredUnit(const std::string& text, std::string& type, std::string& name) {
  type.clear();
  name.clear();
  TOraParser parser(text.c_str());
  std::string token;
  // Each step reads one token and gives up on the first that does not fit; type and name were
  // cleared above, so a false return leaves both empty. Example: "create or replace package body
  // scott.pkg_a" gives type "PACKAGE BODY" and name "PKG_A".
  if (parser.NextToken(token) != kOraCreate) return false;
  int code = parser.NextToken(token);
  if (code == kOraOr) {
    if (parser.NextToken(token) != kOraReplace) return false;
    code = parser.NextToken(token);
  }
  std::string candidate = Upper(token);
  // TYPE is tested by its upper-cased text, the other four kinds by code.
  if (code != kOraProcedure && code != kOraFunction && code != kOraTrigger && code != kOraPackage &&
      candidate != "TYPE")
    return false;
  code = parser.NextToken(token);
  if (code == kOraBody && candidate == "PACKAGE") {
    candidate += " BODY";
    parser.NextToken(token);
  }
  std::string unit = token;
  parser.NextToken(token);
  // A "." after the first name shows that name was the schema, so the token after the dot replaces
  // it.
  if (token == ".") {
    parser.NextToken(token);
    unit = token;
  }
  type = candidate;
  name = Upper(unit);
  return true;
}

const std::string& CompileErrorsBlock() {
  // The lambda runs on the first call only, as a function-local static. A CR goes between lines
  // but not after the last one, so lines "a", "b" and "c" would join to "a\rb\rc".
  static const std::string block = [] {
    static const char* const kLines[] = {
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
    std::string text;
    for (const char* line : kLines) {
      if (!text.empty()) text += '\r';
      text += line;
    }
    return text;
  }();
  return block;
}

}  // namespace calvora
