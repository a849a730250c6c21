// The item store in blocks and the item list of TMemData.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "dataaccess/storage/StorageErrors.h"
#include "tests/dataaccess/storage/MemDataFixture.h"

namespace calvora {
namespace {

// Counts the items on the manager's free list by following each header's next link from FirstFree.
int FreeCount(const TBlockManager& blocks) {
  int n = 0;
  for (TItemHeader* i = blocks.FirstFree(); i; i = i->next)
    ++n;
  return n;
}

// With a record size of 5, each block here holds ten items, so the first TakeItem creates one
// block and leaves 9 of its items free.
TEST(BlockManagerTest, BlockLifecycle) {
  TBlockManager blocks;
  blocks.SetRecordSize(5);
  TItemHeader* first = blocks.TakeItem();
  EXPECT_EQ(blocks.BlockCount(), 1);
  EXPECT_EQ(FreeCount(blocks), 9);
  // A freshly taken item is marked used and starts unmodified, with no update result and order 0.
  EXPECT_EQ(first->mark, TBlockManager::kUsedMark);
  EXPECT_EQ(first->status, isUnmodified);
  EXPECT_EQ(first->updateResult, urNone);
  EXPECT_EQ(static_cast<int>(first->order), 0);  // a packed field: read by value
  EXPECT_EQ(blocks.BlockOf(first)->usedItems, 1);
  EXPECT_EQ(blocks.BlockOf(first)->mark, TBlockManager::kFreeMark);

  std::vector<TItemHeader*> items{first};
  // Ten more items: items[0..9] use up the first block, so items[10] opens a second block whose
  // other 9 items are the free ones counted next.
  for (int i = 1; i < 11; ++i)
    items.push_back(blocks.TakeItem());
  EXPECT_EQ(blocks.BlockCount(), 2);  // the eleventh item needed a new block
  EXPECT_EQ(FreeCount(blocks), 9);
  TBlockHeader* second = blocks.BlockOf(items[10]);
  EXPECT_NE(second, blocks.BlockOf(first));
  EXPECT_EQ(blocks.FirstBlock(), second);  // newest first

  // Returning an item of a block with others in use keeps the block.
  blocks.ReturnItem(items[3]);
  // Returning an item marks it free and puts it at the front of the free list, so it is the first
  // one handed out again.
  EXPECT_EQ(items[3]->mark, TBlockManager::kFreeMark);
  EXPECT_EQ(blocks.FirstFree(), items[3]);
  EXPECT_EQ(blocks.BlockCount(), 2);
  // The last used item of a block takes the block and its free items along.
  blocks.ReturnItem(items[10]);
  // items[10] was the only used item of the second block, so that block goes and its 9 free items
  // leave the free list with it; only items[3] of the first block stays free.
  EXPECT_EQ(blocks.BlockCount(), 1);
  EXPECT_EQ(FreeCount(blocks), 1);
  for (TItemHeader* i = blocks.FirstFree(); i; i = i->next)
    EXPECT_EQ(blocks.BlockOf(i), blocks.BlockOf(first));
  // A returned item is handed out again.
  EXPECT_EQ(blocks.TakeItem(), items[3]);
  // Returning items[5] a second time throws EAssertionFailed.
  blocks.ReturnItem(items[5]);
  EXPECT_THROW(blocks.ReturnItem(items[5]), EAssertionFailed);  // returned twice
}

TEST(BlockManagerTest, BlockSizeAndRecordCopies) {
  TBlockManager blocks;
  blocks.SetRecordSize(7);
  TItemHeader* a = blocks.TakeItem();
  TItemHeader* b = blocks.TakeItem();
  // b was taken after a and lies just below it, because items of a block sit back to back, each a
  // header followed by its 7-byte record.
  EXPECT_EQ(reinterpret_cast<char*>(a) - reinterpret_cast<char*>(b),
            static_cast<long>(sizeof(TItemHeader) + 7));
  char rec[8] = "abcdefg";
  char out[8] = "1234567";
  // PutRecord, CopyRecord and GetRecord move the record bytes into, between and out of items. The
  // 8-byte buffers hold the 7 record bytes plus a terminator, so EXPECT_STREQ can compare them.
  blocks.PutRecord(a, rec);
  blocks.CopyRecord(a, b);
  blocks.GetRecord(b, out);
  EXPECT_STREQ(out, "abcdefg");
  // Clear drops every block at once, free list included.
  blocks.Clear();
  EXPECT_EQ(blocks.BlockCount(), 0);
  EXPECT_EQ(blocks.FirstFree(), nullptr);
}

using MemDataTest = MemDataFixture;

// With the fixture's record size, 25 fetched records span 3 blocks. Walking back from the end
// visits them from ID 25 down to ID 1, and RecordNumbers reports 1..25 in list order.
TEST_F(MemDataTest, FetchedRecordsWalkBothWays) {
  for (int i = 1; i <= 25; ++i)
    Fetch(i, "N" + std::to_string(i));
  EXPECT_EQ(data.RecordCount(), 25);
  EXPECT_EQ(data.Blocks().BlockCount(), 3);
  EXPECT_EQ(VisibleIds().size(), 25u);
  data.SetToEnd();
  std::vector<int> back;
  // GetPriorRecord with a null buffer only moves current. It returns false once no visible record
  // lies before it, which leaves Bof set.
  while (data.GetPriorRecord(nullptr))
    back.push_back(ItemId(data.CurrentItem()));
  EXPECT_EQ(back.front(), 25);
  EXPECT_EQ(back.back(), 1);
  EXPECT_TRUE(data.Bof());
  EXPECT_FALSE(data.GetPriorRecord(nullptr));  // nothing before the first
  EXPECT_EQ(RecordNumbers(), [] {
    std::vector<int> v;
    for (int i = 1; i <= 25; ++i)
      v.push_back(i);
    return v;
  }());
}

// On an empty list a forward read sets Eof, GoToRecordNo finds nothing and leaves current null,
// and GetRecord reports failure.
TEST_F(MemDataTest, EmptyListWalksNowhere) {
  data.SetToBegin();
  EXPECT_FALSE(data.GetNextRecord(buf.data()));
  EXPECT_TRUE(data.Eof());
  data.GoToRecordNo(1);
  EXPECT_EQ(data.CurrentItem(), nullptr);
  EXPECT_FALSE(data.GetRecord(buf.data()));
}

// Record 2 is current when the filter starts hiding it, so GetRecord reads the next visible
// record, ID 3, instead of the hidden one.
TEST_F(MemDataTest, ReadingHiddenCurrentMovesOn) {
  for (int i = 1; i <= 4; ++i)
    Fetch(i);
  data.GoToRecordNo(2);
  data.filterFunc = [this](const char* rec) {
    return data.GetFieldValue(Id(), rec).AsInteger() != 2;
  };
  ASSERT_TRUE(data.GetRecord(buf.data()));
  EXPECT_EQ(data.GetFieldValue(Id(), buf.data()).AsInteger(), 3);
  EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 3, 4}));
}

