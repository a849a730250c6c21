// The table-driven SQL lexer. A TParser reads one NUL-terminated byte text
// (Windows-1252) left to right, one token per call, and reports byte offsets
// into that text so that callers can cut and splice it themselves. What
// distinguishes the lexer classes is data: a 256-entry character-class
// table, the line-comment marker and the table of lexemes (symbols first,
// then keywords in ascending byte order).
//
// Token codes: 0 end; 1..SymbolCount a symbol of the table;
// SymbolCount+1..SymbolCount+KeywordCount a keyword; negative codes below.
// The numbering is an interface: callers test codes by number.
//
// Thread safety: one lexer object belongs to one thread at a time; the
// class tables are immutable and shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dataaccess/DAError.h"

namespace calvora {

constexpr int lxEnd = 0;
constexpr int lxSymbol = -102;   // a symbol character matching no table entry
constexpr int lxIdent = -103;    // identifier, plain or in identifier quotes
constexpr int lxNumber = -105;   // digits, optionally a decimal separator and digits
constexpr int lxString = -106;   // a quoted string
constexpr int lxBlank = -107;    // blanks (and skipped comments), only with SkipBlanks off
constexpr int lxComment = -108;  // a comment, only with SkipComments off

// The decimal separator that numbers may contain. By default it is the
// first byte of the decimal point of the process's C locale (localeconv);
// SetDecimalSeparator overrides it for the whole process, 0 goes back to
// the locale. Lexers read it when they are created or reset.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// Everything that makes one lexer class.
struct TParserSyntax {
  enum : uint8_t {
    kBlank = 1,
    kSymbolChar = 2,
    kLetter = 4,
    kDigit = 8,
    kStringQuote = 16,
    kIdentQuote = 32,
    kNameChar = 64,       // derived: a letter, a digit or "_", the bytes an identifier runs on
    kCommentStart = 128,  // derived: may open a comment ("/" or the line-comment marker's first)
  };
  // Derived: how a token starting with the byte is read, in the order of
  // precedence of the character tests.
  enum StartKind : uint8_t {
    kStartOther = 0,  // NUL or a byte of no class
    kStartString,
    kStartQuotedName,
    kStartSymbol,
    kStartName,
    kStartNumber,
  };
  uint8_t classes[256];        // kBlank | kSymbolChar | ... per byte value
  uint8_t startKind[256];      // StartKind per byte value
  char lineComment[2];         // the two bytes that open a line comment
  const char* const* lexemes;  // [0] unused; [1..symbolCount+keywordCount]
  uint16_t symbolCount;
  uint16_t keywordCount;
  // Derived from the above by the constructor.
  int16_t oneByteSymbol[256];  // first one-byte symbol entry equal to the byte, or 0
  uint8_t maxSymbolLength;     // longest entry made of symbol characters only
  uint8_t minKeywordLength;
  uint8_t maxKeywordLength;
  // The keyword indexes whose first byte is the (upper-case) byte: the
  // binary search starts on this slice of the keyword part; 0, 0 for none.
  uint16_t keywordLow[256];
  uint16_t keywordHigh[256];
  // Bit n set when some keyword of n bytes begins with the byte, in either
  // case: most names are turned away by this one look-up.
  uint32_t keywordLengths[256];

  // |classes| is filled by the caller before the derived fields are computed.
  TParserSyntax(const uint8_t (&classTable)[256], const char* lineCommentMarker,
                const char* const* lexemeTable, uint16_t symbols, uint16_t keywords);
};

// The character classes shared by TParser and TBoolParser.
void FillGenericClasses(uint8_t (&classes)[256]);

class TParser;
// A lexer class, as a reference that can create any of them.
using TParserClass = std::unique_ptr<TParser> (*)(const char* text);

class TParser {
 public:
  // |text| must stay alive and unchanged while the lexer uses it.
  explicit TParser(const char* text);
  virtual ~TParser() = default;
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;

  static std::unique_ptr<TParser> Create(const char* text);

  void SetText(const char* text);
  const char* Text() const { return text_; }
  // Current position, token start and previous token start go to the start.
  void Reset();

  // Reads one token, returns its code and puts its text into |token|
  // (reusing the string's buffer). Throws EParserError on a byte of no
  // class, leaving the position on that byte.
  int NextToken(std::string& token);
  // NextToken without the text; copies nothing.
  int NextCode();
  // Reads tokens until |code| or the end; returns the last code read.
  int SkipToCode(int code);
  // The next NextToken reads the last token again.
  void StepBack() { current_ = tokenStart_; }

