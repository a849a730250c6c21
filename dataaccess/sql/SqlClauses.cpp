/*
 * Edits the text of a SELECT statement by walking TOraParser tokens from the first SELECT on and
 * counting parenthesis symbols, so that only clauses at depth 0 are touched. InsertCondition and
 * RemoveWhereClause stop at the first depth-0 keyword that IsClauseStop accepts, while
 * ReplaceOrderClause and ReadOrderClause look for ORDER followed by BY. ReadTableRefs reads the
 * list after the first depth-0 FROM. The editing functions take 0-based token offsets from the
 * parser, turn them into 1-based inclusive byte ranges for DeletePositions, and insert a blank
 * where a stop keyword is glued to the text being cut. Each function edits a copy and returns it.
 */
#include "dataaccess/sql/SqlClauses.h"

#include <algorithm>
#include <string_view>

#include "dataaccess/DAError.h"
#include "dataaccess/sql/OraParser.h"
#include "platform/Bytes.h"

namespace calvora {

namespace {

// The keywords that end a WHERE clause at depth 0.
bool IsClauseStop(int code) {
  return code == kOraConnect || code == kOraFor || code == kOraGroup || code == kOraOrder ||
         code == kOraStart || code == kOraUnion;
}

// Counts "(" and ")" written as symbols; the same bytes inside strings and
// quoted names do not count.
void TrackDepth(int code, const std::string& token, int& depth) {
  if (code != lxSymbol) return;
  if (token == "(") ++depth;
  if (token == ")") --depth;
}

// Deletes the bytes from 1-based position |from| through |through|.
void DeletePositions(std::string& text, size_t from, size_t through) {
  // Out-of-range input changes nothing: a 0 start, an empty range or a start past the end.
  // Example: from 3 through 5 on "abcdefg" erases 0-based 2..4 and leaves "abfg".
  if (from == 0 || through < from || from > text.size()) return;
  text.erase(from - 1, through - from + 1);
}

}  // namespace

std::string InsertCondition(const std::string& text, const std::string& condition) {
  // A blank condition returns the text unchanged, and so does a text in which SELECT never occurs.
  if (IsBlank(condition)) return text;
  TOraParser parser(text.c_str());
  if (parser.SkipToCode(kOraSelect) == lxEnd) return text;

  int depth = 0;
  bool whereSeen = false;
  int code = lxEnd;
  int previous;
  std::string token;
  // Reads up to the first depth-0 stop keyword or the end. |previous| ends as the code of the
  // token just before that stop, which decides below whether the piece starts on a fresh line. A
  // WHERE inside parentheses does not count.
  do {
    previous = code;
    code = parser.NextToken(token);
    if (code == kOraWhere && depth == 0)
      whereSeen = true;
    else
      TrackDepth(code, token, depth);
  } while (code != lxEnd && !(IsClauseStop(code) && depth == 0));

  std::string piece;
  // An existing WHERE is extended with AND, and the leading CR is used when there is no WHERE or a
  // comment sits right before the stop. The trailing blank keeps the condition apart from the
  // keyword it goes in front of. Example: "SELECT * FROM T ORDER BY A" with "X=1" gives "SELECT *
  // FROM T \rWHERE X=1 ORDER BY A".
  if (!whereSeen)
    piece = "\rWHERE ";  // the CR keeps the condition out of a line comment before it
  else if (previous == lxComment)
    piece = "\rAND ";
  else
    piece = " AND ";
  piece += condition;
  piece += ' ';

  // With no stop keyword the piece goes after the trimmed text. Otherwise TokenOffset() is still
  // the 0-based offset of the stop keyword, and the piece is inserted in front of it.
  if (code == lxEnd) return Trim(text) + piece;
  std::string result = text;
  result.insert(parser.TokenOffset(), piece);
  return result;
}

namespace {

// 1-based start of a clause whose keyword the parser has just read: with
// the blanks in front of it; a keyword glued to the token before it (as in
// ")WHERE") starts alone, so that token survives.
size_t ClauseStart(const TParser& parser, int previous) {
  // PrevTokenOffset() is the offset of the blank token before the keyword. Both offsets are
  // 0-based, and the +1 gives the 1-based start that DeletePositions expects.
  return (previous == lxBlank ? parser.PrevTokenOffset() : parser.TokenOffset()) + 1;
}

// A stop keyword glued to the clause being cut ("...(1,2)ORDER BY"): the
// clause ends just before it, and a blank keeps it apart from what stays.
// Returns the 0-based end of the clause.
size_t EndBeforeGluedStop(const TParser& parser, std::string& result) {
  // The callers use this 0-based offset as a 1-based inclusive end, so it names the byte just
  // before the keyword. The blank inserted at that offset therefore survives the deletion and
  // separates the kept text from the keyword.
  const size_t end = parser.TokenOffset();
  result.insert(end, 1, ' ');
  return end;
}

}  // namespace

std::string RemoveWhereClause(const std::string& text) {
  TOraParser parser(text.c_str());
  // Blanks come as tokens here, so a run of them before the stop can be left out of the cut.
  // Comments are skipped, so a comment inside the clause is cut with it.
  parser.SetSkipBlanks(false);
  parser.SetSkipComments(true);
  if (parser.SkipToCode(kOraSelect) == lxEnd) return text;

  size_t whereStart = 0;
  size_t blankStart = 0;
  int depth = 0;
  int previous = lxEnd;
  std::string token;
  int code = parser.NextToken(token);
  do {
    // blankStart holds the 0-based offset of the first blank in the current run and is reset by
    // any other token. When the loop stops, it tells whether blanks precede the stop keyword.
    if (code == lxBlank) {
      if (blankStart == 0) blankStart = parser.TokenOffset();
    } else {
      blankStart = 0;
      if (code == lxSymbol) {
        TrackDepth(code, token, depth);
      } else if (code == kOraWhere && depth == 0) {
        whereStart = ClauseStart(parser, previous);
      }
    }
    previous = code;
    code = parser.NextToken(token);
  } while (code != lxEnd && !(IsClauseStop(code) && depth == 0));

  std::string result = text;
  // Example on "SELECT * FROM T WHERE A=1 ORDER BY B": WHERE at offset 16 with a blank before it
  // gives whereStart 16. The blank before ORDER is at 25, so deleting 1-based 16..25 removes "
  // WHERE A=1" and leaves "SELECT * FROM T ORDER BY B".
  if (whereStart > 0 && code != lxEnd && blankStart == 0)
    blankStart = EndBeforeGluedStop(parser, result);
  // A text ending without blanks is cut through its last byte, while a run of trailing blanks at
  // the end is kept.
  if (blankStart == 0) blankStart = text.size();
  if (whereStart > 0) DeletePositions(result, whereStart, blankStart);
  return result;
}

std::string ReplaceOrderClause(const std::string& text, const std::string& fieldList) {
  // Semicolons in the list become commas, so "C;D" is written as "C,D".
  std::string fields = fieldList;
  for (char& c : fields) {
    if (c == ';') c = ',';
  }
  TOraParser parser(text.c_str());
  parser.SetSkipBlanks(false);
  parser.SetSkipComments(true);
  if (parser.SkipToCode(kOraSelect) == lxEnd) return text;

  size_t orderStart = 0;
  size_t blankStart = 0;
  bool fieldsGlued = false;  // the old field list follows BY without a blank
  int depth = 0;
  int previous = lxEnd;
  std::string token;
  int code = parser.NextToken(token);
  // Unlike the WHERE functions, this loop stops only at FOR (at any depth) or at the end, and its
  // depth never drops below 0.
  do {
    if (code == lxBlank) {
      if (blankStart == 0) blankStart = parser.TokenOffset();
    } else {
      blankStart = 0;
      if (code == lxSymbol) {
        if (token == "(") ++depth;
        if (token == ")" && depth > 0) --depth;
      } else if (code == kOraOrder && depth == 0) {
        // An empty list means removal, so the cut starts at ORDER together with the blanks in
        // front of it. Otherwise only the old list is cut, and orderStart is moved past BY and its
        // blank. ORDER without BY resets orderStart, so nothing is cut there.
        if (fields.empty()) orderStart = ClauseStart(parser, previous);
        parser.NextCode();  // the blank after ORDER
        fieldsGlued = false;
        if (parser.NextCode() == kOraBy) {
          if (!fields.empty()) {
            const int after = parser.NextCode();  // the blank after BY
            if (after != lxBlank && after != lxEnd) {
              parser.StepBack();  // "BY(A)": the list starts right after BY
              fieldsGlued = true;
            }
            orderStart = parser.Offset() + 1;
          }
        } else {
          orderStart = 0;
        }
      }
    }
    previous = code;
    code = parser.NextToken(token);
  } while (code != lxEnd && code != kOraFor);

  std::string result = text;
  // A new list needs the glued-stop blank even without an old ORDER BY, because it then goes in
  // front of FOR.
  if ((orderStart > 0 || !fields.empty()) && code != lxEnd && blankStart == 0)
    blankStart = EndBeforeGluedStop(parser, result);
  if (blankStart == 0) blankStart = text.size();
  if (orderStart > 0) DeletePositions(result, orderStart, blankStart);
  if (!fields.empty()) {
    std::string piece;
    if (fieldsGlued) piece = " ";
    // Without an old clause, the new one goes at the end of the kept text: before the blanks that
    // precede FOR, or at the very end.
    if (orderStart == 0) {
      orderStart = blankStart + 1;
      if (std::string_view(result).substr(0, orderStart).find('\r') != std::string_view::npos)
        piece = "\r ";
      piece += " ORDER BY ";
    }
    piece += fields;
    // Example: "SELECT A FROM T ORDER BY A, B" with "C;D" cuts 1-based 26 through the size 29 and
    // inserts "C,D" at 0-based 25, giving "SELECT A FROM T ORDER BY C,D". The min keeps the
    // insertion point inside the result.
    result.insert(std::min(orderStart - 1, result.size()), piece);
  }
  return result;
}

std::string ReadOrderClause(const std::string& text) {
  TOraParser parser(text.c_str());
  parser.SetSkipBlanks(false);
  // Without SELECT the result is an empty string.
  if (parser.SkipToCode(kOraSelect) == lxEnd) return std::string();

  std::string token;
  int code = parser.NextToken(token);
  int depth = 0;
  size_t start = 0;
  do {
    // The first depth-0 ORDER BY ends the loop. The returned text then runs from the list to the
    // end, including any FOR UPDATE that follows.
    if (code == kOraOrder && depth == 0) {
      parser.NextCode();  // the blank after ORDER
      if (parser.NextCode() == kOraBy) {
        // The blank after BY; "BY(A)" keeps its first token.
        const int after = parser.NextCode();
        if (after != lxBlank && after != lxComment) parser.StepBack();
        start = parser.Offset() + 1;
      } else {
        start = 0;
      }
    } else if (code == lxSymbol && token == "(") {
      ++depth;
    } else if (code == lxSymbol && token == ")" && depth > 0) {
      --depth;
    }
    code = parser.NextToken(token);
  } while (start == 0 && code != lxEnd);

  if (start == 0) return std::string();
  return text.substr(std::min(start - 1, text.size()));
}

int ReadTableRefs(const std::string& text, TTablesInfo& tables) {
  // The vector is emptied first, so entries read before an early stop are all it holds.
  tables.clear();
  tables.reserve(kMaxTableRefs);
  TOraParser parser(text.c_str());
  parser.SetSkipComments(true);
  if (parser.SkipToCode(kOraSelect) == lxEnd) return 0;

  std::string token;
  int code;
  int depth = 0;
  // Skips to the first FROM at depth 0; a text without one gives 0 tables.
  do {
    code = parser.NextToken(token);
    TrackDepth(code, token, depth);
  } while (code != lxEnd && !(code == kOraFrom && depth == 0));
  if (code == lxEnd) return 0;

  do {
    code = parser.NextToken(token);
    if (code == lxIdent) {
      TTableInfo info;
      info.Table = token;
      code = parser.NextToken(token);
      if (code == kOraPeriod) {
        code = parser.NextToken(token);
        if (code != lxIdent) break;
        info.Table += '.';
        info.Table += token;
      } else {
        // When no period follows, the token is put back and read again as the candidate for "@" or
        // the alias.
        parser.StepBack();
      }
      code = parser.NextToken(token);
      if (code == lxSymbol && token == "@") {
        code = parser.NextToken(token);
        if (code == lxIdent) {
          info.Table += '@';
          info.Table += token;
          bool afterIdent = true;
          for (;;) {
            code = parser.NextToken(token);
            if (code == kOraPeriod && afterIdent) {
              info.Table += '.';
              afterIdent = false;
            } else if (code == lxIdent && !afterIdent) {
              info.Table += token;
              afterIdent = true;
            } else {
              break;
            }
          }
        } else {
          // When no identifier follows "@", that token is put back, the name gets no "@" part, and
          // no alias is read.
          parser.StepBack();
        }
      }
      if (code == lxIdent) {
        info.Alias = token;
        code = parser.NextToken(token);
      }
      // The 51st entry raises the assertion error, and the 50 read before it stay in |tables|.
      if (static_cast<int>(tables.size()) >= kMaxTableRefs)
        throw EAssertionFailed("Assertion failure");
      tables.push_back(std::move(info));
    } else if (code == lxSymbol && token == "(") {
      int nested = 0;
      for (;;) {
        code = parser.NextToken(token);
        if (code == lxEnd) break;
        if (code != lxSymbol) continue;
        if (token == "(") ++nested;
        if (token == ")" && nested-- == 0) break;
      }
      if (code == lxSymbol && token == ")") {
        code = parser.NextToken(token);
        if (code != kOraComma) code = parser.NextToken(token);
      }
    } else {
      break;
    }
  } while (code == kOraComma);
  return static_cast<int>(tables.size());
}

}  // namespace calvora
