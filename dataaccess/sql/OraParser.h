// The lexer configured for Oracle SQL and PL/SQL: "#" and "$" are letters
// too, only the single quote opens a string, the double quote encloses an
// identifier and "--" opens a line comment. The SQL text operations, the
// macro scan and the bind scan all run on it and test its codes by number.
#pragma once

#include "dataaccess/sql/CRParser.h"

namespace calvora {

// Token codes of TOraParser.
enum : int {
  kOraStar = 1,    // *
  kOraEqual = 2,   // =
  kOraColon = 3,   // :
  kOraComma = 4,   // ,
  kOraPeriod = 5,  // .
  kOraAssign = 6,  // " :=", which never matches: ":=" reads as ":" and "="
  kOraSlash = 7,   // /
  kOraAnd = 8,
  kOraAs = 9,
  kOraBegin = 10,
  kOraBody = 11,
  kOraBy = 12,
  kOraConnect = 13,
  kOraCreate = 14,
  kOraDeclare = 15,
  kOraDelete = 16,
  kOraEnd = 17,
  kOraFor = 18,
  kOraFrom = 19,
  kOraFunction = 20,
  kOraGroup = 21,
  kOraInsert = 22,
  kOraInto = 23,
  kOraIs = 24,
  kOraOr = 25,
  kOraOrder = 26,
  kOraPackage = 27,
  kOraProcedure = 28,
  kOraReplace = 29,
  kOraReturning = 30,
  kOraSelect = 31,
  kOraStart = 32,
  kOraTrigger = 33,
  kOraType = 34,
  kOraUnion = 35,
  kOraUpdate = 36,
  kOraWhere = 37,
};

class TOraParser : public TParser {
 public:
  explicit TOraParser(const char* text);
  static std::unique_ptr<TParser> Create(const char* text);

 private:
  static const TParserSyntax& Syntax();
};

}  // namespace calvora
