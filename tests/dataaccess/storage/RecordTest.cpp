// Field layout, record buffers and the record access of TData.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dataaccess/storage/MemData.h"
#include "dataaccess/storage/StorageErrors.h"

namespace calvora {
namespace {

// Fields are laid out in order with no padding. ID takes 4 bytes, CODE takes 11 for length 10,
// PRICE takes 8, and NAME takes a pointer, giving offsets 0, 4, 15 and 23. One null byte per field
// follows the data, so the record is 4 bytes longer than the data.
TEST(RecordLayoutTest, OffsetsAndNullBytesFollowTheData) {
  TData data;
  data.AddField("ID", dtInteger);
  data.AddField("CODE", dtString, 10);
  data.AddField("PRICE", dtFloat);
  data.AddField("NAME", dtExtString);
  data.InitFields();
  EXPECT_EQ(data.Fields()[0].offset, 0u);
  EXPECT_EQ(data.Fields()[1].offset, 4u);
  EXPECT_EQ(data.Fields()[2].offset, 15u);
  EXPECT_EQ(data.Fields()[3].offset, 23u);
  EXPECT_EQ(data.DataSize(), 23u + sizeof(void*));
  EXPECT_EQ(data.RecordSize(), data.DataSize() + 4);
  // The heap string gives the layout an object field but no blob field.
  EXPECT_TRUE(data.HasObjectFields());
  EXPECT_FALSE(data.HasBlobFields());

  // The buffer is filled with 'x' first, so the test can see InitRecord set every null byte to 1
  // and zero every data byte.
  std::vector<char> rec(data.RecordSize(), 'x');
  data.InitRecord(rec.data());
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(data.GetNull(data.Fields()[i], rec.data()));
    EXPECT_EQ(rec[data.DataSize() + i], 1);
  }
  for (uint32_t i = 0; i < data.DataSize(); ++i)
    EXPECT_EQ(rec[i], 0) << "zero-filled at " << i;
}

// With zero fill off the data bytes keep the 'x' filler, but the NAME reference is still cleared.
// It reads as null, and FreeRecord has nothing to release.
TEST(RecordLayoutTest, WithoutZeroFillReferencesAreStillCleared) {
  TData data;
  data.SetZeroFill(false);
  data.AddField("ID", dtInteger);
  data.AddField("NAME", dtExtString);
  data.InitFields();
  std::vector<char> rec(data.RecordSize(), 'x');
  data.InitRecord(rec.data());
  EXPECT_EQ(rec[0], 'x');  // not zero-filled
  EXPECT_EQ(data.GetFieldValue(data.Fields()[1], rec.data()).IsNull(), true);
  data.FreeRecord(rec.data());  // must not dispose garbage
}

// Each kind sits between integer fields holding -1 and -2, so a value written past its own bytes
// would show in a neighbour. Putting an empty TVariant afterwards has to mark the field null.
TEST(RecordAccessTest, ValuesRoundTripByKind) {
  struct Case {
    const char* name;
    uint16_t type;
    uint16_t length;
    TVariant in;
    TVariant out;
  };
  // "fixed cut" puts six characters into a length-3 string and gets the first three back; the memo
  // case holds 70000 characters.
  const Case cases[] = {
      {"fixed", dtString, 5, TVariant::String("abc"), TVariant::String("abc")},
      {"fixed cut", dtString, 3, TVariant::String("abcdef"), TVariant::String("abc")},
      {"heap", dtExtString, 0, TVariant::String("a longer text value"),
       TVariant::String("a longer text value")},
      {"small", dtSmallint, 0, TVariant::Integer(-1234), TVariant::Integer(-1234)},
      {"int", dtInteger, 0, TVariant::Integer(2000000000), TVariant::Integer(2000000000)},
      {"large", dtLargeint, 0, TVariant::Integer(INT64_C(9000000000)),
       TVariant::Integer(INT64_C(9000000000))},
      {"float", dtFloat, 0, TVariant::Float(3.25), TVariant::Float(3.25)},
      {"bool", dtBoolean, 0, TVariant::Boolean(true), TVariant::Boolean(true)},
      {"date", dtDate, 0, TVariant::DateTime(EncodeDate(2004, 1, 31)),
       TVariant::DateTime(EncodeDate(2004, 1, 31))},
      {"time", dtTime, 0, TVariant::DateTime(EncodeTime(13, 45, 10)),
       TVariant::DateTime(EncodeTime(13, 45, 10))},
      {"datetime", dtDateTime, 0, TVariant::DateTime(38000.5), TVariant::DateTime(38000.5)},
      {"bytes", dtBytes, 4, TVariant::Bytes(std::string("\0\1\2\3", 4)),
       TVariant::Bytes(std::string("\0\1\2\3", 4))},
      {"varbytes", dtVarBytes, 8, TVariant::Bytes("xyz"), TVariant::Bytes("xyz")},
      {"ext varbytes", dtExtVarBytes, 0, TVariant::Bytes(std::string("a\0b", 3)),
       TVariant::Bytes(std::string("a\0b", 3))},
      {"memo", dtMemo, 0, TVariant::String(std::string(70000, 'm')),
       TVariant::String(std::string(70000, 'm'))},
      {"blob", dtBlob, 0, TVariant::Bytes("raw"), TVariant::Bytes("raw")},
      {"variant", dtVariant, 0, TVariant::Float(1.5), TVariant::Float(1.5)},
  };
  for (const Case& c : cases) {
    TData data;
    data.AddField("BEFORE", dtInteger);
    const TFieldDesc& f = data.AddField("F", c.type, c.length);
    data.AddField("AFTER", dtInteger);
    data.InitFields();
    std::vector<char> rec(data.RecordSize());
    data.InitRecord(rec.data());
    data.PutFieldValue(data.Fields()[0], rec.data(), TVariant::Integer(-1));
    data.PutFieldValue(data.Fields()[2], rec.data(), TVariant::Integer(-2));
    data.PutFieldValue(f, rec.data(), c.in);
    TVariant got = data.GetFieldValue(f, rec.data());
    EXPECT_EQ(got.GetKind(), c.out.GetKind()) << c.name;
    EXPECT_TRUE(got.Equals(c.out)) << c.name << ": " << got.AsString().substr(0, 40);
    EXPECT_FALSE(data.GetNull(f, rec.data())) << c.name;
    // Neighbours are untouched.
    EXPECT_EQ(data.GetFieldValue(data.Fields()[0], rec.data()).AsInteger(), -1) << c.name;
    EXPECT_EQ(data.GetFieldValue(data.Fields()[2], rec.data()).AsInteger(), -2) << c.name;
    data.PutFieldValue(f, rec.data(), TVariant());
    EXPECT_TRUE(data.GetNull(f, rec.data())) << c.name;
    EXPECT_TRUE(data.GetFieldValue(f, rec.data()).IsNull()) << c.name;
    data.FreeRecord(rec.data());
  }
}

// SetNull on a memo empties its blob of pieces but keeps the blob object, which FreeRecord
// releases later.
TEST(RecordAccessTest, NullOfLargeObjectFreesPieces) {
  TData data;
  const TFieldDesc& memo = data.AddField("M", dtMemo);
  data.InitFields();
  std::vector<char> rec(data.RecordSize());
  data.InitRecord(rec.data());
  data.PutFieldValue(memo, rec.data(), TVariant::String("text"));
  TBlob* blob = data.GetBlob(memo, rec.data());
  EXPECT_EQ(blob->PieceCount(), 1);
  data.SetNull(memo, rec.data(), true);
  EXPECT_EQ(blob->PieceCount(), 0);
  data.FreeRecord(rec.data());
}

// The second argument of InitRecord decides whether a blob field gets a blob object: false leaves
// it null, true creates one.
TEST(RecordAccessTest, InitWithoutBlobsLeavesNoBlob) {
  TData data;
  const TFieldDesc& blob = data.AddField("B", dtBlob);
  data.InitFields();
  EXPECT_TRUE(data.HasBlobFields());
  std::vector<char> rec(data.RecordSize());
  data.InitRecord(rec.data(), false);
  EXPECT_EQ(data.GetObject(blob, rec.data()), nullptr);
  data.InitRecord(rec.data(), true);
  EXPECT_NE(data.GetObject(blob, rec.data()), nullptr);
  data.FreeRecord(rec.data());
}

// CopyRecord shares the blob and the variant object between both records, raising each reference
// count to 2. The heap text is copied, so changing it in b leaves a alone.
TEST(RecordAccessTest, CopySharesObjectsByReference) {
  TData data;
  const TFieldDesc& name = data.AddField("NAME", dtExtString);
  const TFieldDesc& memo = data.AddField("MEMO", dtMemo);
  const TFieldDesc& var = data.AddField("VAR", dtVariant);
  data.InitFields();
  std::vector<char> a(data.RecordSize()), b(data.RecordSize());
  data.InitRecord(a.data());
  data.PutFieldValue(name, a.data(), TVariant::String("Rossi"));
  data.PutFieldValue(memo, a.data(), TVariant::String("note"));
  data.PutFieldValue(var, a.data(), TVariant::Integer(7));
  data.CopyRecord(a.data(), b.data());
  TBlob* blob = data.GetBlob(memo, a.data());
  EXPECT_EQ(blob, data.GetBlob(memo, b.data()));
  EXPECT_EQ(blob->RefCount(), 2);
  EXPECT_EQ(data.GetObject(var, b.data())->RefCount(), 2);
  // Changing a heap text of the copy leaves the original alone.
  data.PutFieldValue(name, b.data(), TVariant::String("Bianchi"));
  EXPECT_EQ(data.GetFieldValue(name, a.data()).Text(), "Rossi");
  // Freeing a drops the shared blob back to one reference, and b still reads its memo.
  data.FreeRecord(a.data());
  EXPECT_EQ(blob->RefCount(), 1);
  EXPECT_EQ(data.GetFieldValue(memo, b.data()).Text(), "note");
  data.FreeRecord(b.data());
}

// dtReference is not registered with AddObjectKind here, so putting a value into it throws
// EDAError.
TEST(RecordAccessTest, UnsupportedKindIsRefused) {
  TData data;
  const TFieldDesc& f = data.AddField("R", dtReference);
  data.InitFields();
  std::vector<char> rec(data.RecordSize());
  data.InitRecord(rec.data());
  EXPECT_THROW(data.PutFieldValue(f, rec.data(), TVariant::String("x")), EDAError);
}

// Wide texts are UTF-16 in the record and Windows-1252 bytes as values.
TEST(RecordAccessTest, WideTextsRoundTripThroughTheCodePage) {
  TData data;
  const TFieldDesc& fixed = data.AddField("W", dtWideString, 4);
  const TFieldDesc& heap = data.AddField("H", dtExtWideString);
  data.InitFields();
  std::vector<char> rec(data.RecordSize());
  data.InitRecord(rec.data());
  const std::string bytes = "\x80\xE8x";  // euro sign, e grave, x
  // The fixed and the heap wide field are checked the same way.
  for (const TFieldDesc* f : {&fixed, &heap}) {
    SCOPED_TRACE(f->name);
    data.PutFieldValue(*f, rec.data(), TVariant::String(bytes));
    EXPECT_EQ(data.GetFieldValue(*f, rec.data()).AsString(), bytes);
    EXPECT_EQ(data.GetFieldWide(*f, rec.data()), u"\u20AC\u00E8x");
    data.PutFieldWide(*f, rec.data(), u"a\u4E2Db");  // outside the code page
    // A character the code page cannot hold reads back as '?'.
    EXPECT_EQ(data.GetFieldValue(*f, rec.data()).AsString(), "a?b");
  }
  // The fixed field keeps what fits its length.
  data.PutFieldText(fixed, rec.data(), "abcdef");
  // The fixed field has length 4, so six characters are cut to four.
  EXPECT_EQ(data.GetFieldWide(fixed, rec.data()), u"abcd");
  data.SetNull(heap, rec.data(), true);
  EXPECT_TRUE(data.GetFieldValue(heap, rec.data()).IsNull());
  data.FreeRecord(rec.data());
}

// ADDR is an object of two strings and PHONES an array of three 15-character strings. BIG declares
// 500 integer elements, but SetMaxArrayElements(4) caps its expansion at four.
TEST(FieldExpansionTest, ObjectAndArrayFieldsExpand) {
  auto street = TAttribute{"STREET", dtString, 30, nullptr};
  auto address = std::make_shared<TObjectType>();
  address->dataType = dtObject;
  address->attributes = {street, TAttribute{"CITY", dtString, 20, nullptr}};
  auto phones = std::make_shared<TObjectType>();
  phones->dataType = dtArray;
  phones->size = 3;
  phones->attributes = {TAttribute{"", dtString, 15, nullptr}};
  auto person = std::make_shared<TObjectType>();
  person->dataType = dtObject;
  person->attributes = {TAttribute{"ADDR", dtObject, 0, address},
                        TAttribute{"PHONES", dtArray, 0, phones}};

  TData data;
  data.AddObjectKind(dtObject);
  data.AddObjectKind(dtArray);
  data.AddField("ID", dtInteger);
  data.AddField("P", dtObject, 0, person);
  data.AddField("BIG", dtArray, 0, [] {
    auto t = std::make_shared<TObjectType>();
    t->dataType = dtArray;
    t->size = 500;
    t->attributes = {TAttribute{"", dtInteger, 0, nullptr}};
    return t;
  }());
  data.SetMaxArrayElements(4);
  data.InitFields();
  // InitFields appends fields grown from the object and array fields after the top-level ones.
  // Everything from P comes before BIG's elements, and within P the direct children come before
  // their own children. name holds the full path, actualName only the last part, such as STREET or
  // [1], and fieldNo is the position plus one.
  std::vector<std::string> names, shortNames;
  for (int i = 0; i < data.Fields().Count(); ++i) {
    names.push_back(data.Fields()[i].name);
    shortNames.push_back(data.Fields()[i].actualName);
    EXPECT_EQ(data.Fields()[i].fieldNo, i + 1);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "P", "BIG", "ADDR", "PHONES", "ADDR.STREET",
                                             "ADDR.CITY", "PHONES[0]", "PHONES[1]", "PHONES[2]",
                                             "BIG[0]", "BIG[1]", "BIG[2]", "BIG[3]"}));
  EXPECT_EQ(shortNames[5], "STREET");
  EXPECT_EQ(shortNames[8], "[1]");
  // Children take no data bytes but a null byte each, and follow the parent.
  EXPECT_EQ(data.DataSize(), 4 + 2 * sizeof(void*));
  EXPECT_EQ(data.RecordSize(), data.DataSize() + 14);
  std::vector<char> rec(data.RecordSize());
  data.InitRecord(rec.data());
  // FindField matches the full path regardless of case.
  const TFieldDesc* street2 = data.FindField("addr.street");
  ASSERT_NE(street2, nullptr);
  EXPECT_EQ(street2->parentField->name, "ADDR");
  EXPECT_TRUE(data.GetNull(*street2, rec.data()));
  // A child's null state follows its parents: once P and ADDR are marked not null, ADDR.STREET
  // reads as not null.
  data.SetNull(data.Fields()[1], rec.data(), false);
  data.SetNull(*data.FindField("ADDR"), rec.data(), false);
  EXPECT_FALSE(data.GetNull(*street2, rec.data()));
  data.FreeRecord(rec.data());
  // Laying out again does not expand twice.
  data.InitFields();
  // A second InitFields keeps the 14 fields instead of expanding again.
  EXPECT_EQ(data.Fields().Count(), 14);
}

