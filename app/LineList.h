// An ordered list of byte lines: the content of a 770 file without its line
// ends. Lines loaded from a file stay in the file's one buffer, and lines
// added from another list share that list's buffer, so that a merge of large
// files copies only the lines it changes.
//
// Not thread-safe; a list belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace calvora {

class LineList {
 public:
  LineList() = default;
  LineList(const LineList&) = delete;
  LineList& operator=(const LineList&) = delete;
  LineList(LineList&&) = default;
  LineList& operator=(LineList&&) = default;

  size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }

  // Precondition: index < Count(). The view stays valid until the line is
  // replaced or the list is cleared or reloaded.
  std::string_view Get(size_t index) const {
    const Line& line = lines_[index];
    return line.owned >= 0 ? std::string_view(*owned_[static_cast<size_t>(line.owned)])
                           : std::string_view(line.data, line.size);
  }

  // The first byte of line |index| (0 to 255), or -1 for an empty line.
  // Kept with the line, so that walking the record types of a large file
  // does not read the file again.
  int FirstByte(size_t index) const { return lines_[index].first; }

  // The line at the highest index, or an empty text for an empty list.
  std::string_view Last() const { return lines_.empty() ? std::string_view() : Get(Count() - 1); }

  // Precondition: index < Count().
  void Put(size_t index, std::string text);
  void Add(std::string text);
  // Adds line |index| of |source|, or its first |length| bytes, without
  // copying them where it can. Precondition: length <= the line's size.
  void AddFrom(const LineList& source, size_t index);
  void AddFrom(const LineList& source, size_t index, size_t length);
  void Clear();
  void Reserve(size_t count) { lines_.reserve(count); }

  // Replaces the content by the lines of |bytes|: lines end at CR LF, LF or
  // a lone CR; a final line end adds no empty line.
  void SetText(std::string bytes);
  void SetContent(std::shared_ptr<const ByteBuffer> content);
  // Every line followed by CR LF.
  std::string Text() const;

  // How a file's bytes are held: a copy of its own, or the file mapped into
  // memory, which is faster for large files but only for lists that live
  // shortly, since the file must then stay unchanged.
  enum class Load { kCopy, kMap };

  // Throws EFOpenError; the list is unchanged on failure.
  void LoadFromFile(FileSystem& fs, const std::filesystem::path& path, Load load = Load::kCopy);
  // Writes every line followed by CR LF, atomically (see WriteFileAtomically).
  void SaveToFile(FileSystem& fs, const std::filesystem::path& path) const;
  // Streams the lines, each followed by CR LF, in large pieces.
  void WriteTo(WritableFile& file) const;

  std::vector<std::string> Lines() const;

 private:
  struct Line {
    const char* data = nullptr;  // into a shared buffer, when owned < 0
    size_t size = 0;
    int32_t owned = -1;  // index into owned_, or -1
    int16_t first = -1;  // the first byte, -1 when empty
    bool crlf = false;   // the buffer holds CR LF right after the line
  };

  static int16_t FirstOf(std::string_view text) {
    return text.empty() ? int16_t{-1} : static_cast<int16_t>(static_cast<unsigned char>(text[0]));
  }
  void Retain(const std::shared_ptr<const ByteBuffer>& buffer);

  std::vector<std::shared_ptr<const ByteBuffer>> buffers_;  // loaded files, shared
  std::vector<std::unique_ptr<std::string>> owned_;         // lines of this list alone
  std::vector<Line> lines_;
};

}  // namespace calvora
