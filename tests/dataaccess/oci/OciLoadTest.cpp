// Loading real shared libraries through ORACLE_HOME: the tiny stand-ins
// built beside this test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "dataaccess/oci/OciCall.h"
#include "testing/FakeOCIPlatform.h"
#include "testing/TempDir.h"

namespace calvora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TOCIPlatformScope;

// ORACLE_HOME for the test's length, put back afterwards.
class TOracleHomeScope {
 public:
  // The old value is saved before the change. A null value unsets the variable instead of setting
  // it empty.
  explicit TOracleHomeScope(const char* value) {
    if (const char* old = std::getenv("ORACLE_HOME")) old_ = old;
    if (value)
      ::setenv("ORACLE_HOME", value, 1);
    else
      ::unsetenv("ORACLE_HOME");
  }
  ~TOracleHomeScope() {
    if (old_)
      ::setenv("ORACLE_HOME", old_->c_str(), 1);
    else
      ::unsetenv("ORACLE_HOME");
  }

 private:
  // This stays empty when ORACLE_HOME was unset, so the destructor unsets it again rather than
  // leaving it set to an empty value.
  std::optional<std::string> old_;
};

// <home>/lib/libclntsh.so, a link to |library| (through |versionedName|
// when given, as client installations do).
std::string LayOutHome(const TempDir& home, const char* library, const char* versionedName = "") {
  // With versionedName set, the library is copied into lib under that name and the link holds only
  // that name, so it resolves inside lib. Without it, the link points at the library path as
  // given. versionedName must not be null. The returned link path is what libraryPath is expected
  // to report.
  fs::create_directories(home / "lib");
  const std::string link = (home / "lib" / "libclntsh.so").string();
  if (*versionedName) {
    fs::copy_file(library, home / "lib" / versionedName);
    fs::create_symlink(versionedName, link);
  } else {
    fs::create_symlink(library, link);
  }
  return link;
}

class OciLoadTest : public ::testing::Test {
 protected:
  // The real platform is installed for the fixture's lifetime, so these tests load real files.
  OciLoadTest() : scope_(SystemOCIPlatform()) {}
  TOCIPlatformScope scope_;
};

TEST_F(OciLoadTest, BindsWhatTheLibraryExportsAndAsksItsVersion) {
  TempDir home;
  const std::string path = LayOutHome(home, CALVORA_TEST_CLNTSH);
  TOracleHomeScope oracleHome(home.Path().c_str());

  // The expectations follow what the built library exports and reports: version 19.3.0.0.0 at
  // level 4, with OCIEnvCreate, OCIHandleAlloc and OCIHandleFree bound.
  LoadOCI();
  const TOCISettings& settings = OCISettings();
  EXPECT_EQ(settings.libraryPath, path);
  EXPECT_EQ(settings.versionText, "19.3.0.0.0");
  EXPECT_EQ(settings.versionLevel, 4);
  EXPECT_EQ(settings.styles, kOCI8 | kOCI8i | kOCI9);
  EXPECT_EQ(settings.defaultCallStyle, kCallStyleOCI8);
  const TOCIEntryPoints stubs = StubOCIEntryPoints();
  EXPECT_NE(OCI().OCIEnvCreate, stubs.OCIEnvCreate);
  EXPECT_NE(OCI().OCIHandleAlloc, stubs.OCIHandleAlloc);
  EXPECT_NE(OCI().OCIHandleFree, stubs.OCIHandleFree);
  // Functions the library does not export stay stubs after loading.
  EXPECT_EQ(OCI().OCIInitialize, stubs.OCIInitialize);
  EXPECT_EQ(OCI().OCIStmtExecute, stubs.OCIStmtExecute);
  EXPECT_EQ(OCI().olog, stubs.olog);

  // The environment comes from the library itself.
  InitOCI();
  EXPECT_TRUE(settings.initialized);
  EXPECT_NE(settings.env, nullptr);
  EXPECT_NE(settings.err, nullptr);
  // Unloading after InitOCI must still clear loaded and put the stubs back.
  UnloadOCI();
  EXPECT_FALSE(settings.loaded);
  EXPECT_EQ(OCI().OCIHandleAlloc, stubs.OCIHandleAlloc);
}