// The filter is set before fetching, so IDs 3, 6 and 9 are hidden as they arrive. The 7 visible
// ones are numbered 1..7, and record 5 is ID 7 (1, 2, 4, 5, 7).
TEST_F(MemDataTest, RowsFetchedUnderFilterAreNumberedWithoutGaps) {
  data.filterFunc = [this](const char* rec) {
    return data.GetFieldValue(Id(), rec).AsInteger() % 3 != 0;
  };
  for (int i = 1; i <= 10; ++i)
    Fetch(i);
  EXPECT_EQ(data.RecordCount(), 7);
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  data.GoToRecordNo(5);
  EXPECT_EQ(ItemId(data.CurrentItem()), 7);
}

TEST_F(MemDataTest, RowsFetchedAfterHiddenRecordsFollowOnWithoutGaps) {
  // Records at the end get hidden after they were numbered; the rows fetched
  // next must still follow the last visible record and be reachable by their
  // numbers.
  auto hideFour = [this] {
    data.filterFunc = [this](const char* rec) {
      return data.GetFieldValue(Id(), rec).AsInteger() != 4;
    };
  };
  // Each case fetches some rows, hides records at the end in its own way, then fetches more. The
  // checks are the visible IDs, the count, and that every number 1..n reaches the matching record.
  struct Case {
    const char* name;
    std::vector<int> fetchedBefore;
    std::function<void()> hide;
    std::vector<int> fetchedAfter;
    std::vector<int> visible;
  };
  const Case cases[] = {
      {"cached delete of the last",
       {1, 2, 3, 4},
       [this] {
         // Under cached updates the deleted ID 4 stays in the list as a deleted record but is not
         // visible, so 5 and 6 must follow ID 3.
         data.GoToRecordNo(4);
         data.DeleteRecord();
       },
       {5, 6},
       {1, 2, 3, 5, 6}},
      {"new filter hides the last",
       {1, 2, 3, 4},
       [&] {
         hideFour();
         data.FilterUpdated();
       },
       {5, 6},
       {1, 2, 3, 5, 6}},
      {"cached delete of the only one",
       {4},
       [this] {
         data.GoToRecordNo(1);
         data.DeleteRecord();
       },
       {5, 6},
       {5, 6}},
      {"insert after deleting the last",
       {1, 4},
       [this] {
         // Deleting ID 4, the last, makes ID 1 current. The insert then places 10 before 1, and
         // the row fetched afterwards, 5, follows at the end.
         data.GoToRecordNo(2);
         data.DeleteRecord();  // the record before becomes current
         data.InsertRecord(MakeRecord(10));
       },
       {5},
       {10, 1, 5}},
  };
  // Each case starts from an empty list: cached updates go off before ClearItems and the filter is
  // dropped, then cached updates go back on for the case.
  for (const Case& c : cases) {
    data.SetCachedUpdates(false);
    data.filterFunc = nullptr;
    data.ClearItems();
    data.SetCachedUpdates(true);
    for (int id : c.fetchedBefore)
      Fetch(id);
    c.hide();
    for (int id : c.fetchedAfter)
      Fetch(id);
    EXPECT_EQ(VisibleIds(), c.visible) << c.name;
    std::vector<int> numbers;
    for (size_t i = 1; i <= c.visible.size(); ++i)
      numbers.push_back(static_cast<int>(i));
    EXPECT_EQ(data.RecordCount(), static_cast<int>(c.visible.size())) << c.name;
    EXPECT_EQ(RecordNumbers(), numbers) << c.name;
    for (size_t i = 0; i < c.visible.size(); ++i) {
      data.GoToRecordNo(static_cast<int>(i + 1));
      ASSERT_NE(data.CurrentItem(), nullptr) << c.name;
      EXPECT_EQ(ItemId(data.CurrentItem()), c.visible[i]) << c.name << " " << i + 1;
    }
  }
  data.SetCachedUpdates(false);
}

