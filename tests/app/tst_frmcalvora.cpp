/*
 * Drives the main window TFrmCalvora through QtTest with clicks and keys, checking its layout,
 * dialogs, loading, merging and saving. Each test builds a Fixture that gives the form a faulty
 * file system and scripted dialogs, and that collects error messages instead of showing them. A
 * file is chosen by queueing an answer and clicking the matching button, so the dialog the click
 * opens takes that answer. Esegui loads the chosen files into their panes and merges them into
 * MFileMerge, and BtSalva writes MFileMerge out.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <deque>

#include "app/FrmCalvora.h"
#include "controls/VkEdit.h"
#include "testing/FaultyFileSystem.h"
#include "testing/TempDir.h"

using namespace calvora;

namespace {

// Answers the file dialogs in place of the user, in order.
class ScriptedDialogs : public FileDialogRunner {
 public:
  std::deque<QString> answers;  // a null text cancels
  std::vector<FileDialogSettings> shown;
  std::vector<QString> startNames;

  std::optional<QString> Run(QWidget*, const FileDialogSettings& settings,
                             const QString& startName) override {
    // Settings and the start name are recorded for every dialog, cancelled ones included, so tests
    // can check what each would have shown.
    shown.push_back(settings);
    startNames.push_back(startName);
    // An empty queue also answers as a cancel, so a click with nothing queued still gets a dialog
    // that returns no file.
    if (answers.empty()) return std::nullopt;
    const QString answer = answers.front();
    answers.pop_front();
    if (answer.isNull()) return std::nullopt;
    return answer;
  }
};

QString Native(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

std::vector<std::string> Lines(const LineList& list) {
  return list.Lines();
}

}  // namespace

class TestFrmCalvora : public QObject {
  Q_OBJECT

  struct Fixture {
    testing::TempDir dir;
    testing::FaultyFileSystem fs;
    ScriptedDialogs dialogs;
    // Declared after fs and dialogs, the form is built after them and destroyed before them, as
    // members are, so its references to both stay valid.
    TFrmCalvora form{fs, dialogs};
    QStringList errors;
    Fixture() {
      // The message hook appends to errors, so tests compare exact texts, and an empty list means
      // nothing was reported.
      form.SetErrorDisplay([this](const QString& message) { errors << message; });
    }
    void ChooseVantor(const QString& answer) {
      dialogs.answers.push_back(answer);
      QTest::mouseClick(form.BtnSelFileVantor, Qt::LeftButton);
    }
    void ChooseQuelda(const QString& answer) {
      dialogs.answers.push_back(answer);
      QTest::mouseClick(form.BtnSelFileQuelda, Qt::LeftButton);
    }
  };

 private slots:
  void layoutAsDesigned() {
    Fixture f;
    TFrmCalvora& form = f.form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Calvora - Utilità di accodamento file 770"));
    QCOMPARE(form.size(), QSize(643, 230));
    // Equal minimum and maximum sizes fix the window at 643 by 230.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.pos(), QPoint(192, 107));
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(form.PContainer->geometry(), QRect(0, 0, 554, 230));
    QCOMPARE(form.PPulsanti->geometry(), QRect(554, 0, 89, 230));
    QCOMPARE(form.EdtDesPathVantor->geometry(), QRect(19, 153, 495, 21));
    QCOMPARE(form.EdtDesPathQuelda->geometry(), QRect(19, 197, 495, 21));
    QCOMPARE(form.BtEsegui->geometry(), QRect(5, 72, 81, 25));
    QCOMPARE(form.BtEsegui->text(), QStringLiteral("Esegui"));
    QCOMPARE(form.BtSalva->text(), QStringLiteral("Salva Risultato"));
    QCOMPARE(form.BtEsci->text(), QStringLiteral("Esci"));
    QVERIFY(form.BtEsegui->isDefault());
    QVERIFY(!form.BtSalva->isEnabled());
    for (QLineEdit* field : {form.EdtDesPathVantor, form.EdtDesPathQuelda}) {
      QVERIFY(field->isReadOnly());
      QVERIFY(field->text().isEmpty());
      // The read-only path fields take no Tab focus, which is why Tab cycles only through the
      // buttons.
      QVERIFY(!(field->focusPolicy() & Qt::TabFocus));
      QCOMPARE(field->font().pixelSize(), 11);
      QVERIFY(field->font().bold());
    }
    QCOMPARE(form.lMsgArea->font().pixelSize(), 27);
    // Each pane starts with one line that holds its own name; these lines are what Esegui merges
    // before any file is chosen.
    QCOMPARE(Lines(form.MFileVantor), std::vector<std::string>{"MFileVantor"});
    QCOMPARE(Lines(form.MFileQuelda), std::vector<std::string>{"MFileQuelda"});
    QCOMPARE(Lines(form.MFileMerge), std::vector<std::string>{"MFileMerge"});
  }

  // The captions were laid out for "MS Sans Serif"; in the font at hand
  // each button still shows its whole caption, inside its panel.
  void buttonCaptionsFitTheirButtons() {
    Fixture f;
    for (QPushButton* button : {f.form.BtEsci, f.form.BtEsegui, f.form.BtSalva}) {
      // A width of at least sizeHint().width() means the whole caption fits in the current font.
      QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
      QVERIFY(button->width() >= 81);
      QVERIFY(f.form.PPulsanti->contentsRect().contains(button->geometry()));
    }
  }

  void tabOrderFollowsTheLayout() {
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.form.BtnSelFileVantor->setFocus();
    std::vector<QWidget*> order{f.form.BtnSelFileVantor};
    // Five Tabs over four focusable buttons wrap round once, so the last two entries repeat the
    // first two.
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order.push_back(QApplication::focusWidget());
    }
    const std::vector<QWidget*> expected{f.form.BtnSelFileVantor, f.form.BtnSelFileQuelda,
                                         f.form.BtEsegui,         f.form.BtEsci,
                                         f.form.BtnSelFileVantor, f.form.BtnSelFileQuelda};
    QCOMPARE(order, expected);  // BtSalva is disabled, so not reached
  }

  void dialogsCarryTheirSettings() {
    Fixture f;
    f.ChooseVantor(QString());
    f.ChooseQuelda(QString());
    // Both open dialogs are cancelled, and Salva is enabled by hand so its dialog is reached
    // without a merge.
    f.form.BtSalva->setEnabled(true);
    QTest::mouseClick(f.form.BtSalva, Qt::LeftButton);
    QCOMPARE(f.dialogs.shown.size(), size_t(3));
    QCOMPARE(f.dialogs.shown[0].title, QStringLiteral("Apertura file 770 di Vantor"));
    QCOMPARE(f.dialogs.shown[1].title, QStringLiteral("Apertura file 770 di Quelda"));
    QCOMPARE(f.dialogs.shown[2].title, QStringLiteral("Salva file Completo 770"));
    QCOMPARE(f.dialogs.shown[0].filter, QStringLiteral("File testo (*.txt)|*.TXT"));
    QCOMPARE(f.dialogs.shown[2].filter, QStringLiteral("File di testo (*.txt)|*.TXT"));
    // The open dialogs start at 770.txt until a file is chosen, and the save dialog starts at
    // 770Completo.
    QCOMPARE(f.dialogs.startNames, (std::vector<QString>{"770.txt", "770.txt", "770Completo"}));
    // QtNameFilters turns the "text|pattern" filter into a Qt filter by putting the pattern in
    // brackets after the text.
    QCOMPARE(QtNameFilters(f.dialogs.shown[0].filter),
             QStringList{QStringLiteral("File testo (*.txt) (*.TXT)")});
  }

  void pathFieldsAreEditsWithEveryCheckOff() {
    Fixture f;
    for (TVkEdit* field : {f.form.EdtDesPathVantor, f.form.EdtDesPathQuelda}) {
      QVERIFY(field->isReadOnly());
      QCOMPARE(field->MaxLength(), 100);
      QVERIFY(!field->Mandatory());
      QVERIFY(!field->ValidateOnChange());
      QVERIFY(!field->ValidateOnExit());
      QVERIFY(!field->EnabledValidation());
      QVERIFY(!field->IsInsert());
      QVERIFY(!field->Filtered());
      QVERIFY(!field->MultiLanguage());
      QCOMPARE(field->DataSource(), nullptr);
      QCOMPARE(field->LookupSource(), nullptr);
      QCOMPARE(field->Color(), kColorNormal);
      QCOMPARE(field->palette().color(QPalette::Text), QColor(0x00, 0x00, 0x80));
    }
  }

  void longPathWithAnyCharacterIsShownWholeAndLoaded() {
    Fixture f;
    // Longer than the fields' 100 characters, and outside Windows-1252.
    const std::string name = std::string(110, 'n') + "-\xCF\x80\xE2\x82\xAC\xE6\x96\x87.txt";
    const auto vantor = f.dir.Write(name, "A1\r\nZ1\r\n");
    const QString path = QString::fromStdString(vantor.string());
    f.ChooseVantor(path);
    // The whole path shows although it is longer than the 100 characters of MaxLength, so that
    // limit does not cut text the form sets, and the file then loads by its full name.
    QCOMPARE(f.form.EdtDesPathVantor->text(), path);
    QCOMPARE(f.form.EdtDesPathVantor->Color(), kColorNormal);
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    QCOMPARE(Lines(f.form.MFileVantor), (std::vector<std::string>{"A1", "Z1"}));
    QVERIFY(f.errors.isEmpty());
  }

  void cancelPutsTheRememberedName() {
    Fixture f;
    f.ChooseVantor(QString());
    // A cancel before any choice puts the start name 770.txt in the field; after a choice, a
    // cancel keeps that choice, and the next dialog starts from it.
    QCOMPARE(f.form.EdtDesPathVantor->text(), QStringLiteral("770.txt"));
    f.ChooseVantor(QStringLiteral("/data/vantor.txt"));
    QCOMPARE(f.form.EdtDesPathVantor->text(), QStringLiteral("/data/vantor.txt"));
    f.ChooseVantor(QString());
    QCOMPARE(f.form.EdtDesPathVantor->text(), QStringLiteral("/data/vantor.txt"));
    QCOMPARE(f.dialogs.startNames.back(), QStringLiteral("/data/vantor.txt"));
    QVERIFY(f.form.EdtDesPathQuelda->text().isEmpty());
  }

  void defaultExtensionIsAdded() {
    Fixture f;
    f.ChooseQuelda(QStringLiteral("/data/quelda"));
    // A name with no extension gets .SQL appended; a name with its own extension keeps it.
    QCOMPARE(f.form.EdtDesPathQuelda->text(), QStringLiteral("/data/quelda.SQL"));
    f.ChooseQuelda(QStringLiteral("/data/quelda.dat"));
    QCOMPARE(f.form.EdtDesPathQuelda->text(), QStringLiteral("/data/quelda.dat"));
  }

  void eseguiBeforeAnyFileMergesTheInitialLines() {
    Fixture f;
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    // With no file chosen, the panes' own name lines are merged: MFileVantor becomes the tail and
    // the 11-byte MFileQuelda lends it nothing.
    QCOMPARE(Lines(f.form.MFileMerge), std::vector<std::string>{"MFileVantorA"});
    QVERIFY(f.form.BtSalva->isEnabled());
    QVERIFY(f.errors.isEmpty());
  }

  void eseguiLoadsTrimmedPathsAndReloads() {
    Fixture f;
    const auto vantor = f.dir.Write("v.txt", "A1\r\nI1\r\nZ1\r\n");
    const auto quelda = f.dir.Write("q.txt", "H2\r\nZ2\r\n");
    // The blanks and tab around the chosen path are trimmed before the file is opened.
    f.ChooseVantor(QStringLiteral("  ") + Native(vantor) + QStringLiteral("\t"));
    f.ChooseQuelda(Native(quelda));
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    QCOMPARE(Lines(f.form.MFileMerge), (std::vector<std::string>{"A1", "H2", "I1", "Z1A"}));
    // The second press reads the files again.
    f.dir.Write("v.txt", "B1\r\nZ1\r\n");
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    QCOMPARE(Lines(f.form.MFileMerge), (std::vector<std::string>{"B1", "H2", "Z1A"}));
  }

  void missingFileKeepsThePane() {
    Fixture f;
    const auto vantor = f.dir.Write("v.txt", "A1\r\nZ1\r\n");
    f.ChooseVantor(Native(vantor));
    f.ChooseQuelda(Native(f.dir / "missing.txt"));
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    // A missing file is skipped without an error, and its pane keeps what it held.
    QCOMPARE(Lines(f.form.MFileQuelda), std::vector<std::string>{"MFileQuelda"});
    std::filesystem::remove(vantor);
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    QCOMPARE(Lines(f.form.MFileVantor), (std::vector<std::string>{"A1", "Z1"}));
    // After v.txt is removed, the Vantor pane keeps the lines it last loaded, and those are
    // merged.
    QCOMPARE(Lines(f.form.MFileMerge), (std::vector<std::string>{"A1", "Z1A"}));
    QVERIFY(f.errors.isEmpty());
  }

  void unreadableFileShowsCannotOpen() {
    Fixture f;
    const auto vantor = f.dir.Write("v.txt", "A1\r\n");
    f.ChooseVantor(Native(vantor));
    // Unlike a missing file, a failed read reports Cannot open file with the path, leaves Salva
    // disabled and leaves the merge pane as it was.
    f.fs.failRead = true;
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    QCOMPARE(f.errors, QStringList{QStringLiteral("Cannot open file ") + Native(vantor)});
    QVERIFY(!f.form.BtSalva->isEnabled());
    QCOMPARE(Lines(f.form.MFileMerge), std::vector<std::string>{"MFileMerge"});
  }

  void saveWritesCrLfAndCancelWritesNothing() {
    Fixture f;
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    const auto out = f.dir / "result.txt";
    f.dialogs.answers.push_back(Native(out));
    QTest::mouseClick(f.form.BtSalva, Qt::LeftButton);
    // The merge of the initial panes is the one line MFileVantorA, saved with CR LF after it.
    QCOMPARE(testing::TempDir::Read(out), std::string("MFileVantorA\r\n"));

    std::filesystem::remove(out);
    // createdFiles counts the files the faulty file system created; if it is unchanged after a
    // cancelled save, nothing was created.
    const size_t created = f.fs.createdFiles;
    f.dialogs.answers.push_back(QString());
    QTest::mouseClick(f.form.BtSalva, Qt::LeftButton);
    QVERIFY(!std::filesystem::exists(out));
    QCOMPARE(f.fs.createdFiles, created);
    QVERIFY(f.errors.isEmpty());
  }

  void saveReplacesAndAddsExtension() {
    Fixture f;
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    const auto out = f.dir.Write("result.TXT", "old");
    // Given result with no extension, the save writes result.TXT and replaces its old text.
    f.dialogs.answers.push_back(Native(f.dir / "result"));
    QTest::mouseClick(f.form.BtSalva, Qt::LeftButton);
    QCOMPARE(testing::TempDir::Read(out), std::string("MFileVantorA\r\n"));
  }

  void uncreatableResultShowsCannotCreate() {
    Fixture f;
    QTest::mouseClick(f.form.BtEsegui, Qt::LeftButton);
    const auto out = f.dir / "missing-folder" / "result.txt";
    f.dialogs.answers.push_back(Native(out));
    QTest::mouseClick(f.form.BtSalva, Qt::LeftButton);
    QCOMPARE(f.errors, QStringList{QStringLiteral("Cannot create file ") + Native(out)});
    // After a failed save Salva stays enabled, so the save can be tried again.
    QVERIFY(f.form.BtSalva->isEnabled());
  }

  void esciClosesButEscapeDoesNot() {
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QTest::keyClick(&f.form, Qt::Key_Escape);
    QVERIFY(f.form.isVisible());
    QTest::mouseClick(f.form.BtEsci, Qt::LeftButton);
    QVERIFY(!f.form.isVisible());
  }

  void enterPressesEsegui() {
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    f.form.activateWindow();
    f.form.EdtDesPathVantor->setFocus();
    // Return in a read-only path field reaches the default button Esegui; Salva becoming enabled
    // shows that a merge ran.
    QTest::keyClick(f.form.EdtDesPathVantor, Qt::Key_Return);
    QVERIFY(f.form.BtSalva->isEnabled());
  }
};

// QTEST_MAIN supplies main with a QApplication, and the moc include is needed because the Q_OBJECT
// test class is declared in this source file.
QTEST_MAIN(TestFrmCalvora)
#include "tst_frmcalvora.moc"
