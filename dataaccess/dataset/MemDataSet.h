// TMemDataSet: a data set whose records live in a record store (TMemData).
//
// The store is the data set's own, or one given to it before it opens (a
// query gives its record set, a TMemData subclass). The data set sets the
// store's data-set hooks (onInsert, onDelete, onApplyUpdate, filterFunc)
// when it opens; the store's source of rows, onFetchMore, belongs to
// whoever fills the store.
//
// How a query plugs in:
//
//   Open       OpenCursor()       prepare and describe: the store's field
//                                 descriptors are filled and laid out
//                                 (Data().InitFields(), which the data set
//                                 calls itself for descriptors not laid out
//                                 yet). The data set then makes the field
//                                 definitions (FieldTypeOf, MakeFieldDef)
//                                 and the fields (CreateField), applies the
//                                 filter and the order, and goes to the
//                                 first record.
//              ExecuteCursor()    after the layout: start the rows coming
//                                 (execute). Rows need not be there yet.
//   Rows       Data().onFetchMore adds a block of rows with
//                                 AddFetchedRecord and returns false at the
//                                 end of the data. The store asks for more
//                                 when a walk forward runs out of rows:
//                                 Next, Locate, Find, SetRecNo. Last,
//                                 RecordCount, sorting and Append fetch to
//                                 the end first; FetchAllRows() does it on
//                                 demand (a query with FetchAll on calls it
//                                 when it opens).
//   Refresh    RefetchRows()      drop the rows and execute again (the
//                                 default keeps the rows: a store filled by
//                                 the program has nothing to reread). Every
//                                 bookmark taken before a refetch is then
//                                 invalid; the data set goes back to the
//                                 same record number, or to the last record
//                                 when there are fewer, and sorts again.
//   Close      CloseCursor()      after the store's rows are cleared: close
//                                 the command. It runs after a failed open
//                                 too, from whatever step the open reached.
//   Changes    ApplyRecord()      carries one change to the server: at Post
//                                 and Delete without cached updates (an
//                                 error leaves the record unchanged and the
//                                 data set in its state), and for each
//                                 entry of ApplyUpdates with cached updates.
//                                 The default sends nothing and counts the
//                                 change as applied.
//   Types      ExtFieldTypeOf()   the field type of the data type codes
//                                 beyond the store's own kinds (100 on);
//                                 ReadFieldValue / WriteFieldValue read
//                                 and write values of those kinds.
//
// UniDirectional: the data set moves forward only (First only at the start,
// Next, Last); it drops the records behind it, so memory holds one block
// of rows, and it cannot be changed, searched, sorted or given a bookmark
// ("Operation not allowed on a unidirectional dataset"). RecordCount
// then counts the records read so far.
//
// Sorting: IndexFieldNames lists fields separated by ";", each optionally
// followed by ASC or DESC and by CIS (texts without regard to case), e.g.
// "CITY; NAME DESC CIS". Null values come first in either direction; equal
// records keep their order. Records inserted or changed later stay where
// they are until the order is set again or the data set is refreshed.
//
// Cached updates: with CachedUpdates on, Post and Delete change only the
// store; ApplyUpdates sends the changes through ApplyRecord in the order
// they were made, CommitUpdates forgets the applied ones, CancelUpdates
// and RevertRecord undo changes in the store. An error of ApplyUpdates
// leaves every change it was applying pending (the server side is rolled
// back by the query), with the failing record current when it is visible.
// Closing drops changes still pending, like every other record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/dataset/DataSet.h"
#include "dataaccess/storage/UpdateKind.h"
#include "dataaccess/storage/Variant.h"

namespace calvora {

// The field type of a record store's data type code; nothing for the codes
// beyond the store's kinds.
std::optional<TFieldType> StoreFieldType(uint16_t dataType);

// The record store (dataaccess/storage/MemData.h) stays out of this
// header: programs use data sets, only queries reach into the store.
class TMemData;
struct TFieldDesc;
struct TItemHeader;

class TMemDataSet : public TDataSet {
  Q_OBJECT

 public:
  // With its own, empty store.
  explicit TMemDataSet(QObject* owner = nullptr);
  ~TMemDataSet() override;

  // The record store. SetData gives the data set a store it does not own
  // (the caller keeps it alive); only while inactive.
  TMemData& Data() { return *data_; }
  const TMemData& Data() const { return *data_; }
  void SetData(TMemData* data);

  // Field definitions honour the descriptors' required flags only with
  // LocalConstraints on (the default).
  bool LocalConstraints() const { return localConstraints_; }
  void SetLocalConstraints(bool on) { localConstraints_ = on; }
  // Only while inactive.
  bool UniDirectional() const { return uniDirectional_; }
  void SetUniDirectional(bool on);
  // Fetch every row when opening.
  bool FetchAll() const { return fetchAll_; }
  void SetFetchAll(bool on) { fetchAll_ = on; }
  void FetchAllRows();

