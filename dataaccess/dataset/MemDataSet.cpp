/*
 * Presents a record store (TMemData) as a data set: the data set either owns its store or uses one
 * handed to it while inactive, and talks to it through `data_`. While open, lambdas bound into the
 * store call back into the data set for inserts, deletes, applied updates and filtering; closing
 * and destruction unbind them. Edits and inserts work in a private buffer, `buffer_`, that Post
 * hands to the store. Cursor moves go through the store's visible items. Unidirectional mode drops
 * records behind the cursor and refuses anything that needs them. Sorting, filtering and cached
 * updates are parsed or checked here and then carried out by the store.
 */
#include "dataaccess/dataset/MemDataSet.h"

#include <algorithm>
#include <sstream>
#include <unordered_set>

#include "dataaccess/AnsiText.h"
#include "dataaccess/DAError.h"
#include "dataaccess/WideText.h"
#include "dataaccess/storage/FilterExpr.h"
#include "dataaccess/storage/MemData.h"
#include "platform/Bytes.h"

namespace calvora {

namespace {

// Both the plain and the extended wide codes are stored as UTF-16, so field text for them is read
// and written without conversion.
bool IsWideKind(uint16_t dataType) {
  return dataType == dtWideString || dataType == dtExtWideString;
}

}  // namespace

TMemDataSet::TMemDataSet(QObject* owner)
    : TDataSet(owner), ownData_(std::make_unique<TMemData>()), data_(ownData_.get()) {}

TMemDataSet::~TMemDataSet() {
  try {
    // A destructor must not throw, so any error from closing is swallowed.
    CloseSilently();
  } catch (...) {  // nothing to tell a destructor's caller
  }
  // Runs even when the close failed, so a store given through SetData, which may outlive this
  // object, keeps no hooks that capture `this`.
  UnbindStore();
}

void TMemDataSet::SetData(TMemData* data) {
  CheckInactive();
  // A null pointer puts the data set back on its own store.
  data_ = data ? data : ownData_.get();
}

void TMemDataSet::SetUniDirectional(bool on) {
  CheckInactive();
  uniDirectional_ = on;
}

void TMemDataSet::CheckBidirectional() const {
  if (uniDirectional_) throw EDAError("Operation not allowed on a unidirectional dataset");
}

bool TMemDataSet::CanModify() const {
  // A unidirectional data set can never be modified, whatever the base class allows.
  return !uniDirectional_ && TDataSet::CanModify();
}

void TMemDataSet::FetchAllRows() {
  // Skipped when unidirectional, because that mode keeps only the rows near the cursor in memory.
  if (!uniDirectional_) data_->FetchAllRows();
}

// --- The store's hooks ---

void TMemDataSet::BindStore() {
  // Every hook captures `this`, so UnbindStore must clear them before the data set goes away. An
  // insert passes the edit buffer as both the new and the old values.
  data_->onInsert = [this] {
    uint8_t result = 0;
    ApplyRecord(TMemData::ukInsert, Buffer(), Buffer(), result);
  };
  data_->onDelete = [this] {
    // A delete passes the stored record itself as both the new and the old values.
    char* rec = data_->CurrentItem()->Record();
    uint8_t result = 0;
    ApplyRecord(TMemData::ukDelete, rec, rec, result);
  };
  data_->onApplyUpdate = [this](TMemData::TUpdateKind kind, char* newValues, char* oldValues,
                                uint8_t& result) {
    ApplyRecord(kind, newValues, oldValues, result);
  };
}

void TMemDataSet::UnbindStore() {
  data_->onInsert = nullptr;
  data_->onDelete = nullptr;
  data_->onApplyUpdate = nullptr;
  data_->filterFunc = nullptr;
  data_->SetFilterText("");
}

void TMemDataSet::ApplyRecord(TMemData::TUpdateKind, char*, char*, uint8_t& result) {
  // With no server behind the store, every change counts as applied.
  result = urApplied;
}

// --- Types and values ---

std::optional<TFieldType> StoreFieldType(uint16_t dataType) {
  // Returns nothing for unknown codes, so FieldTypeOf can hand them to ExtFieldTypeOf instead of
  // failing here.
  switch (dataType) {
    case dtUnknown:
      return ftUnknown;
    case dtString:
    case dtExtString:
      return ftString;
    case dtSmallint:
      return ftSmallint;
    case dtInteger:
      return ftInteger;
    case dtFloat:
      return ftFloat;
    case dtDate:
      return ftDate;
    case dtTime:
      return ftTime;
    case dtDateTime:
      return ftDateTime;
    case dtBoolean:
      return ftBoolean;
    case dtBlob:
      return ftBlob;
    case dtMemo:
      return ftMemo;
    case dtObject:
      return ftADT;
    case dtReference:
      return ftReference;
    case dtArray:
      return ftArray;
    case dtTable:
      return ftDataSet;
    case dtVariant:
      return ftVariant;
    case dtBytes:
      return ftBytes;
    case dtVarBytes:
    case dtExtVarBytes:
      return ftVarBytes;
    case dtLargeint:
      return ftLargeint;
    case dtWideString:
    case dtExtWideString:
      return ftWideString;
    default:
      return std::nullopt;
  }
}

TFieldType TMemDataSet::FieldTypeOf(uint16_t dataType) const {
  // The store's own kinds are tried first; only codes outside them reach the virtual hook.
  if (std::optional<TFieldType> type = StoreFieldType(dataType)) return *type;
  return ExtFieldTypeOf(dataType);
}

TFieldType TMemDataSet::ExtFieldTypeOf(uint16_t) const {
  throw EDAError("Unknown data type.");
}

TFieldDef TMemDataSet::MakeFieldDef(const TFieldDesc& desc) const {
  TFieldDef def;
  def.name = desc.name;
  def.dataType = FieldTypeOf(desc.dataType);
  def.fieldNo = desc.fieldNo;
  switch (def.dataType) {
    case ftString:
    case ftFixedChar:  // a text like the others, or it could hold nothing
    case ftWideString:
    case ftGuid:
      // A text field is at least one character wide: a descriptor with length 0 gets size 1.
      // ftFixedChar and ftGuid come only from ExtFieldTypeOf, never from StoreFieldType.
      def.size = std::max<int>(1, desc.length);
      break;
    case ftBytes:
    case ftVarBytes:
      def.size = desc.length;
      break;
    case ftInteger:
    case ftFloat:
      def.precision = desc.length;
      break;
    case ftBCD:
    case ftFMTBcd:
      def.precision = desc.length;
      // For BCD kinds the descriptor's scale becomes the definition's size.
      def.size = desc.scale;
      break;
    default:
      break;
  }
  // With LocalConstraints off, no field is marked required, whatever the descriptor says.
  def.required = desc.required && localConstraints_;
  def.readOnly = desc.readOnly;
  def.hidden = desc.hidden;
  def.fixed = desc.fixed;
  return def;
}

const TFieldDesc& TMemDataSet::Desc(const TField& field) const {
  // Field numbers start at 1 and descriptors at 0, so field 1 reads descriptor 0.
  return data_->Fields()[field.FieldNo() - 1];
}

TVariant TMemDataSet::ReadFieldValue(const TFieldDesc& desc, const char* rec) const {
  return data_->GetFieldValue(desc, rec);
}

void TMemDataSet::WriteFieldValue(const TFieldDesc& desc, char* rec, const TVariant& value) {
  data_->PutFieldValue(desc, rec, value);
}

TVariant TMemDataSet::GetFieldData(const TField& field, const char* rec) const {
  return ReadFieldValue(Desc(field), rec);
}

void TMemDataSet::SetFieldData(const TField& field, const TVariant& value) {
  WriteFieldValue(Desc(field), Buffer(), value);
}

std::u16string TMemDataSet::GetFieldWide(const TField& field, const char* rec) const {
  const TFieldDesc& desc = Desc(field);
  if (IsWideKind(desc.dataType)) return data_->GetFieldWide(desc, rec);
  // For a non-wide field, the value is read as a string and converted, so subclasses that override
  // ReadFieldValue are honoured here too.
  return AnsiToWide(ReadFieldValue(desc, rec).AsString());
}

void TMemDataSet::SetFieldWide(const TField& field, std::u16string_view value) {
  const TFieldDesc& desc = Desc(field);
  if (IsWideKind(desc.dataType))
    data_->PutFieldWide(desc, Buffer(), value);
  else
    WriteFieldValue(desc, Buffer(), TVariant::String(WideToAnsi(value)));
}

// --- Open, close, refresh ---

void TMemDataSet::InternalOpen() {
  // OpenCursor fills the descriptors before anything reads them. They are laid out again only if
  // the laid-out count differs from the descriptor count or the record size is still 0.
  OpenCursor();
  if (data_->LaidOutCount() != data_->Fields().Count() || data_->RecordSize() == 0)
    data_->InitFields();
  TFieldDefs& defs = MutableFieldDefs();
  defs.Clear();
  for (int i = 0; i < data_->Fields().Count(); ++i) {
    const TFieldDesc& desc = data_->Fields()[i];
    // Only top-level descriptors become field definitions; descriptors with a parent field are
    // left out.
    if (!desc.parentField) defs.Add(MakeFieldDef(desc));
  }
  CreateFields();
  // The edit buffer must be sized from the record size, which is known only after the layout.
  buffer_.assign(data_->RecordSize(), 0);
  // The hooks are bound before the rows start coming, and the filter is set before rows are
  // fetched and sorted.
  BindStore();
  ExecuteCursor();
  ApplyFilter();
  data_->FilterUpdated();
  if (fetchAll_) FetchAllRows();
  SortRecords();
}

void TMemDataSet::InternalClose() {
  FreeBuffer();
  UnbindStore();
  data_->ClearItems();
  CloseCursor();
}

void TMemDataSet::InternalRefresh() {
  // The record number is taken before the refetch, because the items and bookmarks from before it
  // become invalid.
  int recNo = InternalRecNo();
  RefetchRows();
  if (fetchAll_) FetchAllRows();
  SortRecords();
  // Back to the same record number, or to the last record there is.
  TItemHeader* cur = CurrentItem();
  // Example: the cursor was on record 5 and three rows come back. The walk passes records 1 to 3,
  // `item` ends as null, and the cursor goes to record 3. With no current record, recNo is 0 and
  // the cursor goes to the first visible record.
  if (cur && data_->RecordNo(cur) == recNo) return;
  TItemHeader* item = data_->NextVisibleItem(nullptr);
  TItemHeader* last = nullptr;
  while (item && data_->RecordNo(item) < recNo) {
    last = item;
    item = data_->NextVisibleItem(item);
  }
  data_->GoToItem(item ? item : last);
}

// --- Filter and order ---

void TMemDataSet::ApplyFilter() {
  data_->SetFilterCaseInsensitive(FilterOptions() & foCaseInsensitive);
  data_->SetFilterNoPartialCompare(FilterOptions() & foNoPartialCompare);
  // The function is cleared before the text is set, so if setting the text raises, no earlier
  // filter function stays bound.
  data_->filterFunc = nullptr;
  data_->SetFilterText(Filtered() ? Filter() : std::string());
  if (Filtered()) data_->filterFunc = [this](const char* rec) { return FilterRecord(rec); };
}

void TMemDataSet::InternalFilterChanged() {
  ApplyFilter();
  data_->FilterUpdated();
}

std::function<bool(const char* rec)> TMemDataSet::FilterTextMatcher() {
  std::string_view text = TrimView(Filter());
  // Blank filter text yields an empty function, meaning no text match applies.
  if (text.empty()) return {};
  data_->SetFilterCaseInsensitive(FilterOptions() & foCaseInsensitive);
  data_->SetFilterNoPartialCompare(FilterOptions() & foNoPartialCompare);
  // Held by a shared_ptr so that the returned lambda, and every std::function copy of it, shares
  // one parsed expression.
  auto expr = std::make_shared<TFilterExpr>(*data_);
  expr->Parse(text);
  return [expr](const char* rec) { return expr->Eval(rec); };
}

void TMemDataSet::SetIndexFieldNames(std::string names) {
  // The old names are kept so that a failed sort can restore them; the property then still
  // describes the order actually in effect.
  std::string old = std::move(indexFieldNames_);
  indexFieldNames_ = std::move(names);
  // While inactive the names are only stored; InternalOpen sorts when the data set opens.
  if (!Active()) return;
  CheckBrowseMode();
  try {
    SortRecords();
  } catch (...) {
    indexFieldNames_ = std::move(old);
    throw;
  }
  Resynced();
}

void TMemDataSet::SortRecords() {
  struct Key {
    const TFieldDesc* desc;
    bool descending;
    bool caseInsensitive;
  };
  std::vector<Key> keys;
  size_t start = 0;
  // `<=` lets an empty string or a trailing ";" produce one last empty segment, which `continue`
  // skips. Example: "CITY; NAME DESC CIS" gives the keys CITY ascending and NAME descending,
  // case-insensitive.
  while (start <= indexFieldNames_.size()) {
    size_t sep = indexFieldNames_.find(';', start);
    if (sep == std::string::npos) sep = indexFieldNames_.size();
    std::istringstream words(indexFieldNames_.substr(start, sep - start));
    start = sep + 1;
    std::string name, word;
    if (!(words >> name)) continue;
    Key key{data_->FindField(name), false, false};
    if (!key.desc) throw EDAError("Field '" + name + "' not found");
    while (words >> word) {
      if (AnsiSameText(word, "DESC"))
        key.descending = true;
      else if (AnsiSameText(word, "CIS"))
        key.caseInsensitive = true;
      else if (!AnsiSameText(word, "ASC"))
        throw EDAError("Invalid index field names: " + indexFieldNames_);
    }
    keys.push_back(key);
  }
  // With no keys, nothing is checked or fetched, so an empty IndexFieldNames is accepted even when
  // unidirectional.
  if (keys.empty()) return;
  CheckBidirectional();
  // Sorting needs every row, so the store is fetched to the end first.
  data_->FetchAllRows();
  data_->SortItems([&](const char* a, const char* b) {
    for (const Key& key : keys) {
      TVariant va = ReadFieldValue(*key.desc, a);
      TVariant vb = ReadFieldValue(*key.desc, b);
      // Nulls first, whichever the direction.
      if (va.IsNull() || vb.IsNull()) {
        if (va.IsNull() == vb.IsNull()) continue;
        // Exactly one side is null here, and the null side sorts first. When both are null, the
        // next key decides.
        return va.IsNull();
      }
      int c = key.caseInsensitive && va.IsText() && vb.IsText()
                  ? AnsiCompareText(va.Text(), vb.Text())
                  : va.Compare(vb);
      // `c > 0` for descending reverses the order. If every key is equal, the result is false, so
      // the comparison stays a strict weak order.
      if (c != 0) return key.descending ? c > 0 : c < 0;
    }
    return false;
  });
}

// --- The cursor ---

TItemHeader* TMemDataSet::CurrentItem() const {
  TItemHeader* item = data_->CurrentItem();
  // The store may keep an item while positioned at Bof or Eof; the data set then has no current
  // record.
  return item && !data_->Bof() && !data_->Eof() ? item : nullptr;
}

bool TMemDataSet::HasRecord() const {
  return Active() && CurrentItem() != nullptr;
}

void TMemDataSet::Resync() {
  TItemHeader* cur = data_->CurrentItem();
  // A visible current item is kept. A hidden one, for instance deleted or filtered out by a post,
  // gives way to the next visible item, or to the previous one at the end.
  if (cur && !data_->IsHidden(cur)) {
    data_->GoToItem(cur);
    return;
  }
  TItemHeader* item = data_->NextVisibleItem(cur);
  if (!item && cur) item = data_->PriorVisibleItem(cur);
  data_->GoToItem(item);
}

bool TMemDataSet::InternalFirst() {
  // Records before the current one are already dropped, so going back to the first record is
  // allowed only from record 1 or from no record.
  if (uniDirectional_ && InternalRecNo() > 1) CheckBidirectional();
  TItemHeader* item = data_->NextVisibleItem(nullptr);
  if (!item) {
    data_->Reset();
    return false;
  }
  data_->GoToItem(item);
  return true;
}

bool TMemDataSet::InternalLast() {
  if (uniDirectional_) {
    // Walks forward with Next, so records behind are dropped on the way and memory never holds
    // every row.
    while (InternalNext()) {
    }
    return CurrentItem() != nullptr;
  }
  data_->FetchAllRows();
  TItemHeader* item = data_->PriorVisibleItem(nullptr);
  if (!item) return false;
  data_->GoToItem(item);
  return true;
}

bool TMemDataSet::InternalNext() {
  TItemHeader* cur = CurrentItem();
  if (!cur) return false;
  TItemHeader* next = data_->NextVisibleItem(cur);
  if (!next) return false;
  data_->GoToItem(next);
  // Everything behind the new record is released; this is why Prior, bookmarks and finds are
  // refused in this mode.
  if (uniDirectional_) data_->DropItemsBefore(next);
  return true;
}

bool TMemDataSet::InternalPrior() {
  CheckBidirectional();
  TItemHeader* cur = CurrentItem();
  TItemHeader* prior = cur ? data_->PriorVisibleItem(cur) : nullptr;
  if (!prior) return false;
  data_->GoToItem(prior);
  return true;
}

bool TMemDataSet::InternalSetRecNo(int n) {
  CheckBidirectional();
  if (!CurrentItem()) return false;
  data_->GoToRecordNo(n);
  // Reports success only if the store actually landed on record n.
  return InternalRecNo() == n;
}

int TMemDataSet::InternalRecNo() const {
  TItemHeader* cur = CurrentItem();
  return cur ? data_->RecordNo(cur) : 0;
}

int TMemDataSet::InternalRecordCount() {
  if (uniDirectional_) {
    // Counts only the rows read so far: the record number of the last visible item in memory.
    TItemHeader* last = data_->PriorVisibleItem(nullptr);
    return last ? data_->RecordNo(last) : 0;
  }
  data_->FetchAllRows();
  return data_->RecordCount();
}

TBookmark TMemDataSet::InternalGetBookmark() {
  CheckBidirectional();
  TItemHeader* cur = CurrentItem();
  // A bookmark pairs the item pointer with the store's id for it; BookmarkItem uses both when the
  // bookmark is checked.
  return TBookmark{cur, data_->BookmarkId(cur)};
}

bool TMemDataSet::InternalBookmarkValid(const TBookmark& bookmark) const {
  TItemHeader* item =
      data_->BookmarkItem(static_cast<const TItemHeader*>(bookmark.record), bookmark.id);
  // A bookmark to a record that now is hidden counts as invalid.
  return item && !data_->IsHidden(item);
}

bool TMemDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  CheckBidirectional();
  if (!InternalBookmarkValid(bookmark)) return false;
  data_->GoToItem(
      data_->BookmarkItem(static_cast<const TItemHeader*>(bookmark.record), bookmark.id));
  return true;
}

