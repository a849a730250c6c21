/*
 * Splits a zero-terminated text into tokens, driven by a TParserSyntax. The syntax holds a
 * per-byte class table, a two-byte line-comment marker, and a lexeme table whose entry 0 is empty,
 * followed by the symbols and then the keywords in ascending byte order. Scan reads one token from
 * current_, and NextToken, NextCode and SkipToCode are built on it; a symbol or keyword token's
 * code is its index in the lexeme table. TParser and TBoolParser differ only in the syntax they
 * use, each built once.
 */
#include "dataaccess/CRParser.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace calvora {

namespace {

// Zero means no override is set, so SetDecimalSeparator(0) hands the choice back to the locale.
std::atomic<char> decimalOverride{0};

inline unsigned char U(char c) {
  return static_cast<unsigned char>(c);
}

inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Symbols, then keywords in ascending byte order.
const char* const kGenericLexemes[] = {"",  "!", "\"", "#", "$", "%", "&", "'",   "(",   ")", "*",
                                       "+", ",", "-",  ".", "/", ":", ";", "<",   "=",   ">", "?",
                                       "@", "[", "\\", "]", "^", "_", "`", "AND", "NOT", "OR"};

// Index 0 is empty, indices 1 to 12 are the symbols and 13 to 19 the keywords, matching the counts
// passed in TBoolParser::Syntax. The keywords must stay sorted for FindKeyword's binary search.
const char* const kBoolLexemes[] = {"",      "=",    ">",   "<",    ">=", "<=",  "<>",
                                    "(",     ")",    "-",   "+",    "[",  "]",   "AND",
                                    "FALSE", "LIKE", "NOT", "NULL", "OR", "TRUE"};

}  // namespace

// A parser reads this once per Reset, so a later change reaches it only after its next SetText or
// Reset. Without an override it takes the first byte of the C locale's decimal point, or '.' when
// that is missing or empty.
char DecimalSeparator() {
  char separator = decimalOverride.load(std::memory_order_relaxed);
  if (separator) return separator;
  const std::lconv* conv = std::localeconv();
  if (conv && conv->decimal_point && conv->decimal_point[0]) return conv->decimal_point[0];
  return '.';
}

void SetDecimalSeparator(char separator) {
  decimalOverride.store(separator, std::memory_order_relaxed);
}

// Only the blank, symbol, letter, digit and string-quote flags are set; no byte gets kIdentQuote,
// so neither built-in syntax has quoted identifiers. Every byte from 128 up counts as a letter,
// and the underscore gets no flag, which is why Scan tests for it by value.
void FillGenericClasses(uint8_t (&classes)[256]) {
  std::memset(classes, 0, sizeof classes);
  for (int c : {9, 10, 13, 32})
    classes[c] |= TParserSyntax::kBlank;
  auto symbols = [&](int from, int to) {
    for (int c = from; c <= to; ++c)
      classes[c] |= TParserSyntax::kSymbolChar;
  };
  symbols(33, 47);
  symbols(58, 64);
  symbols(91, 94);
  symbols(96, 96);
  symbols(123, 126);
  for (int c = 'A'; c <= 'Z'; ++c)
    classes[c] |= TParserSyntax::kLetter;
  for (int c = 'a'; c <= 'z'; ++c)
    classes[c] |= TParserSyntax::kLetter;
  for (int c = 128; c <= 255; ++c)
    classes[c] |= TParserSyntax::kLetter;
  for (int c = '0'; c <= '9'; ++c)
    classes[c] |= TParserSyntax::kDigit;
  // Both quote bytes are also symbol characters, which is why Scan looks for a string quote inside
  // its symbol branch.
  classes[U('"')] |= TParserSyntax::kStringQuote;
  classes[U('\'')] |= TParserSyntax::kStringQuote;
}

// Entry 0 is skipped: the symbols are lexemeTable[1..symbols] and the keywords are the next
// keywords entries. Only the first two bytes of the line-comment marker are kept.
TParserSyntax::TParserSyntax(const uint8_t (&classTable)[256], const char* lineCommentMarker,
                             const char* const* lexemeTable, uint16_t symbols, uint16_t keywords)
    : lexemes(lexemeTable), symbolCount(symbols), keywordCount(keywords) {
  std::memcpy(classes, classTable, sizeof classes);
  lineComment[0] = lineCommentMarker[0];
  lineComment[1] = lineCommentMarker[1];
  std::memset(oneByteSymbol, 0, sizeof oneByteSymbol);
  maxSymbolLength = 0;
  for (int i = symbols; i >= 1; --i) {  // backwards: the first equal entry wins
    size_t length = std::strlen(lexemes[i]);
    // oneByteSymbol maps a byte to the lowest index of a one-byte entry equal to it, or 0 when
    // there is none.
    if (length == 1) oneByteSymbol[U(lexemes[i][0])] = static_cast<int16_t>(i);
    if (length > maxSymbolLength) maxSymbolLength = static_cast<uint8_t>(length);
  }
  maxKeywordLength = 0;
  for (int i = symbols + 1; i <= symbols + keywords; ++i) {
    size_t length = std::strlen(lexemes[i]);
    if (length > maxKeywordLength) maxKeywordLength = static_cast<uint8_t>(length);
  }
}

