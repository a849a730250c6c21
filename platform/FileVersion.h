// The version resource of an executable file: the list of its translations
// and its string values, looked up by sub-block paths such as
// "\StringFileInfo\040904B0\FileVersion".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvora {

struct TVersionTranslation {
  uint16_t language;  // e.g. 0x0409
  uint16_t codePage;  // e.g. 0x04B0
};

class TVersionResource {
 public:
  virtual ~TVersionResource() = default;
  // "\VarFileInfo\Translation" in its order; empty when it is missing.
  virtual std::vector<TVersionTranslation> Translations() const = 0;
  // A string value by its sub-block path (case ignored, as the system
  // does), without its terminating zero; nothing when missing.
  virtual std::optional<std::string> Value(std::string_view subBlock) const = 0;
};

class TFileVersionReader {
 public:
  virtual ~TFileVersionReader() = default;
  // The resource of the file at |path| (a bare name is looked for as the
  // system looks for libraries); null when the file has none or cannot be
  // read.
  virtual std::unique_ptr<TVersionResource> Read(const std::string& path) = 0;

  // The system's reader; null where files carry no version resources
  // (POSIX).
  static TFileVersionReader* System();
};

}  // namespace calvora
