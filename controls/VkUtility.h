// Helpers shared by TVkEdit and TVkRadioGroup: cutting joined texts, and the
// key chain that a lookup builds from an edit and its masters. Any widget may
// be passed; one that is neither control kind gives an empty text and no
// source, field or master, and so ends a chain.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace calvora {

class TDataSource;
class TVkEdit;

enum class TSourceKind { None = 0, Data = 1, Lookup = 2 };

// Pieces between separators, left to right, empty pieces included; a text
// without separator (the empty text too) gives one piece.
std::vector<std::string> SplitText(std::string_view text, char separator);

// Trimmed Text of an edit, trimmed SelectedValue of a radio group.
std::string ControlText(const QWidget* control);
TDataSource* ControlSource(const QWidget* control, TSourceKind kind);
std::string ControlField(const QWidget* control, TSourceKind kind);
QWidget* ControlMaster(const QWidget* control);

// Lookup when the edit has a LookupSource, else data when it has a
// DataSource, else none.
TSourceKind SourceKind(const TVkEdit& edit);

// The masters that take part in the key: the unbroken run from the edit's
// MasterEdit on whose source (of the edit's kind) is the edit's and whose
// text is not empty.
int KeyChainLength(const TVkEdit& edit);

// Field names joined by ";", farthest master first, the edit's own field
// last. Masters that fail the source or text test are passed over.
std::string KeyFieldNames(const TVkEdit& edit);

// KeyChainLength() + 1 texts in the order of KeyFieldNames().
std::vector<std::string> KeyValues(const TVkEdit& edit);

// "NAME = 'value'" for every name that the edit's Filter does not mention
// and whose value is not blank, joined by " AND "; empty when the counts of
// names and values differ. Quotes inside a value are doubled.
std::string KeyConditions(const TVkEdit& edit, std::string_view names,
                          const std::vector<std::string>& values);

}  // namespace calvora