TEST(RecordAccessTest, ObjectAttributesAreNotWrittenIntoTheRecord) {
  // Attributes take no bytes of their own: a value put into one would land
  // on whatever follows the parent (here the null bytes) or beyond the
  // record. They are refused like the object kinds themselves.
  auto address = std::make_shared<TObjectType>();
  address->dataType = dtObject;
  address->attributes = {TAttribute{"STREET", dtString, 30, nullptr},
                         TAttribute{"NO", dtInteger, 0, nullptr},
                         TAttribute{"NOTE", dtMemo, 0, nullptr}};
  TData data;
  data.AddObjectKind(dtObject);
  data.AddField("ID", dtInteger);
  data.AddField("ADDR", dtObject, 0, address);
  data.InitFields();
  std::vector<char> rec(data.RecordSize());
  data.InitRecord(rec.data());
  const std::vector<char> before = rec;
  // Each attribute, whatever its own kind, is refused with the same message through both put
  // methods, and the record bytes stay unchanged.
  for (const char* name : {"STREET", "NO", "NOTE"}) {
    const TFieldDesc* f = data.FindField(name);
    ASSERT_NE(f, nullptr) << name;
    try {
      data.PutFieldValue(*f, rec.data(), TVariant::String("12"));
      ADD_FAILURE() << name;
    } catch (const EDAError& e) {
      EXPECT_STREQ(e.what(), "Data type is not supported.") << name;
    }
    EXPECT_THROW(data.PutFieldText(*f, rec.data(), "12"), EDAError) << name;
    EXPECT_EQ(rec, before) << name;
  }
  data.FreeRecord(rec.data());
}

