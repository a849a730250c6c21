// The database of the "Anagrafica clienti" example: a file of the stand-in
// client library, made at the first start from the script anagrafica.sql
// (carried in the program as a resource) and then used like any database
// an application connects to. No widgets here.
#pragma once

#include <string>

#include "platform/Exception.h"

namespace calvora {

class TOraSession;

// Errors of the example's own: a database that cannot be made, a customer
// that cannot be saved as it is.
class EAnagraficaError : public Exception {
 public:
  using Exception::Exception;
};

// The account the example's database is made with.
constexpr const char* kAnagraficaUser = "ANAGRAFICA";
constexpr const char* kAnagraficaPassword = "anagrafica";

// "anagrafica.db" in the user's data folder of the program
// (QStandardPaths::AppDataLocation); the application's names must be set.
std::string DefaultDatabasePath();

// "ANAGRAFICA/anagrafica@PATH".
std::string AnagraficaConnectString(const std::string& path);

// The script of the example, in Windows-1252 as the database takes it.
std::string AnagraficaScript();

// Runs every statement of |script| (see SplitSqlScript) on the session, in
// order. A failing statement raises EAnagraficaError with its number and
// the server's message; the statements before it have run.
void RunSqlScript(TOraSession& session, const std::string& script);

// Makes the database at |path| unless the file is there: a SQLite file
// with the account table that the stand-in logs on against, then |script|
// run through the client library. The file appears under its name only
// when complete; a failure leaves nothing behind and raises
// EAnagraficaError. Returns whether it made the database.
bool EnsureDatabase(const std::string& path, const std::string& script = AnagraficaScript());

}  // namespace calvora
