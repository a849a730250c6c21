// The operating system's files through the C++ library, which maps paths to
// the native wide or narrow form on each platform.
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/Exception.h"
#include "platform/FileSystem.h"

namespace calvora {
namespace {

class StdWritableFile : public WritableFile {
 public:
  StdWritableFile(std::ofstream stream, std::filesystem::path path)
      : stream_(std::move(stream)), path_(std::move(path)) {}

  void Append(std::string_view bytes) override {
    stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream_) throw EWriteError("Cannot write file " + PathText(path_));
  }

  void Close() override {
    stream_.close();
    if (stream_.fail()) throw EWriteError("Cannot write file " + PathText(path_));
  }

 private:
  std::ofstream stream_;
  std::filesystem::path path_;
};

#ifndef _WIN32
// The whole file is read once to find its lines and once more to write it
// out, so its pages are mapped at once rather than fault by fault.
#ifdef MAP_POPULATE
constexpr int kPopulate = MAP_POPULATE;
#else
constexpr int kPopulate = 0;
#endif

// A file mapped into memory: the pages come straight from the page cache,
// with no copy.
class MappedBuffer : public ByteBuffer {
 public:
  MappedBuffer(void* data, size_t size) : data_(data), size_(size) {}
  ~MappedBuffer() override { munmap(data_, size_); }
  std::string_view View() const override {
    return std::string_view(static_cast<const char*>(data_), size_);
  }

 private:
  void* data_;
  size_t size_;
};
#endif

class StdFileSystem : public FileSystem {
 public:
  bool FileExists(const std::filesystem::path& path) override {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
  }

  std::string ReadFile(const std::filesystem::path& path) override {
    const std::string error = "Cannot open file " + PathText(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EFOpenError(error);
    std::error_code ec;
    const auto expected = std::filesystem::file_size(path, ec);
    std::string bytes;
    if (!ec) bytes.resize(static_cast<size_t>(expected));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    size_t got = static_cast<size_t>(in.gcount());
    if (in.bad()) throw EFOpenError(error);
    // The size may have changed since it was asked; read whatever follows.
    if (got == bytes.size() && !in.eof()) {
      char chunk[65536];
      while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.resize(got);
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
        got = bytes.size();
      }
      if (in.bad()) throw EFOpenError(error);
    }
    bytes.resize(got);
    return bytes;
  }

#ifndef _WIN32
  std::shared_ptr<const ByteBuffer> MapFile(const std::filesystem::path& path) override {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError("Cannot open file " + PathText(path));
    struct stat info {};
    void* data = MAP_FAILED;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
      data = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | kPopulate,
                  fd, 0);
    close(fd);
    // Empty files, pipes and devices are read the ordinary way.
    if (data == MAP_FAILED) return FileSystem::MapFile(path);
    return std::make_shared<MappedBuffer>(data, static_cast<size_t>(info.st_size));
  }
#endif

  std::unique_ptr<WritableFile> CreateFile(const std::filesystem::path& path) override {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw EFCreateError("Cannot create file " + PathText(path));
    return std::make_unique<StdWritableFile>(std::move(out), path);
  }

  bool CanReplace(const std::filesystem::path& path) override {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return true;
    if (status.type() != std::filesystem::file_type::regular) return false;
    using std::filesystem::perms;
    return (status.permissions() &
            (perms::owner_write | perms::group_write | perms::others_write)) != perms::none;
  }

  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
  }

  void Remove(const std::filesystem::path& path) noexcept override {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace

FileSystem& FileSystem::Default() {
  static StdFileSystem instance;
  return instance;
}

}  // namespace calvora
