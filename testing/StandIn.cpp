#include "testing/StandIn.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

#include "dataaccess/oci/OciCall.h"

namespace calvora::testing {

namespace {

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable becomes nullopt and stays distinct from an empty value, so restoring can
  // unset it again.
  return value ? std::optional<std::string>(value) : std::nullopt;
}

class TSqlite {
 public:
  explicit TSqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
      // The message is copied before the close, since its text belongs to the handle.
      std::string message = sqlite3_errmsg(db_);
      sqlite3_close(db_);
      throw std::runtime_error(message);
    }
  }
  ~TSqlite() { sqlite3_close(db_); }
  sqlite3* Get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

TStandInDatabase::TStandInDatabase(const std::string& user, const std::string& password)
    : path_((dir_ / "standin.db").string()), user_(user), password_(password) {
  Exec(
      "CREATE TABLE ACCOUNTS(USERNAME TEXT PRIMARY KEY, PASSWORD TEXT NOT NULL);"
      "INSERT INTO ACCOUNTS VALUES('" +
      user + "', '" + password + "');");
}

void TStandInDatabase::Exec(const std::string& sql) const {
  TSqlite db(path_);
  char* error = nullptr;
  if (sqlite3_exec(db.Get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "sqlite3_exec failed";
    sqlite3_free(error);
    throw std::runtime_error(message + " in: " + sql);
  }
}

std::string TStandInDatabase::Value(const std::string& sql) const {
  TSqlite db(path_);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.Get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db.Get())) + " in: " + sql);
  std::string result;
  // Only the first row is looked at, and any step result other than a row leaves the text empty.
  if (sqlite3_step(statement) == SQLITE_ROW) {
    if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
      result = "NULL";
    else
      result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  return result;
}

std::string TStandInScope::Home() {
  return CALVORA_STANDIN_HOME;
}

TStandInScope::TStandInScope(TSettings settings) {
  UnloadOCI();
  saved_["ORACLE_HOME"] = GetEnv("ORACLE_HOME");
  SetEnv("ORACLE_HOME", Home());
  for (const auto& [name, value] : settings) {
    // Only the first value seen for a name is saved. A setting that repeats a name, or sets
    // ORACLE_HOME again, still restores the value from before the scope.
    if (!saved_.count(name)) saved_[name] = GetEnv(name);
    SetEnv(name, value);
  }
}

TStandInScope::~TStandInScope() {
  UnloadOCI();
  for (const auto& [name, value] : saved_)
    SetEnv(name, value);
}

void TStandInScope::FailAfter(int calls, int code) {
  // The library is loaded already by the binding; this finds the same copy.
  std::string path = Home() + "/lib/libclntsh.so";
  // RTLD_NOLOAD finds the library only if it is already loaded and adds a reference, which the
  // dlclose below gives back.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) throw std::runtime_error("the stand-in client library is not loaded");
  using TFailAfter = void (*)(int, int);
  auto failAfter = reinterpret_cast<TFailAfter>(dlsym(library, "CalvoraStandInFailAfter"));
  // The stand-in counts the calls that pass before the failing one.
  if (failAfter) failAfter(calls > 0 ? calls - 1 : 0, code);
  dlclose(library);
  if (!failAfter) throw std::runtime_error("CalvoraStandInFailAfter is not exported");
}

}  // namespace calvora::testing
