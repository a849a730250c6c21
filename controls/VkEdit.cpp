#include "controls/VkEdit.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QValidator>
#include <cmath>

#include "controls/Ansi.h"
#include "controls/ErrorDisplay.h"
#include "controls/FrmDlgEdit.h"
#include "controls/VkLookup.h"
#include "controls/VkUtility.h"
#include "platform/Bytes.h"

namespace calvora {

QColor ToQColor(TColor color) {
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// MaxLength limits what the user types, pastes or drops, never what the
// program sets: a long path set by a window must be shown whole. Qt's own
// maximum length would cut both, so the limit is a validator that only
// refuses while the user edits, and only growth past the limit.
class TVkEditTypingLimit : public QValidator {
 public:
  explicit TVkEditTypingLimit(TVkEdit* edit) : QValidator(edit), edit_(edit) {}

  State validate(QString& input, int&) const override {
    int limit = edit_->maxLength_;
    if (userEdits_ > 0 && limit > 0 && input.size() > limit && input.size() > lengthBefore_)
      return Invalid;
    return Acceptable;
  }

  // Marks the span of a user edit; spans may nest.
  void Begin() {
    if (userEdits_++ == 0) lengthBefore_ = edit_->QLineEdit::text().size();
  }
  void End() {
    if (userEdits_ > 0) --userEdits_;
  }

  class Scope {
   public:
    explicit Scope(TVkEditTypingLimit* limit) : limit_(limit) { limit_->Begin(); }
    ~Scope() { limit_->End(); }

   private:
    TVkEditTypingLimit* limit_;
  };

 private:
  TVkEdit* edit_;
  int userEdits_ = 0;
  qsizetype lengthBefore_ = 0;
};

TVkEdit::TVkEdit(QWidget* parent) : QLineEdit(parent), typingLimit_(new TVkEditTypingLimit(this)) {
  setValidator(typingLimit_);
  connect(this, &QLineEdit::textChanged, this,
          [this] { GuardHandler(this, [&] { TextChange(); }); });
  SetColor(kColorNormal);
  valid_ = ValidateLookup();
}

TVkEdit::~TVkEdit() = default;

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

void TVkEdit::SetText(std::string_view value) {
  // The value can change while the shown language's text stays the same;
  // the edit gets no change notice then, so it runs the handling itself.
  const std::string textBefore = Text();
  const QString shownBefore = QLineEdit::text();
  // A blank value empties the language texts before it is shown, so that
  // the change handling marks a mandatory edit by its new, empty content.
  if (languageTexts_ && IsBlank(value)) languageTexts_->clear();
  if (languageTexts_ && value.find(kLanguageSeparator) != std::string_view::npos) {
    std::vector<std::string> pieces = SplitText(value, kLanguageSeparator);
    if (multiLanguage_ && !multiLangSetting_.empty()) {
      *languageTexts_ = std::move(pieces);
      Display(CurrentLanguageText());
    } else {
      Display(pieces.front());
    }
  } else {
    Display(value);
  }
  if (QLineEdit::text() == shownBefore && Text() != textBefore)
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
  multiLanguage_ = on;
  setReadOnly(on && !multiLangSetting_.empty());
  if (on)
    languageTexts_ = std::make_unique<std::vector<std::string>>();
  else
    languageTexts_.reset();
}

void TVkEdit::SetMultiLangSetting(std::string setting) {
  if (setting == multiLangSetting_) return;
  multiLangSetting_ = std::move(setting);
  if (multiLanguage_) Display(CurrentLanguageText());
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
  MarkMandatory(mandatory);
}

bool TVkEdit::NotNull() const {
  return !mandatory_ || !IsBlank(Text());
}

void TVkEdit::SetDataSource(TDataSource* source) {
  dataSource_ = source;
  if (!source) SetDataField({});
  dirty_ = true;
}

void TVkEdit::SetLookupSource(TDataSource* source) {
  lookupSource_ = source;
  dirty_ = true;
}

void TVkEdit::SetDataField(std::string field) {
  dataField_ = std::move(field);
  hasKey_ = !dataField_.empty();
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
  return calvora::ValidateLookup(*this);
}

bool TVkEdit::CheckDirty() {
  if (Text() != enterText_) dirty_ = true;
  return dirty_;
}

// ---- Notifications ----

void TVkEdit::TextChange() {
  // A form that is still loading has no window for this edit yet, and so
  // no change notices.
  if (Loading()) return;
  if (showLabel_) showLabel_->clear();
  if (hasKey_ && enabledValidation_ && validateOnChange_ && !IsBlank(Text())) {
    ValidateLookup();
    ColorByOutcome();
  } else {
    MarkMandatory(mandatory_);
  }
  if (IsBlank(Text())) valid_ = !(hasKey_ || mandatory_);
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
  if (event->type() == QEvent::EnabledChange) EnabledChange();
}

// Entry and exit are moves of the focus between the controls of a window.
// The window losing or regaining activation (another program, a popup, the
// four-language dialog of this very edit) is neither.
static bool IsWindowFocusChange(const QFocusEvent* event) {
  return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

bool TVkEdit::FocusHandlingSuspended() const {
  return EditedControl() == this && FormDlgEdit();
}

void TVkEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (IsWindowFocusChange(event) || FocusHandlingSuspended()) return;
  GuardHandler(this, [&] {
    emit OnEnter(this);
    enterText_ = Text();
    EnterLanguages();
  });
}

void TVkEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton || FocusHandlingSuspended()) return;
  GuardHandler(this, [&] {
    enterText_ = Text();
    EnterLanguages();
  });
}

void TVkEdit::EnterLanguages() {
  if (!isEnabled() || !multiLanguage_ || multiLangSetting_.empty()) return;
  QPointer<TVkEdit> self(this);
  EditLanguages(*this);
  if (self) Display(CurrentLanguageText());
}

void TVkEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (IsWindowFocusChange(event) || FocusHandlingSuspended()) return;
  GuardHandler(this, [&] { Exit(); });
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

// ---- User edits, for the typing limit ----

void TVkEdit::keyPressEvent(QKeyEvent* event) {
  TVkEditTypingLimit::Scope scope(typingLimit_);
  QLineEdit::keyPressEvent(event);
}

void TVkEdit::inputMethodEvent(QInputMethodEvent* event) {
  TVkEditTypingLimit::Scope scope(typingLimit_);
  QLineEdit::inputMethodEvent(event);
}

void TVkEdit::dropEvent(QDropEvent* event) {
  TVkEditTypingLimit::Scope scope(typingLimit_);
  QLineEdit::dropEvent(event);
}

void TVkEdit::mouseReleaseEvent(QMouseEvent* event) {
  TVkEditTypingLimit::Scope scope(typingLimit_);  // middle-button paste
  QLineEdit::mouseReleaseEvent(event);
}

void TVkEdit::contextMenuEvent(QContextMenuEvent* event) {
  // A paste from the menu is a user edit too. The text cannot change by
  // the user's hand while the menu is open, and the chosen action runs
  // before the menu goes.
  QMenu* menu = createStandardContextMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  typingLimit_->Begin();
  connect(menu, &QObject::destroyed, typingLimit_, [limit = typingLimit_] { limit->End(); });
  menu->popup(event->globalPos());
}

}  // namespace calvora
