// TBlockManager: the store of items (one record in memory each). Items are
// allocated in blocks of 10 and recycled through a free list, so that
// fetching rows does not call the system allocator once per row; a block goes
// back to the system as soon as none of its items is in use. Used by one
// thread at a time.
//
// Layout of a block (allocated as one piece):
//   TBlockHeader                          the header below
//   itemCount x (TItemHeader + record)    items, each followed by its record
// An item finds its block from its slot number and the store's item size, so
// the record size of a store may only change while it holds no block. The
// rollback copy of an item changed under cached updates is kept by TMemData
// beside the items: few records have one, and every byte of the header
// counts a million times.
#pragma once

#include <cstdint>

namespace calvora {

#pragma pack(push, 1)
// Header of an item; the record buffer follows it directly. Packed, so its
// fields may sit at any address: read them by value, never bind a reference.
struct TItemHeader {
  TItemHeader* prev;     // previous item in its list (item list or free list)
  TItemHeader* next;     // next item in its list
  int32_t order;         // order number among the visible items
  uint16_t slot;         // index of the item in its block
  uint8_t status;        // 0 unchanged, 1 modified, 2 inserted, 3 deleted
  uint8_t updateResult;  // 5 none, 4 applied, 3 apply again, or the apply step's own
  uint8_t mark;          // 0xDD while free, 0xEE while in use

  char* Record() { return reinterpret_cast<char*>(this + 1); }
  const char* Record() const { return reinterpret_cast<const char*>(this + 1); }
};
#pragma pack(pop)

struct TBlockHeader {
  uint16_t itemCount;  // items in the block
  uint16_t usedItems;  // items of the block now in use
  TBlockHeader* prev;  // newer block
  TBlockHeader* next;  // older block
  uint8_t mark;        // 0xDD
};

// Item statuses and update results.
constexpr uint8_t isUnmodified = 0;
constexpr uint8_t isModified = 1;
constexpr uint8_t isInserted = 2;
constexpr uint8_t isDeleted = 3;
constexpr uint8_t urApplied = 4;
constexpr uint8_t urRetry = 3;
constexpr uint8_t urNone = 5;

class TBlockManager {
 public:
  static constexpr uint8_t kFreeMark = 0xDD;
  static constexpr uint8_t kUsedMark = 0xEE;
  static constexpr uint16_t kDefaultItemCount = 10;

  TBlockManager() = default;
  ~TBlockManager();
  TBlockManager(const TBlockManager&) = delete;
  TBlockManager& operator=(const TBlockManager&) = delete;

  uint32_t RecordSize() const { return recordSize_; }
  // Only while the store holds no block.
  void SetRecordSize(uint32_t size);
  uint16_t DefaultItemCount() const { return defaultItemCount_; }
  void SetDefaultItemCount(uint16_t n) { defaultItemCount_ = n > 0 ? n : 1; }

  // A block of n items, all counted as used, linked in as the newest block.
  TBlockHeader* NewBlock(uint16_t n);
  // Unlinks and frees a block.
  void DropBlock(TBlockHeader* block);
  // Drops every block and empties the free list.
  void Clear();
  // A new block whose items all go to the free list.
  void RefillFreeItems();

  // A free item, marked in use, with status 0, update result 5 and order 0.
  // Its record is not initialised.
  TItemHeader* TakeItem();
  // Gives an item back; its block goes when this was its last item in use.
  void ReturnItem(TItemHeader* item);

  TBlockHeader* BlockOf(TItemHeader* item) const;
  TItemHeader* ItemAt(TBlockHeader* block, uint16_t index) const;

  // Record copies move exactly RecordSize() bytes.
  void PutRecord(TItemHeader* item, const char* rec) const;
  void GetRecord(const TItemHeader* item, char* rec) const;
  void CopyRecord(const TItemHeader* from, TItemHeader* to) const;

  TBlockHeader* FirstBlock() const { return firstBlock_; }
  TItemHeader* FirstFree() const { return firstFree_; }
  int BlockCount() const;

 private:
  uint32_t ItemSize() const { return sizeof(TItemHeader) + recordSize_; }
  void UnlinkFree(TItemHeader* item);

  TItemHeader* firstFree_ = nullptr;
  TBlockHeader* firstBlock_ = nullptr;  // newest block
  uint32_t recordSize_ = 0;
  uint16_t defaultItemCount_ = kDefaultItemCount;
};

}  // namespace calvora
