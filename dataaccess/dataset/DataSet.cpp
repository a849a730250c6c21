/*
 * Runs the data set's state machine and leaves the cursor itself to the pure virtual hooks of a
 * concrete data set. Public calls check the state first. Most of them post or cancel a pending
 * edit through CheckBrowseMode, run the Before handler, call the hook, fix Bof and Eof, send a
 * DataEvent and run the After handler. Scroll and MoveToMatch work out a move's distance from
 * InternalRecNo before and after the move. Filter and set-key code write state_ directly rather
 * than calling SetState, so those switches send no notice and leave modified_ alone.
 */
#include "dataaccess/dataset/DataSet.h"

#include <algorithm>
#include <cstring>

#include "dataaccess/AnsiText.h"
#include "dataaccess/DAError.h"
#include "dataaccess/dataset/DataSource.h"
#include "platform/Bytes.h"

namespace calvora {

namespace {

// Only edit and insert hold a record copy under change; set-key and filter state are not write
// states.
bool IsWriteState(TDataSetState state) {
  return state == dsEdit || state == dsInsert;
}

// Splits at every ';' and passes each part through Trim, so "Name; City" gives two names. An empty
// text gives one empty name, which FieldByName then rejects.
std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> result;
  size_t start = 0;
  for (;;) {
    size_t sep = names.find(';', start);
    // With no separator left, a count of npos takes the rest of the text.
    result.push_back(Trim(names.substr(start, sep == std::string_view::npos ? sep : sep - start)));
    if (sep == std::string_view::npos) return result;
    start = sep + 1;
  }
}

}  // namespace

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet() = default;

void TDataSet::CheckActive() const {
  if (!Active()) throw EDAError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
  if (Active()) throw EDAError("Cannot perform this operation on an open dataset");
}

// Setting the same state again sends no notice; a real change always clears modified_.
void TDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState);
}

void TDataSet::SetActive(bool on) {
  if (on == Active()) return;
  if (on)
    DoOpen();
  else
    DoClose();
}

// SetState runs only after the hooks succeed, so a failed open stays dsInactive and AfterOpen
// never runs. An empty result leaves both Bof and Eof true.
void TDataSet::DoOpen() {
  Run(BeforeOpen);
  try {
    InternalOpen();
    bool has = InternalFirst();
    SetBofEof(true, !has);
  } catch (...) {
    fields_.clear();
    try {
      InternalClose();
    } catch (...) {  // the error of the open is the one to tell
    }
    throw;
  }
  SetState(dsBrowse);
  Run(AfterOpen);
}

// state_ is written without SetState, so no notice is sent; a failing InternalClose still leaves
// the data set inactive, rethrows, and skips AfterClose.
void TDataSet::DoClose() {
  Run(BeforeClose);
  if (state_ != dsBrowse) InternalCancel();
  state_ = dsBrowse;  // closes from browse state, whatever it was
  try {
    InternalClose();
  } catch (...) {
    fields_.clear();
    SetBofEof(true, true);
    SetState(dsInactive);
    throw;
  }
  fields_.clear();
  SetBofEof(true, true);
  SetState(dsInactive);
  Run(AfterClose);
}

// Unlike DoClose, runs no handlers and sends no DataEvent, because state_ is written directly.
void TDataSet::CloseSilently() {
  if (!Active()) return;
  if (state_ != dsBrowse) InternalCancel();
  state_ = dsInactive;
  fields_.clear();
  SetBofEof(true, true);
  InternalClose();
}

// Cursor fields are always read-only; an unlisted type gets a plain TField.
std::unique_ptr<TField> TDataSet::CreateField(const TFieldDef& def) {
  switch (def.dataType) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      return std::make_unique<TStringField>(*this, def);
    case ftWideString:
      return std::make_unique<TWideStringField>(*this, def);
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return std::make_unique<TIntegerField>(*this, def);
    case ftLargeint:
      return std::make_unique<TLargeintField>(*this, def);
    case ftFloat:
    case ftCurrency:
      return std::make_unique<TFloatField>(*this, def);
    case ftBCD:
    case ftFMTBcd:
    case ftOraNumber:
      return std::make_unique<TFMTBCDField>(*this, def);
    case ftBoolean:
      return std::make_unique<TBooleanField>(*this, def);
    case ftDate:
    case ftTime:
    case ftDateTime:
      return std::make_unique<TDateTimeField>(*this, def);
    case ftTimeStamp:
    case ftTimeStampTZ:
    case ftTimeStampLTZ:
      return std::make_unique<TSQLTimeStampField>(*this, def);
    case ftBytes:
      return std::make_unique<TBytesField>(*this, def);
    case ftVarBytes:
      return std::make_unique<TVarBytesField>(*this, def);
    case ftBlob:
    case ftOraBlob:
    case ftGraphic:
    case ftTypedBinary:
      return std::make_unique<TBlobField>(*this, def);
    case ftMemo:
    case ftOraClob:
    case ftFmtMemo:
      return std::make_unique<TMemoField>(*this, def);
    case ftCursor: {
      auto field = std::make_unique<TCursorField>(*this, def);
      field->SetReadOnly(true);
      return field;
    }
    default:
      return std::make_unique<TField>(*this, def);
  }
}

