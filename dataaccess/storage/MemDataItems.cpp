// TMemData: the item list, walking, numbering and changing records.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dataaccess/storage/MemData.h"
#include "dataaccess/storage/StorageErrors.h"

namespace calvora {

// Keeps the data set's records as a doubly linked list of items taken from the block manager, with
// a current item and the bof/eof flags that the walks move. A forward walk that runs past the last
// item asks onFetchMore for more rows and carries on after the last item it saw. Insert, update
// and delete either call the onInsert/onDelete hooks or, under cached updates, set item statuses,
// keep rollback copies and fill the update list. Each change ends in NumberItem, which keeps
// recordCount_ and the visible items' record numbers (order + recordNoOffset_) consecutive.
TMemData::TMemData() = default;

TMemData::~TMemData() {
  ClearItems();
}

void TMemData::InitFields() {
  // Existing records follow the old layout and must be freed with it before TData::InitFields
  // changes the offsets.
  ClearItems();  // the records follow the old layout
  TData::InitFields();
  blocks_.SetRecordSize(RecordSize());
  newValues_.assign(RecordSize(), 0);
  oldValues_.assign(RecordSize(), 0);
}

void TMemData::ClearItems() {
  // Heap texts go with the heap's pages; only other per-record objects (and
  // large heap buffers) need a visit of every record.
  bool visit = false;
  // Without records there is nothing to visit; and the descriptors may be
  // gone already (cleared before a new layout), so none past the list is read.
  if ((firstItem_ || !rollbacks_.empty()) && HasObjectFields()) {
    // Heap texts (dtExtString, dtExtVarBytes, dtExtWideString) go with heap_.Clear(), so the
    // per-record walk is needed only for large heap buffers or for another object kind in the
    // layout.
    visit = StringHeap().HasLargeBuffers();
    // Descriptors dropped before a new layout (a query unprepared) leave
    // the old layout's count behind them.
    const int laidOut = std::min(LaidOutCount(), fields_.Count());
    for (int i = 0; i < laidOut && !visit; ++i) {
      const TFieldDesc& f = fields_[i];
      if (f.size > 0 && IsObjectKind(f.dataType) && f.dataType != dtExtString &&
          f.dataType != dtExtVarBytes && f.dataType != dtExtWideString)
        visit = true;
    }
  }
  // Records are freed while their blocks and heap pages still exist; blocks_.Clear() and
  // heap_.Clear() come after.
  if (visit) {
    for (TItemHeader* item = firstItem_; item; item = item->next)
      FreeRecord(item->Record());
    for (auto& entry : rollbacks_)
      FreeRecord(entry.second->Record());
  }
  rollbacks_.clear();
  bookmarkIds_.clear();
  while (updatesHead_) {
    TUpdateEntry* next = updatesHead_->next;
    delete updatesHead_;
    updatesHead_ = next;
  }
  updatesTail_ = nullptr;
  firstItem_ = lastItem_ = currentItem_ = nullptr;
  blocks_.Clear();
  heap_.Clear();
  recordCount_ = 0;
  recordNoOffset_ = 0;
  Reset();
}

void TMemData::Reset() {
  bof_ = true;
  eof_ = true;
}

void TMemData::SetToBegin() {
  bof_ = true;
  eof_ = false;
}

void TMemData::SetToEnd() {
  bof_ = false;
  eof_ = true;
}

// Checks run in order: the status bit (only under cached updates), then filterFunc, then the
// filter expression; the first that rejects the record hides the item.
bool TMemData::IsHidden(const TItemHeader* item) const {
  if (cachedUpdates_ && !(visibleStatuses_ & (1u << item->status))) return true;
  if (filterFunc && !filterFunc(item->Record())) return true;
  return HasFilter() && !FilterRecord(item->Record());
}

void TMemData::FilterUpdated() {
  RenumberItems(nullptr, rmFull);
  currentItem_ = nullptr;
  SetToBegin();
}

bool TMemData::GetNextRecord(char* rec) {
  if (eof_) return false;
  // At bof_ the walk starts from the first item. bof_ is cleared even when nothing is found, so a
  // later GetPriorRecord still runs.
  TItemHeader* item = NextVisibleItem(bof_ ? nullptr : currentItem_);
  bof_ = false;
  if (!item) {
    eof_ = true;
    return false;
  }
  currentItem_ = item;
  if (rec) blocks_.GetRecord(item, rec);
  return true;
}

TItemHeader* TMemData::NextVisibleItem(TItemHeader* item) {
  TItemHeader* prev = item;
  // The header is packed: its links are read by value, never bound.
  auto after = [this](const TItemHeader* i) -> TItemHeader* {
    if (i) return i->next;
    return firstItem_;
  };
  TItemHeader* next = after(prev);
  for (;;) {
    while (next && IsHidden(next)) {
      prev = next;
      next = next->next;
    }
    // After a fetch the search resumes after prev, the last item seen. New rows are appended after
    // it, and an empty list gives firstItem_.
    if (next || !FetchMore()) return next;
    next = after(prev);
    // onFetchMore may return true without adding an item; that ends the walk instead of looping
    // forever.
    if (!next) return nullptr;  // a fetch that added nothing ends the data too
  }
}

// Never fetches: it only looks at rows already held.
TItemHeader* TMemData::PriorVisibleItem(TItemHeader* item) const {
  TItemHeader* prev = lastItem_;
  if (item) prev = item->prev;
  while (prev && IsHidden(prev))
    prev = prev->prev;
  return prev;
}

bool TMemData::FetchMore() {
  return onFetchMore && onFetchMore();
}

void TMemData::FetchAllRows() {
  while (FetchMore()) {
  }
}

void TMemData::GoToItem(TItemHeader* item) {
  currentItem_ = item;
  if (item)
    bof_ = eof_ = false;
  else
    Reset();
}

bool TMemData::GetPriorRecord(char* rec) {
  if (bof_) return false;
  // From eof_ the walk starts at the last item, mirroring GetNextRecord.
  TItemHeader* item = PriorVisibleItem(eof_ ? nullptr : currentItem_);
  eof_ = false;
  if (!item) {
    bof_ = true;
    return false;
  }
  currentItem_ = item;
  if (rec) blocks_.GetRecord(item, rec);
  return true;
}

bool TMemData::GetRecord(char* rec) {
  if (bof_ || eof_ || !currentItem_) return false;
  // The current item can become hidden, for example after an edit no longer passes the filter. The
  // read then moves on to the next visible record and makes that one current.
  if (IsHidden(currentItem_)) return GetNextRecord(rec);
  if (rec) blocks_.GetRecord(currentItem_, rec);
  return true;
}

void TMemData::PlaceNewItem(TItemHeader* item) {
  TItemHeader* before = nullptr;
  // The new item goes before the current item, or before the first item at bof_. At eof_ or in an
  // empty list it is linked at the end. PlaceNewItem sets no order; NumberItem sets it later.
  if (!eof_ && firstItem_) before = bof_ ? firstItem_ : currentItem_;
  if (!before) {
    LinkAtEnd(item);
    return;
  }
  item->next = before;
  item->prev = before->prev;
  if (before->prev)
    before->prev->next = item;
  else
    firstItem_ = item;
  before->prev = item;
}

// Only the neighbours and the list ends are relinked; the item's own prev/next stay as they were.
void TMemData::UnlinkItem(TItemHeader* item) {
  if (item->prev)
    item->prev->next = item->next;
  else
    firstItem_ = item->next;
  if (item->next)
    item->next->prev = item->prev;
  else
    lastItem_ = item->prev;
}

void TMemData::LinkAtEnd(TItemHeader* item) {
  // The order is provisional, for example 6 after a last item with order 5. NumberItem corrects it
  // once visibility is known.
  item->order = lastItem_ ? lastItem_->order + 1 : 1;
  item->prev = lastItem_;
  item->next = nullptr;
  if (lastItem_)
    lastItem_->next = item;
  else
    firstItem_ = item;
  lastItem_ = item;
}

TItemHeader* TMemData::AddItemAtEnd() {
  TItemHeader* item = blocks_.TakeItem();
  LinkAtEnd(item);
  return item;
}

void TMemData::AddFetchedRecord(const char* rec) {
  TItemHeader* item = AddItemAtEnd();
  // The record is stored before IsHidden runs, because the filters read it.
  blocks_.PutRecord(item, rec);
  NumberItem(item, false, !IsHidden(item));
}

void TMemData::RemoveItem(TItemHeader* item) {
  if (!bookmarkIds_.empty()) bookmarkIds_.erase(item);
  TItemHeader* next = item->next;
  UnlinkItem(item);
  // The current item moves to the next item, or to the new last item when the removed one was at
  // the end. A saved apply position follows the same rule.
  if (item == currentItem_) currentItem_ = next ? next : lastItem_;
  if (item == applySavedCurrent_) applySavedCurrent_ = next ? next : lastItem_;
  if (!firstItem_) {
    currentItem_ = nullptr;
    recordNoOffset_ = 0;
    Reset();
  }
  blocks_.ReturnItem(item);
}

void TMemData::DropItem(TItemHeader* item, bool wasVisible) {
  // Numbering runs while the item is still linked, because RenumberFrom walks from its links.
  // References are freed before its block goes back to the block manager.
  NumberItem(item, wasVisible, false);
  FreeItemRecord(item);
  RemoveItem(item);
}

void TMemData::FreeItemRecord(TItemHeader* item) {
  if (HasObjectFields()) FreeRecord(item->Record());
}

void TMemData::InsertRecord(const char* rec) {
  TItemHeader* item = blocks_.TakeItem();
  TItemHeader* oldCurrent = currentItem_;
  PlaceNewItem(item);
  // If the hook throws, the item is unlinked and returned and the previous current item comes
  // back. The buffer was never stored, so its references remain with the caller.
  try {
    if (!cachedUpdates_) {
      if (onInsert) onInsert();
      currentItem_ = item;
    } else {
      currentItem_ = item;
      AddUpdate(item);
      item->status = isInserted;
      item->updateResult = urNone;
    }
  } catch (...) {
    UnlinkItem(item);
    blocks_.ReturnItem(item);
    currentItem_ = oldCurrent;
    throw;
  }
  blocks_.PutRecord(item, rec);
  // A new record has no rollback, so each blob only commits its cached change.
  EndBlobChanges(item->Record(), nullptr);
  bof_ = eof_ = false;
  NumberItem(item, false, !IsHidden(item));
}

void TMemData::AppendRecord(const char* rec) {
  // eof_ makes PlaceNewItem link the item at the end.
  eof_ = true;
  InsertRecord(rec);
}

void TMemData::UpdateRecord(const char* rec) {
  TItemHeader* item = currentItem_;
  if (!item) throw EDAError("No current record.");
  // Visibility is taken before the new values are stored, since they may change the filter
  // outcome.
  bool wasVisible = !IsHidden(item);
  TItemHeader* rollback = nullptr;
  if (cachedUpdates_) {
    if (item->status == isUnmodified) AddUpdate(item);
    // An inserted item whose insert has not yet been applied stays inserted without a rollback. An
    // applied insert, or any other item, becomes modified and gets a rollback copy on its first
    // change only. AddRefRecord gives that copy its own references to the shared objects.
    if (!(item->status == isInserted && item->updateResult != urApplied)) {
      item->status = isModified;
      rollback = Rollback(item);
      if (!rollback) {
        rollback = blocks_.TakeItem();
        blocks_.CopyRecord(item, rollback);
        AddRefRecord(rollback->Record());
        SetRollback(item, rollback);
      }
    }
    item->updateResult = urNone;
  }
  EndBlobChanges(rec, rollback);
  FreeItemRecord(item);
  blocks_.PutRecord(item, rec);
  NumberItem(item, wasVisible, !IsHidden(item));
}

void TMemData::EndBlobChanges(const char* rec, TItemHeader* rollback) {
  ForEachBlob(rec, [rollback](const TFieldDesc& field, TBlob* blob) {
    // The rollback record owns the value from before the first change. While
    // it still shares the blob, the value before this change is that value.
    if (rollback && blob->PrevValue()) {
      char* at = rollback->Record() + field.offset;
      TBlob* kept;
      std::memcpy(&kept, at, sizeof kept);
      // Only while the rollback still holds this very blob does it take the previous value and
      // drop its share of the blob. On later edits the rollback holds a different blob, and the
      // change is only committed.
      if (kept == blob) {
        TBlob* prev = blob->TakePrevValue();
        std::memcpy(at, &prev, sizeof prev);
        blob->Release();
      }
    }
    blob->CommitCachedChange();
  });
}

void TMemData::DeleteRecord() {
  TItemHeader* item = currentItem_;
  if (!item) throw EDAError("No current record.");
  bool wasVisible = !IsHidden(item);
  // The neighbours are saved first because DropItem returns the item to the block manager.
  TItemHeader* prev = item->prev;
  TItemHeader* next = item->next;
  if (!cachedUpdates_) {
    if (onDelete) onDelete();
    DropItem(item, wasVisible);
  } else {
    switch (item->status) {
      case isUnmodified:
        AddUpdate(item);
        break;
      case isModified: {
        TItemHeader* rollback = Rollback(item);
        FreeItemRecord(item);
        // The rollback's bytes, and the references with them, move into the item, so the rollback
        // item is returned without FreeRecord. The deleted item then carries its original values.
        blocks_.CopyRecord(rollback, item);
        blocks_.ReturnItem(rollback);
        SetRollback(item, nullptr);
        break;
      }
      // An unapplied insert leaves no trace: the item is removed from the update list and the list
      // of items.
      case isInserted:
        RemoveUpdate(item);
        DropItem(item, wasVisible);
        item = nullptr;
        break;
      default:
        return;  // already deleted
    }
    if (item) {
      item->status = isDeleted;
      item->updateResult = urNone;
      NumberItem(item, wasVisible, !IsHidden(item));
    }
  }
  MoveAfterDelete(prev, next);
}

void TMemData::MoveAfterDelete(TItemHeader* prev, TItemHeader* next) {
  // Looks for the nearest visible item after the deleted one, and failing that, before it.
  while (next && IsHidden(next))
    next = next->next;
  if (!next) {
    next = prev;
    while (next && IsHidden(next))
      next = next->prev;
  }
  currentItem_ = next;
  if (next)
    bof_ = eof_ = false;
  else
    Reset();
}

void TMemData::NumberItem(TItemHeader* item, bool wasVisible, bool isVisible) {
  if (wasVisible == isVisible) {
    // A visible item keeps its number; a hidden one (perhaps new) takes the
    // order of the item before it.
    if (!isVisible) item->order = item->prev ? item->prev->order : -recordNoOffset_;
    return;
  }
  recordCount_ += isVisible ? 1 : -1;
  if (item->next) {
    RenumberFrom(item, isVisible ? rmInsert : rmDelete, isVisible);
    return;
  }
  // Nothing follows: the last item only has to follow the one before it.
  int before = item->prev ? item->prev->order : -recordNoOffset_;
  item->order = isVisible ? before + 1 : before;
}

void TMemData::RenumberItems(TItemHeader* item, TRenumberMode mode) {
  RenumberFrom(item, mode, mode != rmFull && item && !IsHidden(item));
}

void TMemData::RenumberFrom(TItemHeader* item, TRenumberMode mode, bool itemVisible) {
  // |item| counts as visible or not as the caller says: an item on its way
  // out of the list is numbered as a hidden one.
  TItemHeader* const given = mode == rmFull ? nullptr : item;
  // The item passed in counts as hidden or visible as the caller says. DropItem uses this to
  // number an item on its way out as hidden.
  auto hidden = [&](const TItemHeader* i) { return i == given ? !itemVisible : IsHidden(i); };
  bool forward;
  int number;
  if (mode == rmFull) {
    item = firstItem_;
    if (!item) {
      recordCount_ = 0;
      recordNoOffset_ = 0;
      return;
    }
    number = 1;
    recordNoOffset_ = 0;
    forward = true;
  } else {
    if (!item) return;
    TItemHeader* neighbour = item->next;
    if (!neighbour) neighbour = item->prev;
    if (!neighbour) {
      item->order = itemVisible ? 1 : 0;
      recordNoOffset_ = 0;
      return;
    }
    int n = neighbour->order;
    // Renumbers toward the nearer end of the list. Example: items A(1), B(2), C(3); X is inserted
    // visible between A and B, making recordCount_ 4. The neighbour B has order 2, and 2 > 4/2 is
    // false, so the walk goes backward: X=1, A=0, offset 1. Record numbers are then A 1, X 2, B 3.
    forward = n > (recordCount_ + recordNoOffset_) / 2;
    if (forward) {
      TItemHeader* prev = item->prev;
      while (prev && IsHidden(prev))
        prev = prev->prev;
      if (prev) {
        number = prev->order + 1;
      } else {
        number = 1;
        recordNoOffset_ = 0;
        for (TItemHeader* h = item->prev; h; h = h->prev)
          h->order = 0;
      }
    } else {
      TItemHeader* next = item->next;
      while (next && IsHidden(next))
        next = next->next;
      if (next) {
        number = next->order - 1;
        recordNoOffset_ += mode == rmInsert ? 1 : -1;
      } else {
        // With no visible item after, the item becomes the last number, and the hidden items
        // behind it take that same order.
        number = recordCount_;
        recordNoOffset_ = 0;
        for (TItemHeader* h = item->next; h; h = h->next)
          h->order = number;
      }
    }
  }
  // A hidden item takes the order of the visible item before it, as a row
  // fetched hidden does: a row added after it then follows on without a gap.
  if (forward) {
    int visible = 0;
    for (TItemHeader* i = item; i; i = i->next) {
      if (hidden(i)) {
        i->order = number - 1;
        continue;
      }
      i->order = number++;
      ++visible;
    }
    if (mode == rmFull) recordCount_ = visible;
  } else {
    for (TItemHeader* i = item; i; i = i->prev) {
      if (hidden(i)) {
        i->order = number;
        continue;
      }
      i->order = number--;
    }
  }
}

void TMemData::SortItems(const std::function<bool(const char* a, const char* b)>& less) {
  std::vector<TItemHeader*> items;
  for (TItemHeader* i = firstItem_; i; i = i->next)
    items.push_back(i);
  // stable_sort keeps equal records in their old order. Relinking with LinkAtEnd leaves the items'
  // pointers, and so the current item, unchanged.
  std::stable_sort(items.begin(), items.end(), [&](const TItemHeader* a, const TItemHeader* b) {
    return less(a->Record(), b->Record());
  });
  firstItem_ = lastItem_ = nullptr;
  for (TItemHeader* i : items)
    LinkAtEnd(i);
  RenumberItems(nullptr, rmFull);
}

void TMemData::DropItemsBefore(TItemHeader* item) {
  StorageAssert(!updatesHead_, "MemData");  // a forward-only reader changes nothing
  // Given nullptr, or an item not in the list, the loop frees every item.
  while (firstItem_ && firstItem_ != item) {
    TItemHeader* first = firstItem_;
    if (!IsHidden(first)) --recordCount_;
    FreeItemRecord(first);
    RemoveItem(first);
  }
  // The orders of the items left stay as they were; the offset keeps
  // counting the records that went.
}

uint64_t TMemData::BookmarkId(const TItemHeader* item) {
  // emplace leaves an existing id in place, and the counter advances only for a new one.
  auto [it, added] = bookmarkIds_.emplace(item, nextBookmarkId_);
  if (added) ++nextBookmarkId_;
  return it->second;
}

TItemHeader* TMemData::BookmarkItem(const TItemHeader* item, uint64_t id) const {
  auto it = bookmarkIds_.find(item);
  // The pointer is only looked up, never dereferenced. A header that the block manager reuses for
  // another record has no id or a newer one, so an old id finds nothing.
  if (it == bookmarkIds_.end() || it->second != id) return nullptr;
  return const_cast<TItemHeader*>(item);
}

void TMemData::GoToRecordNo(int n) {
  if (!firstItem_ || n <= 0) return;
  TItemHeader* c = currentItem_ ? currentItem_ : firstItem_;
  int lastDistance = std::abs(RecordNo(lastItem_) - n);
  int currentDistance = std::abs(RecordNo(c) - n);
  TItemHeader* item;
  bool forward;
  // Walking from the first item costs about n steps, so it is chosen only when n is smaller than
  // the distances from the last and the current items. Example: n 10, last 100, current 50 gives
  // distances 90 and 40, so the walk starts at the first item.
  if (n < lastDistance && n < currentDistance) {
    item = firstItem_;
    forward = true;
  } else {
    item = lastDistance < currentDistance ? lastItem_ : c;
    forward = n > RecordNo(item);
  }
  while (item) {
    if (RecordNo(item) == n && !IsHidden(item)) {
      currentItem_ = item;
      bof_ = eof_ = false;
      return;
    }
    if (forward) {
      // onFetchMore's result is ignored. If no item was appended, next is still null and the walk
      // ends with no change when the number is not found.
      if (!item->next && onFetchMore) onFetchMore();
      item = item->next;
    } else {
      item = item->prev;
    }
  }
}

}  // namespace calvora
