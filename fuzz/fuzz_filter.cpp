// Filter expressions parsed and evaluated over a small fixed record set,
// and the pattern match on its own. The first byte picks the switches; the
// part before the next 0xFF byte is a pattern, the rest the filter text.
// The pattern also goes through the wide-text fields and must come back.
#include <cstring>
#include <string>
#include <vector>

#include "dataaccess/storage/FilterExpr.h"
#include "dataaccess/storage/MemData.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Exception.h"

using namespace calvora;

namespace {

void FillRecords(TMemData& data) {
  data.AddField("NAME", dtExtString);
  data.AddField("PRICE", dtFloat);
  data.AddField("Order Date", dtDateTime);
  data.AddField("CODE", dtString, 10);
  data.AddField("A", dtInteger);
  data.AddField("FLAG", dtBoolean);
  data.AddField("W", dtExtWideString);
  data.AddField("FW", dtWideString, 4);
  data.InitFields();
  const char* names[] = {"ABC", "abd", nullptr, "", "A*B?", "\xe0\x87z"};
  for (int i = 0; i < 6; ++i) {
    std::vector<char> rec(data.RecordSize());
    data.InitRecord(rec.data());
    if (names[i]) data.PutFieldValue(data.Fields()[0], rec.data(), TVariant::String(names[i]));
    if (i % 3) data.PutFieldValue(data.Fields()[1], rec.data(), TVariant::Float(i * 7.5 - 10));
    if (i % 2) data.PutFieldValue(data.Fields()[2], rec.data(), TVariant::DateTime(45000.25 + i));
    data.PutFieldValue(data.Fields()[3], rec.data(), TVariant::String("C" + std::to_string(i)));
    data.PutFieldValue(data.Fields()[4], rec.data(), TVariant::Integer(i - 2));
    data.PutFieldValue(data.Fields()[5], rec.data(), TVariant::Boolean(i % 2));
    if (names[i]) data.PutFieldValue(data.Fields()[6], rec.data(), TVariant::String(names[i]));
    if (names[i]) data.PutFieldValue(data.Fields()[7], rec.data(), TVariant::String(names[i]));
    data.AddFetchedRecord(rec.data());
  }
}

// The records the filter shows, or -1 when evaluating it raised an error.
int CountVisible(TMemData& records) {
  records.FilterUpdated();
  std::vector<char> rec(records.RecordSize());
  records.SetToBegin();
  int visible = 0;
  try {
    while (records.GetNextRecord(rec.data()))
      ++visible;
  } catch (const Exception&) {
    return -1;
  }
  return visible;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t switches = input.Byte();
  const std::string pattern(input.Part());
  const std::string filter(input.Rest());

  MatchPattern(filter, pattern, switches & 1);

  TMemData records;
  FillRecords(records);
  {
    // Every byte has its character and back; a NUL ends a record's text.
    std::vector<char> rec(records.RecordSize());
    records.InitRecord(rec.data());
    const std::string text = pattern.substr(0, pattern.find('\0'));
    for (int i : {6, 7}) {
      const TFieldDesc& field = records.Fields()[i];
      records.PutFieldValue(field, rec.data(), TVariant::String(pattern));
      const std::string back = records.GetFieldValue(field, rec.data()).AsString();
      fuzz::Check(back == (i == 6 ? text : text.substr(0, 4)), "a wide text comes back");
    }
    records.FreeRecord(rec.data());
  }
  records.SetFilterCaseInsensitive(switches & 1);
  records.SetFilterNoPartialCompare(switches & 2);
  try {
    records.SetFilterText(filter);
  } catch (const Exception&) {
    fuzz::Check(!records.HasFilter(), "a filter that fails to parse is not kept");
    return 0;
  }
  const int visible = CountVisible(records);
  if (visible < 0) return 0;  // a comparison the values cannot make
  fuzz::Check(visible <= 6, "a filter shows no more records than there are");
  // Every record passes either a filter or its negation, never both.
  try {
    records.SetFilterText("NOT (" + filter + ")");
  } catch (const Exception&) {
    return 0;  // one level too deep, or a text that only parsed alone
  }
  const int rest = CountVisible(records);
  if (rest >= 0) fuzz::Check(visible + rest == 6, "a filter and its negation split the records");
  return 0;
}
