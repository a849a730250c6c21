// The cases of finding and loading the client library through the
// registry, shared by the test over the in-memory doubles and by the
// Windows runner that plays them against the real registry, files and
// loader under Wine.
//
// Paths in a case begin with "@", the folder the case is laid out in.
// Libraries are fake ones: a TFakeDll says how a file is made (as a
// version resource and what loading it does), the same way for the doubles
// and for the small DLLs built with a VERSIONINFO resource for Windows.
#pragma once

#include <string>
#include <vector>

#include "dataaccess/oci/OciCall.h"

namespace calvora::ocicases {

enum class TDllKind {
  kText,                // not a library at all: a few bytes of text
  kNoResource,          // a library without version resource
  kStandard,            // FileVersion under 040904B0, which the translation list names
  kOtherTranslation,    // FileVersion under 041004E4, which the translation list names
  kNoTranslation,       // FileVersion under 040904B0, no translation list
  kNoTranslationOther,  // FileVersion under 041004E4 only, no translation list
  kTwoTranslations,     // 041004E4 first with the version, then 040904B0 with "1.0"
  kMissingImport,       // as kStandard, but it needs a DLL that is nowhere
};

// A version resource as the fake library carries it.
struct TFakeResource {
  bool present = false;
  std::vector<std::pair<unsigned, unsigned>> translations;  // language, code page
  std::vector<std::pair<std::string, std::string>> blocks;  // "040904B0", FileVersion
};
TFakeResource ResourceOf(TDllKind kind, const std::string& version);
// The file name of the built fake DLL of that kind and version.
std::string DllFileName(TDllKind kind, const std::string& version);

// Functions every fake library exports, one per family, to tell which
// families were bound.
struct TProbe {
  const char* name;
  TOCIFamily family;
};
const std::vector<TProbe>& Probes();

struct TCaseValue {
  std::string key, name, value;  // name empty: the key only
};
struct TCaseFile {
  std::string path;
  TDllKind kind;
  std::string version;
};

struct TFindCase {
  explicit TFindCase(std::string caseName) : name(std::move(caseName)) {}

  std::string name;
  // Set up.
  std::vector<TCaseValue> registry;
  std::vector<TCaseFile> files;
  TOracleHome homeChoice = ohDefault;
  std::string presetPath;  // library path set before finding
  std::string searchPath;  // folders put before the process's PATH
  // Expected.
  std::string error;  // of the finding
  bool loadFails = false;
  std::string libraryPath, versionText;
  int level = 0;
  TOCIStyles styles = 0;
  TOCICallStyle defaultStyle = kCallStyleNone;
  int homeCount = 0, defaultHome = -1;
  bool oracleLite = false;
  std::string addedToPath;  // what loading puts before PATH

  TFindCase& Key(const std::string& key) { return Value(key, "", ""); }
  TFindCase& Value(const std::string& key, const std::string& valueName, const std::string& value) {
    registry.push_back({key, valueName, value});
    return *this;
  }
  TFindCase& Home(int id, const std::string& path, const std::string& homeName);
  TFindCase& File(const std::string& path, TDllKind kind, const std::string& version = "") {
    files.push_back({path, kind, version});
    return *this;
  }
  TFindCase& Choose(TOracleHome home) {
    homeChoice = home;
    return *this;
  }
  TFindCase& Preset(const std::string& path) {
    presetPath = path;
    return *this;
  }
  TFindCase& OnPath(const std::string& folders) {
    searchPath = folders;
    return *this;
  }
  TFindCase& Finds(const std::string& path, const std::string& version, int versionLevel,
                   TOCIStyles availableStyles, TOCICallStyle style) {
    libraryPath = path;
    versionText = version;
    level = versionLevel;
    styles = availableStyles;
    defaultStyle = style;
    return *this;
  }
  TFindCase& Homes(int count, int defaultIndex = -1) {
    homeCount = count;
    defaultHome = defaultIndex;
    return *this;
  }
  TFindCase& Lite() {
    oracleLite = true;
    return *this;
  }
  TFindCase& AddsToPath(const std::string& text) {
    addedToPath = text;
    return *this;
  }
  TFindCase& Fails(const std::string& message) {
    error = message;
    return *this;
  }
  TFindCase& FailsToLoad() {
    loadFails = true;
    return *this;
  }
};

const std::vector<TFindCase>& FindCases();

// |text| with "@" replaced by |root|.
std::string AtRoot(const std::string& text, const std::string& root);

// Plays |findCase| on the services in use, whose registry and files the
// caller laid out under |root|, PATH already holding the case's folders:
// finds, loads and unloads, and returns what differed from the case's
// expectations, one line each (none when it passed).
std::vector<std::string> RunFindCase(const TFindCase& findCase, const std::string& root);

}  // namespace calvora::ocicases
