/*
 * Forwards every call to another file system unless a public switch asks for a failure: failRead
 * makes ReadFile and MapFile throw EFOpenError, failCreate makes CreateFile throw EFCreateError,
 * and failRename makes Rename return false. Each created file is wrapped so that its writing
 * breaks off at failWriteAfterBytes, counted per file.
 */
#include "testing/FaultyFileSystem.h"

#include "platform/Exception.h"

namespace calvora::testing {
namespace {

class FaultyWritableFile : public WritableFile {
 public:
  FaultyWritableFile(std::unique_ptr<WritableFile> base, std::optional<size_t> limit)
      : base_(std::move(base)), limit_(limit) {}

  void Append(std::string_view bytes) override {
    // Example: with a limit of 10 and 6 bytes written, an 8-byte append writes the first 4 bytes,
    // records 10 and throws. Any later non-empty append then writes nothing and throws again.
    // Reaching the limit exactly does not fail.
    if (limit_ && written_ + bytes.size() > *limit_) {
      base_->Append(bytes.substr(0, *limit_ - written_));
      written_ = *limit_;
      throw EWriteError("Cannot write file (injected failure)");
    }
    written_ += bytes.size();
    base_->Append(bytes);
  }
  void Close() override { base_->Close(); }

 private:
  std::unique_ptr<WritableFile> base_;
  std::optional<size_t> limit_;
  size_t written_ = 0;
};

}  // namespace

bool FaultyFileSystem::FileExists(const std::filesystem::path& path) {
  return base_.FileExists(path);
}

std::string FaultyFileSystem::ReadFile(const std::filesystem::path& path) {
  if (failRead) throw EFOpenError("Cannot open file " + PathText(path));
  return base_.ReadFile(path);
}

std::shared_ptr<const ByteBuffer> FaultyFileSystem::MapFile(const std::filesystem::path& path) {
  if (failRead) throw EFOpenError("Cannot open file " + PathText(path));
  return base_.MapFile(path);
}

std::unique_ptr<WritableFile> FaultyFileSystem::CreateFile(const std::filesystem::path& path) {
  if (failCreate) throw EFCreateError("Cannot create file " + PathText(path));
  ++createdFiles;
  // The limit is copied into the file when it is created, so a later change to failWriteAfterBytes
  // applies only to files created after it.
  return std::make_unique<FaultyWritableFile>(base_.CreateFile(path), failWriteAfterBytes);
}

bool FaultyFileSystem::CanReplace(const std::filesystem::path& path) {
  return base_.CanReplace(path);
}

bool FaultyFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (failRename) return false;
  return base_.Rename(from, to);
}

void FaultyFileSystem::Remove(const std::filesystem::path& path) noexcept {
  base_.Remove(path);
}

}  // namespace calvora::testing
