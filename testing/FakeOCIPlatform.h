// In-memory stand-ins for the services the client-library binding uses to
// find and load its library: a registry, files with version resources, the
// environment and a loader of pretend libraries. They behave as Windows
// does where the finding depends on it (key, path and sub-block names
// compared without case; a bare library name looked for along PATH).
//
// TFakeOCIPlatform holds one of each; TOCIPlatformScope installs a set for
// a test and puts back the previous services, the stubs and clean
// settings when it ends.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dataaccess/oci/OciCall.h"
#include "platform/Environment.h"
#include "platform/FileFinder.h"
#include "platform/FileVersion.h"
#include "platform/Registry.h"
#include "platform/SharedLibrary.h"

namespace calvora::testing {

class TMemRegistry : public TRegistry {
 public:
  // Creates the key and every key above it.
  void AddKey(const std::string& path);
  void SetValue(const std::string& key, const std::string& name, const std::string& value);

  std::unique_ptr<TRegistryKey> OpenKey(std::string_view path) override;

 private:
  // Upper-cased key path -> upper-cased value name -> value.
  std::map<std::string, std::map<std::string, std::string>> keys_;
};

class TMemEnvironment : public TEnvironment {
 public:
  std::map<std::string, std::string> variables;

  std::optional<std::string> Get(const std::string& name) override;
  void Set(const std::string& name, const std::string& value) override;
};

// What a pretend file is.
struct TMemFile {
  bool hasResource = false;
  std::vector<TVersionTranslation> translations;
  std::map<std::string, std::string> values;  // sub-block path -> value
  // Loading: the library's exports, or a failure with this reason.
  std::map<std::string, void*> exports;
  std::string loadFailure;
  std::string loadedFrom;  // what FilePath() answers; the path when empty
};

class TMemFiles : public TFileFinder, public TFileVersionReader, public TLibraryLoader {
 public:
  explicit TMemFiles(TEnvironment& environment) : environment_(environment) {}

  // Adds a file (paths compared without case) and returns it to be filled.
  TMemFile& Add(const std::string& path);
  // Makes RealPath(|link|) answer |target|.
  void Link(const std::string& link, const std::string& target) { links_[link] = target; }
  // A version resource whose first translation names the block of
  // |fileVersion|.
  static void SetFileVersion(TMemFile& file, const std::string& fileVersion,
                             TVersionTranslation translation = {0x0409, 0x04B0});

  int loads = 0;          // successful loads
  int liveLibraries = 0;  // loaded and not yet freed
  std::vector<std::string> loadedPaths;

  bool FileExists(const std::string& path) override;
  std::vector<std::string> FindFiles(const std::string& pattern) override;
  std::string RealPath(const std::string& path) override;
  std::unique_ptr<TVersionResource> Read(const std::string& path) override;
  std::unique_ptr<TSharedLibrary> Load(const std::string& path, std::string& error) override;

 private:
  // The file at |path|, a bare name looked for along PATH; null if none.
  const TMemFile* Find(const std::string& path, std::string* foundPath = nullptr);

  TEnvironment& environment_;
  std::map<std::string, std::pair<std::string, TMemFile>> files_;  // upper path -> path, file
  std::map<std::string, std::string> links_;
};

class TFakeOCIPlatform {
 public:
  TMemRegistry registry;
  TMemEnvironment environment;
  TMemFiles files{environment};

  // The services as a bundle; without the registry the finding goes the
  // POSIX way.
  TOCIPlatform Platform(bool withRegistry = true);
};

// Installs |platform| with fresh settings and the stubs; on leaving unloads
// and restores the previous services and the settings' options.
class TOCIPlatformScope {
 public:
  explicit TOCIPlatformScope(const TOCIPlatform& platform);
  ~TOCIPlatformScope();
  TOCIPlatformScope(const TOCIPlatformScope&) = delete;
  TOCIPlatformScope& operator=(const TOCIPlatformScope&) = delete;

 private:
  TOCIPlatform previous_;
};

}  // namespace calvora::testing
