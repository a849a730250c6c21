// The 770 line loader and the merge on two inputs split from the fuzz data
// at the first 0xFF byte.
#include <string>
#include <vector>

#include "app/LineList.h"
#include "app/MergeFiles.h"
#include "fuzz/FuzzSupport.h"

using namespace calvora;

namespace {

// Collects everything WriteTo streams into one string, so those bytes can be compared with Text().
class MemoryFile : public WritableFile {
 public:
  std::string bytes;
  void Append(std::string_view piece) override { bytes.append(piece); }
  void Close() override {}
};

// Counts lines whose first byte is in types, and never counts empty lines; lines "A1", "", "H2"
// with types "AH" give 2.
size_t CountOfTypes(const LineList& lines, std::string_view types) {
  size_t n = 0;
  for (size_t i = 0; i < lines.Count(); ++i) {
    const std::string_view line = lines.Get(i);
    n += !line.empty() && types.find(line.front()) != std::string_view::npos;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  LineList vantor, quelda, result;
  // vantor takes the bytes before the first 0xFF, and quelda takes all the bytes after it.
  vantor.SetText(std::string(input.Part()));
  quelda.SetText(std::string(input.Rest()));
  MergeFiles(vantor, quelda, result);

  fuzz::Check(result.Count() >= 1, "the tail record is always there");
  fuzz::Check(!result.Last().empty() && result.Last().back() == 'A', "the tail ends in A");
  fuzz::Check(result.Last().size() <= 1898, "the tail is at most a record long");

  const size_t copied = CountOfTypes(vantor, "ABDEFGIJ") + CountOfTypes(quelda, "H");
  // When nothing was copied but quelda has a J line, one more result line is expected; the bool
  // adds 0 or 1.
  const bool joinedAlone = copied == 0 && CountOfTypes(quelda, "J") > 0;
  fuzz::Check(result.Count() == copied + joinedAlone + 1, "one result line per copied record");

  for (size_t i = 0; i < result.Count(); ++i) {
    const std::string_view line = result.Get(i);
    fuzz::Check(line.find_first_of("\r\n") == std::string_view::npos, "no line holds a line end");
  }

  // The streamed file and the text agree, and load back to the same lines.
  MemoryFile file;
  result.WriteTo(file);
  const std::string text = result.Text();
  fuzz::Check(file.bytes == text, "streamed bytes equal the text");
  LineList again;
  again.SetText(text);
  fuzz::Check(again.Lines() == result.Lines(), "saved lines load back unchanged");
  return 0;
}
