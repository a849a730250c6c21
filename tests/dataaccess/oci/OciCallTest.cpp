// The entry-point table, initialising and releasing the environment, and
// unloading.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dataaccess/oci/OciCall.h"
#include "testing/FakeOCIPlatform.h"

namespace calvora {
namespace {

using testing::TFakeOCIPlatform;
using testing::TOCIPlatformScope;

TEST(OciEntryPointsTest, FamiliesHaveTheirSizesAndNoNameTwice) {
  EXPECT_EQ(OCIFamilyNames(TOCIFamily::kOCI7).size(), 37u);
  EXPECT_EQ(OCIFamilyNames(TOCIFamily::kOCI8).size(), 60u);
  EXPECT_EQ(OCIFamilyNames(TOCIFamily::kOCI8Objects).size(), 71u);
  EXPECT_EQ(OCIFamilyNames(TOCIFamily::kOCI8i).size(), 11u);
  EXPECT_EQ(OCIFamilyNames(TOCIFamily::kOCI9).size(), 32u);
  // The set collects the names of all five families; insert reports false on a repeat, and the
  // set's final size must equal the table's pointer slots, so the table has no field outside the
  // lists.
  std::set<std::string_view> names;
  for (TOCIFamily family : {TOCIFamily::kOCI7, TOCIFamily::kOCI8, TOCIFamily::kOCI8Objects,
                            TOCIFamily::kOCI8i, TOCIFamily::kOCI9})
    for (std::string_view name : OCIFamilyNames(family))
      EXPECT_TRUE(names.insert(name).second) << name << " is listed twice";
  // One entry per name and nothing else in the table.
  EXPECT_EQ(sizeof(TOCIEntryPoints), names.size() * sizeof(void*));
}

// Calls a stub with zeros and nulls: its arguments do not matter.
template <typename R, typename... A>
void CallWithNothing(R (*function)(A...)) {
  // A{}... value-initialises every parameter, so pointers arrive null and numbers zero; a stub
  // must throw before it reads any of them.
  function(A{}...);
}

// Every stub is called through CALVORA_OCI_ALL_FUNCTIONS, and the number caught must reach
// 37+60+71+11+32 = 211, so a function missing from the macro or a stub that returns shows up.
TEST(OciEntryPointsTest, EveryStubRaisesNotLinked) {
  const TOCIEntryPoints stubs = StubOCIEntryPoints();
  int checked = 0;
#define CALVORA_CHECK_STUB(name)                                   \
  try {                                                            \
    CallWithNothing(stubs.name);                                   \
    ADD_FAILURE() << #name " returned";                            \
  } catch (const EDAError& e) {                                    \
    EXPECT_EQ(e.Message(), "OCI function is not linked") << #name; \
    ++checked;                                                     \
  }
  CALVORA_OCI_ALL_FUNCTIONS(CALVORA_CHECK_STUB)
#undef CALVORA_CHECK_STUB
  EXPECT_EQ(checked, 37 + 60 + 71 + 11 + 32);
}

// Stubs throw, so getting 42 back proves the replaced pointer was the one called.
oci::sword FakeCommit(OCISvcCtx*, OCIError*, oci::ub4) {
  return 42;
}

// SetOCIEntryPoints takes the whole table at once; UnloadOCI puts every entry back to its stub, so
// the same call then raises EDAError.
TEST(OciEntryPointsTest, ReplacedAsAWholeAndBackToStubsOnUnload) {
  TFakeOCIPlatform fake;
  TOCIPlatformScope scope(fake.Platform());
  TOCIEntryPoints table = StubOCIEntryPoints();
  table.OCITransCommit = &FakeCommit;
  SetOCIEntryPoints(table);
  EXPECT_EQ(OCI().OCITransCommit(nullptr, nullptr, 0), 42);
  UnloadOCI();
  EXPECT_THROW(OCI().OCITransCommit(nullptr, nullptr, 0), EDAError);
}

// A table that records the calls of initialising and releasing.
struct TRecorder {
  // The members are static because the recorded functions are plain function pointers with no
  // captures; calls holds one line per call, in order.
  static inline std::vector<std::string> calls;
  // The status each recorded function returns; a failure case sets one of them before InitOCI.
  static inline oci::sword initializeResult, envInitResult, envCreateResult, handleAllocResult;
  // Only the addresses of env and err matter: they are handed out as the environment and error
  // handles and checked when handles are allocated or freed.
  static inline int env, err;

