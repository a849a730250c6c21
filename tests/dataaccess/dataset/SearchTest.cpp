// Locate, find under the filter text, filtering and sorting.
#include "tests/dataaccess/dataset/DataSetTestSupport.h"

namespace calvora {
namespace {

// There are six rows of ID, NAME, CITY, PRICE. Row 4 has a null NAME and row 6 a null CITY.
// "Rossi" and "rossi" differ only in case, and rows 1 and 6 share price 10. Open in SetUp starts
// every test on record 1 with the first block fetched.
class SearchTest : public DataSetFixture {
 protected:
  void SetUp() override {
    records.rows = {Row(1, "Rossi", "Bolzano", 10),   Row(2, "rossi", "Merano", 20),
                    Row(3, "Bianchi", "Bolzano", 30), Row(4, nullptr, "Trento", 40),
                    Row(5, "Rossini", "Merano", 50),  Row(6, "Verdi", nullptr, 10)};
    ds.Open();
  }
};

// Each case starts on record 3, so a miss (which keeps id 3) can be told from a hit. Hits find the
// first match from the start: case-insensitive "ROSSI" gives 1, not 2. "Rossini2" is longer than
// any name and fails even as a partial key. A string "5" matches integer ID 5, a float 6 matches
// ID 6, and a null value matches a null field. Spaces around ';' are allowed. A count of names
// different from the count of values finds nothing.
TEST_F(SearchTest, Locate) {
  TVariant null;
  auto s = [](const char* t) { return TVariant::String(t); };
  struct Case {
    const char* fields;
    std::vector<TVariant> values;
    TLocateOptions options;
    int found;  // 0: not found
  } cases[] = {
      {"NAME", {s("rossi")}, 0, 2},
      {"NAME", {s("ROSSI")}, 0, 0},
      {"NAME", {s("ROSSI")}, loCaseInsensitive, 1},
      {"NAME", {s("Ross")}, 0, 0},
      {"NAME", {s("Ross")}, loPartialKey, 1},
      {"NAME", {s("rOSSIN")}, loPartialKey | loCaseInsensitive, 5},
      {"NAME", {s("Rossini2")}, loPartialKey, 0},
      {"NAME;CITY", {s("Rossini"), s("Merano")}, 0, 5},
      {"CITY ; NAME", {s("Bolzano"), s("Bianchi")}, 0, 3},
      {"NAME;CITY", {s("Rossi"), s("Merano")}, 0, 0},
      {"NAME", {null}, 0, 4},
      {"CITY", {null}, 0, 6},
      {"ID", {s("5")}, 0, 5},
      {"PRICE", {TVariant::Integer(30)}, 0, 3},
      {"ID", {TVariant::Float(6)}, 0, 6},
      {"NAME;CITY", {s("Rossi")}, 0, 0},  // more names than values
      {"NAME", {s("Rossi"), s("Bolzano")}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " #" + std::to_string(&c - cases));
    ds.SetRecNo(3);
    bool found = ds.Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.found != 0);
    EXPECT_EQ(Id(), found ? c.found : 3) << "no match keeps the position";
  }
}

TEST_F(SearchTest, LocateOneValueFetchesAsNeededAndNamesMustExist) {
  EXPECT_EQ(records.fetches, 1);
  // "Verdi" is row 6, beyond the block SetUp fetched. Locate has to fetch one more block to find
  // it.
  EXPECT_TRUE(ds.Locate("NAME", TVariant::String("Verdi")));
  EXPECT_EQ(records.fetches, 2);
  // An unknown field name is an error, not a miss, even when the values are null.
  try {
    ds.Locate("NAME;NOPE", std::vector<TVariant>{TVariant(), TVariant()});
    FAIL() << "no error";
  } catch (const EDAError& e) {
    EXPECT_STREQ(e.what(), "Field 'NOPE' not found");
  }
}

// The Find calls search with the filter text while Filtered is off. Merano is rows 2 and 5. A Find
// with no further match returns false and keeps the position.
TEST_F(SearchTest, FindUnderTheFilterTextWhileFilteringIsOff) {
  ds.SetFilter("CITY = 'Merano'");
  EXPECT_FALSE(ds.Filtered());
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(ds.FindNext());
  EXPECT_EQ(Id(), 5);
  EXPECT_FALSE(ds.FindNext());
  EXPECT_EQ(Id(), 5);
  EXPECT_TRUE(ds.FindPrior());
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(ds.FindLast());
  EXPECT_EQ(Id(), 5);
  EXPECT_EQ(ds.RecordCount(), 6) << "the filter hides nothing";
  ds.SetFilter("CITY = 'Roma'");
  EXPECT_FALSE(ds.FindFirst());
  EXPECT_EQ(Id(), 5);
  // A filter is not parsed when set on an unfiltered data set, so the bad text is stored and only
  // fails at FindFirst.
  ds.SetFilter("CITY = ");
  EXPECT_THROW(ds.FindFirst(), EDAError);
  EXPECT_EQ(ds.Filter(), "CITY = ") << "a closed filter is not parsed when set";
}

// Filter text and handler both apply. Bolzano is rows 1 (price 10) and 3 (price 30), and the
// handler drops row 1. The handler runs in dsFilter state, which is restored to dsBrowse
// afterwards.
TEST_F(SearchTest, FindHonoursOnFilterRecord) {
  ds.SetFilter("CITY = 'Bolzano'");
  ds.OnFilterRecord = [](TDataSet& d, bool& accept) {
    EXPECT_EQ(d.State(), dsFilter);
    accept = d.FieldByName("PRICE").AsFloat() > 15;
  };
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(ds.State(), dsBrowse);
}

// 'Ross*' is a wildcard that matches "Rossi" and "Rossini" but not lower-case "rossi". With
// foNoPartialCompare the '*' is literal and nothing matches. Case-insensitive 'ROSSI' has no
// wildcard, so Rossini is out. The range 20 ≤ price < 50 keeps 2, 3 and 4. Count and emptiness
// follow the filter.
TEST_F(SearchTest, FilterAndFiltered) {
  struct Case {
    const char* filter;
    TFilterOptions options;
    std::vector<int> ids;
  } cases[] = {
      {"CITY = 'Bolzano'", 0, {1, 3}},
      {"NAME = 'Ross*'", 0, {1, 5}},
      {"NAME = 'Ross*'", foNoPartialCompare, {}},
      {"NAME = 'ROSSI'", foCaseInsensitive, {1, 2}},
      {"PRICE >= 20 AND PRICE < 50", 0, {2, 3, 4}},
      {"NAME = NULL", 0, {4}},
      {"", 0, {1, 2, 3, 4, 5, 6}},
  };
  ds.SetFiltered(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    ds.SetFilterOptions(c.options);
    ds.SetFilter(c.filter);
    EXPECT_EQ(Ids(), c.ids);
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.ids.size()));
    EXPECT_EQ(ds.IsEmpty(), c.ids.empty());
  }
  ds.SetFilter("CITY = 'Merano'");
  // On the Merano filter, record 2 is id 5. Turning filtering off must move back to the first
  // record.
  ds.SetRecNo(2);
  ds.SetFiltered(false);
  EXPECT_EQ(ds.RecordCount(), 6);
  EXPECT_TRUE(ds.Bof()) << "a change of filtering goes to the first record";
}

