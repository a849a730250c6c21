/*
 * Tests atomic file replacement through a file system that can be set to fail at chosen steps,
 * along with basic file checks and the byte-trimming helpers. WriteFileAtomically takes a callback
 * that appends the new content. After any success or failure, the folder must hold only the
 * target, so no temporary file is left behind. The trimming tests treat every byte from 0 to 32 as
 * blank and every byte above 32 as content, including bytes of 0x80 and above.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include "platform/Bytes.h"
#include "platform/Exception.h"
#include "testing/FaultyFileSystem.h"
#include "testing/TempDir.h"

namespace calvora {
namespace {

// Appending in two halves checks that content from several Append calls is joined in order.
void WriteText(FileSystem& fs, const std::filesystem::path& path, const std::string& text) {
  WriteFileAtomically(fs, path, [&](WritableFile& file) {
    file.Append(text.substr(0, text.size() / 2));
    file.Append(text.substr(text.size() / 2));
  });
}

size_t EntriesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
    ++n;
  return n;
}

class AtomicWrite : public ::testing::Test {
 protected:
  testing::TempDir dir;
  testing::FaultyFileSystem fs;
  // Fields initialise in order, so dir exists before the old target is written into it.
  std::filesystem::path target = dir.Write("result.txt", "old content");
};

TEST_F(AtomicWrite, ReplacesTheFile) {
  WriteText(fs, target, "new content");
  EXPECT_EQ(testing::TempDir::Read(target), "new content");
  // A single entry shows that the temporary used for the write is gone.
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST_F(AtomicWrite, FailuresKeepTheOldFileAndLeaveNoTemporary) {
  struct Fault {
    const char* name;
    void (*arm)(testing::FaultyFileSystem&);
  };
  // Each fault stops a different step: writing after 3 bytes, creating the temporary, or renaming
  // it over the target.
  const Fault faults[] = {
      {"write", [](testing::FaultyFileSystem& f) { f.failWriteAfterBytes = 3; }},
      {"create", [](testing::FaultyFileSystem& f) { f.failCreate = true; }},
      {"rename", [](testing::FaultyFileSystem& f) { f.failRename = true; }},
  };
  for (const Fault& fault : faults) {
    // A fresh file system for each case, so only the one armed fault is active.
    testing::FaultyFileSystem faulty;
    fault.arm(faulty);
    EXPECT_ANY_THROW(WriteText(faulty, target, "new content that fails")) << fault.name;
    EXPECT_EQ(testing::TempDir::Read(target), "old content") << fault.name;
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << fault.name;
  }
}

TEST_F(AtomicWrite, CreateFailureNamesTheTarget) {
  fs.failCreate = true;
  try {
    WriteText(fs, target, "x");
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), "Cannot create file " + target.string());
  }
}

TEST_F(AtomicWrite, RefusesAReadOnlyFile) {
  // With only owner read permission, the write is refused at creation and the old content stays.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read);
  EXPECT_THROW(WriteText(fs, target, "x"), EFCreateError);
  EXPECT_EQ(testing::TempDir::Read(target), "old content");
}

TEST_F(AtomicWrite, RefusesAFolderAndAMissingFolder) {
  std::filesystem::create_directory(dir / "folder");
  EXPECT_THROW(WriteText(fs, dir / "folder", "x"), EFCreateError);
  // Both a folder at the target path and a target in a missing folder fail at creation.
  EXPECT_THROW(WriteText(fs, dir / "missing" / "x.txt", "x"), EFCreateError);
}

TEST(FileSystem, ExistsOnlyForRegularFiles) {
  testing::TempDir dir;
  FileSystem& fs = FileSystem::Default();
  EXPECT_TRUE(fs.FileExists(dir.Write("a.txt", "")));
  // A folder is not a regular file, so it does not count.
  EXPECT_FALSE(fs.FileExists(dir.Path()));
  EXPECT_FALSE(fs.FileExists(dir / "missing"));
}

TEST(FileSystem, ReadFailureNamesThePath) {
  testing::TempDir dir;
  const auto path = dir / "missing.txt";
  try {
    FileSystem::Default().ReadFile(path);
    FAIL() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.Message(), "Cannot open file " + path.string());
  }
}

TEST(Bytes, TrimmingRemovesCodes0To32Only) {
  // The explicit length of 11 (4 leading bytes plus 7) keeps the leading zero byte that would
  // otherwise end a C string.
  const std::string text(
      "\0\t \x1f"
      "a b\x80\x20\x0d\x01",
      11);
  // Trimming stops on both sides at bytes above 32, so 0x80 is kept while the trailing 0x20, 0x0d
  // and 0x01 go.
  EXPECT_EQ(Trim(text), "a b\x80");
  EXPECT_EQ(TrimRight(text), std::string("\0\t \x1f"
                                         "a b\x80",
                                         8));
  EXPECT_EQ(TrimLeft(text), std::string("a b\x80\x20\x0d\x01", 7));
  EXPECT_TRUE(IsBlank(std::string("\0 \t", 3)));
  // 0xA0 is above 32, so it is not blank.
  EXPECT_FALSE(IsBlank("\xa0"));
}

TEST(Bytes, TrimRightStopsAtTheLastByteAbove32InLongRuns) {
  // Runs longer than a machine word are scanned a word at a time; every byte
  // above 32 must stop the scan wherever it stands in the word.
  for (const unsigned char kept : {0x21, 0x7f, 0x80, 0xa0, 0xa1, 0xff}) {
    // Every third byte is a control code from 0 to 32 (i % 33), so each word holds mixed blanks;
    // one kept byte at position at must leave at + 1 bytes, for example 6 for position 5.
    for (size_t at = 0; at < 40; ++at) {
      std::string text(40, ' ');
      for (size_t i = 0; i < text.size(); i += 3)
        text[i] = static_cast<char>(i % 33);
      text[at] = static_cast<char>(kept);
      EXPECT_EQ(TrimRightView(text).size(), at + 1) << "byte " << int(kept) << " at " << at;
    }
  }
  // Long runs of plain blanks are skipped a block at a time.
  for (const unsigned char kept : {0x09, 0x21, 0xa0}) {
    for (size_t at = 0; at < 200; ++at) {
      std::string text(200, ' ');
      text[at] = static_cast<char>(kept);
      // A tab is blank, so the whole string trims to empty; the other bytes stop the scan, for
      // example 0x21 at 150 leaves 151 bytes.
      const size_t expected = kept == 0x09 ? 0 : at + 1;
      EXPECT_EQ(TrimRightView(text).size(), expected) << "byte " << int(kept) << " at " << at;
    }
  }
  // A long run of plain blanks trims to empty.
  EXPECT_EQ(TrimRightView(std::string(1000, ' ')), "");
}

}  // namespace
}  // namespace calvora
