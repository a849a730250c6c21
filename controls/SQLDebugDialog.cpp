/*
 * Builds the modal debug dialog of the SQL monitors and installs it as the process-wide hook. The
 * constructor converts the step, statement and parameter texts with AnsiToUnicode. It fills one
 * read-only grid row per parameter from MonitorParamsOf and lays out the fields above a default
 * "Continua" button that accepts. InstallSQLDebugDialog sets a hook that builds the dialog on the
 * stack and runs exec(), so the monitor's caller waits until the user closes it.
 */
#include "controls/SQLDebugDialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "controls/Ansi.h"
#include "dataaccess/ora/SQLMonitorText.h"

namespace calvora {

namespace {

// "NAME: CLASS", the class without its namespace.
QString ComponentText(const QObject* component) {
  if (!component) return QString();
  QString type = QString::fromLatin1(component->metaObject()->className());
  // lastIndexOf gives -1 when there is no colon, so mid(0) keeps the whole name; for a class
  // "ns::TQuery" it keeps "TQuery".
  type = type.mid(type.lastIndexOf(':') + 1);
  return component->objectName().isEmpty() ? type : component->objectName() + ": " + type;
}

}  // namespace

TSQLDebugDialog::TSQLDebugDialog(QObject* component, const std::string& sql,
                                 const std::string& step, const TParams* params, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Debug SQL");
  setModal(true);
  lblComponent_ = new QLabel(ComponentText(component), this);
  lblStep_ = new QLabel(AnsiToUnicode(step), this);
  memSQL_ = new QPlainTextEdit(AnsiToUnicode(sql), this);
  memSQL_->setReadOnly(true);

  const std::vector<TMonitorParam> listed = MonitorParamsOf(params);
  grdParams_ = new QTableWidget(static_cast<int>(listed.size()), 4, this);
  grdParams_->setHorizontalHeaderLabels({"Nome", "Tipo", "Direzione", "Valore"});
  grdParams_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdParams_->verticalHeader()->hide();
  grdParams_->horizontalHeader()->setStretchLastSection(true);
  for (int row = 0; row < static_cast<int>(listed.size()); ++row) {
    const TMonitorParam& p = listed[static_cast<size_t>(row)];
    const std::string cells[] = {p.name, ParamTypeText(p), ParamDirectionText(p.paramType),
                                 ParamValueText(p)};
    for (int column = 0; column < 4; ++column)
      grdParams_->setItem(row, column, new QTableWidgetItem(AnsiToUnicode(cells[column])));
  }

  btContinua_ = new QPushButton("Continua", this);
  btContinua_->setDefault(true);
  connect(btContinua_, &QPushButton::clicked, this, &QDialog::accept);

  auto* fields = new QFormLayout;
  fields->addRow("Componente:", lblComponent_);
  fields->addRow("Passo:", lblStep_);
  fields->addRow("Istruzione:", memSQL_);
  fields->addRow("Parametri:", grdParams_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(btContinua_, 0, Qt::AlignRight);
  resize(560, 420);
}

TSQLDebugHook InstallSQLDebugDialog() {
  return SetSQLDebugHook([](QObject* component, const std::string& sql, const std::string& step,
                            const TParams* params) {
    // qobject_cast fails for a plain QCoreApplication, so a program without widgets shows nothing.
    // A call from any thread other than the application's returns too, since widgets may only be
    // built on the GUI thread.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    TSQLDebugDialog dialog(component, sql, step, params, QApplication::activeWindow());
    dialog.exec();
  });
}

}  // namespace calvora