// While filtering is on, SetFilter parses at once. On a parse error both the text and the visible
// rows stay as before.
TEST_F(SearchTest, AFilterThatDoesNotParseKeepsTheOldOne) {
  ds.SetFilter("CITY = 'Merano'");
  ds.SetFiltered(true);
  EXPECT_THROW(ds.SetFilter("CITY = 'Merano' )"), EDAError);
  EXPECT_EQ(ds.Filter(), "CITY = 'Merano'");
  EXPECT_EQ(Ids(), (std::vector<int>{2, 5}));
}

// The handler alone keeps even ids. Adding PRICE > 15 drops id 6 (price 10), leaving 2 and 4.
TEST_F(SearchTest, OnFilterRecordHidesRecordsWhileFiltered) {
  ds.OnFilterRecord = [](TDataSet& d, bool& accept) {
    accept = d.FieldByName("ID").AsInteger() % 2 == 0;
  };
  EXPECT_EQ(ds.RecordCount(), 6) << "only while Filtered is on";
  ds.SetFiltered(true);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 4, 6}));
  ds.SetFilter("PRICE > 15");  // both apply
  EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));
  EXPECT_EQ(ds.RecNo(), 2);
}

// The cases run in sequence and sorting is stable against the previous order. After "CITY; PRICE
// DESC" puts 6 before 1, "PRICE" keeps 6 before 1 on their equal 10, and "" leaves that order as
// it is. Plain NAME orders by bytes, so "Verdi" sorts before "rossi".
TEST_F(SearchTest, SortingByFields) {
  struct Case {
    const char* names;
    std::vector<int> ids;
  } cases[] = {
      {"NAME", {4, 3, 1, 5, 6, 2}},       // null first, then bytes: upper case before lower
      {"NAME CIS", {4, 3, 1, 2, 5, 6}},   // Rossi and rossi equal: they keep their order
      {"NAME DESC", {4, 2, 6, 5, 1, 3}},  // nulls first in either direction
      {"CITY; PRICE DESC", {6, 3, 1, 5, 2, 4}},
      {"PRICE", {6, 1, 2, 3, 4, 5}},  // equal prices keep the order they had
      {"", {6, 1, 2, 3, 4, 5}},       // no order: as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    ds.SetIndexFieldNames(c.names);
    EXPECT_EQ(Ids(), c.ids);
  }
  // A bad name must throw and leave the index names as they were, the empty string of the last
  // case.
  EXPECT_THROW(ds.SetIndexFieldNames("NOPE"), EDAError);
  EXPECT_EQ(ds.IndexFieldNames(), "");
}

// At open, equal prices 10 keep file order 1 then 6. After refresh, new row 7 (45) sorts between 5
// (50) and 4 (40).
TEST_F(SearchTest, OrderSetBeforeOpenAppliesAtOpenAndAfterRefresh) {
  ds.Close();
  ds.SetIndexFieldNames("PRICE DESC");
  ds.Open();
  EXPECT_EQ(Ids(), (std::vector<int>{5, 4, 3, 2, 1, 6}));
  records.rows.push_back(Row(7, "Neri", "Bolzano", 45));
  ds.Refresh();
  EXPECT_EQ(Ids(), (std::vector<int>{5, 7, 4, 3, 2, 1, 6}));
}

// SetKey switches to dsSetKey, and field assignments then fill the search key rather than the
// record. Merano with price 50 is row 5. GotoKey returns to dsBrowse, and a key with no match
// leaves the position.
TEST_F(SearchTest, SetKeyAndGotoKey) {
  ds.SetKey();
  EXPECT_EQ(ds.State(), dsSetKey);
  ds.FieldByName("CITY").SetAsString("Merano");
  ds.FieldByName("PRICE").SetAsFloat(50);
  EXPECT_TRUE(ds.GotoKey());
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(Id(), 5);
  ds.SetKey();
  ds.FieldByName("NAME").SetAsString("Nobody");
  EXPECT_FALSE(ds.GotoKey());
  EXPECT_EQ(Id(), 5);
}

}  // namespace
}  // namespace calvora
