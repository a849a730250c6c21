// Cached updates of TMemData: statuses, rollback copies, the list of updates
// and the apply, commit, revert and cancel sequences.
#include <gtest/gtest.h>

#include <stdexcept>

#include "dataaccess/storage/StorageErrors.h"
#include "tests/dataaccess/storage/MemDataFixture.h"

namespace calvora {
namespace {

// Starts each test with five fetched records, ids 1 to 5, named N1 to N5, with a price of id times
// 10. Cached updates are turned on afterwards, so edits, inserts and deletes from then on go into
// the update list.
class CachedUpdatesTest : public MemDataFixture {
 protected:
  void SetUp() override {
    MemDataFixture::SetUp();
    for (int i = 1; i <= 5; ++i)
      Fetch(i, "N" + std::to_string(i), i * 10.0);
    data.SetCachedUpdates(true);
  }

  // Edits the way a data set does. A copy of the stored record is changed and then passed to
  // UpdateRecord, which under cached updates sets the status and keeps a rollback copy of the old
  // values.
  void Edit(int id, const std::string& name) {
    data.SetCurrentItem(ItemById(id));
    std::vector<char> edit(data.RecordSize());
    data.CopyRecord(data.CurrentItem()->Record(), edit.data());
    data.PutFieldValue(Name(), edit.data(), TVariant::String(name));
    data.UpdateRecord(edit.data());
  }

  void Delete(int id) {
    data.SetCurrentItem(ItemById(id));
    data.DeleteRecord();
  }

  std::string NameOf(int id) {
    return data.GetFieldValue(Name(), ItemById(id)->Record()).AsString();
  }

  // Walks the update list from FirstUpdate. An item keeps the place it got at its first change,
  // which is why deleting item 1 after editing it still leaves the order 1, 6, 2.
  std::vector<int> UpdateIds() {
    std::vector<int> ids;
    for (auto* e = data.FirstUpdate(); e; e = e->next)
      ids.push_back(ItemId(e->item));
    return ids;
  }

