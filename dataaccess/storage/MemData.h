// The record store of a data set.
//
// TData knows the layout of a record buffer and is the one place that reads
// and writes field values in it. TMemData keeps fetched records in items
// (see BlockManager.h), walks and numbers them, and keeps cached updates.
// Used by the thread that uses the data set; there is no locking.
//
// Record buffer:
//   data area   the fields in descriptor order, each at its offset; each
//               field's offset is the sum of the data sizes before it
//   null bytes  one per field in field order, right after the data area;
//               1 means null
// Values by data type code (host byte order):
//   1 string      length + 1 bytes, the text NUL-terminated
//   3, 4, 24      int16, int32, int64
//   5             double
//   6, 7, 8       double, days since 1899-12-30 (TDateTime)
//   10            int16, 0 false, 1 true
//   21 bytes      length bytes, as they are
//   22 varbytes   uint16 byte count, then length bytes
//   13, 14        TBlob*, the value in the blob's pieces
//   19            TVariantObject*
//   20, 26        char* into the string heap, NUL-terminated (16-bit for 26)
//   25 wide text  length + 1 UTF-16 code units, NUL-terminated
//   23            char* into the string heap: uint16 byte count, then bytes
//   other kinds that a descendant declares as per-record objects: TSharedObject*
// Descriptors that belong to a parent object take no bytes in the data area.
//
// Record buffers given to InsertRecord, AppendRecord, UpdateRecord and
// AddFetchedRecord hand their references (blobs, heap texts, variants) over to
// the store. GetRecord and the walks copy a record out without adding
// references: the copy borrows the item's values. CopyRecord makes a copy
// that holds its own references, to be edited and then handed back with
// UpdateRecord, or freed with FreeRecord.
//
// Blobs of an edited copy are shared with the stored record (and with its
// rollback copy under cached updates). An edit starts their cached change
// (EnableBlobChanges) before writing to them; the blob then keeps the value
// from before the edit, for as long as the edit is open, and nobody else
// does. UpdateRecord ends the change: under cached updates that value goes to
// the rollback record when that still shares the blob, which from then on is
// its one owner; otherwise it is released. An abandoned edit gives it back
// with CancelBlobChanges.
//
// Wide texts (25, 26) are UTF-16 in the record. Read and written as values
// they are Windows-1252 bytes, like every other text of the layer (a
// character outside the code page reads as '?'); GetFieldWide and
// PutFieldWide reach the UTF-16 text itself.
//
// Numbering: a visible item's record number (order + offset) is its place
// among the visible items; a hidden item takes the order of the item before
// it. Fetch, insert, edit, delete and apply keep this through NumberItem.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dataaccess/storage/Blob.h"
#include "dataaccess/storage/BlockManager.h"
#include "dataaccess/storage/FieldDesc.h"
#include "dataaccess/storage/StringHeap.h"
#include "dataaccess/storage/UpdateKind.h"
#include "dataaccess/storage/Variant.h"

namespace calvora {

class TFilterExpr;

// The shared value of a variant field (19).
class TVariantObject : public TSharedObject {
 public:
  TVariant value;
};

class TData {
 public:
  TData();
  virtual ~TData();
  TData(const TData&) = delete;
  TData& operator=(const TData&) = delete;

  TFieldDescs& Fields() { return fields_; }
  const TFieldDescs& Fields() const { return fields_; }
  // Appends a descriptor with the data size its kind takes; `length` is the
  // declared length of texts and bytes.
  TFieldDesc& AddField(std::string name, uint16_t dataType, uint16_t length = 0,
                       std::shared_ptr<TObjectType> objectType = nullptr);
  static uint16_t DefaultDataSize(uint16_t dataType, uint16_t length);
  // By full name, ignoring ASCII case; nullptr when there is none.
  TFieldDesc* FindField(std::string_view name) const { return fields_.FindField(name); }

  // Expands object and array fields into child descriptors, lays the fields
  // out and sizes the records. Record buffers follow the layout of the last
  // call: descriptors added since then are not part of them. TMemData frees
  // its records first, so change descriptors only by adding to them (or
  // after ClearItems()).
  virtual void InitFields();
  int LaidOutCount() const { return laidOut_; }
  uint32_t DataSize() const { return dataSize_; }
  uint32_t RecordSize() const { return recordSize_; }
  bool HasObjectFields() const { return hasObjectFields_; }
  bool HasBlobFields() const { return hasBlobFields_; }

