#include "testing/sqlite-engine/SqlText.h"

#include <algorithm>
#include <cctype>

#include "testing/sqlite-engine/Values.h"

namespace calvora::standin {

namespace {

bool IsWordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsWordPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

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
    {"CREATE", StatementKind::kOther, 5, 0},
    {"DROP TABLE", StatementKind::kDdl, 6, 8},
    {"DROP VIEW", StatementKind::kDdl, 6, 7},
    {"DROP INDEX", StatementKind::kDdl, 6, 21},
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

bool Token::Is(std::string_view word) const {
  return kind == kWord && EqualNoCase(text, word);
}

std::string Token::Upper() const {
  std::string r(text);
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
        if (i >= n) Fail(c == '\'' ? 1756 : 1740, {}, static_cast<int>(start));
        if (text[i] == c) {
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
    if (info.kind == StatementKind::kRollback) {
      for (size_t k = first + 1; k < tokens.size() && k < first + 3; ++k)
        if (tokens[k].Is("TO")) info.kind = StatementKind::kRollbackTo;
    }
    bool generic =
        info.firstWords == "CREATE" || info.firstWords == "DROP" || info.firstWords == "ALTER";
    if (generic && first + 1 < tokens.size()) info.firstWords += " " + tokens[first + 1].Upper();
    return info;
  }
  if (first < tokens.size()) info.firstWords = tokens[first].Upper();
  return info;
}

size_t Translation::OriginalOffset(size_t sqlOffset) const {
  size_t original = 0;
  for (const auto& [at, from] : offsets) {
    if (at > sqlOffset) break;
    original = from + (sqlOffset - at);
  }
  return original;
}

std::string BindName(std::string_view token) {
  if (!token.empty() && token[0] == ':') token.remove_prefix(1);
  if (token.size() >= 2 && token[0] == '"') return std::string(token.substr(1, token.size() - 2));
  std::string name(token);
  for (char& c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

Translation Translate(const std::vector<Token>& tokens, size_t begin, size_t end,
                      std::vector<std::string>& bindNames) {
  Translation out;
  auto emit = [&](const Token& t, std::string_view replacement) {
    if (!out.sql.empty()) out.sql += ' ';
    out.offsets.emplace_back(out.sql.size(), t.offset);
    out.sql.append(replacement);
  };
  auto at = [&](size_t k, std::string_view s) {
    return k < end &&
           (tokens[k].Is(s) || (tokens[k].kind == Token::kSymbol && tokens[k].text == s));
  };
  for (size_t k = begin; k < end; ++k) {
    const Token& t = tokens[k];
    bool afterDot = k > begin && tokens[k - 1].text == ".";
    bool call = at(k + 1, "(");
    if (t.Is("ROWNUM")) Fail(3001, "ROWNUM", static_cast<int>(t.offset));
    if (t.Is("CONNECT") && at(k + 1, "BY")) Fail(3001, "CONNECT BY", static_cast<int>(t.offset));
    if (t.text == "(" && at(k + 1, "+") && at(k + 2, ")"))
      Fail(3001, "outer join operator (+)", static_cast<int>(t.offset));
    if (!afterDot && !call && (t.Is("SYSDATE") || t.Is("SYSTIMESTAMP") || t.Is("USER"))) {
      emit(t, t.Upper() + "()");
    } else if (t.Is("SYS") && at(k + 1, ".") && !at(k + 2, "DBMS_TRANSACTION")) {
      // The dictionary views the stand-in has live in each session's own
      // temporary schema.
      ++k;
    } else if (t.Is("MINUS")) {
      emit(t, "EXCEPT");
    } else if (t.kind == Token::kString && t.text == "''") {
      emit(t, "NULL");
    } else if (t.Is("FOR") && at(k + 1, "UPDATE")) {
      // Locks are the database's; SQLite locks the whole file on the first
      // write of the transaction that this opens.
      out.startsTransaction = true;
      k = end;
    } else if ((t.Is("SYS") && at(k + 1, ".") && at(k + 2, "DBMS_TRANSACTION")) ||
               t.Is("DBMS_TRANSACTION")) {
      size_t name = t.Is("SYS") ? k + 4 : k + 2;
      if (!at(name - 1, ".") || !at(name, "LOCAL_TRANSACTION_ID"))
        Fail(3001, "DBMS_TRANSACTION", static_cast<int>(t.offset));
      emit(t,
           at(name + 1, "(") ? "CALVORA_LOCAL_TRANSACTION_ID" : "CALVORA_LOCAL_TRANSACTION_ID()");
      if (at(name + 1, "(") && at(name + 2, "TRUE")) out.startsTransaction = true;
      k = name;
    } else if (t.kind == Token::kBind) {
      std::string name = BindName(t.text);
      auto found = std::find(bindNames.begin(), bindNames.end(), name);
      if (found == bindNames.end()) found = bindNames.insert(bindNames.end(), name);
      emit(t, "?" + std::to_string(found - bindNames.begin() + 1));
    } else {
      emit(t, t.text);
    }
  }
  return out;
}

}  // namespace calvora::standin
