#include "controls/VkLookup.h"

#include <QLabel>
#include <utility>

#include "controls/Ansi.h"
#include "controls/VkEdit.h"
#include "controls/VkUtility.h"
#include "dataaccess/dataset/DataSet.h"
#include "dataaccess/dataset/DataSource.h"
#include "dataaccess/ora/OraQuery.h"
#include "platform/Bytes.h"

namespace calvora {
namespace {

constexpr const char* kNotFound = "Dato non trovato";

LookupSearch& InstalledSearch() {
  static LookupSearch search;
  return search;
}

// The caption of the edit's label: the ShowField of the data set's current
// record, or the not-found text. A ShowField that names no field raises the
// data set's error.
void ShowOutcome(TVkEdit& edit, TDataSet& dataSet, bool found) {
  QLabel* label = edit.ShowLabel();
  if (!label) return;
  std::string caption =
      found ? dataSet.FieldByName(edit.ShowField()).DisplayText() : std::string(kNotFound);
  label->setText(AnsiToUnicode(caption));
}

// The edit's filter with the key conditions after it.
std::string ComposedFilter(const TVkEdit& edit) {
  std::string conditions = KeyConditions(edit, KeyFieldNames(edit), KeyValues(edit));
  return conditions.empty() ? edit.Filter() : edit.Filter() + " and " + conditions;
}

bool DefaultCheck(TVkEdit& edit, TDataSet& dataSet) {
  TBookmark position;
  bool remembered = dataSet.Active();
  if (remembered)
    position = dataSet.GetBookmark();
  else
    dataSet.Open();  // and it stays open
  const std::string filterText = dataSet.Filter();
  const bool filtered = dataSet.Filtered();
  auto restoreFilter = [&] {
    dataSet.SetFilter(filterText);
    dataSet.SetFiltered(filtered);
  };

  bool found = false;
  if (edit.Filtered() && !edit.Filter().empty()) {
    dataSet.SetFiltered(false);
    dataSet.SetFilter(ComposedFilter(edit));
    try {
      found = dataSet.FindFirst();
    } catch (const std::exception&) {
      // A filter that does not parse finds nothing.
    }
  } else {
    try {
      std::string names = KeyFieldNames(edit);
      if (KeyChainLength(edit) == 0) {
        found = dataSet.Locate(names, TVariant::String(Trim(edit.Text())));
      } else {
        std::vector<TVariant> values;
        for (const std::string& value : KeyValues(edit))
          values.push_back(TVariant::String(value));
        found = dataSet.Locate(names, values);
      }
    } catch (const std::exception&) {
      // A key the data set cannot look for finds nothing.
    }
  }

  ShowOutcome(edit, dataSet, found);
  // Putting the filter back may move a filtered data set to its first
  // record; the found record is taken up again afterwards.
  TBookmark foundAt = found ? dataSet.GetBookmark() : TBookmark();
  restoreFilter();
  if ((!found || edit.IsInsert()) && remembered) {
    if (!position.Empty() && dataSet.BookmarkValid(position)) dataSet.GotoBookmark(position);
  } else if (found && !foundAt.Empty() && dataSet.BookmarkValid(foundAt)) {
    dataSet.GotoBookmark(foundAt);
  }
  return edit.IsInsert() ? !found : found;
}

// SQL text as a list of lines reads it: every line, the last included,
// ending with CR LF.
std::string LinesText(const std::string& text) {
  std::string result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    result.append(text, start, end - start);
    result += "\r\n";
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return result;
}

bool FastCheck(TVkEdit& edit, TOraDataSet& lookup) {
  TOraQuery query;
  query.SetSession(lookup.Session());
  query.SetMasterSource(lookup.MasterSource());
  query.SetSQL("SELECT * FROM ( " + LinesText(lookup.SQL()) + " )");
  if (edit.Filtered() && !edit.Filter().empty()) query.AddCondition(ComposedFilter(edit));
  query.Open();
  bool found = !query.IsEmpty();
  ShowOutcome(edit, lookup, found);
  return found;
}

bool BuiltInSearch(TVkEdit& edit) {
  TDataSource* source = edit.LookupSource() ? edit.LookupSource() : edit.DataSource();
  TDataSet* dataSet = source ? source->DataSet() : nullptr;
  // A key without a data set to look in passes and says nothing.
  if (!dataSet) return true;
  if (edit.FastRevalidate()) {
    // The fast way needs a query to build on; any other data set is
    // searched the default way.
    if (auto* query = qobject_cast<TOraDataSet*>(dataSet)) return FastCheck(edit, *query);
  }
  return DefaultCheck(edit, *dataSet);
}

}  // namespace

bool ValidateLookup(TVkEdit& edit) {
  if (!edit.HasKey()) return true;
  bool found = InstalledSearch() ? InstalledSearch()(edit) : BuiltInSearch(edit);
  edit.SetValid(found);
  return found;
}

LookupSearch SetLookupSearch(LookupSearch search) {
  return std::exchange(InstalledSearch(), std::move(search));
}

}  // namespace calvora
