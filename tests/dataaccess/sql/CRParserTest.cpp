/*
 * Checks the three lexer classes, TParser, TOraParser and TBoolParser, by driving them through
 * Lex, which applies the switch flags to a fresh parser and records each token's code, text, start
 * offset and end offset up to the end token. The parameterized table compares whole token lists,
 * so any change in offsets, case or quoting shows up as a mismatch. Other tests cover the error
 * raised on an unknown byte, SkipToCode, StepBack and Reset, SetText, the sorted keyword tables,
 * the character classes of each class and the reuse of the caller's token buffer. Tests that set
 * the decimal separator set it back to 0 before they end.
 */
#include "dataaccess/sql/CRParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dataaccess/sql/OraParser.h"

namespace calvora {
namespace {

// Flags for Lex, combined with |. Lex negates kKeepBlanks and kLowerKeywords when it sets the
// parser, so kDefault skips blanks, reports comments, upper-cases keywords and strips string
// quotes.
enum Switch : unsigned {
  kDefault = 0,
  kKeepBlanks = 1,
  kSkipComments = 2,
  kLowerKeywords = 4,
  kKeepQuotes = 8,
};

// One token as Lex records it. tokenOffset is where the scan for the token began, so it includes
// the blanks skipped before it, and offset is where the next scan starts: in "SELECT a FROM t" the
// token a has tokenOffset 6 and offset 8.
struct Token {
  int code;
  std::string text;
  size_t tokenOffset;
  size_t offset;
  // All four fields are compared, so a table row fails on any offset drift and not only on a wrong
  // text.
  bool operator==(const Token& o) const {
    return code == o.code && text == o.text && tokenOffset == o.tokenOffset && offset == o.offset;
  }
};

// Lets gtest print a Token in failure messages as {code, "text", tokenOffset, offset}, the same
// shape as the table entries.
std::ostream& operator<<(std::ostream& out, const Token& t) {
  return out << "{" << t.code << ", \"" << t.text << "\", " << t.tokenOffset << ", " << t.offset
             << "}";
}

// Every token up to and including the end token.
std::vector<Token> Lex(TParserClass cls, const char* text, unsigned switches) {
  // A fresh parser for each call, so no switch or position carries over from an earlier case.
  auto parser = cls(text);
  parser->SetSkipBlanks(!(switches & kKeepBlanks));
  parser->SetSkipComments(switches & kSkipComments);
  parser->SetUpperKeywords(!(switches & kLowerKeywords));
  parser->SetKeepQuotes(switches & kKeepQuotes);
  std::vector<Token> tokens;
  // One string is handed to every NextToken call, which overwrites it with each token's text; the
  // vector keeps copies.
  std::string text_;
  int code;
  do {
    code = parser->NextToken(text_);
    // The offsets are read right after NextToken, before the next call moves them.
    tokens.push_back({code, text_, parser->TokenOffset(), parser->Offset()});
  } while (code != lxEnd && tokens.size() < 100);
  return tokens;
}

// One table row. expected lists every token through the end token, whose text holds any trailing
// blanks or skipped comment.
struct LexCase {
  const char* name;
  TParserClass cls;
  const char* text;
  unsigned switches;
  std::vector<Token> expected;
};

// Test listings show the case name, not the bytes of the case.
void PrintTo(const LexCase& c, std::ostream* out) {
  *out << c.name;
}

class LexerTable : public ::testing::TestWithParam<LexCase> {};

// SetDecimalSeparator takes no parser, so its setting outlives the test. Each row sets '.' before
// lexing, and PointNumber and NumberThenPeriod depend on it. EXPECT_EQ does not return on failure,
// so the reset to 0 still runs.
TEST_P(LexerTable, YieldsCodesTextsAndOffsets) {
  const LexCase& c = GetParam();
  SetDecimalSeparator('.');
  EXPECT_EQ(Lex(c.cls, c.text, c.switches), c.expected);
  SetDecimalSeparator(0);
}

// Factories for the three lexer classes, typed as TParserClass so one table can mix them.
const TParserClass Ora = &TOraParser::Create;
const TParserClass Gen = &TParser::Create;
const TParserClass Bool = &TBoolParser::Create;

INSTANTIATE_TEST_SUITE_P(
    Cases, LexerTable,
    ::testing::Values(
        LexCase{"Empty", Ora, "", kDefault, {{0, "", 0, 0}}},
        LexCase{"SelectFrom",
                Ora,
                "SELECT a FROM t",
                kDefault,
                {{31, "SELECT", 0, 6},
                 {-103, "a", 6, 8},
                 {19, "FROM", 8, 13},
                 {-103, "t", 13, 15},
                 {0, "", 15, 15}}},
        LexCase{
            "KeywordUpperCased", Ora, "select", kDefault, {{31, "SELECT", 0, 6}, {0, "", 6, 6}}},
        LexCase{"KeywordAsWritten",
                Ora,
                "select",
                kLowerKeywords,
                {{31, "select", 0, 6}, {0, "", 6, 6}}},
        LexCase{"DollarAndHashInsideName",
                Ora,
                "A$B#1 x",
                kDefault,
                {{-103, "A$B#1", 0, 5}, {-103, "x", 5, 7}, {0, "", 7, 7}}},
        LexCase{"DollarFirstIsSymbol",
                Ora,
                "$A",
                kDefault,
                {{-102, "$", 0, 1}, {-103, "A", 1, 2}, {0, "", 2, 2}}},
        LexCase{"DoubledQuoteIsTwoStrings",
                Ora,
                "'it''s'",
                kDefault,
                {{-106, "it", 0, 4}, {-106, "s", 4, 7}, {0, "", 7, 7}}},
        LexCase{"KeepQuotes",
                Ora,
                "'it''s'",
                kKeepQuotes,
                {{-106, "'it'", 0, 4}, {-106, "'s'", 4, 7}, {0, "", 7, 7}}},
        LexCase{"UnterminatedString", Ora, "'ab", kDefault, {{-106, "ab", 0, 3}, {0, "", 3, 3}}},
        LexCase{"UnterminatedStringKeepQuotes",
                Ora,
                "'ab",
                kKeepQuotes,
                {{-106, "'ab", 0, 3}, {0, "", 3, 3}}},
        LexCase{"QuotedIdentifierKeepsQuotes",
                Ora,
                "\"My Col\"",
                kDefault,
                {{-103, "\"My Col\"", 0, 8}, {0, "", 8, 8}}},
        LexCase{"QuotedKeywordIsNoKeyword",
                Ora,
                "\"SELECT\"",
                kDefault,
                {{-103, "\"SELECT\"", 0, 8}, {0, "", 8, 8}}},
        LexCase{"UnterminatedQuotedIdentifier",
                Ora,
                "\"ab",
                kDefault,
                {{-103, "\"ab", 0, 3}, {0, "", 3, 3}}},
        LexCase{"AssignIsColonThenEqual",
                Ora,
                ":=",
                kDefault,
                {{3, ":", 0, 1}, {2, "=", 1, 2}, {0, "", 2, 2}}},
        LexCase{"UnknownSymbolRunIsOneCharacter",
                Ora,
                "=>*",
                kDefault,
                {{2, "=", 0, 1}, {-102, ">", 1, 2}, {1, "*", 2, 3}, {0, "", 3, 3}}},
        LexCase{"BoolTwoByteSymbol", Bool, ">=", kDefault, {{4, ">=", 0, 2}, {0, "", 2, 2}}},
        LexCase{"BoolLongestPrefix",
                Bool,
                "<=>",
                kDefault,
                {{5, "<=", 0, 2}, {2, ">", 2, 3}, {0, "", 3, 3}}},
        LexCase{"BoolKeywordsAndStrings",
                Bool,
                "not \"x\" Like 'y%'",
                kDefault,
                {{16, "NOT", 0, 3},
                 {-106, "x", 3, 7},
                 {15, "LIKE", 7, 12},
                 {-106, "y%", 12, 17},
                 {0, "", 17, 17}}},
        LexCase{"BoolBrackets",
                Bool,
                "[A]<>-1",
                kDefault,
                {{11, "[", 0, 1},
                 {-103, "A", 1, 2},
                 {12, "]", 2, 3},
                 {6, "<>", 3, 5},
                 {9, "-", 5, 6},
                 {-105, "1", 6, 7},
                 {0, "", 7, 7}}},
        LexCase{"LineCommentReported",
                Ora,
                "-- note\nx",
                kDefault,
                {{-108, "-- note", 0, 7}, {-103, "x", 7, 9}, {0, "", 9, 9}}},
        LexCase{"LineCommentSkipped",
                Ora,
                "-- note\nx",
                kSkipComments,
                {{-103, "x", 0, 9}, {0, "", 9, 9}}},
        LexCase{"CommentIncludesBlanksBefore",
                Ora,
                "a -- x",
                kDefault,
                {{-103, "a", 0, 1}, {-108, " -- x", 1, 6}, {0, "", 6, 6}}},
        LexCase{"UnclosedBlockComment",
                Ora,
                "/* open",
                kDefault,
                {{-108, "/* open", 0, 7}, {0, "", 7, 7}}},
        LexCase{"CloseSearchStartsOnOpeningMarker",
                Ora,
                "/*/x",
                kDefault,
                {{-108, "/*/", 0, 3}, {-103, "x", 3, 4}, {0, "", 4, 4}}},
        LexCase{"BlanksReported",
                Ora,
                "a \t\r\nb",
                kKeepBlanks,
                {{-103, "a", 0, 1}, {-107, " \t\r\n", 1, 5}, {-103, "b", 5, 6}, {0, "", 6, 6}}},
        LexCase{"SkippedCommentJoinsBlank",
                Ora,
                "a /*c*/ b",
                kKeepBlanks | kSkipComments,
                {{-103, "a", 0, 1},
                 {-107, " ", 1, 2},
                 {-107, "/*c*/ ", 2, 8},
                 {-103, "b", 8, 9},
                 {0, "", 9, 9}}},
        LexCase{"CommentAloneWithBlanksKept",
                Ora,
                "a/*c*/b",
                kKeepBlanks,
                {{-103, "a", 0, 1}, {-108, "/*c*/", 1, 6}, {-103, "b", 6, 7}, {0, "", 7, 7}}},
        LexCase{"EndTokenHoldsTrailingBlanks",
                Ora,
                "a  ",
                kDefault,
                {{-103, "a", 0, 1}, {0, "  ", 1, 3}}},
        LexCase{"EndTokenHoldsSkippedComment",
                Ora,
                "a /*c*/ ",
                kSkipComments,
                {{-103, "a", 0, 1}, {0, " /*c*/ ", 1, 8}}},
        LexCase{"PointNumber", Ora, "12.5", kDefault, {{-105, "12.5", 0, 4}, {0, "", 4, 4}}},
        LexCase{"NumberThenPeriod",
                Ora,
                "12.",
                kDefault,
                {{-105, "12", 0, 2}, {5, ".", 2, 3}, {0, "", 3, 3}}},
        LexCase{"NoSignOrExponent",
                Ora,
                "1e5",
                kDefault,
                {{-105, "1", 0, 1}, {-103, "e5", 1, 3}, {0, "", 3, 3}}},
        LexCase{"UnderscoreStartsIdentifier",
                Ora,
                "_a_1",
                kDefault,
                {{-103, "_a_1", 0, 4}, {0, "", 4, 4}}},
        LexCase{"HighBytesAreLetters",
                Ora,
                "\xe8\xe0 citt\xe0",
                kDefault,
                {{-103, "\xe8\xe0", 0, 2}, {-103, "citt\xe0", 2, 8}, {0, "", 8, 8}}},
        LexCase{"LongNameIsNoKeyword",
                Ora,
                "SELECTED procedure",
                kDefault,
                {{-103, "SELECTED", 0, 8}, {28, "PROCEDURE", 8, 18}, {0, "", 18, 18}}},
        LexCase{"GenericDoubleQuoteIsString",
                Gen,
                "\"a b\" 'c'",
                kDefault,
                {{-106, "a b", 0, 5}, {-106, "c", 5, 9}, {0, "", 9, 9}}},
        LexCase{"GenericLineComment",
                Gen,
                "x // c\n-- y",
                kDefault,
                {{-103, "x", 0, 1},
                 {-108, " // c", 1, 6},
                 {13, "-", 6, 8},
                 {13, "-", 8, 9},
                 {-103, "y", 9, 11},
                 {0, "", 11, 11}}},
        LexCase{"GenericSymbolsAndKeywords",
                Gen,
                "&a or :b",
                kDefault,
                {{6, "&", 0, 1},
                 {-103, "a", 1, 2},
                 {31, "OR", 2, 5},
                 {16, ":", 5, 7},
                 {-103, "b", 7, 8},
                 {0, "", 8, 8}}},
        LexCase{"GenericHashIsSymbol",
                Gen,
                "a#b",
                kDefault,
                {{-103, "a", 0, 1}, {3, "#", 1, 2}, {-103, "b", 2, 3}, {0, "", 3, 3}}}),
    [](const ::testing::TestParamInfo<LexCase>& info) { return std::string(info.param.name); });

// With ',' as the separator, "1,5" is one number, while "1.5" splits into number, period and
// number.
TEST(Lexer, CommaDecimalSeparator) {
  SetDecimalSeparator(',');
  EXPECT_EQ(Lex(Ora, "1,5", kDefault), (std::vector<Token>{{-105, "1,5", 0, 3}, {0, "", 3, 3}}));
  EXPECT_EQ(
      Lex(Ora, "1.5", kDefault),
      (std::vector<Token>{{-105, "1", 0, 1}, {5, ".", 1, 2}, {-105, "5", 2, 3}, {0, "", 3, 3}}));
  SetDecimalSeparator(0);
}

// Every class throws EParserError on these control bytes. The message quotes the byte and gives
// its two-digit hex code, and Offset stays on the bad byte instead of passing it, e.g. 7 for
// "SELECT \x01".
TEST(Lexer, UnknownByteRaisesAndStaysOnIt) {
  struct Case {
    const char* text;
    const char* message;
    size_t offset;
  } cases[] = {
      {"SELECT \x01", "Parser: The unknown symbol '\x01'  $01", 7},
      {"a\x0b", "Parser: The unknown symbol '\x0b'  $0B", 1},
      {"\x0c", "Parser: The unknown symbol '\x0c'  $0C", 0},
      {"x \x7f", "Parser: The unknown symbol '\x7f'  $7F", 2},
      {"\x1f", "Parser: The unknown symbol '\x1f'  $1F", 0},
  };
  for (const auto& c : cases) {
    for (TParserClass cls : {Gen, Ora, Bool}) {
      auto parser = cls(c.text);
      std::string token;
      try {
        // Lexes to the end; reaching lxEnd without a throw counts as a failure.
        while (parser->NextToken(token) != lxEnd) {
        }
        ADD_FAILURE() << "no error for " << c.text;
      } catch (const EParserError& error) {
        EXPECT_EQ(error.Message(), c.message);
        EXPECT_EQ(parser->Offset(), c.offset);
      }
    }
  }
}

// An empty text gives 0, the end code. In the second text, "-- x\n" takes 5 bytes and "SELECT a
// FROM" ends 13 later, so Offset stops at 18. The WHERE search then runs to the end and also
// returns 0.
TEST(Lexer, SkipToCodeStopsAfterFoundTokenOrAtEnd) {
  TOraParser empty("");
  EXPECT_EQ(empty.SkipToCode(kOraSelect), 0);

  const char* text = "-- x\nSELECT a FROM t";
  TOraParser parser(text);
  EXPECT_EQ(parser.SkipToCode(kOraFrom), kOraFrom);
  EXPECT_EQ(parser.Offset(), 18u);
  EXPECT_EQ(parser.SkipToCode(kOraWhere), 0);
}

// In "a  b c" the scan for the second token begins at 1, the first blank after a, so TokenOffset
// is 1 while PrevTokenOffset keeps the first token's 0. StepBack moves Offset back to 1, so the
// reread takes both blanks and b and ends at 4. Reset goes back to 0.
TEST(Lexer, StepBackRereadsTokenWithItsBlanks) {
  TOraParser parser("a  b c");
  std::string token;
  parser.NextToken(token);
  EXPECT_EQ(parser.NextToken(token), lxIdent);
  EXPECT_EQ(parser.PrevTokenOffset(), 0u);
  EXPECT_EQ(parser.TokenOffset(), 1u);
  parser.StepBack();
  EXPECT_EQ(parser.Offset(), 1u);
  EXPECT_EQ(parser.NextToken(token), lxIdent);
  EXPECT_EQ(token, "b");
  EXPECT_EQ(parser.Offset(), 4u);
  parser.Reset();
  EXPECT_EQ(parser.Offset(), 0u);
  EXPECT_EQ(parser.NextToken(token), lxIdent);
  EXPECT_EQ(token, "a");
}

// SetText replaces the text and rewinds to offset 0, even after a token of the old text was read.
TEST(Lexer, SetTextStartsOver) {
  TOraParser parser("a b");
  parser.NextCode();
  parser.SetText("from");
  EXPECT_EQ(parser.Offset(), 0u);
  EXPECT_EQ(parser.NextCode(), kOraFrom);
}

// The keyword search is a binary search: the tables must stay sorted,
// without duplicates, and keep their numbering.
TEST(Lexer, TablesAreSortedAndNumbered) {
  // Keywords sit at indexes SymbolCount + 1 through SymbolCount + KeywordCount, e.g. 29 to 31 for
  // Gen. A strictly negative strcmp between neighbours rules out both disorder and duplicates.
  // Lexing each keyword alone must return its own index.
  for (TParserClass cls : {Gen, Ora, Bool}) {
    auto parser = cls("");
    const char* const* lexemes = parser->Lexemes();
    int first = parser->SymbolCount() + 1;
    int last = parser->SymbolCount() + parser->KeywordCount();
    for (int i = first; i < last; ++i)
      EXPECT_LT(std::strcmp(lexemes[i], lexemes[i + 1]), 0) << lexemes[i];
    for (int i = first; i <= last; ++i) {
      std::string token;
      parser->SetText(lexemes[i]);
      EXPECT_EQ(parser->NextToken(token), i) << lexemes[i];
    }
  }
  // The counts and a few anchor entries pin each table's layout. Inserting a lexeme anywhere would
  // shift indexes such as kOraWhere and fail here.
  TParser gen("");
  EXPECT_EQ(gen.SymbolCount(), 28);
  EXPECT_EQ(gen.KeywordCount(), 3);
  EXPECT_STREQ(gen.Lexemes()[2], "\"");
  EXPECT_STREQ(gen.Lexemes()[28], "`");
  TOraParser ora("");
  EXPECT_EQ(ora.SymbolCount(), 7);
  EXPECT_EQ(ora.KeywordCount(), 30);
  EXPECT_STREQ(ora.Lexemes()[6], " :=");
  EXPECT_STREQ(ora.Lexemes()[kOraWhere], "WHERE");
  EXPECT_STREQ(ora.Lexemes()[kOraSelect], "SELECT");
  TBoolParser boolean("");
  EXPECT_EQ(boolean.SymbolCount(), 12);
  EXPECT_EQ(boolean.KeywordCount(), 7);
  EXPECT_STREQ(boolean.Lexemes()[kBoolTrue], "TRUE");
  EXPECT_STREQ(boolean.CommentOpen(), "/*");
  EXPECT_STREQ(boolean.CommentClose(), "*/");
}

// Checks every byte value from 0 to 255. Symbols are the printable ASCII punctuation ranges,
// letters are A to Z, a to z and every byte from 128 up, and Ora also counts # and $ as letters.
// Digits and '_' (95) are in neither set, though UnderscoreStartsIdentifier shows that '_' can
// start a name.
TEST(Lexer, CharacterClassesPerClass) {
  TParser gen("");
  TOraParser ora("");
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    bool symbol = (b >= 33 && b <= 47) || (b >= 58 && b <= 64) || (b >= 91 && b <= 94) || b == 96 ||
                  (b >= 123 && b <= 126);
    bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 128;
    EXPECT_EQ(gen.IsSymbolChar(c), symbol) << b;
    EXPECT_EQ(ora.IsSymbolChar(c), symbol) << b;
    EXPECT_EQ(gen.IsLetter(c), letter) << b;
    EXPECT_EQ(ora.IsLetter(c), letter || b == '#' || b == '$') << b;
    // Only tab, LF, CR and space are blanks. Vertical tab and form feed are not, which is why they
    // raise in UnknownByteRaisesAndStaysOnIt.
    EXPECT_EQ(gen.IsBlank(c), b == 9 || b == 10 || b == 13 || b == 32) << b;
    // Ora treats only ' as a string quote and " as a name quote. Gen treats both as string quotes
    // and has no name quote.
    EXPECT_EQ(ora.IsStringQuote(c), b == '\'') << b;
    EXPECT_EQ(gen.IsStringQuote(c), b == '\'' || b == '"') << b;
    EXPECT_EQ(ora.IsIdentQuote(c), b == '"') << b;
    EXPECT_FALSE(gen.IsIdentQuote(c));
  }
  // The line comment markers differ: -- for Ora and // for Gen. A lone / is no marker.
  EXPECT_TRUE(ora.IsLineComment("--"));
  EXPECT_FALSE(ora.IsLineComment("//"));
  EXPECT_TRUE(gen.IsLineComment("//"));
  EXPECT_FALSE(gen.IsLineComment("/"));
}

}  // namespace
}  // namespace calvora

namespace calvora {
namespace {

// Token texts reuse the caller's buffer: once it has grown to the longest
// token, lexing allocates nothing more.
TEST(Lexer, TokenTextsReuseTheBuffer) {
  // The first identifier is longer than every later token, so the first NextToken grows the buffer
  // to its final size. Each later text must then land at the same data pointer.
  const char* text = "averyveryverylongidentifier_to_size_the_buffer a, 'b' -- c\n12.5 select";
  TOraParser parser(text);
  std::string token;
  parser.NextToken(token);
  const char* buffer = token.data();
  std::vector<std::string> seen;
  while (parser.NextToken(token) != lxEnd) {
    EXPECT_EQ(token.data(), buffer) << token;
    seen.push_back(token);
  }
  // The comment text keeps its leading blank, and the keyword comes back upper-cased, as in the
  // default switches.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", ",", "b", " -- c", "12.5", "SELECT"}));
}

}  // namespace
}  // namespace calvora