// Hidden definitions get no field, so a field's index can differ from its definition's index.
void TDataSet::CreateFields() {
  fields_.clear();
  for (int i = 0; i < fieldDefs_.Count(); ++i)
    if (!fieldDefs_[i].hidden) fields_.push_back(CreateField(fieldDefs_[i]));
}

TField* TDataSet::FindField(std::string_view name) const {
  for (const auto& field : fields_)
    if (AnsiSameText(field->FieldName(), name)) return field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
  if (TField* field = FindField(name)) return *field;
  throw EDAError("Field '" + std::string(name) + "' not found");
}

// --- Navigation ---

int TDataSet::Scroll(const std::function<int()>& move) {
  // CheckBrowseMode inside Scroll stores or drops an edit before any move. The distance comes from
  // InternalRecNo, not from move's result: First from record 5 sends deDataSetScroll with -4.
  CheckActive();
  CheckBrowseMode();
  Run(BeforeScroll);
  int before = InternalRecNo();
  move();
  int distance = InternalRecNo() - before;
  if (distance != 0) DataEvent(deDataSetScroll, distance);
  Run(AfterScroll);
  return distance;
}

void TDataSet::First() {
  Scroll([this] {
    bool has = InternalFirst();
    SetBofEof(true, !has);
    return 0;
  });
}

void TDataSet::Last() {
  Scroll([this] {
    bool has = InternalLast();
    SetBofEof(!has, true);
    return 0;
  });
}

void TDataSet::Next() {
  MoveBy(1);
}

void TDataSet::Prior() {
  MoveBy(-1);
}

// Each loop stops at Bof or Eof. On record 3 of 4, MoveBy(5) moves once, the second InternalNext
// fails and sets eof_, and 1 is returned. At Eof, Next does not move at all.
int TDataSet::MoveBy(int distance) {
  // Two captures keep the move within std::function's own storage: no
  // allocation per Next.
  struct {
    int distance, moved;
  } m{distance, 0};
  Scroll([this, &m] {
    for (; m.distance > 0 && !eof_; --m.distance) {
      if (InternalNext()) {
        SetBofEof(false, false);
        ++m.moved;
      } else {
        eof_ = true;
      }
    }
    for (; m.distance < 0 && !bof_; ++m.distance) {
      if (InternalPrior()) {
        SetBofEof(false, false);
        --m.moved;
      } else {
        bof_ = true;
      }
    }
    return m.moved;
  });
  return m.moved;
}

// Insert state counts as non-empty even when no stored record exists.
bool TDataSet::IsEmpty() const {
  return !Active() || (!HasRecord() && state_ != dsInsert);
}

int TDataSet::RecNo() const {
  return Active() && HasRecord() ? InternalRecNo() : 0;
}

// A number without a record leaves Bof and Eof as they were.
void TDataSet::SetRecNo(int n) {
  Scroll([&] {
    if (InternalSetRecNo(n)) SetBofEof(false, false);
    return 0;
  });
}

int TDataSet::RecordCount() {
  CheckActive();
  return InternalRecordCount();
}

// Afterwards both Bof and Eof follow HasRecord: false on a record, true when empty.
void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  Run(BeforeRefresh);
  InternalRefresh();
  SetBofEof(!HasRecord(), !HasRecord());
  DataEvent(deDataSetChange);
  Run(AfterRefresh);
}

void TDataSet::Resynced() {
  SetBofEof(!HasRecord(), !HasRecord());
  DataEvent(deDataSetChange);
}

// --- Bookmarks ---

