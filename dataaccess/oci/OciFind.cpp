// Finding the client library and telling its version.
//
// With a registry (Windows) the library is found from the Oracle homes the
// registry lists and its version read from its version resource; without
// one (POSIX) it is $ORACLE_HOME/lib/libclntsh.so or libclntsh.so from the
// loader's search path, and the version is asked of the loaded library or
// read from the suffix of the file's real name.
#include <cctype>
#include <cstdio>

#include "dataaccess/AnsiText.h"
#include "dataaccess/oci/OciCall.h"
#include "dataaccess/oci/OciLoader.h"
#include "platform/Bytes.h"
#include "platform/Environment.h"
#include "platform/FileFinder.h"
#include "platform/FileVersion.h"
#include "platform/Registry.h"

namespace calvora {
namespace {

// Registry key whose OCIDLL, ORACLE_HOME and OLITE values FindInRegistry reads; a missing key is
// an error only when no library path was given.
constexpr const char* kOracleKey = "SOFTWARE\\ORACLE";
// Each home is a subkey "ID<n>" of this key. The key itself holds DEFAULT_HOME, which is matched
// against the homes' NAME values.
constexpr const char* kAllHomesKey = "SOFTWARE\\ORACLE\\ALL_HOMES";
// StringFileInfo block name used when the version resource lists no translation.
constexpr const char* kDefaultTranslation = "040904B0";

// Gives "" both for a null key (OpenKey failed) and for an absent value, so callers can chain
// lookups on a key that may not exist.
std::string ReadValue(TRegistryKey* key, std::string_view name) {
  if (!key) return std::string();
  return key->ReadString(name).value_or(std::string());
}

bool IsSeparator(char c) {
  // ':' counts as a separator, so a drive prefix such as "C:oci.dll" splits after the colon.
  return c == '\\' || c == '/' || c == ':';
}

// The folder of a path, without its last separator unless that is the
// root's ("C:\ora\BIN\oci.dll" gives "C:\ora\BIN", "C:\oci.dll" "C:\").
std::string FolderOf(const std::string& path) {
  // Walks back to just past the last separator.
  size_t at = path.size();
  while (at > 0 && !IsSeparator(path[at - 1]))
    --at;
  // A bare file name has no folder.
  if (at == 0) return std::string();
  // Drops the separator itself unless it follows a colon or another separator. That check on
  // path[at - 2] is what keeps a root such as "C:\" whole.
  if (at > 1 && path[at - 1] != ':' && !IsSeparator(path[at - 2])) --at;
  return path.substr(0, at);
}

// Everything after the last separator: the whole path when there is none, and "" when the path
// ends in one.
std::string FileNameOf(const std::string& path) {
  size_t at = path.size();
  while (at > 0 && !IsSeparator(path[at - 1]))
    --at;
  return path.substr(at);
}

std::string HexWord(unsigned value) {
  char text[5];
  // Masking to 16 bits keeps the output at exactly four upper-case hex digits, which the 5-byte
  // buffer holds with its terminator; 0x407 gives "0407".
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// The part of an ora*.dll name that ranks it: its base name from the 4th
// character, 6 characters; empty when that does not begin with a digit.
std::string OraDllRank(const std::string& name) {
  // The extension is cut at the last dot, so "ora805.dll" has the base "ora805" and the rank
  // "805".
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  // Bases of three characters or fewer have no rank. This also guarantees that rank[0] below
  // exists.
  if (base.size() <= 3) return std::string();
  // Takes at most 6 characters, or fewer when the base is shorter.
  std::string rank = base.substr(3, 6);
  if (!std::isdigit(static_cast<unsigned char>(rank[0]))) return std::string();
  return rank;
}

std::string VersionFromResource(const std::string& path) {
  TFileVersionReader* reader = OCIPlatform().versions;
  // A missing reader or an unreadable file gives "", which ApplyOCIVersionRules then reports as
  // "Cannot find OCI DLL".
  std::unique_ptr<TVersionResource> resource = reader ? reader->Read(path) : nullptr;
  if (!resource) return std::string();
  const std::vector<TVersionTranslation> translations = resource->Translations();
  // Language and code page of the first translation joined as hex words; language 0x0407 with code
  // page 0x04E4 gives "040704E4".
  const std::string block =
      translations.empty() ? std::string(kDefaultTranslation)
                           : HexWord(translations[0].language) + HexWord(translations[0].codePage);
  return resource->Value("\\StringFileInfo\\" + block + "\\FileVersion").value_or(std::string());
}

// The steps run in order: read the registered homes, pick the default home, settle the library
// path (given, OCIDLL, chosen home or default home), record the home folder, search its BIN, then
// read OLITE and the file's version.
void FindInRegistry(TOCISettings& settings, ocidetail::TOCILoaderState& state) {
  TRegistry& registry = *OCIPlatform().registry;
  TFileFinder& files = *OCIPlatform().files;

  // Probes ID0 to ID(n-1), one for each slot in settings.homes. A missing ID leaves its slot as
  // DetectOCI reset it and does not end the scan, so later IDs are still read.
  for (int i = 0; i < static_cast<int>(settings.homes.size()); ++i) {
    std::unique_ptr<TRegistryKey> key =
        registry.OpenKey(std::string(kAllHomesKey) + "\\ID" + std::to_string(i));
    if (!key) continue;
    TOCIHomeEntry& home = settings.homes[i];
    home.path = ReadValue(key.get(), "PATH");
    home.name = ReadValue(key.get(), "NAME");
    home.present = true;
    ++settings.homeCount;
  }
  // DEFAULT_HOME is consulted only with two or more homes. With a single home defaultHome stays
  // -1, and the default branch below falls back to the ORACLE_HOME value.
  if (settings.homeCount > 1) {
    std::unique_ptr<TRegistryKey> allHomes = registry.OpenKey(kAllHomesKey);
    std::optional<std::string> defaultName =
        allHomes ? allHomes->ReadString("DEFAULT_HOME") : std::nullopt;
    for (int i = 0; defaultName && i < static_cast<int>(settings.homes.size()); ++i) {
      const TOCIHomeEntry& home = settings.homes[i];
      // The name match ignores case, and the first present home that matches wins.
      if (home.present && AnsiSameText(home.name, *defaultName)) {
        settings.defaultHome = i;
        break;
      }
    }
  }

  std::unique_ptr<TRegistryKey> oracle = registry.OpenKey(kOracleKey);
  if (settings.libraryPath.empty()) {
    // With no path given and no SOFTWARE\ORACLE key, this raises at once, since CannotFindOCI does
    // not return.
    if (!oracle) ocidetail::CannotFindOCI(settings, settings.libraryPath);
    // The trimmed OCIDLL value may still be "", which sends the search on to the homes.
    settings.libraryPath = Trim(ReadValue(oracle.get(), "OCIDLL"));
  }

  std::string home;
  if (!settings.libraryPath.empty()) {
    // The home comes from a known library path: its folder with a trailing "\BIN" removed in any
    // case, so "C:\ora\bin\oci.dll" gives "C:\ora".
    home = FolderOf(settings.libraryPath);
    if (home.size() >= 4 && AnsiUpperCase(home.substr(home.size() - 4)) == "\\BIN")
      home.resize(home.size() - 4);
  } else if (settings.homeChoice != ohDefault) {
    // An explicitly chosen home (0 to 5) whose registry entry has no PATH is an error, not a
    // fallback.
    const int n = static_cast<int>(settings.homeChoice);
    home = settings.homes[n].path;
    if (home.empty()) ocidetail::CannotFindOCI(settings, "in Home" + std::to_string(n));
  } else {
    // For the default choice the order is: the registry's default home, then the ORACLE_HOME
    // value, then a bare "oci.dll" left to the system's own search.
    if (settings.defaultHome >= 0) home = settings.homes[settings.defaultHome].path;
    if (home.empty()) home = ReadValue(oracle.get(), "ORACLE_HOME");
    if (home.empty()) settings.libraryPath = "oci.dll";
  }
  // Drops one trailing backslash so that "\BIN\" below is not doubled.
  if (!home.empty() && home.back() == '\\') home.pop_back();
  // Stored even when empty; loading puts this folder's \bin before PATH.
  state.homeDirectory = home;

  // Only a still-unknown path is searched for. A path that was given or read from OCIDLL is kept
  // as it is.
  if (!home.empty() && settings.libraryPath.empty()) {
    const std::string bin = home + "\\BIN\\";
    if (files.FileExists(bin + "oci.dll")) {
      settings.libraryPath = bin + "oci.dll";
    } else {
      std::string best, bestRank;
      // Otherwise the ora*.dll with the greatest rank wins. Ranks compare as text, so "920" beats
      // "817", and names whose rank is empty are skipped.
      for (const std::string& name : files.FindFiles(bin + "ora*.dll")) {
        const std::string rank = OraDllRank(name);
        if (!rank.empty() && rank > bestRank) {
          bestRank = rank;
          best = name;
        }
      }
      // If no candidate is found, an explicitly chosen home is an error naming its BIN folder,
      // while the default choice falls back to "oci.dll".
      if (!best.empty())
        settings.libraryPath = bin + best;
      else if (settings.homeChoice != ohDefault)
        ocidetail::CannotFindOCI(settings, bin + "*.*");
      else
        settings.libraryPath = "oci.dll";
    }
  }

  // OLITE counts as set when its value begins with "YES" in any case, such as "yes".
  settings.oracleLite = AnsiUpperCase(ReadValue(oracle.get(), "OLITE").substr(0, 3)) == "YES";
  // Read from the file's resource without loading the file. An empty result fails later in
  // ApplyOCIVersionRules.
  settings.versionText = VersionFromResource(settings.libraryPath);
}

// "major.minor.update.patch.port" from the library itself.
std::string VersionFromClient(TSharedLibrary& library) {
  // A library without this symbol gives "", and FindPosix then falls back to the file name.
  auto* clientVersion =
      reinterpret_cast<oci::OCIClientVersion_f*>(library.Symbol("OCIClientVersion"));
  if (!clientVersion) return std::string();
  // Zero-filled, then joined with dots: parts 19,3,0,0,0 give "19.3.0.0.0".
  oci::sword part[5] = {0, 0, 0, 0, 0};
  clientVersion(&part[0], &part[1], &part[2], &part[3], &part[4]);
  std::string text = std::to_string(part[0]);
  for (int i = 1; i < 5; ++i)
    text += "." + std::to_string(part[i]);
  return text;
}

// "19.1" from a real name such as libclntsh.so.19.1.
std::string VersionFromFileName(const std::string& path) {
  const std::string name = FileNameOf(path);
  // Everything after the first ".so." of the file name. A plain "libclntsh.so" has none and gives
  // "".
  const size_t at = name.find(".so.");
  return at == std::string::npos ? std::string() : name.substr(at + 4);
}

// Unlike the registry path, this loads the library while finding it, so that the library can be
// asked its version. The handle stays in state.library.
void FindPosix(TOCISettings& settings, ocidetail::TOCILoaderState& state) {
  const TOCIPlatform& platform = OCIPlatform();
  if (settings.libraryPath.empty()) {
    std::string home = platform.environment->Get("ORACLE_HOME").value_or(std::string());
    // Strips trailing slashes but keeps a lone "/"; "/opt/ora/" becomes "/opt/ora".
    while (home.size() > 1 && home.back() == '/')
      home.pop_back();
    // Without ORACLE_HOME the bare name is left to the loader's search path.
    settings.libraryPath = home.empty() ? "libclntsh.so" : home + "/lib/libclntsh.so";
  }
  const std::string path = settings.libraryPath;
  // A library already held in state.library is reused, and only its version is asked again.
  if (!state.library) {
    // A path the loader would not search for: say plainly that it is not
    // there rather than pass on the loader's words for it.
    if (path.find('/') != std::string::npos && !platform.files->FileExists(path))
      ocidetail::CannotFindOCI(settings, path);
    // The loader fills reason on failure, and CannotLoadOCI passes it on.
    std::string reason;
    state.library = platform.loader->Load(path, reason);
    if (!state.library) ocidetail::CannotLoadOCI(settings, path, reason);
  }
  settings.versionText = VersionFromClient(*state.library);
  if (settings.versionText.empty()) {
    // Prefers the path the loaded library reports, else the configured one. RealPath resolves a
    // link such as libclntsh.so to its versioned target, whose suffix gives the version.
    std::string file = state.library->FilePath();
    if (file.empty()) file = path;
    settings.versionText = VersionFromFileName(platform.files->RealPath(file));
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text, so a prefix longer than the text compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// The number of leading digits of |text|, capped so that large numbers
// still compare above small ones.
long LeadingNumber(std::string_view text) {
  // Stops at the first non-digit: "12.2" gives 12, and "" or "x" gives 0. The cap keeps a long run
  // of digits from overflowing.
  long value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
    if (value > 1000000) return 1000000;
  }
  return value;
}

// One component: by its leading digits as a number, then by what follows.
int CompareComponent(std::string_view a, std::string_view b) {
  // Digit runs lose their leading zeros and are compared first by length, then by text, so "10" >
  // "9" and "07" == "7" with no overflow. The rest compares as text: "1a" < "1b". The result is
  // -1, 0 or 1.
  size_t da = 0, db = 0;
  while (da < a.size() && std::isdigit(static_cast<unsigned char>(a[da])))
    ++da;
  while (db < b.size() && std::isdigit(static_cast<unsigned char>(b[db])))
    ++db;
  std::string_view na = a.substr(0, da), nb = b.substr(0, db);
  while (!na.empty() && na[0] == '0')
    na.remove_prefix(1);
  while (!nb.empty() && nb[0] == '0')
    nb.remove_prefix(1);
  if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
  if (int c = na.compare(nb)) return c < 0 ? -1 : 1;
  int c = a.substr(da).compare(b.substr(db));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Cuts the next "."-separated component off |text|; false when none is left.
bool NextComponent(std::string_view& text, bool& more, std::string_view& component) {
  // With "8.1" the first call gives "8", the second "1" and clears more, and the third returns
  // false. "8..1" gives an empty middle component.
  if (!more) return false;
  const size_t dot = text.find('.');
  component = text.substr(0, dot);
  if (dot == std::string_view::npos) {
    more = false;
    text = std::string_view();
  } else {
    text.remove_prefix(dot + 1);
  }
  return true;
}

void ClearVersion(TOCISettings& settings) {
  settings.versionLevel = 0;
  settings.styles = 0;
  settings.defaultCallStyle = kCallStyleNone;
}

}  // namespace

// Compares component by component. When one side runs out first, the longer side is greater: "8.1"
// < "8.1.6", "8.01" == "8.1", and "" is below any non-empty version.
int CompareOCIVersions(std::string_view a, std::string_view b) {
  bool moreA = !a.empty(), moreB = !b.empty();
  std::string_view ca, cb;
  for (;;) {
    const bool hasA = NextComponent(a, moreA, ca);
    const bool hasB = NextComponent(b, moreB, cb);
    if (!hasA || !hasB) return hasA == hasB ? 0 : (hasA ? 1 : -1);
    if (int c = CompareComponent(ca, cb)) return c;
  }
}

bool OCIVersionBegins(std::string_view version, std::string_view prefix) {
  bool moreVersion = !version.empty(), morePrefix = !prefix.empty();
  std::string_view cv, cp;
  while (NextComponent(prefix, morePrefix, cp)) {
    if (!NextComponent(version, moreVersion, cv) || CompareComponent(cv, cp) != 0) return false;
  }
  return true;
}

// Resets the level, styles and call style, then derives them from versionText. The ociw32.dll rule
// sets OCI 7 first, but any recognised version below replaces its styles. Only its call style
// survives, for 8.x and 9.x, where the branches leave the call style alone.
void ApplyOCIVersionRules(TOCISettings& settings) {
  const std::string& version = settings.versionText;
  ClearVersion(settings);
  std::string fileName = FileNameOf(settings.libraryPath);
  for (char& c : fileName)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (fileName == "ociw32.dll") {
    settings.styles = kOCI7;
    settings.defaultCallStyle = kCallStyleOCI7;
  }
  if (version.empty()) {
    // Cleared again so no ociw32.dll setting remains, then raises, since CannotFindOCI does not
    // return.
    ClearVersion(settings);
    ocidetail::CannotFindOCI(settings, settings.libraryPath);
  }
  // These are plain text prefixes, not the component comparison of OCIVersionBegins, so "8.1.7"
  // matches both "8." and "8.1".
  if (StartsWith(version, "7.3")) {
    settings.styles = kOCI7;
    settings.versionLevel = 1;
    settings.defaultCallStyle = kCallStyleOCI7;
  } else if (StartsWith(version, "8.")) {
    settings.styles = kOCI7 | kOCI8;
    settings.versionLevel = 2;
    if (StartsWith(version, "8.1")) {
      settings.versionLevel = 3;
      settings.styles |= kOCI8i;
    }
  } else if (StartsWith(version, "9.")) {
    settings.styles = kOCI7 | kOCI8 | kOCI8i | kOCI9;
    settings.versionLevel = 4;
  } else if (LeadingNumber(version) >= 10) {
    // Clients from 10g on speak the OCI 9 interface and later, and no
    // longer carry the OCI 7 calls.
    settings.styles = kOCI8 | kOCI8i | kOCI9;
    settings.versionLevel = 4;
    settings.defaultCallStyle = kCallStyleOCI8;
  } else {
    ClearVersion(settings);
    throw EDAError("OCI version " + version + " is not supported");
  }
  // Version 7.3 has OCI 7 already, and ociw32.dll with 8.x or 9.x keeps OCI 7; every other case
  // gets OCI 8.
  if (settings.defaultCallStyle == kCallStyleNone) settings.defaultCallStyle = kCallStyleOCI8;
}

// Runs under the binding's shared recursive lock and resets everything found before the search, so
// a failed detection leaves no earlier results behind.
void DetectOCI() {
  std::lock_guard<std::recursive_mutex> lock(ocidetail::OCILock());
  TOCISettings& settings = OCISettings();
  ocidetail::TOCILoaderState& state = ocidetail::LoaderState();
  settings.versionText.clear();
  settings.homes = {};
  settings.homeCount = 0;
  settings.defaultHome = -1;
  settings.oracleLite = false;
  ClearVersion(settings);
  state.homeDirectory.clear();
  try {
    // Whether a registry exists decides between the Windows and the POSIX search.
    if (OCIPlatform().registry)
      FindInRegistry(settings, state);
    else
      FindPosix(settings, state);
    ApplyOCIVersionRules(settings);
  } catch (...) {
    // A library opened only to ask its version is not kept on failure.
    if (!settings.loaded) state.library.reset();
    throw;
  }
}

}  // namespace calvora
