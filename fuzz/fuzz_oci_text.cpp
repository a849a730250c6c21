// Texts the client library hands to the binding: version texts (from a
// version resource, OCIClientVersion or a file name) and error texts from
// OCIErrorGet. Input: a status byte, the OCIErrorGet result byte, then
// three parts separated by 0xFF: two version texts and an error text.
#include <cstring>

#include "dataaccess/oci/OciCall.h"
#include "fuzz/FuzzSupport.h"

using namespace calvora;

namespace {

// The error text for FakeErrorGet, stored by CheckError before each call.
std::string errorText;
// What FakeErrorGet returns, taken from the second input byte.
oci::sword errorResult;

// Reports a code of minus the text's length, for example -5 for a 5-byte text. It ignores the
// handle and the other arguments.
oci::sword FakeErrorGet(void*, oci::ub4, oci::OraText*, oci::sb4* code, oci::OraText* buffer,
                        oci::ub4 size, oci::ub4) {
  *code = -static_cast<oci::sb4>(errorText.size());
  // As much as fits, without a terminator when it fills the buffer.
  const size_t n = std::min<size_t>(errorText.size(), size);
  std::memcpy(buffer, errorText.data(), n);
  // A text of at least |size| bytes fills the buffer with no zero, so the reader must stop at
  // |size|.
  if (n < size) buffer[n] = 0;
  return errorResult;
}

void CheckVersions(std::string_view a, std::string_view b) {
  // The checks only compare and match prefixes; they do not require valid version texts.
  fuzz::Check(CompareOCIVersions(a, a) == 0, "a version equals itself");
  fuzz::Check(CompareOCIVersions(a, b) == -CompareOCIVersions(b, a), "comparison is antisymmetric");
  fuzz::Check(OCIVersionBegins(a, a), "a version begins with itself");
  if (OCIVersionBegins(a, b))
    fuzz::Check(CompareOCIVersions(a, b) >= 0, "a version is at least the prefix it begins with");
}

void CheckRules(std::string_view version, std::string_view path) {
  TOCISettings settings;
  settings.versionText = std::string(version);
  settings.libraryPath = std::string(path);
  try {
    ApplyOCIVersionRules(settings);
  } catch (const EDAError&) {
    // A refused version must leave the styles and level at zero.
    fuzz::Check(settings.styles == 0 && settings.versionLevel == 0, "a refusal leaves no styles");
    return;
  }
  fuzz::Check(settings.versionLevel >= 1 && settings.versionLevel <= 4, "a level of 1 to 4");
  // The OCI7 call style needs kOCI7 among the styles; every other style needs kOCI8.
  const TOCIStyles needed = settings.defaultCallStyle == kCallStyleOCI7 ? kOCI7 : kOCI8;
  fuzz::Check(settings.defaultCallStyle != kCallStyleNone && (settings.styles & needed),
              "the default call style is an available one");
}

void CheckError(oci::sword status, std::string_view text) {
  errorText = std::string(text);
  std::string message;
  // &errorText only stands as a handle here; FakeErrorGet never reads it.
  const int code = GetOraError(status, message, reinterpret_cast<OCIError*>(&errorText));
  fuzz::Check(code >= 0, "the code is never negative");
  fuzz::Check(message.size() <= 512 || message.rfind("Unknown error", 0) == 0,
              "the text comes from a 512-byte buffer");
  try {
    OraError(status, reinterpret_cast<OCIError*>(&errorText));
    fuzz::Check(status == 0 || status == 1, "only success raises nothing");
  } catch (const EOraError& e) {
    fuzz::Check(e.ErrorCode() == code, "the error carries the code");
    fuzz::Check(e.Message().empty() || static_cast<unsigned char>(e.Message().back()) > 32,
                "no blanks at the end");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Installs the stubs, with FakeErrorGet in them, once per process.
  static const bool installed = [] {
    TOCIEntryPoints table = StubOCIEntryPoints();
    table.OCIErrorGet = &FakeErrorGet;
    SetOCIEntryPoints(table);
    return true;
  }();
  (void)installed;
  fuzz::Input input(data, size);
  // Statuses 0 and 1 are the only ones CheckError expects to raise nothing.
  static const oci::sword kStatuses[] = {0, 1, 99, 100, -1, -2, -3123, 7};
  const oci::sword status = kStatuses[input.Byte() % 8];
  errorResult = kStatuses[input.Byte() % 8];
  const std::string_view a = input.Part();
  const std::string_view b = input.Part();
  const std::string_view text = input.Rest();
  CheckVersions(a, b);
  CheckRules(a, b);
  CheckError(status, text);
  return 0;
}
