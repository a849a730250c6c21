// TVkEdit: the single-line edit of the control library, on Qt's line edit
// (whose input mask is the masked-edit base). It adds mandatory marking,
// lookup validation of its text, a caption label for the found record, and
// multi-language text: up to four texts held in one value, joined by the
// byte 0x87, edited in the four-language dialog.
//
// Text() and SetText() are the control's own text access, in Windows-1252
// bytes, for everything that exchanges values with data sets. Qt's text()
// and setText() are the base access to the displayed Unicode text; a
// program that handles file names or other non-data text uses those.
//
// With DataSource and DataField set the edit stands for that field (see
// controls/FieldDataLink.h): it shows the field's value at the current
// record (the whole joined value of a multi-language edit), and takes no
// input while the data set is closed or empty or the field cannot be
// changed. A change by the user (typing, pasting, the four-language
// dialog's "Applica") puts the data set into edit state through the
// source's AutoEdit; the value goes into the field when the edit is left
// (and when the dialog applies), and whenever the data set asks its
// controls before a post. Leaving the edit does not post: the record is
// posted by the program, or by a move to another record (a navigation in
// edit state posts). Escape drops a change not yet written and shows the
// field's value again.
//
// GUI thread only.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/FieldDataLink.h"
#include "controls/FocusEntry.h"
#include "dataaccess/dataset/DataSource.h"
#include "platform/Loading.h"

class QValidator;

namespace calvora {

class TVkEditInput;

// Platform colour values, 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor kColorNormal = 0xFFFFFF;          // white
constexpr TColor kColorMandatoryEmpty = 0xCFFFFF;  // pale yellow
constexpr TColor kColorLookupFailed = 0x9B9BFF;    // light red

QColor ToQColor(TColor color);

// Joins the language texts of a multi-language value (Windows-1252 double
// dagger); not a blank, so trimming keeps it.
constexpr char kLanguageSeparator = '\x87';

class TVkEdit : public QLineEdit, public TLoadable, public TEntryControl {
  Q_OBJECT
  // For data links and designers: the value as Text() has it, and Valid.
  Q_PROPERTY(std::string Text READ Text WRITE SetText NOTIFY valueChanged)
  Q_PROPERTY(bool Valid READ Valid NOTIFY validChanged)

 public:
  explicit TVkEdit(QWidget* parent = nullptr);
  ~TVkEdit() override;

