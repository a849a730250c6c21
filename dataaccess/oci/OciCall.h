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
// Threads: InitOCI runs under one process-wide lock. The settings and the
// table are otherwise written only while no session is connected.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "dataaccess/DAError.h"
#include "dataaccess/oci/OciApi.h"

namespace calvora {

// The function families, one X(name) per entry. X is given each name; the
// function's type is oci::<name>_f.
#define CALVORA_OCI7_FUNCTIONS(X)                                                              \
  X(obindps)                                                                                   \
  X(obndra) X(obndrn) X(obndrv) X(obreak) X(ocan) X(oclose) X(ocof) X(ocom) X(ocon) X(odefin)  \
      X(odefinps) X(odescr) X(odessp) X(oerhms) X(oermsg) X(oexec) X(oexfet) X(oexn) X(ofen)   \
          X(ofetch) X(oflng) X(ognfd) X(olog) X(ologof) X(onbclr) X(onbset) X(onbtst) X(oopen) \
              X(oopt) X(oparse) X(opinit) X(orol) X(ogetpi) X(osetpi) X(sqllda) X(sqlld2)

#define CALVORA_OCI8_FUNCTIONS(X)                                                                  \
  X(OCIAttrGet)                                                                                    \
  X(OCIAttrSet) X(OCIBindArrayOfStruct) X(OCIBindByName) X(OCIBindByPos) X(OCIBindDynamic)         \
      X(OCIBindObject) X(OCIBreak) X(OCIDefineArrayOfStruct) X(OCIDefineByPos) X(OCIDefineDynamic) \
          X(OCIDefineObject) X(OCIDescribeAny) X(OCIDescriptorAlloc) X(OCIDescriptorFree)          \
              X(OCIEnvInit) X(OCIErrorGet) X(OCIHandleAlloc) X(OCIHandleFree) X(OCIInitialize) X(  \
                  OCILdaToSvcCtx) X(OCIParamGet) X(OCIPasswordChange) X(OCIServerAttach)           \
                  X(OCIServerDetach) X(OCIServerVersion) X(OCISessionBegin) X(OCISessionEnd) X(    \
                      OCIStmtExecute) X(OCIStmtFetch) X(OCIStmtFetch2) X(OCIStmtGetPieceInfo)      \
                      X(OCIStmtPrepare) X(OCIStmtSetPieceInfo) X(OCISvcCtxToLda) X(OCITransCommit) \
                          X(OCITransRollback) X(OCILobAppend) X(OCILobAssign) X(OCILobCharSetForm) \
                              X(OCILobCharSetId) X(OCILobCopy) X(OCILobCreateTemporary)            \
                                  X(OCILobDisableBuffering) X(OCILobEnableBuffering)               \
                                      X(OCILobErase) X(OCILobFileClose) X(OCILobFileExists)        \
                                          X(OCILobFileGetName) X(OCILobFileIsOpen)                 \
                                              X(OCILobFileOpen) X(OCILobFileSetName)               \
                                                  X(OCILobFlushBuffer) X(OCILobGetLength)          \
                                                      X(OCILobIsEqual) X(OCILobLoadFromFile)       \
                                                          X(OCILobLocatorIsInit) X(OCILobRead)     \
                                                              X(OCILobTrim) X(OCILobWrite)

// The object, collection, number and date functions (bound with OCI 8 when
// the object-functions setting is on), and the OCI 8i and OCI 9 families,
// are listed in OciCall.cpp's companion lists: CALVORA_OCI8_OBJECT_FUNCTIONS,
// CALVORA_OCI8I_FUNCTIONS, CALVORA_OCI9_FUNCTIONS.

enum TOCIStyle : unsigned { kOCI7 = 1, kOCI8 = 2, kOCI8i = 4, kOCI9 = 8 };
using TOCIStyles = unsigned;  // a set of TOCIStyle bits

// Call styles of connections and commands.
enum TOCICallStyle : int { kCallStyleNone = 0, kCallStyleOCI7 = 1, kCallStyleOCI8 = 2 };

// The Oracle home whose client library is used.
enum TOracleHome : int { ohDefault = -1, ohHome0 = 0, ohHome1, ohHome2, ohHome3, ohHome4, ohHome5 };

}  // namespace calvora