  // Clears the log and makes every call succeed again; env and err keep their addresses.
  static void Reset() {
    calls.clear();
    initializeResult = envInitResult = envCreateResult = handleAllocResult = oci::OCI_SUCCESS;
  }
  static oci::sword Initialize(oci::ub4 mode, void*, void* (*)(void*, size_t),
                               void* (*)(void*, void*, size_t), void (*)(void*, void*)) {
    calls.push_back("OCIInitialize " + std::to_string(mode));
    return initializeResult;
  }
  static oci::sword EnvInit(OCIEnv** envp, oci::ub4 mode, size_t, void**) {
    calls.push_back("OCIEnvInit " + std::to_string(mode));
    *envp = reinterpret_cast<OCIEnv*>(&env);
    return envInitResult;
  }
  static oci::sword EnvCreate(OCIEnv** envp, oci::ub4 mode, void* context,
                              void* (*allocate)(void*, size_t),
                              void* (*reallocate)(void*, void*, size_t),
                              void (*release)(void*, void*), size_t extra, void** user) {
    calls.push_back("OCIEnvCreate " + std::to_string(mode));
    // InitOCI must pass no context, allocators, extra size or user pointer; any of them adds a
    // line that breaks the expected log.
    if (context || allocate || reallocate || release || extra || user)
      calls.push_back("unexpected OCIEnvCreate arguments");
    *envp = reinterpret_cast<OCIEnv*>(&env);
    return envCreateResult;
  }
  // Logs the handle type and whether its parent is the environment handed out by EnvInit or
  // EnvCreate, so kErrorHandle matches only when the error handle is allocated on that
  // environment.
  static oci::sword HandleAlloc(const void* parent, void** handle, oci::ub4 type, size_t, void**) {
    calls.push_back("OCIHandleAlloc " + std::to_string(type) +
                    (parent == &env ? " on the environment" : " elsewhere"));
    *handle = &err;
    return handleAllocResult;
  }
  static oci::sword HandleFree(void* handle, oci::ub4 type) {
    // Freeing anything other than the two handed-out handles is marked in the log.
    calls.push_back("OCIHandleFree " + std::to_string(type) +
                    (handle == &env || handle == &err ? "" : " of something else"));
    return oci::OCI_SUCCESS;
  }
  static oci::sword Opinit(oci::ub4 mode) {
    calls.push_back("opinit " + std::to_string(mode));
    return 0;
  }

