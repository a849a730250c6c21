#include "controls/FrmDlgEdit.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QPolygon>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/FocusEntry.h"
#include "controls/Pictures.h"
#include "controls/VkEdit.h"

namespace calvora {
namespace {

QPointer<TFormDlgEdit> gFormDlgEdit;
QPointer<TVkEdit> gEditedControl;

constexpr int kFormWidth = 486;
constexpr int kTitleHeight = 11;
constexpr int kLanguageHeight = 24;
constexpr int kButtonsHeight = 33;
constexpr int kPointer = 5;     // height of the balloon's pointer
constexpr int kCorner = 15;     // corner ellipse of the balloon
constexpr int kBelowEdit = 10;  // the balloon's top under the edit's top
// Narrower, the buttons (kept at the right edge) would reach past the left
// edge; this keeps them right of the flags.
constexpr int kMinWidth = 40 + (kFormWidth - 325);
constexpr TColor kFormColor = 0xA3A3A3;
constexpr TColor kPanelColor = 0x8A8A8A;

bool IsLanguageCode(char c) {
  return c >= '0' && c <= '3';
}

void Paint(QWidget* w, TColor color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

QFrame* NewPanel(QWidget* parent, const char* name, int height) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::NoFrame);
  panel->setFixedHeight(height);
  Paint(panel, kPanelColor);
  return panel;
}

}  // namespace

TFormDlgEdit* FormDlgEdit() {
  return gFormDlgEdit;
}
TVkEdit* EditedControl() {
  return gEditedControl;
}

TFormDlgEdit::TFormDlgEdit(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FormDlgEdit"));
  Paint(this, kFormColor);
  QFont formFont(QStringLiteral("MS Sans Serif"));
  formFont.setPixelSize(11);
  setFont(formFont);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  static const char* const kPanelNames[6] = {"PTitle",  "PItaliano", "PTedesco",
                                             "PLadino", "PFrancese", "PBottoni"};
  for (int i = 0; i < 6; ++i) {
    int height = i == 0 ? kTitleHeight : i == 5 ? kButtonsHeight : kLanguageHeight;
    panels_[size_t(i)] = NewPanel(this, kPanelNames[i], height);
    stack->addWidget(panels_[size_t(i)]);
  }
  stack->addStretch();

  for (int i = 0; i < 4; ++i) {
    QFrame* panel = panels_[size_t(i + 1)];
    auto* image = new QLabel(panel);
    image->setObjectName(QStringLiteral("Image%1").arg(i + 1));
    image->setGeometry(i == 0 ? 12 : 11, 3, 24, 19);
    image->setScaledContents(true);
    image->setPixmap(FlagPicture(char('0' + i)));
    flags_[size_t(i)] = image;

    auto* edit = new TVkEdit(panel);
    edit->setObjectName(QStringLiteral("EdtMl%1").arg(i));
    edit->setFrame(false);
    {
      TLoadingScope loading{edit};
      edit->SetSingleLanguage(true);
      edit->SetMandatory(false);
      edit->SetValidateOnChange(false);
      edit->SetValidateOnExit(false);
      edit->SetEnabledValidation(false);
      edit->SetIsInsert(false);
      edit->SetFiltered(false);
    }
    edit->installEventFilter(this);
    edits_[size_t(i)] = edit;
  }

  btnAnnulla_ = new QPushButton(CancelPicture(), tr("Annulla"), PBottoni());
  btnAnnulla_->setObjectName(QStringLiteral("BtnAnnulla"));
  btnConferma_ = new QPushButton(ConfirmPicture(), tr("Applica"), PBottoni());
  btnConferma_->setObjectName(QStringLiteral("BtnConferma"));
  for (QPushButton* b : {btnAnnulla_, btnConferma_}) {
    b->setIconSize(QSize(18, 18));
    b->setAutoDefault(false);  // Enter in a line confirms nothing
    b->installEventFilter(this);
  }
  connect(btnAnnulla_, &QPushButton::clicked, this, &TFormDlgEdit::BtnAnnullaClick);
  connect(btnConferma_, &QPushButton::clicked, this, &TFormDlgEdit::BtnConfermaClick);

  tabList_.assign(panels_.begin(), panels_.end());
  resize(kFormWidth, kTitleHeight + 4 * kLanguageHeight + kButtonsHeight);
}

TFormDlgEdit::~TFormDlgEdit() = default;

QFrame* TFormDlgEdit::LanguagePanel(char code) const {
  return IsLanguageCode(code) ? panels_[size_t(code - '0' + 1)] : nullptr;
}

