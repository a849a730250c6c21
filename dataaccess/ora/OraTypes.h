// Data type codes of the Oracle layer beyond those of the record store
// (dataaccess/storage/FieldDesc.h), and the tables that tie them to field
// types of the data-set framework and to external types of the client
// library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataaccess/dataset/Params.h"
#include "dataaccess/oci/OciCall.h"
#include "dataaccess/storage/FieldDesc.h"

namespace calvora {

constexpr uint16_t dtRowId = 100;  // ROWID descriptor, read as text
constexpr uint16_t dtCursor = 101;
constexpr uint16_t dtOraBlob = 102;
constexpr uint16_t dtOraClob = 103;
constexpr uint16_t dtBFile = 104;
constexpr uint16_t dtCFile = 105;
constexpr uint16_t dtLabel = 106;
constexpr uint16_t dtFixedChar = 107;
constexpr uint16_t dtUndefined = 108;
constexpr uint16_t dtTimeStamp = 109;
constexpr uint16_t dtTimeStampTZ = 110;
constexpr uint16_t dtTimeStampLTZ = 111;
constexpr uint16_t dtIntervalYM = 112;
constexpr uint16_t dtIntervalDS = 113;
constexpr uint16_t dtNumber = 115;

// The data type code of a parameter of field type |type|; dtUnknown for
// a type that has none.
uint16_t DataTypeOfFieldType(TFieldType type);

// The field type of a data type code; raises EDAError "Unknown data type."
// for a code without one.
TFieldType FieldTypeOfDataType(uint16_t dataType);

// LONG and LONG RAW: a blob, or a memo that is not a wide one.
inline bool IsLongType(uint16_t dataType, uint16_t subDataType) {
  return dataType == dtBlob || (dataType == dtMemo && subDataType != 1);
}
inline bool IsLobType(uint16_t dataType) {
  return dataType == dtOraBlob || dataType == dtOraClob;
}

// "A; B" -> {"A", "B"}, each trimmed; empty names are left out.
std::vector<std::string> FieldNameList(const std::string& names);

// The external type a value of |dataType| (and |subDataType|) is bound or
// defined with in the given call style; raises EDAError "Data type is not
// supported." for a code the style cannot carry. |styles| are the styles
// the client library offers.
oci::ub2 ExternalType(uint16_t dataType, uint16_t subDataType, TOCICallStyle callStyle,
                      TOCIStyles styles);

// The decimal text of a NUMBER in its internal form (1 to 21 bytes), e.g.
// "-123.45"; "0" for zero. No exponent: every digit is written out.
std::string NumberBytesToText(const unsigned char* bytes, size_t length);

// The 7-byte DATE form: century + 100, year of century + 100, month, day,
// hour + 1, minute + 1, second + 1.
void EncodeOraDate(TDateTime value, unsigned char out[7]);
TDateTime DecodeOraDate(const unsigned char in[7]);

}  // namespace calvora