const TParserSyntax& TParser::Syntax() {
  // Built on first use under the language's rule for function-local statics, then shared by every
  // parser that uses the default syntax.
  static const TParserSyntax syntax = [] {
    uint8_t classes[256];
    FillGenericClasses(classes);
    return TParserSyntax(classes, "//", kGenericLexemes, 28, 3);
  }();
  return syntax;
}

TParser::TParser(const char* text) : TParser(text, Syntax()) {}

TParser::TParser(const char* text, const TParserSyntax& syntax)
    : syntax_(&syntax), text_(text), current_(text), tokenStart_(text), prevTokenStart_(text) {
  Reset();
}

std::unique_ptr<TParser> TParser::Create(const char* text) {
  return std::make_unique<TParser>(text);
}

void TParser::SetText(const char* text) {
  text_ = text;
  Reset();
}

// Moves all positions back to the start of the text and takes the decimal separator again.
void TParser::Reset() {
  current_ = tokenStart_ = prevTokenStart_ = text_;
  decimalSeparator_ = DecimalSeparator();
}

// Keyword tokens are uppercased, ASCII letters only, when upperKeywords_ is set; every other token
// keeps the case it has in the text.
int TParser::NextToken(std::string& token) {
  int code = Scan();
  token.assign(tokenBegin_, static_cast<size_t>(tokenEnd_ - tokenBegin_));
  if (upperToken_) {
    for (char& c : token)
      c = AsciiUpper(c);
  }
  return code;
}

int TParser::NextCode() {
  return Scan();
}

// Returns code once it is read, or lxEnd when the text runs out first.
int TParser::SkipToCode(int code) {
  int read;
  do {
    read = Scan();
  } while (read != code && read != lxEnd);
  return read;
}