int TMemDataSet::InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  int na = data_->RecordNo(static_cast<const TItemHeader*>(a.record));
  int nb = data_->RecordNo(static_cast<const TItemHeader*>(b.record));
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

bool TMemDataSet::InternalFind(const std::function<bool(const char* rec)>& match, bool restart,
                               bool forward) {
  CheckBidirectional();
  TItemHeader* from = restart ? nullptr : CurrentItem();
  TItemHeader* item;
  if (forward) {
    item = data_->NextVisibleItem(from);
    while (item && !match(item->Record()))
      item = data_->NextVisibleItem(item);
  } else {
    // A backward search from the end fetches every row first, so it starts at the true last
    // record.
    if (restart) data_->FetchAllRows();
    item = data_->PriorVisibleItem(from);
    while (item && !match(item->Record()))
      item = data_->PriorVisibleItem(item);
  }
  if (!item) return false;
  data_->GoToItem(item);
  return true;
}

// --- Records being changed ---

void TMemDataSet::FreeBuffer() {
  if (bufferLive_) {
    // Blob changes are cancelled before the record is freed, while the copy still refers to them.
    if (blobChanges_) data_->CancelBlobChanges(Buffer());
    data_->FreeRecord(Buffer());
  }
  bufferLive_ = false;
  blobChanges_ = false;
}

