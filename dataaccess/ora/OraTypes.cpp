/*
 * Translates between field types and internal data-type codes, and from data types to the client
 * library's external type codes for a given call style. It also converts Oracle's NUMBER bytes to
 * text, converts DATE bytes to and from TDateTime, and splits semicolon-separated field name
 * lists. The functions share no state and are independent of one another.
 */
#include "dataaccess/ora/OraTypes.h"

#include <cmath>
#include <vector>

#include "dataaccess/DAError.h"
#include "dataaccess/dataset/MemDataSet.h"
#include "platform/Bytes.h"

namespace calvora {

using namespace oci;

// Several field types collapse into one data type (Smallint, Word and AutoInc all become
// dtInteger), so converting back does not return the original; unlisted types give dtUnknown
// instead of throwing.
uint16_t DataTypeOfFieldType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftWideString:
    case ftGuid:
      return dtString;
    case ftFixedChar:
      return dtFixedChar;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return dtInteger;
    case ftLargeint:
      return dtLargeint;
    case ftBoolean:
      return dtBoolean;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      return dtFloat;
    case ftDate:
    case ftTime:
    case ftDateTime:
      return dtDateTime;
    case ftBytes:
    case ftVarBytes:
      return dtVarBytes;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
      return dtBlob;
    case ftMemo:
    case ftFmtMemo:
      return dtMemo;
    case ftCursor:
      return dtCursor;
    case ftOraBlob:
      return dtOraBlob;
    case ftOraClob:
      return dtOraClob;
    case ftADT:
      return dtObject;
    case ftArray:
      return dtArray;
    case ftReference:
      return dtReference;
    case ftDataSet:
      return dtTable;
    case ftTimeStamp:
      return dtTimeStamp;
    case ftOraBFile:
      return dtBFile;
    case ftLabel:
      return dtLabel;
    case ftIntervalYM:
      return dtIntervalYM;
    case ftIntervalDS:
      return dtIntervalDS;
    case ftTimeStampTZ:
      return dtTimeStampTZ;
    case ftTimeStampLTZ:
      return dtTimeStampLTZ;
    case ftOraNumber:
      return dtNumber;
    default:
      return dtUnknown;
  }
}

// Oracle-specific codes are handled here and the rest are passed to StoreFieldType; a code that
// neither knows throws.
TFieldType FieldTypeOfDataType(uint16_t dataType) {
  switch (dataType) {
    case dtUndefined:
      return ftUnknown;
    case dtCursor:
      return ftCursor;
    case dtOraBlob:
      return ftOraBlob;
    case dtOraClob:
      return ftOraClob;
    case dtFixedChar:
      return ftFixedChar;
    case dtTimeStamp:
      return ftTimeStamp;
    case dtBFile:
      return ftOraBFile;
    case dtLabel:
      return ftLabel;
    case dtIntervalYM:
      return ftIntervalYM;
    case dtIntervalDS:
      return ftIntervalDS;
    case dtTimeStampTZ:
      return ftTimeStampTZ;
    case dtTimeStampLTZ:
      return ftTimeStampLTZ;
    case dtNumber:
      return ftOraNumber;
    default:
      if (std::optional<TFieldType> type = StoreFieldType(dataType)) return *type;
      throw EDAError("Unknown data type.");
  }
}

ub2 ExternalType(uint16_t dataType, uint16_t subDataType, TOCICallStyle callStyle,
                 TOCIStyles styles) {
  // The OCI7 call style supports only this smaller set; any other type throws.
  if (callStyle == kCallStyleOCI7) {
    switch (dataType) {
      case dtString:
      case dtExtString:
        return SQLT_STR;
      case dtInteger:
      case dtBoolean:
        return SQLT_INT;
      case dtFloat:
        return SQLT_FLT;
      case dtDateTime:
        return SQLT_DAT;
      case dtBlob:
        return SQLT_LBI;
      case dtMemo:
        return SQLT_LNG;
      case dtVarBytes:
      case dtExtVarBytes:
        return SQLT_BIN;
      case dtRowId:
        return SQLT_RID;
      case dtCursor:
        return SQLT_CUR;
      case dtFixedChar:
        return SQLT_AVC;
      default:
        throw EDAError("Data type is not supported.");
    }
  }
  switch (dataType) {
    case dtInteger:
    case dtBoolean:
    case dtLargeint:  // 64-bit integers, so that no value is cut to 32 bits
      return SQLT_INT;
    case dtFloat:
      return SQLT_FLT;
    case dtDateTime:
      return SQLT_DAT;
    case dtBlob:
      return SQLT_LBI;
    case dtMemo:
      // Memo data with subtype 1 binds as plain text; other memo data binds as LONG.
      return subDataType == 1 ? SQLT_STR : SQLT_LNG;
    case dtString:
    case dtExtString:
      return SQLT_STR;
    case dtObject:
    case dtArray:
    case dtTable:
      return SQLT_NTY;
    case dtReference:
      return SQLT_REF;
    case dtVarBytes:
    case dtExtVarBytes:
      return SQLT_BIN;
    case dtRowId:
      return SQLT_RDD;
    case dtCursor:
      return SQLT_RSET;
    case dtOraBlob:
      return SQLT_BLOB;
    case dtOraClob:
      return SQLT_CLOB;
    case dtBFile:
      return SQLT_BFILEE;
    case dtCFile:
      return SQLT_CFILEE;
    case dtLabel:
      return SQLT_LAB;
    case dtFixedChar:
      return SQLT_AVC;
    case dtUndefined:
      return SQLT_CHR;
    default:
      break;
  }
  // Timestamps and intervals bind only when the styles include OCI9, and Oracle NUMBER only with
  // OCI7; anything still unmatched throws.
  if (styles & kOCI9) {
    switch (dataType) {
      case dtTimeStamp:
        return SQLT_TIMESTAMP;
      case dtTimeStampTZ:
        return SQLT_TIMESTAMP_TZ;
      case dtTimeStampLTZ:
        return SQLT_TIMESTAMP_LTZ;
      case dtIntervalYM:
        return SQLT_INTERVAL_YM;
      case dtIntervalDS:
        return SQLT_INTERVAL_DS;
      default:
        break;
    }
  }
  if ((styles & kOCI7) && dataType == dtNumber) return SQLT_VNU;
  throw EDAError("Data type is not supported.");
}

