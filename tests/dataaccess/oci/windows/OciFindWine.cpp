// Plays the shared finding cases against the real Windows registry, files
// and loader: for each case it writes the case's keys under
// HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE, lays out its homes with copies of
// the fake DLLs, and runs the finding and loading code. Meant for a fresh
// Wine prefix (scripts/test-windows.sh): it replaces SOFTWARE\ORACLE.
//
//   oci-find-wine.exe DLL-FOLDER CASE-FOLDER
#include <windows.h>

#include <cstdio>

#include "platform/Environment.h"
#include "tests/dataaccess/oci/OciFindCases.h"

using namespace calvora;
using namespace calvora::ocicases;

namespace {

// The whole tree is deleted. A key that is not there counts as cleared, so the first case on a
// fresh prefix passes this step.
bool ClearOracleKey() {
  const LONG result = ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORACLE");
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// An empty name only creates the key. The REG_SZ size includes the terminating NUL.
bool WriteValue(const TCaseValue& value, const std::string& root) {
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, value.key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG result = ERROR_SUCCESS;
  if (!value.name.empty()) {
    const std::string text = AtRoot(value.value, root);
    result = ::RegSetValueExA(key, value.name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
  }
  ::RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// Creates every folder on the way to |path|'s folder.
bool MakeFoldersFor(const std::string& path) {
  // The search starts at index 3 to skip the drive part "C:\". The file name after the last
  // backslash is never created. For example, "C:\a\b\oci.dll" creates "C:\a" and then "C:\a\b".
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    const std::string folder = path.substr(0, at);
    if (!::CreateDirectoryA(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return true;
}

bool PlaceFile(const TCaseFile& file, const std::string& root, const std::string& dlls) {
  const std::string path = AtRoot(file.path, root);
  if (!MakeFoldersFor(path)) return false;
  // A text file is written so the loader rejects it. Every other kind is copied from the DLL
  // folder, and CopyFileA with FALSE overwrites any existing file.
  if (file.kind == TDllKind::kText) {
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const char text[] = "not a library\r\n";
    DWORD written = 0;
    const BOOL ok = ::WriteFile(handle, text, sizeof text - 1, &written, nullptr);
    ::CloseHandle(handle);
    return ok;
  }
  const std::string source = dlls + "\\" + DllFileName(file.kind, file.version);
  return ::CopyFileA(source.c_str(), path.c_str(), FALSE);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: oci-find-wine DLL-FOLDER CASE-FOLDER\n");
    return 2;
  }
  const std::string dlls = argv[1];
  const std::string base = argv[2];
  TEnvironment& environment = TEnvironment::System();
  // The system PATH is read once, so each case starts from it and it is put back after each case.
  const std::string systemPath = environment.Get("PATH").value_or("");

  int passed = 0, index = 0;
  for (const TFindCase& c : FindCases()) {
    // Each case gets its own numbered folder, so files laid out by earlier cases never mix with
    // its own.
    const std::string root = base + "\\" + std::to_string(index++);
    std::vector<std::string> problems;
    if (!ClearOracleKey()) problems.push_back("cannot clear HKEY_LOCAL_MACHINE\\SOFTWARE\\ORACLE");
    for (const TCaseValue& value : c.registry)
      if (!WriteValue(value, root))
        problems.push_back("cannot write " + value.key + " " + value.name);
    for (const TCaseFile& file : c.files)
      if (!PlaceFile(file, root, dlls)) problems.push_back("cannot lay out " + file.path);
    environment.Set("PATH", AtRoot(c.searchPath, root) + systemPath);
    // The finding only runs when the layout succeeded. Otherwise the layout problems are reported
    // in its place.
    if (problems.empty()) problems = RunFindCase(c, root);
    environment.Set("PATH", systemPath);

    if (problems.empty()) {
      ++passed;
      std::printf("ok    %s\n", c.name.c_str());
    } else {
      std::printf("FAIL  %s\n", c.name.c_str());
      for (const std::string& problem : problems)
        std::printf("        %s\n", problem.c_str());
    }
  }
  // The key is cleared once more so nothing is left behind. The exit code is 0 only when every
  // case passed.
  ClearOracleKey();
  std::printf("Wine: %d of %d finding cases passed\n", passed, index);
  return passed == index ? 0 : 1;
}
