// The monitor's texts: type, direction and value text of parameters of both
// kinds, the listing, dates and the component description.
#include "dataaccess/ora/SQLMonitorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calvora {
namespace {

// A null text pointer makes a null parameter. The flag chooses the Oracle kind of texts or the
// generic kind.
TMonitorParam Param(int type, const char* text, bool oracle = true) {
  TMonitorParam p;
  p.name = "P";
  p.dataType = type;
  p.oracle = oracle;
  p.isNull = text == nullptr;
  if (text) p.text = text;
  return p;
}

struct TextCase {
  const char* what;
  TMonitorParam param;
  const char* type;
  const char* value;
};

// Copies the parameter and applies the change to the copy. The captureless lambdas of OracleKind
// convert to this function pointer.
TMonitorParam With(TMonitorParam p, void (*change)(TMonitorParam&)) {
  change(p);
  return p;
}

// Checks both the type text and the value text of each case.
void ExpectTexts(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    EXPECT_EQ(ParamTypeText(c.param), c.type) << c.what;
    EXPECT_EQ(ParamValueText(c.param), c.value) << c.what;
  }
}

TEST(MonitorParamText, GenericKind) {
  const bool generic = false;
  // In the generic kind, strings are quoted and their length goes in brackets, with 0 for null. A
  // Date stays unquoted, but a DateTime is quoted. Binary and memo values show only their size,
  // and an unknown code such as 99 gives an empty type while its value text passes through.
  ExpectTexts({
      {"null", Param(ftInteger, nullptr, generic), "Integer", "<NULL>"},
      {"null string", Param(ftString, nullptr, generic), "String[0]", "<NULL>"},
      {"string", Param(ftString, "abc", generic), "String[3]", "'abc'"},
      {"fixed char", Param(ftFixedChar, "ab ", generic), "FixedChar[3]", "'ab '"},
      {"date unquoted", Param(ftDate, "31/12/2024", generic), "Date", "31/12/2024"},
      {"date-time quoted", Param(ftDateTime, "31/12/2024 13:05:00", generic), "DateTime",
       "'31/12/2024 13:05:00'"},
      {"blob", Param(ftBlob, "12345", generic), "Blob", "<BLOB:5>"},
      {"memo", Param(ftMemo, "long text", generic), "Memo", "<BLOB:9>"},
      {"bytes", Param(ftBytes, "\x01\x02", generic), "Bytes", "<BLOB:2>"},
      {"var bytes", Param(ftVarBytes, "\x01\x02\x03", generic), "VarBytes", "<BLOB:3>"},
      {"cursor", Param(ftCursor, "", generic), "Cursor", "<CURSOR>"},
      {"integer", Param(ftInteger, "42", generic), "Integer", "42"},
      {"float", Param(ftFloat, "1.5", generic), "Float", "1.5"},
      {"boolean", Param(ftBoolean, "True", generic), "Boolean", "True"},
      {"wide string unquoted", Param(ftWideString, "x", generic), "WideString", "x"},
      {"unknown", Param(ftUnknown, "x", generic), "Unknown", "x"},
      {"last framework type", Param(ftFMTBcd, "1", generic), "FMTBcd", "1"},
      {"own kind", Param(ftOraNumber, "1", generic), "OraNumber", "1"},
      {"no such type", Param(99, "1", generic), "", "1"},
  });
}

TEST(MonitorParamText, OracleTypeNamesByCode) {
  // Codes that only name a type; their values follow the generic rules.
  const std::vector<std::pair<int, const char*>> names = {
      {ftUnknown, "Unknown"},
      {ftSmallint, ""},
      {ftInteger, "INTEGER"},
      {ftWord, ""},
      {ftBoolean, "BOOLEAN"},
      {ftFloat, "FLOAT"},
      {ftCurrency, ""},
      {ftBCD, ""},
      {ftDate, "DATE"},
      {ftTime, "TIME"},
      {ftDateTime, ""},
      {ftBytes, ""},
      {ftVarBytes, ""},
      {ftAutoInc, ""},
      {ftGraphic, ""},
      {ftFmtMemo, ""},
      {ftParadoxOle, ""},
      {ftDBaseOle, ""},
      {ftTypedBinary, ""},
      {ftWideString, "VARCHAR"},
      {ftLargeint, "INTEGER"},
      {ftVariant, "VARIANT"},
      {ftInterface, "INTERFACE"},
      {ftIDispatch, "DISPATCH"},
      {ftGuid, ""},
      {ftTimeStamp, "TIMESTAMP"},
      {ftFMTBcd, ""},
      {ftIntervalYM, "INTERVAL_YM"},
      {ftIntervalDS, "INTERVAL_DS"},
      {ftTimeStampTZ, "TIMESTAMP_TZ"},
      {ftTimeStampLTZ, "TIMESTAMP_LTZ"},
      {ftOraNumber, "NUMBER"},
      {102, ""},
      {200, ""},
  };
  // Each name is checked with the value "1".
  for (const auto& [code, name] : names)
    EXPECT_EQ(ParamTypeText(Param(code, "1")), name) << "code " << code;
}

