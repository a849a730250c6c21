// The texts the stand-in client library reads from a program: statement
// texts (tokens, kind, the unit a CREATE names, the rewriting for SQLite
// with its concatenations, with offsets that map back into the text),
// NUMBER bytes, decimal texts, dates in a format model and stored dates.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "testing/sqlite-engine/NumberBytes.h"
#include "testing/sqlite-engine/SqlText.h"
#include "testing/sqlite-engine/Values.h"

using namespace calvora::standin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  calvora::fuzz::Input input(data, size);
  const uint8_t choice = input.Byte();
  const std::string text(input.Rest());
  try {
    switch (choice % 4) {
      case 0: {
        StatementInfo info = Classify(text);
        std::vector<Token> tokens = Tokenize(text);
        for (const Token& t : tokens)
          calvora::fuzz::Check(t.offset + t.text.size() <= text.size(), "tokens lie in the text");
        if (info.kind == StatementKind::kCreateUnit || info.kind == StatementKind::kDropUnit ||
            info.kind == StatementKind::kSequenceDdl) {
          StoredUnit unit = ReadStoredUnit(tokens);
          calvora::fuzz::Check(unit.textOffset < text.size() && unit.next <= tokens.size(),
                               "a unit's text and options lie in the statement");
        }
        std::vector<std::string> binds;
        Translation tr = Translate(tokens, 0, tokens.size(), binds);
        for (size_t at = 0; at <= tr.sql.size(); at += 7)
          calvora::fuzz::Check(tr.OriginalOffset(at) <= text.size() + tr.sql.size(),
                               "offsets map into the text");
        break;
      }
      case 1: {
        std::string decimal = DecodeNumber(text);
        std::string canonical;
        calvora::fuzz::Check(CanonicalDecimal(decimal, canonical) && canonical == decimal,
                             "decoded numbers are canonical");
        break;
      }
      case 2: {
        std::string canonical;
        if (!CanonicalDecimal(text, canonical) || canonical.size() > 38) break;
        calvora::fuzz::Check(DecodeNumber(EncodeNumber(canonical)) == canonical,
                             "up to 38 digits survive encoding");
        break;
      }
      case 3: {
        size_t bar = text.find('|');
        if (bar == std::string::npos) {
          // A stored date, as each fetched one is read.
          OraDate d, back;
          if (!ParseStoredDate(text, d)) break;
          calvora::fuzz::Check(ValidDate(d), "stored dates read valid");
          calvora::fuzz::Check(ParseStoredDate(StoredDateText(d, true), back) &&
                                   StoredDateText(back, true) == StoredDateText(d, true),
                               "stored dates read back");
          break;
        }
        OraDate d = ParseDate(text.substr(0, bar), text.substr(bar + 1));
        calvora::fuzz::Check(ValidDate(d), "parsed dates are valid");
        FormatDate(d, text.substr(bar + 1));
        break;
      }
    }
  } catch (const EngineError&) {
    // An Oracle error is the right answer to a bad text.
  }
  return 0;
}
