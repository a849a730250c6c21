/*
 * Lexes SQL text into Tokens. On those tokens it classifies a statement by its leading keywords,
 * reads the type and name of a stored unit, and rewrites an Oracle-style token range into SQLite
 * SQL. Tokenize runs first, and Classify, ReadStoredUnit and Translate all work on its output;
 * each Token's offset lets errors and Translation::offsets point back into the original text.
 * Translate builds a ConcatRewriter over its range before emitting anything, so the wrappers for
 * || chains are known when each token is written. Bind names collect in a list the caller owns,
 * giving each distinct name one ?N placeholder.
 */
#include "testing/sqlite-engine/SqlText.h"

#include <algorithm>
#include <cctype>

#include "testing/sqlite-engine/Values.h"

namespace calvora::standin {

namespace {

bool IsWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
// A word may not begin with a digit, $ or #, but may hold them after its first character.
bool IsWordPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

// Compares byte by byte with std::toupper; the lengths must match first.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// One row of the keyword table: the words to match, and the kind, statement type and function code
// that Classify reports when they match.
struct Code {
  const char* words;  // first keywords, blank-separated
  StatementKind kind;
  uint16_t type;
  uint16_t function;
};

// First keywords, longest first where one begins another.
const Code kCodes[] = {
    {"CREATE TABLE", StatementKind::kDdl, 5, 1},
    {"CREATE VIEW", StatementKind::kDdl, 5, 10},
    {"CREATE OR REPLACE VIEW", StatementKind::kDdl, 5, 10},
    {"CREATE INDEX", StatementKind::kDdl, 5, 20},
    {"CREATE UNIQUE INDEX", StatementKind::kDdl, 5, 20},
    {"CREATE PROCEDURE", StatementKind::kCreateUnit, 5, 24},
    {"CREATE OR REPLACE PROCEDURE", StatementKind::kCreateUnit, 5, 24},
    {"CREATE FUNCTION", StatementKind::kCreateUnit, 5, 91},
    {"CREATE OR REPLACE FUNCTION", StatementKind::kCreateUnit, 5, 91},
    {"CREATE PACKAGE BODY", StatementKind::kCreateUnit, 5, 97},
    {"CREATE OR REPLACE PACKAGE BODY", StatementKind::kCreateUnit, 5, 97},
    {"CREATE PACKAGE", StatementKind::kCreateUnit, 5, 94},
    {"CREATE OR REPLACE PACKAGE", StatementKind::kCreateUnit, 5, 94},
    {"CREATE TRIGGER", StatementKind::kCreateUnit, 5, 59},
    {"CREATE OR REPLACE TRIGGER", StatementKind::kCreateUnit, 5, 59},
    {"CREATE TYPE BODY", StatementKind::kCreateUnit, 5, 81},
    {"CREATE OR REPLACE TYPE BODY", StatementKind::kCreateUnit, 5, 81},
    {"CREATE TYPE", StatementKind::kCreateUnit, 5, 77},
    {"CREATE OR REPLACE TYPE", StatementKind::kCreateUnit, 5, 77},
    {"CREATE SEQUENCE", StatementKind::kSequenceDdl, 5, 13},
    {"CREATE", StatementKind::kOther, 5, 0},
    {"DROP TABLE", StatementKind::kDdl, 6, 8},
    {"DROP VIEW", StatementKind::kDdl, 6, 7},
    {"DROP INDEX", StatementKind::kDdl, 6, 21},
    {"DROP PROCEDURE", StatementKind::kDropUnit, 6, 68},
    {"DROP FUNCTION", StatementKind::kDropUnit, 6, 93},
    {"DROP PACKAGE BODY", StatementKind::kDropUnit, 6, 99},
    {"DROP PACKAGE", StatementKind::kDropUnit, 6, 96},
    {"DROP TRIGGER", StatementKind::kDropUnit, 6, 61},
    {"DROP TYPE BODY", StatementKind::kDropUnit, 6, 83},
    {"DROP TYPE", StatementKind::kDropUnit, 6, 78},
    {"DROP SEQUENCE", StatementKind::kSequenceDdl, 6, 16},
    {"DROP", StatementKind::kOther, 6, 0},
    {"ALTER SESSION", StatementKind::kAlterSession, 7, 52},
    {"ALTER TABLE", StatementKind::kDdl, 7, 26},
    {"ALTER", StatementKind::kOther, 7, 0},
    {"TRUNCATE TABLE", StatementKind::kDdl, 0, 85},
    {"SELECT", StatementKind::kQuery, 1, 4},
    {"WITH", StatementKind::kQuery, 1, 4},
    {"INSERT", StatementKind::kDml, 4, 3},
    {"UPDATE", StatementKind::kDml, 2, 5},
    {"DELETE", StatementKind::kDml, 3, 9},
    {"MERGE", StatementKind::kOther, 15, 189},
    {"BEGIN", StatementKind::kBlock, 8, 34},
    {"DECLARE", StatementKind::kBlock, 9, 34},
    {"CALL", StatementKind::kOther, 14, 170},
    {"COMMIT", StatementKind::kCommit, 0, 54},
    {"ROLLBACK", StatementKind::kRollback, 0, 55},
    {"SAVEPOINT", StatementKind::kSavepoint, 0, 56},
    {"LOCK", StatementKind::kOther, 0, 35},
    {"GRANT", StatementKind::kOther, 0, 28},
    {"REVOKE", StatementKind::kOther, 0, 29},
    {"COMMENT", StatementKind::kOther, 0, 38},
    {"RENAME", StatementKind::kOther, 0, 37},
    {"SET", StatementKind::kOther, 0, 33},
    {"EXPLAIN", StatementKind::kOther, 0, 27},
};

}  // namespace

// Only word tokens match, so a quoted identifier "SELECT" or a string literal never counts as a
// keyword.
bool Token::Is(std::string_view word) const {
  return kind == kWord && EqualNoCase(text, word);
}

std::string Token::Upper() const {
  std::string r(text);
  // Quoted identifiers lose their double quotes and keep their case. Every other token is
  // upper-cased, and string literals keep their quotes.
  if (kind == kQuoted) return r.substr(1, r.size() - 2);
  for (char& c : r)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      while (i < n && text[i] != '\n')
        ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else if (IsWordStart(c)) {
      size_t start = i;
      while (i < n && IsWordPart(text[i]))
        ++i;
      tokens.push_back({Token::kWord, text.substr(start, i - start), start});
    } else if (c == '\'' || c == '"') {
      size_t start = i++;
      for (;;) {
        // An unterminated literal fails at its opening offset: error 1756 for a string, 1740 for a
        // quoted identifier. Classify relies on this offset.
        if (i >= n) Fail(c == '\'' ? 1756 : 1740, {}, static_cast<int>(start));
        if (text[i] == c) {
          // Inside a string, '' is an escaped quote, so 'it''s' is one token. A quoted identifier
          // has no such escape, and its next double quote ends it.
          if (c == '\'' && i + 1 < n && text[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      tokens.push_back(
          {c == '\'' ? Token::kString : Token::kQuoted, text.substr(start, i - start), start});
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      size_t start = i;
      while (i < n && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
        ++i;
      // The exponent is taken only when digits follow it. In 1e+ the number is 1, e becomes a word
      // and + a symbol.
      if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
        if (e < n && std::isdigit(static_cast<unsigned char>(text[e]))) {
          i = e;
          while (i < n && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        }
      }
      tokens.push_back({Token::kNumber, text.substr(start, i - start), start});
    } else if (c == ':' && i + 1 < n && (IsWordPart(text[i + 1]) || text[i + 1] == '"')) {
      size_t start = i++;
      if (text[i] == '"') {
        size_t end = text.find('"', i + 1);
        if (end == std::string_view::npos) Fail(1740, {}, static_cast<int>(start));
        i = end + 1;
      } else {
        while (i < n && IsWordPart(text[i]))
          ++i;
      }
      tokens.push_back({Token::kBind, text.substr(start, i - start), start});
    } else {
      // Two-character operators are tried against a fixed list. Any other character becomes a
      // one-character symbol.
      static const char* const kPairs[] = {"||", ":=", "<=", ">=", "<>", "!=", "=>", "**"};
      size_t width = 1;
      for (const char* p : kPairs)
        if (text.substr(i, 2) == p) width = 2;
      tokens.push_back({Token::kSymbol, text.substr(i, width), i});
      i += width;
    }
  }
  return tokens;
}

StatementInfo Classify(std::string_view text) {
  std::vector<Token> tokens;
  try {
    tokens = Tokenize(text);
  } catch (const EngineError& e) {
    // The statement's kind shows before an unclosed quote; running it tells of the quote.
    tokens = Tokenize(text.substr(0, static_cast<size_t>(e.Offset())));
  }
  size_t first = 0;
  while (first < tokens.size() && tokens[first].text == "(")
    ++first;  // (SELECT ...) UNION ...
  StatementInfo info;
  // The first row whose words all match the leading tokens wins. CREATE OR REPLACE VIEW v fails
  // the CREATE TABLE and CREATE VIEW rows and matches its own. CREATE SYNONYM reaches only the
  // bare CREATE row.
  for (const Code& code : kCodes) {
    std::string_view words = code.words;
    size_t t = first;
    bool match = true;
    while (!words.empty()) {
      size_t blank = words.find(' ');
      std::string_view word = words.substr(0, blank);
      words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
      if (t >= tokens.size() || !tokens[t].Is(word)) {
        match = false;
        break;
      }
      ++t;
    }
    if (!match) continue;
    info.kind = code.kind;
    info.statementType = code.type;
    info.functionCode = code.function;
    info.firstWords = code.words;
    // ROLLBACK TO and ROLLBACK WORK TO both become a rollback to savepoint, because TO is looked
    // for in the two tokens after ROLLBACK.
    if (info.kind == StatementKind::kRollback) {
      for (size_t k = first + 1; k < tokens.size() && k < first + 3; ++k)
        if (tokens[k].Is("TO")) info.kind = StatementKind::kRollbackTo;
    }
    bool generic =
        info.firstWords == "CREATE" || info.firstWords == "DROP" || info.firstWords == "ALTER";
    // The catch-all CREATE, DROP and ALTER rows add the next token, as in DROP SYNONYM.
    if (generic && first + 1 < tokens.size()) info.firstWords += " " + tokens[first + 1].Upper();
    return info;
  }
  // When no row matches, kind and codes keep StatementInfo's defaults, and only the first token's
  // upper-cased text is reported.
  if (first < tokens.size()) info.firstWords = tokens[first].Upper();
  return info;
}

// Expects tokens[0] to be CREATE or DROP. For CREATE OR REPLACE PACKAGE BODY hr.pkg this gives
// type PACKAGE BODY and name PKG; the schema before the dot is dropped, and next is 8, the index
// after pkg.
StoredUnit ReadStoredUnit(const std::vector<Token>& tokens) {
  StoredUnit unit;
  size_t k = 1;  // after CREATE or DROP
  if (k + 1 < tokens.size() && tokens[k].Is("OR") && tokens[k + 1].Is("REPLACE")) {
    unit.orReplace = true;
    k += 2;
  }
  // With no word after CREATE, DROP or OR REPLACE, the call fails with error 901.
  if (k >= tokens.size()) Fail(901);
  unit.textOffset = tokens[k].offset;
  unit.type = tokens[k].Upper();
  ++k;
  // BODY joins the type only after PACKAGE or TYPE; after any other type it is left to be read as
  // the name.
  if (k < tokens.size() && tokens[k].Is("BODY") &&
      (unit.type == "PACKAGE" || unit.type == "TYPE")) {
    unit.type += " BODY";
    ++k;
  }
  auto name = [&](size_t at) {
    if (at >= tokens.size() ||
        (tokens[at].kind != Token::kWord && tokens[at].kind != Token::kQuoted))
      Fail(950, {}, at < tokens.size() ? static_cast<int>(tokens[at].offset) : 0);
    return tokens[at].Upper();
  };
  unit.name = name(k);
  if (k + 1 < tokens.size() && tokens[k + 1].text == ".") unit.name = name(k += 2);
  unit.next = k + 1;
  return unit;
}

// emitRange appends the offsets pairs in ascending SQL position. The last pair at or before
// sqlOffset is used, and the distance past it is added: with pairs (0,10) and (7,30), position 9
// maps to 32.
size_t Translation::OriginalOffset(size_t sqlOffset) const {
  size_t original = 0;
  for (const auto& [at, from] : offsets) {
    if (at > sqlOffset) break;
    original = from + (sqlOffset - at);
  }
  return original;
}

// :name gives NAME, :"Mixed" keeps Mixed as written, and :1 gives 1.
std::string BindName(std::string_view token) {
  if (!token.empty() && token[0] == ':') token.remove_prefix(1);
  if (token.size() >= 2 && token[0] == '"') return std::string(token.substr(1, token.size() - 2));
  std::string name(token);
  for (char& c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

namespace {

// Words that end or join expressions and never stand for a value.
bool IsClauseWord(const Token& t) {
  static const char* const kWords[] = {
      "ALL",     "AND",       "ANY",    "AS",       "ASC",    "BETWEEN", "BY",     "CONNECT",
      "CROSS",   "DELETE",    "DESC",   "DISTINCT", "ELSE",   "END",     "ESCAPE", "EXCEPT",
      "EXISTS",  "FOR",       "FROM",   "FULL",     "GROUP",  "HAVING",  "IN",     "INNER",
      "INSERT",  "INTERSECT", "INTO",   "IS",       "JOIN",   "LEFT",    "LIKE",   "MINUS",
      "NATURAL", "NOT",       "NULLS",  "ON",       "OR",     "ORDER",   "OUTER",  "PRIOR",
      "RETURN",  "RETURNING", "RIGHT",  "SELECT",   "SET",    "SOME",    "START",  "THEN",
      "UNION",   "UNIQUE",    "UPDATE", "USING",    "VALUES", "WHEN",    "WHERE",  "WITH"};
  if (t.kind != Token::kWord) return false;
  for (const char* w : kWords)
    if (t.Is(w)) return true;
  return false;
}

bool IsSymbolToken(const Token& t, std::string_view s) {
  return t.kind == Token::kSymbol && t.text == s;
}

// Finds the chains of additive operators that hold a "||" and works out
// what to write around their tokens so that SQLite computes what Oracle
// would: each "||" becomes an argument separator of CALVORA_CONCAT(...),
// each "+" or "-" of such a chain a parenthesised sum, left to right.
class ConcatRewriter {
 public:
  // All results are computed here. Before, After and Separator only read them, indexed by token
  // position minus begin, so k must lie in [begin, end).
  ConcatRewriter(const std::vector<Token>& tokens, size_t begin, size_t end)
      : t_(tokens),
        begin_(begin),
        end_(end),
        before_(end - begin),
        after_(end - begin),
        separator_(end - begin, false) {
    Process(begin, end);
  }
  const std::string& Before(size_t k) const { return before_[k - begin_]; }
  const std::string& After(size_t k) const { return after_[k - begin_]; }
  bool Separator(size_t k) const { return separator_[k - begin_]; }

 private:
  // Returned by the parsers when no operand starts at the given position.
  static constexpr size_t kNone = static_cast<size_t>(-1);
  static constexpr int kMaxDepth = 255;

  bool Symbol(size_t k, std::string_view s) const { return k < end_ && IsSymbolToken(t_[k], s); }
  // Returns the index of the matching ), or limit when the parentheses do not balance within the
  // range.
  size_t Closing(size_t open, size_t limit) const {
    int depth = 0;
    for (size_t k = open; k < limit; ++k) {
      if (IsSymbolToken(t_[k], "(")) ++depth;
      if (IsSymbolToken(t_[k], ")") && --depth == 0) return k;
    }
    return limit;
  }
  // A parenthesised group from |open|: its inside is processed on its own.
  size_t Group(size_t open, size_t limit) {
    size_t close = Closing(open, limit);
    Nested(open + 1, close);
    return close < limit ? close + 1 : limit;
  }
  void Nested(size_t begin, size_t end) {
    // depth_ counts nested groups and CASE bodies across the recursion. t_[begin - 1] is the
    // opening ( or CASE, used for the error offset.
    if (++depth_ > kMaxDepth)
      Fail(3001, "expressions nested more than 255 deep", static_cast<int>(t_[begin - 1].offset));
    Process(begin, end);
    --depth_;
  }
  // Returns the index just past one operand that starts at k. An operand is a group, literal,
  // bind, CASE ... END, or dotted name with optional call and OVER. Returns kNone for a clause
  // word or a symbol other than (.
  size_t Primary(size_t k, size_t limit) {
    if (k >= limit) return kNone;
    const Token& t = t_[k];
    if (IsSymbolToken(t, "(")) return Group(k, limit);
    if (t.kind == Token::kString || t.kind == Token::kNumber || t.kind == Token::kBind)
      return k + 1;
    if (t.Is("CASE")) {
      // CASE and END are counted in pairs, so a nested CASE does not end the outer one. The inside
      // is rewritten as a range of its own.
      int depth = 0;
      size_t e = k;
      for (; e < limit; ++e) {
        if (t_[e].Is("CASE")) ++depth;
        if (t_[e].Is("END") && --depth == 0) break;
      }
      Nested(k + 1, e);
      return e < limit ? e + 1 : limit;
    }
    if ((t.kind != Token::kWord && t.kind != Token::kQuoted) || IsClauseWord(t)) return kNone;
    size_t j = k + 1;
    // Follows chains such as a.b.c and t.*.
    while (j + 1 < limit && IsSymbolToken(t_[j], ".") &&
           (t_[j + 1].kind == Token::kWord || t_[j + 1].kind == Token::kQuoted ||
            IsSymbolToken(t_[j + 1], "*")))
      j += 2;
    if (j < limit && IsSymbolToken(t_[j], "(")) {
      j = Group(j, limit);
      // An analytic OVER (...) right after a call belongs to the same operand.
      if (j + 1 < limit && t_[j].Is("OVER") && IsSymbolToken(t_[j + 1], "("))
        j = Group(j + 1, limit);
    }
    return j;
  }
  size_t Factor(size_t k, size_t limit) {
    // Leading signs are skipped, so -x is one factor.
    while (k < limit && (IsSymbolToken(t_[k], "+") || IsSymbolToken(t_[k], "-")))
      ++k;
    return Primary(k, limit);
  }
  size_t Term(size_t k, size_t limit) {
    size_t j = Factor(k, limit);
    // * and / bind tighter, so in a*b || c the first term is a*b. An operator with no operand
    // after it is left out of the term.
    while (j != kNone && j < limit && (IsSymbolToken(t_[j], "*") || IsSymbolToken(t_[j], "/"))) {
      size_t next = Factor(j + 1, limit);
      if (next == kNone) break;
      j = next;
    }
    return j;
  }
  // Moves on one token wherever no term starts. Each chain found is term (op term)*, where op is
  // ||, + or -.
  void Process(size_t begin, size_t end) {
    size_t k = begin;
    while (k < end) {
      size_t first = Term(k, end);
      if (first == kNone) {
        ++k;
        continue;
      }
      // The chain: term (op term)*, with the operators' places.
      std::vector<size_t> ops, termEnds{first};
      size_t j = first;
      while (j < end && (IsSymbolToken(t_[j], "||") || IsSymbolToken(t_[j], "+") ||
                         IsSymbolToken(t_[j], "-"))) {
        size_t next = Term(j + 1, end);
        if (next == kNone) break;
        ops.push_back(j);
        termEnds.push_back(next);
        j = next;
      }
      // Only chains that hold a || are rewritten; pure arithmetic is left as written.
      bool concatenates = false;
      for (size_t op : ops)
        concatenates = concatenates || IsSymbolToken(t_[op], "||");
      if (concatenates) {
        std::string openers;
        // The openers are collected from the last operator back to the first. For a || b + c, a
        // gets (CALVORA_CONCAT( and Translate writes (CALVORA_CONCAT(a , b) + c). For 1 + 2 || 'x'
        // it writes CALVORA_CONCAT((1 + 2) , 'x').
        for (size_t i = ops.size(); i-- > 0;)
          openers += IsSymbolToken(t_[ops[i]], "||") ? "CALVORA_CONCAT(" : "(";
        before_[k - begin_] = openers + before_[k - begin_];
        for (size_t i = 0; i < ops.size(); ++i) {
          if (IsSymbolToken(t_[ops[i]], "||")) separator_[ops[i] - begin_] = true;
          // termEnds[i + 1] - 1 is the last token of the operand to the right of operator i, so
          // each operator's ) follows that operand.
          after_[termEnds[i + 1] - 1 - begin_] += ")";
        }
      }
      // Scanning resumes after the chain, so its terms are not taken again as chains at this
      // level.
      k = j;
    }
  }

  const std::vector<Token>& t_;
  size_t begin_, end_;
  std::vector<std::string> before_, after_;
  std::vector<bool> separator_;
  int depth_ = 0;
};

}  // namespace

// Writes tokens[begin, end) separated by single spaces, each with the rewriter's openers and
// closers, and replaces some tokens. offsets records where each written piece starts in sql and in
// the original text. bindNames persists across calls.
Translation Translate(const std::vector<Token>& tokens, size_t begin, size_t end,
                      std::vector<std::string>& bindNames) {
  Translation out;
  ConcatRewriter concat(tokens, begin, end);
  std::string pending;  // written before the next token: what skipped tokens carried
  auto emitRange = [&](size_t first, size_t last, std::string_view replacement) {
    if (!out.sql.empty()) out.sql += ' ';
    // Recorded before pending is written, so text carried from skipped tokens maps to the next
    // written token's offset.
    out.offsets.emplace_back(out.sql.size(), tokens[first].offset);
    out.sql += pending;
    pending.clear();
    for (size_t k = first; k <= last; ++k)
      out.sql += concat.Before(k);
    out.sql.append(replacement);
    for (size_t k = first; k <= last; ++k)
      out.sql += concat.After(k);
  };
  auto emit = [&](size_t k, std::string_view replacement) { emitRange(k, k, replacement); };
  // A dropped token still passes on its openers and closers through pending.
  auto skip = [&](size_t k) { pending += concat.Before(k) + concat.After(k); };
  auto at = [&](size_t k, std::string_view s) {
    return k < end &&
           (tokens[k].Is(s) || (tokens[k].kind == Token::kSymbol && tokens[k].text == s));
  };
  auto isName = [&](size_t k) {
    return k < end && (tokens[k].kind == Token::kWord || tokens[k].kind == Token::kQuoted);
  };
  auto sequence = [&](size_t k) {  // "name . NEXTVAL" at k: the pseudo-column's index
    return isName(k) && at(k + 1, ".") && (at(k + 2, "NEXTVAL") || at(k + 2, "CURRVAL"));
  };
  for (size_t k = begin; k < end; ++k) {
    const Token& t = tokens[k];
    // A member name after a dot skips the sequence and pseudo-column rewrites.
    bool afterDot = k > begin && tokens[k - 1].text == ".";
    bool call = at(k + 1, "(");
    if (t.Is("ROWNUM")) Fail(3001, "ROWNUM", static_cast<int>(t.offset));
    if (t.Is("CONNECT") && at(k + 1, "BY")) Fail(3001, "CONNECT BY", static_cast<int>(t.offset));
    if (t.text == "(" && at(k + 1, "+") && at(k + 2, ")"))
      Fail(3001, "outer join operator (+)", static_cast<int>(t.offset));
    // Matches s.NEXTVAL and hr.s.CURRVAL. For hr.s.NEXTVAL, name is k + 2, and the five tokens
    // become @s1. N counts this statement's sequence uses from 1.
    if (!afterDot && (sequence(k) || (isName(k) && at(k + 1, ".") && sequence(k + 2)))) {
      size_t name = sequence(k) ? k : k + 2;
      out.sequences.push_back({tokens[name].Upper(), at(name + 2, "NEXTVAL")});
      emitRange(k, name + 2, "@s" + std::to_string(out.sequences.size()));
      k = name + 2;
    } else if (!afterDot && !call && (t.Is("SYSDATE") || t.Is("SYSTIMESTAMP") || t.Is("USER"))) {
      emit(k, t.Upper() + "()");
    } else if (t.Is("SYS") && at(k + 1, ".") && !at(k + 2, "DBMS_TRANSACTION")) {
      // The dictionary views the stand-in has live in each session's own
      // temporary schema.
      skip(k);
      // The dot is dropped along with SYS, so SYS.x is written as x.
      skip(++k);
    } else if (t.Is("MINUS")) {
      emit(k, "EXCEPT");
    } else if (t.kind == Token::kString && t.text == "''") {
      emit(k, "NULL");
    } else if (t.Is("FOR") && at(k + 1, "UPDATE")) {
      // Locks are the database's; SQLite locks the whole file on the first
      // write of the transaction that this opens.
      out.startsTransaction = true;
      // Everything from FOR UPDATE to the end of the range is dropped.
      for (; k < end; ++k)
        skip(k);
    } else if ((t.Is("SYS") && at(k + 1, ".") && at(k + 2, "DBMS_TRANSACTION")) ||
               t.Is("DBMS_TRANSACTION")) {
      // name is the index of LOCAL_TRANSACTION_ID: two tokens on without SYS, four with it. Any
      // other member of the package fails with 3001.
      size_t name = t.Is("SYS") ? k + 4 : k + 2;
      if (!at(name - 1, ".") || !at(name, "LOCAL_TRANSACTION_ID"))
        Fail(3001, "DBMS_TRANSACTION", static_cast<int>(t.offset));
      // When an argument list follows, only the name is replaced and the list is written as it
      // comes; otherwise () is added.
      emitRange(
          k, name,
          at(name + 1, "(") ? "CALVORA_LOCAL_TRANSACTION_ID" : "CALVORA_LOCAL_TRANSACTION_ID()");
      // Called with TRUE as its first argument, the statement is marked as starting a transaction.
      if (at(name + 1, "(") && at(name + 2, "TRUE")) out.startsTransaction = true;
      k = name;
    } else if (t.kind == Token::kBind) {
      std::string name = BindName(t.text);
      auto found = std::find(bindNames.begin(), bindNames.end(), name);
      // New names are appended, so placeholders number names in first-seen order across every call
      // that shares the list: :a, :b, :a gives ?1, ?2, ?1.
      if (found == bindNames.end()) found = bindNames.insert(bindNames.end(), name);
      emit(k, "?" + std::to_string(found - bindNames.begin() + 1));
    } else if (t.kind == Token::kSymbol && t.text == "||") {
      // A || that belongs to no chain the rewriter found fails with 936 at its offset. An example
      // is SELECT || 'x', where no term precedes the operator.
      if (!concat.Separator(k)) Fail(936, {}, static_cast<int>(t.offset));
      emit(k, ",");
    } else {
      // Every other token, quoted identifiers and strings included, is written exactly as lexed.
      emit(k, t.text);
    }
  }
  // Wrappers from tokens dropped at the very end, as after FOR UPDATE, are still written.
  out.sql += pending;
  return out;
}

}  // namespace calvora::standin
