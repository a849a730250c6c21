// Test support for the stand-in client library (testing/oci-sqlite): a
// database of it, and a scope that points the binding at the stand-in the
// way a user's installation is found (ORACLE_HOME), with the stand-in's own
// settings.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "testing/TempDir.h"

namespace calvora::testing {

// A SQLite file with the account table the stand-in logs on against.
class TStandInDatabase {
 public:
  explicit TStandInDatabase(const std::string& user = "SCOTT",
                            const std::string& password = "tiger");

  const std::string& Path() const { return path_; }
  // "USER/PASSWORD@PATH".
  std::string ConnectString() const { return user_ + "/" + password_ + "@" + path_; }
  // Runs statements directly on SQLite (set-up and checks behind the
  // library's back). Raises std::runtime_error on failure.
  void Exec(const std::string& sql) const;
  // The first column of the first row as text; "NULL" for a null, "" when
  // there is no row.
  std::string Value(const std::string& sql) const;

 private:
  TempDir dir_;
  std::string path_;
  std::string user_, password_;
};

// While it lives: ORACLE_HOME names the stand-in's installation in the
// build tree and the given environment variables are set; the client
// library is unloaded at both ends so that it is found and loaded afresh.
class TStandInScope {
 public:
  using TSettings = std::initializer_list<std::pair<const std::string, std::string>>;
  explicit TStandInScope(TSettings settings = {});
  ~TStandInScope();
  TStandInScope(const TStandInScope&) = delete;
  TStandInScope& operator=(const TStandInScope&) = delete;

  // The folder laid out like a client installation.
  static std::string Home();
  // The N-th server call from now fails with ORA-|code| (0 disarms).
  static void FailAfter(int calls, int code);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace calvora::testing
