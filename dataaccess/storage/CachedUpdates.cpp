// TMemData: cached updates, kept in memory until applied and committed.
#include "dataaccess/storage/MemData.h"
#include "dataaccess/storage/StorageErrors.h"

namespace calvora {

namespace {
constexpr const char* kModule = "MemData";
}

TItemHeader* TMemData::Rollback(const TItemHeader* item) const {
  // Rollback copies are items of the same store, kept in a map keyed by the changed item; an empty
  // map skips the lookup.
  if (rollbacks_.empty()) return nullptr;
  auto it = rollbacks_.find(item);
  return it == rollbacks_.end() ? nullptr : it->second;
}

void TMemData::SetRollback(const TItemHeader* item, TItemHeader* rollback) {
  // A null rollback removes the entry, so the map holds only items that have a copy.
  if (rollback)
    rollbacks_[item] = rollback;
  else
    rollbacks_.erase(item);
}

void TMemData::SetCachedUpdates(bool on) {
  if (on == cachedUpdates_) return;
  // Turning cached updates off while entries are queued reverts them all first.
  if (!on && updatesHead_) CancelUpdates();
  cachedUpdates_ = on;
}

void TMemData::SetVisibleStatuses(std::vector<uint8_t> statuses) {
  visibleStatuses_ = 0;
  // Each status sets its bit, and values of 8 and above are ignored. Example: {0, 1, 2} gives the
  // mask 7.
  for (uint8_t s : statuses)
    if (s < 8) visibleStatuses_ |= static_cast<uint8_t>(1u << s);
}

void TMemData::AddUpdate(TItemHeader* item) {
  // Entries are appended in call order, which is the order ApplyUpdates runs them in. An item that
  // is already queued is not checked for.
  auto* entry = new TUpdateEntry{item, nullptr};
  if (updatesTail_)
    updatesTail_->next = entry;
  else
    updatesHead_ = entry;
  updatesTail_ = entry;
}

void TMemData::RemoveUpdate(TItemHeader* item) {
  TUpdateEntry* prev = nullptr;
  TUpdateEntry* e = updatesHead_;
  while (e && e->item != item) {
    prev = e;
    e = e->next;
  }
  if (!e) return;
  if (prev)
    prev->next = e->next;
  else
    updatesHead_ = e->next;
  if (e == updatesTail_) updatesTail_ = prev;
  // When the entry being applied is removed from inside the apply step, that fact and its
  // successor are recorded so ApplyUpdates resumes there. If the successor is removed too, the
  // resume point moves on.
  if (e == applying_) {
    applyingRemoved_ = true;
    applyingNext_ = e->next;
  } else if (applyingRemoved_ && e == applyingNext_) {
    applyingNext_ = e->next;
  }
  delete e;
}

int TMemData::UpdateCount() const {
  int n = 0;
  for (TUpdateEntry* e = updatesHead_; e; e = e->next)
    ++n;
  return n;
}

bool TMemData::UpdatesPending() const {
  for (TUpdateEntry* e = updatesHead_; e; e = e->next)
    if (e->item->updateResult != urApplied) return true;
  return false;
}

void TMemData::ResetUpdates() {
  for (TUpdateEntry* e = updatesHead_; e; e = e->next)
    e->item->updateResult = urNone;
}

void TMemData::ApplyUpdates() {
  // The step runs with each item as currentItem_, and the caller's current item is restored at the
  // end.
  applySavedCurrent_ = currentItem_;
  TUpdateEntry* e = updatesHead_;
  while (e) {
    TItemHeader* item = e->item;
    // Applied entries are passed over, so a second call runs only the rest.
    if (item->updateResult == urApplied) {
      e = e->next;
      continue;
    }
    currentItem_ = item;
    uint8_t result = 0;
    TUpdateKind kind;
    switch (item->status) {
      case isModified:
        blocks_.GetRecord(item, NewValuesBuffer());
        // A modified item sends its rollback copy as the old values, while inserted and deleted
        // items send the same record as both.
        blocks_.GetRecord(Rollback(item), OldValuesBuffer());
        kind = ukUpdate;
        break;
      case isInserted:
        blocks_.GetRecord(item, NewValuesBuffer());
        blocks_.GetRecord(item, OldValuesBuffer());
        kind = ukInsert;
        break;
      case isDeleted:
        blocks_.GetRecord(item, NewValuesBuffer());
        blocks_.GetRecord(item, OldValuesBuffer());
        kind = ukDelete;
        break;
      default:
        applySavedCurrent_ = nullptr;
        AssertionFailure(kModule);
    }
    applying_ = e;
    applyingRemoved_ = false;
    applyingNext_ = nullptr;
    try {
      // Without a handler, result stays 0, which is not 4, so the item stays pending.
      if (onApplyUpdate) onApplyUpdate(kind, NewValuesBuffer(), OldValuesBuffer(), result);
    } catch (...) {
      // A throwing step clears the apply state and the saved current item before the exception
      // goes on.
      applying_ = nullptr;
      applyingRemoved_ = false;
      applySavedCurrent_ = nullptr;
      throw;
    }
    applying_ = nullptr;
    if (applyingRemoved_) {
      // The step took the entry out (and perhaps the item with it).
      applyingRemoved_ = false;
      e = applyingNext_;
      continue;
    }
    if (kind != ukDelete) {
      // Values the step set may show or hide the record.
      bool wasVisible = !IsHidden(item);
      // The handler may change the new values, so they are written back and the item's number is
      // redone for the visibility they give.
      blocks_.PutRecord(item, NewValuesBuffer());
      NumberItem(item, wasVisible, !IsHidden(item));
    }
    item->updateResult = result;
    // Result 3 runs the same entry again; any other result moves on.
    if (result != urRetry) e = e->next;
  }
  currentItem_ = applySavedCurrent_;
  applySavedCurrent_ = nullptr;
}

void TMemData::FreeRollback(TItemHeader* item) {
  TItemHeader* rollback = Rollback(item);
  if (!rollback) return;
  FreeItemRecord(rollback);
  blocks_.ReturnItem(rollback);
  SetRollback(item, nullptr);
}

void TMemData::CommitUpdates() {
  // Pending entries are applied first. Only entries whose result is then 4 are committed, and the
  // others stay queued in their order.
  if (UpdatesPending()) ApplyUpdates();
  TUpdateEntry* kept = nullptr;  // last entry that stays
  TUpdateEntry* e = updatesHead_;
  while (e) {
    TUpdateEntry* next = e->next;
    TItemHeader* item = e->item;
    if (item->updateResult != urApplied) {
      kept = e;
      e = next;
      continue;
    }
    FreeRollback(item);
    bool wasVisible = !IsHidden(item);
    // A deleted record leaves the store. The others become unchanged, with their blob changes
    // ended and their numbers redone.
    if (item->status == isDeleted) {
      DropItem(item, wasVisible);
    } else {
      item->status = isUnmodified;
      item->updateResult = urNone;
      EndBlobChanges(item->Record(), nullptr);  // no value before the change outlives it
      NumberItem(item, wasVisible, !IsHidden(item));
    }
    if (kept)
      kept->next = next;
    else
      updatesHead_ = next;
    delete e;
    e = next;
  }
  // The last kept entry becomes the tail; with none kept, the list is empty.
  updatesTail_ = kept;
}

void TMemData::RevertItem(TItemHeader* item) {
  switch (item->status) {
    case isModified: {
      TItemHeader* rollback = Rollback(item);
      // The item's own record resources are freed before the rollback bytes are copied over it,
      // and the rollback item then goes back to the store.
      FreeItemRecord(item);
      blocks_.CopyRecord(rollback, item);
      blocks_.ReturnItem(rollback);
      SetRollback(item, nullptr);
      item->status = isUnmodified;
      break;
    }
    case isInserted:
      // An inserted item is removed entirely, so its update result is not touched.
      FreeItemRecord(item);
      RemoveItem(item);
      return;
    case isDeleted:
      // A modified record deleted afterwards got its rollback copy back
      // already; one inserted and applied may still hold one.
      FreeRollback(item);
      item->status = isUnmodified;
      break;
    default:
      break;
  }
  item->updateResult = urNone;
}

void TMemData::RevertRecord() {
  TItemHeader* item = currentItem_;
  if (!item || item->status == isUnmodified) return;
  // The queue entry goes first, so the queue no longer refers to the reverted item, and a full
  // renumbering follows.
  RemoveUpdate(item);
  RevertItem(item);
  RenumberItems(nullptr, rmFull);
}

void TMemData::CancelUpdates() {
  TUpdateEntry* e = updatesHead_;
  // The queue is detached first, then every item is reverted and a single full renumbering
  // follows.
  updatesHead_ = updatesTail_ = nullptr;
  while (e) {
    TUpdateEntry* next = e->next;
    RevertItem(e->item);
    delete e;
    e = next;
  }
  RenumberItems(nullptr, rmFull);
}

}  // namespace calvora
