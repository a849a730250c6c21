// TMemData against a plain model of the same records: random sequences of
// fetches, inserts, edits (memo writes included), deletes, filter changes and
// cached updates (apply, commit, revert, cancel). After each step the visible
// rows, their record numbers and values, the list of updates and the blobs
// must agree with the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dataaccess/storage/MemData.h"

namespace calvora {
namespace {

// These are the values the model compares; an empty memo stands for a null memo field.
struct Values {
  int id = 0;
  std::string name;
  std::optional<std::string> memo;

  bool operator==(const Values& o) const { return id == o.id && name == o.name && memo == o.memo; }
};

std::string Show(const Values& v) {
  // NULL is printed unquoted so it cannot be confused with an empty memo, which prints as ''.
  return std::to_string(v.id) + "/" + v.name + "/" + (v.memo ? "'" + *v.memo + "'" : "NULL");
}

// One record of the model, in list order; `key` never changes.
struct Row {
  int key = 0;
  // values are what the store should show now, status and result mirror the store's flags, and
  // rollback holds the values from before the first cached edit.
  Values values;
  uint8_t status = isUnmodified;
  uint8_t result = urNone;
  std::optional<Values> rollback;
};

// One call of the apply step as the store made it, with the step's answer.
struct ApplyCall {
  std::string seen;  // kind:key:new values:old values
  uint8_t result;
  int newId;  // 0: the step left the ID alone
};

// KEY identifies a record for the model and is never edited, while ID can be changed both by edits
// and by the apply step.
class MemDataModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.AddField("KEY", dtInteger);
    data.AddField("ID", dtInteger);
    data.AddField("NAME", dtExtString);
    data.AddField("MEMO", dtMemo);
    data.InitFields();
    // Each call is recorded for ModelApply, then answered at random: a dice of 0–79 gives
    // urApplied, 80–89 gives 1, and 90–99 gives urRetry.
    data.onApplyUpdate = [this](TMemData::TUpdateKind kind, char* newRec, char* oldRec,
                                uint8_t& result) {
      ApplyCall call;
      call.seen = std::to_string(kind) + ":" + std::to_string(Key(newRec)) + ":" +
                  Show(Read(newRec)) + ":" + Show(Read(oldRec));
      int dice = Random(0, 99);
      call.result = dice < 80 ? urApplied : (dice < 90 ? uint8_t{1} : urRetry);
      call.newId = 0;
      // One call in four, deletes excepted, writes a new ID into the record it is given.
      if (kind != TMemData::ukDelete && Random(0, 3) == 0) {
        call.newId = NewId();  // a value the step sets stays, and may hide the record
        data.PutFieldValue(Field(1), newRec, TVariant::Integer(call.newId));
      }
      result = call.result;
      calls.push_back(call);
    };
  }

  // Switching cached updates off at the end cancels anything still pending.
  void TearDown() override { data.SetCachedUpdates(false); }

  const TFieldDesc& Field(int i) { return data.Fields()[i]; }
  int Key(const char* rec) {
    return static_cast<int>(data.GetFieldValue(Field(0), rec).AsInteger());
  }
  Values Read(const char* rec) {
    Values v;
    v.id = static_cast<int>(data.GetFieldValue(Field(1), rec).AsInteger());
    v.name = data.GetFieldValue(Field(2), rec).AsString();
    TVariant memo = data.GetFieldValue(Field(3), rec);
    if (!memo.IsNull()) v.memo = memo.Text();
    return v;
  }