  // Records each apply step as kind:id:new name:old name.
  std::vector<std::string> calls;
  // Installs an apply step that logs each call and answers with result(id, n). n counts calls from
  // 1 across the whole apply.
  void Script(std::function<uint8_t(int id, int call)> result) {
    data.onApplyUpdate = [this, result](TMemData::TUpdateKind kind, char* newRec, char* oldRec,
                                        uint8_t& res) {
      // Each call must find res at 0, including a call that repeats an entry.
      EXPECT_EQ(res, 0);
      // The id comes from the new buffer. For a delete, that buffer holds the record's stored
      // values.
      int id = static_cast<int>(data.GetFieldValue(Id(), newRec).AsInteger());
      calls.push_back(std::to_string(kind) + ":" + std::to_string(id) + ":" +
                      data.GetFieldValue(Name(), newRec).AsString() + ":" +
                      data.GetFieldValue(Name(), oldRec).AsString());
      res = result(id, static_cast<int>(calls.size()));
    };
  }
};

TEST_F(CachedUpdatesTest, TransitionsOfEditAndDelete) {
  Edit(1, "E1");
  EXPECT_EQ(ItemById(1)->status, isModified);
  ASSERT_NE(data.Rollback(ItemById(1)), nullptr);
  // The rollback holds the values from before the edit.
  EXPECT_EQ(data.GetFieldValue(Name(), data.Rollback(ItemById(1))->Record()).Text(), "N1");

  data.SetToEnd();
  data.InsertRecord(MakeRecord(6, "I6"));
  EXPECT_EQ(ItemById(6)->status, isInserted);
  EXPECT_EQ(ItemById(6)->updateResult, urNone);
  // Editing an inserted record keeps its status at isInserted and makes no rollback copy.
  Edit(6, "I6b");  // an inserted record stays inserted
  EXPECT_EQ(ItemById(6)->status, isInserted);
  EXPECT_EQ(data.Rollback(ItemById(6)), nullptr);

  Delete(2);
  EXPECT_EQ(ItemById(2)->status, isDeleted);
  Delete(1);  // modified, then deleted: the old values come back
  EXPECT_EQ(ItemById(1)->status, isDeleted);
  // Deleting a modified record puts the old values back in the item and drops its rollback copy.
  EXPECT_EQ(data.Rollback(ItemById(1)), nullptr);
  EXPECT_EQ(NameOf(1), "N1");

  EXPECT_EQ(UpdateIds(), (std::vector<int>{1, 6, 2}));
  // Deleted records are hidden by default, and the remaining ones are renumbered 1 to 4. The
  // inserted record 6 sits at the end.
  EXPECT_EQ(VisibleIds(), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(data.RecordCount(), 4);
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2, 3, 4}));
  data.SetVisibleStatuses({isUnmodified, isModified, isInserted, isDeleted});
  // With isDeleted visible, records 1 and 2 show again.
  EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(CachedUpdatesTest, DeletingInsertedLeavesNoTrace) {
  data.SetToEnd();
  data.InsertRecord(MakeRecord(6, "I6"));
  // Deleting a record inserted under cached updates frees both the item and its entry, so nothing
  // is pending.
  data.DeleteRecord();
  EXPECT_EQ(data.FirstUpdate(), nullptr);
  EXPECT_EQ(data.LastUpdate(), nullptr);
  EXPECT_EQ(ItemById(6), nullptr);
  EXPECT_EQ(data.RecordCount(), 5);
  EXPECT_FALSE(data.UpdatesPending());
}

TEST_F(CachedUpdatesTest, EditingTwiceKeepsOneEntryAndOneRollback) {
  Edit(3, "A");
  TItemHeader* rollback = data.Rollback(ItemById(3));
  Edit(3, "B");
  // The second edit reuses the first rollback, which still holds N3, and adds no second entry.
  EXPECT_EQ(data.Rollback(ItemById(3)), rollback);
  EXPECT_EQ(UpdateIds(), (std::vector<int>{3}));
  EXPECT_EQ(data.GetFieldValue(Name(), rollback->Record()).Text(), "N3");
  EXPECT_EQ(NameOf(3), "B");
}

TEST_F(CachedUpdatesTest, ApplyCallsStepWithKindsAndBuffers) {
  Edit(2, "E2");
  data.SetToEnd();
  data.InsertRecord(MakeRecord(6, "I6"));
  Delete(4);
  data.SetCurrentItem(ItemById(5));
  Script([](int, int) { return urApplied; });
  // Wraps the logging step so that the insert's new buffer also gets a price written into it.
  data.onApplyUpdate = [this, inner = data.onApplyUpdate](TMemData::TUpdateKind kind, char* newRec,
                                                          char* oldRec, uint8_t& res) {
    inner(kind, newRec, oldRec, res);
    // A value set by the step stays in the record.
    if (kind == TMemData::ukInsert) data.PutFieldValue(Price(), newRec, TVariant::Float(99));
  };
  data.ApplyUpdates();
  // Entries are applied in list order. The log shows each kind as a number: 0 for the edit, 1 for
  // the insert, 2 for the delete. The insert's old buffer carries its own values, and the delete's
  // new buffer carries the stored ones.
  EXPECT_EQ(calls, (std::vector<std::string>{"0:2:E2:N2", "1:6:I6:I6", "2:4:N4:N4"}));
  EXPECT_EQ(ItemId(data.CurrentItem()), 5);  // restored
  EXPECT_FALSE(data.UpdatesPending());
  EXPECT_DOUBLE_EQ(data.GetFieldValue(Price(), ItemById(6)->Record()).AsFloat(), 99);
  // Applied entries are passed over by a second apply.
  calls.clear();
  data.ApplyUpdates();
  EXPECT_TRUE(calls.empty());
}

TEST_F(CachedUpdatesTest, ResultThreeAppliesSameEntryAgainAtOnce) {
  Edit(1, "E1");
  Edit(2, "E2");
  // Id 1 gets urRetry on calls 1 and 2 and urApplied on call 3. Apply therefore repeats entry 1
  // before it moves on to entry 2.
  Script([](int id, int call) { return id == 1 && call < 3 ? urRetry : urApplied; });
  data.ApplyUpdates();
  EXPECT_EQ(calls, (std::vector<std::string>{"0:1:E1:N1", "0:1:E1:N1", "0:1:E1:N1", "0:2:E2:N2"}));
}

TEST_F(CachedUpdatesTest, FailingStepStopsWithItsItemCurrent) {
  Edit(1, "E1");
  Edit(2, "E2");
  Edit(3, "E3");
  data.SetCurrentItem(ItemById(5));
  Script([](int id, int) -> uint8_t {
    if (id == 2) throw EDAError("ORA-00001: unique constraint violated");
    return urApplied;
  });
  // The exception leaves ApplyUpdates at once. Item 1 keeps urApplied, items 2 and 3 keep urNone,
  // and item 2 is left current instead of item 5.
  EXPECT_THROW(data.ApplyUpdates(), EDAError);
  EXPECT_EQ(ItemId(data.CurrentItem()), 2);
  EXPECT_EQ(ItemById(1)->updateResult, urApplied);
  EXPECT_EQ(ItemById(2)->updateResult, urNone);
  EXPECT_EQ(ItemById(3)->updateResult, urNone);
  EXPECT_TRUE(data.UpdatesPending());
}

TEST_F(CachedUpdatesTest, StepTakingEntryOutGoesOnWithNext) {
  Edit(1, "E1");
  data.SetToEnd();
  data.InsertRecord(MakeRecord(6, "I6"));
  Edit(3, "E3");
  // The step sees the entry's item as the current item. RevertRecord on the inserted item removes
  // its entry while apply is walking the list, and apply then carries on with entry 3.
  data.onApplyUpdate = [this](TMemData::TUpdateKind kind, char*, char*, uint8_t& res) {
    calls.push_back(std::to_string(ItemId(data.CurrentItem())));
    if (kind == TMemData::ukInsert)
      data.RevertRecord();  // takes the entry and the inserted item out
    else
      res = urApplied;
  };
  data.ApplyUpdates();
  EXPECT_EQ(calls, (std::vector<std::string>{"1", "6", "3"}));
  EXPECT_EQ(UpdateIds(), (std::vector<int>{1, 3}));
  EXPECT_EQ(ItemById(6), nullptr);
}

TEST_F(CachedUpdatesTest, CommitKeepsOnlyUnappliedEntries) {
  Edit(1, "E1");
  Delete(2);
  Edit(3, "E3");
  data.SetToEnd();
  data.InsertRecord(MakeRecord(6, "I6"));
  // Id 3 answers 1, which is not urApplied, so its entry must survive the commit.
  Script([](int id, int) { return id == 3 ? uint8_t{1} : urApplied; });
  // CommitUpdates applies the entries and then settles the applied ones. They leave the list and
  // return to isUnmodified with urNone and no rollback, and a deleted record's item is freed.
  data.CommitUpdates();
  EXPECT_EQ(UpdateIds(), (std::vector<int>{3}));
  EXPECT_EQ(ItemId(data.LastUpdate()->item), 3);
  EXPECT_EQ(ItemById(3)->updateResult, 1);
  EXPECT_EQ(ItemById(3)->status, isModified);
  EXPECT_NE(data.Rollback(ItemById(3)), nullptr);
  for (int id : {1, 6}) {
    EXPECT_EQ(ItemById(id)->status, isUnmodified) << id;
    EXPECT_EQ(ItemById(id)->updateResult, urNone) << id;
    EXPECT_EQ(data.Rollback(ItemById(id)), nullptr) << id;
  }
  EXPECT_EQ(ItemById(2), nullptr);  // the deleted record is gone
  // Entry 3 is still pending, so a later commit applies it again.
  EXPECT_TRUE(data.UpdatesPending());
  // A later commit with everything applied empties the list.
  Script([](int, int) { return urApplied; });
  data.CommitUpdates();
  EXPECT_EQ(data.FirstUpdate(), nullptr);
  EXPECT_EQ(data.LastUpdate(), nullptr);
  EXPECT_EQ(NameOf(3), "E3");
}

TEST_F(CachedUpdatesTest, RevertEachStatus) {
  Edit(1, "E1");
  Delete(2);
  data.SetToEnd();
  data.InsertRecord(MakeRecord(6, "I6"));

  data.SetCurrentItem(ItemById(1));
  // Reverting a modified record restores N1, sets isUnmodified and drops the rollback.
  data.RevertRecord();
  EXPECT_EQ(NameOf(1), "N1");
  EXPECT_EQ(ItemById(1)->status, isUnmodified);
  EXPECT_EQ(data.Rollback(ItemById(1)), nullptr);

  data.SetCurrentItem(ItemById(2));
  // Reverting a deleted record makes it unmodified and visible again.
  data.RevertRecord();
  EXPECT_EQ(ItemById(2)->status, isUnmodified);
  EXPECT_EQ(ItemById(2)->updateResult, urNone);

  data.SetCurrentItem(ItemById(6));
  // Reverting an inserted record removes the item.
  data.RevertRecord();
  EXPECT_EQ(ItemById(6), nullptr);

  // Each revert took its entry out, so the list is empty.
  EXPECT_EQ(data.FirstUpdate(), nullptr);
  EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(data.RecordCount(), 5);
}

TEST_F(CachedUpdatesTest, CancelRevertsAllAndRenumbers) {
  Edit(1, "E1");
  Delete(2);
  Delete(5);
  data.SetToBegin();
  data.InsertRecord(MakeRecord(0, "I0"));
  // Cancel reverts every entry, including the insert at the start, and renumbers the records 1 to
  // 5.
  data.CancelUpdates();
  EXPECT_EQ(data.FirstUpdate(), nullptr);
  EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(data.RecordCount(), 5);
  EXPECT_EQ(NameOf(1), "N1");
}

TEST_F(CachedUpdatesTest, ResetResultsMakesUpdatesPendingAgain) {
  Edit(1, "E1");
  Script([](int, int) { return urApplied; });
  data.ApplyUpdates();
  EXPECT_FALSE(data.UpdatesPending());
  // Results go back to urNone, so the applied edit counts as pending again.
  data.ResetUpdates();
  EXPECT_TRUE(data.UpdatesPending());
  EXPECT_EQ(ItemById(1)->updateResult, urNone);
}

TEST_F(CachedUpdatesTest, SwitchingOffCancelsPendingUpdates) {
  Edit(1, "E1");
  // Turning cached updates off cancels what is pending and restores N1.
  data.SetCachedUpdates(false);
  EXPECT_EQ(NameOf(1), "N1");
  EXPECT_EQ(data.FirstUpdate(), nullptr);
}

// A blob that is in a cached change when the record is stored hands its previous value to the
// rollback record. The rollback gets its own blob with the old text, and the edited blob loses its
// copy and keeps one reference. Revert then brings the old text back.
TEST(CachedBlobTest, RollbackTakesPreviousValueOfEditedBlob) {
  TMemData data;
  const TFieldDesc& memo = data.AddField("MEMO", dtMemo);
  data.InitFields();
  std::vector<char> rec(data.RecordSize());
  data.InitRecord(rec.data());
  data.PutFieldValue(memo, rec.data(), TVariant::String("before"));
  data.AddFetchedRecord(rec.data());
  data.SetCachedUpdates(true);
  data.GoToRecordNo(1);

  std::vector<char> edit(data.RecordSize());
  data.CopyRecord(data.CurrentItem()->Record(), edit.data());
  TBlob* blob = data.GetBlob(memo, edit.data());
  blob->EnableCachedChange();
  blob->SetAsString("after");
  data.UpdateRecord(edit.data());

  TItemHeader* item = data.CurrentItem();
  ASSERT_NE(data.Rollback(item), nullptr);
  TBlob* old = data.GetBlob(memo, data.Rollback(item)->Record());
  EXPECT_NE(old, blob);
  EXPECT_EQ(old->AsString(), "before");
  EXPECT_EQ(blob->PrevValue(), nullptr);
  EXPECT_EQ(blob->RefCount(), 1);
  EXPECT_EQ(data.GetFieldValue(memo, item->Record()).Text(), "after");

  data.RevertRecord();
  EXPECT_EQ(data.GetFieldValue(memo, data.CurrentItem()->Record()).Text(), "before");
}

// Memo edits under cached updates, the way a data set makes them: a copy of
// the record, the blob's cached change started before it is written, then
// UpdateRecord (or, for an abandoned edit, the change cancelled).
struct MemoEdits {
  // Builds one fetched record with id 1 and memo "0123456789" under cached updates. The apply step
  // records the old memo it is given and marks every entry applied.
  MemoEdits() {
    data.AddField("ID", dtInteger);
    data.AddField("NAME", dtExtString);
    data.AddField("MEMO", dtMemo);
    data.InitFields();
    std::vector<char> rec(data.RecordSize());
    data.InitRecord(rec.data());
    data.PutFieldValue(Id(), rec.data(), TVariant::Integer(1));
    data.PutFieldValue(Memo(), rec.data(), TVariant::String("0123456789"));
    data.AddFetchedRecord(rec.data());
    data.SetCachedUpdates(true);
    data.onApplyUpdate = [this](TMemData::TUpdateKind, char*, char* oldRec, uint8_t& res) {
      appliedOld = data.GetFieldValue(Memo(), oldRec).AsString();
      res = urApplied;
    };
  }
  // Turning cached updates off before data is destroyed cancels any updates a case left pending.
  ~MemoEdits() { data.SetCachedUpdates(false); }

