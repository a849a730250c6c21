#include "controls/VkEdit.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QValidator>
#include <cmath>

#include "controls/Ansi.h"
#include "controls/ControlError.h"
#include "controls/ErrorDisplay.h"
#include "controls/FrmDlgEdit.h"
#include "controls/VkLookup.h"
#include "controls/VkUtility.h"
#include "platform/Bytes.h"

namespace calvora {

QColor ToQColor(TColor color) {
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// What the user may put into the edit, checked while the user types,
// pastes or drops, never when the program sets the text:
// - MaxLength: a long path set by a window must be shown whole, and Qt's
//   own maximum length would cut both, so only growth past the limit is
//   refused;
// - the language separator, where it would split one text into two
//   languages;
// - and whatever a validator of the program's refuses. Qt holds one
//   validator per edit, so this one stays installed and asks the program's.
class TVkEditInput : public QValidator {
 public:
  explicit TVkEditInput(TVkEdit* edit) : QValidator(edit), edit_(edit) {}

  State validate(QString& input, int& pos) const override {
    if (userEdits_ > 0) {
      int limit = edit_->MaxLength();
      if (limit > 0 && input.size() > limit && input.size() > lengthBefore_) return Invalid;
      if (edit_->RefusesSeparator() && input.count(kSeparatorChar) > separatorsBefore_)
        return Invalid;
    }
    return own_ ? own_->validate(input, pos) : Acceptable;
  }
  void fixup(QString& input) const override {
    if (own_) own_->fixup(input);
  }

  const QValidator* Own() const { return own_; }
  void SetOwn(const QValidator* validator) { own_ = validator; }

  // Marks the span of a user edit; spans may nest.
  void Begin() {
    if (userEdits_++ > 0) return;
    // A validator set through QLineEdit took this one's place.
    if (const QValidator* installed = edit_->QLineEdit::validator(); installed != this) {
      own_ = installed;
      edit_->QLineEdit::setValidator(this);
    }
    const QString text = edit_->QLineEdit::text();
    lengthBefore_ = text.size();
    separatorsBefore_ = text.count(kSeparatorChar);
  }
  void End() {
    if (userEdits_ > 0) --userEdits_;
  }

  class Scope {
   public:
    explicit Scope(TVkEditInput* input) : input_(input) { input_->Begin(); }
    ~Scope() { input_->End(); }

   private:
    TVkEditInput* input_;
  };

 private:
  static constexpr QChar kSeparatorChar{0x2021};  // byte 0x87 shown

  TVkEdit* edit_;
  QPointer<const QValidator> own_;
  int userEdits_ = 0;
  qsizetype lengthBefore_ = 0;
  qsizetype separatorsBefore_ = 0;
};

template <typename Body>
void TVkEdit::Changing(Body&& body) {
  {
    struct Depth {
      explicit Depth(int& depth) : depth_(++depth) {}
      ~Depth() { --depth_; }
      int& depth_;
    } depth(changing_);
    body();
  }
  Notify();
}

void TVkEdit::Notify() {
  if (changing_ > 0) return;  // the outermost change tells
  if (valid_ != notifiedValid_) {
    notifiedValid_ = valid_;
    emit validChanged(valid_);
  }
  std::string value = Text();
  if (value != notifiedValue_) {
    notifiedValue_ = std::move(value);
    emit valueChanged();
  }
}

TVkEdit::TVkEdit(QWidget* parent)
    : QLineEdit(parent), input_(new TVkEditInput(this)), dataLink_(this) {
  QLineEdit::setValidator(input_);
  FollowEntries();
  connect(this, &QLineEdit::textChanged, this, [this] {
    GuardHandler(this, [&] { Changing([&] { TextChange(); }); });
    // A failed lookup leaves Valid alone, but the value has changed.
    GuardHandler(this, [&] { Notify(); });
  });
  // Qt tells of the user's changes only, never of setText.
  connect(this, &QLineEdit::textEdited, this,
          [this] { GuardHandler(this, [&] { dataLink_.UserChanged(); }); });
  dataLink_.onDataChange = [this] { DataChange(); };
  dataLink_.onStateChange = [this] { DataStateChange(); };
  dataLink_.onUpdateData = [this] { UpdateFieldValue(); };
  SetColor(kColorNormal);
  valid_ = ValidateLookup();
  notifiedValid_ = valid_;
}

TVkEdit::~TVkEdit() = default;

void TVkEdit::setValidator(const QValidator* validator) {
  input_->SetOwn(validator);
  QLineEdit::setValidator(input_);
}

const QValidator* TVkEdit::validator() const {
  const QValidator* installed = QLineEdit::validator();
  return installed == input_ ? input_->Own() : installed;
}

// ---- Text and multi-language text ----

std::string TVkEdit::Text() const {
  if (!languageTexts_ || languageTexts_->size() < 2) return UnicodeToAnsi(QLineEdit::text());
  if (multiLanguage_ && !multiLangSetting_.empty()) {
    std::string joined;
    for (size_t i = 0; i < languageTexts_->size(); ++i) {
      if (i > 0) joined += kLanguageSeparator;
      joined += (*languageTexts_)[i];
    }
    return joined;
  }
  return languageTexts_->front();
}

namespace {

void CheckLanguageText(std::string_view text) {
  if (text.find(kLanguageSeparator) != std::string_view::npos)
    throw EControlError(
        "Il testo di una lingua non pu\xF2 contenere il carattere \x87, che separa le lingue");
}

}  // namespace

void TVkEdit::SetText(std::string_view value) {
  if (singleLanguage_) CheckLanguageText(value);
  Changing([&] {
    const std::string valueBefore = Text();
    // A blank value empties the language texts before it is shown, so that
    // the change handling marks a mandatory edit by its new, empty content.
    if (languageTexts_ && IsBlank(value)) languageTexts_->clear();
    if (languageTexts_ && value.find(kLanguageSeparator) != std::string_view::npos) {
      std::vector<std::string> pieces = SplitText(value, kLanguageSeparator);
      if (multiLanguage_ && !multiLangSetting_.empty()) {
        *languageTexts_ = std::move(pieces);
        Show(CurrentLanguageText(), valueBefore);
      } else {
        Show(pieces.front(), valueBefore);
      }
    } else {
      Show(value, valueBefore);
    }
  });
}

void TVkEdit::SetLanguageTexts(std::vector<std::string> texts) {
  for (const std::string& text : texts)
    CheckLanguageText(text);
  if (!languageTexts_) return;
  const std::string valueBefore = Text();
  Changing([&] {
    *languageTexts_ = std::move(texts);
    Show(CurrentLanguageText(), valueBefore);
  });
  // The dialog's "Applica" is the user's edit, complete: the field takes it
  // at once, as at an exit. A refused value stays pending and is shown; the
  // dialog's cycle goes on.
  if (inDialog_ && Text() != valueBefore)
    GuardHandler(this, [&] {
      if (dataLink_.UserChanged()) dataLink_.UpdateRecord();
    });
}

void TVkEdit::ShowCurrentLanguage() {
  Changing([&] { Display(CurrentLanguageText()); });
}

void TVkEdit::Show(std::string_view shown, const std::string& valueBefore) {
  const QString shownBefore = QLineEdit::text();
  Display(shown);
  // The value can change while the shown language's text stays the same;
  // the edit gets no change notice then, so it runs the handling itself.
  if (QLineEdit::text() == shownBefore && Text() != valueBefore)
    GuardHandler(this, [&] { TextChange(); });
}

void TVkEdit::Display(std::string_view text) {
  QLineEdit::setText(AnsiToUnicode(text));
}

std::string TVkEdit::CurrentLanguageText() const {
  if (!multiLanguage_ || multiLangSetting_.empty()) return UnicodeToAnsi(QLineEdit::text());
  // The index is the place of the current language's entry in the setting.
  // A setting without its ninth character has no current language: the
  // first text is shown.
  long index = 0;
  if (multiLangSetting_.size() >= 9) {
    size_t at = std::string_view(multiLangSetting_).substr(0, 8).find(multiLangSetting_[8]);
    long position = at == std::string_view::npos ? 0 : long(at) + 1;
    index = std::lrint((position - 1) / 2.0);  // halves to the even neighbour
  }
  if (index < 0 || size_t(index) >= languageTexts_->size()) return {};
  return (*languageTexts_)[size_t(index)];
}

void TVkEdit::SetMultiLanguage(bool on) {
  Changing([&] {
    multiLanguage_ = on;
    setReadOnly(on && !multiLangSetting_.empty());
    if (on)
      languageTexts_ = std::make_unique<std::vector<std::string>>();
    else
      languageTexts_.reset();
  });
}

void TVkEdit::SetMultiLangSetting(std::string setting) {
  if (setting == multiLangSetting_) return;
  Changing([&] {
    multiLangSetting_ = std::move(setting);
    if (multiLanguage_) Display(CurrentLanguageText());
  });
}

// ---- Marking and binding ----

void TVkEdit::SetColor(TColor color) {
  color_ = color;
  QPalette pal = palette();
  pal.setColor(QPalette::Base, ToQColor(color));
  setPalette(pal);
}

void TVkEdit::ColorByOutcome() {
  SetColor(!isEnabled() || valid_ ? kColorNormal : kColorLookupFailed);
}

void TVkEdit::SetValid(bool valid) {
  valid_ = valid;
  Notify();
}

void TVkEdit::MarkMandatory(bool mandatory) {
  valid_ = true;
  if (isEnabled() && mandatory) {
    bool blank = IsBlank(Text());
    valid_ = !blank;
    SetColor(blank ? kColorMandatoryEmpty : kColorNormal);
  } else {
    SetColor(kColorNormal);
  }
  mandatory_ = mandatory;
}

void TVkEdit::SetMandatory(bool mandatory) {
  Changing([&] { MarkMandatory(mandatory); });
}

// The marking that the value gives without a lookup.
void TVkEdit::MarkByValue() {
  MarkMandatory(mandatory_);
  if (IsBlank(Text())) valid_ = !(hasKey_ || mandatory_);
}

bool TVkEdit::NotNull() const {
  return !mandatory_ || !IsBlank(Text());
}

void TVkEdit::SetDataSource(TDataSource* source) {
  if (!source) SetDataField({});
  dirty_ = true;
  dataLink_.SetDataSource(source);
}

void TVkEdit::SetLookupSource(TDataSource* source) {
  lookupSource_ = source;
  dirty_ = true;
}

void TVkEdit::SetDataField(std::string field) {
  hasKey_ = !field.empty();
  dataLink_.SetFieldName(std::move(field));
}

void TVkEdit::SetLookupField(std::string field) {
  lookupField_ = std::move(field);
  hasKey_ = !lookupField_.empty();
}

void TVkEdit::SetValidateOnChange(bool on) {
  validateOnChange_ = on;
  if (on) validateOnExit_ = false;
}

void TVkEdit::SetValidateOnExit(bool on) {
  validateOnExit_ = on;
  if (on) validateOnChange_ = false;
}

void TVkEdit::SetMasterEdit(QWidget* master) {
  masterEdit_ = master == this ? nullptr : master;
}

bool TVkEdit::ValidateLookup() {
  bool found = true;
  Changing([&] { found = calvora::ValidateLookup(*this); });
  return found;
}

bool TVkEdit::CheckDirty() {
  if (Text() != enterText_) dirty_ = true;
  return dirty_;
}

// ---- Notifications ----

void TVkEdit::TextChange() {
  // A form that is still loading has no window for this edit yet, and so
  // no change notices; Loaded marks the edit once its value is complete.
  if (Loading()) return;
  if (showLabel_) showLabel_->clear();
  if (hasKey_ && enabledValidation_ && validateOnChange_ && !IsBlank(Text())) {
    ValidateLookup();
    ColorByOutcome();
  } else {
    MarkByValue();
  }
}

// The lookup waits for the first change or exit: the data sets of a form
// that has just loaded are not open yet.
void TVkEdit::Loaded() {
  // The field is shown once every stored property is there (a
  // multi-language setting would show a value loaded before it as empty).
  dataLink_.Reset();
  Changing([&] { MarkByValue(); });
}

void TVkEdit::EnabledChange() {
  if (!isEnabled())
    SetColor(kColorNormal);
  else if (mandatory_)
    MarkMandatory(true);
  else
    SetColor(kColorNormal);
}

void TVkEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) Changing([&] { EnabledChange(); });
}

