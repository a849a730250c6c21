/*
 * Defines the Oracle lexer class: the generic character classes adjusted for Oracle, "--" as the
 * line-comment marker, and a lexeme table whose positions are the kOra token codes.
 */
#include "dataaccess/sql/OraParser.h"

namespace calvora {

namespace {

// Symbols, then keywords in ascending byte order.
const char* const kOraLexemes[] = {
    "",       "*",       "=",     ":",       ",",         ".",       " :=",       "/",
    "AND",    "AS",      "BEGIN", "BODY",    "BY",        "CONNECT", "CREATE",    "DECLARE",
    "DELETE", "END",     "FOR",   "FROM",    "FUNCTION",  "GROUP",   "INSERT",    "INTO",
    "IS",     "OR",      "ORDER", "PACKAGE", "PROCEDURE", "REPLACE", "RETURNING", "SELECT",
    "START",  "TRIGGER", "TYPE",  "UNION",   "UPDATE",    "WHERE"};

}  // namespace

const TParserSyntax& TOraParser::Syntax() {
  // Built on first use only, and shared by every TOraParser.
  static const TParserSyntax syntax = [] {
    uint8_t classes[256];
    FillGenericClasses(classes);
    classes[static_cast<unsigned char>('#')] |= TParserSyntax::kLetter;
    classes[static_cast<unsigned char>('$')] |= TParserSyntax::kLetter;
    classes[static_cast<unsigned char>('"')] &= static_cast<uint8_t>(~TParserSyntax::kStringQuote);
    classes[static_cast<unsigned char>('"')] |= TParserSyntax::kIdentQuote;
    // Seven symbols and thirty keywords: the counts must match kOraLexemes, and the keywords must
    // stay in ascending byte order for the binary search.
    return TParserSyntax(classes, "--", kOraLexemes, 7, 30);
  }();
  return syntax;
}

TOraParser::TOraParser(const char* text) : TParser(text, Syntax()) {}

std::unique_ptr<TParser> TOraParser::Create(const char* text) {
  return std::make_unique<TOraParser>(text);
}

}  // namespace calvora
