// Moving through a data set whose rows arrive in blocks, record numbers,
// bookmarks, refresh and forward-only reading.
#include "tests/dataaccess/dataset/DataSetTestSupport.h"

namespace calvora {
namespace {

using NavigationTest = DataSetFixture;

// An empty open data set is at Bof and Eof at once, with record number and count 0. Next, Last and
// Prior neither throw nor clear either flag, and a field reads as null with empty display text.
TEST_F(NavigationTest, EmptyDataSetIsAtBothEnds) {
  ds.Open();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 0);
  EXPECT_EQ(ds.RecordCount(), 0);
  ds.Next();
  ds.Last();
  ds.Prior();
  EXPECT_TRUE(ds.Bof() && ds.Eof());
  EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
  EXPECT_EQ(ds.FieldByName("NAME").DisplayText(), "");
}

// Open fetches one block (rows 1 to 3). MoveBy(2) from row 1 lands on row 3, still in that block,
// so no fetch. Row 4 needs block two. Counting needs block three (rows 7 and 8), which makes 3
// fetches.
TEST_F(NavigationTest, RowsArriveOnlyAsNavigationNeedsThem) {
  Fill(8);  // blocks of 3: 3, 3, 2
  ds.Open();
  EXPECT_EQ(records.fetches, 1);
  EXPECT_EQ(Id(), 1);
  ds.MoveBy(2);
  EXPECT_EQ(records.fetches, 1);
  ds.Next();  // the fourth row is in the second block
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(records.fetches, 2);
  EXPECT_EQ(ds.RecordCount(), 8);  // counting fetches the rest
  EXPECT_EQ(records.fetches, 3);
  EXPECT_EQ(Id(), 4);  // and stays where it was
}

// Prior on the first record leaves Bof set and the record unchanged, just as Next past the last
// leaves Eof set. Any move that succeeds clears the flag it moved away from.
TEST_F(NavigationTest, EndsOfTheData) {
  Fill(5);
  ds.Open();
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(Id(), 1);
  ds.Next();
  EXPECT_FALSE(ds.Bof());
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(Id(), 5);
  ds.Next();  // nothing after the last record: Eof, the record stays
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(Id(), 5);
  ds.Prior();
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(Id(), 4);
  ds.First();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// The cases run in sequence from the same position, so each starts where the last one stopped. +2
// goes 1→3. +10 can only go 3→5, so it returns 2. -3 goes 5→2. -5 can only go 2→1, so it returns
// -1. 0 stays on 1.
TEST_F(NavigationTest, MoveByStopsAtTheEndsAndTellsHowFar) {
  Fill(5);
  ds.Open();
  struct Case {
    int distance, moved, id;
  } cases[] = {{2, 2, 3}, {10, 2, 5}, {-3, -3, 2}, {-5, -1, 1}, {0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(ds.MoveBy(c.distance), c.moved);
    EXPECT_EQ(Id(), c.id);
  }
}

// SetRecNo(7) must fetch past the first block to reach row 7. Numbers outside 1..10 are ignored
// rather than clamped.
TEST_F(NavigationTest, RecNoGetAndSet) {
  Fill(10);
  ds.Open();
  EXPECT_EQ(ds.RecNo(), 1);
  ds.SetRecNo(7);  // beyond the rows fetched so far
  EXPECT_EQ(Id(), 7);
  EXPECT_EQ(ds.RecNo(), 7);
  ds.SetRecNo(2);
  EXPECT_EQ(Id(), 2);
  ds.SetRecNo(11);  // no such record: the position stays
  EXPECT_EQ(Id(), 2);
  ds.SetRecNo(0);
  EXPECT_EQ(Id(), 2);
}

// Bookmarks compare by record order. Once records 3 and 1 are deleted, the remaining ids are 2, 4,
// 5, 6, so record 4's bookmark still resolves, now at record number 2.
TEST_F(NavigationTest, BookmarksSurviveDeletesOfOtherRecords) {
  Fill(6);
  ds.Open();
  ds.SetRecNo(4);
  TBookmark four = ds.GetBookmark();
  ds.SetRecNo(2);
  TBookmark two = ds.GetBookmark();
  EXPECT_LT(ds.CompareBookmarks(two, four), 0);
  EXPECT_GT(ds.CompareBookmarks(four, two), 0);
  EXPECT_EQ(ds.CompareBookmarks(four, four), 0);
  ds.SetRecNo(3);
  ds.Delete();
  ds.First();
  ds.Delete();  // records 1 and 3 gone
  ASSERT_TRUE(ds.BookmarkValid(four));
  ds.GotoBookmark(four);
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(ds.RecNo(), 2);
  // Deleting record 2 moves the cursor to record 4. The failed goto on the dead bookmark must
  // leave it there.
  ds.GotoBookmark(two);
  ds.Delete();
  EXPECT_FALSE(ds.BookmarkValid(two));
  EXPECT_THROW(ds.GotoBookmark(two), EDAError);
  EXPECT_EQ(Id(), 4);                            // a failed goto leaves the position
  EXPECT_LT(ds.CompareBookmarks(two, four), 0);  // the invalid one sorts first
}

// The record is deleted and a new one is stored, possibly in the same slot. The old bookmark must
// not resolve to the new record.
TEST_F(NavigationTest, ABookmarkOfADeletedRecordStaysInvalidWhenItsPlaceIsReused) {
  Fill(3);
  ds.Open();
  TBookmark first = ds.GetBookmark();
  ds.Delete();
  ds.Insert();  // the store may hand the freed item out again
  ds.FieldByName("ID").SetAsInteger(9);
  ds.Post();
  EXPECT_FALSE(ds.BookmarkValid(first));
}

// After the server loses row 1, refresh keeps record number 5, which now holds id 6. Both refresh
// events see RecNo 5.
TEST_F(NavigationTest, RefreshRefetchesAndKeepsTheRecordNumber) {
  Fill(6);
  ds.Open();
  ds.SetRecNo(5);
  TBookmark before = ds.GetBookmark();
  records.rows.erase(records.rows.begin());  // the server lost row 1
  int fetches = records.fetches;
  std::string events;
  ds.BeforeRefresh = [&](TDataSet& d) { events += "before " + std::to_string(d.RecNo()) + " "; };
  ds.AfterRefresh = [&](TDataSet& d) { events += "after " + std::to_string(d.RecNo()); };
  ds.Refresh();
  EXPECT_EQ(events, "before 5 after 5");
  EXPECT_GT(records.fetches, fetches);
  EXPECT_EQ(ds.RecNo(), 5);
  EXPECT_EQ(Id(), 6);
  EXPECT_FALSE(ds.BookmarkValid(before));  // its record went with the refetch
  // Only ids 2 and 3 remain. The record number 5 is clamped to the last record, so RecNo becomes 2
  // and Eof stays false.
  records.rows.resize(2);
  ds.Refresh();  // fewer records than the number: the last one
  EXPECT_EQ(Id(), 3);
  EXPECT_TRUE(ds.Eof() == false && ds.RecNo() == 2);
}

// Each handler records a marked name ("?") if Active is wrong at that moment. The list then shows
// both the order of the events and the state during each. A bookmark taken before Close stays
// invalid even after the same rows return.
TEST_F(NavigationTest, BookmarksAndEventsOfCloseAndOpen) {
  Fill(2);
  std::vector<std::string> events;
  ds.BeforeOpen = [&](TDataSet& d) { events.push_back(d.Active() ? "BeforeOpen?" : "BeforeOpen"); };
  ds.AfterOpen = [&](TDataSet& d) { events.push_back(d.Active() ? "AfterOpen" : "AfterOpen?"); };
  ds.BeforeClose = [&](TDataSet&) { events.push_back("BeforeClose"); };
  ds.AfterClose = [&](TDataSet& d) { events.push_back(d.Active() ? "AfterClose?" : "AfterClose"); };
  ds.SetActive(true);
  TBookmark b = ds.GetBookmark();
  ds.Close();
  EXPECT_FALSE(ds.BookmarkValid(b));
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_THROW(ds.First(), EDAError);
  ds.Open();  // the rows come again
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
  EXPECT_FALSE(ds.BookmarkValid(b));
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeClose",
                                              "AfterClose", "BeforeOpen", "AfterOpen"}));
}

