// What the listing of compilation errors needs of an SQL text: the type and
// name of the stored unit a CREATE statement makes, and the PL/SQL block
// that lists the unit's errors from USER_ERRORS.
//
// Plain C++; stateless, any thread.
#pragma once

#include <string>

namespace calvora {

// Reads "CREATE [OR REPLACE] PROCEDURE|FUNCTION|TRIGGER|PACKAGE [BODY]|TYPE
// [schema.]name": the type in upper case ("PACKAGE BODY" for a body) and
// the name in upper case, without the schema. False, with both empty, for
// any other text. Raises EParserError on a byte the lexer does not know.
bool ReadStoredUnit(const std::string& text, std::string& type, std::string& name);

// The block that lists the errors of unit :Name of type :Type into :Res:
// one line per error, its line and position padded to 8 characters, the
// error text's lines indented by 10 blanks, each line ending in CR. Its
// lines are joined by a single CR.
const std::string& CompileErrorsBlock();

}  // namespace calvora
