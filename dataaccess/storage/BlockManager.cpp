/*
 * Allocates item blocks with malloc and finds items by arithmetic: an item sits at its slot times
 * the item size past the block header, and BlockOf goes the other way. That is why the record size
 * is fixed while blocks exist. Free items form one doubly linked list across all blocks. TakeItem
 * pops its head and ReturnItem pushes onto it, while each block counts its items in use and is
 * freed when the last one comes back.
 */
#include "dataaccess/storage/BlockManager.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dataaccess/storage/StorageErrors.h"

namespace calvora {

namespace {
constexpr const char* kModule = "MemData";
}

TBlockManager::~TBlockManager() {
  Clear();
}

void TBlockManager::SetRecordSize(uint32_t size) {
  if (size == recordSize_) return;
  StorageAssert(firstBlock_ == nullptr, kModule);
  recordSize_ = size;
}

TItemHeader* TBlockManager::ItemAt(TBlockHeader* block, uint16_t index) const {
  // Example with 8-byte pointers: the packed header takes 25 bytes, so a 20-byte record gives an
  // item size of 45, and slot 3 starts 135 bytes after the block header.
  return reinterpret_cast<TItemHeader*>(reinterpret_cast<char*>(block + 1) +
                                        static_cast<size_t>(index) * ItemSize());
}

TBlockHeader* TBlockManager::BlockOf(TItemHeader* item) const {
  return reinterpret_cast<TBlockHeader*>(reinterpret_cast<char*>(item) -
                                         static_cast<size_t>(item->slot) * ItemSize()) -
         1;
}

TBlockHeader* TBlockManager::NewBlock(uint16_t n) {
  size_t bytes = sizeof(TBlockHeader) + static_cast<size_t>(n) * ItemSize();
  auto* block = static_cast<TBlockHeader*>(std::malloc(bytes));
  if (!block) throw std::bad_alloc();
  block->itemCount = n;
  // All items count as in use until RefillFreeItems puts them on the free list and sets the count
  // to 0. Item marks are not set here.
  block->usedItems = n;
  block->mark = kFreeMark;
  block->prev = nullptr;
  block->next = firstBlock_;
  if (firstBlock_) firstBlock_->prev = block;
  firstBlock_ = block;
  for (uint16_t i = 0; i < n; ++i)
    ItemAt(block, i)->slot = i;
  return block;
}

void TBlockManager::DropBlock(TBlockHeader* block) {
  if (block->prev)
    block->prev->next = block->next;
  else
    firstBlock_ = block->next;
  if (block->next) block->next->prev = block->prev;
  // Freeing does not take the block's items off the free list: ReturnItem unlinks them first, and
  // Clear empties the list afterwards.
  StorageAssert(block->mark == kFreeMark, kModule);
  std::free(block);
}

void TBlockManager::Clear() {
  while (firstBlock_)
    DropBlock(firstBlock_);
  firstFree_ = nullptr;
}

int TBlockManager::BlockCount() const {
  int n = 0;
  for (TBlockHeader* b = firstBlock_; b; b = b->next)
    ++n;
  return n;
}

void TBlockManager::RefillFreeItems() {
  TBlockHeader* block = NewBlock(defaultItemCount_);
  // Each item is pushed at the head, so the highest slot is taken first.
  for (uint16_t i = 0; i < block->itemCount; ++i) {
    TItemHeader* item = ItemAt(block, i);
    item->mark = kFreeMark;
    item->prev = nullptr;
    item->next = firstFree_;
    if (firstFree_) firstFree_->prev = item;
    firstFree_ = item;
  }
  block->usedItems = 0;
}

void TBlockManager::UnlinkFree(TItemHeader* item) {
  if (item->prev)
    item->prev->next = item->next;
  else
    firstFree_ = item->next;
  if (item->next) item->next->prev = item->prev;
}

TItemHeader* TBlockManager::TakeItem() {
  if (!firstFree_) RefillFreeItems();
  TItemHeader* item = firstFree_;
  StorageAssert(item->mark == kFreeMark, kModule);
  item->mark = kUsedMark;
  UnlinkFree(item);
  item->prev = item->next = nullptr;
  item->status = isUnmodified;
  item->updateResult = urNone;
  item->order = 0;
  ++BlockOf(item)->usedItems;
  return item;
}

void TBlockManager::ReturnItem(TItemHeader* item) {
  StorageAssert(item->mark == kUsedMark, kModule);
  item->mark = kFreeMark;
  TBlockHeader* block = BlockOf(item);
  // While other items of the block are in use, this one just joins the head of the free list.
  if (block->usedItems > 1) {
    item->prev = nullptr;
    item->next = firstFree_;
    if (firstFree_) firstFree_->prev = item;
    firstFree_ = item;
    --block->usedItems;
    return;
  }
  // For the last item in use, every other item of the block is on the free list and is unlinked
  // before the block is freed; the item itself was not on the list. So a fresh block whose one
  // taken item comes back is freed at once.
  for (uint16_t i = 0; i < block->itemCount; ++i) {
    TItemHeader* other = ItemAt(block, i);
    if (other == item) continue;
    StorageAssert(other->mark == kFreeMark, kModule);
    UnlinkFree(other);
  }
  DropBlock(block);
}

void TBlockManager::PutRecord(TItemHeader* item, const char* rec) const {
  std::memcpy(item->Record(), rec, recordSize_);
}

void TBlockManager::GetRecord(const TItemHeader* item, char* rec) const {
  std::memcpy(rec, item->Record(), recordSize_);
}

void TBlockManager::CopyRecord(const TItemHeader* from, TItemHeader* to) const {
  std::memcpy(to->Record(), from->Record(), recordSize_);
}

}  // namespace calvora
