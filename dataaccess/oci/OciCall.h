// The binding of the Oracle client library: finding it, loading it, binding
// its functions by name into one process-wide table of entry points,
// creating the process-wide environment and error handle, and turning
// statuses into EOraError.
//
// Every connection and command calls the library only through OCI(); the
// network transport replaces the whole table with its own routines. Before
// loading, and for every name the library does not export, an entry holds a
// stub that raises EDAError "OCI function is not linked".
//
// Threads: finding, loading, initialising and unloading run under one
// process-wide lock. The settings and the table are otherwise written only
// while no session is connected.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/DAError.h"
#include "dataaccess/oci/OciApi.h"
#include "dataaccess/oci/OciModes.h"

namespace calvora {

// The function families, one X(name) per entry. X is given each name; the
// function's type is oci::<name>_f.
// clang-format off
#define CALVORA_OCI7_FUNCTIONS(X)                                                  \
  X(obindps) X(obndra) X(obndrn) X(obndrv) X(obreak) X(ocan) X(oclose) X(ocof)     \
  X(ocom) X(ocon) X(odefin) X(odefinps) X(odescr) X(odessp) X(oerhms) X(oermsg)    \
  X(oexec) X(oexfet) X(oexn) X(ofen) X(ofetch) X(oflng) X(ognfd) X(olog)           \
  X(ologof) X(onbclr) X(onbset) X(onbtst) X(oopen) X(oopt) X(oparse) X(opinit)     \
  X(orol) X(ogetpi) X(osetpi) X(sqllda) X(sqlld2)

#define CALVORA_OCI8_FUNCTIONS(X)                                                  \
  X(OCIAttrGet) X(OCIAttrSet)                                                      \
  X(OCIBindArrayOfStruct) X(OCIBindByName) X(OCIBindByPos) X(OCIBindDynamic)       \
  X(OCIBindObject) X(OCIBreak)                                                     \
  X(OCIDefineArrayOfStruct) X(OCIDefineByPos) X(OCIDefineDynamic)                  \
  X(OCIDefineObject) X(OCIDescribeAny) X(OCIDescriptorAlloc) X(OCIDescriptorFree)  \
  X(OCIEnvInit) X(OCIErrorGet) X(OCIHandleAlloc) X(OCIHandleFree) X(OCIInitialize) \
  X(OCILdaToSvcCtx) X(OCIParamGet) X(OCIPasswordChange)                            \
  X(OCIServerAttach) X(OCIServerDetach) X(OCIServerVersion)                        \
  X(OCISessionBegin) X(OCISessionEnd)                                              \
  X(OCIStmtExecute) X(OCIStmtFetch) X(OCIStmtFetch2) X(OCIStmtGetPieceInfo)        \
  X(OCIStmtPrepare) X(OCIStmtSetPieceInfo)                                         \
  X(OCISvcCtxToLda) X(OCITransCommit) X(OCITransRollback)                          \
  X(OCILobAppend) X(OCILobAssign) X(OCILobCharSetForm) X(OCILobCharSetId)          \
  X(OCILobCopy) X(OCILobCreateTemporary) X(OCILobDisableBuffering)                 \
  X(OCILobEnableBuffering) X(OCILobErase) X(OCILobFileClose) X(OCILobFileExists)   \
  X(OCILobFileGetName) X(OCILobFileIsOpen) X(OCILobFileOpen) X(OCILobFileSetName)  \
  X(OCILobFlushBuffer) X(OCILobGetLength) X(OCILobIsEqual) X(OCILobLoadFromFile)   \
  X(OCILobLocatorIsInit) X(OCILobRead) X(OCILobTrim) X(OCILobWrite)

// Bound with OCI 8 when the object-functions setting is on.
#define CALVORA_OCI8_OBJECT_FUNCTIONS(X)                                           \
  X(OCICacheFlush) X(OCICacheFree) X(OCICacheRefresh) X(OCICacheUnmark)            \
  X(OCICacheUnpin)                                                                 \
  X(OCIObjectNew) X(OCIObjectPin) X(OCIObjectUnpin) X(OCIObjectPinCountReset)      \
  X(OCIObjectLock) X(OCIObjectMarkUpdate) X(OCIObjectUnmark)                       \
  X(OCIObjectUnmarkByRef) X(OCIObjectFree) X(OCIObjectMarkDelete)                  \
  X(OCIObjectMarkDeleteByRef) X(OCIObjectFlush) X(OCIObjectRefresh)                \
  X(OCIObjectCopy) X(OCIObjectGetTypeRef) X(OCIObjectGetObjectRef)                 \
  X(OCIObjectGetInd) X(OCIObjectExists) X(OCIObjectGetAttr) X(OCIObjectSetAttr)    \
  X(OCITypeByName) X(OCITypeByRef)                                                 \
  X(OCICollSize) X(OCICollMax) X(OCICollGetElem) X(OCICollAssignElem)              \
  X(OCICollAssign) X(OCICollAppend) X(OCICollTrim) X(OCICollIsLocator)             \
  X(OCIDateAssign) X(OCIDateToText) X(OCIDateFromText) X(OCIDateCompare)           \
  X(OCIDateAddMonths) X(OCIDateAddDays) X(OCIDateDaysBetween) X(OCIDateSysDate)    \
  X(OCINumberAssign) X(OCINumberCmp) X(OCINumberFromInt) X(OCINumberToInt)         \
  X(OCINumberFromReal) X(OCINumberToReal) X(OCINumberFromText)                     \
  X(OCINumberToText) X(OCINumberIsZero)                                            \
  X(OCIRefClear) X(OCIRefAssign) X(OCIRefIsEqual) X(OCIRefIsNull)                  \
  X(OCIRefHexSize) X(OCIRefToHex) X(OCIRefFromHex)                                 \
  X(OCIStringAssign) X(OCIStringAssignText) X(OCIStringResize) X(OCIStringSize)    \
  X(OCIStringPtr)                                                                  \
  X(OCITableSize) X(OCITableExists) X(OCITableDelete) X(OCITableFirst)             \
  X(OCITableLast) X(OCITableNext) X(OCITablePrev)

#define CALVORA_OCI8I_FUNCTIONS(X)                                                 \
  X(OCIEnvCreate)                                                                  \
  X(OCIDirPathAbort) X(OCIDirPathColArrayEntryGet) X(OCIDirPathColArrayEntrySet)   \
  X(OCIDirPathColArrayRowGet) X(OCIDirPathColArrayReset)                           \
  X(OCIDirPathColArrayToStream) X(OCIDirPathFinish) X(OCIDirPathLoadStream)        \
  X(OCIDirPathPrepare) X(OCIDirPathStreamReset)

#define CALVORA_OCI9_FUNCTIONS(X)                                                  \
  X(OCIDateTimeAssign) X(OCIDateTimeCheck) X(OCIDateTimeCompare)                   \
  X(OCIDateTimeConstruct) X(OCIDateTimeFromText) X(OCIDateTimeGetDate)             \
  X(OCIDateTimeGetTime) X(OCIDateTimeIntervalAdd) X(OCIDateTimeIntervalSub)        \
  X(OCIDateTimeSubtract) X(OCIDateTimeSysTimeStamp) X(OCIDateTimeToText)           \
  X(OCIIntervalAdd) X(OCIIntervalAssign) X(OCIIntervalCheck) X(OCIIntervalCompare) \
  X(OCIIntervalFromText) X(OCIIntervalGetDaySecond) X(OCIIntervalGetYearMonth)     \
  X(OCIIntervalSetDaySecond) X(OCIIntervalSetYearMonth) X(OCIIntervalToText)       \
  X(OCIXMLTypeNew) X(OCIXMLTypeCreateFromSrc) X(OCIXMLTypeExtract)                 \
  X(OCIXMLTypeTransform) X(OCIXMLTypeExists) X(OCIXMLTypeIsSchemaBased)            \
  X(OCIXMLTypeValidate) X(OCIXMLTypeGetDOM)                                        \
  X(OCIDOMFree) X(OCIRowidToChar)

#define CALVORA_OCI_ALL_FUNCTIONS(X)                                               \
  CALVORA_OCI7_FUNCTIONS(X) CALVORA_OCI8_FUNCTIONS(X)                              \
  CALVORA_OCI8_OBJECT_FUNCTIONS(X) CALVORA_OCI8I_FUNCTIONS(X)                      \
  CALVORA_OCI9_FUNCTIONS(X)
// clang-format on

enum TOCIStyle : unsigned { kOCI7 = 1, kOCI8 = 2, kOCI8i = 4, kOCI9 = 8 };
using TOCIStyles = unsigned;  // a set of TOCIStyle bits

// Call styles of connections and commands.
enum TOCICallStyle : int { kCallStyleNone = 0, kCallStyleOCI7 = 1, kCallStyleOCI8 = 2 };

class TRegistry;
class TFileVersionReader;
class TFileFinder;
class TEnvironment;
class TLibraryLoader;

// The table of entry points: one member per function, named as the
// function. Every member is always callable: a stub or the library's own.
struct TOCIEntryPoints {
#define CALVORA_OCI_MEMBER(name) oci::name##_f* name;
  CALVORA_OCI_ALL_FUNCTIONS(CALVORA_OCI_MEMBER)
#undef CALVORA_OCI_MEMBER
};

// The table in use, process-wide.
TOCIEntryPoints& OCI();
// Replaces the table as a whole (the network transport installs its own).
void SetOCIEntryPoints(const TOCIEntryPoints& entryPoints);
// A table whose every entry raises EDAError "OCI function is not linked".
TOCIEntryPoints StubOCIEntryPoints();

// The families, as bound: OCI 7; OCI 8; the object, collection, number and
// date functions bound with OCI 8 when objectFunctions is on; OCI 8i; OCI 9.
enum class TOCIFamily { kOCI7, kOCI8, kOCI8Objects, kOCI8i, kOCI9 };
// The names of one family, in the order of its list.
const std::vector<std::string_view>& OCIFamilyNames(TOCIFamily family);

struct TOCIHomeEntry {
  std::string path, name;
  bool present = false;  // its registry key exists
};

// Process-wide client-library settings. What the finding sets is cleared
// by UnloadOCI; the options (home choice and the environment modes) are the
// application's and stay.
struct TOCISettings {
  std::string libraryPath;  // file to load; empty until found (may be preset)
  std::string versionText;  // the library's FileVersion, e.g. "8.1.7.0.0"
  int versionLevel = 0;     // 0 unknown, 1 = 7.3, 2 = 8.0, 3 = 8.1, 4 = 9 and later
  TOCIStyles styles = 0;    // available styles
  TOCICallStyle defaultCallStyle = kCallStyleNone;
  std::array<TOCIHomeEntry, 6> homes;  // slot i from ALL_HOMES\IDi
  int homeCount = 0;
  int defaultHome = -1;
  TOracleHome homeChoice = ohDefault;
  bool threaded = true, mutexedEnv = true, shared = false, events = false, objectFunctions = true;
  bool oracleLite = false, loaded = false, initialized = false;
  // The network transport's routines are in the table instead of a
  // library's (a session's Net option).
  bool net = false;
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
};
TOCISettings& OCISettings();

// The operating-system services the finding and loading use. registry and
// versions are null where the system has none: the library is then looked
// for the POSIX way ($ORACLE_HOME/lib/libclntsh.so or the loader's search
// path, version from OCIClientVersion or the file's version suffix).
struct TOCIPlatform {
  TRegistry* registry = nullptr;
  TFileVersionReader* versions = nullptr;
  TFileFinder* files = nullptr;
  TEnvironment* environment = nullptr;
  TLibraryLoader* loader = nullptr;
};
// The system's own services.
TOCIPlatform SystemOCIPlatform();
const TOCIPlatform& OCIPlatform();
// Replaces the services (tests do); returns the ones in use before.
TOCIPlatform SetOCIPlatform(const TOCIPlatform& platform);

// Finds the library and its version and sets the settings from them.
// Raises EDAError "Cannot find OCI DLL: " + path (the library path is then
// cleared) or "OCI version X is not supported"; on POSIX also "Cannot load
// OCI DLL: " + path + " (" + the loader's reason + ")", as the version is
// asked of the loaded library there.
void DetectOCI();
// Finds the library, loads it and binds the families of the available
// styles. Nothing when loaded. Raises what DetectOCI raises and
// "Cannot load OCI DLL: " + path (path cleared, PATH put back).
void LoadOCI();
// Loads if needed and creates the environment and the error handle under
// the process-wide lock. Nothing when initialised. Raises EDAError
// "Can't initialize OCI. Error N" when a call fails; nothing is left
// allocated then.
void InitOCI();
// Frees the error handle and the environment; results are not checked.
void ReleaseOCI();
// Releases, takes back what loading added to PATH, frees the library,
// clears the found settings and puts the stubs back in the table.
void UnloadOCI();
// OCI 7 threads are set up once per process, whoever does it first.
bool OCI7Initialized();
void MarkOCI7Initialized();

// Status conversion. Returns the positive code and sets |message| (blanks
// at the end kept); a null |errorHandle| means the process-wide one.
int GetOraError(oci::sword status, std::string& message, OCIError* errorHandle = nullptr);
// Raises EOraError with the code and the message less its trailing blanks,
// unless |status| is 0 or 1.
void OraError(oci::sword status, OCIError* errorHandle = nullptr);

// Version texts compared component by component ("." separates), each by
// the number of its leading digits, then by the rest of its text; a text
// that runs out first sorts first. <0, 0 or >0.
int CompareOCIVersions(std::string_view a, std::string_view b);
// True when the first components of |version| equal all of |prefix|'s
// ("8.1.6.0.0" begins "8.1.6" and "8.1", not "8.1.60"; "19.3" not "1").
bool OCIVersionBegins(std::string_view version, std::string_view prefix);

// The version rules on a version text and the library's file name:
// version level, available styles and default call style, or
// "OCI version X is not supported". An empty text gives "Cannot find OCI
// DLL: " + path. Used by the finding; the network transport and tests call
// it on their own.
void ApplyOCIVersionRules(TOCISettings& settings);

}  // namespace calvora
