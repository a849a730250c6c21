// Field definitions from descriptors, fields of each kind, conversions and
// wide texts.
#include <cstring>

#include "tests/dataaccess/dataset/DataSetTestSupport.h"

namespace calvora {
namespace {

// Codes of the kinds beyond the store's own, as a query would add them;
// their values are kept here as text in a 40-byte area.
constexpr uint16_t kCursor = 101, kLobBlob = 102, kLobClob = 103, kTimeStamp = 109, kNumber = 115;

// Maps the extra codes to field types and keeps the values of codes from 100 up as NUL-ended text
// in the field's area of the record. Values of lower codes are left to the base class.
class TKindsDataSet : public TMemDataSet {
 protected:
  TFieldType ExtFieldTypeOf(uint16_t dataType) const override {
    switch (dataType) {
      case kCursor:
        return ftCursor;
      case kLobBlob:
        return ftOraBlob;
      case kLobClob:
        return ftOraClob;
      case kTimeStamp:
        return ftTimeStamp;
      case kNumber:
        return ftOraNumber;
      default:
        // For other codes the base class decides; the test at 761 shows that a plain TMemDataSet
        // fails its Open on code 99.
        return TMemDataSet::ExtFieldTypeOf(dataType);
    }
  }
  TVariant ReadFieldValue(const TFieldDesc& desc, const char* rec) const override {
    if (desc.dataType < 100) return TMemDataSet::ReadFieldValue(desc, rec);
    // A cursor always reads as an empty value, whatever its area holds.
    if (Data().GetNull(desc, rec) || desc.dataType == kCursor) return TVariant();
    // strnlen stops at the area's size, so a text with no NUL cannot read past the field.
    std::string text(rec + desc.offset, strnlen(rec + desc.offset, desc.size));
    if (desc.dataType == kTimeStamp) return TVariant::DateTime(std::stod(text));
    // Only the blob code yields bytes; the clob and number codes read back as strings.
    return desc.dataType == kLobBlob ? TVariant::Bytes(text) : TVariant::String(text);
  }
  void WriteFieldValue(const TFieldDesc& desc, char* rec, const TVariant& value) override {
    if (desc.dataType < 100) return TMemDataSet::WriteFieldValue(desc, rec, value);
    std::string text = value.AsString();  // a date-time with all its digits
    std::memset(rec + desc.offset, 0, desc.size);
    // The area is zeroed and at most size−1 bytes are copied, so a NUL always remains. With the
    // 40-byte areas used here, a text keeps at most 39 bytes.
    std::memcpy(rec + desc.offset, text.data(), std::min<size_t>(text.size(), desc.size - 1));
    // The null flag comes from the value itself, after its text has been written.
    Data().SetNull(desc, rec, value.IsNull());
  }
};

class FieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TMemData& data = ds.Data();
    // Day-month-year order, so "1/2/2005" below is 1 February and is shown as 01/02/2005.
    data.SetShortDateFormat(TShortDateFormat{"DMY"});
    data.AddField("I", dtInteger, 9);
    data.AddField("SI", dtSmallint);
    data.AddField("L", dtLargeint);
    data.AddField("F", dtFloat, 15);
    data.AddField("B", dtBoolean);
    data.AddField("D", dtDate);
    data.AddField("T", dtTime);
    data.AddField("DT", dtDateTime);
    data.AddField("S", dtString, 5).fixed = true;
    data.AddField("X", dtExtString, 100).required = true;
    data.AddField("W", dtExtWideString, 10).readOnly = true;
    data.AddField("BY", dtBytes, 3);
    data.AddField("VB", dtVarBytes, 4);
    data.AddField("BL", dtBlob);
    data.AddField("M", dtMemo);
    // Each extra code gets a 40-byte area in the record.
    for (auto [name, code] : std::vector<std::pair<const char*, uint16_t>>{{"C", kCursor},
                                                                           {"OB", kLobBlob},
                                                                           {"OC", kLobClob},
                                                                           {"TS", kTimeStamp},
                                                                           {"N", kNumber}})
      data.AddField(name, code).size = 40;
    // A hidden column gets no field in the data set.
    data.AddField("H", dtInteger).hidden = true;
    data.InitFields();
    std::vector<char> rec(data.RecordSize());
    data.InitRecord(rec.data());
    auto put = [&](const char* name, TVariant value) {
      data.PutFieldValue(*data.FindField(name), rec.data(), value);
    };
    put("I", TVariant::Integer(42));
    put("SI", TVariant::Integer(-7));
    // This is 2^53 + 1, which a double cannot hold exactly, so showing it unchanged proves the
    // value stays an integer.
    put("L", TVariant::Integer(9007199254740993));
    put("F", TVariant::Float(1.25));
    put("B", TVariant::Boolean(true));
    put("D", TVariant::DateTime(EncodeDate(2004, 12, 31)));
    put("T", TVariant::DateTime(EncodeTime(13, 45, 0)));
    put("DT", TVariant::DateTime(EncodeDate(2004, 12, 31) + EncodeTime(13, 45, 10)));
    put("S", TVariant::String("abc"));
    put("X", TVariant::String("long text"));
    put("W", TVariant::String("\x80uro"));
    put("BY", TVariant::Bytes("\x01\xAB\xFF"));
    put("VB", TVariant::Bytes("\x7F"));
    put("BL", TVariant::Bytes("bin"));
    put("M", TVariant::String("memo text"));
    data.AddFetchedRecord(rec.data());
    // InitRecord resets the buffer, so the second record is null in every column.
    data.InitRecord(rec.data());  // a second record, all null
    data.AddFetchedRecord(rec.data());
    ds.Open();
    // The cursor column is never written and stays null.
    ds.Edit();  // the kinds beyond the store's are written through the data set
    ds.FieldByName("OB").SetAsString("x");
    ds.FieldByName("OC").SetAsString("y");
    ds.FieldByName("TS").SetAsDateTime(EncodeDate(2004, 12, 31) + EncodeTime(13, 45, 10, 250));
    ds.FieldByName("N").SetAsString("12345678901234567890.5");
    ds.Post();
  }

