#include "dataaccess/ora/OraTypes.h"

#include <cmath>

#include "dataaccess/DAError.h"

namespace calvora {

using namespace oci;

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

TFieldType FieldTypeOfDataType(uint16_t dataType) {
  switch (dataType) {
    case dtUnknown:
    case dtUndefined:
      return ftUnknown;
    case dtString:
    case dtExtString:
      return ftString;
    case dtSmallint:
      return ftSmallint;
    case dtInteger:
      return ftInteger;
    case dtFloat:
      return ftFloat;
    case dtDate:
      return ftDate;
    case dtTime:
      return ftTime;
    case dtDateTime:
      return ftDateTime;
    case dtBoolean:
      return ftBoolean;
    case dtBlob:
      return ftBlob;
    case dtMemo:
      return ftMemo;
    case dtObject:
      return ftADT;
    case dtReference:
      return ftReference;
    case dtArray:
      return ftArray;
    case dtTable:
      return ftDataSet;
    case dtVariant:
      return ftVariant;
    case dtBytes:
      return ftBytes;
    case dtVarBytes:
    case dtExtVarBytes:
      return ftVarBytes;
    case dtLargeint:
      return ftLargeint;
    case dtWideString:
    case dtExtWideString:
      return ftWideString;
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
      throw EDAError("Unknown data type.");
  }
}

ub2 ExternalType(uint16_t dataType, uint16_t subDataType, TOCICallStyle callStyle,
                 TOCIStyles styles) {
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

void EncodeOraDate(TDateTime value, unsigned char out[7]) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  out[0] = static_cast<unsigned char>(year / 100 + 100);
  out[1] = static_cast<unsigned char>(year % 100 + 100);
  out[2] = static_cast<unsigned char>(month);
  out[3] = static_cast<unsigned char>(day);
  out[4] = static_cast<unsigned char>(hour + 1);
  out[5] = static_cast<unsigned char>(minute + 1);
  out[6] = static_cast<unsigned char>(second + 1);
}

TDateTime DecodeOraDate(const unsigned char in[7]) {
  int year = (in[0] - 100) * 100 + (in[1] - 100);
  TDateTime date = EncodeDate(year, in[2], in[3]);
  TDateTime time = EncodeTime(in[4] - 1, in[5] - 1, in[6] - 1);
  return date + time;  // the fraction is the time of day, also before 1899
}

}  // namespace calvora