  const TFieldDesc& Id() { return data.Fields()[0]; }
  const TFieldDesc& Name() { return data.Fields()[1]; }
  const TFieldDesc& Memo() { return data.Fields()[2]; }
  // The blob of the stored record, as opposed to the one in an edit copy.
  TBlob* StoredBlob() { return data.GetBlob(Memo(), data.FirstItem()->Record()); }

  // "name", "memo:X" (replace), "write4:X" (write at 4), "abandon:X" (write,
  // then cancel the edit), "apply", "commit", "revert", "cancel".
  void Step(const std::string& step) {
    // Every step acts on the single record.
    data.SetCurrentItem(data.FirstItem());
    std::string op = step.substr(0, step.find(':'));
    // The argument is whatever follows the first colon, or empty when there is no colon.
    std::string arg = step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
    // List-wide steps call straight through and make no edit copy.
    if (op == "apply") return data.ApplyUpdates();
    if (op == "commit") return data.CommitUpdates();
    if (op == "revert") return data.RevertRecord();
    if (op == "cancel") return data.CancelUpdates();
    std::vector<char> edit(data.RecordSize());
    data.CopyRecord(data.CurrentItem()->Record(), edit.data());
    TBlob* blob = data.GetBlob(Memo(), edit.data());
    // The cached change starts before any write, so the blob keeps the value from before this
    // edit.
    blob->EnableCachedChange();
    if (op == "name") {
      // A counter makes each name edit store a different value, while the memo itself is left
      // alone.
      data.PutFieldValue(Name(), edit.data(), TVariant::String("N" + std::to_string(++edits)));
    } else if (op == "memo") {
      blob->SetAsString(arg);
    } else if (op == "write4") {
      blob->WriteAt(4, static_cast<uint32_t>(arg.size()), arg.data());
    } else if (op == "abandon") {
      blob->SetAsString(arg);
      // An abandoned edit cancels the change and frees the copy without storing it.
      blob->CancelCachedChange();
      data.FreeRecord(edit.data());
      return;
    }
    data.UpdateRecord(edit.data());
  }

