/*
 * Reads the version resource of an executable on Windows. GetFileVersionInfoA copies the whole
 * resource into a string, and TWinVersionResource keeps that string and answers each query with
 * VerQueryValueA over it. On other systems System returns null, so callers must check for a
 * missing reader.
 */
#include "platform/FileVersion.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>

namespace calvora {

#ifdef _WIN32
namespace {

// Owns its copy of the resource block, so values can be queried after the file is gone.
class TWinVersionResource : public TVersionResource {
 public:
  explicit TWinVersionResource(std::string block) : block_(std::move(block)) {}

  // VerQueryValueA reports the translation table's length in bytes, and each entry takes 4 bytes.
  // A length of 8 gives two translations, and a trailing part shorter than 4 bytes is ignored.
  std::vector<TVersionTranslation> Translations() const override {
    void* data = nullptr;
    UINT length = 0;
    std::vector<TVersionTranslation> result;
    if (!::VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation", &data, &length) || !data)
      return result;
    // Pairs of 16-bit words: language, code page.
    for (UINT at = 0; at + 4 <= length; at += 4) {
      WORD words[2];
      // The words are copied with memcpy rather than read through a cast pointer, which makes no
      // demand on alignment.
      std::memcpy(words, static_cast<const char*>(data) + at, sizeof words);
      result.push_back({words[0], words[1]});
    }
    return result;
  }

  std::optional<std::string> Value(std::string_view subBlock) const override {
    void* data = nullptr;
    UINT length = 0;
    if (!::VerQueryValueA(block_.data(), std::string(subBlock).c_str(), &data, &length) || !data)
      return std::nullopt;
    const char* text = static_cast<const char*>(data);
    // strnlen is bounded by the reported length, so a value without a terminating zero stops at
    // the block's data. The text also ends at its first zero byte.
    return std::string(text, strnlen(text, length));
  }

 private:
  // VerQueryValue writes its converted texts into the block, hence mutable.
  mutable std::string block_;
};

class TWinFileVersionReader : public TFileVersionReader {
 public:
  std::unique_ptr<TVersionResource> Read(const std::string& path) override {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A size of 0 means the file has no version resource or cannot be read, and both give null.
    if (size == 0) return nullptr;
    std::string block(size, '\0');
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, &block[0])) return nullptr;
    return std::make_unique<TWinVersionResource>(std::move(block));
  }
};

}  // namespace

TFileVersionReader* TFileVersionReader::System() {
  // One function-local reader serves the whole process; it holds no state.
  static TWinFileVersionReader reader;
  return &reader;
}
#else
TFileVersionReader* TFileVersionReader::System() {
  return nullptr;
}
#endif

}  // namespace calvora