  TKindsDataSet ds;
};

// Each field is read on record 1, which has a value, and on record 2, which is null. Blob and memo
// fields show an upper-case marker when they have a value and a mixed-case one when null. A cursor
// shows its marker either way.
TEST_F(FieldsTest, EachKindShowsItsValue) {
  struct Case {
    const char* name;
    TFieldType type;
    const char* display;
    const char* text;
    const char* nullDisplay;
  } cases[] = {
      {"I", ftInteger, "42", "42", ""},
      {"SI", ftSmallint, "-7", "-7", ""},
      {"L", ftLargeint, "9007199254740993", "9007199254740993", ""},
      {"F", ftFloat, "1.25", "1.25", ""},
      {"B", ftBoolean, "True", "True", ""},
      {"D", ftDate, "31/12/2004", "31/12/2004", ""},
      {"T", ftTime, "13:45:00", "13:45:00", ""},
      {"DT", ftDateTime, "31/12/2004 13:45:10", "31/12/2004 13:45:10", ""},
      {"S", ftString, "abc", "abc", ""},
      {"X", ftString, "long text", "long text", ""},
      {"W", ftWideString, "\x80uro", "\x80uro", ""},
      {"BY", ftBytes, "01ABFF", "\x01\xAB\xFF", ""},
      {"VB", ftVarBytes, "7F", "\x7F", ""},
      {"BL", ftBlob, "(BLOB)", "bin", "(Blob)"},
      {"M", ftMemo, "(MEMO)", "memo text", "(Memo)"},
      {"C", ftCursor, "(Cursor)", "", "(Cursor)"},
      {"OB", ftOraBlob, "(BLOB)", "x", "(Blob)"},
      {"OC", ftOraClob, "(MEMO)", "y", "(Memo)"},
      {"TS", ftTimeStamp, "31/12/2004 13:45:10.250", "31/12/2004 13:45:10.250", ""},
      {"N", ftOraNumber, "12345678901234567890.5", "12345678901234567890.5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TField& f = ds.FieldByName(c.name);
    EXPECT_EQ(f.DataType(), c.type);
    ds.First();
    EXPECT_EQ(f.DisplayText(), c.display);
    EXPECT_EQ(f.AsString(), c.text);
    ds.Next();
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.DisplayText(), c.nullDisplay);
    EXPECT_EQ(f.AsString(), "");
  }
  // 21 columns were added, and the hidden H makes none, so 20 fields.
  EXPECT_EQ(ds.FieldCount(), 20) << "hidden columns make no field";
  EXPECT_EQ(ds.FindField("H"), nullptr);
}

TEST_F(FieldsTest, DefinitionsFollowTheDescriptors) {
  struct Case {
    const char* name;
    int size, precision;
    bool required, readOnly, fixed;
  } cases[] = {
      {"I", 0, 9, false, false, false},  {"F", 0, 15, false, false, false},
      {"S", 5, 0, false, false, true},   {"X", 100, 0, true, false, false},
      {"W", 10, 0, false, true, false},  {"BY", 3, 0, false, false, false},
      {"VB", 4, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TFieldDef* def = ds.FieldDefs().Find(c.name);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->size, c.size);
    EXPECT_EQ(def->precision, c.precision);
    EXPECT_EQ(def->required, c.required);
    EXPECT_EQ(def->readOnly, c.readOnly);
    EXPECT_EQ(def->fixed, c.fixed);
    EXPECT_EQ(ds.FieldByName(c.name).Required(), c.required);
    EXPECT_EQ(ds.FieldByName(c.name).ReadOnly(), c.readOnly);
  }
  EXPECT_TRUE(ds.FieldDefs().Find("H")->hidden);
  EXPECT_TRUE(static_cast<TStringField&>(ds.FieldByName("S")).FixedChar());
  ds.Close();
  // With local constraints off, reopening leaves X without its required flag.
  ds.SetLocalConstraints(false);
  ds.Open();
  EXPECT_FALSE(ds.FieldByName("X").Required());
}

