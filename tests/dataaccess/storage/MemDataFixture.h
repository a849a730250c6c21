// A small store of records (ID integer, NAME heap text, PRICE float) shared
// by the item-list, cached-update and filter tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataaccess/storage/MemData.h"

namespace calvora {

class MemDataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    data.AddField("ID", dtInteger);
    data.AddField("NAME", dtExtString);
    data.AddField("PRICE", dtFloat);
    data.InitFields();
    buf.assign(data.RecordSize(), 0);
  }

  const TFieldDesc& Id() { return data.Fields()[0]; }
  const TFieldDesc& Name() { return data.Fields()[1]; }
  const TFieldDesc& Price() { return data.Fields()[2]; }

  // A fresh record buffer whose references the store will take over.
  char* MakeRecord(int id, const std::string& name = "", double price = 0) {
    data.InitRecord(buf.data());
    data.PutFieldValue(Id(), buf.data(), TVariant::Integer(id));
    if (!name.empty()) data.PutFieldValue(Name(), buf.data(), TVariant::String(name));
    data.PutFieldValue(Price(), buf.data(), TVariant::Float(price));
    return buf.data();
  }

  void Fetch(int id, const std::string& name = "", double price = 0) {
    data.AddFetchedRecord(MakeRecord(id, name, price));
  }

  int ItemId(const TItemHeader* item) {
    return static_cast<int>(data.GetFieldValue(Id(), item->Record()).AsInteger());
  }

  // The IDs of the visible records from the start.
  std::vector<int> VisibleIds() {
    std::vector<int> ids;
    data.SetToBegin();
    std::vector<char> rec(data.RecordSize());
    while (data.GetNextRecord(rec.data()))
      ids.push_back(static_cast<int>(data.GetFieldValue(Id(), rec.data()).AsInteger()));
    return ids;
  }

  // The record numbers of the visible items, in list order.
  std::vector<int> RecordNumbers() {
    std::vector<int> numbers;
    for (TItemHeader* i = data.FirstItem(); i; i = i->next)
      if (!data.IsHidden(i)) numbers.push_back(data.RecordNo(i));
    return numbers;
  }

  TItemHeader* ItemById(int id) {
    for (TItemHeader* i = data.FirstItem(); i; i = i->next)
      if (ItemId(i) == id) return i;
    return nullptr;
  }

  TMemData data;
  std::vector<char> buf;
};

}  // namespace calvora