TVkEdit* TFormDlgEdit::LanguageEdit(char code) const {
  return IsLanguageCode(code) ? edits_[size_t(code - '0')] : nullptr;
}

QLabel* TFormDlgEdit::Flag(char code) const {
  return IsLanguageCode(code) ? flags_[size_t(code - '0')] : nullptr;
}

void TFormDlgEdit::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Lines and buttons keep their distance from the right edge.
  int w = width();
  for (TVkEdit* edit : edits_)
    edit->setGeometry(40, 2, std::max(0, w - 49), 21);
  btnAnnulla_->setGeometry(w - (kFormWidth - 325), 1, 76, 25);
  btnConferma_->setGeometry(w - (kFormWidth - 401), 1, 76, 25);
}

void TFormDlgEdit::SetTabOrder(QFrame* panel, int position) {
  auto at = std::find(tabList_.begin(), tabList_.end(), panel);
  if (at == tabList_.end()) return;
  tabList_.erase(at);
  position = std::clamp(position, 0, int(tabList_.size()));
  tabList_.insert(tabList_.begin() + position, panel);
}

void TFormDlgEdit::ApplyTabOrder() {
  std::vector<QWidget*> chain;
  for (QFrame* panel : tabList_) {
    if (panel == PBottoni()) {
      chain.push_back(btnAnnulla_);
      chain.push_back(btnConferma_);
    } else if (panel != PTitle()) {
      chain.push_back(
          edits_[size_t(std::find(panels_.begin(), panels_.end(), panel) - panels_.begin() - 1)]);
    }
  }
  for (size_t i = 1; i < chain.size(); ++i)
    QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void TFormDlgEdit::PrepareLanguagePanels(TVkEdit& edit) {
  gEditedControl = &edit;
  const std::string& setting = edit.MultiLangSetting();
  std::string entries = setting.substr(0, 8);
  char current = setting.size() >= 9 ? setting[8] : '\0';

  for (char code = '0'; code <= '3'; ++code) {
    size_t at = entries.find(code);
    char mark = at == std::string::npos ? (entries.empty() ? '\0' : entries[0])
                                        : (at + 1 < entries.size() ? entries[at + 1] : '\0');
    LanguageEdit(code)->SetMandatory(edit.Mandatory() && mark == 'S');
  }
  for (TVkEdit* line : edits_)
    line->setFont(edit.font());

  for (QFrame* panel : panels_)
    panel->hide();
  PBottoni()->show();
  SetTabOrder(PBottoni(), 4);
  for (int p = int(entries.size()) - 1; p >= 1; p -= 2) {
    char code = entries[size_t(p - 1)];
    if (code == current || !IsLanguageCode(code)) continue;
    LanguagePanel(code)->show();
    SetTabOrder(LanguagePanel(code), p / 2);
  }
  if (IsLanguageCode(current)) {
    if (entries.find(current) != std::string::npos) LanguagePanel(current)->show();
    SetTabOrder(LanguagePanel(current), 0);
  }
  PTitle()->show();
  ApplyTabOrder();
}

void TFormDlgEdit::FitHeight() {
  int height = 0;
  for (QFrame* panel : panels_) {
    if (!panel->isHidden()) height += panel->height();
  }
  resize(width(), height);
}

void TFormDlgEdit::ShapeDialog(const QWidget& edit) {
  // The screen that holds the edit, and on it the whole balloon.
  QPoint origin = edit.mapToGlobal(QPoint(0, 0));
  QScreen* screen = QGuiApplication::screenAt(edit.mapToGlobal(edit.rect().center()));
  if (!screen) screen = edit.screen() ? edit.screen() : QGuiApplication::primaryScreen();
  QRect area = screen->geometry();
  if (width() > area.width()) resize(area.width(), height());
  pointerAtBottom_ = area.y() + area.height() < y() + height();
  int top = pointerAtBottom_ ? origin.y() - height() : y();
  move(std::clamp(x(), area.left(), area.right() + 1 - width()),
       std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - height())));

  // The window has no caption at any time, so its height is the panels'.
  int w = width(), h = height();
  QPainterPath body;
  QPolygon pointer;
  if (pointerAtBottom_) {
    body.addRoundedRect(QRectF(0, 0, w, h - kPointer), kCorner / 2.0, kCorner / 2.0);
    pointer << QPoint(15, h) << QPoint(15, h - kPointer - 1) << QPoint(20, h - kPointer - 1);
  } else {
    body.addRoundedRect(QRectF(0, kPointer, w, h - kPointer), kCorner / 2.0, kCorner / 2.0);
    pointer << QPoint(15, 0) << QPoint(15, kPointer) << QPoint(20, kPointer);
  }
  QRegion shape = QRegion(body.toFillPolygon().toPolygon(), Qt::WindingFill)
                      .united(QRegion(pointer, Qt::WindingFill));
  setMask(shape);
}

void TFormDlgEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFormDlgEdit::FormShow() {
  if (!gEditedControl) return;
  const std::string& setting = gEditedControl->MultiLangSetting();
  if (setting.size() < 9) return;
  if (TVkEdit* line = LanguageEdit(setting[8])) line->setFocus(Qt::OtherFocusReason);
}

bool TFormDlgEdit::eventFilter(QObject* watched, QEvent* event) {
  // The dialog sees key presses before its controls: Escape anywhere
  // cancels.
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    done(mrCancel);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormDlgEdit::reject() {
  done(mrCancel);
}

void TFormDlgEdit::done(int result) {
  QPointer<TFormDlgEdit> self(this);
  QDialog::done(result);
  // QDialog tells of its own Rejected code only.
  if (self && result == mrCancel) emit rejected();
}

void TFormDlgEdit::BtnAnnullaClick() {
  done(mrCancel);
}

void TFormDlgEdit::BtnConfermaClick() {
  if (std::all_of(edits_.begin(), edits_.end(), [](const TVkEdit* e) { return e->Valid(); }))
    done(mrOk);
}

namespace {

// The cycle runs inside the edit's entry or double-click handling. A
// deferred delete of the edit or of a widget holding it, run by the
// dialog's loop, would pull the edit from under that handling. The dialog
// closes as Cancel instead, and the widget is deleted from a queued call
// once the cycle is over (a second deleteLater of an object whose first
// one was held back may be dropped by Qt).
class TDeferredDeletes : public QObject {
 public:
  explicit TDeferredDeletes(QWidget& edit) {
    for (QWidget* w = &edit; w; w = w->parentWidget())
      w->installEventFilter(this);
  }
  ~TDeferredDeletes() override {
    for (const QPointer<QObject>& held : held_) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [held] { delete held.data(); }, Qt::QueuedConnection);
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::DeferredDelete) return false;
    held_.emplace_back(watched);
    if (gFormDlgEdit) gFormDlgEdit->done(TFormDlgEdit::mrCancel);
    return true;
  }

 private:
  std::vector<QPointer<QObject>> held_;
};

}  // namespace

void EditLanguages(TVkEdit& edit) {
  if (gFormDlgEdit) return;
  QPointer<TVkEdit> target(&edit);
  TDeferredDeletes deferredDeletes(edit);

  // Whatever happens below, the dialog goes when the cycle ends.
  struct Release {
    ~Release() {
      delete gFormDlgEdit.data();
      gFormDlgEdit = nullptr;
    }
  } release;

  gFormDlgEdit = new TFormDlgEdit(edit.window());
  TFormDlgEdit& dialog = *gFormDlgEdit;
  QPoint origin = edit.mapToGlobal(QPoint(0, 0));
  dialog.move(origin.x(), origin.y() + kBelowEdit);
  dialog.resize(std::max(edit.width(), kMinWidth), dialog.height());
  dialog.PrepareLanguagePanels(edit);
  dialog.FitHeight();
  dialog.ShapeDialog(edit);

  // An edit holding two or three texts fills those lines and leaves the
  // rest empty.
  if (const std::vector<std::string>* texts = edit.LanguageTexts(); texts && texts->size() >= 2) {
    for (size_t i = 0; i < 4 && i < texts->size(); ++i)
      dialog.LanguageEdit(char('0' + i))->SetText((*texts)[i]);
  }

  // The edit gives up the focus while it is disabled, and its window keeps
  // it as the entered control: the neighbour that Qt would focus meanwhile
  // is not entered, and the edit taking the focus back is no new entry.
  TEntryHold hold(edit);
  bool hadFocus = edit.hasFocus();
  if (hadFocus) edit.clearFocus();
  edit.setEnabled(false);

  int result = dialog.exec();
  if (!target) return;
  target->setEnabled(true);
  if (result == TFormDlgEdit::mrOk) {
    std::vector<std::string> texts;
    for (char code = '0'; code <= '3'; ++code)
      texts.push_back(dialog.LanguageEdit(code)->Text());
    target->SetLanguageTexts(std::move(texts));
  }
  // Shown before the exit event, whose handler may fail.
  target->ShowCurrentLanguage();
  if (hadFocus) target->setFocus(Qt::OtherFocusReason);
  emit target->OnExit(target);
}

}  // namespace calvora