std::string NumberBytesToText(const unsigned char* bytes, size_t length) {
  // Special cases: no bytes or a single 0x80 is zero, a single 0 byte is negative infinity, and
  // the pair 255,101 is positive infinity.
  if (length == 0 || (length == 1 && bytes[0] == 0x80)) return "0";
  if (length == 1 && bytes[0] == 0) return "-Infinity";
  if (length == 2 && bytes[0] == 255 && bytes[1] == 101) return "Infinity";
  const bool positive = (bytes[0] & 0x80) != 0;
  // The high bit of the first byte is the sign; its other bits, complemented for negative values,
  // hold the base-100 exponent plus 65.
  const int exponent = ((positive ? bytes[0] : ~bytes[0]) & 0x7F) - 65;
  std::vector<int> digits;  // base 100, most significant first
  for (size_t i = 1; i < length; ++i) {
    if (!positive && bytes[i] == 102) break;  // the terminator of a negative value
    // Positive digits are stored plus one, and negative digits as 101 minus the digit. Example:
    // bytes 0xC2,2,24,46 have exponent 66-65=1 and digits 1,23,45, giving integer "0123" and
    // fraction "45", so the text is 123.45.
    digits.push_back(positive ? bytes[i] - 1 : 101 - bytes[i]);
  }
  // Pair k of digits stands for 100^(exponent - k).
  std::string integer, fraction;
  const int count = static_cast<int>(digits.size());
  for (int k = 0; k <= exponent; ++k) {
    // Missing pairs past the stored digits are zero pairs; 10000 is stored as digit 1 with
    // exponent 2 and prints as "010000".
    int d = k < count ? digits[k] : 0;
    integer += static_cast<char>('0' + d / 10);
    integer += static_cast<char>('0' + d % 10);
  }
  for (int k = exponent + 1; k < count; ++k) {
    // For a negative exponent, leading zero pairs are filled in: digit 5 with exponent -2 gives
    // the fraction "0005", which is 0.0005.
    int d = k >= 0 ? digits[k] : 0;
    fraction += static_cast<char>('0' + d / 10);
    fraction += static_cast<char>('0' + d % 10);
  }
  // Trimming turns "0123" into "123" and a fraction of "50" into "5"; an empty integer part
  // becomes "0".
  integer.erase(0, integer.find_first_not_of('0'));
  if (integer.empty()) integer = "0";
  while (!fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  std::string text = positive ? "" : "-";
  text += integer;
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

void EncodeOraDate(TDateTime value, unsigned char out[7]) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  // Century and year-within-century are each stored plus 100, and the hour, minute and second are
  // stored plus 1; milliseconds are dropped.
  out[0] = static_cast<unsigned char>(year / 100 + 100);
  out[1] = static_cast<unsigned char>(year % 100 + 100);
  out[2] = static_cast<unsigned char>(month);
  out[3] = static_cast<unsigned char>(day);
  out[4] = static_cast<unsigned char>(hour + 1);
  out[5] = static_cast<unsigned char>(minute + 1);
  out[6] = static_cast<unsigned char>(second + 1);
}

TDateTime DecodeOraDate(const unsigned char in[7]) {
  // Reverses EncodeOraDate byte by byte.
  int year = (in[0] - 100) * 100 + (in[1] - 100);
  TDateTime date = EncodeDate(year, in[2], in[3]);
  TDateTime time = EncodeTime(in[4] - 1, in[5] - 1, in[6] - 1);
  return date + time;  // the fraction is the time of day, also before 1899
}

std::vector<std::string> FieldNameList(const std::string& names) {
  std::vector<std::string> list;
  size_t start = 0;
  // Using <= lets the piece after the last ";" be read too. Pieces are trimmed and empty ones
  // dropped, so " A ; ;B;" gives A and B, and an empty string gives an empty list.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    std::string name = Trim(std::string_view(names).substr(start, end - start));
    if (!name.empty()) list.push_back(name);
    start = end + 1;
  }
  return list;
}

}  // namespace calvora