void TMemDataSet::InternalEdit() {
  // Releases what a previous buffer still holds before the copy overwrites it.
  FreeBuffer();
  // Assumes a current record; the base class calls this only when editing one.
  data_->CopyRecord(CurrentItem()->Record(), Buffer());
  bufferLive_ = true;
  // Blobs are shared with the stored record: their changes are kept apart
  // until the edit is posted or cancelled.
  data_->EnableBlobChanges(Buffer());
  blobChanges_ = true;
}

void TMemDataSet::InternalInsert() {
  FreeBuffer();
  data_->InitRecord(Buffer());
  bufferLive_ = true;
}

void TMemDataSet::InternalSetKey() {
  InternalInsert();
}

void TMemDataSet::InternalPost(bool append) {
  if (State() == dsEdit) {
    // Without cached updates the change goes to the server before the store is changed, so an
    // error leaves the stored record as it was.
    if (!data_->CachedUpdates()) {
      uint8_t result = 0;
      ApplyRecord(TMemData::ukUpdate, Buffer(), CurrentItem()->Record(), result);
    }
    data_->UpdateRecord(Buffer());
  } else if (append) {
    // An append must land after every row, so all rows are fetched first.
    data_->FetchAllRows();
    data_->AppendRecord(Buffer());
  } else {
    data_->InsertRecord(Buffer());
  }
  // The store owns the record's references now.
  bufferLive_ = false;
  blobChanges_ = false;
  Resync();
}

