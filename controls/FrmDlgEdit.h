// The four-language dialog: a borderless balloon that opens below (or, near
// the bottom of the screen, above) a multi-language TVkEdit, with one line
// per language of the edit's MultiLangSetting. EditLanguages runs the whole
// cycle; the dialog exists only while it is shown, one at a time.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <array>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace calvora {

class TVkEdit;

class TFormDlgEdit : public QDialog {
  Q_OBJECT

 public:
  static constexpr int mrOk = 1;
  static constexpr int mrCancel = 2;

  explicit TFormDlgEdit(QWidget* parent = nullptr);
  ~TFormDlgEdit() override;

  // Steps of EditLanguages: choose the panels, their tab order and the
  // mandatory lines; then fit the height to the visible panels; then place
  // the balloon above or below the edit and cut the window to its shape.
  void PrepareLanguagePanels(TVkEdit& edit);
  void FitHeight();
  // Keeps the whole balloon on the screen that holds the edit.
  void ShapeDialog(const QWidget& edit);

  QFrame* PTitle() const { return panels_[0]; }
  // The panel and the line of a language code, '0' to '3'.
  QFrame* LanguagePanel(char code) const;
  TVkEdit* LanguageEdit(char code) const;
  QLabel* Flag(char code) const;
  QFrame* PBottoni() const { return panels_[5]; }
  QPushButton* BtnAnnulla() const { return btnAnnulla_; }
  QPushButton* BtnConferma() const { return btnConferma_; }

  // The panels in their tab sequence, hidden ones included.
  const std::vector<QFrame*>& TabList() const { return tabList_; }
  bool PointerAtBottom() const { return pointerAtBottom_; }

  void reject() override;  // every way of closing but "Applica" is Cancel
  // Cancel (2) is a rejection too, as QDialog's own Rejected (0) is.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void BtnAnnullaClick();
  void BtnConfermaClick();
  void SetTabOrder(QFrame* panel, int position);
  void ApplyTabOrder();

  std::array<QFrame*, 6> panels_{};  // PTitle, four languages, PBottoni
  std::array<TVkEdit*, 4> edits_{};  // EdtMl0 to EdtMl3
  std::array<QLabel*, 4> flags_{};   // Image1 to Image4
  QPushButton* btnAnnulla_ = nullptr;
  QPushButton* btnConferma_ = nullptr;
  std::vector<QFrame*> tabList_;
  bool pointerAtBottom_ = false;
};

// The dialog while it exists, else null; and the edit it was last prepared
// for.
TFormDlgEdit* FormDlgEdit();
TVkEdit* EditedControl();

// Opens the dialog for the edit, modally, and on "Applica" replaces the
// edit's language texts with the four lines. The edit is disabled while the
// dialog is open; when it closes, however it closed, the edit shows its
// current language again and then raises its exit event. Does nothing while
// another dialog is open.
void EditLanguages(TVkEdit& edit);

}  // namespace calvora
