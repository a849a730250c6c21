// Changing records: states, events in order, field checks, and cached
// updates through the data set.
#include "tests/dataaccess/dataset/DataSetTestSupport.h"

namespace calvora {
namespace {

// Each test gets four rows, every listed data set event appending its own name to `events`, and an
// open data set on record 1.
class EditTest : public DataSetFixture {
 protected:
  void SetUp() override {
    Fill(4);
    for (auto [event, name] : std::vector<std::pair<TDataSetNotifyEvent*, const char*>>{
             {&ds.BeforeEdit, "BeforeEdit"},
             {&ds.AfterEdit, "AfterEdit"},
             {&ds.BeforeInsert, "BeforeInsert"},
             {&ds.AfterInsert, "AfterInsert"},
             {&ds.OnNewRecord, "OnNewRecord"},
             {&ds.BeforePost, "BeforePost"},
             {&ds.AfterPost, "AfterPost"},
             {&ds.BeforeCancel, "BeforeCancel"},
             {&ds.AfterCancel, "AfterCancel"},
             {&ds.BeforeDelete, "BeforeDelete"},
             {&ds.AfterDelete, "AfterDelete"},
             {&ds.BeforeScroll, "BeforeScroll"},
             {&ds.AfterScroll, "AfterScroll"},
         })
      *event = [this, name = std::string(name)](TDataSet&) { events.push_back(name); };
    ds.Open();
  }

  // Walks every visible record from the first, appending NAME and a space. A record without a name
  // therefore shows as a doubled space, and the walk leaves the data set at Eof.
  std::string Names() {
    std::string names;
    for (ds.First(); !ds.Eof(); ds.Next())
      names += ds.FieldByName("NAME").AsString() + " ";
    return names;
  }

