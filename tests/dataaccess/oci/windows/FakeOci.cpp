// The fake client library of the Windows runner: it exports one function
// of each family, so the runner can tell which families were bound. With
// CALVORA_MISSING_IMPORT it also needs calvora_absent.dll, which is
// nowhere, so that loading it fails.
extern "C" {

#ifdef CALVORA_MISSING_IMPORT
__declspec(dllimport) int CalvoraAbsentFunction();
#define CALVORA_BODY return CalvoraAbsentFunction();
#else
#define CALVORA_BODY return 0;
#endif

__declspec(dllexport) int olog() {
  CALVORA_BODY
}
__declspec(dllexport) int OCIHandleAlloc() {
  CALVORA_BODY
}
__declspec(dllexport) int OCINumberToInt() {
  CALVORA_BODY
}
__declspec(dllexport) int OCIEnvCreate() {
  CALVORA_BODY
}
__declspec(dllexport) int OCIDateTimeAssign() {
  CALVORA_BODY
}
}
