/*
 * Checks the system file finder against a scratch folder. Pattern listing matches names regardless
 * of letter case and skips folders. The existence test is false for folders and missing paths.
 * Link resolution follows a chain of symbolic links to the real file.
 */
#include "platform/FileFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testing/TempDir.h"

namespace calvora {
namespace {

TEST(FileFinderTest, ListsMatchingFilesIgnoringCaseAndLeavesFoldersOut) {
  testing::TempDir dir;
  dir.Write("ora73.dll", "x");
  dir.Write("ORA805.DLL", "x");
  dir.Write("oci.dll", "x");
  // A folder whose name matches the pattern, so the expected list shows that folders are left out.
  std::filesystem::create_directory(dir / "ora9.dll");
  std::vector<std::string> names = TFileFinder::System().FindFiles((dir / "ora*.dll").string());
  // Sorted because the test does not rely on the order in which the finder returns names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ORA805.DLL", "ora73.dll"}));
  // A pattern inside a folder that does not exist yields an empty list instead of throwing.
  EXPECT_TRUE(TFileFinder::System().FindFiles((dir / "none" / "*.dll").string()).empty());
}

TEST(FileFinderTest, FileExistsOnlyForFiles) {
  testing::TempDir dir;
  dir.Write("oci.dll", "x");
  EXPECT_TRUE(TFileFinder::System().FileExists((dir / "oci.dll").string()));
  EXPECT_FALSE(TFileFinder::System().FileExists(dir.Path().string()));
  EXPECT_FALSE(TFileFinder::System().FileExists((dir / "missing.dll").string()));
}

TEST(FileFinderTest, RealPathFollowsLinks) {
  testing::TempDir dir;
  const std::string real = std::filesystem::canonical(dir.Write("libclntsh.so.19.1", "x")).string();
  std::filesystem::create_symlink("libclntsh.so.19.1", dir / "libclntsh.so");
  // A link to a link, so RealPath must follow two hops to reach the canonical file.
  std::filesystem::create_symlink("libclntsh.so", dir / "link-to-link");
  EXPECT_EQ(TFileFinder::System().RealPath((dir / "link-to-link").string()), real);
  // A path that does not resolve comes back unchanged.
  EXPECT_EQ(TFileFinder::System().RealPath((dir / "missing").string()), (dir / "missing").string());
}

}  // namespace
}  // namespace calvora
