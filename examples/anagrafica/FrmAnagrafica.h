// "Anagrafica clienti": the customer form of the example, the control
// library and the data-access layer at work together.
//
// The customers (CLIENTI) are browsed and changed through a query whose
// update side writes back to the database: "Salva" posts (a new customer
// takes its ID from the sequence CLIENTI_SEQ), "Elimina" deletes, each
// change its own transaction. The province and the town are checked by
// lookup against one query of the places (PROVINCE joined with COMUNI): the
// province with the default check (a locate on that query, the found
// province's name in the label beside it), the town with the fast check
// (a fresh query, as its master's key PROVINCIA;CODICE and only towns still
// in use). Every line of the SQL monitor goes into the "Monitor SQL" pane.
//
// Errors of the buttons and of the controls go to the control library's
// error display; a refused save leaves the record being edited as it was.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace calvora {

class TDataSet;
class TDataSource;
class TOraQuery;
class TOraSession;
class TOraSQLMonitor;
class TVkEdit;
class TVkRadioGroup;

class TFrmAnagrafica : public QWidget {
 public:
  explicit TFrmAnagrafica(const std::string& connectString, QWidget* parent = nullptr);
  ~TFrmAnagrafica() override;

  // Connects and opens the customers. Raises the data-access layer's error.
  void Open();

  TOraQuery& Clienti() { return *clienti_; }

  // Asks before a customer is deleted; a message box unless replaced.
  std::function<bool(const QString& question)> Confirm;

  TVkEdit* EdtId;
  TVkEdit* EdtRagioneSociale;
  TVkEdit* EdtProvincia;
  QLabel* LblProvincia;  // the name of the province found
  TVkEdit* EdtComune;
  TVkEdit* EdtDescrizione;
  TVkRadioGroup* RgTipo;
  QPushButton* BtPrimo;
  QPushButton* BtPrecedente;
  QPushButton* BtSuccessivo;
  QPushButton* BtUltimo;
  QLabel* LblPosizione;
  QPushButton* BtNuovo;
  QPushButton* BtSalva;
  QPushButton* BtAnnulla;
  QPushButton* BtElimina;
  QLabel* LblStato;
  QPlainTextEdit* MMonitor;

 private:
  void BuildForm();
  QWidget* BuildMonitor();
  void BindControls();
  // Runs a button's step, showing its error; the buttons follow the state.
  void Run(const std::function<void()>& step);
  void Delete();
  // BeforePost: what the customer needs before it is sent.
  void CheckCustomer(TDataSet& dataSet);
  void ShowState();
  void AddMonitorLine(const std::string& text);

  TOraSession* session_;
  TOraSQLMonitor* monitor_;
  TOraQuery* clienti_;
  TOraQuery* luoghi_;
  TDataSource* srcClienti_;
  TDataSource* srcLuoghi_;
  QTimer* showState_;
};

}  // namespace calvora