TBookmark TDataSet::GetBookmark() {
  // Closed or without a record, the result is the empty bookmark (id 0).
  if (!Active() || !HasRecord()) return TBookmark();
  return InternalGetBookmark();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckActive();
  CheckBrowseMode();
  if (!BookmarkValid(bookmark)) throw EDAError("Record not found");
  Scroll([&] {
    if (InternalGotoBookmark(bookmark)) SetBofEof(false, false);
    return 0;
  });
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  return Active() && !bookmark.Empty() && InternalBookmarkValid(bookmark);
}

// Two invalid bookmarks compare equal; a valid |a| against an invalid |b| gives 1.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  bool va = BookmarkValid(a), vb = BookmarkValid(b);
  if (!va || !vb) return va == vb ? 0 : (va ? 1 : -1);
  return InternalCompareBookmarks(a, b);
}

// --- Searching ---

bool TDataSet::LocateMatch(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                           TLocateOptions options, const char* rec) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    TVariant value = GetFieldData(*fields[i], rec);
    const TVariant& key = values[i];
    if (value.IsNull() || key.IsNull()) {
      if (value.IsNull() != key.IsNull()) return false;
      continue;
    }
    bool same;
    if (value.GetKind() == TVariant::Kind::String || value.GetKind() == TVariant::Kind::Bytes) {
      std::string keyText = key.AsString();
      std::string_view text = value.Text();
      // With loPartialKey, the record text "Smithson" is cut to "Smith" and so matches the key
      // "Smith". A shorter record text stays whole and fails the compare.
      if (options & loPartialKey) text = text.substr(0, keyText.size());
      same = options & loCaseInsensitive ? AnsiSameText(text, keyText) : text == keyText;
    } else if (value.GetKind() == TVariant::Kind::DateTime && key.IsText()) {
      TShortDateFormat format;
      std::memcpy(format.order, DateOrder(), 3);
      TDateTime d;
      same = TextToDateTime(key.Text(), format, d) && d == value.AsFloat();
    } else {
      same = value.Equals(key);
    }
    if (!same) return false;
  }
  return true;
}

bool TDataSet::Locate(std::string_view keyFields, const TVariant& keyValue,
                      TLocateOptions options) {
  // One value means the name list must hold exactly one field.
  return Locate(keyFields, std::vector<TVariant>{keyValue}, options);
}

bool TDataSet::Locate(std::string_view keyFields, const std::vector<TVariant>& keyValues,
                      TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  std::vector<TField*> fields;
  // An unknown name raises before any record is looked at.
  for (const std::string& name : SplitNames(keyFields))
    fields.push_back(&FieldByName(name));
  // This returns without moving, but CheckBrowseMode above has already stored or dropped an edit.
  if (fields.size() != keyValues.size()) return false;
  return MoveToMatch([&](const char* rec) { return LocateMatch(fields, keyValues, options, rec); },
                     true, true);
}

// Callers check the state. BeforeScroll runs even when nothing is found; AfterScroll and the
// notice follow only a found record.
bool TDataSet::MoveToMatch(const std::function<bool(const char* rec)>& match, bool restart,
                           bool forward) {
  Run(BeforeScroll);
  int before = InternalRecNo();
  if (!InternalFind(match, restart, forward)) return false;
  SetBofEof(false, false);
  int distance = InternalRecNo() - before;
  if (distance != 0) DataEvent(deDataSetScroll, distance);
  Run(AfterScroll);
  return true;
}

bool TDataSet::FindRecord(bool restart, bool forward) {
  CheckActive();
  CheckBrowseMode();
  // With Filtered on, every visible record has already passed both filters, so any record matches.
  if (filtered_) return MoveToMatch([](const char*) { return true; }, restart, forward);
  // The text is parsed again on each call; an empty function means no text, leaving only
  // OnFilterRecord to decide.
  std::function<bool(const char*)> text = FilterTextMatcher();  // raises on a bad text
  return MoveToMatch([&](const char* rec) { return (!text || text(rec)) && FilterRecord(rec); },
                     restart, forward);
}

void TDataSet::SetKey() {
  CheckActive();
  CheckBrowseMode();
  // The list is cleared, so only fields set during this key pass take part in GotoKey.
  InternalSetKey();
  keyFieldsSet_.clear();
  SetState(dsSetKey);
}