void TMemDataSet::InternalCancel() {
  FreeBuffer();
}

void TMemDataSet::InternalDelete() {
  data_->DeleteRecord();
  // The deleted record is now hidden or gone, so the cursor moves to a neighbour.
  Resync();
}

const char* TMemDataSet::ActiveRecord() const {
  switch (State()) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
      // In dsSetKey the buffer holds the search key that InternalSetKey initialised.
      return buffer_.data();
    case dsBrowse: {
      TItemHeader* cur = CurrentItem();
      return cur ? cur->Record() : nullptr;
    }
    default:
      return nullptr;
  }
}

// --- Cached updates ---

void TMemDataSet::CheckCachedUpdates() const {
  if (!data_->CachedUpdates()) throw EDAError("Not in cached update mode");
}

bool TMemDataSet::CachedUpdates() const {
  return data_->CachedUpdates();
}

bool TMemDataSet::UpdatesPending() const {
  return data_->UpdatesPending();
}

const char* TMemDataSet::DateOrder() const {
  return data_->ShortDateFormat().order;
}

void TMemDataSet::SetCachedUpdates(bool on) {
  if (on == data_->CachedUpdates()) return;
  if (!Active()) {
    data_->SetCachedUpdates(on);
    return;
  }
  CheckBrowseMode();
  data_->SetCachedUpdates(on);
  Resync();
  Resynced();
}

