// Host tool of scripts/test-windows.sh: writes the VERSIONINFO resource
// script of every fake DLL the finding cases use into the folder given,
// and lists them on standard output, one a line: file name, "plain" or
// "import" (needs the absent DLL), and the resource script or "-".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>

#include "tests/dataaccess/oci/OciFindCases.h"

using namespace calvora::ocicases;

namespace {

std::string ResourceScript(const TFakeResource& resource) {
  std::string script =
      "1 VERSIONINFO\n"
      "FILEVERSION 1,0,0,0\n"
      "PRODUCTVERSION 1,0,0,0\n"
      "FILEOS 0x40004\n"
      "FILETYPE 0x2\n"
      "BEGIN\n"
      "  BLOCK \"StringFileInfo\"\n"
      "  BEGIN\n";
  for (const auto& [block, version] : resource.blocks)
    script += "    BLOCK \"" + block + "\"\n    BEGIN\n      VALUE \"FileVersion\", \"" + version +
              "\"\n    END\n";
  script += "  END\n";
  if (!resource.translations.empty()) {
    script += "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\"";
    for (const auto& [language, codePage] : resource.translations) {
      char pair[32];
      std::snprintf(pair, sizeof pair, ", 0x%04X, 0x%04X", language, codePage);
      script += pair;
    }
    script += "\n  END\n";
  }
  return script + "END\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fake-dll-sources FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::set<std::string> done;
  for (const TFindCase& c : FindCases()) {
    for (const TCaseFile& file : c.files) {
      const std::string name = DllFileName(file.kind, file.version);
      if (name.empty() || !done.insert(name).second) continue;
      const TFakeResource resource = ResourceOf(file.kind, file.version);
      std::string scriptPath = "-";
      if (resource.present) {
        scriptPath = folder + "/" + name + ".rc";
        std::ofstream(scriptPath) << ResourceScript(resource);
      }
      std::cout << name << ' ' << (file.kind == TDllKind::kMissingImport ? "import" : "plain")
                << ' ' << scriptPath << '\n';
    }
  }
  return 0;
}