  // Sorting; see the top of the file. Applied at once when open.
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(std::string names);

  // Cached updates; see the top of the file. ApplyUpdates, CommitUpdates
  // and CancelUpdates post a pending edit first; without cached updates
  // they raise "Not in cached update mode".
  bool CachedUpdates() const;
  // Switching off cancels pending changes.
  void SetCachedUpdates(bool on);
  virtual void ApplyUpdates();
  void CommitUpdates();
  void CancelUpdates();
  // Undoes the changes of the current record (cancelling an edit first).
  void RevertRecord();
  TUpdateStatus UpdateStatus() const;
  const char* DateOrder() const override;
  bool UpdatesPending() const;
  // Which records stay visible with cached updates on; by default all but
  // the deleted ones.
  void SetUpdateRecordTypes(std::vector<TUpdateStatus> types);

 protected:
  // --- Hooks of a query (see the top of the file) ---
  virtual void OpenCursor() {}
  virtual void ExecuteCursor() {}
  virtual void RefetchRows() {}
  virtual void CloseCursor() {}
  // |kind| 0 modify, 1 insert, 2 delete; |newValues| may be changed (the
  // store keeps the change); |result| as the store's apply step wants it
  // (urApplied, urRetry, or the step's own). Raise to fail.
  virtual void ApplyRecord(TUpdateKind kind, char* newValues, char* oldValues, uint8_t& result);
  // The field type of a code beyond the store's kinds; raises EDAError
  // "Unknown data type." by default.
  virtual TFieldType ExtFieldTypeOf(uint16_t dataType) const;
  virtual TVariant ReadFieldValue(const TFieldDesc& desc, const char* rec) const;
  virtual void WriteFieldValue(const TFieldDesc& desc, char* rec, const TVariant& value);

  // The field type of a descriptor's code: the store's kinds here, the
  // others through ExtFieldTypeOf.
  TFieldType FieldTypeOf(uint16_t dataType) const;
  // The definition of a descriptor: size, precision, required, read-only,
  // hidden and fixed by its field type and flags.
  virtual TFieldDef MakeFieldDef(const TFieldDesc& desc) const;
  // The descriptor of a field.
  const TFieldDesc& Desc(const TField& field) const;
  // The record under edit or insert (valid from InternalEdit/InternalInsert
  // to the post or cancel).
  char* EditBuffer() { return buffer_.data(); }

  // --- TDataSet ---
  void InternalOpen() override;
  void InternalClose() override;
  void InternalRefresh() override;
  bool InternalFirst() override;
  bool InternalLast() override;
  bool InternalNext() override;
  bool InternalPrior() override;
  bool InternalSetRecNo(int n) override;
  bool HasRecord() const override;
  int InternalRecNo() const override;
  int InternalRecordCount() override;
  TBookmark InternalGetBookmark() override;
  bool InternalGotoBookmark(const TBookmark& bookmark) override;
  bool InternalBookmarkValid(const TBookmark& bookmark) const override;
  int InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) const override;
  bool InternalFind(const std::function<bool(const char* rec)>& match, bool restart,
                    bool forward) override;
  std::function<bool(const char* rec)> FilterTextMatcher() override;
  void InternalFilterChanged() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalSetKey() override;
  void InternalPost(bool append) override;
  void InternalCancel() override;
  void InternalDelete() override;
  const char* ActiveRecord() const override;
  TVariant GetFieldData(const TField& field, const char* rec) const override;
  void SetFieldData(const TField& field, const TVariant& value) override;
  std::u16string GetFieldWide(const TField& field, const char* rec) const override;
  void SetFieldWide(const TField& field, std::u16string_view value) override;
  bool CanModify() const override;

 private:
  void CheckBidirectional() const;
  void CheckCachedUpdates() const;
  void BindStore();
  void UnbindStore();
  void ApplyFilter();
  void SortRecords();
  // Back on a visible record after the store changed under the cursor.
  void Resync();
  TItemHeader* CurrentItem() const;
  // The record buffer under edit or the key; it holds its own references.
  void FreeBuffer();
  char* Buffer() { return buffer_.data(); }

  std::unique_ptr<TMemData> ownData_;
  TMemData* data_;
  bool localConstraints_ = true;
  bool uniDirectional_ = false;
  bool fetchAll_ = false;
  std::string indexFieldNames_;
  std::vector<char> buffer_;
  bool bufferLive_ = false;   // buffer_ holds references to free
  bool blobChanges_ = false;  // buffer_ is an edited copy with blob changes on
};

}  // namespace calvora
