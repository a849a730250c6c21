// Plays one finding case on whatever services are installed: the doubles
// in the Linux test, the real Windows ones under Wine.
#include "dataaccess/oci/OciCall.h"
#include "platform/Environment.h"
#include "tests/dataaccess/oci/OciFindCases.h"

namespace calvora::ocicases {
namespace {

// Looks up one entry point of a table by its text name. The macro expands to one name comparison
// for each function listed in CALVORA_OCI_ALL_FUNCTIONS, so a name outside that list gives
// nullptr. Comparing the address taken from OCI() with the one taken from the stub table tells
// whether that function was bound.
const void* Entry(const TOCIEntryPoints& table, std::string_view name) {
#define CALVORA_OCI_ENTRY(entry) \
  if (name == #entry) return reinterpret_cast<const void*>(table.entry);
  CALVORA_OCI_ALL_FUNCTIONS(CALVORA_OCI_ENTRY)
#undef CALVORA_OCI_ENTRY
  return nullptr;
}

// Gives the binding a probe's family should have under the styles the finding settled on. The
// object family needs both the kOCI8 style and objectFunctions. The final return false only covers
// a value outside the listed enumerators.
bool FamilyBound(TOCIFamily family, const TOCISettings& settings) {
  switch (family) {
    case TOCIFamily::kOCI7:
      return settings.styles & kOCI7;
    case TOCIFamily::kOCI8:
      return settings.styles & kOCI8;
    case TOCIFamily::kOCI8Objects:
      return (settings.styles & kOCI8) && settings.objectFunctions;
    case TOCIFamily::kOCI8i:
      return settings.styles & kOCI8i;
    case TOCIFamily::kOCI9:
      return settings.styles & kOCI9;
  }
  return false;
}

// Collects one line for each mismatch instead of stopping at the first, so a case reports every
// way it went wrong. An empty list means the case passed.
class TDifferences {
 public:
  template <typename T>
  void Check(const std::string& what, const T& actual, const T& expected) {
    if (actual == expected) return;
    list.push_back(what + ": got " + Text(actual) + ", expected " + Text(expected));
  }
  std::vector<std::string> list;

 private:
  // Strings are quoted, so an expected empty string shows as "" rather than as nothing. For bool,
  // this exact non-template overload wins over the template. Every other T must be accepted by
  // std::to_string, so Check takes only strings, bools and numbers.
  static std::string Text(const std::string& value) { return "\"" + value + "\""; }
  static std::string Text(bool value) { return value ? "true" : "false"; }
  template <typename T>
  static std::string Text(const T& value) {
    return std::to_string(value);
  }
};

}  // namespace

std::vector<std::string> RunFindCase(const TFindCase& c, const std::string& root) {
  TDifferences differences;
  TOCISettings& settings = OCISettings();
  TEnvironment& environment = *OCIPlatform().environment;

  // Unloading first drops whatever an earlier case left loaded, so each case starts unloaded with
  // only homeChoice and libraryPath preset from the case.
  UnloadOCI();
  settings.homeChoice = c.homeChoice;
  settings.libraryPath = AtRoot(c.presetPath, root);
  // PATH is recorded before finding. Finding, a failed load and unloading must all leave it
  // unchanged, and a good load may only put c.addedToPath in front of it.
  const std::string pathBefore = environment.Get("PATH").value_or("");

  std::string error;
  // An empty message means DetectOCI succeeded, which is what a case with an empty expected error
  // asks for.
  try {
    DetectOCI();
  } catch (const EDAError& e) {
    error = e.Message();
  }
  differences.Check("finding error", error, AtRoot(c.error, root));
  // The prefix test rfind(..., 0) == 0 detects a "Cannot find" error. In that case the library
  // path is expected empty whatever the case lists.
  differences.Check(
      "library path", settings.libraryPath,
      error.rfind("Cannot find", 0) == 0 ? std::string() : AtRoot(c.libraryPath, root));
  differences.Check("version text", settings.versionText, AtRoot(c.versionText, root));
  differences.Check("version level", settings.versionLevel, c.level);
  differences.Check("styles", settings.styles, c.styles);
  differences.Check("default call style", static_cast<int>(settings.defaultCallStyle),
                    static_cast<int>(c.defaultStyle));
  differences.Check("home count", settings.homeCount, c.homeCount);
  differences.Check("default home", settings.defaultHome, c.defaultHome);
  differences.Check("Oracle Lite", settings.oracleLite, c.oracleLite);
  differences.Check("PATH after finding", environment.Get("PATH").value_or(""), pathBefore);

  // Loading is only tried for cases that expect finding to succeed.
  if (c.error.empty()) {
    std::string loadError;
    try {
      LoadOCI();
    } catch (const EDAError& e) {
      loadError = e.Message();
    }
    if (c.loadFails) {
      differences.Check("loading error", loadError,
                        "Cannot load OCI DLL: " + AtRoot(c.libraryPath, root));
      differences.Check("library path after failed load", settings.libraryPath, std::string());
      differences.Check("loaded", settings.loaded, false);
      differences.Check("PATH after failed load", environment.Get("PATH").value_or(""), pathBefore);
    } else {
      differences.Check("loading error", loadError, std::string());
      differences.Check("loaded", settings.loaded, true);
      differences.Check("PATH after loading", environment.Get("PATH").value_or(""),
                        AtRoot(c.addedToPath, root) + pathBefore);
      // A probe counts as bound when its OCI() address differs from the stub's. For example, with
      // styles holding kOCI8 but objectFunctions false, an OCI8 probe must be bound and an object
      // probe must not.
      const TOCIEntryPoints stubs = StubOCIEntryPoints();
      for (const TProbe& probe : Probes()) {
        const bool bound = Entry(OCI(), probe.name) != Entry(stubs, probe.name);
        differences.Check(std::string(probe.name) + " bound", bound,
                          FamilyBound(probe.family, settings));
      }
    }
  }

  // The second unload checks that unloading alone restores PATH, clears libraryPath and styles,
  // and puts the stubs back.
  UnloadOCI();
  differences.Check("PATH after unloading", environment.Get("PATH").value_or(""), pathBefore);
  differences.Check("library path after unloading", settings.libraryPath, std::string());
  differences.Check("styles after unloading", settings.styles, 0u);
  differences.Check("OCIHandleAlloc a stub after unloading",
                    Entry(OCI(), "OCIHandleAlloc") == Entry(StubOCIEntryPoints(), "OCIHandleAlloc"),
                    true);
  // Resetting homeChoice keeps the next case, or any other test on the same global settings, from
  // inheriting this case's choice.
  settings.homeChoice = ohDefault;
  return differences.list;
}

}  // namespace calvora::ocicases
