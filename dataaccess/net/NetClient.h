// The network transport in place of the client library: routines with the
// signatures of the binding's entry points that answer with OCI statuses,
// handles and attributes, and speak to the server over a TNetChannel with
// the messages of docs/net-protocol.md.
//
// Handles: an error handle (2) carries the last error; a service context
// (3) is a TNetConnection with its channel; a statement (4) keeps its text,
// binds, defines and server cursor; a server handle (8) keeps the server
// text of the attach; a session handle (9) user name and password. Any
// other handle type is not made (-2). Every handle the routines give out is
// registered, so a stale or foreign pointer answers -2.
//
// The entry points the transport does not serve raise EDAError "Function
// is not supported".
//
// Threads: a connection and its statements are used by one thread at a
// time (the session's lock); OCIBreak may come from another thread.
#pragma once

#include <string>

#include "dataaccess/oci/OciCall.h"

namespace calvora {

// |table| with every entry of the transport's families overwritten by the
// transport's routines (OCIEnvInit keeps what it had).
TOCIEntryPoints NetEntryPoints(const TOCIEntryPoints& table);

// Installs the transport: the routines in the table, the settings as for an
// OCI 8.1 library (version 8.1, OCI 8 style only), the environment made by
// the routine of OCIEnvCreate with the mode the settings ask for, and the
// error handle. Raises EDAError "Can't initialize Net client" when either
// fails; the settings are then as before.
void InstallNetClient();
// Takes the transport out: version and styles cleared, so that the next
// connection finds a client library afresh.
void RemoveNetClient();

// The environment mode InstallNetClient creates the environment with.
oci::ub4 NetEnvironmentMode(const TOCISettings& settings);

// Tests: how long the negotiation and logon may take, in milliseconds
// (30000 by default).
void SetNetLogonTimeout(int milliseconds);

}  // namespace calvora