  TMemData data;
  std::string appliedOld;
  int edits = 0;
};

TEST(CachedMemoTest, ValueBeforeTheChangeIsKeptAcrossEdits) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::string memo;        // of the stored record at the end
    std::string appliedOld;  // the old value the last apply step got
  };
  // Take memo v1, memo v2, commit, memo v3, cancel as an example. Both memo edits share one entry,
  // so the commit applies it with old value 0123456789 and settles it. v3 is then the only pending
  // change, and cancel goes back to v2.
  const Case cases[] = {
      {"memo changed in a second edit is reverted",
       {"name", "memo:m2", "revert"},
       "0123456789",
       ""},
      {"apply of a memo changed in a second edit",
       {"name", "memo:m2", "apply"},
       "m2",
       "0123456789"},
      {"memo changed in both edits is reverted",
       {"memo:m1", "memo:m2", "revert"},
       "0123456789",
       ""},
      {"cancel after a commit restores the committed memo",
       {"memo:v1", "memo:v2", "commit", "memo:v3", "cancel"},
       "v2",
       "0123456789"},  // the commit applied the first two edits
      {"apply after a commit gets the committed memo",
       {"memo:v1", "commit", "name", "memo:v3", "apply"},
       "v3",
       "v1"},
      {"a partial write keeps the rest", {"write4:XY", "apply"}, "0123XY6789", "0123456789"},
      {"a partial write in a second edit is reverted",
       {"name", "write4:XY", "cancel"},
       "0123456789",
       ""},
      {"an abandoned edit leaves the memo as it was", {"name", "abandon:X"}, "0123456789", ""},
      {"an abandoned edit after a change", {"memo:m1", "abandon:X", "apply"}, "m1", "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh record.
    MemoEdits m;
    for (const std::string& step : c.steps) {
      m.Step(step);
      // An edit's change ends with the edit: the store leaves no previous
      // value behind in a blob, whatever the step.
      EXPECT_EQ(m.StoredBlob()->PrevValue(), nullptr) << step;
      EXPECT_FALSE(m.StoredBlob()->CachedChange()) << step;
    }
    // Checks the stored memo after the last step, then the old value seen by the last apply, which
    // is empty when nothing was applied.
    EXPECT_EQ(m.data.GetFieldValue(m.Memo(), m.data.FirstItem()->Record()).AsString(), c.memo);
    EXPECT_EQ(m.appliedOld, c.appliedOld);
  }
}

}  // namespace
}  // namespace calvora