bool TDataSet::GotoKey() {
  if (state_ != dsSetKey) throw EDAError("Dataset not in set key mode");
  // Values are read from the key record before InternalCancel drops it. Option 0 means whole,
  // case-sensitive texts; with no field set, the data set is back in browse and nothing moves.
  std::vector<TField*> fields = keyFieldsSet_;
  std::vector<TVariant> values;
  for (TField* field : fields)
    values.push_back(GetFieldData(*field, ActiveRecord()));
  InternalCancel();
  SetState(dsBrowse);
  if (fields.empty()) return false;
  return MoveToMatch([&](const char* rec) { return LocateMatch(fields, values, 0, rec); }, true,
                     true);
}

// --- Filtering ---

bool TDataSet::FilterRecord(const char* rec) {
  // state_ is switched without SetState (no notice, modified_ kept), so ActiveBuffer hands |rec|
  // to the fields. The saved values let nested calls restore correctly on both the normal and the
  // error path.
  if (!OnFilterRecord) return true;
  TDataSetState savedState = state_;
  const char* savedRecord = filterRecord_;
  state_ = dsFilter;
  filterRecord_ = rec;
  bool accept = true;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    state_ = savedState;
    filterRecord_ = savedRecord;
    throw;
  }
  state_ = savedState;
  filterRecord_ = savedRecord;
  return accept;
}

void TDataSet::ChangeFilter(const std::function<void()>& change) {
  std::string oldText = filter_;
  bool oldFiltered = filtered_;
  TFilterOptions oldOptions = filterOptions_;
  // Before the change the two flags are equal, so an edit is posted or cancelled only when
  // Filtered is on.
  if (Active() && (filtered_ || oldFiltered)) CheckBrowseMode();
  change();
  // Unfiltered records stay as they are; the text is read when it is used.
  if (!Active() || !(filtered_ || oldFiltered)) return;
  try {
    InternalFilterChanged();
  } catch (...) {
    // A text that does not parse leaves the filter as it was.
    filter_ = oldText;
    filtered_ = oldFiltered;
    filterOptions_ = oldOptions;
    InternalFilterChanged();
    throw;
  }
  // After a successful change the cursor goes to the first record, sending deDataSetChange but no
  // scroll events.
  bool has = InternalFirst();
  SetBofEof(true, !has);
  DataEvent(deDataSetChange);
}

void TDataSet::SetFilter(std::string text) {
  if (text == filter_) return;
  ChangeFilter([&] { filter_ = std::move(text); });
}

void TDataSet::SetFiltered(bool on) {
  if (on == filtered_) return;
  ChangeFilter([&] { filtered_ = on; });
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  if (options == filterOptions_) return;
  ChangeFilter([&] { filterOptions_ = options; });
}

// --- Changing records ---

void TDataSet::CheckEditing() const {
  // Set-key state is accepted so key values can be written into the key record.
  if (!IsWriteState(state_) && state_ != dsSetKey)
    throw EDAError("Dataset not in edit or insert mode");
}

void TDataSet::BeginFieldChange(const TField& field) const {
  CheckEditing();
  // In set-key state even read-only fields take key values.
  if (state_ != dsSetKey && field.ReadOnly())
    throw EDAError("Field '" + field.FieldName() + "' cannot be modified");
}

void TDataSet::EndFieldChange(TField& field) {
  // A key field is listed once however often it is set, and setting it does not count as a
  // modification; the notice carries the field's address.
  if (state_ == dsSetKey) {
    if (std::find(keyFieldsSet_.begin(), keyFieldsSet_.end(), &field) == keyFieldsSet_.end())
      keyFieldsSet_.push_back(&field);
  } else {
    modified_ = true;
  }
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(&field));
}

void TDataSet::SetFieldValue(TField& field, const TVariant& value) {
  BeginFieldChange(field);
  SetFieldData(field, value);
  EndFieldChange(field);
}

void TDataSet::CheckModifiable() const {
  CheckActive();
  if (!CanModify()) throw EDAError("Cannot modify a read-only dataset");
}

void TDataSet::Edit() {
  // Calling Edit while already editing or inserting does nothing; on an empty data set it turns
  // into Insert.
  if (IsWriteState(state_)) return;
  CheckModifiable();
  if (!HasRecord()) {
    Insert();
    return;
  }
  CheckBrowseMode();
  Run(BeforeEdit);
  InternalEdit();
  SetState(dsEdit);
  DataEvent(deRecordChange);
  Run(AfterEdit);
}

