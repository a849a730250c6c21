/*
 * Finds and expands "&NAME" macro references and keeps the macro list in step with its owner.
 * ScanMacros and ApplyMacros lex the text with the collection's lexer class, with blanks and
 * quotes kept as tokens. Each change to a value, an active flag or the list goes through Changed,
 * and BeginUpdate/EndUpdate hold this back so that a batch reaches the owner as one MacrosChanged.
 * items_ owns the TMacro objects, so references from FindMacro or operator[] die when ScanMacros,
 * Clear or Assign replaces the list.
 */
#include "dataaccess/sql/Macros.h"

#include "dataaccess/AnsiText.h"
#include "dataaccess/DAError.h"

namespace calvora {

namespace {

bool CanNameMacro(int code) {
  // Any table symbol or keyword can name a macro, as can an identifier; numbers, strings and
  // blanks cannot.
  return code == lxIdent || code > 0;
}

TMacro* FindIn(const std::vector<std::unique_ptr<TMacro>>& items, std::string_view name) {
  for (const auto& item : items) {
    if (AnsiSameText(item->Name(), name)) return item.get();
  }
  return nullptr;
}

}  // namespace

void TMacro::SetValue(std::string_view value) {
  if (value_ == value) return;
  value_.assign(value.data(), value.size());
  if (collection_) collection_->Changed();
}

void TMacro::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (collection_) collection_->Changed();
}

void TMacros::Changed() {
  if (updateCount_ == 0 && owner_) owner_->MacrosChanged(*this);
}

void TMacros::EndUpdate() {
  // An unmatched EndUpdate at count 0 does nothing. Reaching 0 sends one notification, even if
  // nothing changed inside the update.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TMacros::ScanMacros(const std::string& text) {
  if (text.find('&') == std::string::npos) {
    Clear();
    return;
  }
  // The new list is built aside and swapped in only after the whole text has been lexed, so a
  // throwing NextToken leaves items_ as it was.
  std::vector<std::unique_ptr<TMacro>> fresh;
  auto parser = lexerClass_(text.c_str());
  // Blanks stay tokens, so "& NAME" reads "&" and then a blank, which is no name: the name must
  // follow "&" directly. With keywords not upper-cased, keyword names keep their spelling.
  parser->SetSkipBlanks(false);
  parser->SetUpperKeywords(false);
  // With its quotes, the string '&' is not taken for the marker (as in
  // ApplyMacros); names are identifiers and keywords, which no quote changes.
  parser->SetKeepQuotes(true);
  std::string token;
  while (parser->NextToken(token) != lxEnd) {
    if (token != "&") continue;
    int code = parser->NextToken(token);
    if (!CanNameMacro(code) || FindIn(fresh, token)) continue;
    auto macro = std::make_unique<TMacro>(this, token);
    if (const TMacro* old = FindIn(items_, token)) {
      // The old macro's spelling of the name is kept, since the lookup ignores case.
      macro->name_ = old->name_;
      macro->value_ = old->value_;
      macro->active_ = old->active_;
    }
    fresh.push_back(std::move(macro));
  }
  BeginUpdate();
  items_ = std::move(fresh);
  EndUpdate();
}

void TMacros::ApplyMacros(std::string& text) const {
  auto parser = lexerClass_(text.c_str());
  parser->SetSkipBlanks(false);
  parser->SetUpperKeywords(false);
  parser->SetKeepQuotes(true);
  // The parser points into text's buffer, so the result is built apart and assigned only after the
  // loop.
  std::string result;
  result.reserve(text.size());
  std::string token;
  int code;
  while ((code = parser->NextToken(token)) != lxEnd) {
    // The "&" itself is never copied. With T active and value "5", "x = &T" gives "x = 5"; with T
    // inactive it gives "x = "; with T unknown it gives "x = T".
    if (token == "&") {
      code = parser->NextToken(token);
      if (CanNameMacro(code)) {
        if (const TMacro* macro = FindMacro(token)) {
          if (macro->Active()) result += macro->Value();
          continue;
        }
      }
      if (code == lxEnd) break;
    }
    result += token;
  }
  text = std::move(result);
}

TMacro* TMacros::FindMacro(std::string_view name) const {
  return FindIn(items_, name);
}

TMacro& TMacros::RequireMacro(std::string_view name) const {
  TMacro* macro = FindMacro(name);
  if (!macro) throw EDAError("Macro " + std::string(name) + " not found.");
  return *macro;
}

void TMacros::Clear() {
  BeginUpdate();
  items_.clear();
  EndUpdate();
}

void TMacros::Assign(const TMacros& source) {
  // Without this check, items_.clear() would destroy the source's items before they were copied.
  if (&source == this) return;
  BeginUpdate();
  items_.clear();
  for (const auto& item : source.items_) {
    auto macro = std::make_unique<TMacro>(this, item->name_);
    macro->value_ = item->value_;
    macro->active_ = item->active_;
    items_.push_back(std::move(macro));
  }
  EndUpdate();
}

void TMacros::ReadData(std::string_view data) {
  size_t pos = 0;
  auto take = [&](size_t n) {
    if (data.size() - pos < n) throw EDAError("Stream read error");
    std::string_view bytes = data.substr(pos, n);
    pos += n;
    return bytes;
  };
  auto byte = [&] { return static_cast<unsigned char>(take(1)[0]); };

  struct Stored {
    TMacro* macro;
    std::string_view value;
    bool active;
  };
  std::vector<Stored> stored;
  // Every field is read and checked first, with values kept as views into data, and nothing is
  // applied until the last record has been read.
  const bool current = byte() == 'd';
  if (current) byte();
  {
    // One record is read per macro of the collection, since the data carries no count.
    for (size_t i = 0; i < items_.size(); ++i) {
      std::string_view name = take(byte());
      TMacro& macro = RequireMacro(name);
      size_t length = byte();
      // Example: bytes 0x34 then 0x12 give length 0x1234, which is 4660.
      length |= static_cast<size_t>(byte()) << 8;
      std::string_view value = take(length);
      // Values are limited to 1000 bytes; the rest is passed over so that
      // the next macro is read from its own bytes.
      if (value.size() > 1000) value = value.substr(0, 1000);
      bool active = current ? byte() != 0 : macro.Active();
      stored.push_back({&macro, value, active});
    }
  }
  BeginUpdate();
  for (const Stored& s : stored) {
    s.macro->SetValue(s.value);
    s.macro->SetActive(s.active);
  }
  EndUpdate();
}

}  // namespace calvora
