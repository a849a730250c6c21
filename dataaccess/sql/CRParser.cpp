/*
 * A table-driven tokenizer for SQL-like texts. A TParserSyntax, built once per dialect,
 * precomputes a class for each byte value, the kind of token each byte starts, one-byte symbol
 * codes, the longest symbol that can match, and per first byte the slice and lengths of the sorted
 * keywords. TParser walks a NUL-terminated text through Scan, which skips or returns blanks and
 * comments, then records the span of the next name, symbol, number or string. NextToken copies
 * that span out, upper-casing keywords when asked. TBoolParser runs the same code on a smaller
 * lexeme table.
 */
#include "dataaccess/sql/CRParser.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>

#if defined(__GNUC__)
#define CALVORA_HOT_INLINE inline __attribute__((always_inline))
#else
#define CALVORA_HOT_INLINE inline
#endif

namespace calvora {

namespace {

// Zero means no override, so DecimalSeparator falls back to the C locale. A relaxed atomic is
// enough because only this one char is shared.
std::atomic<char> decimalOverride{0};

inline unsigned char U(char c) {
  return static_cast<unsigned char>(c);
}

inline char AsciiUpper(char c) {
  // Only a to z change; bytes from 128 up are left as they are.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Symbols, then keywords in ascending byte order.
const char* const kGenericLexemes[] = {"",  "!", "\"", "#", "$", "%", "&", "'",   "(",   ")", "*",
                                       "+", ",", "-",  ".", "/", ":", ";", "<",   "=",   ">", "?",
                                       "@", "[", "\\", "]", "^", "_", "`", "AND", "NOT", "OR"};

// As in the generic table, index 0 stays empty so a code of 0 can mean no match. Symbols come
// first, then keywords sorted for FindKeyword's binary search.
const char* const kBoolLexemes[] = {"",      "=",    ">",   "<",    ">=", "<=",  "<>",
                                    "(",     ")",    "-",   "+",    "[",  "]",   "AND",
                                    "FALSE", "LIKE", "NOT", "NULL", "OR", "TRUE"};

}  // namespace

char DecimalSeparator() {
  // A set override wins over the locale. The locale is read on each call, and '.' is the last
  // resort.
  char separator = decimalOverride.load(std::memory_order_relaxed);
  if (separator) return separator;
  const std::lconv* conv = std::localeconv();
  if (conv && conv->decimal_point && conv->decimal_point[0]) return conv->decimal_point[0];
  return '.';
}

void SetDecimalSeparator(char separator) {
  decimalOverride.store(separator, std::memory_order_relaxed);
}

void FillGenericClasses(uint8_t (&classes)[256]) {
  // A byte not given a class below keeps 0 and becomes kStartOther, so Scan raises an
  // unknown-symbol error for it unless it is NUL.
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
  // Every byte from 128 up is a letter, so names may contain bytes above 127.
  for (int c = 128; c <= 255; ++c)
    classes[c] |= TParserSyntax::kLetter;
  for (int c = '0'; c <= '9'; ++c)
    classes[c] |= TParserSyntax::kDigit;
  // Quote bytes must also carry kSymbolChar, as they do from the ranges above, because
  // TParserSyntax checks kStringQuote only on symbol characters.
  classes[U('"')] |= TParserSyntax::kStringQuote;
  classes[U('\'')] |= TParserSyntax::kStringQuote;
}

TParserSyntax::TParserSyntax(const uint8_t (&classTable)[256], const char* lineCommentMarker,
                             const char* const* lexemeTable, uint16_t symbols, uint16_t keywords)
    : lexemes(lexemeTable), symbolCount(symbols), keywordCount(keywords) {
  std::memcpy(classes, classTable, sizeof classes);
  for (int c = 0; c < 256; ++c) {
    const uint8_t k = classes[c];
    // '_' becomes a name character and a name start even without a class bit.
    if ((k & (kLetter | kDigit)) || c == '_') classes[c] |= kNameChar;
    // '/' always marks a possible start of a block comment, besides the first byte of the line
    // comment marker. PassComments decides whether a comment really begins.
    if (c == U(lineCommentMarker[0]) || c == '/') classes[c] |= kCommentStart;
    if (k & kSymbolChar) {
      startKind[c] = (k & kStringQuote)  ? kStartString
                     : (k & kIdentQuote) ? kStartQuotedName
                                         : kStartSymbol;
    } else if ((k & kLetter) || c == '_') {
      startKind[c] = kStartName;
    } else if (k & kDigit) {
      startKind[c] = kStartNumber;
    } else {
      startKind[c] = kStartOther;
    }
  }
  lineComment[0] = lineCommentMarker[0];
  lineComment[1] = lineCommentMarker[1];
  std::memset(oneByteSymbol, 0, sizeof oneByteSymbol);
  maxSymbolLength = 1;
  for (int i = symbols; i >= 1; --i) {  // backwards: the first equal entry wins
    const char* entry = lexemes[i];
    size_t length = std::strlen(entry);
    if (length == 1) oneByteSymbol[U(entry[0])] = static_cast<int16_t>(i);
    // An entry with a byte that is no symbol character can never match a
    // symbol run (" :=" of the Oracle table), so it does not lengthen the
    // search.
    bool matchable = true;
    for (size_t k = 0; k < length; ++k)
      matchable = matchable && (classes[U(entry[k])] & kSymbolChar);
    // maxSymbolLength bounds the prefix lengths ReadSymbol tries. While it stays 1, Scan takes the
    // one-byte path.
    if (matchable && length > maxSymbolLength) maxSymbolLength = static_cast<uint8_t>(length);
  }
  minKeywordLength = 255;
  maxKeywordLength = 0;
  std::memset(keywordLow, 0, sizeof keywordLow);
  std::memset(keywordHigh, 0, sizeof keywordHigh);
  std::memset(keywordLengths, 0, sizeof keywordLengths);
  for (int i = symbols + 1; i <= symbols + keywords; ++i) {
    size_t length = std::strlen(lexemes[i]);
    if (length > maxKeywordLength) maxKeywordLength = static_cast<uint8_t>(length);
    if (length < minKeywordLength) minKeywordLength = static_cast<uint8_t>(length);
    unsigned char first = U(lexemes[i][0]);
    // keywordLow and keywordHigh hold the first and last index of the keywords that share a first
    // byte, which relies on the table being sorted. A 0 in keywordLow means there are none.
    if (!keywordLow[first]) keywordLow[first] = static_cast<uint16_t>(i);
    keywordHigh[first] = static_cast<uint16_t>(i);
    if (length < 32) {
      // Bit n says some keyword with this first byte is n bytes long. The lower-case first byte
      // gets the same bits, so names in either case pass the filter; AND sets bit 3 for both 'A'
      // and 'a'.
      keywordLengths[first] |= 1u << length;
      if (first >= 'A' && first <= 'Z') keywordLengths[first + 32] |= 1u << length;
    }
  }
}

const TParserSyntax& TParser::Syntax() {
  static const TParserSyntax syntax = [] {
    uint8_t classes[256];
    FillGenericClasses(classes);
    // The 28 symbols and 3 keywords are the entries after the empty one, with // as the line
    // comment marker.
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

void TParser::Reset() {
  // The decimal separator is read here, so a SetDecimalSeparator call reaches a parser only
  // through its construction, SetText or Reset.
  current_ = tokenStart_ = prevTokenStart_ = text_;
  decimalSeparator_ = DecimalSeparator();
}

const char* TParser::PassComments(const char* p) const {
  if (IsLineComment(p)) {
    while (*p && *p != '\n' && *p != '\r')
      ++p;
  }
  if (p[0] == '/' && p[1] == '*') {
    // The search starts on the opening marker, so "/*/" is complete.
    const char* close = std::strstr(p, "*/");
    // An unclosed block comment runs to the end of the text.
    p = close ? close + 2 : p + std::strlen(p);
  }
  return p;
}

int TParser::ReadSymbol(const char* p) {
  // The longest prefix of the symbol run that equals a table entry.
  const uint8_t* classes = syntax_->classes;
  // The one-byte code is the fallback, and each longer prefix that equals an entry replaces it.
  // With <, > and <> in the table, "<>" gives the <> code and length 2.
  int code = syntax_->oneByteSymbol[U(*p)];
  size_t length = 1;
  const size_t maxLength = syntax_->maxSymbolLength;
  // The run stops at the first byte that is not a symbol character, or at maxSymbolLength.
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
  // A symbol byte with no table entry still forms a one-byte lxSymbol token.
  return code ? code : lxSymbol;
}

CALVORA_HOT_INLINE int TParser::Scan() {
  const uint8_t* classes = syntax_->classes;
  const char* const start = current_;
  prevTokenStart_ = tokenStart_;
  tokenStart_ = start;
  upperToken_ = false;
  const char* p = start;

  // Blanks and comments in front of the token; their bytes are the text of
  // an lxBlank, lxComment or lxEnd token, always [start, p).
  uint8_t cls;
  for (;;) {
    // Each pass takes blanks, then at most one comment. The loop repeats, so when both kinds are
    // skipped, blanks and comments in any mix are passed over.
    while ((cls = classes[U(*p)]) & TParserSyntax::kBlank)
      ++p;
    if (p != start && !skipBlanks_) {
      tokenBegin_ = start;
      tokenEnd_ = current_ = p;
      return lxBlank;
    }
    if (!(cls & TParserSyntax::kCommentStart)) break;
    const char* end = PassComments(p);
    // A '/' that starts no comment leaves p where it was and is read as a token below.
    if (end == p) break;
    p = end;
    if (!skipComments_) {
      tokenBegin_ = start;
      tokenEnd_ = current_ = p;
      return lxComment;
    }
  }

  current_ = p;  // an unknown byte leaves the position here
  // Names, symbols and numbers first, by plain tests: they are most tokens,
  // and a jump table mispredicts more on their mix.
  const uint8_t kind = syntax_->startKind[U(*p)];
  if (kind == TParserSyntax::kStartName) {
    const char* q = p + 1;
    while (classes[U(*q)] & TParserSyntax::kNameChar)
      ++q;
    tokenBegin_ = p;
    tokenEnd_ = current_ = q;
    const size_t length = static_cast<size_t>(q - p);
    // The length bit is also tested inside FindKeyword. Testing it here avoids the call when no
    // keyword has this first byte and length.
    const int keyword = (length < 32 && (syntax_->keywordLengths[U(*p)] & (1u << length)))
                            ? FindKeyword(p, length)
                            : 0;
    if (keyword) {
      // Only keyword tokens are upper-cased, and only when upperKeywords_ is on.
      upperToken_ = upperKeywords_;
      return keyword;
    }
    return lxIdent;
  }
  if (kind == TParserSyntax::kStartSymbol) {
    if (syntax_->maxSymbolLength == 1) {  // every table entry is one byte
      int code = syntax_->oneByteSymbol[U(*p)];
      tokenBegin_ = p;
      tokenEnd_ = current_ = p + 1;
      return code ? code : lxSymbol;
    }
    return ReadSymbol(p);
  }
  if (kind == TParserSyntax::kStartNumber) {
    const char* q = p + 1;
    while (classes[U(*q)] & TParserSyntax::kDigit)
      ++q;
    // At most one separator, and only when a digit follows it. With '.', "1.5" is one number,
    // while "1." gives 1 and then the separator as a token of its own.
    if (*q == decimalSeparator_ && (classes[U(q[1])] & TParserSyntax::kDigit)) {
      q += 2;
      while (classes[U(*q)] & TParserSyntax::kDigit)
        ++q;
    }
    tokenBegin_ = p;
    tokenEnd_ = current_ = q;
    return lxNumber;
  }
  switch (kind) {
    case TParserSyntax::kStartString: {
      const char* content = p + 1;
      const char* q = content;
      while (*q && *q != *p)
        ++q;
      const bool closed = *q != 0;
      // With keepQuotes_ off, 'ab' gives the token ab and moves past the closing quote. An
      // unclosed string runs to the end of the text.
      tokenBegin_ = keepQuotes_ ? p : content;
      tokenEnd_ = (closed && keepQuotes_) ? q + 1 : q;
      current_ = closed ? q + 1 : q;
      return lxString;
    }
    case TParserSyntax::kStartQuotedName: {
      const char* q = p + 1;
      while (*q && !(classes[U(*q)] & TParserSyntax::kIdentQuote))
        ++q;
      // The closing quote is included when there is one; an unclosed quoted name runs to the end
      // of the text.
      if (*q) ++q;
      tokenBegin_ = p;
      tokenEnd_ = current_ = q;
      return lxIdent;  // its quotes keep it from ever being a keyword
    }
    default:
      // NUL ends the text. The lxEnd token still spans the blanks and comments skipped before it.
      if (*p == 0) {
        tokenBegin_ = start;
        tokenEnd_ = p;
        return lxEnd;
      }
      // RaiseUnknownSymbol throws, so the position stays on the unknown byte.
      RaiseUnknownSymbol(U(*p));
  }
}

int TParser::NextToken(std::string& token) {
  int code = Scan();
  // The string keeps its buffer: no allocation in the steady state. Bytes
  // are copied over the old text in place and the length cut with erase,
  // both inline; only the part beyond the old length goes through append.
  const size_t length = static_cast<size_t>(tokenEnd_ - tokenBegin_);
  const size_t have = token.size();
  const size_t common = length < have ? length : have;
  // Only the first |common| bytes are written through this pointer, and &token[0] is valid even
  // for an empty string.
  char* out = &token[0];
  for (size_t i = 0; i < common; ++i)
    out[i] = tokenBegin_[i];
  if (length <= have)
    token.erase(length);
  else
    token.append(tokenBegin_ + have, length - have);
  if (upperToken_) {
    for (char& c : token)
      c = AsciiUpper(c);
  }
  return code;
}

int TParser::NextCode() {
  return Scan();
}

int TParser::SkipToCode(int code) {
  // Returns |code| when it is found, else lxEnd. The tokens in between are scanned but not copied.
  int read;
  do {
    read = Scan();
  } while (read != code && read != lxEnd);
  return read;
}

namespace {

// Compares a table entry with the upper-case form of [key, key + length).
int CompareUpper(const char* entry, const char* key, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    unsigned char a = U(entry[i]);
    unsigned char b = U(AsciiUpper(key[i]));
    if (a != b) return a < b ? -1 : 1;  // also when the entry ends (0 < b)
  }
  // All compared bytes are equal, so the entry is greater only if it goes on past |length|. Entry
  // NOT against key "no" gives 1, and against "not" gives 0.
  return entry[length] ? 1 : 0;
}

}  // namespace

int TParser::FindKeyword(const char* begin, size_t length) const {
  // Only keywords with the same first byte can be equal, so the binary
  // search runs on their slice of the sorted table: same answer, fewer
  // steps, and most names are turned away without one.
  if (length >= 32 || !(syntax_->keywordLengths[U(begin[0])] & (1u << length))) return 0;
  // Upper-casing the first byte maps a lower-case name onto the slice of upper-case keywords.
  const unsigned char first = U(AsciiUpper(begin[0]));
  int lo = syntax_->keywordLow[first];
  int hi = syntax_->keywordHigh[first];
  if (lo == 0) return 0;
  int found = 0;
  while (hi >= lo) {
    int mid = (lo + hi) / 2;
    int order = CompareUpper(syntax_->lexemes[mid], begin, length);
    if (order < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      // On a match the search keeps going left, so among equal entries the lowest index is
      // returned.
      if (order == 0) found = mid;
    }
  }
  return found;
}

void TParser::RaiseUnknownSymbol(unsigned char c) const {
  char hex[3];
  // The message holds the byte itself and its value as two hex digits.
  std::snprintf(hex, sizeof hex, "%02X", c);
  std::string message = "Parser: The unknown symbol '";
  message += static_cast<char>(c);
  message += "'  $";
  message += hex;
  throw EParserError(std::move(message));
}

const TParserSyntax& TBoolParser::Syntax() {
  static const TParserSyntax syntax = [] {
    uint8_t classes[256];
    FillGenericClasses(classes);
    // Same classes and line comment marker as TParser, with 12 symbols and 7 keywords from
    // kBoolLexemes.
    return TParserSyntax(classes, "//", kBoolLexemes, 12, 7);
  }();
  return syntax;
}

TBoolParser::TBoolParser(const char* text) : TParser(text, Syntax()) {}

std::unique_ptr<TParser> TBoolParser::Create(const char* text) {
  return std::make_unique<TBoolParser>(text);
}

}  // namespace calvora