  // Kinds whose data area holds a reference to a per-record object.
  bool IsObjectKind(uint16_t dataType) const;
  void AddObjectKind(uint16_t dataType);
  // Kinds whose value lives in a blob, as for 13 (bytes) and 14 (text):
  // a descendant adds its own large objects.
  bool IsBlobKind(uint16_t dataType) const;
  void AddBlobKind(uint16_t dataType, bool text);

  // Maximum elements of an array field expanded into descriptors.
  int MaxArrayElements() const { return maxArrayElements_; }
  void SetMaxArrayElements(int n) { maxArrayElements_ = n; }
  bool ZeroFill() const { return zeroFill_; }
  void SetZeroFill(bool on) { zeroFill_ = on; }

  // Record buffers.
  void InitRecord(char* rec, bool withBlobs = true) const;
  // Adds references to the per-record objects of a raw copy.
  void AddRefRecord(char* rec);
  // Drops the references of a record's per-record objects.
  void FreeRecord(char* rec, bool withBlobs = true);
  // dest := a copy of src holding its own references.
  void CopyRecord(const char* src, char* dest);

  // Field values. A child field of an object takes its null state from its
  // parent. Putting a value clears the null flag; putting Null sets it.
  bool GetNull(const TFieldDesc& field, const char* rec) const;
  void SetNull(const TFieldDesc& field, char* rec, bool isNull);
  TVariant GetFieldValue(const TFieldDesc& field, const char* rec) const;
  // Puts a text without building a variant; other kinds take it as
  // PutFieldValue(TVariant::String(text)) does.
  void PutFieldText(const TFieldDesc& field, char* rec, std::string_view text);
  // Views for fast comparisons: false when the field is null or of another
  // kind (texts: 1, 20; numbers: 3, 4, 5, 24).
  bool FieldTextView(const TFieldDesc& field, const char* rec, std::string_view& text) const;
  bool FieldNumber(const TFieldDesc& field, const char* rec, double& value) const;
  // The UTF-16 text of a wide-text field (25, 26); empty when null.
  std::u16string GetFieldWide(const TFieldDesc& field, const char* rec) const;
  // Puts a UTF-16 text into a wide-text field, cut to its length.
  void PutFieldWide(const TFieldDesc& field, char* rec, std::u16string_view text);
  // Raises EDAError for a kind the store cannot write.
  void PutFieldValue(const TFieldDesc& field, char* rec, const TVariant& value);
  // The blob of a large-object field, creating it when the record has none.
  TBlob* GetBlob(const TFieldDesc& field, char* rec);
  TSharedObject* GetObject(const TFieldDesc& field, const char* rec) const;
  void SetObject(const TFieldDesc& field, char* rec, TSharedObject* object);

  // Starts the cached change of each blob of an edited record copy, before
  // it is written; CancelBlobChanges gives the values from before it back.
  void EnableBlobChanges(char* rec);
  void CancelBlobChanges(char* rec);

  TStringHeap& StringHeap() { return heap_; }

  // Filter expression. An empty or blank text removes the filter. Raises
  // EDAError("Illegal filter expression.") or ("Field X not found."),
  // leaving no filter.
  void SetFilterText(std::string_view text);
  bool HasFilter() const;
  // Evaluates the filter for a record; true without a filter.
  bool FilterRecord(const char* rec) const;
  bool FilterCaseInsensitive() const { return filterCaseInsensitive_; }
  void SetFilterCaseInsensitive(bool on) { filterCaseInsensitive_ = on; }
  bool FilterNoPartialCompare() const { return filterNoPartialCompare_; }
  void SetFilterNoPartialCompare(bool on) { filterNoPartialCompare_ = on; }
  const TShortDateFormat& ShortDateFormat() const { return shortDate_; }
  void SetShortDateFormat(const TShortDateFormat& format) { shortDate_ = format; }

 protected:
  // Calls visit(field, blob) for each blob a record holds.
  template <typename F>
  void ForEachBlob(const char* rec, F visit) const;

  TFieldDescs fields_;
  TStringHeap heap_;

 private:
  void ExpandField(TFieldDesc& parent);
  void FreeFieldObject(const TFieldDesc& field, char* rec, bool withBlobs);

  int laidOut_ = 0;  // descriptors that records follow, as of InitFields()
  uint32_t dataSize_ = 0;
  uint32_t recordSize_ = 0;
  bool hasObjectFields_ = false;
  bool hasBlobFields_ = false;
  bool zeroFill_ = true;
  int maxArrayElements_ = 100;
  TVariant BlobValue(const TFieldDesc& field, const char* at) const;

