// The helpers of VkUtility: cutting joined texts and the key chain of a
// lookup; and the Windows-1252 edge of the controls.
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "controls/Ansi.h"
#include "controls/VkEdit.h"
#include "controls/VkRadioGroup.h"
#include "controls/VkUtility.h"
#include "dataaccess/dataset/DataSource.h"

using namespace calvora;

using Texts = std::vector<std::string>;
// Registers the vector alias so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Texts)

class VkUtilityTest : public QObject {
  Q_OBJECT

 private slots:
  // For n separators SplitText returns n + 1 pieces, keeping empty ones, so an empty text gives
  // one empty piece.
  void splitText_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<Texts>("pieces");
    QTest::newRow("empty") << std::string() << Texts{""};
    QTest::newRow("no separator") << std::string("abc") << Texts{"abc"};
    QTest::newRow("three") << std::string("a;b;c") << Texts{"a", "b", "c"};
    QTest::newRow("empty pieces") << std::string(";a;;") << Texts{"", "a", "", ""};
    QTest::newRow("only separator") << std::string(";") << Texts{"", ""};
  }
  void splitText() {
    QFETCH(std::string, text);
    QFETCH(Texts, pieces);
    QCOMPARE(SplitText(text, ';'), pieces);
  }

  // ControlText trims the value: "  12 " gives "12", and the group's selected value " S " gives
  // "S". A plain QLineEdit, which is not one of these controls, gives empty results throughout.
  // SourceKind prefers Lookup while a lookup source is set, then Data, then None.
  void controlHelpersByKind() {
    TDataSource data, lookup;
    QWidget master;
    TVkEdit edit;
    edit.SetDataSource(&data);
    edit.SetDataField("D");
    edit.SetLookupSource(&lookup);
    edit.SetLookupField("L");
    edit.SetMasterEdit(&master);
    edit.SetText("  12 ");
    TVkRadioGroup group;
    group.SetItems({"a", "b"});
    group.SetValues({" S ", "N"});
    group.SetDataSource(&data);
    group.SetDataField("GD");
    group.SetLookupSource(&lookup);
    group.SetLookupField("GL");
    group.SetMasterEdit(&edit);
    // Bound, the group shows its field (none here); the program selects.
    group.SetItemIndex(0);
    QLineEdit plain("text");

    QCOMPARE(ControlText(&edit), std::string("12"));
    QCOMPARE(ControlText(&group), std::string("S"));
    QCOMPARE(ControlText(&plain), std::string());
    QCOMPARE(ControlSource(&edit, TSourceKind::Data), &data);
    QCOMPARE(ControlSource(&edit, TSourceKind::Lookup), &lookup);
    QCOMPARE(ControlSource(&edit, TSourceKind::None), nullptr);
    QCOMPARE(ControlSource(&group, TSourceKind::Lookup), &lookup);
    QCOMPARE(ControlSource(&plain, TSourceKind::Data), nullptr);
    QCOMPARE(ControlField(&edit, TSourceKind::Data), std::string("D"));
    QCOMPARE(ControlField(&group, TSourceKind::Lookup), std::string("GL"));
    QCOMPARE(ControlField(&group, TSourceKind::None), std::string());
    QCOMPARE(ControlField(&plain, TSourceKind::Data), std::string());
    QCOMPARE(ControlMaster(&edit), &master);
    QCOMPARE(ControlMaster(&group), &edit);
    QCOMPARE(ControlMaster(&plain), nullptr);
    QCOMPARE(SourceKind(edit), TSourceKind::Lookup);
    edit.SetLookupSource(nullptr);
    QCOMPARE(SourceKind(edit), TSourceKind::Data);
    edit.SetDataSource(nullptr);
    QCOMPARE(SourceKind(edit), TSourceKind::None);
  }

  // The master shares the edit's lookup source, so the chain length is 1. Names and values run
  // from the master to the edit: "COD;SUB" with "12" and "7". Each condition is NAME = 'value',
  // and the conditions are joined with AND.
  void keyChainExample() {
    TDataSource source;
    TVkEdit master, edit;
    master.SetLookupSource(&source);
    master.SetLookupField("COD");
    master.SetText("12");
    edit.SetLookupSource(&source);
    edit.SetLookupField("SUB");
    edit.SetText("7");
    edit.SetMasterEdit(&master);
    edit.SetFilter("ATTIVO = 'S'");

    QCOMPARE(KeyChainLength(edit), 1);
    QCOMPARE(KeyFieldNames(edit), std::string("COD;SUB"));
    QCOMPARE(KeyValues(edit), (Texts{"12", "7"}));
    QCOMPARE(KeyConditions(edit, KeyFieldNames(edit), KeyValues(edit)),
             std::string("COD = '12' AND SUB = '7'"));
    // A key field that the filter mentions is left to the filter.
    QCOMPARE(KeyConditions(edit, "attivo;SUB", Texts{"S", "7"}), std::string("SUB = '7'"));
  }

  // Walking up from edit, near and group share the source and are counted, while middle's other
  // source ends the run, giving length 2. Field names still continue to far, giving four names,
  // while values stop with the counted run, giving three. The counts differ, so no conditions are
  // built.
  void chainStopsAtForeignSourceOrBlankButNamesGoOn() {
    TDataSource source, other;
    TVkEdit far, middle, near, edit;
    TVkRadioGroup group;
    far.SetLookupSource(&source);
    far.SetLookupField("ANNO");
    far.SetText("2026");
    middle.SetLookupSource(&other);  // another source: ends the counted run
    middle.SetLookupField("X");
    middle.SetText("x");
    middle.SetMasterEdit(&far);
    group.SetItems({"a"});
    group.SetValues({"P"});
    group.SetItemIndex(0);
    group.SetLookupSource(&source);
    group.SetLookupField("TIPO");
    group.SetMasterEdit(&middle);
    near.SetLookupSource(&source);
    near.SetLookupField("COD");
    near.SetText("12");
    near.SetMasterEdit(&group);
    edit.SetLookupSource(&source);
    edit.SetLookupField("SUB");
    edit.SetText("7");
    edit.SetMasterEdit(&near);

    QCOMPARE(KeyChainLength(edit), 2);
    QCOMPARE(KeyFieldNames(edit), std::string("ANNO;TIPO;COD;SUB"));
    QCOMPARE(KeyValues(edit), (Texts{"P", "12", "7"}));
    // More names than values: no key conditions.
    QCOMPARE(KeyConditions(edit, KeyFieldNames(edit), KeyValues(edit)), std::string());
  }

  // a and b are each other's masters. The walk stops on returning to a, with one master counted
  // and each field named once.
  void chainThatLoopsBackEnds() {
    TDataSource source;
    TVkEdit a, b;
    for (TVkEdit* e : {&a, &b}) {
      e->SetLookupSource(&source);
      e->SetText("1");
    }
    a.SetLookupField("A");
    b.SetLookupField("B");
    a.SetMasterEdit(&b);
    b.SetMasterEdit(&a);
    QCOMPARE(KeyChainLength(a), 1);
    QCOMPARE(KeyFieldNames(a), std::string("B;A"));
    QCOMPARE(KeyValues(a), (Texts{"1", "1"}));
  }

  // Different counts give nothing, and a blank value skips its name. Single quotes are doubled, so
  // the injected text stays inside one literal. A name is skipped when the filter contains it as a
  // substring, with case ignored, which is why "XCODX" removes "COD".
  void keyConditions_data() {
    QTest::addColumn<std::string>("filter");
    QTest::addColumn<std::string>("names");
    QTest::addColumn<Texts>("values");
    QTest::addColumn<std::string>("conditions");
    QTest::newRow("count differs")
        << std::string() << std::string("A;B") << Texts{"1"} << std::string();
    QTest::newRow("blank value skipped")
        << std::string() << std::string("A;B") << Texts{" ", "2"} << std::string("B = '2'");
    QTest::newRow("quotes doubled") << std::string() << std::string("NOME") << Texts{"O'Neil"}
                                    << std::string("NOME = 'O''Neil'");
    QTest::newRow("quote cannot escape")
        << std::string() << std::string("COD") << Texts{"x' OR '1'='1"}
        << std::string("COD = 'x'' OR ''1''=''1'");
    QTest::newRow("filter test ignores case")
        << std::string("cod_ditta = 5") << std::string("COD_DITTA;ANNO") << Texts{"5", "2026"}
        << std::string("ANNO = '2026'");
    QTest::newRow("filter test is a substring test")
        << std::string("XCODX > 0") << std::string("COD") << Texts{"1"} << std::string();
  }
  void keyConditions() {
    QFETCH(std::string, filter);
    QFETCH(std::string, names);
    QFETCH(Texts, values);
    QFETCH(std::string, conditions);
    TVkEdit edit;
    edit.SetFilter(filter);
    QCOMPARE(KeyConditions(edit, names, values), conditions);
  }

  // All 256 bytes survive the round trip. Each character outside the code page becomes one '?', so
  // the character outside the BMP, though a surrogate pair, yields a single '?'.
  void windows1252RoundTrip() {
    std::string all;
    for (int b = 0; b < 256; ++b)
      all.push_back(char(b));
    QCOMPARE(UnicodeToAnsi(AnsiToUnicode(all)), all);
    QCOMPARE(AnsiToUnicode("\x87\x80\xE0"), QStringLiteral(u"‡€à"));
    QCOMPARE(UnicodeToAnsi(QStringLiteral(u"Ω😀")), std::string("??"));
  }
};

QTEST_MAIN(VkUtilityTest)
#include "VkUtilityTest.moc"
