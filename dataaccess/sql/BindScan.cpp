/*
 * Finds the :NAME bind parameters of an SQL text with the Oracle lexer, skipping comments, and
 * reports each distinct name once, in order of first appearance. The list overload collects what
 * the callback receives.
 */
#include "dataaccess/sql/BindScan.h"

#include <algorithm>

#include "dataaccess/AnsiText.h"
#include "dataaccess/sql/OraParser.h"

namespace calvora {

void ScanBinds(const char* text, const std::function<void(const TBindName&)>& add) {
  TOraParser parser(text);
  parser.SetSkipComments(true);
  // Names found so far, sorted case-insensitively.
  std::vector<std::string> names;
  auto less = [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; };
  std::string token;
  TBindName bind;
  for (;;) {
    int code = parser.NextToken(token);
    // Reaching the trigger keyword ends the scan for the rest of the text.
    if (code == lxEnd || code == kOraTrigger) return;
    if (code != kOraColon) continue;
    code = parser.NextToken(token);
    // After a colon, a name, a number or a keyword from kOraAnd to kOraWhere counts as a
    // parameter, so :1 and reserved words are accepted. Anything else is skipped, and the scan
    // goes on from the token after it.
    if (code != lxIdent && code != lxNumber && !(code >= kOraAnd && code <= kOraWhere)) {
      if (code == lxEnd) return;
      continue;
    }
    bind.quoted = false;
    if (!token.empty() && token[0] == '"') {
      token.erase(0, 1);
      if (!token.empty() && token.back() == '"') token.pop_back();
      bind.quoted = true;
    }
    // The sorted list makes the duplicate test a binary search. :id after :ID is not reported
    // again, and neither is a quoted name equal to an earlier plain one.
    auto at = std::lower_bound(names.begin(), names.end(), token, less);
    if (at != names.end() && AnsiCompareText(*at, token) == 0) continue;
    names.insert(at, token);
    bind.name = token;
    add(bind);
  }
}

std::vector<TBindName> ScanBinds(const char* text) {
  std::vector<TBindName> binds;
  ScanBinds(text, [&](const TBindName& bind) { binds.push_back(bind); });
  return binds;
}

}  // namespace calvora