TEST(RecordAccessTest, NumbersThatDoNotFitAnIntegerFieldAreRefused) {
  // Stored cut down they would be other numbers; a float beyond the range of
  // the integer has no integer value at all.
  struct Case {
    uint16_t type;
    TVariant value;
  };
  const Case cases[] = {
      {dtSmallint, TVariant::Integer(40000)},
      {dtSmallint, TVariant::Float(-32769)},
      {dtInteger, TVariant::Integer(INT64_C(3000000000))},
      {dtInteger, TVariant::String("1e30")},
      {dtLargeint, TVariant::Float(1e30)},
      {dtLargeint, TVariant::Float(-1e19)},
      {dtLargeint, TVariant::String("nan")},
      {dtInteger, TVariant::String("inf")},
  };
  for (const Case& c : cases) {
    TData data;
    const TFieldDesc& f = data.AddField("F", c.type);
    data.InitFields();
    std::vector<char> rec(data.RecordSize());
    data.InitRecord(rec.data());
    // The field holds 7 before each refused put, showing that a refused value leaves the old one
    // in place.
    data.PutFieldValue(f, rec.data(), TVariant::Integer(7));
    EXPECT_THROW(data.PutFieldValue(f, rec.data(), c.value), EDAError)
        << c.type << " " << c.value.AsString();
    EXPECT_EQ(data.GetFieldValue(f, rec.data()).AsInteger(), 7) << c.value.AsString();
  }
  // The limits themselves fit.
  TData data;
  const TFieldDesc& small = data.AddField("S", dtSmallint);
  const TFieldDesc& large = data.AddField("L", dtLargeint);
  data.InitFields();
  std::vector<char> rec(data.RecordSize());
  data.InitRecord(rec.data());
  // The float -32768 is the smallest smallint and is accepted; the text "-12.75" is cut toward
  // zero to -12 for a largeint.
  data.PutFieldValue(small, rec.data(), TVariant::Float(-32768));
  EXPECT_EQ(data.GetFieldValue(small, rec.data()).AsInteger(), -32768);
  data.PutFieldValue(large, rec.data(), TVariant::Integer(INT64_MIN));
  EXPECT_EQ(data.GetFieldValue(large, rec.data()).AsInteger(), INT64_MIN);
  data.PutFieldValue(large, rec.data(), TVariant::String("-12.75"));
  EXPECT_EQ(data.GetFieldValue(large, rec.data()).AsInteger(), -12);
}

