// Files as the system uses them: an existence test, reading a whole file,
// and creating a file to write. Every operating-system call on files goes
// through this interface, so that Windows gets its own implementation and
// tests can inject failures (see testing/FaultyFileSystem.h).
//
// Thread safety: implementations hold no shared state; one instance may be
// used from several threads for different files.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace calvora {

// Bytes held in memory: a file's content read or mapped, or a text.
class ByteBuffer {
 public:
  virtual ~ByteBuffer() = default;
  virtual std::string_view View() const = 0;
};

// A byte buffer owning its text.
class StringBuffer : public ByteBuffer {
 public:
  explicit StringBuffer(std::string text) : text_(std::move(text)) {}
  std::string_view View() const override { return text_; }

 private:
  std::string text_;
};

// A file open for writing. Append buffers as it sees fit; Close flushes and
// reports any failure. Destroying an unclosed file closes it silently.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Throws EWriteError on failure.
  virtual void Append(std::string_view bytes) = 0;
  // Throws EWriteError on failure.
  virtual void Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True for an existing regular file; a folder does not count.
  virtual bool FileExists(const std::filesystem::path& path) = 0;

  // The whole content, bytes unchanged. Throws EFOpenError
  // "Cannot open file <path>" when the file cannot be opened or read.
  virtual std::string ReadFile(const std::filesystem::path& path) = 0;

  // The whole content as a read-only buffer that may map the file instead
  // of copying it. For short-lived use only: the content must not be
  // changed or truncated by another program while the buffer lives.
  // Throws EFOpenError as ReadFile does.
  virtual std::shared_ptr<const ByteBuffer> MapFile(const std::filesystem::path& path);

  // Creates or truncates the file. Throws EFCreateError
  // "Cannot create file <path>".
  virtual std::unique_ptr<WritableFile> CreateFile(const std::filesystem::path& path) = 0;

  // False when an existing file may not be written by this process
  // (a read-only file). True when the file does not exist.
  virtual bool CanReplace(const std::filesystem::path& path) = 0;

  // Moves |from| over |to|, replacing it. Returns false on failure.
  virtual bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Removes a file if present; failures are ignored.
  virtual void Remove(const std::filesystem::path& path) noexcept = 0;

  // The operating system's file system.
  static FileSystem& Default();
};

// Writes a file so that readers never see it half-written: the bytes go to a
// temporary file beside |target|, which is renamed into place only after
// |produce| and the close succeeded. On any failure the temporary file is
// removed, an existing |target| is left as it was, and the error is raised:
// EFCreateError "Cannot create file <target>" when the file cannot be
// created or replaced, EWriteError when writing fails.
void WriteFileAtomically(FileSystem& fs, const std::filesystem::path& target,
                         const std::function<void(WritableFile&)>& produce);

// The path as UTF-8 text for messages.
std::string PathText(const std::filesystem::path& path);

}  // namespace calvora
