/*
 * Builds the texts of the SQL monitor: parameter listings and component descriptions.
 * MonitorParamOf takes a snapshot of a TParam as a TMonitorParam, with its value as text and
 * date-times in the given date order. ParamListing asks ParamTypeText, ParamDirectionText and
 * ParamValueText about each entry. Each of these picks the Oracle or the generic form by the
 * entry's |oracle| flag. Type names come from tables indexed by field type code, with switches for
 * codes past the tables' ends.
 */
#include "dataaccess/ora/SQLMonitorText.h"

#include <cmath>
#include <cstdio>

#include "dataaccess/dataset/Fields.h"
#include "platform/Bytes.h"
#include "platform/LocaleDate.h"

namespace calvora {

namespace {

// The framework's names of its field types, by code.
const char* const kFieldTypeNames[] = {
    "Unknown",     "String",    "Smallint",  "Integer",    "Word",     "Boolean",    "Float",
    "Currency",    "BCD",       "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
    "AutoInc",     "Blob",      "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
    "TypedBinary", "Cursor",    "FixedChar", "WideString", "Largeint", "ADT",        "Array",
    "Reference",   "DataSet",   "OraBlob",   "OraClob",    "Variant",  "Interface",  "IDispatch",
    "Guid",        "TimeStamp", "FMTBcd"};

std::string FieldTypeName(int type) {
  // Codes inside the table are looked up directly. The switch handles only codes past its end, and
  // an unknown code gives an empty name.
  constexpr int count = sizeof kFieldTypeNames / sizeof kFieldTypeNames[0];
  if (type >= 0 && type < count) return kFieldTypeNames[type];
  switch (type) {
    case ftOraBFile:
      return "OraBFile";
    case ftLabel:
      return "Label";
    case ftIntervalYM:
      return "IntervalYM";
    case ftIntervalDS:
      return "IntervalDS";
    case ftTimeStampTZ:
      return "TimeStampTZ";
    case ftTimeStampLTZ:
      return "TimeStampLTZ";
    case ftOraNumber:
      return "OraNumber";
    default:
      return "";
  }
}

// Oracle names of the codes up to ftFMTBcd; the empty ones have none.
const char* const kOracleTypeNames[] = {
    "Unknown", "VARCHAR",   "",         "INTEGER", "",          "BOOLEAN", "FLOAT",    "",
    "",        "DATE",      "TIME",     "",        "",          "",        "",         "BLOB",
    "MEMO",    "",          "",         "",        "",          "",        "CURSOR",   "CHAR",
    "VARCHAR", "INTEGER",   "",         "ARRAY",   "REFERENCE", "DATASET", "HUGEBLOB", "HUGECLOB",
    "VARIANT", "INTERFACE", "DISPATCH", "",        "",          ""};
// Ties the table's length to ftFMTBcd, so every code from 0 to ftFMTBcd can index it.
static_assert(sizeof kOracleTypeNames / sizeof kOracleTypeNames[0] == ftFMTBcd + 1);

std::string Bracketed(size_t n) {
  return "[" + std::to_string(n) + "]";
}

std::string OracleTypeText(const TMonitorParam& p) {
  switch (p.dataType) {
    case ftIntervalYM:
      return "INTERVAL_YM";
    case ftIntervalDS:
      return "INTERVAL_DS";
    case ftTimeStampTZ:
      return "TIMESTAMP_TZ";
    case ftTimeStampLTZ:
      return "TIMESTAMP_LTZ";
    case ftOraNumber:
      return "NUMBER";
    case ftTimeStamp:
      return "TIMESTAMP";
    case ftString:
    case ftFixedChar: {
      std::string name = p.dataType == ftString ? "VARCHAR" : "CHAR";
      // A single value gets its text length in brackets ('abc' gives VARCHAR[3]). An array (length
      // above 1) gets its declared size, or no brackets when that size is below 1.
      if (p.length > 1) return p.size < 1 ? name : name + Bracketed(static_cast<size_t>(p.size));
      return name + Bracketed(p.text.size());
    }
    case ftBlob:
    case ftOraBlob:
      return "BLOB";
    case ftMemo:
      return "LONG";
    case ftOraClob:
      return "CLOB";
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet: {
      const char* name = p.dataType == ftADT         ? "OBJECT"
                         : p.dataType == ftArray     ? "ARRAY"
                         : p.dataType == ftReference ? "Ref"
                                                     : "TABLE";
      // An object type without a name is shown as unknown, e.g. ARRAY:unknown.
      return std::string(name) + ":" + (p.objectType.empty() ? "unknown" : p.objectType);
    }
    case ftOraBFile:
      return "BFILE";
    case ftLabel:
      return "LABEL";
    default:
      // Codes without a case of their own fall back to the table, where some entries are empty.
      // Those entries, and codes outside 0..ftFMTBcd, give an empty type text.
      if (p.dataType >= 0 && p.dataType <= ftFMTBcd) return kOracleTypeNames[p.dataType];
      return "";
  }
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

std::string BlobText(const TMonitorParam& p) {
  // Only the byte count of the text is shown, never its content.
  return "<BLOB:" + std::to_string(p.text.size()) + ">";
}

std::string GenericValueText(const TMonitorParam& p) {
  if (p.isNull) return "<NULL>";
  switch (p.dataType) {
    case ftDate:
      // A date alone is shown unquoted, while strings and date-times below are put in single
      // quotes.
      return p.text;
    case ftBlob:
    case ftMemo:
    case ftBytes:
    case ftVarBytes:
      return BlobText(p);
    case ftCursor:
      return "<CURSOR>";
    case ftString:
    case ftDateTime:
    case ftFixedChar:
      return Quoted(p.text);
    default:
      return p.text;
  }
}

// The kinds only Oracle parameters have; the rest as for generic ones.
std::string OracleValueText(const TMonitorParam& p) {
  // The array and PL/SQL table forms are tested before null, so a null array parameter still shows
  // its element count.
  if (p.plsqlTable) return "<PL/SQL TABLE[" + std::to_string(p.length) + "]>";
  if (p.length >= 2) return "<ARRAY[" + std::to_string(p.length) + "]>";
  if (p.isNull) return "<NULL>";
  switch (p.dataType) {
    case ftOraBlob:
    case ftOraClob:
      return "<LOB:" + std::to_string(p.lobSize) + ">";
    case ftOraBFile:
      return "<BFileName('" + p.fileDirectory + "' ,'" + p.fileName + "')>";
    case ftADT:
      return "<OBJECT of " + p.objectType + ">";
    case ftReference:
      return "<REF of " + p.objectType + ">";
    case ftArray:
      return "<VARRAY[" + std::to_string(p.elementCount) + "]>";
    case ftDataSet:
      return "<TABLE[" + std::to_string(p.elementCount) + "]>";
    default:
      return GenericValueText(p);
  }
}

bool HoldsDateTime(const TParam& param) {
  const TVariant& value = param.Value();
  // A value already held as a date-time counts whatever the parameter's declared type. A numeric
  // value counts only for the date and time types.
  if (value.GetKind() == TVariant::Kind::DateTime) return true;
  switch (param.DataType()) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      return value.IsNumeric();
    default:
      return false;
  }
}

std::string TimeText(TDateTime value) {
  // Unlike DateTimeText, the third argument is false and the fourth true, so only the time part is
  // asked for, in a fixed DMY order.
  return FormatDateTime(value, "DMY", false, true);
}

}  // namespace

std::string DateTimeText(TDateTime value, const TShortDateFormat& format) {
  int year, month, day, hour, minute, second, msec;
  // The decoded parts serve only to test for midnight: 13:05:00 keeps its time, while 00:00:00 (or
  // 00:00:00.500, since milliseconds are ignored) gives the date alone.
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  // The time only when it is not midnight to the second.
  return FormatDateTime(value, format.order, true, hour || minute || second);
}

TMonitorParam MonitorParamOf(const TParam& param, bool oracle, const TShortDateFormat& dates) {
  TMonitorParam p;
  p.name = param.Name();
  p.dataType = param.DataType();
  p.paramType = param.ParamType();
  p.isNull = param.IsNull();
  p.size = param.Size();
  p.oracle = oracle;
  // A null parameter keeps an empty text; the value texts show <NULL> for it instead.
  if (p.isNull) {
    // no text
  } else if (!HoldsDateTime(param)) {
    p.text = param.AsString();
  } else if (param.DataType() == ftTime) {
    p.text = TimeText(param.Value().AsFloat());
  } else {
    p.text = DateTimeText(param.Value().AsFloat(), dates);
  }
  return p;
}

std::vector<TMonitorParam> MonitorParamsOf(const TParams* params) {
  // The user's short date order is read once, on the first call, and reused afterwards. At most
  // three characters are copied, so a shorter order leaves the rest of the default in place.
  static const TShortDateFormat userDates = [] {
    TShortDateFormat format;
    std::string order = UserShortDateOrder();
    for (size_t i = 0; i < 3 && i < order.size(); ++i)
      format.order[i] = order[i];
    return format;
  }();
  std::vector<TMonitorParam> listed;
  if (!params) return listed;
  listed.reserve(static_cast<size_t>(params->Count()));
  for (int i = 0; i < params->Count(); ++i)
    listed.push_back(MonitorParamOf((*params)[i], true, userDates));
  return listed;
}

std::string ParamDirectionText(TParamType type) {
  switch (type) {
    case ptInput:
      return "IN";
    case ptOutput:
      return "OUT";
    case ptInputOutput:
      return "IN/OUT";
    case ptResult:
      return "RESULT";
    default:
      return "";
  }
}

std::string ParamTypeText(const TMonitorParam& param) {
  if (param.oracle) return OracleTypeText(param);
  std::string name = FieldTypeName(param.dataType);
  if (param.dataType == ftString || param.dataType == ftFixedChar)
    name += Bracketed(param.text.size());
  return name;
}

std::string ParamValueText(const TMonitorParam& param) {
  return param.oracle ? OracleValueText(param) : GenericValueText(param);
}

std::string ParamListing(const std::vector<TMonitorParam>& params) {
  std::string listing;
  for (const TMonitorParam& p : params) {
    std::string type = ParamTypeText(p);
    std::string direction = ParamDirectionText(p.paramType);
    std::string value = ParamValueText(p);
    // Example: ID, an INTEGER input parameter holding 5, gives ":ID(INTEGER,IN)=5" followed by a
    // blank and CR LF. The comma appears only when both type and direction are non-empty, and an
    // empty value drops the "=".
    listing += ":" + p.name + "(" + type;
    if (!type.empty() && !direction.empty()) listing += ",";
    listing += direction + ")";
    if (!value.empty()) listing += "=" + value;
    listing += " \r\n";
  }
  // Trimming removes the last line's blank and CR LF, so a single parameter gives no line end at
  // all, and an empty list gives an empty string.
  TrimRightInPlace(listing);
  return listing;
}

std::string IdentityText(const void* identity) {
  char buf[24];
  // Zero-padded to 8 hex digits; a wider address prints all its digits, and 16 of them still fit
  // the 24-byte buffer.
  std::snprintf(buf, sizeof buf, "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(identity)));
  return buf;
}

// Example: component Q with identity 0x1A and no session gives " [Q$0000001A] ".
std::string ComponentDescription(const TMonitoredName& component, const TMonitoredName* session) {
  std::string d = " [" + component.name + "$" + IdentityText(component.identity);
  if (session) d += "; " + session->name + "$" + IdentityText(session->identity);
  return d + "] ";
}

}  // namespace calvora