void TVkEdit::DoEnter() {
  emit OnEnter(this);
  enterText_ = Text();
  EnterLanguages();
}

void TVkEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  GuardHandler(this, [&] {
    enterText_ = Text();
    EnterLanguages();
  });
}

void TVkEdit::EnterLanguages() {
  if (!isEnabled() || !multiLanguage_ || multiLangSetting_.empty()) return;
  // A field that takes no input has nothing to edit in the dialog.
  if (dataReadOnly_) return;
  QPointer<TVkEdit> self(this);
  struct Open {
    Open(QPointer<TVkEdit>& edit) : edit_(edit) { edit_->inDialog_ = true; }
    ~Open() {
      if (edit_) edit_->inDialog_ = false;
    }
    QPointer<TVkEdit>& edit_;
  } open(self);
  EditLanguages(*this);
  if (self) ShowCurrentLanguage();
}

void TVkEdit::DoExit() {
  // The field takes the value first, so that the exit event sees it there;
  // a refused value stays pending, shown, and the exit goes on.
  GuardHandler(this, [&] { dataLink_.UpdateRecord(); });
  Changing([&] { Exit(); });
}

void TVkEdit::Exit() {
  if (CheckDirty()) {
    if (validateOnExit_) {
      if (showLabel_) showLabel_->clear();
      if (hasKey_ && enabledValidation_ && !IsBlank(Text())) {
        ValidateLookup();
        enterText_ = Text();
        ColorByOutcome();
      } else {
        MarkMandatory(mandatory_);
      }
    }
    BaseExit();
  } else if (!multiLanguage_) {
    // An unchanged multi-language edit got its exit event from the dialog.
    BaseExit();
  }
}