  std::vector<std::string> events;
};

// The cases share one data set. The first NAME becomes X, and the inserted record is cancelled.
// The appended ID 5 is posted and then deleted, which scrolls and so adds BeforeScroll and
// AfterScroll. The Y then lands on N4, where that delete left the cursor. Hence X N2 N3 Y at the
// end.
TEST_F(EditTest, OperationsRunTheirEventsInOrder) {
  struct Case {
    const char* what;
    std::function<void(TDataSet&)> run;
    std::vector<std::string> events;
    TDataSetState state;
  } cases[] = {
      {"edit", [](TDataSet& d) { d.Edit(); }, {"BeforeEdit", "AfterEdit"}, dsEdit},
      {"post",
       [](TDataSet& d) {
         d.FieldByName("NAME").SetAsString("X");
         d.Post();
       },
       {"BeforePost", "AfterPost"},
       dsBrowse},
      {"insert",
       [](TDataSet& d) { d.Insert(); },
       {"BeforeInsert", "OnNewRecord", "AfterInsert"},
       dsInsert},
      {"cancel", [](TDataSet& d) { d.Cancel(); }, {"BeforeCancel", "AfterCancel"}, dsBrowse},
      {"append",
       [](TDataSet& d) { d.Append(); },
       {"BeforeInsert", "OnNewRecord", "AfterInsert"},
       dsInsert},
      {"post new",
       [](TDataSet& d) {
         d.FieldByName("ID").SetAsInteger(5);
         d.Post();
       },
       {"BeforePost", "AfterPost"},
       dsBrowse},
      {"delete",
       [](TDataSet& d) { d.Delete(); },
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"},
       dsBrowse},
      {"move while editing posts",
       [](TDataSet& d) {
         d.Edit();
         d.FieldByName("NAME").SetAsString("Y");
         d.First();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"},
       dsBrowse},
      {"move after an unchanged edit cancels",
       [](TDataSet& d) {
         d.Edit();
         // The Edit changed nothing, so moving away cancels instead of posting.
         d.Next();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"},
       dsBrowse},
      {"delete while inserting cancels",
       [](TDataSet& d) {
         d.Insert();
         // Deleting a record that was never posted only cancels the insert, so no delete events
         // are run.
         d.Delete();
       },
       {"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforeCancel", "AfterCancel"},
       dsBrowse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    c.run(ds);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(ds.State(), c.state);
  }
  EXPECT_EQ(Names(), "X N2 N3 Y ");
}

// Only the first block of 3 rows is fetched at Open.
TEST_F(EditTest, InsertGoesBeforeTheCurrentRecordAndAppendAtTheEnd) {
  ds.SetRecNo(2);
  ds.Insert();
  ds.FieldByName("NAME").SetAsString("I");
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "I");
  ds.First();
  // Append first brings in the fourth row.
  ds.Append();  // the rest of the rows are fetched first
  ds.FieldByName("NAME").SetAsString("A");
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 6);
  EXPECT_TRUE(ds.Modified() == false);
  EXPECT_EQ(Names(), "N1 I N2 N3 N4 A ");
}

TEST_F(EditTest, CancelDropsTheChanges) {
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("Z");
  EXPECT_TRUE(ds.Modified());
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Z");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "N1");
  EXPECT_FALSE(ds.Modified());
}

// Every case must throw the given message. The read-only case leaves the data set in edit, so the
// last case is refused for its text rather than for the state.
TEST_F(EditTest, FieldsRefuseValuesOutsideEditState) {
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* message;
  } cases[] = {
      {"browse", [&] { ds.FieldByName("NAME").SetAsString("x"); },
       "Dataset not in edit or insert mode"},
      {"clear", [&] { ds.FieldByName("NAME").Clear(); }, "Dataset not in edit or insert mode"},
      {"post", [&] { ds.Post(); }, "Dataset not in edit or insert mode"},
      {"not found", [&] { ds.FieldByName("NOPE"); }, "Field 'NOPE' not found"},
      {"read-only field",
       [&] {
         ds.FieldByName("ID").SetReadOnly(true);
         ds.Edit();
         ds.FieldByName("ID").SetAsInteger(3);
       },
       "Field 'ID' cannot be modified"},
      {"not a number", [&] { ds.FieldByName("PRICE").SetAsString("1,5"); },
       "'1,5' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "no error";
    } catch (const EDAError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // PRICE of record 1 is 1 × 1.5.
  EXPECT_EQ(ds.FieldByName("PRICE").AsFloat(), 1.5) << "a refused value changes nothing";
  EXPECT_EQ(ds.FindField("NOPE"), nullptr);
  // FindField returns null instead of throwing, and it matches names without regard to case.
  EXPECT_EQ(ds.FindField("name"), &ds.FieldByName("NAME"));
}

// A required field left empty makes Post throw and keeps the insert open. A read-only data set
// refuses both Edit and Delete and stays in browse.
TEST_F(EditTest, RequiredFieldsAndReadOnlyDataSet) {
  ds.FieldByName("NAME").SetRequired(true);
  ds.Insert();
  try {
    ds.Post();
    FAIL() << "no error";
  } catch (const EDAError& e) {
    EXPECT_STREQ(e.what(), "Field 'NAME' must have a value");
  }
  EXPECT_EQ(ds.State(), dsInsert);
  ds.Cancel();
  ds.SetReadOnly(true);
  EXPECT_THROW(ds.Edit(), EDAError);
  EXPECT_THROW(ds.Delete(), EDAError);
  EXPECT_EQ(ds.State(), dsBrowse);
}

// With no rows, Delete throws and Edit starts an insert. While inserting, the data set is not
// empty.
TEST_F(EditTest, EditOnAnEmptyDataSetInserts) {
  ds.Close();
  records.rows.clear();
  ds.Open();
  EXPECT_THROW(ds.Delete(), EDAError);
  ds.Edit();
  EXPECT_EQ(ds.State(), dsInsert);
  EXPECT_FALSE(ds.IsEmpty());
  ds.FieldByName("ID").SetAsInteger(1);
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_FALSE(ds.Bof() || ds.Eof());
}

// Each Post or Delete goes straight to ApplyRecord: the update of ID 2, the insert of ID 9, and
// the delete of the last record, ID 4.
TEST_F(EditTest, WithoutCachedUpdatesEachChangeIsAppliedAtOnce) {
  ds.SetRecNo(2);
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("E");
  ds.Post();
  ds.Insert();
  ds.FieldByName("ID").SetAsInteger(9);
  ds.Post();
  ds.Last();
  ds.Delete();
  EXPECT_EQ(ds.applied, (std::vector<std::string>{"U2", "I9", "D4"}));
  // `applied` already holds 3 entries, so every later apply throws, the Delete below included.
  ds.failAt = 3;
  ds.First();
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("F");
  EXPECT_THROW(ds.Post(), EDAError);
  EXPECT_EQ(ds.State(), dsEdit) << "a failed post keeps the edit";
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "N1");
  EXPECT_THROW(ds.Delete(), EDAError);
  EXPECT_EQ(Names(), "N1  E N3 ");  // record 9, without a name, came before record 2
}

// ApplyUpdates without cached updates throws. With them on, the edit of ID 1, the delete of ID 2
// and the appended ID 7 are only kept.
TEST_F(EditTest, CachedUpdatesThroughTheDataSet) {
  EXPECT_THROW(ds.ApplyUpdates(), EDAError);
  ds.SetCachedUpdates(true);
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("E");
  ds.Post();
  EXPECT_EQ(ds.UpdateStatus(), usModified);
  ds.Next();
  ds.Delete();
  ds.Append();
  ds.FieldByName("ID").SetAsInteger(7);
  ds.Post();
  EXPECT_EQ(ds.UpdateStatus(), usInserted);
  EXPECT_TRUE(ds.applied.empty()) << "nothing goes out before ApplyUpdates";
  EXPECT_TRUE(ds.UpdatesPending());
  // The deleted N2 is not walked over, and the nameless ID 7 gives the doubled space at the end.
  EXPECT_EQ(Names(), "E N3 N4  ");

  // The updates go out in the order U1, D2, I7, so the insert of ID 7 is the one refused.
  ds.failAt = 2;  // the third change fails
  EXPECT_THROW(ds.ApplyUpdates(), EDAError);
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 7) << "the failing record is current";
  EXPECT_TRUE(ds.UpdatesPending());
  ds.failAt = -1;
  ds.applied.clear();
  ds.ApplyUpdates();
  EXPECT_EQ(ds.applied, (std::vector<std::string>{"U1", "D2", "I7"}))
      << "a failure leaves every change of the call to be applied again";
  EXPECT_FALSE(ds.UpdatesPending());
  ds.CommitUpdates();
  EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
  // E, N3, N4 and ID 7 remain once the deleted record is committed away.
  EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(EditTest, CancelAndRevertCachedChanges) {
  ds.SetCachedUpdates(true);
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("E");
  ds.Post();
  ds.Next();
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("F");
  ds.Post();
  // RevertRecord undoes only the current record's cached change, so the E on record 1 remains.
  ds.RevertRecord();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "N2");
  ds.Last();
  ds.Delete();
  EXPECT_EQ(Names(), "E N2 N3 ");
  // Listing usDeleted among the shown kinds brings the deleted N4 back into the walk.
  ds.SetUpdateRecordTypes({usUnmodified, usModified, usInserted, usDeleted});
  EXPECT_EQ(Names(), "E N2 N3 N4 ") << "deleted records can be shown";
  ds.SetUpdateRecordTypes({usUnmodified, usModified, usInserted});
  // CancelUpdates drops every cached change, the E included.
  ds.CancelUpdates();
  EXPECT_EQ(Names(), "N1 N2 N3 N4 ");
  EXPECT_FALSE(ds.UpdatesPending());
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("G");
  ds.Post();
  ds.SetCachedUpdates(false);  // switching off cancels
  EXPECT_EQ(Names(), "N1 N2 N3 N4 ");
}

}  // namespace
}  // namespace calvora
