// The gallery's "Archivio" page: a table of customers browsed with the
// data-aware controls of the library, over a query on a session.
//
// Without a connect string the page makes a stand-in database in a
// temporary folder (gone with the page) with the table CLIENTI; with one,
// the table must be there:
//
//   CLIENTI(ID NUMBER(9), NOME VARCHAR2(40), CITTA VARCHAR2(30),
//           DESCRIZIONE VARCHAR2(200) four languages, TIPO CHAR(1) F/S/E)
//
// The edits and the radio group write into the query's current record;
// "Conferma" and every move post it, "Annulla" drops it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace calvora {

class TDataSource;
class TOraQuery;
class TOraSession;
class TVkEdit;
class TVkRadioGroup;

namespace testing {
class TStandInDatabase;
}

class TFrmArchivio : public QWidget {
 public:
  // An empty |connectString| makes the stand-in database.
  explicit TFrmArchivio(const std::string& connectString, QWidget* parent = nullptr);
  ~TFrmArchivio() override;

  TVkEdit* EdtCodice;
  TVkEdit* EdtNome;
  TVkEdit* EdtCitta;
  TVkEdit* EdtDescrizione;
  TVkRadioGroup* RgTipo;
  QPushButton* BtPrimo;
  QPushButton* BtPrecedente;
  QPushButton* BtSuccessivo;
  QPushButton* BtUltimo;
  QPushButton* BtConferma;
  QPushButton* BtAnnulla;
  QLabel* LblRecord;
  QLabel* LblStato;
  QLabel* LblMemorizzato;
  QLabel* LblDatabase;

 private:
  void BuildForm();
  void Open(const std::string& connectString);
  // Runs a step of the query, showing its error.
  void Run(const std::function<void(TOraQuery& query)>& step);
  void ShowPosition();

  std::unique_ptr<testing::TStandInDatabase> standIn_;
  TOraSession* session_;
  TOraQuery* query_;
  TDataSource* source_;
  QTimer* showPosition_;
};

}  // namespace calvora
