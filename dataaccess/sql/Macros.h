// Macros in SQL texts: "&NAME" is replaced by the macro's value before a
// statement goes to the server. The references are found with a lexer, so
// an "&" inside a string, a quoted identifier or a comment is never one.
//
// A TMacros belongs to one owner (an SQL object or a query data set) and is
// used on that owner's thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/sql/CRParser.h"

namespace calvora {

class TMacros;

// Told when the macros change, so that it can recompute its command text.
class TMacrosOwner {
 public:
  virtual void MacrosChanged(TMacros& macros) = 0;

 protected:
  ~TMacrosOwner() = default;
};

class TMacro {
 public:
  TMacro(TMacros* collection, std::string name) : collection_(collection), name_(std::move(name)) {}
  TMacro(const TMacro&) = delete;
  TMacro& operator=(const TMacro&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Value() const { return value_; }
  // Setting a different value notifies the owner (outside begin/end update).
  void SetValue(std::string_view value);
  bool Active() const { return active_; }
  void SetActive(bool active);

 private:
  friend class TMacros;
  TMacros* collection_;
  std::string name_;
  std::string value_;
  bool active_ = true;
};

class TMacros {
 public:
  explicit TMacros(TMacrosOwner* owner = nullptr) : owner_(owner) {}
  TMacros(const TMacros&) = delete;
  TMacros& operator=(const TMacros&) = delete;

  TMacrosOwner* Owner() const { return owner_; }
  // The lexer that finds the references; TParser unless the owner sets
  // another (Oracle SQL objects set TOraParser).
  TParserClass LexerClass() const { return lexerClass_; }
  void SetLexerClass(TParserClass lexerClass) { lexerClass_ = lexerClass; }

  int Count() const { return static_cast<int>(items_.size()); }
  TMacro& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
  const TMacro& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }

  // Rebuilds the list from |text|: one macro per name referenced, in order
  // of first reference; macros still referenced keep value and active flag,
  // the others go. A lexer error leaves the list as it was.
  void ScanMacros(const std::string& text);
  // Replaces every reference to a macro by its value (nothing when the
  // macro is inactive); an "&" before an unknown name vanishes. On a lexer
  // error |text| is left unchanged.
  void ApplyMacros(std::string& text) const;

  // Names compare case-insensitively; nullptr when missing.
  TMacro* FindMacro(std::string_view name) const;
  // Throws EDAError "Macro NAME not found." when missing.
  TMacro& RequireMacro(std::string_view name) const;

  void Clear();
  // Copies names, values and active flags.
  void Assign(const TMacros& source);

  // Notifications to the owner are held back until the outermost EndUpdate,
  // which sends one.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

  // Reads stored macro values (the binary "Data" property). Layout:
  //   marker      1 byte   'd' for the current layout, anything else older
  //   (current)   1 byte   ignored
  //   per macro of the collection, in order:
  //   name length 1 byte
  //   name        bytes    must name a macro of the collection
  //   value len   2 bytes  little-endian; more than 1000 keeps the first 1000
  //   value       bytes
  //   active      1 byte   current layout only
  // Nothing is changed unless the whole of it reads: a missing name raises
  // "Macro NAME not found.", short data raises EDAError "Stream read error".
  void ReadData(std::string_view data);

 private:
  friend class TMacro;
  void Changed();

  TMacrosOwner* owner_;
  TParserClass lexerClass_ = &TParser::Create;
  std::vector<std::unique_ptr<TMacro>> items_;
  int updateCount_ = 0;
};

}  // namespace calvora
