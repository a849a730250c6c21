// Multi-language text of TVkEdit: the joined value that Text reads and
// writes, the displayed current language, and the setting.
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <string>
#include <vector>

#include "controls/Ansi.h"
#include "controls/ControlError.h"
#include "controls/VkEdit.h"

using namespace calvora;

namespace {

const std::string kSep(1, kLanguageSeparator);

std::string Join(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i)
    joined += (i ? kSep : "") + texts[i];
  return joined;
}

// Four language texts in entry-position order. The setting's ninth character picks one of these
// positions, so "Casa" is position 0 and "Maison" is position 3.
const std::string kFour = Join({"Casa", "Haus",
                                "C\xEB"
                                "sa",
                                "Maison"});

// An edit as a program sets it up at run time: switched on, then a setting.
void MakeMultiLanguage(TVkEdit& edit, const std::string& setting) {
  edit.SetMultiLanguage(true);
  edit.SetMultiLangSetting(setting);
}

// Turns the widget's displayed QString back into bytes, so expectations can be written as narrow
// literals with byte escapes.
std::string Shown(const TVkEdit& edit) {
  return UnicodeToAnsi(edit.text());
}

}  // namespace

class VkMultiLanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // Traces, with kFour: in "0S1N2N3N2" the ninth character is '2', which is entry position 2 and
  // so the third text. In "1N0N2N3N0" the code '0' sits at entry position 1, which gives "Haus". A
  // code that is not listed, or a setting too short to have a ninth character, falls back to the
  // first text. A position beyond the stored texts shows nothing.
  void currentLanguageIsTheEntryPositionOfCharacterNine_data() {
    QTest::addColumn<std::string>("setting");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("shown");
    QTest::newRow("Italian") << std::string("0S1N2N3N0") << kFour << std::string("Casa");
    QTest::newRow("Ladin") << std::string("0S1N2N3N2") << kFour
                           << std::string(
                                  "C\xEB"
                                  "sa");
    QTest::newRow("French") << std::string("0N1N2N3N3") << kFour << std::string("Maison");
    QTest::newRow("entries reordered") << std::string("1N0N2N3N0") << kFour << std::string("Haus");
    QTest::newRow("code not listed") << std::string("0N1N2N3N9") << kFour << std::string("Casa");
    QTest::newRow("two texts, third language")
        << std::string("0N1N2N3N2") << Join({"uno", "eins"}) << std::string();
    QTest::newRow("two texts, second language")
        << std::string("0N1N2N3N1") << Join({"uno", "eins"}) << std::string("eins");
    // Without a ninth character there is no current language.
    QTest::newRow("short setting") << std::string("0N1N") << kFour << std::string("Casa");
  }
  // Checks that the display and CurrentLanguageText agree, while Text keeps the whole joined
  // value.
  void currentLanguageIsTheEntryPositionOfCharacterNine() {
    QFETCH(std::string, setting);
    QFETCH(std::string, text);
    QFETCH(std::string, shown);
    TVkEdit edit;
    MakeMultiLanguage(edit, setting);
    edit.SetText(text);
    QCOMPARE(Shown(edit), shown);
    QCOMPARE(edit.CurrentLanguageText(), shown);
    QCOMPARE(edit.Text(), text);  // reads back joined
  }

  void changingTheCurrentLanguageChangesTheDisplay() {
    TVkEdit edit;
    MakeMultiLanguage(edit, "0S1N2N3N0");
    edit.SetText(kFour);
    // A different setting cuts the display again from the stored texts, without a new SetText.
    edit.SetMultiLangSetting("0S1N2N3N2");
    QCOMPARE(Shown(edit), std::string("C\xEB"
                                      "sa"));
  }

  // Reassigning an identical setting is a no-op, so text written past TVkEdit survives it.
  void assigningTheSameSettingDoesNotRefresh() {
    TVkEdit edit;
    MakeMultiLanguage(edit, "0S1N2N3N0");
    edit.SetText(kFour);
    // Calls the base QLineEdit directly, which changes only what is displayed.
    edit.QLineEdit::setText("typed over");
    edit.SetMultiLangSetting("0S1N2N3N0");
    QCOMPARE(Shown(edit), std::string("typed over"));
  }

  // A write without separators replaces only the shown language's text. The four stored texts are
  // untouched, so Text still returns kFour.
  void plainWriteChangesOnlyTheDisplay() {
    TVkEdit edit;
    MakeMultiLanguage(edit, "0S1N2N3N0");
    edit.SetText(kFour);
    edit.SetText("Casetta");
    QCOMPARE(Shown(edit), std::string("Casetta"));
    QCOMPARE(edit.Text(), kFour);
  }

  // A whitespace-only write clears the stored language texts, and Text reads back the blank
  // exactly as written.
  void blankWriteEmptiesTheTexts() {
    TVkEdit edit;
    MakeMultiLanguage(edit, "0S1N2N3N0");
    edit.SetText(kFour);
    edit.SetText("  ");
    QVERIFY(edit.LanguageTexts()->empty());
    QCOMPARE(edit.Text(), std::string("  "));
  }

  // The mandatory marking follows the value: normal while texts are stored, and the empty colour
  // and an invalid state once an empty string is written.
  void blankWriteMarksMandatoryEditAsEmpty() {
    TVkEdit edit;
    MakeMultiLanguage(edit, "0S1N2N3N0");
    edit.SetText(kFour);
    edit.SetMandatory(true);
    QCOMPARE(edit.Color(), kColorNormal);
    edit.SetText("");
    QCOMPARE(edit.Color(), kColorMandatoryEmpty);
    QVERIFY(!edit.Valid());
  }

  // Four empty pieces still count as a value. The joined value is three separators and NotNull
  // holds, even though the shown piece is empty. Setting mandatory again marks from that value, so
  // the edit stays normal and valid.
  void fourEmptyTextsFillAMandatoryEdit() {
    TVkEdit edit;
    MakeMultiLanguage(edit, "0S1N2N3N0");
    edit.SetMandatory(true);
    edit.SetText(Join({"", "", "", ""}));
    QCOMPARE(edit.Text(), std::string(3, kLanguageSeparator));
    QCOMPARE(Shown(edit), std::string());
    QVERIFY(edit.NotNull());
    edit.SetMandatory(true);
    QCOMPARE(edit.Color(), kColorNormal);
    QVERIFY(edit.Valid());
  }

  // The value changes while the shown language's text stays the same; the
  // marking must follow the value all the same.
  void writeThatKeepsTheDisplayStillMarks_data() {
    QTest::addColumn<std::string>("before");
    QTest::addColumn<std::string>("after");
    QTest::addColumn<bool>("filled");
    QTest::newRow("filled, German empty")
        << std::string() << Join({"Casa", "", "Cesa", "Maison"}) << true;
    QTest::newRow("four empty texts") << std::string() << Join({"", "", "", ""}) << true;
    QTest::newRow("emptied") << Join({"Casa", "", "", ""}) << std::string() << false;
  }
  void writeThatKeepsTheDisplayStillMarks() {
    QFETCH(std::string, before);
    QFETCH(std::string, after);
    QFETCH(bool, filled);
    TVkEdit edit;
    // Code '1' shows position 1, which is empty in every value used here. The display therefore
    // stays empty, and only the value can move the marking.
    MakeMultiLanguage(edit, "0S1N2N3N1");  // German shown
    edit.SetText(before);
    edit.SetMandatory(true);
    QCOMPARE(edit.Color(), filled ? kColorMandatoryEmpty : kColorNormal);
    edit.SetText(after);
    QCOMPARE(Shown(edit), std::string());
    QCOMPARE(edit.Text(), after);
    QCOMPARE(edit.Color(), filled ? kColorNormal : kColorMandatoryEmpty);
    QCOMPARE(edit.Valid(), filled);
  }

  // With no setting, a joined write keeps only its first piece: no texts are stored, and the other
  // three pieces are lost from Text too.
  void withoutSettingAJoinedTextShowsItsFirstPiece() {
    TVkEdit edit;
    edit.SetMultiLanguage(true);
    edit.SetText(kFour);
    QCOMPARE(Shown(edit), std::string("Casa"));
    QVERIFY(edit.LanguageTexts()->empty());
    QCOMPARE(edit.Text(), std::string("Casa"));
  }

  // Switching off drops the stored texts entirely, so LanguageTexts is null. Switching on again
  // starts from an empty list, not the old one.
  void switchingOffAndOnDiscardsTheTexts() {
    TVkEdit edit;
    MakeMultiLanguage(edit, "0S1N2N3N0");
    edit.SetText(kFour);
    edit.SetMultiLanguage(false);
    QCOMPARE(edit.LanguageTexts(), nullptr);
    QCOMPARE(edit.Text(), std::string("Casa"));  // the display is all that is left
    edit.SetMultiLanguage(true);
    QVERIFY(edit.LanguageTexts()->empty());
    QCOMPARE(edit.Text(), std::string("Casa"));
  }

  // A plain edit takes the separator as an ordinary character, both in Text and in the displayed
  // Unicode text.
  void plainEditKeepsSeparatorInItsText() {
    TVkEdit edit;
    edit.SetText(kFour);
    QCOMPARE(edit.Text(), kFour);
    QCOMPARE(edit.text(), QStringLiteral(u"Casa‡Haus‡Cësa‡Maison"));
  }

  // With a setting already present, switching on makes the edit read-only. Assigning a setting
  // afterwards, or switching off, leaves the read-only switch as it is.
  void readOnlyFollowsMultiLanguageAssignment() {
    TVkEdit runTime;
    runTime.SetMultiLangSetting("0S1N2N3N0");
    runTime.SetMultiLanguage(true);
    QVERIFY(runTime.isReadOnly());
    runTime.setReadOnly(false);
    runTime.SetMultiLangSetting("0S1N2N3N1");
    QVERIFY(!runTime.isReadOnly());  // the setting leaves the switch alone
    runTime.SetMultiLanguage(false);
    QVERIFY(!runTime.isReadOnly());
  }

  void loadedEditEndsEditableAndEmpty() {
    // A form stores the read-only switch and Text before MultiLanguage,
    // and MultiLanguage before MultiLangSetting.
    TVkEdit edit;
    {
      // The loading state lasts until this brace closes, and the checks below run after it ends.
      // The value is first displayed whole, then cut to the current language of an empty text
      // list, so the display ends empty. Read-only is not applied after loading.
      TLoadingScope loading{&edit};
      edit.setReadOnly(false);
      edit.SetText(kFour);
      edit.SetMultiLanguage(true);
      edit.SetMultiLangSetting("0S1N2N3N0");
    }
    QVERIFY(!edit.isReadOnly());
    QVERIFY(edit.LanguageTexts()->empty());
    QCOMPARE(Shown(edit), std::string());
  }

  // While a form loads there are no change notices; when it has loaded,
  // a mandatory edit shows what its value gives.
  void loadedMandatoryEditIsMarkedByItsValue_data() {
    // valueAfterSetting decides whether SetText comes before or after the setting inside the
    // loading scope, and filled is the outcome expected from that order.
    QTest::addColumn<bool>("valueAfterSetting");
    QTest::addColumn<bool>("filled");
    // Displayed whole, then cut to the empty current language.
    QTest::newRow("stored value, then the setting") << false << false;
    QTest::newRow("value set after the setting") << true << true;
  }
  void loadedMandatoryEditIsMarkedByItsValue() {
    QFETCH(bool, valueAfterSetting);
    QFETCH(bool, filled);
    TVkEdit edit;
    {
      TLoadingScope loading{&edit};
      if (!valueAfterSetting) edit.SetText(kFour);
      edit.SetMandatory(true);
      edit.SetMultiLanguage(true);
      edit.SetMultiLangSetting("0S1N2N3N0");
      if (valueAfterSetting) edit.SetText(kFour);
    }
    // Stored before the setting, the joined value is lost; written after it, the value is kept
    // whole and the edit is valid.
    QCOMPARE(edit.Text(), filled ? kFour : std::string());
    QCOMPARE(edit.Color(), filled ? kColorNormal : kColorMandatoryEmpty);
    QCOMPARE(edit.Valid(), filled);
  }

  // One language's text with the separator in it would come back as two
  // languages.
  void separatorAtInput_data() {
    // Kind 0 is a plain edit, 1 a multi-language edit, and 2 a single-language edit. When the
    // separator is refused, only that character is dropped, and the 'a' and 'b' around it still
    // arrive.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("result");
    const QString refused = QStringLiteral("ab");
    const QString taken = QStringLiteral(u"a‡b");
    QTest::newRow("plain edit, typed") << 0 << false << taken;
    QTest::newRow("plain edit, pasted") << 0 << true << taken;
    QTest::newRow("multi-language edit, typed") << 1 << false << refused;
    QTest::newRow("multi-language edit, pasted") << 1 << true << refused;
    QTest::newRow("one language's text, typed") << 2 << false << refused;
    QTest::newRow("one language's text, pasted") << 2 << true << refused;
  }
  void separatorAtInput() {
    QFETCH(int, kind);
    QFETCH(bool, paste);
    QFETCH(QString, result);
    TVkEdit edit;
    // Without a setting, switching on leaves the edit editable, so keys still reach it.
    if (kind == 1) edit.SetMultiLanguage(true);  // no setting: editable
    if (kind == 2) edit.SetSingleLanguage(true);
    QTest::keyClick(&edit, Qt::Key_A);
    if (paste) {
      // Pasting goes through the system clipboard and Ctrl+V. Typing sends a key event whose only
      // payload is the separator as text, with Key_unknown as the key.
      QApplication::clipboard()->setText(QStringLiteral(u"‡"));
      QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    } else {
      QTest::sendKeyEvent(QTest::Press, &edit, Qt::Key_unknown, QStringLiteral(u"‡"), {});
    }
    QTest::keyClick(&edit, Qt::Key_B);
    QCOMPARE(edit.text(), result);
  }

  // SetText on a single-language edit throws EControlError when the value contains the separator,
  // and keeps the previous text. SetLanguageTexts throws the same way when one piece contains the
  // separator, and keeps the stored value.
  void oneLanguagesTextRefusesTheSeparatorWithAnError() {
    TVkEdit line;
    line.SetSingleLanguage(true);
    line.SetText("Haus");
    std::string message;
    try {
      line.SetText(kFour);
    } catch (const EControlError& e) {
      message = e.Message();
    }
    // The message is compared byte for byte in the bytes the control raises.
    QCOMPARE(message, std::string("Il testo di una lingua non pu\xF2 contenere il carattere \x87, "
                                  "che separa le lingue"));
    QCOMPARE(line.Text(), std::string("Haus"));

    TVkEdit edit;
    MakeMultiLanguage(edit, "0S1N2N3N0");
    edit.SetText(kFour);
    QVERIFY_THROWS_EXCEPTION(EControlError, edit.SetLanguageTexts({"a", "b" + kSep + "c", "", ""}));
    QCOMPARE(edit.Text(), kFour);
  }
};

QTEST_MAIN(VkMultiLanguageTest)
#include "VkMultiLanguageTest.moc"