// The plain library cannot report a version itself, so "11.2" must come from the suffix of the
// linked file's name. The OCIEnvCreate it lacks stays a stub.
TEST_F(OciLoadTest, VersionFromTheSuffixOfTheLinkedFile) {
  TempDir home;
  LayOutHome(home, CALVORA_TEST_CLNTSH_PLAIN, "libclntsh.so.11.2");
  TOracleHomeScope oracleHome(home.Path().c_str());

  LoadOCI();
  EXPECT_EQ(OCISettings().versionText, "11.2");
  EXPECT_EQ(OCISettings().styles, kOCI8 | kOCI8i | kOCI9);
  EXPECT_NE(OCI().OCIHandleAlloc, StubOCIEntryPoints().OCIHandleAlloc);
  EXPECT_EQ(OCI().OCIEnvCreate, StubOCIEntryPoints().OCIEnvCreate);
}

// With neither a version function nor a versioned file name, finding fails and names the link
// path.
TEST_F(OciLoadTest, NoVersionToBeHad) {
  TempDir home;
  const std::string path = LayOutHome(home, CALVORA_TEST_CLNTSH_PLAIN);
  TOracleHomeScope oracleHome(home.Path().c_str());
  try {
    LoadOCI();
    ADD_FAILURE() << "loaded";
  } catch (const EDAError& e) {
    EXPECT_EQ(e.Message(), "Cannot find OCI DLL: " + path);
  }
  EXPECT_FALSE(OCISettings().loaded);
}

// Nothing is laid out under the home, so the error names the expected path under lib, and
// libraryPath is left empty.
TEST_F(OciLoadTest, MissingLibraryNamesThePathTried) {
  TempDir home;
  TOracleHomeScope oracleHome(home.Path().c_str());
  try {
    LoadOCI();
    ADD_FAILURE() << "loaded";
  } catch (const EDAError& e) {
    EXPECT_EQ(e.Message(), "Cannot find OCI DLL: " + (home / "lib" / "libclntsh.so").string());
  }
  EXPECT_EQ(OCISettings().libraryPath, "");
}

// This library depends on a library that does not exist. Only the message prefix and the missing
// name are checked, because the rest of the text is the system loader's own wording.
TEST_F(OciLoadTest, MissingDependencyIsNamedInTheLoadersWords) {
  TempDir home;
  const std::string path = LayOutHome(home, CALVORA_TEST_CLNTSH_NEEDY);
  TOracleHomeScope oracleHome(home.Path().c_str());
  try {
    LoadOCI();
    ADD_FAILURE() << "loaded";
  } catch (const EDAError& e) {
    const std::string message = e.Message();
    EXPECT_EQ(message.rfind("Cannot load OCI DLL: " + path + " (", 0), 0u) << message;
    EXPECT_NE(message.find("libcalvora_test_absent.so"), std::string::npos) << message;
  }
  EXPECT_EQ(OCISettings().libraryPath, "");
  EXPECT_FALSE(OCISettings().loaded);
}

// Without ORACLE_HOME the bare name goes to the loader's search. The test is skipped when a real
// client happens to be found.
TEST_F(OciLoadTest, WithoutOracleHomeTheLoaderSearches) {
  TOracleHomeScope oracleHome(nullptr);
  try {
    LoadOCI();
    GTEST_SKIP() << "a client library is installed here: " << OCISettings().libraryPath;
  } catch (const EDAError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot load OCI DLL: libclntsh.so (", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find("libclntsh.so:"), std::string::npos) << e.Message();
  }
}

}  // namespace
}  // namespace calvora