// The filter ID < 100 hides IDs 500 and 200 and shows 50. Each case changes the six fetched
// records, then ID 7 is fetched and must become the last record with the next number.
TEST_F(MemDataTest, ChangesToHiddenRecordsKeepTheNumbering) {
  // Whatever the change, the visible records are numbered 1..n without gaps
  // and a row fetched afterwards follows on.
  // Inserts before record recNo, 0 for the start, -1 for the end.
  auto insert = [this](int recNo, int id) {
    if (recNo > 0) data.GoToRecordNo(recNo);
    if (recNo == 0) data.SetToBegin();
    if (recNo < 0) data.SetToEnd();
    data.InsertRecord(MakeRecord(id));
  };
  // edit copies the record at recNo, or the current one when recNo is 0, changes only its ID and
  // writes it back with UpdateRecord.
  auto edit = [this](int recNo, int newId) {
    if (recNo) data.GoToRecordNo(recNo);
    std::vector<char> rec(data.RecordSize());
    data.CopyRecord(data.CurrentItem()->Record(), rec.data());
    data.PutFieldValue(Id(), rec.data(), TVariant::Integer(newId));
    data.UpdateRecord(rec.data());
  };
  struct Case {
    const char* name;
    bool cached;
    std::function<void()> change;
    std::vector<int> visible;  // before the row fetched at the end
  };
  const Case cases[] = {
      {"insert hidden at record 2", false, [&] { insert(2, 500); }, {1, 2, 3, 4, 5, 6}},
      {"insert hidden at record 6", false, [&] { insert(6, 500); }, {1, 2, 3, 4, 5, 6}},
      {"insert hidden at the start", false, [&] { insert(0, 500); }, {1, 2, 3, 4, 5, 6}},
      {"append hidden", false, [&] { insert(-1, 500); }, {1, 2, 3, 4, 5, 6}},
      {"cached insert hidden at record 2", true, [&] { insert(2, 500); }, {1, 2, 3, 4, 5, 6}},
      {"edit hides record 2", false, [&] { edit(2, 200); }, {1, 3, 4, 5, 6}},
      {"edit hides record 5", true, [&] { edit(5, 200); }, {1, 2, 3, 4, 6}},
      {"edit shows a hidden record",
       false,
       [&] {
         insert(2, 500);  // hidden, and current
         // edit(0, 50) edits the current hidden 500 without moving, so it becomes a visible 50 in
         // its place right after ID 1.
         edit(0, 50);
       },
       {1, 50, 2, 3, 4, 5, 6}},
      {"cached delete of a record that stays visible",
       true,
       [this] {
         // With isDeleted among the visible statuses, a record deleted under cached updates still
         // counts. The visible list and its numbering stay as if nothing was deleted.
         data.SetVisibleStatuses({isUnmodified, isModified, isInserted, isDeleted});
         data.GoToRecordNo(3);
         data.DeleteRecord();
       },
       {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data.SetCachedUpdates(false);
    // Every case starts with the deleted status hidden again, since the last case adds it.
    data.SetVisibleStatuses({isUnmodified, isModified, isInserted});
    data.ClearItems();
    data.SetFilterText("ID < 100");
    data.FilterUpdated();
    for (int i = 1; i <= 6; ++i)
      Fetch(i);
    // Cached updates are switched only after the six rows are fetched, so the fetching is the same
    // in every case and only the change differs.
    data.SetCachedUpdates(c.cached);
    c.change();
    std::vector<int> visible = c.visible;
    Fetch(7);
    visible.push_back(7);
    EXPECT_EQ(VisibleIds(), visible);
    EXPECT_EQ(data.RecordCount(), static_cast<int>(visible.size()));
    std::vector<int> numbers;
    for (size_t i = 1; i <= visible.size(); ++i)
      numbers.push_back(static_cast<int>(i));
    EXPECT_EQ(RecordNumbers(), numbers);
    for (size_t i = 0; i < visible.size(); ++i) {
      data.GoToRecordNo(static_cast<int>(i + 1));
      TItemHeader* item = data.CurrentItem();
      EXPECT_EQ(item ? ItemId(item) : 0, visible[i]) << "record " << i + 1;
    }
  }
  data.SetCachedUpdates(false);
}

TEST_F(MemDataTest, DeleteMovesToNextRecordOrToTheOneBeforeAtTheEnd) {
  // With cached updates or without, the same record becomes current.
  struct Case {
    const char* name;
    std::vector<int> fetched;
    int hidden;  // ID hidden by the filter, 0 for none
    int deleteId;
    int current;  // 0: none
  };
  // In the last two cases the hidden ID matters. With 4 hidden, 3 is the end of the visible list,
  // so deleting it moves back to 2. With 3 hidden, deleting 2 skips 3 and lands on 4.
  const Case cases[] = {
      {"last", {1, 2, 3, 4}, 0, 4, 3},
      {"middle", {1, 2, 3, 4}, 0, 2, 3},
      {"first", {1, 2, 3, 4}, 0, 1, 2},
      {"only", {1}, 0, 1, 0},
      {"last visible, a hidden one after it", {1, 2, 3, 4}, 4, 3, 2},
      {"a hidden one after it, a visible one after that", {1, 2, 3, 4}, 3, 2, 4},
  };
  for (bool cached : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (cached ? ", cached" : ""));
      data.SetCachedUpdates(false);
      data.ClearItems();
      // The filter captures this case's hidden ID by value; 0 hides nothing because the IDs start
      // at 1.
      data.filterFunc = [this, hidden = c.hidden](const char* rec) {
        return data.GetFieldValue(Id(), rec).AsInteger() != hidden;
      };
      for (int id : c.fetched)
        Fetch(id);
      data.SetCachedUpdates(cached);
      // Going to the record by its number makes the delete start from the same current record in
      // both modes.
      data.GoToRecordNo(data.RecordNo(ItemById(c.deleteId)));
      data.DeleteRecord();
      if (c.current == 0) {
        EXPECT_EQ(data.CurrentItem(), nullptr);
        EXPECT_FALSE(data.GetRecord(buf.data()));
        continue;
      }
      TItemHeader* item = data.CurrentItem();
      EXPECT_EQ(item ? ItemId(item) : 0, c.current);
      EXPECT_TRUE(data.GetRecord(buf.data()) &&
                  data.GetFieldValue(Id(), buf.data()).AsInteger() == c.current);
      EXPECT_FALSE(data.Eof());
    }
  }
  data.SetCachedUpdates(false);
  data.filterFunc = nullptr;
}