int TParser::Scan() {
  const uint8_t* classes = syntax_->classes;
  prevTokenStart_ = tokenStart_;
  tokenStart_ = current_;
  upperToken_ = false;
  const char* p = current_;

  // Blanks and comments in front of the token; their bytes are the text of
  // an lxBlank, lxComment or lxEnd token, always [tokenStart_, p).
  for (;;) {
    while (classes[U(*p)] & TParserSyntax::kBlank)
      ++p;
    // With skipBlanks_ off, a run of blanks is returned as its own lxBlank token.
    if (!skipBlanks_ && p != tokenStart_) {
      tokenBegin_ = tokenStart_;
      tokenEnd_ = current_ = p;
      return lxBlank;
    }
    if (*p == 0) {
      tokenBegin_ = tokenStart_;
      tokenEnd_ = current_ = p;
      return lxEnd;
    }
    bool comment = false;
    // A line comment stops before the line break, which is then read as a blank.
    if (IsLineComment(p)) {
      while (*p && *p != '\n' && *p != '\r')
        ++p;
      comment = true;
    }
    if (p[0] == '/' && p[1] == '*') {
      // The search starts on the opening marker, so "/*/" is complete.
      const char* close = std::strstr(p, "*/");
      // A block comment without a closing marker runs to the end of the text.
      p = close ? close + 2 : p + std::strlen(p);
      comment = true;
    }
    if (!comment) break;
    // With skipComments_ off, the token runs from tokenStart_, so it also covers any blanks
    // skipped before the comment; otherwise the loop goes on past it.
    if (!skipComments_) {
      tokenBegin_ = tokenStart_;
      tokenEnd_ = current_ = p;
      return lxComment;
    }
  }

  current_ = p;  // an unknown byte leaves the position here
  const unsigned char c = U(*p);
  const uint8_t cls = classes[c];
  if (cls & TParserSyntax::kSymbolChar) {
    if (cls & TParserSyntax::kStringQuote) {
      const char* content = p + 1;
      const char* q = content;
      // The string ends at the next byte equal to its opening quote, or at the end of the text
      // when there is none. Without keepQuotes_ the token is only the content ('ab' gives ab);
      // with it, the quotes are included, the closing one only when present.
      while (*q && *q != *p)
        ++q;
      const bool closed = *q != 0;
      tokenBegin_ = keepQuotes_ ? p : content;
      tokenEnd_ = (closed && keepQuotes_) ? q + 1 : q;
      current_ = closed ? q + 1 : q;
      return lxString;
    }
    if (cls & TParserSyntax::kIdentQuote) {
      const char* q = p + 1;
      while (*q && !(classes[U(*q)] & TParserSyntax::kIdentQuote))
        ++q;
      if (*q) ++q;
      tokenBegin_ = p;
      tokenEnd_ = current_ = q;
      return lxIdent;  // its quotes keep it from ever being a keyword
    }
    // The longest prefix of the symbol run that equals a table entry.
    int code = syntax_->oneByteSymbol[c];
    size_t length = 1;
    const size_t maxLength = syntax_->maxSymbolLength;
    // Tries every longer length while the bytes stay symbol characters and keeps the last length
    // that equals an entry. So in the bool syntax ">=" is one token and "<>" wins over "<". A byte
    // with no matching entry at any length gives lxSymbol, one byte long.
    for (size_t n = 2; n <= maxLength && (classes[U(p[n - 1])] & TParserSyntax::kSymbolChar); ++n) {
      for (int i = 1; i <= syntax_->symbolCount; ++i) {
        const char* entry = syntax_->lexemes[i];
        if (std::strncmp(entry, p, n) == 0 && entry[n] == 0) {
          code = i;
          length = n;
          break;
        }
      }
    }
    tokenBegin_ = p;
    tokenEnd_ = current_ = p + length;
    return code ? code : lxSymbol;
  }
  // Keywords are looked up ignoring ASCII case, so "and" returns AND's code in the generic syntax;
  // any other word is an lxIdent.
  if ((cls & TParserSyntax::kLetter) || c == '_') {
    const char* q = p + 1;
    while ((classes[U(*q)] & (TParserSyntax::kLetter | TParserSyntax::kDigit)) || *q == '_')
      ++q;
    tokenBegin_ = p;
    tokenEnd_ = current_ = q;
    int keyword = FindKeyword(p, static_cast<size_t>(q - p));
    if (keyword) {
      upperToken_ = upperKeywords_;
      return keyword;
    }
    return lxIdent;
  }
  if (cls & TParserSyntax::kDigit) {
    const char* q = p + 1;
    while (classes[U(*q)] & TParserSyntax::kDigit)
      ++q;
    // A separator counts only when a digit follows: with '.', "3.14" is one number, while "3."
    // gives 3 and then '.' as a symbol. No sign or exponent is read.
    if (*q == decimalSeparator_ && (classes[U(q[1])] & TParserSyntax::kDigit)) {
      q += 2;
      while (classes[U(*q)] & TParserSyntax::kDigit)
        ++q;
    }
    tokenBegin_ = p;
    tokenEnd_ = current_ = q;
    return lxNumber;
  }
  // Reached for a byte with none of the classes tested above; current_ already points at it.
  RaiseUnknownSymbol(c);
}

int TParser::FindKeyword(const char* begin, size_t length) const {
  // No keyword is longer than the table's longest, so longer texts need no
  // search; the key fits the buffer for every other text.
  if (length > syntax_->maxKeywordLength || syntax_->keywordCount == 0) return 0;
  char key[256];
  for (size_t i = 0; i < length; ++i)
    key[i] = AsciiUpper(begin[i]);
  key[length] = 0;
  // Searches only the keyword part of the table by strcmp order. On a match it keeps narrowing to
  // the left, so the lowest equal index wins.
  int lo = syntax_->symbolCount + 1;
  int hi = syntax_->symbolCount + syntax_->keywordCount;
  int found = 0;
  while (hi >= lo) {
    int mid = (lo + hi) / 2;
    int order = std::strcmp(syntax_->lexemes[mid], key);  // compares bytes as unsigned
    if (order < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (order == 0) found = mid;
    }
  }
  return found;
}

// The message shows the byte itself followed by its two-digit hexadecimal value.
void TParser::RaiseUnknownSymbol(unsigned char c) const {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", c);
  std::string message = "Parser: The unknown symbol '";
  message += static_cast<char>(c);
  message += "'  $";
  message += hex;
  throw EParserError(std::move(message));
}

const TParserSyntax& TBoolParser::Syntax() {
  // Built once, like the generic syntax, with the same class table but the bool lexemes.
  static const TParserSyntax syntax = [] {
    uint8_t classes[256];
    FillGenericClasses(classes);
    return TParserSyntax(classes, "//", kBoolLexemes, 12, 7);
  }();
  return syntax;
}

TBoolParser::TBoolParser(const char* text) : TParser(text, Syntax()) {}

std::unique_ptr<TParser> TBoolParser::Create(const char* text) {
  return std::make_unique<TBoolParser>(text);
}

}  // namespace calvora