  std::vector<bool> objectKinds_;
  enum TBlobKind : uint8_t { kNoBlob, kBytesBlob, kTextBlob };
  std::vector<TBlobKind> blobKinds_;
  std::unique_ptr<TFilterExpr> filter_;
  bool filterCaseInsensitive_ = false;
  bool filterNoPartialCompare_ = false;
  TShortDateFormat shortDate_;
};

template <typename F>
void TData::ForEachBlob(const char* rec, F visit) const {
  if (!hasBlobFields_) return;
  for (int i = 0; i < laidOut_; ++i) {
    const TFieldDesc& f = fields_[i];
    if (f.size == 0 || !IsBlobKind(f.dataType)) continue;
    TBlob* blob;
    std::memcpy(&blob, rec + f.offset, sizeof blob);
    if (blob) visit(f, blob);
  }
}

class TMemData : public TData {
 public:
  // kind of an apply step: 0 modify, 1 insert, 2 delete.
  using TUpdateKind = calvora::TUpdateKind;
  static constexpr TUpdateKind ukUpdate = calvora::ukUpdate;
  static constexpr TUpdateKind ukInsert = calvora::ukInsert;
  static constexpr TUpdateKind ukDelete = calvora::ukDelete;
  using TApplyFunc =
      std::function<void(TUpdateKind kind, char* newRec, char* oldRec, uint8_t& result)>;

  // One entry of the list of updates.
  struct TUpdateEntry {
    TItemHeader* item;
    TUpdateEntry* next;
  };

  TMemData();
  ~TMemData() override;

  void InitFields() override;

  // Hooks of the data set on top; each may raise an error to stop the step.
  std::function<void()> onInsert;  // the data set's own insert
  std::function<void()> onDelete;  // the data set's own delete
  // Fetches more rows (AddFetchedRecord); false when there are none. The
  // store asks when a walk forward runs out of items: GetNextRecord,
  // NextVisibleItem, GoToRecordNo.
  std::function<bool()> onFetchMore;
  TApplyFunc onApplyUpdate;  // the apply step of cached updates
  // Hides a record when it returns false.
  std::function<bool(const char* rec)> filterFunc;

  // Frees every item and the string heap; the walk starts over.
  void ClearItems();
  // Both end-of-list flags set, no current item.
  void Reset();
  void SetToBegin();
  void SetToEnd();
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }

  // Moving and reading. `rec` may be nullptr; the copy borrows the item's
  // values. Return whether a record was found.
  bool GetNextRecord(char* rec);
  bool GetPriorRecord(char* rec);
  bool GetRecord(char* rec);
  // Makes |item| current with both end-of-list flags cleared; nullptr
  // leaves no current item and sets both.
  void GoToItem(TItemHeader* item);
  // The visible item after |item| (the first one for nullptr), fetching
  // more rows when the list runs out; nullptr at the end of the data.
  TItemHeader* NextVisibleItem(TItemHeader* item);
  // The visible item before |item| (the last one held for nullptr).
  TItemHeader* PriorVisibleItem(TItemHeader* item) const;
  // One more block of rows through onFetchMore; false when none came.
  bool FetchMore();
  // Fetches until the end of the data.
  void FetchAllRows();

  // Changing records: see the top of the file for who owns the buffer's
  // references.
  void InsertRecord(const char* rec);
  void AppendRecord(const char* rec);
  void UpdateRecord(const char* rec);
  // Then the visible record after it is current, or at the end the one
  // before it; with cached updates as without.
  void DeleteRecord();
  // A row from the server, appended after the last item.
  void AddFetchedRecord(const char* rec);

  // Items, numbering, positioning.
  TItemHeader* FirstItem() const { return firstItem_; }
  TItemHeader* LastItem() const { return lastItem_; }
  TItemHeader* CurrentItem() const { return currentItem_; }
  void SetCurrentItem(TItemHeader* item) { currentItem_ = item; }
  int RecordCount() const { return recordCount_; }
  int RecordNoOffset() const { return recordNoOffset_; }
  int RecordNo(const TItemHeader* item) const { return item->order + recordNoOffset_; }
  bool IsHidden(const TItemHeader* item) const;
  enum TRenumberMode { rmInsert = 0, rmDelete = 1, rmFull = 2 };
  void RenumberItems(TItemHeader* item, TRenumberMode mode);
  void GoToRecordNo(int n);
  // Applies a changed filter: renumbers everything and goes to the start.
  void FilterUpdated();
  // Orders the items by |less| (a strict weak order of records), keeping
  // the order of equal ones, and numbers them anew. The current item stays.
  void SortItems(const std::function<bool(const char* a, const char* b)>& less);
  // Frees the items before |item| (a forward-only reader keeps no records
  // behind it). The items left keep their record numbers.
  void DropItemsBefore(TItemHeader* item);

