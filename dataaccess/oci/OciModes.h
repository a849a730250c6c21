// The choices a session makes about the client library: which Oracle home's
// library it uses and how it logs on. Sessions publish them, so they live
// apart from the binding's table of entry points.
#pragma once

namespace calvora {

// The Oracle home whose client library is used.
enum TOracleHome : int { ohDefault = -1, ohHome0 = 0, ohHome1, ohHome2, ohHome3, ohHome4, ohHome5 };

// How a session logs on: as a plain user, or with SYSOPER or SYSDBA rights.
enum TConnectMode : int { cmNormal, cmSysOper, cmSysDBA };

}  // namespace calvora
