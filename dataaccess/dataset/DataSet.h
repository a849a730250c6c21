// TDataSet: the data set that forms and controls work with.
//
// A data set is a cursor over records with a state:
//
//   inactive --Open--> browse --Edit--> edit ----Post/Cancel--> browse
//                        |  \--Insert/Append--> insert --Post/Cancel--/
//                        |  \--SetKey--> set-key --GotoKey/Cancel--> browse
//                        \--Close--> inactive
//
// plus the filter state, held only while OnFilterRecord decides on a
// record (fields then read that record). In browse state the fields show
// the current record; in edit and insert state a copy that Post stores and
// Cancel drops. Moving, searching or refreshing while editing first posts
// a modified record (CheckBrowseMode) and cancels an unmodified one; Close
// drops the edit.
//
// Positions: Bof is true after First and after Prior found no record
// before; Eof after Last and after Next found none after. An empty data set
// has both. RecNo counts the visible records from 1.
//
// Every change of state, position or value is told to the data sources of
// the data set and through them to their data links (DataSource.h), unless
// DisableControls holds the notices back: EnableControls then sends one
// "data set changed" (and the state change, if any).
//
// Events are plain callbacks (one handler each). A Before event can stop
// its operation by raising an error; the After event runs once the
// operation is done. Order: BeforeX, the operation, the notice to the
// links, AfterX; scrolling adds BeforeScroll first and AfterScroll last.
//
// Errors are EDAError with the message of the failure ("Field 'NAME' not
// found", "Dataset not in edit or insert mode", ...).
//
// A concrete data set (TMemDataSet) supplies the cursor through the
// protected hooks below. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/dataset/Fields.h"
#include "dataaccess/storage/Variant.h"

namespace calvora {

class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsFilter };

// What a data set tells its sources and links.
enum TDataEvent {
  deFieldChange,    // a field of the active record changed (info: the field)
  deRecordChange,   // the active record changed as a whole
  deDataSetChange,  // anything may have changed: show everything again
  deDataSetScroll,  // the current record moved (info: the distance)
  deUpdateRecord,   // controls: write your pending value into the fields
  deUpdateState,    // the state changed
};

enum TLocateOption : unsigned {
  loCaseInsensitive = 1,  // texts compare without regard to case
  loPartialKey = 2,       // a text matches when it starts with the value
};
using TLocateOptions = unsigned;

enum TFilterOption : unsigned {
  foCaseInsensitive = 1,   // texts compare without regard to case
  foNoPartialCompare = 2,  // "=" compares whole texts; '*' is no wildcard
};
using TFilterOptions = unsigned;

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// A remembered record. Empty when taken on an empty data set. It stays
// valid while its record is in the data set and visible; a deleted
// record, and every record dropped by a refetch (TMemDataSet::Refresh of
// a data set whose rows come from elsewhere) or a close, leaves it invalid.
struct TBookmark {
  const void* record = nullptr;
  uint64_t id = 0;
  bool Empty() const { return id == 0; }
  bool operator==(const TBookmark& other) const { return record == other.record && id == other.id; }
};

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet& dataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet& dataSet, bool& accept)>;

class TDataSet : public QObject {
  Q_OBJECT

 public:
  explicit TDataSet(QObject* owner = nullptr);
  // A derived data set closes itself in its own destructor (closing needs
  // its hooks), without events: their handlers may be gone already. Links
  // learn of it through their source.
  ~TDataSet() override;