  // 0-based byte offsets: just after the last token; where the scan for the
  // last token began (before any blanks and comments passed over); the same
  // for the token before it.
  size_t Offset() const { return static_cast<size_t>(current_ - text_); }
  size_t TokenOffset() const { return static_cast<size_t>(tokenStart_ - text_); }
  size_t PrevTokenOffset() const { return static_cast<size_t>(prevTokenStart_ - text_); }

  bool SkipBlanks() const { return skipBlanks_; }
  void SetSkipBlanks(bool on) { skipBlanks_ = on; }
  bool SkipComments() const { return skipComments_; }
  void SetSkipComments(bool on) { skipComments_ = on; }
  bool UpperKeywords() const { return upperKeywords_; }
  void SetUpperKeywords(bool on) { upperKeywords_ = on; }
  bool KeepQuotes() const { return keepQuotes_; }
  void SetKeepQuotes(bool on) { keepQuotes_ = on; }

  uint16_t SymbolCount() const { return syntax_->symbolCount; }
  uint16_t KeywordCount() const { return syntax_->keywordCount; }
  // Indexed from 1 by token code.
  const char* const* Lexemes() const { return syntax_->lexemes; }
  const char* CommentOpen() const { return "/*"; }
  const char* CommentClose() const { return "*/"; }

  // The character classes of this lexer's class.
  bool IsBlank(char c) const { return Has(c, TParserSyntax::kBlank); }
  bool IsSymbolChar(char c) const { return Has(c, TParserSyntax::kSymbolChar); }
  bool IsLetter(char c) const { return Has(c, TParserSyntax::kLetter); }
  bool IsDigit(char c) const { return Has(c, TParserSyntax::kDigit); }
  bool IsStringQuote(char c) const { return Has(c, TParserSyntax::kStringQuote); }
  bool IsIdentQuote(char c) const { return Has(c, TParserSyntax::kIdentQuote); }
  // Looks at the two bytes at |p|.
  bool IsLineComment(const char* p) const {
    return p[0] == syntax_->lineComment[0] && p[0] != 0 && p[1] == syntax_->lineComment[1];
  }

 protected:
  TParser(const char* text, const TParserSyntax& syntax);

 private:
  static const TParserSyntax& Syntax();
  bool Has(char c, uint8_t flag) const {
    return (syntax_->classes[static_cast<unsigned char>(c)] & flag) != 0;
  }
  // Reads one token; its text is [tokenBegin_, tokenEnd_), upper-cased
  // when upperToken_ is set.
  int Scan();
  // The end of the comments that begin at |p| (|p| itself when none).
  const char* PassComments(const char* p) const;
  int ReadSymbol(const char* p);
  int FindKeyword(const char* begin, size_t length) const;
  [[noreturn]] void RaiseUnknownSymbol(unsigned char c) const;

  const TParserSyntax* syntax_;
  const char* text_;
  const char* current_;
  const char* tokenStart_;
  const char* prevTokenStart_;
  const char* tokenBegin_ = nullptr;
  const char* tokenEnd_ = nullptr;
  bool upperToken_ = false;
  bool skipBlanks_ = true;
  bool skipComments_ = false;
  bool upperKeywords_ = true;
  bool keepQuotes_ = false;
  char decimalSeparator_ = '.';
};

// The lexer of filter expressions of stored records. Symbols:
enum : int {
  kBoolEq = 1,         // =
  kBoolGreater = 2,    // >
  kBoolLess = 3,       // <
  kBoolGreaterEq = 4,  // >=
  kBoolLessEq = 5,     // <=
  kBoolNotEq = 6,      // <>
  kBoolLParen = 7,     // (
  kBoolRParen = 8,     // )
  kBoolMinus = 9,      // -
  kBoolPlus = 10,      // +
  kBoolLBracket = 11,  // [
  kBoolRBracket = 12,  // ]
  kBoolAnd = 13,
  kBoolFalse = 14,
  kBoolLike = 15,
  kBoolNot = 16,
  kBoolNull = 17,
  kBoolOr = 18,
  kBoolTrue = 19,
};

class TBoolParser : public TParser {
 public:
  explicit TBoolParser(const char* text);
  static std::unique_ptr<TParser> Create(const char* text);

 private:
  static const TParserSyntax& Syntax();
};

}  // namespace calvora