void TVkEdit::BaseExit() {
  emit OnExit(this);
}

// ---- The field the edit stands for ----

int TVkEdit::MaxLength() const {
  if (maxLength_ > 0) return maxLength_;
  if (auto* text = dynamic_cast<const TStringField*>(dataLink_.Field())) return text->Size();
  return 0;
}

void TVkEdit::setReadOnly(bool on) {
  ownReadOnly_ = on;
  QLineEdit::setReadOnly(ownReadOnly_ || dataReadOnly_);
}

void TVkEdit::DataChange() {
  // An edit that stands for no field keeps what the program gave it.
  if (!dataLink_.Bound() || Loading()) return;
  TField* field = dataLink_.Field();
  SetText(field ? field->Text() : std::string());
}

void TVkEdit::DataStateChange() {
  dataReadOnly_ = dataLink_.Bound() && !dataLink_.Editable();
  QLineEdit::setReadOnly(ownReadOnly_ || dataReadOnly_);
}

void TVkEdit::UpdateFieldValue() {
  TField& field = *dataLink_.Field();
  std::string value = Text();
  // The record store would keep what fits, and a joined value cut short
  // loses languages: refuse it, the edit keeps it for the user to shorten.
  if (auto* text = dynamic_cast<const TStringField*>(&field);
      text && text->Size() > 0 && value.size() > size_t(text->Size()))
    throw EControlError("Il testo \xE8 troppo lungo per il campo " + field.FieldName() +
                        ": al massimo " + std::to_string(text->Size()) + " caratteri");
  field.SetAsString(value);
}

// ---- User edits, for what the user may put in ----

void TVkEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && dataLink_.Modified()) {
    dataLink_.Reset();
    selectAll();
    event->accept();
    return;
  }
  TVkEditInput::Scope scope(input_);
  QLineEdit::keyPressEvent(event);
}

void TVkEdit::inputMethodEvent(QInputMethodEvent* event) {
  TVkEditInput::Scope scope(input_);
  QLineEdit::inputMethodEvent(event);
}

void TVkEdit::dropEvent(QDropEvent* event) {
  TVkEditInput::Scope scope(input_);
  QLineEdit::dropEvent(event);
}

void TVkEdit::mouseReleaseEvent(QMouseEvent* event) {
  TVkEditInput::Scope scope(input_);  // middle-button paste
  QLineEdit::mouseReleaseEvent(event);
}

void TVkEdit::contextMenuEvent(QContextMenuEvent* event) {
  // A paste from the menu is a user edit too. The text cannot change by
  // the user's hand while the menu is open, and the chosen action runs
  // before the menu goes.
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  input_->Begin();
  connect(menu, &QObject::destroyed, input_, [input = input_] { input->End(); });
  menu->popup(event->globalPos());
}

}  // namespace calvora
