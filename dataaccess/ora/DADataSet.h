// TCustomDADataSet: a data set over one SQL statement: the SQL text with its
// macros and parameters, the statement that is really executed (composed
// from the text, FilterSQL and the master/detail link), the master/detail
// link itself, and the text operations on SELECT statements that a query
// of a particular server provides.
//
// The SQL text, the parameters and the macros live in an internal SQL
// object (TOraSQL); the command it drives is the query's own.
//
// GUI thread (the thread that owns the data set).
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "dataaccess/dataset/DataSource.h"
#include "dataaccess/dataset/MemDataSet.h"
#include "dataaccess/dataset/Params.h"
#include "dataaccess/sql/Macros.h"

namespace calvora {

class TOraSQL;
class TCustomDADataSet;

// The link of a detail data set to its master: told when the master moves
// or changes, so that the detail can follow.
class TDADetailDataLink : public TDataLink {
 public:
  explicit TDADetailDataLink(TCustomDADataSet& detail) : detail_(detail) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void RecordChanged(TField* field) override;

 private:
  TCustomDADataSet& detail_;
};

class TCustomDADataSet : public TMemDataSet {
  Q_OBJECT

 public:
  explicit TCustomDADataSet(QObject* owner = nullptr);
  ~TCustomDADataSet() override;

  // The statement as the user wrote it. Setting it closes the data set;
  // the parameters and macros follow the text (Params keep the values of
  // names still used).
  const std::string& SQL() const;
  void SetSQL(std::string text);
  TParams& Params();
  const TParams& Params() const;
  TParam& ParamByName(std::string_view name) { return Params().ParamByName(name); }
  TMacros& Macros();
  // Puts the macros' values into |text|.
  void ApplyMacros(std::string& text) const;
  bool ParamCheck() const;
  void SetParamCheck(bool on);
  bool Debug() const { return debug_; }
  void SetDebug(bool on) { debug_ = on; }

  // A condition added to the executed statement; stored trimmed. Setting
  // it reopens an open data set; when that fails the old condition is
  // put back and the error passed on.
  const std::string& FilterSQL() const { return filterSQL_; }
  void SetFilterSQL(std::string condition);
  // Adds |condition| to the SQL text itself (ReplaceSQLText).
  void AddCondition(const std::string& condition);
  // Sets SQL, keeping the text it replaces the first time.
  void ReplaceSQLText(const std::string& text);
  // The text before the first ReplaceSQLText, macros applied.
  std::string UnfilteredSQLText() const;
  // The statement that is prepared and executed.
  virtual std::string ComposedSQLText() const;

  // Master/detail: the detail's parameters named after master fields take
  // the master's values, and DetailFields = :MasterFields conditions are
  // added to the statement. Setting MasterSource to a source whose data set
  // is linked back to this one raises "Circular datalinks are not allowed".
  TDataSource* MasterSource() const { return masterLink_.DataSource(); }
  void SetMasterSource(TDataSource* source);
  const std::string& MasterFields() const { return masterFields_; }
  void SetMasterFields(std::string fields);
  const std::string& DetailFields() const { return detailFields_; }
  void SetDetailFields(std::string fields);

  // Opens a query; runs any other statement and leaves the data set
  // closed.
  virtual void Execute() = 0;
  void Prepare();
  void Unprepare();
  virtual bool Prepared() const = 0;

  // Text operations on SELECT statements of the server's dialect; empty
  // here.
  virtual std::string InsertCondition(const std::string& text, const std::string& condition) const;
  virtual std::string RemoveWhereClause(const std::string& text) const;
  virtual std::string ReplaceOrderClause(const std::string& text, const std::string& fields) const;
  virtual std::string ReadOrderClause(const std::string& text) const;
  // Field names in master/detail conditions; unchanged unless quoting is
  // on (it is off by default).
  virtual std::string QuoteName(const std::string& name) const { return name; }

 protected:
  friend class TDADetailDataLink;

  TOraSQL& SQLObject() { return *sqlObject_; }
  const TOraSQL& SQLObject() const { return *sqlObject_; }
  // The statement text changed (SQL, FilterSQL, macros, master/detail):
  // the command takes ComposedSQLText.
  virtual void RecomposeText() = 0;
  virtual void DoPrepare() = 0;
  virtual void DoUnprepare() = 0;
  // Master parameters: the parameters named after fields of the master
  // take its current values; true when a value changed.
  bool TakeMasterParams();
  // The master moved or changed.
  virtual void MasterChanged();
  bool HasMasterLink() const;
  bool preparedExplicitly_ = false;

 private:
  void MasterLinkChanged(const std::function<void()>& change);

  std::unique_ptr<TOraSQL> sqlObject_;
  std::string savedSQL_;
  bool sqlSaved_ = false;
  std::string filterSQL_;
  std::string masterFields_;
  std::string detailFields_;
  TDADetailDataLink masterLink_;
  bool debug_ = false;
};

}  // namespace calvora