TEST(MonitorParamText, OracleKind) {
  // The type shows size (20), while the value shows the element count from length (3).
  auto array = [](TMonitorParam& p) {
    p.length = 3;
    p.size = 20;
  };
  // Without a size, the type has no brackets.
  auto arrayWithoutSize = [](TMonitorParam& p) { p.length = 2; };
  // A PL/SQL table's text comes before everything else, even a null value.
  auto table = [](TMonitorParam& p) {
    p.plsqlTable = true;
    p.length = 1;
  };
  auto typed = [](TMonitorParam& p) {
    p.objectType = "SCOTT.ADDRESS";
    p.elementCount = 4;
  };
  // The LOB text takes its size from lobSize and ignores the text.
  auto lob = [](TMonitorParam& p) { p.lobSize = 70000; };
  auto file = [](TMonitorParam& p) {
    p.fileDirectory = "DOCS";
    p.fileName = "a.pdf";
  };
  // In the Oracle kind, strings show VARCHAR or CHAR, a date-time has no type name but keeps its
  // quoted value, and object kinds name their type or show "unknown".
  ExpectTexts({
      {"string", Param(ftString, "abc"), "VARCHAR[3]", "'abc'"},
      {"null string", Param(ftString, nullptr), "VARCHAR[0]", "<NULL>"},
      {"fixed char", Param(ftFixedChar, "ab"), "CHAR[2]", "'ab'"},
      {"string array", With(Param(ftString, "x"), array), "VARCHAR[20]", "<ARRAY[3]>"},
      {"char array without size", With(Param(ftFixedChar, "x"), arrayWithoutSize), "CHAR",
       "<ARRAY[2]>"},
      {"PL/SQL table before all", With(Param(ftInteger, nullptr), table), "INTEGER",
       "<PL/SQL TABLE[1]>"},
      {"array before null", With(Param(ftInteger, nullptr), array), "INTEGER", "<ARRAY[3]>"},
      {"date", Param(ftDate, "31/12/2024"), "DATE", "31/12/2024"},
      {"date-time", Param(ftDateTime, "31/12/2024 13:05:00"), "", "'31/12/2024 13:05:00'"},
      {"blob", Param(ftBlob, "1234"), "BLOB", "<BLOB:4>"},
      {"memo is LONG", Param(ftMemo, "abc"), "LONG", "<BLOB:3>"},
      {"Oracle BLOB", With(Param(ftOraBlob, "ignored"), lob), "BLOB", "<LOB:70000>"},
      {"Oracle CLOB", With(Param(ftOraClob, "ignored"), lob), "CLOB", "<LOB:70000>"},
      {"null LOB", Param(ftOraClob, nullptr), "CLOB", "<NULL>"},
      {"file", With(Param(ftOraBFile, "x"), file), "BFILE", "<BFileName('DOCS' ,'a.pdf')>"},
      {"label", Param(ftLabel, "L1"), "LABEL", "L1"},
      {"cursor", Param(ftCursor, ""), "CURSOR", "<CURSOR>"},
      {"object", With(Param(ftADT, "x"), typed), "OBJECT:SCOTT.ADDRESS",
       "<OBJECT of SCOTT.ADDRESS>"},
      {"object of no type", Param(ftADT, "x"), "OBJECT:unknown", "<OBJECT of >"},
      {"reference", With(Param(ftReference, "x"), typed), "Ref:SCOTT.ADDRESS",
       "<REF of SCOTT.ADDRESS>"},
      {"varying array", With(Param(ftArray, "x"), typed), "ARRAY:SCOTT.ADDRESS", "<VARRAY[4]>"},
      {"nested table", With(Param(ftDataSet, "x"), typed), "TABLE:SCOTT.ADDRESS", "<TABLE[4]>"},
      {"var bytes as generic", Param(ftVarBytes, "\x01\x02"), "", "<BLOB:2>"},
      {"integer", Param(ftInteger, "7"), "INTEGER", "7"},
      {"number", Param(ftOraNumber, "12.50"), "NUMBER", "12.50"},
  });
}

TEST(MonitorParamText, DirectionTexts) {
  EXPECT_EQ(ParamDirectionText(ptUnknown), "");
  EXPECT_EQ(ParamDirectionText(ptInput), "IN");
  EXPECT_EQ(ParamDirectionText(ptOutput), "OUT");
  EXPECT_EQ(ParamDirectionText(ptInputOutput), "IN/OUT");
  EXPECT_EQ(ParamDirectionText(ptResult), "RESULT");
}

