#include "app/MergeFiles.h"

#include <algorithm>
#include <string_view>

#include "platform/Bytes.h"

namespace calvora {
namespace {

constexpr size_t kContentLength = 1897;  // a record without its marker
constexpr char kMarker = 'A';
constexpr size_t kCarriedFrom = 89;      // 0-based start of a Quelda J data part
constexpr size_t kCarriedOmitted = 92;   // bytes of a J line never carried
constexpr size_t kTailHeadLength = 60;   // tail positions 1..60 from Vantor
constexpr size_t kTailQueldaLength = 9;  // tail positions 61..69 from Quelda

// The type is the first byte, compared as a byte; an empty line has none.
bool HasType(const LineList& lines, size_t index, std::string_view types) {
  const int first = lines.FirstByte(index);
  return first >= 0 && types.find(static_cast<char>(first)) != std::string_view::npos;
}

void CopyLinesOfType(const LineList& source, std::string_view types, LineList& result) {
  for (size_t i = 0; i < source.Count(); ++i)
    if (HasType(source, i, types)) result.AddFrom(source, i);
}

// The trimmed line is a prefix of the Vantor line, so it is added as one.
void AddTrimmedVantorJ(const LineList& vantor, LineList& result) {
  for (size_t i = 0; i < vantor.Count(); ++i) {
    if (!HasType(vantor, i, "J")) continue;
    const std::string_view line = vantor.Get(i);
    result.AddFrom(vantor, i, TrimRightView(line.substr(0, line.size() - 1)).size());
  }
}

// All Quelda J data parts go into the last result line. The line is built in
// one buffer and put back once: putting it back after each part would copy
// the growing line again and again.
void AppendQueldaJ(const LineList& quelda, LineList& result) {
  bool started = false;
  std::string last;
  for (size_t i = 0; i < quelda.Count(); ++i) {
    if (!HasType(quelda, i, "J")) continue;
    const std::string_view line = quelda.Get(i);
    if (!started) {
      last.assign(result.Last());
      started = true;
    }
    const std::string_view carried =
        line.size() > kCarriedOmitted
            ? TrimRightView(line.substr(kCarriedFrom, line.size() - kCarriedOmitted))
            : std::string_view();
    last.append(carried);
    if (last.size() < kContentLength) last.resize(kContentLength, ' ');
    last.push_back(kMarker);
  }
  if (!started) return;
  if (result.Empty())
    result.Add(std::move(last));
  else
    result.Put(result.Count() - 1, std::move(last));
}

std::string TailRecord(std::string_view vantorLast, std::string_view queldaLast) {
  std::string tail(vantorLast.substr(0, kTailHeadLength));
  if (queldaLast.size() > kTailHeadLength)
    tail.append(queldaLast.substr(kTailHeadLength, kTailQueldaLength));
  constexpr size_t kVantorRestFrom = kTailHeadLength + kTailQueldaLength;
  if (vantorLast.size() > kVantorRestFrom)
    tail.append(vantorLast.substr(kVantorRestFrom, kContentLength - tail.size()));
  tail.push_back(kMarker);
  return tail;
}

}  // namespace

void MergeFiles(const LineList& vantor, const LineList& quelda, LineList& result) {
  result.Clear();
  result.Reserve(vantor.Count() + quelda.Count() + 1);
  CopyLinesOfType(vantor, "ABDEFG", result);
  CopyLinesOfType(quelda, "H", result);
  CopyLinesOfType(vantor, "I", result);
  AddTrimmedVantorJ(vantor, result);
  AppendQueldaJ(quelda, result);
  result.Add(TailRecord(vantor.Last(), quelda.Last()));
}

RecordCounts CountRecords(const LineList& lines) {
  RecordCounts counts{};
  for (size_t i = 0; i < lines.Count(); ++i) {
    const int first = lines.FirstByte(i);
    ++counts[first < 0 ? 256 : static_cast<size_t>(first)];
  }
  return counts;
}

}  // namespace calvora
