// The entry-point table, loading and binding, and the process-wide
// environment.
#include "dataaccess/oci/OciCall.h"

#include <atomic>

#include "dataaccess/oci/OciLoader.h"
#include "platform/Environment.h"
#include "platform/FileFinder.h"
#include "platform/FileVersion.h"
#include "platform/Registry.h"

namespace calvora {
namespace {

// One stub per signature: it ignores its arguments and raises.
template <typename F>
struct TStub;
// Specialising on a function type gives Call exactly that signature's return type and parameters,
// so &TStub<F>::Call converts to the table member's pointer type with no cast. Its body always
// throws, so no return value is ever needed.
template <typename R, typename... A>
struct TStub<R(A...)> {
  static R Call(A...) { throw EDAError("OCI function is not linked"); }
};

// Returns the library's export reinterpreted as the entry's own function type. When the name is
// not exported, |stub| comes back unchanged, so an entry never becomes null and a call keeps
// raising instead.
template <typename F>
F* Bound(TSharedLibrary& library, const char* name, F* stub) {
  void* address = library.Symbol(name);
  return address ? reinterpret_cast<F*>(address) : stub;
}

// Fills the entries of the families the available styles call for; the
// others keep their stubs.
TOCIEntryPoints BindLibrary(TSharedLibrary& library, const TOCISettings& settings) {
  // Starting from an all-stub table means that entries of unbound families, and names the library
  // lacks, stay callable.
  TOCIEntryPoints table = StubOCIEntryPoints();
// Each expansion passes the entry's current stub as the fallback for that same name.
#define CALVORA_OCI_BIND(name) table.name = Bound(library, #name, table.name);
  if (settings.styles & kOCI7) {
    CALVORA_OCI7_FUNCTIONS(CALVORA_OCI_BIND)
  }
  if (settings.styles & kOCI8) {
    CALVORA_OCI8_FUNCTIONS(CALVORA_OCI_BIND)
    if (settings.objectFunctions) {
      CALVORA_OCI8_OBJECT_FUNCTIONS(CALVORA_OCI_BIND)
    }
  }
  if (settings.styles & kOCI8i) {
    CALVORA_OCI8I_FUNCTIONS(CALVORA_OCI_BIND)
  }
  if (settings.styles & kOCI9) {
    CALVORA_OCI9_FUNCTIONS(CALVORA_OCI_BIND)
  }
#undef CALVORA_OCI_BIND
  return table;
}

void RemoveFromPath(const std::string& prefix) {
  // An empty prefix means LoadOCI added nothing, and PATH is left untouched.
  if (prefix.empty()) return;
  TEnvironment& environment = *OCIPlatform().environment;
  std::string path = environment.Get("PATH").value_or("");
  // Someone may have put more in front since; take out our part wherever
  // it is now.
  size_t at = path.find(prefix);
  if (at == std::string::npos) return;
  // Only the first occurrence is taken out: with prefix "H\bin;" and PATH "A;H\bin;B", the result
  // is "A;B".
  path.erase(at, prefix.size());
  environment.Set("PATH", path);
}

// Read and set only through OCI7Initialized and MarkOCI7Initialized. Neither ReleaseOCI nor
// UnloadOCI resets it, so it lasts for the whole process.
std::atomic<bool> oci7Initialized{false};

// Forgets what the finding and loading found; the application's options
// stay.
void ClearFound(TOCISettings& settings) {
  // A default-constructed value resets the path, version, styles, homes, handles, net and the
  // loaded and initialized flags. Only the six options copied below carry over.
  TOCISettings cleared;
  cleared.homeChoice = settings.homeChoice;
  cleared.threaded = settings.threaded;
  cleared.mutexedEnv = settings.mutexedEnv;
  cleared.shared = settings.shared;
  cleared.events = settings.events;
  cleared.objectFunctions = settings.objectFunctions;
  settings = cleared;
}

[[noreturn]] void CannotInitialize(oci::sword result) {
  // The status goes into the text as is: a result of -1 gives "Can't initialize OCI. Error -1".
  throw EDAError("Can't initialize OCI. Error " + std::to_string(result));
}

}  // namespace

TOCIEntryPoints StubOCIEntryPoints() {
  TOCIEntryPoints table;
// Each name##_f is its own instantiation, so entries of different types never share a stub.
#define CALVORA_OCI_STUB(name) table.name = &TStub<oci::name##_f>::Call;
  CALVORA_OCI_ALL_FUNCTIONS(CALVORA_OCI_STUB)
#undef CALVORA_OCI_STUB
  return table;
}

TOCIEntryPoints& OCI() {
  // Created on first use and starting as all stubs, so a call made before LoadOCI raises instead
  // of jumping through a null pointer.
  static TOCIEntryPoints table = StubOCIEntryPoints();
  return table;
}

void SetOCIEntryPoints(const TOCIEntryPoints& entryPoints) {
  OCI() = entryPoints;
}

const std::vector<std::string_view>& OCIFamilyNames(TOCIFamily family) {
#define CALVORA_OCI_NAME(name) #name,
  // Built once, on the first call, from the same macros as the table members, so the names always
  // match the members and their order.
  static const std::vector<std::string_view> oci7{CALVORA_OCI7_FUNCTIONS(CALVORA_OCI_NAME)};
  static const std::vector<std::string_view> oci8{CALVORA_OCI8_FUNCTIONS(CALVORA_OCI_NAME)};
  static const std::vector<std::string_view> objects{
      CALVORA_OCI8_OBJECT_FUNCTIONS(CALVORA_OCI_NAME)};
  static const std::vector<std::string_view> oci8i{CALVORA_OCI8I_FUNCTIONS(CALVORA_OCI_NAME)};
  static const std::vector<std::string_view> oci9{CALVORA_OCI9_FUNCTIONS(CALVORA_OCI_NAME)};
#undef CALVORA_OCI_NAME
  switch (family) {
    case TOCIFamily::kOCI7:
      return oci7;
    case TOCIFamily::kOCI8:
      return oci8;
    case TOCIFamily::kOCI8Objects:
      return objects;
    case TOCIFamily::kOCI8i:
      return oci8i;
    case TOCIFamily::kOCI9:
      // kOCI9 leaves the switch, so that every path, including a value outside the enum, returns a
      // reference.
      break;
  }
  return oci9;
}

TOCISettings& OCISettings() {
  static TOCISettings settings;
  return settings;
}

TOCIPlatform SystemOCIPlatform() {
  TOCIPlatform platform;
  platform.registry = TRegistry::System();
  platform.versions = TFileVersionReader::System();
  platform.files = &TFileFinder::System();
  platform.environment = &TEnvironment::System();
  platform.loader = &TLibraryLoader::System();
  return platform;
}

namespace {
TOCIPlatform& PlatformInUse() {
  // Holds the system's services until SetOCIPlatform swaps them under the lock.
  static TOCIPlatform platform = SystemOCIPlatform();
  return platform;
}
}  // namespace

const TOCIPlatform& OCIPlatform() {
  return PlatformInUse();
}

TOCIPlatform SetOCIPlatform(const TOCIPlatform& platform) {
  std::lock_guard<std::recursive_mutex> lock(ocidetail::OCILock());
  // The copy is taken before the assignment, so the caller gets back what was in use and can
  // restore it.
  TOCIPlatform previous = PlatformInUse();
  PlatformInUse() = platform;
  return previous;
}

namespace ocidetail {

TOCILoaderState& LoaderState() {
  static TOCILoaderState state;
  return state;
}

std::recursive_mutex& OCILock() {
  // It is recursive because holders call other holders: InitOCI calls LoadOCI, and UnloadOCI calls
  // ReleaseOCI, each taking the lock again.
  static std::recursive_mutex lock;
  return lock;
}

// |path| is a copy: it is often the library path that is cleared here.
void CannotFindOCI(TOCISettings& settings, std::string path) {
  // The failed path is not left in the settings for the next attempt.
  settings.libraryPath.clear();
  throw EDAError("Cannot find OCI DLL: " + path);
}

void CannotLoadOCI(TOCISettings& settings, std::string path, const std::string& reason) {
  settings.libraryPath.clear();
  std::string message = "Cannot load OCI DLL: " + path;
  // Where there is no registry the loader's reason is the only clue to a
  // missing dependency or a library of the wrong kind.
  if (!OCIPlatform().registry && !reason.empty()) message += " (" + reason + ")";
  throw EDAError(message);
}

}  // namespace ocidetail

void LoadOCI() {
  std::lock_guard<std::recursive_mutex> lock(ocidetail::OCILock());
  TOCISettings& settings = OCISettings();
  // A second call returns at once and does not bind again, even if the platform has been replaced
  // since.
  if (settings.loaded) return;
  ocidetail::TOCILoaderState& state = ocidetail::LoaderState();
  DetectOCI();
  // When detection has already loaded the library, as it does to ask for the version where there
  // is no registry, the load below is skipped.
  if (!state.library) {
    std::string prefix;
    // Only with more than one home is the chosen home's bin directory put first on PATH for the
    // load. For example, home "D:\h" gives the prefix "D:\h\bin;".
    if (settings.homeCount > 1 && !state.homeDirectory.empty()) {
      TEnvironment& environment = *OCIPlatform().environment;
      prefix = state.homeDirectory + "\\bin;";
      environment.Set("PATH", prefix + environment.Get("PATH").value_or(""));
    }
    std::string reason;
    state.library = OCIPlatform().loader->Load(settings.libraryPath, reason);
    if (!state.library) {
      // A failed load must not leave PATH longer for the next attempt.
      RemoveFromPath(prefix);
      ocidetail::CannotLoadOCI(settings, settings.libraryPath, reason);
    }
    // Kept so that UnloadOCI can take exactly this text back out of PATH.
    state.pathPrefix = prefix;
  }
  // This replaces the whole table, including one installed earlier through SetOCIEntryPoints.
  OCI() = BindLibrary(*state.library, settings);
  settings.loaded = true;
}

void InitOCI() {
  std::lock_guard<std::recursive_mutex> lock(ocidetail::OCILock());
  TOCISettings& settings = OCISettings();
  if (settings.initialized) return;
  if (!settings.loaded) LoadOCI();
  TOCIEntryPoints& oci = OCI();
  const std::string& version = settings.versionText;

  if (settings.styles & kOCI8) {
    oci::ub4 mode = oci::OCI_OBJECT;
    // Strictly greater: with "8.0.4.0.0" itself no threaded flag is set, while "8.1.7.0.0" gets
    // one.
    if (settings.threaded && CompareOCIVersions(version, "8.0.4.0.0") > 0)
      mode |= oci::OCI_THREADED;
    if (CompareOCIVersions(version, "8.1.4.0.0") >= 0) {
      if (settings.shared) mode |= oci::OCI_SHARED;
      if (settings.events) mode |= oci::OCI_EVENTS;
    }
    // Threaded, but with the environment option set to unmutexed.
    const bool unmutexed = settings.threaded && !settings.mutexedEnv;
    OCIEnv* env = nullptr;
    oci::sword result;
    if (settings.styles & kOCI8i) {
      if (unmutexed) mode |= oci::OCI_NO_MUTEX;
      result = oci.OCIEnvCreate(&env, mode, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    } else {
      result = oci.OCIInitialize(mode, nullptr, nullptr, nullptr, nullptr);
      if (result != oci::OCI_SUCCESS) CannotInitialize(result);
      // The older path asks for no mutex only up to "8.1.4.0.0" inclusive; "8.1.5.0.0" gets
      // OCI_DEFAULT.
      const bool noMutex = unmutexed && CompareOCIVersions(version, "8.1.4.0.0") <= 0;
      result = oci.OCIEnvInit(&env, noMutex ? oci::OCI_ENV_NO_MUTEX : oci::OCI_DEFAULT, 0, nullptr);
    }
    void* err = nullptr;
    // The error handle is allocated only after the environment succeeded, so the single check
    // below covers both calls.
    if (result == oci::OCI_SUCCESS)
      result = oci.OCIHandleAlloc(env, &err, oci::OCI_HTYPE_ERROR, 0, nullptr);
    if (result != oci::OCI_SUCCESS) {
      // An environment made before the failure is nobody's otherwise.
      if (env) oci.OCIHandleFree(env, oci::OCI_HTYPE_ENV);
      CannotInitialize(result);
    }
    // The handles are stored only after both calls succeeded, so the settings never hold a partial
    // environment.
    settings.env = env;
    settings.err = static_cast<OCIError*>(err);
  }
  if ((settings.styles & kOCI7) && settings.threaded && !OCI7Initialized()) {
    // Runs at most once per process while the lock is held, across repeated init and release
    // cycles.
    oci.opinit(0);
    MarkOCI7Initialized();
  }
  settings.initialized = true;
}

void ReleaseOCI() {
  std::lock_guard<std::recursive_mutex> lock(ocidetail::OCILock());
  TOCISettings& settings = OCISettings();
  // Releasing runs on the way out, also after the table lost its
  // functions: nothing here may raise.
  try {
    // The error handle is freed before the environment it was allocated from.
    if (settings.err) OCI().OCIHandleFree(settings.err, oci::OCI_HTYPE_ERROR);
  } catch (const EDBError&) {
  }
  try {
    if (settings.env) OCI().OCIHandleFree(settings.env, oci::OCI_HTYPE_ENV);
  } catch (const EDBError&) {
  }
  // Cleared even when a free raised, so the next InitOCI allocates new handles.
  settings.err = nullptr;
  settings.env = nullptr;
  settings.initialized = false;
}

void UnloadOCI() {
  std::lock_guard<std::recursive_mutex> lock(ocidetail::OCILock());
  ReleaseOCI();
  ocidetail::TOCILoaderState& state = ocidetail::LoaderState();
  // PATH is restored before the library is dropped, and the saved prefix is cleared so a second
  // unload removes nothing.
  RemoveFromPath(state.pathPrefix);
  state.pathPrefix.clear();
  state.homeDirectory.clear();
  // The table must not point into the library once it is gone.
  OCI() = StubOCIEntryPoints();
  state.library.reset();
  // This resets loaded, so the next LoadOCI detects and loads afresh.
  ClearFound(OCISettings());
}

bool OCI7Initialized() {
  return oci7Initialized.load();
}

void MarkOCI7Initialized() {
  oci7Initialized.store(true);
}

}  // namespace calvora