void TMemDataSet::ApplyUpdates() {
  CheckActive();
  CheckBrowseMode();
  CheckCachedUpdates();
  std::unordered_set<const TItemHeader*> applying;
  // Only entries not yet applied are remembered; on failure these are the ones set back to
  // pending.
  for (TMemData::TUpdateEntry* e = data_->FirstUpdate(); e; e = e->next)
    if (e->item->updateResult != urApplied) applying.insert(e->item);
  try {
    data_->ApplyUpdates();
  } catch (...) {
    // Nothing of this call counts as applied: the server side is rolled back.
    for (TMemData::TUpdateEntry* e = data_->FirstUpdate(); e; e = e->next)
      if (applying.count(e->item)) e->item->updateResult = urNone;
    // The cursor is resynced before the exception goes on, so the data set stays on a visible
    // record.
    Resync();
    Resynced();
    throw;
  }
  Resync();
  Resynced();
}

void TMemDataSet::CommitUpdates() {
  CheckActive();
  CheckBrowseMode();
  CheckCachedUpdates();
  // Pending changes are applied before they are committed, so that no pending change is lost.
  if (data_->UpdatesPending()) ApplyUpdates();
  data_->CommitUpdates();
  Resync();
  Resynced();
}

void TMemDataSet::CancelUpdates() {
  CheckActive();
  // Any edit is cancelled before the mode check, so it is dropped even if the check then raises.
  Cancel();
  CheckCachedUpdates();
  data_->CancelUpdates();
  Resync();
  Resynced();
}

void TMemDataSet::RevertRecord() {
  CheckActive();
  Cancel();
  CheckCachedUpdates();
  data_->RevertRecord();
  Resync();
  Resynced();
}

TUpdateStatus TMemDataSet::UpdateStatus() const {
  // A record being inserted is not in the store yet, so its status comes from the state.
  if (State() == dsInsert) return usInserted;
  TItemHeader* cur = CurrentItem();
  return cur ? static_cast<TUpdateStatus>(cur->status) : usUnmodified;
}

void TMemDataSet::SetUpdateRecordTypes(std::vector<TUpdateStatus> types) {
  std::vector<uint8_t> statuses;
  for (TUpdateStatus t : types)
    statuses.push_back(static_cast<uint8_t>(t));
  if (Active()) CheckBrowseMode();
  data_->SetVisibleStatuses(std::move(statuses));
  if (!Active()) return;
  // A change in which statuses are visible changes the record numbers, so every item is numbered
  // again.
  data_->RenumberItems(nullptr, TMemData::rmFull);
  Resync();
  Resynced();
}

}  // namespace calvora
