// A data set over a record set that fetches its rows in blocks, as a query
// does: ID integer, NAME heap text, CITY fixed text, PRICE float. The rows
// wait in `rows`; each fetch brings `blockSize` of them into the store.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataaccess/DAError.h"
#include "dataaccess/dataset/DataSource.h"
#include "dataaccess/dataset/MemDataSet.h"
#include "dataaccess/storage/MemData.h"

namespace calvora {

struct TestRow {
  TVariant id, name, city, price;
};

inline TestRow Row(int id, const char* name, const char* city = nullptr, double price = 0) {
  return TestRow{TVariant::Integer(id), name ? TVariant::String(name) : TVariant(),
                 city ? TVariant::String(city) : TVariant(), TVariant::Float(price)};
}

class TTestRecordSet : public TMemData {
 public:
  TTestRecordSet() {
    AddField("ID", dtInteger);
    AddField("NAME", dtExtString);
    AddField("CITY", dtString, 10);
    AddField("PRICE", dtFloat);
    InitFields();
    onFetchMore = [this] { return FetchBlock(); };
  }

  bool FetchBlock() {
    if (next >= rows.size()) return false;
    ++fetches;
    std::vector<char> rec(RecordSize());
    for (int k = 0; k < blockSize && next < rows.size(); ++k, ++next) {
      InitRecord(rec.data());
      const TestRow& row = rows[next];
      PutFieldValue(Fields()[0], rec.data(), row.id);
      PutFieldValue(Fields()[1], rec.data(), row.name);
      PutFieldValue(Fields()[2], rec.data(), row.city);
      PutFieldValue(Fields()[3], rec.data(), row.price);
      AddFetchedRecord(rec.data());
    }
    return true;
  }

  std::vector<TestRow> rows;
  size_t next = 0;
  int blockSize = 3;
  int fetches = 0;
};

// Executing starts the rows from the beginning; a refresh refetches them.
// The apply step writes what it was given into `applied` ("U3", "I7",
// "D2": kind and ID) and fails when `failAt` changes have been applied.
class TTestDataSet : public TMemDataSet {
 public:
  explicit TTestDataSet(TTestRecordSet& records) : records_(records) { SetData(&records); }

  std::vector<std::string> applied;
  int failAt = -1;

 protected:
  void ExecuteCursor() override { records_.next = 0; }
  void RefetchRows() override {
    records_.ClearItems();
    records_.next = 0;
  }
  void ApplyRecord(TMemData::TUpdateKind kind, char* newValues, char*, uint8_t& result) override {
    if (static_cast<int>(applied.size()) == failAt) throw EDAError("apply failed");
    static const char kKinds[] = "UID";
    int64_t id = records_.GetFieldValue(records_.Fields()[0], newValues).AsInteger();
    applied.push_back(kKinds[kind] + std::to_string(id));
    result = urApplied;
  }

 private:
  TTestRecordSet& records_;
};

class DataSetFixture : public ::testing::Test {
 protected:
  // Rows 1..n named N1..Nn.
  void Fill(int n) {
    for (int i = 1; i <= n; ++i)
      records.rows.push_back(Row(i, ("N" + std::to_string(i)).c_str(), "C", i * 1.5));
  }
  int Id() { return static_cast<int>(ds.FieldByName("ID").AsInteger()); }
  // The IDs of the visible records, walked from the first.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
      ids.push_back(Id());
    return ids;
  }
  int Held() {
    int n = 0;
    for (TItemHeader* i = records.FirstItem(); i; i = i->next)
      ++n;
    return n;
  }

  TTestRecordSet records;
  TTestDataSet ds{records};
};

// Writes every notice it gets into `log`.
class TRecordingLink : public TDataLink {
 public:
  std::vector<std::string> log;

 protected:
  void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { log.push_back(Editing() ? "editing" : "not editing"); }
  void DataSetChanged() override { log.push_back("changed"); }
  void DataSetScrolled(int distance) override {
    log.push_back("scrolled " + std::to_string(distance));
  }
  void RecordChanged(TField* field) override {
    log.push_back(field ? "field " + field->FieldName() : "record");
  }
  void UpdateData() override { log.push_back("update data"); }
};

}  // namespace calvora