TEST(MonitorParamListing, LinesJoinedWithBlankCrLfAndNoTrailingLineEnd) {
  TMonitorParam id = Param(ftInteger, "1");
  id.name = "ID";
  id.paramType = ptInput;
  TMonitorParam name = Param(ftString, nullptr);
  name.name = "NAME";
  name.paramType = ptInput;
  // Each line is ":NAME(TYPE,DIRECTION)=VALUE", and lines are joined by a blank followed by CR LF.
  EXPECT_EQ(ParamListing({id, name}), ":ID(INTEGER,IN)=1 \r\n:NAME(VARCHAR[0],IN)=<NULL>");
}

TEST(MonitorParamListing, EmptyPartsAreLeftOut) {
  TMonitorParam noType = Param(ftDateTime, "01/02/2024");
  noType.name = "D";
  noType.paramType = ptOutput;
  TMonitorParam nothing = Param(ftSmallint, "");
  nothing.name = "S";
  TMonitorParam noDirection = Param(ftInteger, "3");
  noDirection.name = "N";
  // A missing type or direction leaves only the other one inside the parentheses. An empty value
  // also drops the "=".
  EXPECT_EQ(ParamListing({noType, nothing, noDirection}),
            ":D(OUT)='01/02/2024' \r\n:S() \r\n:N(INTEGER)=3");
  // No parameters give an empty listing.
  EXPECT_EQ(ParamListing({}), "");
  // Trailing blanks of the last value go with the line end.
  TMonitorParam blanks = Param(ftWideString, "x  ");
  blanks.name = "W";
  EXPECT_EQ(ParamListing({blanks}), ":W(VARCHAR)=x");
}

TEST(MonitorParamOf, TakesNameTypeDirectionAndValueText) {
  TShortDateFormat dmy;
  TParam text("NAME", ptInput);
  text.SetAsString("Rossi");
  // The name, type, direction and text are copied, and the flag passed in becomes oracle.
  TMonitorParam p = MonitorParamOf(text, true, dmy);
  EXPECT_EQ(p.name, "NAME");
  EXPECT_EQ(p.dataType, ftString);
  EXPECT_EQ(p.paramType, ptInput);
  EXPECT_FALSE(p.isNull);
  EXPECT_EQ(p.text, "Rossi");
  EXPECT_TRUE(p.oracle);

  // A parameter that has a type but no value is null.
  TParam empty("E");
  empty.SetDataType(ftString);
  EXPECT_TRUE(MonitorParamOf(empty, false, dmy).isNull);

  // Date-times read as dates, not as the number of days they are kept in.
  TShortDateFormat ymd;
  // Four characters are copied, so the terminating null of "YMD" goes into order as well.
  std::copy_n("YMD", 4, ymd.order);
  TParam when("W");
  when.SetAsDateTime(EncodeDate(2024, 12, 31) + EncodeTime(13, 5, 0));
  EXPECT_EQ(MonitorParamOf(when, true, dmy).text, "31/12/2024 13:05:00");
  // The date part follows the order given, and the time part is appended after a blank.
  EXPECT_EQ(MonitorParamOf(when, true, ymd).text, "2024/12/31 13:05:00");
  TParam day("D");
  day.SetDataType(ftDate);
  day.SetValue(TVariant::Float(EncodeDate(2024, 2, 29)));
  // An ftDate shows only the date; an ftTime below shows only the time, with a two-digit hour.
  EXPECT_EQ(MonitorParamOf(day, true, dmy).text, "29/02/2024");
  TParam time("T");
  time.SetDataType(ftTime);
  time.SetValue(TVariant::Float(EncodeTime(8, 30, 15)));
  EXPECT_EQ(MonitorParamOf(time, true, dmy).text, "08:30:15");
}

TEST(MonitorDescription, NamesComponentAndSessionWithIdentities) {
  int a = 0, b = 0;
  TMonitoredName sql{"SQL1", &a};
  TMonitoredName session{"Session1", &b};
  // A description is " [NAME$IDENTITY] " with a blank on each side. A session adds ";
  // NAME$IDENTITY" inside the brackets.
  EXPECT_EQ(ComponentDescription(sql, nullptr), " [SQL1$" + IdentityText(&a) + "] ");
  EXPECT_EQ(ComponentDescription(sql, &session),
            " [SQL1$" + IdentityText(&a) + "; Session1$" + IdentityText(&b) + "] ");
  // Identities are upper-case hexadecimal, padded to at least 8 digits.
  EXPECT_EQ(IdentityText(reinterpret_cast<const void*>(0xABCDEF)), "00ABCDEF");
  // Identities above 32 bits keep all their digits, so that they stay apart.
  if (sizeof(void*) > 4) {
    EXPECT_EQ(IdentityText(reinterpret_cast<const void*>(0x1234567890ULL)), "1234567890");
  }
}

}  // namespace
}  // namespace calvora
