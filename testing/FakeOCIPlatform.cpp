/*
 * Backs the in-memory registry, environment, files and loader with maps keyed by upper-cased text,
 * so lookups ignore case. TMemFiles resolves a path exactly and, for a bare name, along the PATH
 * of the shared TMemEnvironment; Read and Load both go through that search. Load counts successes
 * and hands out TMemLibrary objects that keep liveLibraries in step with their lifetime.
 * TOCIPlatformScope swaps a bundle of these services in around a test, unloading before and after.
 */
#include "testing/FakeOCIPlatform.h"

#include <cstdio>

#include "dataaccess/AnsiText.h"

namespace calvora::testing {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// '*' and '?' against upper-cased texts.
bool Matches(std::string_view pattern, std::string_view name) {
  // Recursive: '*' tries every suffix of |name|, from the whole of it down to the empty one, so
  // 'OCI*.DLL' matches 'OCI.DLL' with '*' taking nothing; characters compare exactly, so both
  // sides must already be upper-cased.
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    for (size_t skip = 0; skip <= name.size(); ++skip)
      if (Matches(pattern.substr(1), name.substr(skip))) return true;
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && pattern[0] != name[0]) return false;
  return Matches(pattern.substr(1), name.substr(1));
}

// Holds a copy of the key's values taken at OpenKey, so values set afterwards are not seen through
// it.
class TMemRegistryKey : public TRegistryKey {
 public:
  explicit TMemRegistryKey(std::map<std::string, std::string> values)
      : values_(std::move(values)) {}
  std::optional<std::string> ReadString(std::string_view name) override {
    auto it = values_.find(AnsiUpperCase(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

class TMemVersionResource : public TVersionResource {
 public:
  explicit TMemVersionResource(const TMemFile& file) : file_(file) {}
  std::vector<TVersionTranslation> Translations() const override { return file_.translations; }
  std::optional<std::string> Value(std::string_view subBlock) const override {
    // The values map keeps the case each path was set with, so a linear scan compares without
    // case; the first match wins.
    for (const auto& [path, value] : file_.values)
      if (AnsiSameText(path, subBlock)) return value;
    return std::nullopt;
  }

 private:
  TMemFile file_;
};

class TMemLibrary : public TSharedLibrary {
 public:
  // Counts itself into the loader's liveLibraries while it exists; that counter must outlive every
  // library handed out.
  TMemLibrary(std::map<std::string, void*> exports, std::string filePath, int& live)
      : exports_(std::move(exports)), filePath_(std::move(filePath)), live_(live) {
    ++live_;
  }
  ~TMemLibrary() override { --live_; }
  void* Symbol(const char* name) override {
    auto it = exports_.find(name);
    return it == exports_.end() ? nullptr : it->second;
  }
  std::string FilePath() override { return filePath_; }

 private:
  std::map<std::string, void*> exports_;
  std::string filePath_;
  int& live_;
};

}  // namespace

// For 'A\B\C' it creates 'A', 'A\B' and 'A\B\C', upper-cased and with no values, so every ancestor
// can be opened; operator[] leaves an existing key's values as they were.
void TMemRegistry::AddKey(const std::string& path) {
  const std::string key = AnsiUpperCase(path);
  for (size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1))
    keys_[key.substr(0, at)];
  keys_[key];
}

void TMemRegistry::SetValue(const std::string& key, const std::string& name,
                            const std::string& value) {
  AddKey(key);
  keys_[AnsiUpperCase(key)][AnsiUpperCase(name)] = value;
}

std::unique_ptr<TRegistryKey> TMemRegistry::OpenKey(std::string_view path) {
  auto it = keys_.find(AnsiUpperCase(path));
  if (it == keys_.end()) return nullptr;
  return std::make_unique<TMemRegistryKey>(it->second);
}

// Names compare with case here, unlike registry and file names.
std::optional<std::string> TMemEnvironment::Get(const std::string& name) {
  auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

void TMemEnvironment::Set(const std::string& name, const std::string& value) {
  variables[name] = value;
}

TMemFile& TMemFiles::Add(const std::string& path) {
  // Adding the same path again in another case reuses the entry: its contents stay, but it takes
  // the new spelling.
  auto& entry = files_[AnsiUpperCase(path)];
  entry.first = path;
  return entry.second;
}

void TMemFiles::SetFileVersion(TMemFile& file, const std::string& fileVersion,
                               TVersionTranslation translation) {
  char block[9];
  // Eight hex digits and the terminator: language 0x0409 and code page 0x04B0 give the block
  // '040904B0'.
  std::snprintf(block, sizeof block, "%04X%04X", translation.language, translation.codePage);
  file.hasResource = true;
  // Replaces any earlier translations, so the resource names only this block; values set before
  // are kept.
  file.translations = {translation};
  file.values["\\StringFileInfo\\" + std::string(block) + "\\FileVersion"] = fileVersion;
}

const TMemFile* TMemFiles::Find(const std::string& path, std::string* foundPath) {
  auto it = files_.find(AnsiUpperCase(path));
  if (it != files_.end()) {
    if (foundPath) *foundPath = it->second.first;
    return &it->second.second;
  }
  // A path with a separator or drive colon that missed the exact lookup is not searched for.
  for (char c : path)
    if (IsSeparator(c) || c == ':') return nullptr;
  // A bare name: along PATH, as the system looks for libraries.
  const std::string searchPath = environment_.Get("PATH").value_or("");
  size_t start = 0;
  // Using <= means an empty PATH or a trailing ';' still gives one empty entry, which is skipped;
  // for 'C:\A;C:\B' the folders 'C:\A\' and then 'C:\B\' are tried.
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(';', start);
    if (end == std::string::npos) end = searchPath.size();
    std::string folder = searchPath.substr(start, end - start);
    if (!folder.empty()) {
      if (!IsSeparator(folder.back())) folder += '\\';
      it = files_.find(AnsiUpperCase(folder + path));
      if (it != files_.end()) {
        if (foundPath) *foundPath = it->second.first;
        return &it->second.second;
      }
    }
    start = end + 1;
  }
  return nullptr;
}

bool TMemFiles::FileExists(const std::string& path) {
  return files_.count(AnsiUpperCase(path)) != 0;
}

std::vector<std::string> TMemFiles::FindFiles(const std::string& pattern) {
  // Splits after the last separator: 'C:\OCI\OCI*.DLL' gives folder 'C:\OCI\' and pattern
  // 'OCI*.DLL'.
  size_t cut = pattern.size();
  while (cut > 0 && !IsSeparator(pattern[cut - 1]))
    --cut;
  const std::string folder = AnsiUpperCase(pattern.substr(0, cut));
  const std::string namePattern = AnsiUpperCase(pattern.substr(cut));
  std::vector<std::string> names;
  for (const auto& [key, entry] : files_) {
    // Only files directly in the folder count; the names returned keep the spelling they were
    // added with, without the folder part.
    if (key.compare(0, folder.size(), folder) != 0) continue;
    const std::string rest = key.substr(folder.size());
    if (rest.find_first_of("\\/") != std::string::npos) continue;
    if (Matches(namePattern, rest)) names.push_back(entry.first.substr(folder.size()));
  }
  return names;
}

std::string TMemFiles::RealPath(const std::string& path) {
  std::string result = path;
  // At most 16 hops, so a loop of links ends at whatever path the last hop reached; link names
  // compare with case.
  for (int hops = 0; hops < 16; ++hops) {
    auto it = links_.find(result);
    if (it == links_.end()) break;
    result = it->second;
  }
  return result;
}

std::unique_ptr<TVersionResource> TMemFiles::Read(const std::string& path) {
  const TMemFile* file = Find(path);
  if (!file || !file->hasResource) return nullptr;
  return std::make_unique<TMemVersionResource>(*file);
}

std::unique_ptr<TSharedLibrary> TMemFiles::Load(const std::string& path, std::string& error) {
  std::string found;
  const TMemFile* file = Find(path, &found);
  if (!file) {
    error = path + ": no such library";
    return nullptr;
  }
  // A set loadFailure is returned as the reason, and the attempt is neither counted nor recorded.
  if (!file->loadFailure.empty()) {
    error = file->loadFailure;
    return nullptr;
  }
  ++loads;
  // Records the path actually found, which for a bare name is the file in the PATH folder.
  loadedPaths.push_back(found);
  return std::make_unique<TMemLibrary>(
      file->exports, file->loadedFrom.empty() ? found : file->loadedFrom, liveLibraries);
}

TOCIPlatform TFakeOCIPlatform::Platform(bool withRegistry) {
  TOCIPlatform platform;
  platform.registry = withRegistry ? &registry : nullptr;
  platform.versions = withRegistry ? &files : nullptr;
  platform.files = &files;
  platform.environment = &environment;
  platform.loader = &files;
  return platform;
}

TOCIPlatformScope::TOCIPlatformScope(const TOCIPlatform& platform) {
  // Unloads first, so no library loaded under the previous services carries over into the test;
  // the previous set is kept for the destructor.
  UnloadOCI();
  previous_ = SetOCIPlatform(platform);
  OCISettings() = TOCISettings();
  SetOCIEntryPoints(StubOCIEntryPoints());
}

TOCIPlatformScope::~TOCIPlatformScope() {
  // Unloads while the test's services are still installed, so the libraries are released through
  // the loader that made them.
  UnloadOCI();
  SetOCIPlatform(previous_);
  OCISettings() = TOCISettings();
}

}  // namespace calvora::testing
