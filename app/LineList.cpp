#include "app/LineList.h"

#include <algorithm>
#include <cstring>

namespace calvora {

void LineList::Put(size_t index, std::string text) {
  Line& line = lines_[index];
  if (line.owned >= 0) {
    *owned_[static_cast<size_t>(line.owned)] = std::move(text);
    return;
  }
  owned_.push_back(std::make_unique<std::string>(std::move(text)));
  line.owned = static_cast<long>(owned_.size() - 1);
}

void LineList::Add(std::string text) {
  owned_.push_back(std::make_unique<std::string>(std::move(text)));
  lines_.push_back(Line{nullptr, 0, static_cast<long>(owned_.size() - 1)});
}

void LineList::AddFrom(const LineList& source, size_t index) {
  const Line& line = source.lines_[index];
  if (line.owned >= 0) {
    Add(*source.owned_[static_cast<size_t>(line.owned)]);
    return;
  }
  for (const auto& buffer : source.buffers_)
    Retain(buffer);
  lines_.push_back(Line{line.data, line.size, -1});
}

void LineList::Retain(const std::shared_ptr<const std::string>& buffer) {
  if (std::find(buffers_.begin(), buffers_.end(), buffer) == buffers_.end())
    buffers_.push_back(buffer);
}

void LineList::Clear() {
  lines_.clear();
  owned_.clear();
  buffers_.clear();
}

void LineList::SetText(std::string bytes) {
  auto buffer = std::make_shared<const std::string>(std::move(bytes));
  const char* base = buffer->data();
  const size_t size = buffer->size();

  std::vector<Line> lines;
  lines.reserve(size / 1900 + 1);
  // Both line-end bytes are found with memchr, each search remembered until
  // passed, so that files with only CR or only LF stay linear.
  size_t nextCr = 0, nextLf = 0;
  bool crValid = false, lfValid = false;
  size_t pos = 0;
  while (pos < size) {
    if (!crValid || nextCr < pos) {
      const void* p = std::memchr(base + pos, '\r', size - pos);
      nextCr = p ? static_cast<size_t>(static_cast<const char*>(p) - base) : size;
      crValid = true;
    }
    if (!lfValid || nextLf < pos) {
      const void* p = std::memchr(base + pos, '\n', size - pos);
      nextLf = p ? static_cast<size_t>(static_cast<const char*>(p) - base) : size;
      lfValid = true;
    }
    const size_t end = std::min(nextCr, nextLf);
    lines.push_back(Line{base + pos, end - pos, -1});
    pos = end + 1;
    if (end == nextCr && pos < size && base[pos] == '\n') ++pos;
  }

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

void LineList::LoadFromFile(FileSystem& fs, const std::filesystem::path& path) {
  SetText(fs.ReadFile(path));
}

void LineList::WriteTo(WritableFile& file) const {
  constexpr size_t kPiece = 1 << 20;
  std::string piece;
  piece.reserve(kPiece + 2);
  for (size_t i = 0; i < Count(); ++i) {
    const std::string_view line = Get(i);
    if (piece.size() + line.size() + 2 > kPiece && !piece.empty()) {
      file.Append(piece);
      piece.clear();
    }
    if (line.size() + 2 > kPiece) {
      file.Append(line);
      file.Append("\r\n");
      continue;
    }
    piece.append(line);
    piece.append("\r\n");
  }
  if (!piece.empty()) file.Append(piece);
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
