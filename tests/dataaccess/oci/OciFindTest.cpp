// Finding the client library: the shared registry cases over the in-memory
// doubles, the POSIX way, and the version rules and comparisons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

#include "dataaccess/oci/OciCall.h"
#include "testing/FakeOCIPlatform.h"
#include "tests/dataaccess/oci/OciFindCases.h"

namespace calvora {
namespace ocicases {
// gtest finds PrintTo in the parameter's own namespace and uses it to show a failing parameter.
// Here it prints just the case name instead of the raw struct.
void PrintTo(const TFindCase& c, std::ostream* out) {
  *out << c.name;
}
}  // namespace ocicases

namespace {

using ocicases::TFindCase;
using testing::TFakeOCIPlatform;
using testing::TMemFile;
using testing::TOCIPlatformScope;

// Any address will do for an export that is bound but never called.
void FakeExport() {}
// LayOut stores this one address for every probe, so each probe looks exported in each fake file.
void* const kExport = reinterpret_cast<void*>(&FakeExport);

// The fake's registry, PATH and files for one case are built with the root put into every path.
// The case's search path is joined to the system folder with no separator added, so a non-empty
// search path must bring its own trailing semicolon.
void LayOut(const TFindCase& c, const std::string& root, TFakeOCIPlatform& fake) {
  for (const ocicases::TCaseValue& value : c.registry) {
    // A registry entry with an empty name only creates the key, matching what WriteValue does
    // under Wine.
    if (value.name.empty())
      fake.registry.AddKey(value.key);
    else
      fake.registry.SetValue(value.key, value.name, ocicases::AtRoot(value.value, root));
  }
  fake.environment.Set("PATH", ocicases::AtRoot(c.searchPath, root) + "C:\\Windows\\system32");
  for (const ocicases::TCaseFile& spec : c.files) {
    TMemFile& file = fake.files.Add(ocicases::AtRoot(spec.path, root));
    const ocicases::TFakeResource resource = ocicases::ResourceOf(spec.kind, spec.version);
    file.hasResource = resource.present;
    for (const auto& [language, codePage] : resource.translations)
      file.translations.push_back(
          {static_cast<uint16_t>(language), static_cast<uint16_t>(codePage)});
    for (const auto& [block, version] : resource.blocks)
      file.values["\\StringFileInfo\\" + block + "\\FileVersion"] = version;
    // Every file exports all probes, so which probes end up bound depends only on the styles the
    // version gives.
    for (const ocicases::TProbe& probe : ocicases::Probes())
      file.exports[probe.name] = kExport;
    // These two kinds stand for a file the loader rejects and a DLL whose import cannot be found.
    // Each gets the loader's failure text.
    if (spec.kind == ocicases::TDllKind::kText) file.loadFailure = "not a valid application";
    if (spec.kind == ocicases::TDllKind::kMissingImport)
      file.loadFailure = "The specified module could not be found";
  }
}

class OciRegistryFindTest : public ::testing::TestWithParam<TFindCase> {};

TEST_P(OciRegistryFindTest, FindsLoadsAndUnloadsAsWindowsDoes) {
  const TFindCase& c = GetParam();
  const std::string root = "C:\\case";
  TFakeOCIPlatform fake;
  LayOut(c, root, fake);
  TOCIPlatformScope scope(fake.Platform());
  // All differences are joined into one report, so a failing case lists every mismatch under its
  // name. A zero liveLibraries count then shows that each library the fake opened was freed again.
  std::string report;
  for (const std::string& difference : ocicases::RunFindCase(c, root))
    report += "\n  " + difference;
  EXPECT_TRUE(report.empty()) << c.name << report;
  EXPECT_EQ(fake.files.liveLibraries, 0);
}

// gtest parameter names may only hold letters, digits and underscores. Each run of other
// characters becomes one underscore, and leading and trailing ones are dropped. For example,
// "Home, no key (ID0)" becomes "Home_no_key_ID0".
std::string CaseName(const ::testing::TestParamInfo<TFindCase>& info) {
  std::string name;
  for (char c : info.param.name) {
    const bool keep = std::isalnum(static_cast<unsigned char>(c));
    if (keep)
      name += c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_')
    name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, OciRegistryFindTest, ::testing::ValuesIn(ocicases::FindCases()),
                         CaseName);

// Names must be unique because they become test names. Kinds are collected in a set, so the
// expected count is of distinct kinds used over all cases, not of files.
TEST(OciFindCasesTest, NamesAreUniqueAndEveryKindIsPlayed) {
  std::set<std::string> names;
  std::set<ocicases::TDllKind> kinds;
  for (const TFindCase& c : ocicases::FindCases()) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    for (const ocicases::TCaseFile& file : c.files)
      kinds.insert(file.kind);
  }
  EXPECT_EQ(kinds.size(), 8u);
}

// The second LoadOCI must not open the library again or prepend a second time. The expected
// "C:\b\bin" is lower case, unlike the BIN in OCIDLL. So the prepended folder comes from home
// ID1's PATH value with \bin added, not from the DLL's folder.
TEST(OciRegistryFindTest, LoadingTwiceLoadsOnceAndPrependsPathOnce) {
  TFakeOCIPlatform fake;
  fake.registry.SetValue("SOFTWARE\\ORACLE\\ALL_HOMES\\ID0", "PATH", "C:\\a");
  fake.registry.SetValue("SOFTWARE\\ORACLE\\ALL_HOMES\\ID1", "PATH", "C:\\b");
  fake.registry.SetValue("SOFTWARE\\ORACLE", "OCIDLL", "C:\\b\\BIN\\oci.dll");
  TMemFile& file = fake.files.Add("C:\\b\\BIN\\oci.dll");
  testing::TMemFiles::SetFileVersion(file, "9.2.0.1.0");
  fake.environment.Set("PATH", "C:\\Windows");
  TOCIPlatformScope scope(fake.Platform());

  LoadOCI();
  LoadOCI();
  EXPECT_EQ(fake.files.loads, 1);
  EXPECT_EQ(fake.environment.variables["PATH"], "C:\\b\\bin;C:\\Windows");

  // Someone else put a folder in front meanwhile: only our part goes.
  fake.environment.Set("PATH", "C:\\tools;C:\\b\\bin;C:\\Windows");
  // Unloading removes only the entry loading added, even after another folder was put in front of
  // it.
  UnloadOCI();
  EXPECT_EQ(fake.environment.variables["PATH"], "C:\\tools;C:\\Windows");
  EXPECT_EQ(fake.files.liveLibraries, 0);
}

// The POSIX way, over the doubles.
struct TClientVersion {
  // These are the five numbers the fake OCIClientVersion reports. They are static because Report
  // is a plain function with no state of its own. A test that changes them must put them back, as
  // TRestore does.
  static inline oci::sword parts[5] = {19, 3, 0, 0, 0};
  // Report has the shape of OCIClientVersion, with one out-parameter for each version component.
  static void Report(oci::sword* a, oci::sword* b, oci::sword* c, oci::sword* d, oci::sword* e) {
    *a = parts[0];
    *b = parts[1];
    *c = parts[2];
    *d = parts[3];
    *e = parts[4];
  }
};

// An empty expected error means loading succeeds. On failure the expected libraryPath and
// versionText are empty and styles are 0.
struct TPosixCase {
  const char* name;
  const char* oracleHome;   // nullptr: not set
  const char* file;         // the library file laid out, nullptr: none
  bool clientVersion;       // the library exports OCIClientVersion
  const char* realName;     // what the file is a link to, nullptr: none
  const char* loadFailure;  // the loader's reason, nullptr: loads
  // Expected.
  const char* error;
  const char* libraryPath;
  const char* versionText;
  TOCIStyles styles;
};

void PrintTo(const TPosixCase& c, std::ostream* out) {
  *out << c.name;
}

class OciPosixFindTest : public ::testing::TestWithParam<TPosixCase> {};

TEST_P(OciPosixFindTest, FindsTheLibraryAndItsVersion) {
  const TPosixCase& c = GetParam();
  TFakeOCIPlatform fake;
  if (c.oracleHome) fake.environment.Set("ORACLE_HOME", c.oracleHome);
  if (c.file) {
    TMemFile& file = fake.files.Add(c.file);
    // Every laid-out file exports OCIHandleAlloc. Only the clientVersion flag decides whether the
    // version can be asked from the library itself.
    file.exports["OCIHandleAlloc"] = kExport;
    if (c.clientVersion)
      file.exports["OCIClientVersion"] = reinterpret_cast<void*>(&TClientVersion::Report);
    if (c.loadFailure) file.loadFailure = c.loadFailure;
    if (c.realName) fake.files.Link(c.file, c.realName);
  }
  TOCIPlatformScope scope(fake.Platform(false));

  std::string error;
  try {
    LoadOCI();
  } catch (const EDAError& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(OCISettings().libraryPath, c.libraryPath);
  EXPECT_EQ(OCISettings().versionText, c.versionText);
  EXPECT_EQ(OCISettings().styles, c.styles);
  // The loaded flag must agree exactly with success.
  EXPECT_EQ(OCISettings().loaded, error.empty());
  // A library opened only to ask its version is not kept.
  EXPECT_EQ(fake.files.liveLibraries, error.empty() ? 1 : 0);
}

// These styles are expected for the 19.3 and 11.1 clients below: every style but kOCI7.
constexpr TOCIStyles kModern = kOCI8 | kOCI8i | kOCI9;

INSTANTIATE_TEST_SUITE_P(
    Cases, OciPosixFindTest,
    ::testing::Values(
        TPosixCase{"OracleHomeLibraryAskedItsVersion", "/opt/oracle/",
                   "/opt/oracle/lib/libclntsh.so", true, nullptr, nullptr, "",
                   "/opt/oracle/lib/libclntsh.so", "19.3.0.0.0", kModern},
        TPosixCase{"VersionFromTheRealFileName", "/opt/oracle", "/opt/oracle/lib/libclntsh.so",
                   false, "/opt/oracle/lib/libclntsh.so.11.1", nullptr, "",
                   "/opt/oracle/lib/libclntsh.so", "11.1", kModern},
        TPosixCase{"NoVersionAnywhere", "/opt/oracle", "/opt/oracle/lib/libclntsh.so", false,
                   nullptr, nullptr, "Cannot find OCI DLL: /opt/oracle/lib/libclntsh.so", "", "",
                   0},
        TPosixCase{"MissingFileUnderOracleHome", "/opt/oracle", nullptr, false, nullptr, nullptr,
                   "Cannot find OCI DLL: /opt/oracle/lib/libclntsh.so", "", "", 0},
        TPosixCase{"LoaderSearchPathWithoutOracleHome", nullptr, "libclntsh.so", true, nullptr,
                   nullptr, "", "libclntsh.so", "19.3.0.0.0", kModern},
        TPosixCase{"EmptyOracleHomeCountsAsUnset", "", "libclntsh.so", true, nullptr, nullptr, "",
                   "libclntsh.so", "19.3.0.0.0", kModern},
        TPosixCase{"NotOnTheSearchPath", nullptr, nullptr, false, nullptr, nullptr,
                   "Cannot load OCI DLL: libclntsh.so (libclntsh.so: no such library)", "", "", 0},
        TPosixCase{"LoaderReasonNamesTheMissingDependency", "/opt/oracle",
                   "/opt/oracle/lib/libclntsh.so", true, nullptr,
                   "libnnz19.so: cannot open shared object file",
                   "Cannot load OCI DLL: /opt/oracle/lib/libclntsh.so (libnnz19.so: cannot open "
                   "shared object file)",
                   "", "", 0}),
    [](const ::testing::TestParamInfo<TPosixCase>& info) { return std::string(info.param.name); });

// An 8.1.7 client reported through OCIClientVersion gets versionLevel 3 and keeps kOCI7, but not
// kOCI9. TRestore puts the 19.3 numbers back when the test leaves, even if DetectOCI throws,
// because later tests share the static parts.
TEST(OciPosixFindTest, OldClientVersionKeepsTheOldRules) {
  TFakeOCIPlatform fake;
  fake.environment.Set("ORACLE_HOME", "/u01/app/oracle/product/8.1.7");
  TMemFile& file = fake.files.Add("/u01/app/oracle/product/8.1.7/lib/libclntsh.so");
  file.exports["OCIClientVersion"] = reinterpret_cast<void*>(&TClientVersion::Report);
  TOCIPlatformScope scope(fake.Platform(false));
  struct TRestore {
    ~TRestore() { std::copy(std::begin(saved), std::end(saved), TClientVersion::parts); }
    oci::sword saved[5] = {19, 3, 0, 0, 0};
  } restore;
  const oci::sword old[5] = {8, 1, 7, 0, 0};
  std::copy(std::begin(old), std::end(old), TClientVersion::parts);
  DetectOCI();
  EXPECT_EQ(OCISettings().versionText, "8.1.7.0.0");
  EXPECT_EQ(OCISettings().versionLevel, 3);
  EXPECT_EQ(OCISettings().styles, kOCI7 | kOCI8 | kOCI8i);
}

// ApplyOCIVersionRules on a local settings object throws "Cannot find" for an empty versionText
// and clears that object's libraryPath. It leaves the global OCISettings untouched.
TEST(OciVersionRulesTest, WorkOnTheSettingsGivenOnly) {
  TOCISettings settings;
  settings.libraryPath = "C:\\ora\\BIN\\oci.dll";
  OCISettings().libraryPath = "kept";
  try {
    ApplyOCIVersionRules(settings);
    ADD_FAILURE() << "an empty version text passed";
  } catch (const EDAError& e) {
    EXPECT_EQ(e.Message(), "Cannot find OCI DLL: C:\\ora\\BIN\\oci.dll");
  }
  EXPECT_EQ(settings.libraryPath, "");
  EXPECT_EQ(OCISettings().libraryPath, "kept");
  // Clearing "kept" leaves the global path empty for later tests.
  OCISettings().libraryPath.clear();
}

// Version texts.
struct TCompareCase {
  const char* a;
  const char* b;
  int expected;
};

void PrintTo(const TCompareCase& c, std::ostream* out) {
  *out << c.a << " vs " << c.b;
}

class OciVersionCompareTest : public ::testing::TestWithParam<TCompareCase> {};

// Each pair is checked both ways, so the result must flip sign. The result must also be exactly
// -1, 0 or 1. Examples: "12.1" vs "12.10" compares 1 with 10 as numbers, giving -1. "23.4.0.24.05"
// equals "23.4.0.24.5". "9.2b" beats "9.2a" on what follows the digits.
TEST_P(OciVersionCompareTest, ComparesComponentByComponentAsNumbers) {
  const TCompareCase& c = GetParam();
  EXPECT_EQ(CompareOCIVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  EXPECT_EQ(CompareOCIVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OciVersionCompareTest,
    ::testing::Values(
        // The comparisons the binding and the session make, old clients.
        TCompareCase{"8.0.5.0.0", "8.0.4.0.0", 1}, TCompareCase{"8.0.4.0.0", "8.0.4.0.0", 0},
        TCompareCase{"8.0.3.0.0", "8.0.4.0.0", -1}, TCompareCase{"8.1.7.0.0", "8.1.4.0.0", 1},
        TCompareCase{"7.3.4.0.0", "8", -1}, TCompareCase{"8.0.5", "8", 1},
        TCompareCase{"9.2.0.1.0", "8", 1},
        // Two digits: a 19c client is above 8.1.4, a 10g one above 9.
        TCompareCase{"19.3.0.0.0", "8.1.4.0.0", 1}, TCompareCase{"10.2.0.1.0", "9.2.0.8.0", 1},
        TCompareCase{"12.1", "12.10", -1}, TCompareCase{"8.1.10", "8.1.9", 1},
        // A text that runs out first sorts first, as text comparison has it.
        TCompareCase{"8.1.4", "8.1.4.0.0", -1}, TCompareCase{"", "7", -1}, TCompareCase{"", "", 0},
        // Leading zeros and what follows the digits.
        TCompareCase{"23.4.0.24.05", "23.4.0.24.5", 0}, TCompareCase{"9.2b", "9.2a", 1},
        TCompareCase{"9.2", "9.2a", -1}));

// The prefix must match whole dot-separated components, compared as numbers. So "8.1.60.0.0" does
// not begin with "8.1.6", and "19.3.0.0.0" does not begin with "1". "08.01.6" does begin with
// "8.1.6", and an empty prefix matches anything.
TEST(OciVersionBeginsTest, MatchesWholeComponents) {
  struct {
    const char* version;
    const char* prefix;
    bool expected;
  } cases[] = {
      {"8.1.6.0.0", "8.1.6", true}, {"8.1.6.0.0", "8.1", true},
      {"8.1.6.0.0", "8", true},     {"8.1.60.0.0", "8.1.6", false},
      {"19.3.0.0.0", "1", false},   {"8.1", "8.1.6", false},
      {"8.1.6", "", true},          {"", "8", false},
      {"08.01.6", "8.1.6", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OCIVersionBegins(c.version, c.prefix), c.expected)
        << c.version << " begins " << c.prefix;
}

}  // namespace
}  // namespace calvora
