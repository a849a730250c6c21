// The cases of finding the client library through the registry. Data only:
// the doubles' test and the Windows runner each lay a case out their way
// and play it with RunFindCase.
#include "tests/dataaccess/oci/OciFindCases.h"

namespace calvora::ocicases {
namespace {

// kAllHomes holds one subkey per home, "ID<n>", with PATH and NAME values, as TFindCase::Home
// writes them.
const std::string kOracle = "SOFTWARE\\ORACLE";
const std::string kAllHomes = "SOFTWARE\\ORACLE\\ALL_HOMES";

// Expected style masks per version level. kModern drops kOCI7, which the 10g, 19c and 23ai cases
// expect.
constexpr TOCIStyles k73 = kOCI7;
constexpr TOCIStyles k80 = kOCI7 | kOCI8;
constexpr TOCIStyles k81 = kOCI7 | kOCI8 | kOCI8i;
constexpr TOCIStyles k9 = kOCI7 | kOCI8 | kOCI8i | kOCI9;
constexpr TOCIStyles kModern = kOCI8 | kOCI8i | kOCI9;  // 10g and later

// Starts with "@" so that AtRoot places it under the case folder. Its length is over a hundred
// bytes, so a short fixed buffer would cut it.
const std::string kLongHome =
    "@\\Oracle client installed in a folder whose name alone is longer than the hundred "
    "bytes a registry read once held\\client_1";

// A library named by OCIDLL, of the given kind and version.
TFindCase ByOciDll(const std::string& name, TDllKind kind, const std::string& version) {
  // Only the OCIDLL value and the file are laid out; the caller adds the expected outcome with
  // Finds or Fails.
  return TFindCase(name)
      .Value(kOracle, "OCIDLL", "@\\ora\\BIN\\oci.dll")
      .File("@\\ora\\BIN\\oci.dll", kind, version);
}

std::vector<TFindCase> MakeCases() {
  std::vector<TFindCase> cases;
  // Takes the finished builder by value and moves it in, so each chained temporary ends up in the
  // vector.
  auto add = [&cases](TFindCase c) { cases.push_back(std::move(c)); };

  // Where the library is.
  add(TFindCase("no ORACLE key: nothing to go on").Fails("Cannot find OCI DLL: "));
  // The value is padded with blanks, but the expected path has none, so finding must trim it.
  add(TFindCase("OCIDLL names the library, trimmed")
          .Value(kOracle, "OCIDLL", "  @\\ora81\\BIN\\oci.dll  ")
          .File("@\\ora81\\BIN\\oci.dll", TDllKind::kStandard, "8.1.7.0.0")
          .Finds("@\\ora81\\BIN\\oci.dll", "8.1.7.0.0", 3, k81, kCallStyleOCI8));
  // OCIDLL's folder is the bin folder of home 1, so loading must put that folder before PATH.
  // Homes(2) leaves the default index at -1.
  add(TFindCase("OCIDLL in a bin folder of one of two homes: that home goes before PATH")
          .Home(0, "@\\ora8", "OraHome8")
          .Home(1, "@\\ora9", "OraHome9")
          .Value(kOracle, "OCIDLL", "@\\ora9\\bin\\oci.dll")
          .File("@\\ora9\\bin\\oci.dll", TDllKind::kStandard, "9.2.0.1.0")
          .Finds("@\\ora9\\bin\\oci.dll", "9.2.0.1.0", 4, k9, kCallStyleOCI8)
          .Homes(2)
          .AddsToPath("@\\ora9\\bin;"));
  // A library outside BIN makes its own folder the home, and "<folder>\bin;" is what goes before
  // PATH.
  add(TFindCase("OCIDLL outside a BIN folder: its folder is the home")
          .Home(0, "@\\ora8", "OraHome8")
          .Home(1, "@\\ora9", "OraHome9")
          .Value(kOracle, "OCIDLL", "@\\client\\oci.dll")
          .File("@\\client\\oci.dll", TDllKind::kStandard, "8.1.6.0.0")
          .Finds("@\\client\\oci.dll", "8.1.6.0.0", 3, k81, kCallStyleOCI8)
          .Homes(2)
          .AddsToPath("@\\client\\bin;"));
  // No AddsToPath, so addedToPath stays empty: with one home PATH is left unchanged.
  add(TFindCase("one home only: PATH stays as it is")
          .Home(0, "@\\ora81", "OraHome81")
          .Value(kOracle, "OCIDLL", "@\\ora81\\BIN\\oci.dll")
          .File("@\\ora81\\BIN\\oci.dll", TDllKind::kStandard, "8.1.7.0.0")
          .Finds("@\\ora81\\BIN\\oci.dll", "8.1.7.0.0", 3, k81, kCallStyleOCI8)
          .Homes(1));
  // "ORAHOME9" matches "OraHome9" at index 1. The stored "@\ora9\" must lose its last backslash so
  // that the library path has a single one.
  add(TFindCase("DEFAULT_HOME matched without case; the home's last backslash dropped")
          .Home(0, "@\\ora8", "OraHome8")
          .Home(1, "@\\ora9\\", "OraHome9")
          .Value(kAllHomes, "DEFAULT_HOME", "ORAHOME9")
          .File("@\\ora8\\BIN\\oci.dll", TDllKind::kStandard, "8.0.5.0.0")
          .File("@\\ora9\\BIN\\oci.dll", TDllKind::kStandard, "9.2.0.1.0")
          .Finds("@\\ora9\\BIN\\oci.dll", "9.2.0.1.0", 4, k9, kCallStyleOCI8)
          .Homes(2, 1)
          .AddsToPath("@\\ora9\\bin;"));
  // "OraHome11" names no listed home, so the default index stays -1 and ORACLE_HOME is used, also
  // without its trailing backslash.
  add(TFindCase("DEFAULT_HOME naming no home: ORACLE_HOME")
          .Home(0, "@\\ora9", "OraHome9")
          .Home(1, "@\\ora10", "OraHome10")
          .Value(kAllHomes, "DEFAULT_HOME", "OraHome11")
          .Value(kOracle, "ORACLE_HOME", "@\\ora8\\")
          .File("@\\ora8\\BIN\\oci.dll", TDllKind::kStandard, "8.0.5.0.0")
          .File("@\\ora9\\BIN\\oci.dll", TDllKind::kStandard, "9.2.0.1.0")
          .Finds("@\\ora8\\BIN\\oci.dll", "8.0.5.0.0", 2, k80, kCallStyleOCI8)
          .Homes(2)
          .AddsToPath("@\\ora8\\bin;"));
  // Even though DEFAULT_HOME matches the only home, the default index stays -1 and ORACLE_HOME
  // wins.
  add(TFindCase("a single home is nobody's default: ORACLE_HOME")
          .Home(0, "@\\ora9", "OraHome9")
          .Value(kAllHomes, "DEFAULT_HOME", "OraHome9")
          .Value(kOracle, "ORACLE_HOME", "@\\ora8")
          .File("@\\ora8\\BIN\\oci.dll", TDllKind::kStandard, "8.0.5.0.0")
          .File("@\\ora9\\BIN\\oci.dll", TDllKind::kStandard, "9.2.0.1.0")
          .Finds("@\\ora8\\BIN\\oci.dll", "8.0.5.0.0", 2, k80, kCallStyleOCI8)
          .Homes(1));
  // Homes at ids 1 and 4 still count as two, and the expected default is 4: the id, not the
  // position in the list.
  add(TFindCase("homes at scattered ids")
          .Home(1, "@\\a", "A")
          .Home(4, "@\\b", "B")
          .Value(kAllHomes, "DEFAULT_HOME", "b")
          .File("@\\b\\BIN\\oci.dll", TDllKind::kStandard, "8.1.7.0.0")
          .Finds("@\\b\\BIN\\oci.dll", "8.1.7.0.0", 3, k81, kCallStyleOCI8)
          .Homes(2, 4)
          .AddsToPath("@\\b\\bin;"));
  // The expected path is the bare "oci.dll", resolved through the folders OnPath puts before PATH.
  add(TFindCase("no home, no ORACLE_HOME: oci.dll along PATH")
          .Key(kOracle)
          .OnPath("@\\client\\bin;")
          .File("@\\client\\bin\\oci.dll", TDllKind::kStandard, "9.0.1.0.0")
          .Finds("oci.dll", "9.0.1.0.0", 4, k9, kCallStyleOCI8));
  // Key adds the ORACLE key with no values.
  add(TFindCase("no home, no ORACLE_HOME, no oci.dll along PATH")
          .Key(kOracle)
          .Fails("Cannot find OCI DLL: oci.dll"));
  // No registry entries at all; the preset path alone must be enough.
  add(TFindCase("a library path set before needs no registry")
          .Preset("@\\ora9\\BIN\\oci.dll")
          .File("@\\ora9\\BIN\\oci.dll", TDllKind::kStandard, "9.2.0.1.0")
          .Finds("@\\ora9\\BIN\\oci.dll", "9.2.0.1.0", 4, k9, kCallStyleOCI8));
  add(TFindCase("a home path longer than a hundred bytes")
          .Value(kOracle, "ORACLE_HOME", kLongHome)
          .File(kLongHome + "\\BIN\\oci.dll", TDllKind::kStandard, "9.2.0.1.0")
          .Finds(kLongHome + "\\BIN\\oci.dll", "9.2.0.1.0", 4, k9, kCallStyleOCI8));

  // Home choice.
  add(TFindCase("home choice takes its home over the default")
          .Home(0, "@\\ora8", "OraHome8")
          .Home(1, "@\\ora9", "OraHome9")
          .Value(kAllHomes, "DEFAULT_HOME", "OraHome8")
          .Choose(ohHome1)
          .File("@\\ora8\\BIN\\oci.dll", TDllKind::kStandard, "8.0.5.0.0")
          .File("@\\ora9\\BIN\\oci.dll", TDllKind::kStandard, "9.2.0.1.0")
          .Finds("@\\ora9\\BIN\\oci.dll", "9.2.0.1.0", 4, k9, kCallStyleOCI8)
          .Homes(2, 0)
          .AddsToPath("@\\ora9\\bin;"));
  // OCIDLL is used even though a home was chosen.
  add(TFindCase("home choice gives way to OCIDLL")
          .Home(0, "@\\ora8", "OraHome8")
          .Value(kOracle, "OCIDLL", "@\\ora9\\BIN\\oci.dll")
          .Choose(ohHome0)
          .File("@\\ora8\\BIN\\oci.dll", TDllKind::kStandard, "8.0.5.0.0")
          .File("@\\ora9\\BIN\\oci.dll", TDllKind::kStandard, "9.2.0.1.0")
          .Finds("@\\ora9\\BIN\\oci.dll", "9.2.0.1.0", 4, k9, kCallStyleOCI8)
          .Homes(1));
  // Choosing id 3 when only id 0 exists fails, and the message names "Home3".
  add(TFindCase("home choice of a home not listed")
          .Home(0, "@\\ora8", "OraHome8")
          .Choose(ohHome3)
          .Fails("Cannot find OCI DLL: in Home3")
          .Homes(1));
  // ID0 has a NAME but no PATH value: it still counts as a home, but choosing it fails.
  add(TFindCase("home choice of a home without PATH")
          .Value(kAllHomes + "\\ID0", "NAME", "OraHome8")
          .Choose(ohHome0)
          .Fails("Cannot find OCI DLL: in Home0")
          .Homes(1));
  // When the chosen home has no library, the message shows the pattern searched, "<home>\BIN\*.*".
  add(TFindCase("no library in the chosen home")
          .Home(0, "@\\empty", "Empty")
          .Choose(ohHome0)
          .File("@\\empty\\BIN\\sqlplus.dll", TDllKind::kText)
          .Fails("Cannot find OCI DLL: @\\empty\\BIN\\*.*")
          .Homes(1));
  // Under the default home, an empty BIN falls back to the bare "oci.dll", which is not on PATH
  // either.
  add(TFindCase("no library in the default home: oci.dll, which is nowhere")
          .Value(kOracle, "ORACLE_HOME", "@\\empty")
          .File("@\\empty\\BIN\\sqlplus.dll", TDllKind::kText)
          .Fails("Cannot find OCI DLL: oci.dll"));

  // ora*.dll when oci.dll is missing.
  add(TFindCase("the highest ora*.dll whose number begins with a digit")
          .Value(kOracle, "ORACLE_HOME", "@\\ora7")
          .File("@\\ora7\\BIN\\ora72.dll", TDllKind::kStandard, "7.2.3.0.0")
          .File("@\\ora7\\BIN\\ora73.dll", TDllKind::kStandard, "7.3.4.0.0")
          .File("@\\ora7\\BIN\\oraclnt.dll", TDllKind::kStandard, "9.2.0.1.0")
          .Finds("@\\ora7\\BIN\\ora73.dll", "7.3.4.0.0", 1, k73, kCallStyleOCI7));
  // "805" sorts after "73" as text, so ora805.dll is chosen.
  add(TFindCase("ora*.dll numbers compare as text")
          .Value(kOracle, "ORACLE_HOME", "@\\ora8")
          .File("@\\ora8\\BIN\\ora73.dll", TDllKind::kStandard, "7.3.4.0.0")
          .File("@\\ora8\\BIN\\ora805.dll", TDllKind::kStandard, "8.0.5.0.0")
          .Finds("@\\ora8\\BIN\\ora805.dll", "8.0.5.0.0", 2, k80, kCallStyleOCI8));

  // Oracle Lite.
  add(ByOciDll("OLITE beginning YES in any case", TDllKind::kStandard, "8.1.7.0.0")
          .Value(kOracle, "OLITE", "Yes, 4.0")
          .Finds("@\\ora\\BIN\\oci.dll", "8.1.7.0.0", 3, k81, kCallStyleOCI8)
          .Lite());
  add(ByOciDll("OLITE other than YES", TDllKind::kStandard, "8.1.7.0.0")
          .Value(kOracle, "OLITE", "NO")
          .Finds("@\\ora\\BIN\\oci.dll", "8.1.7.0.0", 3, k81, kCallStyleOCI8));

  // The version resource.
  add(ByOciDll("the translation the list names", TDllKind::kOtherTranslation, "8.1.7.0.0")
          .Finds("@\\ora\\BIN\\oci.dll", "8.1.7.0.0", 3, k81, kCallStyleOCI8));
  // The first translation wins, so the version must be 9.2.0.1.0 rather than the "1.0" of the
  // second block.
  add(ByOciDll("the first of two translations", TDllKind::kTwoTranslations, "9.2.0.1.0")
          .Finds("@\\ora\\BIN\\oci.dll", "9.2.0.1.0", 4, k9, kCallStyleOCI8));
  // Without a translation list, the version falls back to the 040904B0 block.
  add(ByOciDll("no translation list: 040904B0", TDllKind::kNoTranslation, "8.0.6.0.0")
          .Finds("@\\ora\\BIN\\oci.dll", "8.0.6.0.0", 2, k80, kCallStyleOCI8));
  // These three fail the same way, naming the file that was found but whose version could not be
  // read.
  add(ByOciDll("no translation list and no 040904B0", TDllKind::kNoTranslationOther, "8.0.6.0.0")
          .Fails("Cannot find OCI DLL: @\\ora\\BIN\\oci.dll"));
  add(ByOciDll("no version resource", TDllKind::kNoResource, "")
          .Fails("Cannot find OCI DLL: @\\ora\\BIN\\oci.dll"));
  add(ByOciDll("not a library", TDllKind::kText, "")
          .Fails("Cannot find OCI DLL: @\\ora\\BIN\\oci.dll"));

  // The version rules.
  add(ByOciDll("7.3", TDllKind::kStandard, "7.3.4.0.0")
          .Finds("@\\ora\\BIN\\oci.dll", "7.3.4.0.0", 1, k73, kCallStyleOCI7));
  add(ByOciDll("8.0", TDllKind::kStandard, "8.0.6.0.0")
          .Finds("@\\ora\\BIN\\oci.dll", "8.0.6.0.0", 2, k80, kCallStyleOCI8));
  add(ByOciDll("8.1", TDllKind::kStandard, "8.1.7.4.1")
          .Finds("@\\ora\\BIN\\oci.dll", "8.1.7.4.1", 3, k81, kCallStyleOCI8));
  add(ByOciDll("9", TDllKind::kStandard, "9.2.0.8.0")
          .Finds("@\\ora\\BIN\\oci.dll", "9.2.0.8.0", 4, k9, kCallStyleOCI8));
  add(ByOciDll("10g: no OCI 7", TDllKind::kStandard, "10.2.0.1.0")
          .Finds("@\\ora\\BIN\\oci.dll", "10.2.0.1.0", 4, kModern, kCallStyleOCI8));
  add(ByOciDll("19c", TDllKind::kStandard, "19.3.0.0.0")
          .Finds("@\\ora\\BIN\\oci.dll", "19.3.0.0.0", 4, kModern, kCallStyleOCI8));
  add(ByOciDll("23ai", TDllKind::kStandard, "23.4.0.24.05")
          .Finds("@\\ora\\BIN\\oci.dll", "23.4.0.24.05", 4, kModern, kCallStyleOCI8));
  // The failure still expects the path and version to be recorded, with level 0, no styles and
  // kCallStyleNone.
  add(ByOciDll("7.2 is not supported", TDllKind::kStandard, "7.2.3.0.0")
          .Fails("OCI version 7.2.3.0.0 is not supported")
          .Finds("@\\ora\\BIN\\oci.dll", "7.2.3.0.0", 0, 0, kCallStyleNone));
  add(TFindCase("ociw32.dll of 7.3")
          .Value(kOracle, "OCIDLL", "@\\ora\\BIN\\ociw32.dll")
          .File("@\\ora\\BIN\\ociw32.dll", TDllKind::kStandard, "7.3.4.0.0")
          .Finds("@\\ora\\BIN\\ociw32.dll", "7.3.4.0.0", 1, k73, kCallStyleOCI7));
  // Named OCIW32.DLL, an 8.0 library still defaults to the OCI 7 call style, although its styles
  // include kOCI8.
  add(TFindCase("OCIW32.DLL of 8.0 keeps the OCI 7 call style")
          .Value(kOracle, "OCIDLL", "@\\ora\\BIN\\OCIW32.DLL")
          .File("@\\ora\\BIN\\OCIW32.DLL", TDllKind::kStandard, "8.0.5.0.0")
          .Finds("@\\ora\\BIN\\OCIW32.DLL", "8.0.5.0.0", 2, k80, kCallStyleOCI7));

  // Loading.
  add(TFindCase("a library that cannot load: PATH put back, path cleared")
          .Home(0, "@\\ora8", "OraHome8")
          .Home(1, "@\\ora9", "OraHome9")
          .Value(kOracle, "OCIDLL", "@\\ora9\\BIN\\oci.dll")
          .File("@\\ora9\\BIN\\oci.dll", TDllKind::kMissingImport, "9.2.0.1.0")
          .Finds("@\\ora9\\BIN\\oci.dll", "9.2.0.1.0", 4, k9, kCallStyleOCI8)
          .Homes(2)
          .FailsToLoad());
  return cases;
}

}  // namespace

// For example, id 4 writes PATH and NAME under "SOFTWARE\ORACLE\ALL_HOMES\ID4". It returns the
// second Value so the chain goes on.
TFindCase& TFindCase::Home(int id, const std::string& path, const std::string& homeName) {
  const std::string key = kAllHomes + "\\ID" + std::to_string(id);
  Value(key, "PATH", path);
  return Value(key, "NAME", homeName);
}

// Built once on the first call as a function-local static. Every caller shares the same vector,
// and the returned reference stays valid.
const std::vector<TFindCase>& FindCases() {
  static const std::vector<TFindCase> cases = MakeCases();
  return cases;
}

// Each block name spells its translation pair in hex, so list and block agree. kMissingImport
// carries kStandard's resource because it differs only when loaded. kTwoTranslations puts "1.0" in
// the second block so that reading the wrong block shows up.
TFakeResource ResourceOf(TDllKind kind, const std::string& version) {
  TFakeResource resource;
  resource.present = true;
  switch (kind) {
    case TDllKind::kText:
    case TDllKind::kNoResource:
      resource.present = false;
      break;
    case TDllKind::kStandard:
    case TDllKind::kMissingImport:
      resource.translations = {{0x0409, 0x04B0}};
      resource.blocks = {{"040904B0", version}};
      break;
    case TDllKind::kOtherTranslation:
      resource.translations = {{0x0410, 0x04E4}};
      resource.blocks = {{"041004E4", version}};
      break;
    case TDllKind::kNoTranslation:
      resource.blocks = {{"040904B0", version}};
      break;
    case TDllKind::kNoTranslationOther:
      resource.blocks = {{"041004E4", version}};
      break;
    case TDllKind::kTwoTranslations:
      resource.translations = {{0x0410, 0x04E4}, {0x0409, 0x04B0}};
      resource.blocks = {{"041004E4", version}, {"040904B0", "1.0"}};
      break;
  }
  return resource;
}

// The version is part of the name so that fake DLLs of different versions do not collide. kText
// gets an empty name. The return after the switch covers values outside the enum.
std::string DllFileName(TDllKind kind, const std::string& version) {
  switch (kind) {
    case TDllKind::kText:
      return std::string();
    case TDllKind::kNoResource:
      return "noresource.dll";
    case TDllKind::kStandard:
      return "standard-" + version + ".dll";
    case TDllKind::kOtherTranslation:
      return "other-" + version + ".dll";
    case TDllKind::kNoTranslation:
      return "notranslation-" + version + ".dll";
    case TDllKind::kNoTranslationOther:
      return "notranslationother-" + version + ".dll";
    case TDllKind::kTwoTranslations:
      return "twotranslations-" + version + ".dll";
    case TDllKind::kMissingImport:
      return "missingimport-" + version + ".dll";
  }
  return std::string();
}

// One probe per family, from kOCI7 up to kOCI9; built once and shared.
const std::vector<TProbe>& Probes() {
  static const std::vector<TProbe> probes = {
      {"olog", TOCIFamily::kOCI7},
      {"OCIHandleAlloc", TOCIFamily::kOCI8},
      {"OCINumberToInt", TOCIFamily::kOCI8Objects},
      {"OCIEnvCreate", TOCIFamily::kOCI8i},
      {"OCIDateTimeAssign", TOCIFamily::kOCI9},
  };
  return probes;
}

// Replaces every "@", not only a leading one. For example, "@\ora9\bin;" with root "R" gives
// "R\ora9\bin;".
std::string AtRoot(const std::string& text, const std::string& root) {
  std::string result;
  for (char c : text) {
    if (c == '@')
      result += root;
    else
      result += c;
  }
  return result;
}

}  // namespace calvora::ocicases