  // Starts from the stubs, so an entry InitOCI should not use still raises if called.
  static TOCIEntryPoints Table() {
    TOCIEntryPoints table = StubOCIEntryPoints();
    table.OCIInitialize = &Initialize;
    table.OCIEnvInit = &EnvInit;
    table.OCIEnvCreate = &EnvCreate;
    table.OCIHandleAlloc = &HandleAlloc;
    table.OCIHandleFree = &HandleFree;
    table.opinit = &Opinit;
    return table;
  }
};

// Settings as a library of |version| with |styles| would leave them, loaded.
void PretendLoaded(const char* version, TOCIStyles styles) {
  // With loaded set, InitOCI goes straight to initialising through the recorder table, as the logs
  // expected by the mode tests show; the log is cleared last so no earlier call remains.
  TOCISettings& settings = OCISettings();
  settings.versionText = version;
  settings.styles = styles;
  settings.loaded = true;
  SetOCIEntryPoints(TRecorder::Table());
  TRecorder::Reset();
}

// Style sets for the cases; kModern has no kOCI7.
constexpr TOCIStyles k80 = kOCI7 | kOCI8;
constexpr TOCIStyles k81 = kOCI7 | kOCI8 | kOCI8i;
constexpr TOCIStyles k9 = kOCI7 | kOCI8 | kOCI8i | kOCI9;
constexpr TOCIStyles kModern = kOCI8 | kOCI8i | kOCI9;

// version and styles describe the library, the four flags are the caller's options, and calls is
// the exact log InitOCI must produce.
struct TModeCase {
  const char* name;
  const char* version;
  TOCIStyles styles;
  bool threaded, mutexedEnv, shared, events;
  std::vector<std::string> calls;
};

void PrintTo(const TModeCase& c, std::ostream* out) {
  *out << c.name;
}

class OciInitModeTest : public ::testing::TestWithParam<TModeCase> {};

// Per the cases, a library with kOCI8i gets one OCIEnvCreate and an older one gets OCIInitialize
// then OCIEnvInit. Threading is passed only above 8.0.4, and an unmutexed OCIEnvInit only for a
// threaded caller up to 8.1.4. Shared and events are dropped below 8.1.4, and versions compare
// part by part as numbers, so 19.3 counts as later.
TEST_P(OciInitModeTest, PassesTheModeTheVersionAllows) {
  const TModeCase& c = GetParam();
  TFakeOCIPlatform fake;
  TOCIPlatformScope scope(fake.Platform());
  // With OCI7 marked done, opinit never enters the log.
  MarkOCI7Initialized();  // opinit has its own test
  PretendLoaded(c.version, c.styles);
  TOCISettings& settings = OCISettings();
  settings.threaded = c.threaded;
  settings.mutexedEnv = c.mutexedEnv;
  settings.shared = c.shared;
  settings.events = c.events;

  InitOCI();
  EXPECT_EQ(TRecorder::calls, c.calls);
  EXPECT_TRUE(settings.initialized);
  // Only a library with the kOCI8 style gets an environment and an error handle; kOCI7 alone
  // leaves both null, as the first case's empty log shows.
  const bool withEnvironment = c.styles & kOCI8;
  EXPECT_EQ(settings.env, withEnvironment ? reinterpret_cast<OCIEnv*>(&TRecorder::env) : nullptr);
  EXPECT_EQ(settings.err, withEnvironment ? reinterpret_cast<OCIError*>(&TRecorder::err) : nullptr);

  TRecorder::calls.clear();
  // With initialized already set, a second call makes no calls.
  InitOCI();  // initialised already: nothing
  EXPECT_TRUE(TRecorder::calls.empty());
}

// Type 2 is the error handle; the release test frees it before type 1, the environment.
const std::string kErrorHandle = "OCIHandleAlloc 2 on the environment";

// The modes read as sums: OCIInitialize 3 against 2 shows that threading adds 1 to a base of 2.
// OCIEnvCreate 19 against 3 shows that shared adds 16, 23 against 19 shows that events add 4, and
// 151 against 23 shows that the unmutexed environment adds 128.
INSTANTIATE_TEST_SUITE_P(
    Cases, OciInitModeTest,
    ::testing::Values(
        TModeCase{"Oracle7OnlyHasNoEnvironment", "7.3.4.0.0", kOCI7, true, true, true, true, {}},
        TModeCase{"Threaded804IsNotAbove804",
                  "8.0.4.0.0",
                  k80,
                  true,
                  true,
                  false,
                  false,
                  {"OCIInitialize 2", "OCIEnvInit 0", kErrorHandle}},
        TModeCase{"Threaded805",
                  "8.0.5.0.0",
                  k80,
                  true,
                  true,
                  true,
                  true,
                  {"OCIInitialize 3", "OCIEnvInit 0", kErrorHandle}},
        TModeCase{"UnmutexedEnvironmentUpTo814",
                  "8.1.4.0.0",
                  k80,
                  true,
                  false,
                  false,
                  false,
                  {"OCIInitialize 3", "OCIEnvInit 8", kErrorHandle}},
        TModeCase{"UnmutexedEnvironmentNotAbove814",
                  "8.1.7.0.0",
                  k80,
                  true,
                  false,
                  false,
                  false,
                  {"OCIInitialize 3", "OCIEnvInit 0", kErrorHandle}},
        TModeCase{"UnthreadedNeverUnmutexed",
                  "8.0.5.0.0",
                  k80,
                  false,
                  false,
                  false,
                  false,
                  {"OCIInitialize 2", "OCIEnvInit 0", kErrorHandle}},
        TModeCase{"SharedAndEventsBelow814Dropped",
                  "8.1.3.0.0",
                  k81,
                  true,
                  true,
                  true,
                  true,
                  {"OCIEnvCreate 3", kErrorHandle}},
        TModeCase{"SharedAt814",
                  "8.1.4.0.0",
                  k81,
                  true,
                  true,
                  true,
                  false,
                  {"OCIEnvCreate 19", kErrorHandle}},
        TModeCase{"EverythingWithNoMutex",
                  "8.1.7.0.0",
                  k81,
                  true,
                  false,
                  true,
                  true,
                  {"OCIEnvCreate 151", kErrorHandle}},
        TModeCase{"UnthreadedOracle9",
                  "9.2.0.1.0",
                  k9,
                  false,
                  false,
                  false,
                  true,
                  {"OCIEnvCreate 6", kErrorHandle}},
        // Two-digit versions compare as numbers: 19.3 is above 8.1.4.
        TModeCase{"Client19IsThreadedSharedAndEvents",
                  "19.3.0.0.0",
                  kModern,
                  true,
                  true,
                  true,
                  true,
                  {"OCIEnvCreate 23", kErrorHandle}}),
    [](const ::testing::TestParamInfo<TModeCase>& info) { return std::string(info.param.name); });

// Which recorder call a failure case makes fail.
enum class TFailing { kInitialize, kEnvInit, kEnvCreate, kHandleAlloc };

struct TFailureCase {
  const char* name;
  TFailing failing;
  TOCIStyles styles;
  const char* message;
  std::vector<std::string> calls;
};

void PrintTo(const TFailureCase& c, std::ostream* out) {
  *out << c.name;
}

class OciInitFailureTest : public ::testing::TestWithParam<TFailureCase> {};

// Whatever step fails, what was made so far is freed, initialized stays false, and env and err are
// null again.
TEST_P(OciInitFailureTest, RaisesAndLeavesNothingAllocated) {
  const TFailureCase& c = GetParam();
  TFakeOCIPlatform fake;
  TOCIPlatformScope scope(fake.Platform());
  MarkOCI7Initialized();
  PretendLoaded("8.1.7.0.0", c.styles);
  switch (c.failing) {
    case TFailing::kInitialize:
      TRecorder::initializeResult = oci::OCI_ERROR;
      break;
    case TFailing::kEnvInit:
      TRecorder::envInitResult = oci::OCI_ERROR;
      break;
    case TFailing::kEnvCreate:
      TRecorder::envCreateResult = oci::OCI_ERROR;
      break;
    case TFailing::kHandleAlloc:
      // This case fails with OCI_INVALID_HANDLE rather than OCI_ERROR, so the message shows the
      // returned status: -2 here against -1 in the others.
      TRecorder::handleAllocResult = oci::OCI_INVALID_HANDLE;
      break;
  }
  try {
    InitOCI();
    ADD_FAILURE() << "InitOCI did not raise";
  } catch (const EDAError& e) {
    EXPECT_EQ(e.Message(), c.message);
  }
  EXPECT_EQ(TRecorder::calls, c.calls);
  EXPECT_FALSE(OCISettings().initialized);
  EXPECT_EQ(OCISettings().env, nullptr);
  EXPECT_EQ(OCISettings().err, nullptr);
}

// Freeing follows what exists: a failed OCIInitialize leaves nothing to free, a failed OCIEnvInit
// or OCIEnvCreate still frees type 1, the environment the recorder handed out, and a failed error
// handle frees only the environment.
INSTANTIATE_TEST_SUITE_P(
    Cases, OciInitFailureTest,
    ::testing::Values(TFailureCase{"Initialize",
                                   TFailing::kInitialize,
                                   k80,
                                   "Can't initialize OCI. Error -1",
                                   {"OCIInitialize 3"}},
                      TFailureCase{"EnvInit",
                                   TFailing::kEnvInit,
                                   k80,
                                   "Can't initialize OCI. Error -1",
                                   {"OCIInitialize 3", "OCIEnvInit 0", "OCIHandleFree 1"}},
                      TFailureCase{"EnvCreate",
                                   TFailing::kEnvCreate,
                                   k81,
                                   "Can't initialize OCI. Error -1",
                                   {"OCIEnvCreate 3", "OCIHandleFree 1"}},
                      TFailureCase{"ErrorHandle",
                                   TFailing::kHandleAlloc,
                                   k81,
                                   "Can't initialize OCI. Error -2",
                                   {"OCIEnvCreate 3", kErrorHandle, "OCIHandleFree 1"}}),
    [](const ::testing::TestParamInfo<TFailureCase>& info) {
      return std::string(info.param.name);
    });

// The flag is per process and earlier tests may have set it, so the expected log depends on its
// value at the start; it survives ReleaseOCI, so the second InitOCI does not call opinit again.
TEST(OciInitTest, Oci7ThreadsAreSetUpOncePerProcess) {
  TFakeOCIPlatform fake;
  TOCIPlatformScope scope(fake.Platform());
  const bool before = OCI7Initialized();
  PretendLoaded("7.3.4.0.0", kOCI7);
  InitOCI();
  // Another test of this process may have done it already.
  EXPECT_EQ(TRecorder::calls,
            before ? std::vector<std::string>{} : std::vector<std::string>{"opinit 0"});
  EXPECT_TRUE(OCI7Initialized());
  ReleaseOCI();
  TRecorder::calls.clear();
  InitOCI();
  EXPECT_TRUE(TRecorder::calls.empty());
}

// The error handle is freed before the environment it was allocated on.
TEST(OciInitTest, ReleaseFreesTheErrorHandleThenTheEnvironment) {
  TFakeOCIPlatform fake;
  TOCIPlatformScope scope(fake.Platform());
  MarkOCI7Initialized();
  PretendLoaded("9.2.0.1.0", k9);
  InitOCI();
  TRecorder::calls.clear();
  ReleaseOCI();
  EXPECT_EQ(TRecorder::calls, (std::vector<std::string>{"OCIHandleFree 2", "OCIHandleFree 1"}));
  EXPECT_FALSE(OCISettings().initialized);
  EXPECT_EQ(OCISettings().env, nullptr);
  EXPECT_EQ(OCISettings().err, nullptr);
  // Still loaded: initialising again makes a new environment.
  TRecorder::calls.clear();
  // ReleaseOCI clears initialized but not loaded, so InitOCI makes a fresh environment with the
  // same table and logs the calls of a first start.
  InitOCI();
  EXPECT_EQ(TRecorder::calls, (std::vector<std::string>{"OCIEnvCreate 3", kErrorHandle}));
}

TEST(OciInitTest, ReleaseWithTheStubsInPlaceRaisesNothing) {
  TFakeOCIPlatform fake;
  TOCIPlatformScope scope(fake.Platform());
  // The handles are addresses of local ints that no library made; ReleaseOCI must still clear the
  // state without raising.
  int env = 0, err = 0;
  OCISettings().env = reinterpret_cast<OCIEnv*>(&env);
  OCISettings().err = reinterpret_cast<OCIError*>(&err);
  OCISettings().initialized = true;
  EXPECT_NO_THROW(ReleaseOCI());
  EXPECT_FALSE(OCISettings().initialized);
  EXPECT_EQ(OCISettings().env, nullptr);
}

// Only its address is used, as an export that InitOCI must leave unbound.
void FakeExport() {}

TEST(OciInitTest, InitLoadsFirstAndUnloadForgetsWhatWasFoundButKeepsTheOptions) {
  TFakeOCIPlatform fake;
  // The registry value names the library file, and the in-memory file holds the version and the
  // exports that InitOCI binds.
  fake.registry.SetValue("SOFTWARE\\ORACLE", "OCIDLL", "C:\\ora\\BIN\\oci.dll");
  testing::TMemFile& file = fake.files.Add("C:\\ora\\BIN\\oci.dll");
  testing::TMemFiles::SetFileVersion(file, "8.1.7.0.0");
  file.exports["OCIEnvCreate"] = reinterpret_cast<void*>(&TRecorder::EnvCreate);
  file.exports["OCIHandleAlloc"] = reinterpret_cast<void*>(&TRecorder::HandleAlloc);
  file.exports["OCIHandleFree"] = reinterpret_cast<void*>(&TRecorder::HandleFree);
  file.exports["OCINumberToInt"] = reinterpret_cast<void*>(&FakeExport);
  TOCIPlatformScope scope(fake.Platform());
  TOCISettings& settings = OCISettings();
  settings.threaded = false;
  settings.shared = true;
  settings.objectFunctions = false;
  settings.homeChoice = ohHome2;
  settings.libraryPath = "C:\\ora\\BIN\\oci.dll";  // so the home choice is not asked
  MarkOCI7Initialized();
  TRecorder::Reset();

  InitOCI();
  EXPECT_TRUE(settings.loaded);
  EXPECT_TRUE(settings.initialized);
  // Mode 18 is the base 2 plus 16 for shared, without the 1 because threaded is off.
  EXPECT_EQ(TRecorder::calls, (std::vector<std::string>{"OCIEnvCreate 18", kErrorHandle}));
  // The object functions are not bound with the setting off.
  EXPECT_EQ(OCI().OCINumberToInt, StubOCIEntryPoints().OCINumberToInt);

  TRecorder::calls.clear();
  // UnloadOCI frees the handles first, then frees the library and forgets the path, version,
  // styles, call style and bound entries; the caller's options threaded, shared, objectFunctions
  // and homeChoice survive.
  UnloadOCI();
  EXPECT_EQ(TRecorder::calls, (std::vector<std::string>{"OCIHandleFree 2", "OCIHandleFree 1"}));
  EXPECT_EQ(fake.files.liveLibraries, 0);
  EXPECT_FALSE(settings.loaded);
  EXPECT_FALSE(settings.initialized);
  EXPECT_EQ(settings.libraryPath, "");
  EXPECT_EQ(settings.versionText, "");
  EXPECT_EQ(settings.styles, 0u);
  EXPECT_EQ(settings.defaultCallStyle, kCallStyleNone);
  EXPECT_EQ(OCI().OCIEnvCreate, StubOCIEntryPoints().OCIEnvCreate);
  EXPECT_FALSE(settings.threaded);
  EXPECT_TRUE(settings.shared);
  EXPECT_FALSE(settings.objectFunctions);
  EXPECT_EQ(settings.homeChoice, ohHome2);
}

}  // namespace
}  // namespace calvora