  // Bookmarks: an item's id, made on first demand, lives as long as the
  // item is in the list; ids are never given out twice, so an id taken
  // before the item went (deleted, or cleared by a refetch) finds nothing.
  uint64_t BookmarkId(const TItemHeader* item);
  // The item of a bookmark id, or nullptr when it is gone.
  TItemHeader* BookmarkItem(const TItemHeader* item, uint64_t id) const;
  TBlockManager& Blocks() { return blocks_; }

  // Low-level item list operations.
  TItemHeader* AddItemAtEnd();
  void PlaceNewItem(TItemHeader* item);
  void RemoveItem(TItemHeader* item);

  // Cached updates.
  bool CachedUpdates() const { return cachedUpdates_; }
  // Switching off while updates are pending cancels them.
  void SetCachedUpdates(bool on);
  // Statuses that stay visible; by default unchanged, modified, inserted.
  void SetVisibleStatuses(std::vector<uint8_t> statuses);
  bool UpdatesPending() const;
  void ApplyUpdates();
  void CommitUpdates();
  void RevertRecord();
  void CancelUpdates();
  void ResetUpdates();
  // The item holding the record as it was before a cached change, or nullptr.
  TItemHeader* Rollback(const TItemHeader* item) const;
  TUpdateEntry* FirstUpdate() const { return updatesHead_; }
  TUpdateEntry* LastUpdate() const { return updatesTail_; }
  int UpdateCount() const;
  // The buffers handed to the apply step.
  char* NewValuesBuffer() { return newValues_.data(); }
  char* OldValuesBuffer() { return oldValues_.data(); }

 private:
  void AddUpdate(TItemHeader* item);
  void RemoveUpdate(TItemHeader* item);
  void RevertItem(TItemHeader* item);
  // Keeps the record count and numbering right after |item| went from
  // visible or not to visible or not (a new item was not visible).
  void NumberItem(TItemHeader* item, bool wasVisible, bool isVisible);
  void RenumberFrom(TItemHeader* item, TRenumberMode mode, bool itemVisible);
  // Takes an item out of the list for good, numbering as if it were hidden.
  void DropItem(TItemHeader* item, bool wasVisible);
  // After a delete: the visible item after it, else the one before it.
  void MoveAfterDelete(TItemHeader* prev, TItemHeader* next);
  // Ends the cached change of the blobs of a record being stored.
  void EndBlobChanges(const char* rec, TItemHeader* rollback);
  void FreeItemRecord(TItemHeader* item);
  void FreeRollback(TItemHeader* item);
  void SetRollback(const TItemHeader* item, TItemHeader* rollback);
  void UnlinkItem(TItemHeader* item);
  // Links |item| after the last one, numbered after it.
  void LinkAtEnd(TItemHeader* item);

  TBlockManager blocks_;
  TItemHeader* firstItem_ = nullptr;
  TItemHeader* lastItem_ = nullptr;
  TItemHeader* currentItem_ = nullptr;
  int recordCount_ = 0;
  int recordNoOffset_ = 0;
  bool bof_ = true;
  bool eof_ = true;
  bool cachedUpdates_ = false;
  uint8_t visibleStatuses_ = 0x07;  // bit per status
  TUpdateEntry* updatesHead_ = nullptr;
  TUpdateEntry* updatesTail_ = nullptr;
  // The entry the apply step is working on, and what became of it.
  TUpdateEntry* applying_ = nullptr;
  bool applyingRemoved_ = false;
  TUpdateEntry* applyingNext_ = nullptr;
  TItemHeader* applySavedCurrent_ = nullptr;
  std::unordered_map<const TItemHeader*, TItemHeader*> rollbacks_;
  std::unordered_map<const TItemHeader*, uint64_t> bookmarkIds_;
  uint64_t nextBookmarkId_ = 1;
  std::vector<char> newValues_;
  std::vector<char> oldValues_;
};

}  // namespace calvora
