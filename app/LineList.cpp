/*
 * Holds each line as a Line record that either points into a shared ByteBuffer or indexes a string
 * in owned_, so that Get, FirstByte and WriteTo treat both alike. SetContent splits a buffer into
 * records with FindLineEnd and keeps the buffer in buffers_; AddFrom copies records from another
 * list and retains all of that list's buffers, so the pointers stay valid while either list holds
 * them. Put and Add make owned strings, and WriteTo writes runs of adjacent buffer lines straight
 * from their buffer.
 */
#include "app/LineList.h"

#include <algorithm>
#include <cstring>

namespace calvora {

namespace {

// The offset of the first CR or LF in |p|, or |size| when there is none.
// Loading is a pass over every byte of large files: the LF is looked for
// first, a window at a time, and the CR then only before it, in bytes
// that the first search has just brought into the cache.
size_t FindLineEnd(const char* p, size_t size) {
  // "ab\r\ncd" gives 2: the LF at 3 bounds a CR search that finds 2. When a window has no LF, the
  // whole window is searched for a CR.
  constexpr size_t kWindow = 4096;
  for (size_t start = 0; start < size;) {
    const size_t window = std::min(size - start, kWindow);
    const void* lf = std::memchr(p + start, '\n', window);
    const size_t limit =
        lf ? static_cast<size_t>(static_cast<const char*>(lf) - p) : start + window;
    if (const void* cr = std::memchr(p + start, '\r', limit - start))
      return static_cast<size_t>(static_cast<const char*>(cr) - p);
    if (lf) return limit;
    start += window;
  }
  return size;
}

}  // namespace

void LineList::Put(size_t index, std::string text) {
  Line& line = lines_[index];
  // An owned line has no buffer bytes after it, so crlf is cleared; its existing slot in owned_ is
  // reused when it has one.
  line.first = FirstOf(text);
  line.crlf = false;
  if (line.owned >= 0) {
    *owned_[static_cast<size_t>(line.owned)] = std::move(text);
    return;
  }
  owned_.push_back(std::make_unique<std::string>(std::move(text)));
  line.owned = static_cast<int32_t>(owned_.size() - 1);
}

void LineList::Add(std::string text) {
  const int16_t first = FirstOf(text);
  owned_.push_back(std::make_unique<std::string>(std::move(text)));
  lines_.push_back(Line{nullptr, 0, static_cast<int32_t>(owned_.size() - 1), first, false});
}

void LineList::AddFrom(const LineList& source, size_t index) {
  const Line& line = source.lines_[index];
  if (line.owned >= 0) {
    Add(*source.owned_[static_cast<size_t>(line.owned)]);
    return;
  }
  // A Line does not record which buffer it points into, so every buffer of the source is retained;
  // Retain skips those already held.
  for (const auto& buffer : source.buffers_)
    Retain(buffer);
  lines_.push_back(line);
}

void LineList::AddFrom(const LineList& source, size_t index, size_t length) {
  const Line& line = source.lines_[index];
  if (line.owned >= 0) {
    Add(source.owned_[static_cast<size_t>(line.owned)]->substr(0, length));
    return;
  }
  for (const auto& buffer : source.buffers_)
    Retain(buffer);
  // Only the whole line keeps crlf: the 3-byte prefix "J a" of "J abc" is followed in the buffer
  // by "bc", not CR LF.
  const int16_t first = length == 0 ? int16_t{-1} : line.first;
  lines_.push_back(Line{line.data, length, -1, first, length == line.size && line.crlf});
}

void LineList::Retain(const std::shared_ptr<const ByteBuffer>& buffer) {
  if (std::find(buffers_.begin(), buffers_.end(), buffer) == buffers_.end())
    buffers_.push_back(buffer);
}

void LineList::Clear() {
  lines_.clear();
  owned_.clear();
  buffers_.clear();
}

void LineList::SetText(std::string bytes) {
  SetContent(std::make_shared<StringBuffer>(std::move(bytes)));
}

void LineList::SetContent(std::shared_ptr<const ByteBuffer> buffer) {
  const char* base = buffer->View().data();
  const size_t size = buffer->View().size();

  std::vector<Line> lines;
  // 1900 bytes per line is a full record, 1897 bytes and its marker, plus CR LF; other line sizes
  // just let the vector grow.
  lines.reserve(size / 1900 + 1);
  for (size_t pos = 0; pos < size;) {
    const size_t end = pos + FindLineEnd(base + pos, size - pos);
    // Only CR followed by LF counts as one two-byte end: "a\r\nb\nc\r" gives "a" (crlf), "b" and
    // "c", with no empty line after the final CR.
    const bool crlf = end + 1 < size && base[end] == '\r' && base[end + 1] == '\n';
    const int16_t first =
        end > pos ? static_cast<int16_t>(static_cast<unsigned char>(base[pos])) : -1;
    lines.push_back(Line{base + pos, end - pos, -1, first, crlf});
    pos = end + (crlf ? 2 : 1);
  }

  // The old content is dropped only after the split; moving the shared pointer leaves base
  // pointing at the same bytes.
  Clear();
  buffers_.push_back(std::move(buffer));
  lines_ = std::move(lines);
}

std::string LineList::Text() const {
  size_t total = 0;
  for (size_t i = 0; i < Count(); ++i)
    total += Get(i).size() + 2;
  std::string text;
  text.reserve(total);
  for (size_t i = 0; i < Count(); ++i) {
    text.append(Get(i));
    text.append("\r\n");
  }
  return text;
}

void LineList::LoadFromFile(FileSystem& fs, const std::filesystem::path& path, Load load) {
  // The file is read or mapped before SetContent, so a failure there leaves the list unchanged.
  if (load == Load::kMap)
    SetContent(fs.MapFile(path));
  else
    SetText(fs.ReadFile(path));
}

// Lines that lie one after the other in a loaded buffer, each followed by
// its CR LF there, are written straight from the buffer as one piece; all
// else is gathered in a piece buffer first.
void LineList::WriteTo(WritableFile& file) const {
  constexpr size_t kPiece = 1 << 20;
  std::string piece;
  piece.reserve(kPiece);
  const char* run = nullptr;
  size_t runSize = 0;

  auto flushPiece = [&] {
    if (!piece.empty()) file.Append(piece);
    piece.clear();
  };
  auto gather = [&](std::string_view bytes) {
    if (piece.size() + bytes.size() > kPiece) flushPiece();
    // A piece of 1 MiB or more is written on its own, after the gathered bytes, so the order is
    // kept.
    if (bytes.size() >= kPiece) {
      file.Append(bytes);
      return;
    }
    piece.append(bytes);
  };
  auto flushRun = [&] {
    if (runSize == 0) return;
    gather(std::string_view(run, runSize));
    runSize = 0;
  };

  for (const Line& line : lines_) {
    if (line.owned < 0 && line.crlf) {
      // The line starts right after the previous line's CR LF in the same buffer: "a\r\nbb\r\n"
      // loaded whole goes out as one 7-byte append.
      if (runSize > 0 && run + runSize == line.data) {
        runSize += line.size + 2;
      } else {
        flushRun();
        run = line.data;
        runSize = line.size + 2;
      }
      continue;
    }
    // The run is written first so that the lines keep their order.
    flushRun();
    gather(line.owned >= 0 ? std::string_view(*owned_[static_cast<size_t>(line.owned)])
                           : std::string_view(line.data, line.size));
    gather("\r\n");
  }
  flushRun();
  flushPiece();
}

void LineList::SaveToFile(FileSystem& fs, const std::filesystem::path& path) const {
  WriteFileAtomically(fs, path, [this](WritableFile& file) { WriteTo(file); });
}

std::vector<std::string> LineList::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(Count());
  for (size_t i = 0; i < Count(); ++i)
    lines.emplace_back(Get(i));
  return lines;
}

}  // namespace calvora
