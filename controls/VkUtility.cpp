/*
 * Works out, for a TVkEdit, the key to look up: the edit's own field and value, plus those of the
 * masters reached through MasterEdit links, which may be edits or radio groups. The Control*
 * functions give one view of both control kinds, and WalkMasters follows the links with a visited
 * set. KeyChainLength, KeyFieldNames and KeyValues each walk the chain on their own, starting from
 * the edit's SourceKind and source. KeyConditions turns the resulting names and values into filter
 * text, and nothing keeps state between calls.
 */
#include "controls/VkUtility.h"

#include <QWidget>
#include <algorithm>
#include <unordered_set>

#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "dataaccess/AnsiText.h"
#include "platform/Bytes.h"

namespace calvora {
namespace {

// Uppercases byte by byte with AnsiUpperChar, so the comparison of filter and field names below
// ignores case for the code page's accented letters as well as ASCII.
std::string UpperAnsi(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
  return out;
}

// Calls visit for each master from the edit's MasterEdit on, until visit
// returns false or the chain ends. A chain that loops back ends where it
// would repeat a control, so a badly linked form cannot hang the check.
template <typename Visit>
void WalkMasters(const TVkEdit& edit, Visit&& visit) {
  // The edit itself starts in the set, so a chain whose last master links back to the edit stops
  // there instead of counting the edit as its own master.
  std::unordered_set<const QWidget*> seen{&edit};
  for (const QWidget* c = ControlMaster(&edit); c && seen.insert(c).second; c = ControlMaster(c)) {
    if (!visit(c)) break;
  }
}

// With TSourceKind::None both sources are null and compare equal, so only the text test decides.
bool InKey(const QWidget* control, TSourceKind kind, const TDataSource* source) {
  return ControlSource(control, kind) == source && !ControlText(control).empty();
}

}  // namespace

// Example: "A;;B" gives "A", "" and "B", and "A;" gives "A" and "".
std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string ControlText(const QWidget* control) {
  if (auto* edit = qobject_cast<const TVkEdit*>(control)) return Trim(edit->Text());
  if (auto* group = qobject_cast<const TVkRadioGroup*>(control))
    return Trim(group->SelectedValue());
  return {};
}

// Any other kind, None included, gives null for both control kinds.
TDataSource* ControlSource(const QWidget* control, TSourceKind kind) {
  if (auto* edit = qobject_cast<const TVkEdit*>(control)) {
    if (kind == TSourceKind::Lookup) return edit->LookupSource();
    if (kind == TSourceKind::Data) return edit->DataSource();
  } else if (auto* group = qobject_cast<const TVkRadioGroup*>(control)) {
    if (kind == TSourceKind::Lookup) return group->LookupSource();
    if (kind == TSourceKind::Data) return group->DataSource();
  }
  return nullptr;
}

std::string ControlField(const QWidget* control, TSourceKind kind) {
  if (auto* edit = qobject_cast<const TVkEdit*>(control)) {
    if (kind == TSourceKind::Lookup) return edit->LookupField();
    if (kind == TSourceKind::Data) return edit->DataField();
  } else if (auto* group = qobject_cast<const TVkRadioGroup*>(control)) {
    if (kind == TSourceKind::Lookup) return group->LookupField();
    if (kind == TSourceKind::Data) return group->DataField();
  }
  return {};
}

QWidget* ControlMaster(const QWidget* control) {
  if (auto* edit = qobject_cast<const TVkEdit*>(control)) return edit->MasterEdit();
  if (auto* group = qobject_cast<const TVkRadioGroup*>(control)) return group->MasterEdit();
  return nullptr;
}

TSourceKind SourceKind(const TVkEdit& edit) {
  if (edit.LookupSource()) return TSourceKind::Lookup;
  if (edit.DataSource()) return TSourceKind::Data;
  return TSourceKind::None;
}

// Stops at the first master that fails InKey: with master B (text "7") followed by master A with
// an empty text, it returns 1 even if a master beyond A would pass.
int KeyChainLength(const TVkEdit& edit) {
  TSourceKind kind = SourceKind(edit);
  TDataSource* source = ControlSource(&edit, kind);
  int length = 0;
  WalkMasters(edit, [&](const QWidget* c) {
    if (!InKey(c, kind, source)) return false;
    ++length;
    return true;
  });
  return length;
}

// Unlike KeyChainLength and KeyValues, this walk goes past a failing master to the end of the
// chain. So when a passing master follows a failing one, the names outnumber the values and
// KeyConditions gives an empty text. Example: edit field C with masters B then A gives "A;B;C".
std::string KeyFieldNames(const TVkEdit& edit) {
  TSourceKind kind = SourceKind(edit);
  TDataSource* source = ControlSource(&edit, kind);
  std::vector<std::string> names{ControlField(&edit, kind)};
  WalkMasters(edit, [&](const QWidget* c) {
    if (InKey(c, kind, source)) names.push_back(ControlField(c, kind));
    return true;
  });
  std::string joined;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it != names.rbegin()) joined += ';';
    joined += *it;
  }
  return joined;
}

std::vector<std::string> KeyValues(const TVkEdit& edit) {
  TSourceKind kind = SourceKind(edit);
  TDataSource* source = ControlSource(&edit, kind);
  std::vector<std::string> values;
  WalkMasters(edit, [&](const QWidget* c) {
    if (!InKey(c, kind, source)) return false;
    values.push_back(ControlText(c));
    return true;
  });
  // Reversed so the farthest master's text comes first, matching KeyFieldNames; the edit's own
  // text goes last.
  std::reverse(values.begin(), values.end());
  values.push_back(ControlText(&edit));
  return values;
}

std::string KeyConditions(const TVkEdit& edit, std::string_view names,
                          const std::vector<std::string>& values) {
  std::vector<std::string> fields = SplitText(names, ';');
  if (fields.size() != values.size()) return {};
  // Both sides are uppercased and tested as substrings, so a field is left out whenever its name
  // appears anywhere in the filter, even inside a longer word.
  std::string filter = UpperAnsi(edit.Filter());
  std::string conditions;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (filter.find(UpperAnsi(fields[i])) != std::string::npos || IsBlank(values[i])) continue;
    if (!conditions.empty()) conditions += " AND ";
    // Example: names "A;B" with values "x" and "o'k" and an empty filter give A = 'x' AND B =
    // 'o''k', provided neither value is blank.
    conditions += fields[i];
    conditions += " = '";
    for (char c : values[i]) {
      conditions += c;
      if (c == '\'') conditions += '\'';  // a typed quote must not end the literal
    }
    conditions += '\'';
  }
  return conditions;
}

}  // namespace calvora
