// A form of a customer record for the tests of the data-aware controls: NOME
// (edit), DESCRIZIONE (multi-language edit, setting 0S1N2N3N0) and TIPO (radio
// group of the given items and values) bound to a source as a stored form
// loads them, and a plain line that takes the focus away.
#pragma once

#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/FrmDlgEdit.h"
#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "platform/Loading.h"
#include "tests/controls/ControlsTestSupport.h"

namespace calvora::testing {

struct TCustomerForm {
  TCustomerForm(TDataSource* source, const QStringList& items,
                const std::vector<std::string>& values)
      : window(std::make_unique<QWidget>()),
        nome(new TVkEdit(window.get())),
        descrizione(new TVkEdit(window.get())),
        tipo(new TVkRadioGroup(window.get())),
        other(new QLineEdit(window.get())) {
    window->setGeometry(100, 100, 520, 220);
    nome->setGeometry(10, 10, 200, 21);
    descrizione->setGeometry(10, 40, 300, 21);
    tipo->setGeometry(10, 70, 400, 60);
    other->setGeometry(10, 150, 100, 21);
    TLoadingScope loading{nome, descrizione, tipo};
    nome->SetDataSource(source);
    nome->SetDataField("NOME");
    descrizione->SetDataSource(source);
    descrizione->SetDataField("DESCRIZIONE");
    descrizione->SetMultiLanguage(true);
    descrizione->SetMultiLangSetting("0S1N2N3N0");
    tipo->SetItems(items);
    tipo->SetColumns(int(items.size()));
    tipo->SetValues(values);
    tipo->SetDataSource(source);
    tipo->SetDataField("TIPO");
  }

  // Enters the multi-language edit; |whileOpen| works the four-language
  // dialog if it opens, which is cancelled afterwards. Returns whether it
  // opened.
  bool EnterDescrizione(const std::function<void(TFormDlgEdit&)>& whileOpen = {}) {
    bool opened = false;
    QTimer timer;  // gone unfired when no dialog runs its event loop
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!FormDlgEdit()) return;
      opened = true;
      if (whileOpen) whileOpen(*FormDlgEdit());
      if (FormDlgEdit() && FormDlgEdit()->isVisible()) FormDlgEdit()->done(TFormDlgEdit::mrCancel);
    });
    timer.start(0);
    descrizione->setFocus(Qt::TabFocusReason);
    // Without a window manager the window gets its activation back from us.
    if (opened) ShowActive(*window);
    return opened;
  }

  std::unique_ptr<QWidget> window;
  TVkEdit* nome;
  TVkEdit* descrizione;
  TVkRadioGroup* tipo;
  QLineEdit* other;
};

}  // namespace calvora::testing
