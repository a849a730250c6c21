// Each lexer class with random switches over a NUL-terminated text. The
// first byte picks the class and the switches; the rest is the text.
#include <string>

#include "dataaccess/sql/CRParser.h"
#include "dataaccess/sql/OraParser.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Exception.h"

using namespace calvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t choice = input.Byte();
  const std::string text(input.Rest());  // the lexer stops at the first NUL
  const size_t length = std::char_traits<char>::length(text.c_str());

  std::unique_ptr<TParser> parser;
  switch (choice % 3) {
    case 0:
      parser = TParser::Create(text.c_str());
      break;
    case 1:
      parser = TOraParser::Create(text.c_str());
      break;
    default:
      parser = TBoolParser::Create(text.c_str());
      break;
  }
  parser->SetSkipBlanks(choice & 0x04);
  parser->SetSkipComments(choice & 0x08);
  parser->SetUpperKeywords(choice & 0x10);
  parser->SetKeepQuotes(choice & 0x20);

  std::string token;
  size_t lastOffset = 0;
  try {
    for (size_t tokens = 0;; ++tokens) {
      fuzz::Check(tokens <= length + 1, "every token consumes at least one byte");
      const int code = (choice & 0x40) ? parser->NextCode() : parser->NextToken(token);
      fuzz::Check(parser->TokenOffset() <= parser->Offset(), "a token starts before it ends");
      fuzz::Check(parser->Offset() <= length, "offsets lie within the text");
      fuzz::Check(parser->Offset() >= lastOffset, "offsets never go backwards");
      fuzz::Check(parser->PrevTokenOffset() <= parser->TokenOffset(), "tokens come in order");
      lastOffset = parser->Offset();
      if (code == 0) break;
    }
  } catch (const Exception&) {
    // A byte the lexer does not know: an error, and the position stays put.
    fuzz::Check(parser->Offset() <= length, "the failing position lies within the text");
  }
  return 0;
}
