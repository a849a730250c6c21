// The debug dialog of the SQL monitors, on its own and as the hook a
// monitor calls.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>

#include "controls/SQLDebugDialog.h"
#include "dataaccess/ora/OraSQL.h"

using namespace calvora;

namespace {

// Collects the text of each cell of one row, column by column. Every cell of the row must hold an
// item, or item() returns null.
QStringList Row(const QTableWidget& grid, int row) {
  QStringList cells;
  for (int column = 0; column < grid.columnCount(); ++column)
    cells << grid.item(row, column)->text();
  return cells;
}

}  // namespace

class SQLDebugDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void showsComponentStepStatementAndParameters() {
    TOraSQL sql;
    sql.setObjectName("SQL1");
    TParams params;
    // The parameters cover an IN integer, an OUT string with no value and an IN/OUT string whose
    // name and value use Windows-1252 bytes.
    params.Add("ID", ptInput).SetAsInteger(7);
    TParam& name = params.Add("NAME", ptOutput);
    name.SetDataType(ftString);
    params.Add("CITT\xC0", ptInputOutput).SetAsString("Forl\xEC");
    TSQLDebugDialog dialog(&sql, "UPDATE T SET NAME = :NAME\r\nWHERE ID = :ID", "Prepare", &params);
    QCOMPARE(dialog.windowTitle(), QString("Debug SQL"));
    QCOMPARE(dialog.LblComponent()->text(), QString("SQL1: TOraSQL"));
    QCOMPARE(dialog.LblStep()->text(), QString("Prepare"));
    // The statement's CRLF line break is shown as a single newline.
    QCOMPARE(dialog.MemSQL()->toPlainText(), QString("UPDATE T SET NAME = :NAME\nWHERE ID = :ID"));
    QCOMPARE(dialog.GrdParams()->rowCount(), 3);
    QCOMPARE(Row(*dialog.GrdParams(), 0), (QStringList{"ID", "INTEGER", "IN", "7"}));
    // The OUT string without a value shows as <NULL> with length 0. The IN/OUT row shows a length
    // of 5 and its value in quotes.
    QCOMPARE(Row(*dialog.GrdParams(), 1), (QStringList{"NAME", "VARCHAR[0]", "OUT", "<NULL>"}));
    // Windows-1252 texts read as the user wrote them.
    QCOMPARE(Row(*dialog.GrdParams(), 2), (QStringList{QString::fromUtf8("CITTÀ"), "VARCHAR[5]",
                                                       "IN/OUT", QString::fromUtf8("'Forlì'")}));
    QCOMPARE(dialog.BtContinua()->text(), QString("Continua"));

    // A dialog with no component and no parameters shows an empty component label and no rows.
    TSQLDebugDialog bare(nullptr, "SELECT 1 FROM dual", "Execute", nullptr);
    QCOMPARE(bare.LblComponent()->text(), QString());
    QCOMPARE(bare.GrdParams()->rowCount(), 0);
  }

  void monitorShowsTheInstalledDialogUntilContinua() {
    // The hook returned here is the one in place before, restored at the end with SetSQLDebugHook.
    TSQLDebugHook previous = InstallSQLDebugDialog();
    TOraSQLMonitor monitor;
    monitor.SetOptions(moDialog);
    monitor.SetActive(true);
    TOraSQL sql;
    sql.setObjectName("SQL1");
    QString shownComponent, shownStep, shownSQL;
    bool wasModal = false;
    // Looks for the dialog while the monitor's call waits in it.
    QTimer closer;
    int tries = 0;
    // NotifySQLMonitors blocks in the modal dialog, so a timer polls every 10 ms for the active
    // modal widget. It stops after 1000 tries, about ten seconds, or as soon as it has read the
    // dialog and clicked Continua.
    connect(&closer, &QTimer::timeout, [&] {
      if (++tries > 1000) closer.stop();
      auto* dialog = qobject_cast<TSQLDebugDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      closer.stop();
      wasModal = dialog->isModal() && dialog->isVisible();
      shownComponent = dialog->LblComponent()->text();
      shownStep = dialog->LblStep()->text();
      shownSQL = dialog->MemSQL()->toPlainText();
      QTest::mouseClick(dialog->BtContinua(), Qt::LeftButton);
    });
    closer.start(10);
    NotifySQLMonitors(
        [&](TSQLMonitorHook& m) { m.Execute(&sql, "DELETE FROM T", &sql.Params(), "", true); });
    QVERIFY(wasModal);
    QCOMPARE(shownComponent, QString("SQL1: TOraSQL"));
    QCOMPARE(shownStep, QString("Execute"));
    QCOMPARE(shownSQL, QString("DELETE FROM T"));
    // After Continua, no modal widget is left.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    SetSQLDebugHook(previous);
  }
};

QTEST_MAIN(SQLDebugDialogTest)
#include "SQLDebugDialogTest.moc"