// Order values stay consecutive after an insert, and only the shorter side of it is shifted.
// Before record 3, the two items in front move down to orders 0 and 1, the new one takes 2, and
// RecordNoOffset becomes 1, so record number = order + offset (2 + 1 = 3). Before record 9, the
// new item takes order 9, the two items behind it move up, and the offset stays 0.
TEST_F(MemDataTest, RenumberingAfterInsertWalksShorterHalf) {
  struct Case {
    int insertBefore;  // record number that becomes current before the insert
    std::vector<int> orders;
    int offset;
  };
  // 10 fetched records, then an insert: 11 items.
  const Case cases[] = {
      {3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1},
      {9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0},
  };
  for (const Case& c : cases) {
    data.ClearItems();
    for (int i = 1; i <= 10; ++i)
      Fetch(i);
    data.GoToRecordNo(c.insertBefore);
    data.InsertRecord(MakeRecord(100));
    std::vector<int> orders;
    for (TItemHeader* i = data.FirstItem(); i; i = i->next)
      orders.push_back(static_cast<int>(i->order));
    EXPECT_EQ(orders, c.orders) << c.insertBefore;
    EXPECT_EQ(data.RecordNoOffset(), c.offset) << c.insertBefore;
    EXPECT_EQ(data.RecordNo(data.CurrentItem()), c.insertBefore);
    EXPECT_EQ(ItemId(data.CurrentItem()), 100);
    EXPECT_EQ(data.RecordCount(), 11);
    EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  }
}

