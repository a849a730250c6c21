// Bind parameters in SQL texts: ":NAME" stays in the text and is bound to a
// value at execution. The command builds its parameter descriptions from
// this scan, in order of first appearance.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace calvora {

// A parameter as the text names it; the command adds type and size when it
// describes the statement.
struct TBindName {
  std::string name;
  bool quoted = false;  // written in double quotes, which are not part of the name
  bool operator==(const TBindName& o) const { return name == o.name && quoted == o.quoted; }
};

// Calls |add| once per parameter name, case ignored, in order of first
// appearance. The word TRIGGER ends the scan (the :NEW and :OLD of a
// trigger body are no parameters). Throws EParserError on a byte the
// lexer does not know, after reporting the names found before it.
void ScanBinds(const char* text, const std::function<void(const TBindName&)>& add);

// The same, collected in a list.
std::vector<TBindName> ScanBinds(const char* text);

}  // namespace calvora