  // Published properties, in the order in which a form assigns them.
  std::string Text() const;
  // Raises EControlError for a text with the language separator when the
  // edit holds one language's text (SingleLanguage).
  void SetText(std::string_view value);
  QLabel* ShowLabel() const { return showLabel_; }
  void SetShowLabel(QLabel* label) { showLabel_ = label; }
  const std::string& ShowField() const { return showField_; }
  void SetShowField(std::string field) { showField_ = std::move(field); }
  bool Mandatory() const { return mandatory_; }
  void SetMandatory(bool mandatory);
  TDataSource* DataSource() const { return dataLink_.DataSource(); }
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const { return dataLink_.FieldName(); }
  void SetDataField(std::string field);
  TDataSource* LookupSource() const { return lookupSource_; }
  void SetLookupSource(TDataSource* source);
  const std::string& LookupField() const { return lookupField_; }
  void SetLookupField(std::string field);
  bool ValidateOnChange() const { return validateOnChange_; }
  void SetValidateOnChange(bool on);
  bool ValidateOnExit() const { return validateOnExit_; }
  void SetValidateOnExit(bool on);
  // A TVkEdit or a TVkRadioGroup continues the key chain; any other widget
  // ends it. The edit itself or null clears the master.
  QWidget* MasterEdit() const { return masterEdit_; }
  void SetMasterEdit(QWidget* master);
  bool EnabledValidation() const { return enabledValidation_; }
  void SetEnabledValidation(bool on) { enabledValidation_ = on; }
  bool IsInsert() const { return isInsert_; }
  void SetIsInsert(bool on) { isInsert_ = on; }
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string filter) { filter_ = std::move(filter); }
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on) { filtered_ = on; }
  // True unless the edit is mandatory and its text is blank.
  bool NotNull() const;
  bool MultiLanguage() const { return multiLanguage_; }
  void SetMultiLanguage(bool on);
  // Four entries of a language code ("0" to "3") and a mandatory mark ("S"),
  // then the code of the language shown.
  const std::string& MultiLangSetting() const { return multiLangSetting_; }
  void SetMultiLangSetting(std::string setting);
  bool FastRevalidate() const { return fastRevalidate_; }
  void SetFastRevalidate(bool on) { fastRevalidate_ = on; }

  // Limits typing only: a text that the program sets is shown whole.
  // Unset (0), it is the size of the text field the edit stands for.
  int MaxLength() const;
  void SetMaxLength(int length) { maxLength_ = length; }

  // The edit holds the text of one language of a multi-language value (the
  // lines of the four-language dialog): the language separator cannot be
  // typed, pasted or set into it. A multi-language edit refuses it at input
  // too; a plain edit takes it as any other character.
  bool SingleLanguage() const { return singleLanguage_; }
  void SetSingleLanguage(bool on) { singleLanguage_ = on; }

  // A validator of the program's works together with MaxLength and the
  // refused separator; one set through QLineEdit is taken over at the next
  // user edit.
  void setValidator(const QValidator* validator);
  const QValidator* validator() const;
  // The read-only switch of the program (and of MultiLanguage); the edit is
  // also read-only while its field takes no input. isReadOnly() tells
  // whether it is, for either reason.
  void setReadOnly(bool on);

  // The link to the field the edit stands for.
  const TFieldDataLink& DataLink() const { return dataLink_; }

  // State.
  bool Valid() const { return valid_; }
  void SetValid(bool valid);  // for the lookup check
  bool HasKey() const { return hasKey_; }
  bool Dirty() const { return dirty_; }
  const std::string& EnterText() const { return enterText_; }
  // Null unless MultiLanguage is on.
  std::vector<std::string>* LanguageTexts() { return languageTexts_.get(); }
  const std::vector<std::string>* LanguageTexts() const { return languageTexts_.get(); }
  TColor Color() const { return color_; }

  // The text of the current language; the displayed text when the edit is
  // not multi-language.
  std::string CurrentLanguageText() const;
  // Shows the current language's text.
  void ShowCurrentLanguage();
  // Replaces the language texts of a multi-language edit (the dialog's
  // "Applica") and shows the current one; does nothing to another edit.
  // Raises EControlError, changing nothing, when a text holds the separator.
  void SetLanguageTexts(std::vector<std::string> texts);
  // Runs the lookup check, sets Valid and returns the outcome.
  bool ValidateLookup();
  // Marks the edit dirty when its text differs from EnterText; stays dirty.
  bool CheckDirty();

 signals:
  // The entry and exit events (see controls/FocusEntry.h); OnExit also
  // follows the four-language dialog.
  void OnEnter(calvora::TVkEdit* sender);
  void OnExit(calvora::TVkEdit* sender);
  // Text() or Valid changed, however it happened.
  void valueChanged();
  void validChanged(bool valid);

 protected:
  void Loaded() override;
  void DoEnter() override;
  void DoExit() override;
  void changeEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class TVkEditInput;

  void TextChange();
  void MarkMandatory(bool mandatory);
  void MarkByValue();
  void EnabledChange();
  void EnterLanguages();
  void Exit();
  void BaseExit();
  void SetColor(TColor color);
  void ColorByOutcome();
  void Display(std::string_view text);
  void Show(std::string_view shown, const std::string& valueBefore);
  // The data link's calls.
  void DataChange();
  void DataStateChange();
  void UpdateFieldValue();
  bool RefusesSeparator() const { return singleLanguage_ || multiLanguage_; }

  // Runs a change of state; when the outermost change is over, tells of a
  // new value or Valid.
  template <typename Body>
  void Changing(Body&& body);
  void Notify();

  QPointer<QLabel> showLabel_;
  std::string showField_;
  bool mandatory_ = false;
  QPointer<TDataSource> lookupSource_;
  std::string lookupField_;
  bool validateOnChange_ = false;
  bool validateOnExit_ = false;
  QPointer<QWidget> masterEdit_;
  bool enabledValidation_ = false;
  bool isInsert_ = false;
  std::string filter_;
  bool filtered_ = false;
  bool multiLanguage_ = false;
  std::string multiLangSetting_;
  bool fastRevalidate_ = false;
  int maxLength_ = 0;  // 0: no limit
  bool singleLanguage_ = false;

  bool valid_ = true;
  bool hasKey_ = false;
  bool dirty_ = false;
  std::string enterText_;
  std::unique_ptr<std::vector<std::string>> languageTexts_;
  TColor color_ = kColorNormal;
  TVkEditInput* input_;  // owned as a child
  TFieldDataLink dataLink_;
  bool ownReadOnly_ = false;
  bool dataReadOnly_ = false;
  bool inDialog_ = false;  // the four-language dialog is open over the edit

  int changing_ = 0;
  bool notifiedValid_ = true;
  std::string notifiedValue_;
};

}  // namespace calvora

// The type of the Text property, for QVariant and Qt's test data.
Q_DECLARE_METATYPE(std::string)
