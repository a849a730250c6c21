// The statements of an SQL script: what a script runner hands to the
// server one at a time. Plain C++.
#pragma once

#include <string>
#include <vector>

namespace calvora {

// Cuts |script| (Windows-1252) at every ";" that ends a statement, with
// Oracle's lexer: a ";" inside a string, a quoted name or a comment ends
// nothing. Comments are left out, each statement is trimmed, and empty ones
// are dropped; the last statement needs no ";". Raises EParserError for a
// byte that the lexer does not know outside strings and comments.
std::vector<std::string> SplitSqlScript(const std::string& script);

}  // namespace calvora
