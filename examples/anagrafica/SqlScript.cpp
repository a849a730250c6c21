/*
 * Splits a script by walking the Oracle lexer's tokens and copying each token's source span into
 * the current statement until a ";" symbol. A comment becomes a single space, and each statement
 * is trimmed before it is kept.
 */
#include "examples/anagrafica/SqlScript.h"

#include "dataaccess/sql/OraParser.h"
#include "platform/Bytes.h"

namespace calvora {

std::vector<std::string> SplitSqlScript(const std::string& script) {
  std::vector<std::string> statements;
  std::string statement;
  auto finish = [&] {
    std::string trimmed = Trim(statement);
    if (!trimmed.empty()) statements.push_back(std::move(trimmed));
    statement.clear();
  };
  TOraParser lexer(script.c_str());
  lexer.SetSkipBlanks(false);
  lexer.SetSkipComments(false);
  lexer.SetKeepQuotes(true);
  std::string token;
  for (int code = lexer.NextToken(token); code != lxEnd; code = lexer.NextToken(token)) {
    if (code == lxSymbol && token == ";") {
      finish();
    } else if (code == lxComment) {
      statement += ' ';  // keeps the words on either side apart
    } else {
      statement.append(script, lexer.TokenOffset(), lexer.Offset() - lexer.TokenOffset());
    }
  }
  // Flushes the text after the last ";", so a final statement without one is still returned.
  finish();
  return statements;
}

}  // namespace calvora
