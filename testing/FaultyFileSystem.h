// A file system that forwards to another one and fails on request: a read
// that cannot open, a create that is refused, a write that breaks off after
// a number of bytes, a rename that fails. Tests use it to show that a
// failure leaves no half-written file behind.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/FileSystem.h"

namespace calvora::testing {

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& base = FileSystem::Default()) : base_(base) {}

  bool failRead = false;
  bool failCreate = false;
  bool failRename = false;
  std::optional<size_t> failWriteAfterBytes;  // fail the Append that passes this total

  size_t createdFiles = 0;

  bool FileExists(const std::filesystem::path& path) override;
  std::string ReadFile(const std::filesystem::path& path) override;
  std::shared_ptr<const ByteBuffer> MapFile(const std::filesystem::path& path) override;
  std::unique_ptr<WritableFile> CreateFile(const std::filesystem::path& path) override;
  bool CanReplace(const std::filesystem::path& path) override;
  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void Remove(const std::filesystem::path& path) noexcept override;

 private:
  FileSystem& base_;
};

}  // namespace calvora::testing
