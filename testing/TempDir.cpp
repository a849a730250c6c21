/*
 * Creates a uniquely named folder under the system temporary folder and removes it with all its
 * contents on destruction. It tries up to 100 random names and throws when none can be made. Write
 * and Read move whole files in binary mode.
 */
#include "testing/TempDir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace calvora::testing {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("calvora-test-" + std::to_string(random()) + std::to_string(attempt));
    // create_directory returns false when the name is already taken, so only a folder made by this
    // call is kept.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders left by a test must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  // These calls report errors into ec instead of throwing, and clean-up goes on past them.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(std::string_view name, std::string_view bytes) const {
  auto path = path_ / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so a file that could not be opened fails here as
  // well.
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

std::string TempDir::Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace calvora::testing