// Deleting IDs 2, 8 and 1 one by one leaves seven records renumbered 1..7.
TEST_F(MemDataTest, DeleteRenumbersAndMovesCurrent) {
  for (int i = 1; i <= 10; ++i)
    Fetch(i, "N");
  for (int target : {2, 8, 1}) {
    data.GoToRecordNo(data.RecordNo(ItemById(target)));
    data.DeleteRecord();
  }
  EXPECT_EQ(VisibleIds(), (std::vector<int>{3, 4, 5, 6, 7, 9, 10}));
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(data.RecordCount(), 7);
  // Deleting the last record moves current to the new last one.
  data.GoToRecordNo(7);
  data.DeleteRecord();
  EXPECT_EQ(ItemId(data.CurrentItem()), 9);
  // Deleting from the front until nothing is left: once the last item is gone, current is null,
  // Bof and Eof both hold, and every block has been released.
  while (data.FirstItem()) {
    data.SetCurrentItem(data.FirstItem());
    data.DeleteRecord();
  }
  EXPECT_EQ(data.CurrentItem(), nullptr);
  EXPECT_TRUE(data.Bof());
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(data.Blocks().BlockCount(), 0);
}

TEST_F(MemDataTest, InsertPlacesByPosition) {
  Fetch(1);
  Fetch(2);
  data.SetToBegin();
  data.InsertRecord(MakeRecord(10));  // before the first
  data.AppendRecord(MakeRecord(20));  // at the end
  // GoToRecordNo(3) on 10, 1, 2, 20 makes ID 2 current, so 30 goes in before it.
  data.GoToRecordNo(3);               // record 1... IDs: 10,1,2,20
  data.InsertRecord(MakeRecord(30));
  EXPECT_EQ(VisibleIds(), (std::vector<int>{10, 1, 30, 2, 20}));
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(data.RecordCount(), 5);
}

// An onInsert that throws leaves the list, the count and the current item as they were before
// InsertRecord.
TEST_F(MemDataTest, FailedInsertRestoresList) {
  Fetch(1);
  Fetch(2);
  data.GoToRecordNo(2);
  TItemHeader* before = data.CurrentItem();
  data.onInsert = [] { throw std::runtime_error("refused"); };
  char* rec = MakeRecord(99, "lost");
  EXPECT_THROW(data.InsertRecord(rec), std::runtime_error);
  data.FreeRecord(rec);  // still ours after a failure
  EXPECT_EQ(data.CurrentItem(), before);
  EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 2}));
  EXPECT_EQ(data.RecordCount(), 2);
}

