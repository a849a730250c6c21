/*
 * Loads a shared library by path with LoadLibraryExA or dlopen. Symbol looks up names in it,
 * FilePath reports where it was loaded from, and the destructor unloads it. On failure Load
 * returns null and fills error with readable text. System gives one loader for the whole process.
 */
#include "platform/SharedLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#ifdef __linux__
#include <link.h>
#endif
#endif

namespace calvora {
namespace {

#ifdef _WIN32
std::string SystemErrorText(DWORD error) {
  char* text = nullptr;
  DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // FormatMessageA allocates the text itself, and LocalFree releases it.
  std::string result = size && text ? std::string(text, size) : std::string();
  if (text) ::LocalFree(text);
  // Trailing line breaks, spaces and the final period are removed so the text can sit inside a
  // longer message. For example, "The specified module could not be found.\r\n" loses everything
  // from the period on.
  while (!result.empty() && (result.back() == '\r' || result.back() == '\n' ||
                             result.back() == ' ' || result.back() == '.'))
    result.pop_back();
  // If the system has no text, the number is shown instead.
  if (result.empty()) result = "error " + std::to_string(error);
  return result;
}

class TWinSharedLibrary : public TSharedLibrary {
 public:
  explicit TWinSharedLibrary(HMODULE module) : module_(module) {}
  ~TWinSharedLibrary() override { ::FreeLibrary(module_); }

  void* Symbol(const char* name) override {
    return reinterpret_cast<void*>(::GetProcAddress(module_, name));
  }

  std::string FilePath() override {
    char buffer[MAX_PATH * 2];
    DWORD length = ::GetModuleFileNameA(module_, buffer, sizeof buffer);
    // A length equal to the buffer size means truncation, which gives empty text rather than a cut
    // path.
    return length && length < sizeof buffer ? std::string(buffer, length) : std::string();
  }

 private:
  HMODULE module_;
};

class TWinLibraryLoader : public TLibraryLoader {
 public:
  std::unique_ptr<TSharedLibrary> Load(const std::string& path, std::string& error) override {
    // No message box for a missing dependency: the caller reports it.
    DWORD oldMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH searches the library's own folder for its
    // dependencies.
    HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The error is read before SetThreadErrorMode, which could overwrite it.
    DWORD lastError = ::GetLastError();
    ::SetThreadErrorMode(oldMode, nullptr);
    if (!module) {
      error = SystemErrorText(lastError);
      return nullptr;
    }
    return std::make_unique<TWinSharedLibrary>(module);
  }
};
#else
class TPosixSharedLibrary : public TSharedLibrary {
 public:
  explicit TPosixSharedLibrary(void* handle) : handle_(handle) {}
  ~TPosixSharedLibrary() override { ::dlclose(handle_); }

  void* Symbol(const char* name) override { return ::dlsym(handle_, name); }

  std::string FilePath() override {
#ifdef __linux__
    link_map* map = nullptr;
    // The link map's name is the path the loader used. Outside Linux there is no such query, so
    // the text is empty.
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) return map->l_name;
#endif
    return std::string();
  }

 private:
  void* handle_;
};

class TPosixLibraryLoader : public TLibraryLoader {
 public:
  std::unique_ptr<TSharedLibrary> Load(const std::string& path, std::string& error) override {
    // Local binding keeps the library's names from standing in for other
    // libraries' ones; binding now reports a missing symbol here, not at
    // the first call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = ::dlerror();
      // dlerror may return null, so a fixed text stands in.
      error = reason ? reason : "unknown reason";
      return nullptr;
    }
    return std::make_unique<TPosixSharedLibrary>(handle);
  }
};
#endif

}  // namespace

TLibraryLoader& TLibraryLoader::System() {
#ifdef _WIN32
  static TWinLibraryLoader loader;
#else
  static TPosixLibraryLoader loader;
#endif
  // Function-local statics are made on first use, and the loader holds no state between calls.
  return loader;
}

}  // namespace calvora
