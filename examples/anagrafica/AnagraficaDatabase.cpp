/*
 * Creates the example's database on first start. EnsureDatabase makes a SQLite file under a side
 * name holding the ACCOUNTS table, connects to it through TOraSession with the string from
 * AnagraficaConnectString, and runs the split script in one transaction. It then renames the file
 * into place. Once the folder exists, every failure removes the side file and reaches the caller
 * as EAnagraficaError.
 */
#include "examples/anagrafica/AnagraficaDatabase.h"

#include <sqlite3.h>

#include <QFile>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

#include "controls/Ansi.h"
#include "dataaccess/ora/OraSession.h"
#include "examples/anagrafica/SqlScript.h"

namespace calvora {

namespace {

namespace fs = std::filesystem;

// The stand-in never makes a database: the file and its account come first.
void CreateAccountFile(const std::string& path) {
  sqlite3* db = nullptr;
  std::string failure;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    failure = sqlite3_errmsg(db);
  } else {
    const std::string sql =
        "CREATE TABLE ACCOUNTS(USERNAME TEXT PRIMARY KEY, PASSWORD TEXT NOT NULL);"
        "INSERT INTO ACCOUNTS VALUES('" +
        std::string(kAnagraficaUser) + "', '" + kAnagraficaPassword + "');";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      failure = error ? error : "sqlite3_exec failed";
      sqlite3_free(error);
    }
  }
  // Closed on both paths: a failed open can still return a handle that needs releasing. The error
  // message has already been copied into failure by this point.
  sqlite3_close(db);
  if (!failure.empty())
    throw EAnagraficaError("Impossibile creare il database " + path + ": " + failure);
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

std::string DefaultDatabasePath() {
  // A file name, not data: the bytes the file system knows it by.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return (folder + QStringLiteral("/anagrafica.db")).toStdString();
}

std::string AnagraficaConnectString(const std::string& path) {
  return std::string(kAnagraficaUser) + "/" + kAnagraficaPassword + "@" + path;
}

std::string AnagraficaScript() {
  QFile file(QStringLiteral(":/anagrafica/anagrafica.sql"));
  if (!file.open(QIODevice::ReadOnly)) throw EAnagraficaError("Script anagrafica.sql mancante");
  // Read as UTF-8 from the resource, then turned into the single-byte text that the session and
  // SplitSqlScript work on.
  return UnicodeToAnsi(QString::fromUtf8(file.readAll()));
}

void RunSqlScript(TOraSession& session, const std::string& script) {
  const std::vector<std::string> statements = SplitSqlScript(script);
  for (size_t i = 0; i < statements.size(); ++i) {
    try {
      session.ExecSQL(statements[i]);
    } catch (const std::exception& e) {
      // Statements are counted from 1, so a failure in statements[2] is reported as "Istruzione
      // 3".
      throw EAnagraficaError("Istruzione " + std::to_string(i + 1) + " dello script: " + e.what());
    }
  }
}

bool EnsureDatabase(const std::string& path, const std::string& script) {
  const fs::path target(path);
  // Any file already at the path counts as the database: it is left untouched and the result is
  // false.
  if (fs::exists(target)) return false;
  std::error_code error;
  // A failure of create_directories is stored in error instead of throwing. A bare file name has
  // no parent folder to create.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), error);
  if (error)
    throw EAnagraficaError("Impossibile creare la cartella " + target.parent_path().string() +
                           ": " + error.message());
  // Made aside and renamed when complete: a start that failed half-way
  // leaves no database that a later start would take for a whole one.
  const fs::path making = target.string() + ".nuovo";
  // Clears a side file left over from an earlier attempt; an absent file is not an error.
  RemoveQuietly(making);
  try {
    CreateAccountFile(making.string());
    TOraSession session;
    session.SetConnectPrompt(false);
    session.SetConnectString(AnagraficaConnectString(making.string()));
    session.Connect();
    // One transaction: the rows reach the disk once, not one by one.
    session.StartTransaction();
    RunSqlScript(session, script);
    session.Commit();
    session.Disconnect();
  } catch (const EAnagraficaError&) {
    RemoveQuietly(making);
    throw;
  } catch (const std::exception& e) {
    RemoveQuietly(making);
    throw EAnagraficaError("Impossibile creare il database " + path + ": " + e.what());
  }
  fs::rename(making, target, error);
  if (error) {
    RemoveQuietly(making);
    throw EAnagraficaError("Impossibile creare il database " + path + ": " + error.message());
  }
  return true;
}

}  // namespace calvora
