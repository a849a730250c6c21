// The join of two partial 770 files into a complete one.
//
// A 770 record is one line of 1898 bytes, its first byte the record type
// and its last the marker 'A'. From the Vantor file come the records of
// types A, B, D, E, F, G, I and J; from the Quelda file the H records, the
// data part (positions 90 to length - 3) of its J records, and positions 61
// to 69 of the tail record. Record types are compared as bytes, capitals
// only; lengths are never checked, so a broken input gives a result broken
// the same way.
#pragma once

#include <array>
#include <cstddef>

#include "app/LineList.h"

namespace calvora {

// Clears |result| and fills it with, in this order: the Vantor A, B, D, E,
// F, G lines in file order; the Quelda H lines; the Vantor I lines; the
// Vantor J lines without their last byte, right-trimmed; every Quelda J data
// part appended to the last result line, each padded to 1897 bytes and
// closed with 'A'; the tail record. The inputs are only read. An empty line
// has no record type and is dropped; an empty list's last line reads as an
// empty text.
void MergeFiles(const LineList& vantor, const LineList& quelda, LineList& result);

// Lines counted by their first byte; index 256 counts empty lines.
using RecordCounts = std::array<size_t, 257>;
RecordCounts CountRecords(const LineList& lines);

}  // namespace calvora