// The filter is parsed at Open. A parse error must leave the data set inactive with no fields, and
// a corrected filter opens normally.
TEST_F(NavigationTest, AFailedOpenLeavesTheDataSetClosed) {
  Fill(2);
  ds.SetFilter("ID = ");  // does not parse
  ds.SetFiltered(true);
  EXPECT_THROW(ds.Open(), EDAError);
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.FieldCount(), 0);
  ds.SetFilter("ID = 2");
  ds.Open();
  EXPECT_EQ(Ids(), (std::vector<int>{2}));
}

// Reading forward only, RecNo must still count rows, and no more than one block may be held at a
// time. RecordCount still reaches 10.
TEST_F(NavigationTest, UniDirectionalReadsForwardKeepingOneBlock) {
  Fill(10);
  ds.SetUniDirectional(true);
  ds.Open();
  std::vector<int> ids;
  int mostHeld = 0;
  for (; !ds.Eof(); ds.Next()) {
    ids.push_back(Id());
    EXPECT_EQ(ds.RecNo(), Id());
    mostHeld = std::max(mostHeld, Held());
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_LE(mostHeld, records.blockSize);
  EXPECT_EQ(ds.RecordCount(), 10);
  const char* kMessage = "Operation not allowed on a unidirectional dataset";
  // Every backward or random-access operation must fail with the same message.
  for (auto op : std::vector<std::function<void()>>{
           [&] { ds.Prior(); }, [&] { ds.First(); }, [&] { ds.GetBookmark(); },
           [&] { ds.Locate("ID", TVariant::Integer(1)); }, [&] { ds.SetRecNo(1); }}) {
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const EDAError& e) {
      EXPECT_STREQ(e.what(), kMessage);
    }
  }
  EXPECT_THROW(ds.Edit(), EDAError);
  ds.Close();
  ds.Open();
  // The flag may only be changed while closed, so changing it after reopening must throw.
  EXPECT_THROW(ds.SetUniDirectional(false), EDAError) << "only while closed";
}

// With FetchAll set, Open must bring all 8 rows at once, even though they would otherwise arrive
// in blocks of 3.
TEST_F(NavigationTest, FetchAllBringsEveryRowAtOpen) {
  Fill(8);
  ds.SetFetchAll(true);
  ds.Open();
  EXPECT_EQ(Held(), 8);
}

}  // namespace
}  // namespace calvora

namespace calvora {
namespace {

// The chained assignment gives the same counting handler to BeforeClose, AfterClose and
// BeforeCancel. Destroying the data set while it is open and inserting must call none of them.
TEST(DataSetLifetimeTest, DestroyingAnOpenDataSetRunsNoEvents) {
  int events = 0;
  {
    TMemDataSet ds;
    ds.Data().AddField("A", dtInteger);
    ds.Open();
    ds.Insert();
    ds.BeforeClose = ds.AfterClose = ds.BeforeCancel = [&](TDataSet&) { ++events; };
  }  // the handlers' objects may be gone by now
  EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace calvora