// Thirty rows are fetched up front. onFetchMore adds five at a time up to ID 50, so going to 42 or
// 50 has to fetch until the record exists.
TEST_F(MemDataTest, GoToRecordNoFromEachStartAndFetchingMore) {
  for (int i = 1; i <= 30; ++i)
    Fetch(i);
  int fetched = 30;
  data.onFetchMore = [&] {
    if (fetched >= 50) return false;
    for (int k = 0; k < 5; ++k)
      Fetch(++fetched);
    return true;
  };
  for (int n : {1, 29, 15, 16, 2, 30, 42, 50, 3}) {
    data.GoToRecordNo(n);
    ASSERT_NE(data.CurrentItem(), nullptr);
    EXPECT_EQ(ItemId(data.CurrentItem()), n);
    EXPECT_FALSE(data.Bof());
    EXPECT_FALSE(data.Eof());
  }
  TItemHeader* current = data.CurrentItem();
  data.GoToRecordNo(51);  // not there: current stays
  EXPECT_EQ(data.CurrentItem(), current);
  // Numbers 0 and below are not records either and also leave current where it was.
  data.GoToRecordNo(0);
  data.GoToRecordNo(-3);
  EXPECT_EQ(data.CurrentItem(), current);
}

TEST_F(MemDataTest, ClearItemsFreesRecordsAndHeap) {
  for (int i = 1; i <= 12; ++i)
    Fetch(i, std::string(3000, 'x'));  // large heap buffers need a visit
  data.ClearItems();
  EXPECT_EQ(data.FirstItem(), nullptr);
  EXPECT_EQ(data.RecordCount(), 0);
  EXPECT_TRUE(data.StringHeap().Empty());
  Fetch(1, "again");
  EXPECT_EQ(VisibleIds(), (std::vector<int>{1}));
}

// Fields()[3] is the memo added after the fixture's fields. Once InitFields has laid it out, the
// fetched record carries a blob for it.
TEST_F(MemDataTest, NewLayoutFreesRecordsOfTheOldOne) {
  data.AddField("MEMO", dtMemo);  // not laid out yet: records ignore it
  data.InitFields();
  buf.assign(data.RecordSize(), 0);
  const TFieldDesc& memo = data.Fields()[3];
  data.InitRecord(buf.data());
  data.PutFieldValue(memo, buf.data(), TVariant::String("long text"));
  data.PutFieldValue(Name(), buf.data(), TVariant::String("n"));
  data.AddFetchedRecord(buf.data());
  data.AddField("EXTRA", dtExtString);
  // Adding EXTRA leaves the layout in use alone: LaidOutCount stays 4 until InitFields runs again.
  EXPECT_EQ(data.LaidOutCount(), 4);
  data.InitFields();  // frees the old records (blob included) by the old layout
  EXPECT_EQ(data.FirstItem(), nullptr);
  EXPECT_EQ(data.LaidOutCount(), 5);
  // The new layout has five fields, each with its own null byte after the data.
  EXPECT_EQ(data.RecordSize(), data.DataSize() + 5);
}

TEST_F(MemDataTest, DescriptorsDroppedBeforeANewLayout) {
  Fetch(1, "old");
  data.ClearItems();
  data.Fields().Clear();
  data.InitFields();  // clears again, under the old layout's count
  EXPECT_EQ(data.LaidOutCount(), 0);
  EXPECT_EQ(data.FirstItem(), nullptr);
}

// UpdateRecord takes a full edited copy of the current record; the changed name is then read from
// the item's own record.
TEST_F(MemDataTest, UpdateRecordReplacesValues) {
  Fetch(1, "old");
  data.GoToRecordNo(1);
  std::vector<char> edit(data.RecordSize());
  data.CopyRecord(data.CurrentItem()->Record(), edit.data());
  data.PutFieldValue(Name(), edit.data(), TVariant::String("new"));
  data.UpdateRecord(edit.data());
  EXPECT_EQ(data.GetFieldValue(Name(), data.CurrentItem()->Record()).Text(), "new");
}

}  // namespace
}  // namespace calvora