void TDataSet::Insert() {
  BeginInsert(false);
}

void TDataSet::Append() {
  BeginInsert(true);
}

void TDataSet::BeginInsert(bool append) {
  CheckModifiable();
  CheckBrowseMode();
  Run(BeforeInsert);
  InternalInsert();
  appending_ = append;
  SetState(dsInsert);
  // A failing OnNewRecord drops the new record, returns to browse and skips AfterInsert. modified_
  // is cleared again afterwards, so default values do not count as changes.
  try {
    Run(OnNewRecord);
  } catch (...) {
    InternalCancel();
    SetState(dsBrowse);
    throw;
  }
  modified_ = false;
  DataEvent(deDataSetChange);
  Run(AfterInsert);
}

void TDataSet::UpdateRecord() {
  if (!IsWriteState(state_)) throw EDAError("Dataset not in edit or insert mode");
  // While controls are disabled this notice is dropped without marking the data set changed.
  DataEvent(deUpdateRecord);
}

void TDataSet::Post() {
  CheckActive();
  // Pending control values reach the fields before the required check. A missing value raises
  // before InternalPost, leaving the state unchanged.
  UpdateRecord();
  Run(BeforePost);
  for (const auto& field : fields_)
    if (field->Required() && !field->ReadOnly() && field->IsNull())
      throw EDAError("Field '" + field->FieldName() + "' must have a value");
  InternalPost(appending_);
  SetState(dsBrowse);
  SetBofEof(!HasRecord(), !HasRecord());
  DataEvent(deDataSetChange);
  Run(AfterPost);
}

void TDataSet::Cancel() {
  // Leaving set-key runs no Cancel handlers; in browse state Cancel does nothing.
  if (state_ == dsSetKey) {
    InternalCancel();
    SetState(dsBrowse);
    return;
  }
  if (!IsWriteState(state_)) return;
  Run(BeforeCancel);
  InternalCancel();
  SetState(dsBrowse);
  DataEvent(deDataSetChange);
  Run(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // Delete in insert or set-key state only cancels.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (!HasRecord()) throw EDAError("Cannot perform this operation on an empty dataset");
  CheckModifiable();
  Run(BeforeDelete);
  Run(BeforeScroll);
  // An edit in progress is dropped before its record is deleted; BeforeDelete precedes
  // BeforeScroll, and AfterDelete precedes AfterScroll.
  if (state_ == dsEdit) {
    InternalCancel();  // the changes go with the record
    SetState(dsBrowse);
  }
  InternalDelete();
  SetBofEof(!HasRecord(), !HasRecord());
  DataEvent(deDataSetChange);
  Run(AfterDelete);
  Run(AfterScroll);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ == dsSetKey) {
    Cancel();
  } else if (IsWriteState(state_)) {
    // UpdateRecord comes first so that a value still pending in a control counts toward modified_;
    // a Post that raises leaves the edit open.
    UpdateRecord();
    if (modified_)
      Post();
    else
      Cancel();
  }
}

// --- Controls ---

void TDataSet::DisableControls() {
  // Only the outermost call clears the pending flags.
  if (disableCount_++ == 0) {
    changedWhileDisabled_ = false;
    stateChangedWhileDisabled_ = false;
  }
}

void TDataSet::EnableControls() {
  // An extra Enable at zero is ignored. After Disable, Disable, Enable the count is 1 and nothing
  // is sent yet.
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  if (stateChangedWhileDisabled_) DataEvent(deUpdateState);
  if (changedWhileDisabled_) DataEvent(deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (disableCount_ > 0) {
    // A state change marks both flags; every event except deUpdateRecord marks the data set
    // changed.
    if (event == deUpdateState) stateChangedWhileDisabled_ = true;
    if (event != deUpdateRecord) changedWhileDisabled_ = true;
    return;
  }
  // A handler may add or remove sources: walk a copy.
  std::vector<QPointer<TDataSource>> sources = sources_;
  // The QPointer check skips sources that have been destroyed.
  for (const auto& source : sources)
    if (source) source->DataEvent(event, info);
}

void TDataSet::AddDataSource(TDataSource* source) {
  sources_.emplace_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                [source](const QPointer<TDataSource>& s) {
                                  // Entries whose source was destroyed are dropped along with
                                  // |source|.
                                  return s.isNull() || s.data() == source;
                                }),
                 sources_.end());
}

}  // namespace calvora