  TDataSetState State() const { return state_; }
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool on);
  // A failure while opening leaves the data set closed.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // A field was set since Edit or Insert.
  bool Modified() const { return modified_; }

  // Navigation. Each runs BeforeScroll and AfterScroll, and tells the
  // links when the current record moved.
  void First();
  void Last();
  void Next();
  void Prior();
  // Moves up to |distance| records (back when negative); returns how far
  // it moved.
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  // 1-based number of the current record; 0 on an empty or closed data set.
  int RecNo() const;
  // Goes to record |n|; a number without a record leaves the position.
  void SetRecNo(int n);
  // The number of visible records: all rows are fetched first.
  int RecordCount();
  // Rereads the records (BeforeRefresh, AfterRefresh) and stays on the same
  // record number as far as there are records.
  void Refresh();

  // Bookmarks. GotoBookmark raises EDAError "Record not found" for a
  // bookmark that is not valid. CompareBookmarks gives <0, 0 or >0 as |a|
  // lies before, on or after |b|; an empty or invalid bookmark sorts first.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  bool BookmarkValid(const TBookmark& bookmark) const;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // Searches. Locate looks at the visible records from the first, by the
  // fields named in |keyFields| separated by ";", for the first record whose
  // fields match the values in order (a Null value matches a null field).
  // Without options texts must match whole and in letter case. Found: the
  // record becomes current and the result is true; otherwise the position
  // stays. More names than values (or fewer) find nothing; a name that is
  // no field raises "Field 'NAME' not found".
  bool Locate(std::string_view keyFields, const TVariant& keyValue, TLocateOptions options = 0);
  bool Locate(std::string_view keyFields, const std::vector<TVariant>& keyValues,
              TLocateOptions options = 0);
  // The first, next, prior or last record that passes the filter text and
  // OnFilterRecord, whether Filtered is on or not; false (and no move) when
  // there is none. An illegal filter text raises its error.
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }
  // Set-key state: the fields take the values to look for, which GotoKey
  // then locates (whole, case-sensitive) by the fields that were set.
  void SetKey();
  bool GotoKey();

  // Filtering. The filter text uses the expressions of the record store
  // (Name LIKE 'AB*' AND [Order Date] >= '2004-01-01'). While Filtered is
  // on, only records that pass the filter text and OnFilterRecord are
  // visible; changing either then goes to the first record.
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string text);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on);
  TFilterOptions FilterOptions() const { return filterOptions_; }
  void SetFilterOptions(TFilterOptions options);

  // Changing records. Edit on an empty data set inserts. Delete in insert
  // state cancels; on an empty data set it raises "Cannot perform this
  // operation on an empty dataset". Post checks required fields ("Field
  // 'NAME' must have a value") and, on failure, stays in its state.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  virtual bool CanModify() const { return !readOnly_; }
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Asks the links to write pending values into the fields (deUpdateRecord).
  void UpdateRecord();
  // In edit or insert state: posts a modified record, cancels another.
  void CheckBrowseMode();

  // Fields. FieldByName raises EDAError "Field 'NAME' not found";
  // FindField gives nullptr instead. Names compare without regard to case.
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) const { return *fields_.at(static_cast<size_t>(index)); }
  TField* FindField(std::string_view name) const;
  TField& FieldByName(std::string_view name) const;

  // Data-aware controls. Calls nest; the notices resume when the count is
  // back to zero.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // The order of day, month and year in date texts ("DMY", "MDY", "YMD").
  virtual const char* DateOrder() const { return "DMY"; }

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent BeforeEdit, AfterEdit, BeforeInsert, AfterInsert;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete;
  // Runs on Insert and Append, for default values; they do not count as
  // a modification.
  TDataSetNotifyEvent OnNewRecord;
  TFilterRecordEvent OnFilterRecord;

 protected:
  // --- The cursor of a concrete data set ---
  // Opening: make FieldDefs, then the fields (CreateFields), then get the
  // records ready; closing: drop them.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Refresh: reread the records; the position is set afterwards.
  virtual void InternalRefresh() = 0;
  // Moves; each returns whether the cursor stands on a (new) record. A move
  // that finds nothing leaves the cursor where it was.
  virtual bool InternalFirst() = 0;
  virtual bool InternalLast() = 0;
  virtual bool InternalNext() = 0;
  virtual bool InternalPrior() = 0;
  virtual bool InternalSetRecNo(int n) = 0;
  // Whether the cursor stands on a record (false when empty).
  virtual bool HasRecord() const = 0;
  virtual int InternalRecNo() const = 0;
  virtual int InternalRecordCount() = 0;
  virtual TBookmark InternalGetBookmark() = 0;
  virtual bool InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual bool InternalBookmarkValid(const TBookmark& bookmark) const = 0;
  virtual int InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) const = 0;
  // Moves to the first record (from the start, or from the one after or
  // before the current) in the direction given for which |match| holds;
  // false and no move when there is none.
  virtual bool InternalFind(const std::function<bool(const char* rec)>& match, bool restart,
                            bool forward) = 0;
  // Parses the filter text for InternalFind while Filtered is off: a
  // predicate over records, or an empty function for an empty text.
  virtual std::function<bool(const char* rec)> FilterTextMatcher() = 0;
  // The filter settings changed (or the filter state was switched).
  virtual void InternalFilterChanged() = 0;

  // --- Records being changed ---
  virtual void InternalEdit() = 0;    // a copy of the current record to change
  virtual void InternalInsert() = 0;  // a new empty record
  virtual void InternalSetKey() = 0;  // an empty key record
  // Stores the record under edit; |append| puts a new one at the end.
  virtual void InternalPost(bool append) = 0;
  virtual void InternalCancel() = 0;  // drops the record under edit or the key
  virtual void InternalDelete() = 0;
  // The record the fields show: by state, the current record, the copy
  // under edit, the key record or the record under filter; nullptr when
  // there is none.
  virtual const char* ActiveRecord() const = 0;

  // --- Field values ---
  virtual TVariant GetFieldData(const TField& field, const char* rec) const = 0;
  // Writes into the active record (edit, insert or set-key state).
  virtual void SetFieldData(const TField& field, const TVariant& value) = 0;
  virtual std::u16string GetFieldWide(const TField& field, const char* rec) const = 0;
  virtual void SetFieldWide(const TField& field, std::u16string_view value) = 0;
  // The field of a definition; the class follows the field type.
  virtual std::unique_ptr<TField> CreateField(const TFieldDef& def);

  // --- For concrete data sets ---
  TFieldDefs& MutableFieldDefs() { return fieldDefs_; }
  // Makes the fields of the visible definitions.
  void CreateFields();
  // Runs OnFilterRecord for |rec| in filter state; true without a handler.
  bool FilterRecord(const char* rec);
  // Tells the sources (unless controls are disabled).
  void DataEvent(TDataEvent event, intptr_t info = 0);
  // After a change below the data set (cached updates, refetch): the
  // position is checked and the links shown everything again.
  void Resynced();
  // Closes without events and without notices, for a destructor.
  void CloseSilently();
  // Raises EDAError unless the data set is open.
  void CheckActive() const;
  void CheckInactive() const;
  void SetBofEof(bool bof, bool eof) {
    bof_ = bof;
    eof_ = eof;
  }

 private:
  friend class TField;
  friend class TWideStringField;
  friend class TDataSource;

  void SetState(TDataSetState state);
  void DoOpen();
  void DoClose();
  bool FindRecord(bool restart, bool forward);
  // Moves to a match (InternalFind) with the scroll events; AfterScroll
  // and the notice only when found.
  bool MoveToMatch(const std::function<bool(const char* rec)>& match, bool restart, bool forward);
  // Changes a filter setting and applies it when open; a failure puts the
  // old settings back.
  void ChangeFilter(const std::function<void()>& change);
  void BeginInsert(bool append);
  void CheckModifiable() const;
  bool LocateMatch(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                   TLocateOptions options, const char* rec) const;
  // Runs a move with the scroll events; |move| returns how far it went.
  int Scroll(const std::function<int()>& move);
  void SetFieldValue(TField& field, const TVariant& value);
  // Around a change of a field's value: the checks, then the notice.
  void BeginFieldChange(const TField& field) const;
  void EndFieldChange(TField& field);
  // The record the fields read, the record under filter included.
  const char* ActiveBuffer() const { return state_ == dsFilter ? filterRecord_ : ActiveRecord(); }
  void CheckEditing() const;
  void Run(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  TDataSetState state_ = dsInactive;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool readOnly_ = false;
  bool appending_ = false;
  std::string filter_;
  bool filtered_ = false;
  TFilterOptions filterOptions_ = 0;
  TFieldDefs fieldDefs_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<TField*> keyFieldsSet_;  // fields given a value in set-key state
  const char* filterRecord_ = nullptr;
  TDataSetState stateBeforeFilter_ = dsInactive;
  int disableCount_ = 0;
  bool changedWhileDisabled_ = false;
  bool stateChangedWhileDisabled_ = false;
  std::vector<QPointer<TDataSource>> sources_;
};

}  // namespace calvora