// Counts live instances through the int it is given: up on construction, down on destruction.
class Tracked : public TSharedObject {
 public:
  explicit Tracked(int* alive) : alive_(alive) { ++*alive_; }
  ~Tracked() override { --*alive_; }

 private:
  int* alive_;
};

// Once dtReference is registered as an object kind, a TSharedObject descendant is shared by
// CopyRecord with a count of 2. It is destroyed when both records are freed, leaving alive at 0.
TEST(RecordAccessTest, DescendantObjectKindsAreSharedAndReleased) {
  TData data;
  data.AddObjectKind(dtReference);
  const TFieldDesc& ref = data.AddField("R", dtReference);
  data.InitFields();
  int alive = 0;
  std::vector<char> a(data.RecordSize()), b(data.RecordSize());
  data.InitRecord(a.data());
  data.SetObject(ref, a.data(), new Tracked(&alive));
  data.CopyRecord(a.data(), b.data());
  EXPECT_EQ(data.GetObject(ref, a.data())->RefCount(), 2);
  data.FreeRecord(a.data());
  data.FreeRecord(b.data());
  EXPECT_EQ(alive, 0);
}

TEST(DateTimeTest, TextToDateTimeCases) {
  TShortDateFormat dmy;
  TShortDateFormat mdy;
  // mdy copies "MDY" with its terminator into the format's order, while dmy keeps the default,
  // which the cases show reads the day first.
  std::memcpy(mdy.order, "MDY", 4);
  struct Case {
    const char* text;
    const TShortDateFormat* format;
    bool ok;
    TDateTime expected;
  };
  // Year-first text parses under either order, and the two-digit years 04 and 99 read as 2004 and
  // 1999. Failures: 29 February 2003, 31/01 under MDY (month 31), hour 25, a lone letter, empty
  // text, and a date without a day.
  const Case cases[] = {
      {"2004-01-31", &dmy, true, EncodeDate(2004, 1, 31)},
      {"2004-01-31 13:45", &dmy, true, EncodeDate(2004, 1, 31) + EncodeTime(13, 45, 0)},
      {"2004-01-31 13:45:30", &mdy, true, EncodeDate(2004, 1, 31) + EncodeTime(13, 45, 30)},
      {"31/01/2004", &dmy, true, EncodeDate(2004, 1, 31)},
      {"01/31/2004", &mdy, true, EncodeDate(2004, 1, 31)},
      {"1.2.04", &dmy, true, EncodeDate(2004, 2, 1)},
      {"1/2/99 08:00", &dmy, true, EncodeDate(1999, 2, 1) + EncodeTime(8, 0, 0)},
      {" 2004-02-29 ", &dmy, true, EncodeDate(2004, 2, 29)},
      {"2003-02-29", &dmy, false, 0},
      {"31/01/2004", &mdy, false, 0},
      {"2004-01-31 25:00", &dmy, false, 0},
      {"X", &dmy, false, 0},
      {"", &dmy, false, 0},
      {"2004-01", &dmy, false, 0},
  };
  for (const Case& c : cases) {
    // got starts at -1 and is compared only when parsing succeeds.
    TDateTime got = -1;
    EXPECT_EQ(TextToDateTime(c.text, *c.format, got), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(got, c.expected) << c.text;
    }
  }
  // Day 0 is 30 December 1899 and 1 January 1900 is day 2; DecodeDateTime then splits a leap-day
  // date and time back into its parts.
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2);
  int y, m, d, h, mi, s, ms;
  DecodeDateTime(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58), y, m, d, h, mi, s, ms);
  EXPECT_EQ(std::vector<int>({y, m, d, h, mi, s}), std::vector<int>({2024, 2, 29, 23, 59, 58}));
}

}  // namespace
}  // namespace calvora