TEST_F(FieldsTest, ACodeWithoutFieldTypeFailsTheOpen) {
  TMemDataSet plain;
  plain.Data().AddField("Q", 99);
  try {
    plain.Open();
    FAIL() << "no error";
  } catch (const EDAError& e) {
    EXPECT_STREQ(e.what(), "Unknown data type.");
  }
  EXPECT_FALSE(plain.Active());
}

// Every case edits record 1 in turn. A refused value must leave the shown text as it was, and an
// ASSERT failure inside the try ends the test at once.
TEST_F(FieldsTest, SettersConvertOrRefuse) {
  struct Case {
    const char* field;
    const char* text;
    const char* stored;  // nullptr: refused with `error`
    const char* error;
  } cases[] = {
      {"I", " 12 ", "12", nullptr},
      {"I", "1.5", nullptr, "'1.5' is not a valid integer value"},
      {"I", "", "", nullptr},  // clears
      {"SI", "70000", nullptr, "Value 70000 is out of range for field SI."},
      {"F", "-2.5e3", "-2500", nullptr},
      {"F", "abc", nullptr, "'abc' is not a valid floating point value"},
      {"B", "false", "False", nullptr},
      {"B", "yes", nullptr, "'yes' is not a valid boolean value"},
      {"D", "1/2/2005", "01/02/2005", nullptr},
      {"D", "2005-02-30", nullptr, "'2005-02-30' is not a valid date and time"},
      {"T", "08:30", "08:30:00", nullptr},
      {"DT", "2005-02-01 08:30", "01/02/2005 08:30:00", nullptr},
      {"TS", "01/02/2005 08:30:00.25", "01/02/2005 08:30:00.250", nullptr},  // as shown
      {"TS", "01/02/2005 08:30:00.2x", nullptr,
       "'01/02/2005 08:30:00.2x' is not a valid date and time"},
      {"S", "abcdefgh", "abcde", nullptr},  // a fixed text keeps what fits
      {"N", "1e400", nullptr, "'1e400' is not a valid floating point value"},
      {"N", "-0.000001", "-0.000001", nullptr},
  };
  // Only the first record has values to compare with.
  ds.First();
  ds.Edit();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
    TField& f = ds.FieldByName(c.field);
    std::string before = f.DisplayText();
    try {
      f.SetAsString(c.text);
      ASSERT_NE(c.stored, nullptr) << "no error";
      EXPECT_EQ(f.DisplayText(), c.stored);
    } catch (const EDAError& e) {
      ASSERT_EQ(c.stored, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
      EXPECT_EQ(f.DisplayText(), before);
    }
  }
  // Setters of another kind convert. 2.6 stored in an integer field reads back as 3.
  ds.FieldByName("F").SetAsInteger(3);
  EXPECT_EQ(ds.FieldByName("F").AsFloat(), 3.0);
  ds.FieldByName("I").SetAsFloat(2.6);
  EXPECT_EQ(ds.FieldByName("I").AsInteger(), 3);
  // "long text" has no integer reading, while "77" has one.
  EXPECT_THROW(ds.FieldByName("X").AsInteger(), EDAError);
  ds.FieldByName("X").SetAsString("77");
  EXPECT_EQ(ds.FieldByName("X").AsInteger(), 77);
  // A cursor field accepts no text at all.
  EXPECT_THROW(ds.FieldByName("C").SetAsString("x"), EDAError);
}

// W is read-only by its descriptor, so it is made writable first and made read-only again at the
// end.
TEST_F(FieldsTest, WideTextsRoundTrip) {
  auto& w = static_cast<TWideStringField&>(ds.FieldByName("W"));
  ds.First();
  EXPECT_EQ(w.AsWideString(), u"\u20ACuro");
  w.SetReadOnly(false);
  ds.Edit();
  w.SetAsWideString(u"\u00E8\u4E2D");  // e grave, and a character the code page lacks
  // The narrow form puts "?" in place of a character the code page lacks.
  EXPECT_EQ(w.AsString(), "\xE8?");
  ds.Post();
  // The posted value is the wide one, so both characters survive.
  EXPECT_EQ(w.AsWideString(), u"\u00E8\u4E2D");
  ds.Edit();
  w.SetAsString("\x9C");  // oe through the code page
  ds.Post();
  EXPECT_EQ(w.AsWideString(), u"\u0153");
  EXPECT_EQ(static_cast<TWideStringField&>(ds.FieldByName("W")).AsString(), "\x9C");
  ds.Edit();
  w.SetReadOnly(true);
  // A read-only field refuses a change even in edit state.
  EXPECT_THROW(w.SetAsWideString(u"x"), EDAError);
}

// A memo change is kept only for the edit. Cancel brings back the stored text, and Post keeps the
// new one.
TEST_F(FieldsTest, BlobChangesAreUndoneByCancel) {
  ds.First();
  ds.Edit();
  ds.FieldByName("M").SetAsString("changed");
  EXPECT_EQ(ds.FieldByName("M").AsString(), "changed");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("M").AsString(), "memo text");
  ds.Edit();
  ds.FieldByName("M").SetAsString("posted");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("M").AsString(), "posted");
}

}  // namespace
}  // namespace calvora