namespace calvora {
namespace {

// Rows arrive in blocks of 2 up to |total|, some of them hidden; a fetch
// after the end brings nothing.
class LazyFetchTest : public MemDataFixture {
 protected:
  // onFetchMore adds at most two rows per call, counts every call in fetches, and returns false
  // once total rows have arrived.
  void Source(int total) {
    data.onFetchMore = [this, total] {
      ++fetches;
      if (fetched >= total) return false;
      for (int k = 0; k < 2 && fetched < total; ++k)
        Fetch(++fetched);
      return true;
    };
  }
  int fetched = 0;
  int fetches = 0;
};

// VisibleIds walks forward and pulls rows whenever the items run out. The calls bring {1, 2}, {3,
// 4} and {5}, and a fourth call finds the end. ID 3 is hidden by the filter.
TEST_F(LazyFetchTest, WalkingForwardFetchesWhenTheItemsRunOut) {
  Source(5);
  data.filterFunc = [this](const char* rec) {
    return data.GetFieldValue(Id(), rec).AsInteger() != 3;
  };
  EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 2, 4, 5}));
  EXPECT_EQ(fetches, 4);  // three blocks and the one that found the end
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(ItemId(data.CurrentItem()), 5) << "the last record stays current";
  EXPECT_EQ(data.NextVisibleItem(data.LastItem()), nullptr);
  // Going back from 4 skips the hidden 3.
  EXPECT_EQ(ItemId(data.PriorVisibleItem(ItemById(4))), 2);
}

// onFetchMore claims more rows on every call but adds none; NextVisibleItem must stop after that
// first call.
TEST_F(LazyFetchTest, AFetchThatClaimsRowsButAddsNoneEndsTheWalk) {
  data.onFetchMore = [this] { return ++fetches < 100; };
  EXPECT_EQ(data.NextVisibleItem(nullptr), nullptr);
  EXPECT_EQ(fetches, 1);
}

// Prices by ID are 3, 1, 3, 2, 1. An ascending sort keeps equal prices in fetch order: 2 and 5,
// then 4, then 1 and 3. ID 3 stays current and is now record 5, the last item.
TEST_F(LazyFetchTest, SortingIsStableAndKeepsTheCurrentItem) {
  int prices[] = {3, 1, 3, 2, 1};
  for (int i = 0; i < 5; ++i)
    Fetch(i + 1, "", prices[i]);
  data.GoToItem(ItemById(3));
  data.SortItems([this](const char* a, const char* b) {
    return data.GetFieldValue(Price(), a).AsFloat() < data.GetFieldValue(Price(), b).AsFloat();
  });
  EXPECT_EQ(ItemId(data.CurrentItem()), 3);
  EXPECT_EQ(data.RecordNo(data.CurrentItem()), 5);
  EXPECT_EQ(VisibleIds(), (std::vector<int>{2, 5, 4, 1, 3}));
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(data.LastItem(), ItemById(3));
}

// Dropping the items before ID 4 keeps 4 and 5 under their old numbers 4 and 5 rather than
// renumbering them from 1.
TEST_F(LazyFetchTest, DroppingTheItemsBehindKeepsTheNumbersOfTheRest) {
  for (int i = 1; i <= 5; ++i)
    Fetch(i);
  data.DropItemsBefore(ItemById(4));
  EXPECT_EQ(VisibleIds(), (std::vector<int>{4, 5}));
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{4, 5}));
  EXPECT_EQ(data.Blocks().BlockCount(), 1);
}

// A bookmark id is made once per item and checked against the item it came from. After that item
// is deleted, or after ClearItems, BookmarkItem returns null, even when asked with the item that
// now holds ID 1.
TEST_F(LazyFetchTest, BookmarkIdsOutliveNeitherTheirItemNorAClear) {
  for (int i = 1; i <= 3; ++i)
    Fetch(i);
  TItemHeader* two = ItemById(2);
  uint64_t id = data.BookmarkId(two);
  EXPECT_EQ(data.BookmarkId(two), id) << "one id per item";
  EXPECT_NE(data.BookmarkId(ItemById(3)), id);
  EXPECT_EQ(data.BookmarkItem(two, id), two);
  data.GoToItem(two);
  data.DeleteRecord();
  Fetch(4);  // may take the freed item
  EXPECT_EQ(data.BookmarkItem(two, id), nullptr);
  TItemHeader* one = ItemById(1);
  uint64_t oneId = data.BookmarkId(one);
  data.ClearItems();
  Fetch(1);
  EXPECT_EQ(data.BookmarkItem(one, oneId), nullptr);
  EXPECT_EQ(data.BookmarkItem(ItemById(1), oneId), nullptr);
}

}  // namespace
}  // namespace calvora
