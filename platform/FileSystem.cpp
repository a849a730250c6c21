/*
 * Writes files without readers ever seeing them half-written. The bytes go to a temporary file in
 * the target's folder, through the FileSystem interface, and a rename puts that file in place. The
 * default MapFile reads the whole file into a StringBuffer and does not map it. PathText turns a
 * path into UTF-8 text for error messages. WriteFileAtomically needs the FileSystem to keep the
 * CanReplace, CreateFile, Close and Rename contract, so that every failure removes the temporary
 * file.
 */
#include "platform/FileSystem.h"

#include <atomic>

#include "platform/Exception.h"
#include "platform/Process.h"

namespace calvora {

std::string PathText(const std::filesystem::path& path) {
  // u8string may yield char8_t text, so the bytes are copied one by one into a plain std::string.
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::shared_ptr<const ByteBuffer> FileSystem::MapFile(const std::filesystem::path& path) {
  return std::make_shared<StringBuffer>(ReadFile(path));
}

namespace {

std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  // The leading dot hides the file on POSIX, and the process id and counter keep names apart
  // across processes and threads. For example, the first call for "/data/a.txt" in process 4711
  // gives "/data/.a.txt.tmp-4711-1".
  std::string name = "." + PathText(target.filename()) + ".tmp-" +
                     std::to_string(CurrentProcessId()) + "-" + std::to_string(++counter);
  // The temporary file sits in the target's own folder, so the rename stays on one file system.
  return target.parent_path() / std::filesystem::u8path(name);
}

}  // namespace

void WriteFileAtomically(FileSystem& fs, const std::filesystem::path& target,
                         const std::function<void(WritableFile&)>& produce) {
  const std::string createError = "Cannot create file " + PathText(target);
  // Replacing by rename would succeed over a read-only file, which a plain
  // create refuses; keep the refusal.
  if (!fs.CanReplace(target)) throw EFCreateError(createError);

  const std::filesystem::path temporary = TemporaryBeside(target);
  std::unique_ptr<WritableFile> file;
  try {
    file = fs.CreateFile(temporary);
  } catch (const EFCreateError&) {
    // A failure is reported under the target's name, not the temporary one the caller never chose.
    throw EFCreateError(createError);
  }
  try {
    produce(*file);
    // Close runs before the rename, so a failing flush raises EWriteError while the target is
    // still untouched.
    file->Close();
    file.reset();
  } catch (...) {
    file.reset();
    // The file object is destroyed before the temporary file is removed, and then the original
    // exception, such as an EWriteError from produce, is raised again.
    fs.Remove(temporary);
    throw;
  }
  if (!fs.Rename(temporary, target)) {
    fs.Remove(temporary);
    throw EFCreateError(createError);
  }
}

}  // namespace calvora