  // The generator is seeded with a fixed value, so a failing step repeats with the same trace.
  int Random(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  int NewId() { return Random(1, 999); }
  Values NewValues() {
    Values v;
    v.id = NewId();
    v.name = "n" + std::to_string(++counter);
    // Four draws in five give a memo; the rest leave it null.
    if (Random(0, 4)) v.memo = "memo-" + std::to_string(counter);
    return v;
  }

  // A record buffer holding `v`; its references go to the store. A record
  // the data set inserts is edited, a fetched one is not.
  std::vector<char> Build(int key, const Values& v, bool edited) {
    std::vector<char> rec(data.RecordSize());
    data.InitRecord(rec.data());
    if (edited) data.EnableBlobChanges(rec.data());
    data.PutFieldValue(Field(0), rec.data(), TVariant::Integer(key));
    data.PutFieldValue(Field(1), rec.data(), TVariant::Integer(v.id));
    data.PutFieldValue(Field(2), rec.data(), TVariant::String(v.name));
    data.PutFieldValue(Field(3), rec.data(), v.memo ? TVariant::String(*v.memo) : TVariant());
    return rec;
  }

  // The model's rules of visibility.
  bool Visible(const Row& r) const {
    // visibleStatuses holds the bit 1 << status for each status shown, matching the sets passed in
    // ShowDeleted.
    if (cached && !(visibleStatuses & (1u << r.status))) return false;
    // Mode 1 mirrors the text "ID < 500" and mode 2 mirrors the callback set in SetFilter.
    if (filter == 1) return r.values.id < 500;
    if (filter == 2) return r.values.id % 3 != 0;
    return true;
  }
  std::vector<size_t> VisibleRows() const {
    std::vector<size_t> v;
    for (size_t i = 0; i < rows.size(); ++i)
      if (Visible(rows[i])) v.push_back(i);
    return v;
  }
  size_t RowOf(int key) const {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].key == key) return i;
    // After reporting, row 0 is returned so the caller can go on.
    ADD_FAILURE() << "no row " << key;
    return 0;
  }
  void RemoveUpdate(int key) { updates.erase(std::find(updates.begin(), updates.end(), key)); }

  // Goes to the k-th visible record (1-based) and returns its model row.
  size_t GoTo(int k) {
    // k must lie between 1 and the visible count, or CurrentItem would be null.
    data.GoToRecordNo(k);
    return RowOf(Key(data.CurrentItem()->Record()));
  }

  // --- the operations, each on the store and on the model ---

  void Fetch() {
    Row r;
    r.key = nextKey++;
    r.values = NewValues();
    std::vector<char> rec = Build(r.key, r.values, false);
    data.AddFetchedRecord(rec.data());
    rows.push_back(r);
  }

  void Insert() {
    std::vector<size_t> visible = VisibleRows();
    // k runs from 0 to n+1. 0 inserts at the start, n+1 appends, and any other value inserts
    // before the k-th visible record; with 3 visible, k = 4 appends.
    int k = Random(0, static_cast<int>(visible.size()) + 1);
    Row r;
    r.key = nextKey++;
    r.values = NewValues();
    if (cached) r.status = isInserted;
    std::vector<char> rec = Build(r.key, r.values, true);
    size_t at;
    if (k == 0) {
      data.SetToBegin();
      data.InsertRecord(rec.data());
      at = 0;
    } else if (k > static_cast<int>(visible.size())) {
      data.AppendRecord(rec.data());
      // An append goes after every row, hidden rows included.
      at = rows.size();
    } else {
      at = GoTo(k);
      // InsertRecord places the record before the current one, so the model inserts at that
      // record's row.
      data.InsertRecord(rec.data());
    }
    rows.insert(rows.begin() + static_cast<long>(at), r);
    if (cached) updates.push_back(r.key);
    // The new record must become the current one.
    ExpectCurrent(static_cast<int>(at));
  }

  void Edit(int k) {
    size_t i = GoTo(k);
    Row& r = rows[i];
    if (r.status == isDeleted) return;  // a data set does not edit a deleted record
    std::vector<char> rec(data.RecordSize());
    // The edit works on a copy of the current record; UpdateRecord hands the copy back to the
    // store.
    data.CopyRecord(data.CurrentItem()->Record(), rec.data());
    data.EnableBlobChanges(rec.data());  // before a blob is written
    const TFieldDesc& memo = Field(3);
    TBlob* blob = data.GetBlob(memo, rec.data());
    Values v = r.values;
    if (Random(0, 1)) {
      v.name = "e" + std::to_string(++counter);
      data.PutFieldValue(Field(2), rec.data(), TVariant::String(v.name));
    }
    if (Random(0, 2) == 0) {
      v.id = NewId();
      data.PutFieldValue(Field(1), rec.data(), TVariant::Integer(v.id));
    }
    switch (Random(0, 4)) {
      case 0:
        v.memo = "m" + std::to_string(++counter);
        data.PutFieldValue(memo, rec.data(), TVariant::String(*v.memo));
        break;
      case 1: {  // a write into the value, perhaps past its end
        std::string m = v.memo.value_or("");
        uint32_t pos = static_cast<uint32_t>(Random(0, static_cast<int>(m.size())));
        blob->WriteAt(pos, 2, "XY");
        data.SetNull(memo, rec.data(), false);
        // With memo "abc" and pos 2 the result is "abXY", since pos + 2 = 4 is past the end; with
        // pos 0 it is "XYc"; a null memo gives "XY". SetNull marks the field as no longer null.
        v.memo = m.substr(0, pos) + "XY" + (pos + 2 < m.size() ? m.substr(pos + 2) : "");
        break;
      }
      case 2:
        if (v.memo) {
          uint32_t size = static_cast<uint32_t>(Random(0, static_cast<int>(v.memo->size())));
          // Truncating to a random length between 0 and the whole memo keeps the memo non-null,
          // even when it becomes empty.
          blob->CutTo(size);
          v.memo = v.memo->substr(0, size);
        }
        break;
      case 3:
        data.PutFieldValue(memo, rec.data(), TVariant());
        v.memo.reset();
        break;
      default:
        break;
    }
    // One edit in ten is dropped. The blob changes are undone and the copy freed, so the model
    // stays as it was.
    if (Random(0, 9) == 0) {  // the edit is abandoned
      data.CancelBlobChanges(rec.data());
      data.FreeRecord(rec.data());
      return;
    }
    data.UpdateRecord(rec.data());
    if (cached) {
      // Only the first change to an unmodified record adds it to the update list; a record already
      // listed keeps its place.
      if (r.status == isUnmodified) updates.push_back(r.key);
      // An inserted record not yet applied stays inserted. Otherwise the record becomes modified,
      // and rollback keeps the values from before the first change only.
      if (!(r.status == isInserted && r.result != urApplied)) {
        r.status = isModified;
        if (!r.rollback) r.rollback = r.values;
      }
      // Any edit clears the last apply answer, so the next apply sends the record again.
      r.result = urNone;
    }
    r.values = v;
  }

  void Delete(int k) {
    size_t i = GoTo(k);
    Row& r = rows[i];
    if (r.status == isDeleted) return;  // the store leaves it as it is
    data.DeleteRecord();
    int key = r.key;
    // Without cached updates the row goes at once.
    if (!cached) {
      rows.erase(rows.begin() + static_cast<long>(i));
    } else if (r.status == isInserted) {
      RemoveUpdate(key);
      rows.erase(rows.begin() + static_cast<long>(i));
    } else {
      if (r.status == isUnmodified) updates.push_back(key);
      if (r.status == isModified) {
        // A deleted record keeps its row but shows its values from before any edit.
        r.values = *r.rollback;
        r.rollback.reset();
      }
      r.status = isDeleted;
      r.result = urNone;
      ++i;  // the next record is looked for after it
    }
    // The visible record after it becomes current, else the one before it.
    int current = -1;
    // The search looks forward from the row after the deleted one, then backward. The deleted row
    // is skipped by key, since it may itself be shown.
    for (size_t j = i; j < rows.size() && current < 0; ++j)
      if (Visible(rows[j])) current = static_cast<int>(j);
    for (size_t j = i; j-- > 0 && current < 0;)
      if (Visible(rows[j]) && rows[j].key != key) current = static_cast<int>(j);
    ExpectCurrent(current);
  }

  void ExpectCurrent(int row) {
    // Row -1 means that no record may be current.
    if (row < 0) {
      EXPECT_EQ(data.CurrentItem(), nullptr) << trace;
      return;
    }
    ASSERT_NE(data.CurrentItem(), nullptr) << trace;
    EXPECT_EQ(Key(data.CurrentItem()->Record()), rows[static_cast<size_t>(row)].key) << trace;
  }

  // The calls the store made are checked against the model's list of
  // updates, and their answers applied to the model.
  void ModelApply() {
    size_t next = 0;
    // Updates are walked in list order, skipping those already applied; each other entry must
    // match the next recorded call.
    for (size_t e = 0; e < updates.size();) {
      Row& r = rows[RowOf(updates[e])];
      if (r.result == urApplied) {
        ++e;
        continue;
      }
      // The model numbers kinds 0 modified, 1 inserted and 2 deleted, and compares them with the
      // number of the store's kind.
      int kind = r.status == isModified ? 0 : (r.status == isInserted ? 1 : 2);
      // A modified record is sent with its rollback values as the old ones, and any other with its
      // current values.
      const Values& old = r.status == isModified ? *r.rollback : r.values;
      std::string expected = std::to_string(kind) + ":" + std::to_string(r.key) + ":" +
                             Show(r.values) + ":" + Show(old);
      ASSERT_LT(next, calls.size()) << trace << " missing call " << expected;
      const ApplyCall& call = calls[next++];
      EXPECT_EQ(call.seen, expected) << trace;
      if (call.newId) r.values.id = call.newId;
      r.result = call.result;
      // A retry keeps the same entry, so the store must call for it again. A retry followed by an
      // applied answer means two calls for one entry.
      if (call.result != urRetry) ++e;
    }
    // The store may make no calls beyond those the model expects.
    EXPECT_EQ(next, calls.size()) << trace;
    calls.clear();
  }

  void Apply() {
    data.ApplyUpdates();
    ModelApply();
  }

  // The store applies whatever is still pending before it commits. Applied deletes then leave the
  // model, other applied rows become unmodified, and unapplied entries stay listed.
  void Commit() {
    data.CommitUpdates();
    bool pending = false;
    for (int key : updates)
      pending = pending || rows[RowOf(key)].result != urApplied;
    if (pending) ModelApply();
    std::vector<int> kept;
    for (int key : updates) {
      size_t i = RowOf(key);
      if (rows[i].result != urApplied) {
        kept.push_back(key);
        continue;
      }
      if (rows[i].status == isDeleted) {
        rows.erase(rows.begin() + static_cast<long>(i));
        continue;
      }
      rows[i].rollback.reset();
      rows[i].status = isUnmodified;
      rows[i].result = urNone;
    }
    updates = kept;
  }

  void ModelRevert(int key) {
    size_t i = RowOf(key);
    Row& r = rows[i];
    if (r.status == isInserted) {
      rows.erase(rows.begin() + static_cast<long>(i));
      return;
    }
    // A deleted row already holds its rollback values from Delete, so only a modified row copies
    // rollback back.
    if (r.status == isModified) r.values = *r.rollback;
    r.rollback.reset();
    r.status = isUnmodified;
    r.result = urNone;
  }

  void Revert(int k) {
    size_t i = GoTo(k);
    data.RevertRecord();
    // Reverting an unmodified record changes nothing, in the store or in the model.
    if (rows[i].status == isUnmodified) return;
    RemoveUpdate(rows[i].key);
    ModelRevert(rows[i].key);
  }

  void ModelCancel() {
    for (int key : updates)
      ModelRevert(key);
    updates.clear();
  }

  void Cancel() {
    data.CancelUpdates();
    ModelCancel();
  }

  void SetCached(bool on) {
    data.SetCachedUpdates(on);
    if (!on) ModelCancel();  // switching off cancels what is pending
    cached = on;
  }

  void SetFilter(int mode) {
    filter = mode;
    // Mode 2 clears the text and uses the callback instead; FilterUpdated then runs once for both
    // changes.
    data.SetFilterText(mode == 1 ? "ID < 500" : "");
    if (mode == 2)
      data.filterFunc = [this](const char* rec) {
        return data.GetFieldValue(Field(1), rec).AsInteger() % 3 != 0;
      };
    else
      data.filterFunc = nullptr;
    data.FilterUpdated();
  }

  void ShowDeleted(bool on) {
    // 0x0F shows all four statuses and 0x07 hides deleted records.
    visibleStatuses = on ? 0x0F : 0x07;
    if (on)
      data.SetVisibleStatuses({isUnmodified, isModified, isInserted, isDeleted});
    else
      data.SetVisibleStatuses({isUnmodified, isModified, isInserted});
    data.FilterUpdated();
  }

  // --- what must hold after every step ---

  void Check() {
    // Check compares the records in order with their values, the record count, the numbering, the
    // blob state, each GoToRecordNo and the update list.
    std::vector<size_t> visible = VisibleRows();
    std::vector<std::string> expected, seen;
    for (size_t i : visible)
      expected.push_back(std::to_string(rows[i].key) + "=" + Show(rows[i].values));
    data.SetToBegin();
    std::vector<char> rec(data.RecordSize());
    while (data.GetNextRecord(rec.data()))
      seen.push_back(std::to_string(Key(rec.data())) + "=" + Show(Read(rec.data())));
    ASSERT_EQ(seen, expected) << trace;
    ASSERT_EQ(data.RecordCount(), static_cast<int>(visible.size())) << trace;
    int number = 0;
    // Hidden items are numbered by nothing, but their blobs are still checked.
    for (TItemHeader* item = data.FirstItem(); item; item = item->next) {
      if (!data.IsHidden(item)) {
        ASSERT_EQ(data.RecordNo(item), ++number) << trace;
      }
      // Between edits no blob keeps a value from before a change.
      TBlob* blob = data.GetBlob(Field(3), item->Record());
      ASSERT_EQ(blob->PrevValue(), nullptr) << trace;
      ASSERT_FALSE(blob->CachedChange()) << trace;
    }
    for (size_t k = 1; k <= visible.size(); ++k) {
      data.GoToRecordNo(static_cast<int>(k));
      ASSERT_NE(data.CurrentItem(), nullptr) << trace;
      ASSERT_EQ(Key(data.CurrentItem()->Record()), rows[visible[k - 1]].key)
          << trace << " record " << k;
    }
    std::vector<int> listed;
    for (auto* e = data.FirstUpdate(); e; e = e->next)
      listed.push_back(Key(e->item->Record()));
    ASSERT_EQ(listed, updates) << trace;
  }

  // weight is the relative chance of the operation. An adding operation is blocked once there are
  // 30 rows, needsRecord requires a visible record, and cachedOnly requires cached updates.
  struct Operation {
    const char* name;
    int weight;
    bool adds;         // a record
    bool needsRecord;  // a visible one
    bool cachedOnly;
    void (*run)(MemDataModelTest& t, int visible);
  };

  void Step(int index) {
    using T = MemDataModelTest;
    static const Operation kOperations[] = {
        {"fetch", 10, true, false, false, [](T& t, int) { t.Fetch(); }},
        {"insert", 14, true, false, false, [](T& t, int) { t.Insert(); }},
        {"edit", 25, false, true, false, [](T& t, int n) { t.Edit(t.Random(1, n)); }},
        {"delete", 12, false, true, false, [](T& t, int n) { t.Delete(t.Random(1, n)); }},
        {"filter", 4, false, false, false, [](T& t, int) { t.SetFilter(t.Random(0, 2)); }},
        {"cached updates on/off", 2, false, false, false,
         [](T& t, int) { t.SetCached(!t.cached); }},
        {"deleted shown or not", 2, false, false, false,
         [](T& t, int) { t.ShowDeleted(t.visibleStatuses == 0x07); }},
        {"apply", 5, false, false, true, [](T& t, int) { t.Apply(); }},
        {"commit", 5, false, false, true, [](T& t, int) { t.Commit(); }},
        {"revert", 8, false, true, true, [](T& t, int n) { t.Revert(t.Random(1, n)); }},
        {"cancel", 3, false, false, true, [](T& t, int) { t.Cancel(); }},
    };
    int visible = static_cast<int>(VisibleRows().size());
    bool grow = rows.size() < 30;  // small enough to check in full after each step
    auto eligible = [&](const Operation& op) {
      return (!op.needsRecord || visible > 0) && (!op.cachedOnly || cached) && (grow || !op.adds);
    };
    // Only eligible operations count. With cached updates off, fewer than 30 rows and a visible
    // record, the total is 10+14+25+12+4+2+2 = 69.
    int total = 0;
    for (const Operation& op : kOperations)
      if (eligible(op)) total += op.weight;
    int dice = Random(0, total - 1);
    // The dice is reduced by each weight until it falls inside one. A dice of 30 leaves 20 after
    // fetch and 6 after insert, which is below 25, so edit runs.
    for (const Operation& op : kOperations) {
      if (!eligible(op)) continue;
      if (dice < op.weight) {
        trace = "step " + std::to_string(index) + " (" + op.name + ")";
        op.run(*this, visible);
        return;
      }
      dice -= op.weight;
    }
  }

  TMemData data;
  std::mt19937 rng{20240611};
  std::vector<Row> rows;
  std::vector<int> updates;  // keys, in list order
  std::vector<ApplyCall> calls;
  bool cached = false;
  int filter = 0;  // 0 none, 1 expression, 2 callback
  uint8_t visibleStatuses = 0x07;
  int nextKey = 1;
  int counter = 0;
  // trace names the step and operation in every failure message.
  std::string trace;
};

TEST_F(MemDataModelTest, RandomOperationsAgreeWithTheModel) {
  for (int i = 0; i < 3000; ++i) {
    Step(i);
    Check();
    if (HasFailure()) return;  // the first difference tells; the rest follow from it
  }
}

}  // namespace
}  // namespace calvora
