// Small routines every wizard page uses: finding a named control, focus, the remembered
// open folder, combo-box drop-down widths, the encoding list and grid check texts; the
// hourglass and updating-flag guards; and the file-name field with its dialog button.
#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QDialog;
class QKeyEvent;
class QMouseEvent;
class QLineEdit;
class QToolButton;

namespace quarlen {

// The owner's child object of that name; raises Exception "Can not find '<name>' in
// '<owner's name>'" when there is none.
QObject* FindComponentOrRaise(QObject* owner, const std::string& name);
// Focus to the control when it is visible and can take it; nothing otherwise.
void SetFocusIfPossible(QWidget* control);
// The list of the combo at least as wide as its widest item plus the width of "ok".
void FitComboDropDownWidth(QComboBox* combo);
// The display names of the encoding table in table order, the first selected.
void FillEncodingComboBox(QComboBox* combo);
// "1" for true, "0" for false: the text of a grid check cell.
std::string BoolToFlagText(bool value);

// Runs the dialog modally and returns its result. Tests set ModalHook to look at the
// dialog (and answer for it) instead of waiting for a user.
int ExecModal(QDialog& dialog);
extern std::function<int(QDialog&)> ModalHook;

// The hourglass for the lifetime of the guard; the normal cursor is back when it ends,
// also through an exception.
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Sets a page's updating flag for its lifetime and restores the value it had, so change
// handlers that test the flag ignore what the page does to its own controls.
class TUpdatingGuard {
 public:
  explicit TUpdatingGuard(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  ~TUpdatingGuard() { FFlag = FOld; }
  TUpdatingGuard(const TUpdatingGuard&) = delete;
  TUpdatingGuard& operator=(const TUpdatingGuard&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// A file-name field: an edit and a "..." button that opens the open or save dialog
// (through UIServices) with the field's filter, default extension and initial folder.
class TFileNameEdit : public QWidget {
  Q_OBJECT
 public:
  enum TDialogKind { dkOpen, dkSave };
  explicit TFileNameEdit(QWidget* parent = nullptr, TDialogKind kind = dkOpen);

  // The name without the blanks around it, as a session file keeps it: the session loader
  // trims every value, so the file a page names is the one a saved session names.
  std::string FileName() const;
  void SetFileName(const std::string& fileName);
  // "Description|*.a;*.b" pairs, as the session settings name them.
  std::string Filter;
  std::string DefaultExt;
  std::string InitialDir;
  std::string DialogTitle;
  TDialogKind DialogKind;
  // A read-only field still opens the dialog but cannot be typed into.
  void SetReadOnly(bool readOnly);
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* Button() const { return FButton; }

  // Runs the dialog; a chosen name replaces the text (and emits FileNameChanged).
  void Browse();

 signals:
  void FileNameChanged();

 private:
  QLineEdit* FEdit;
  QToolButton* FButton;
};

// A label styled as a link (blue, underlined, hand cursor) that runs OnClick when clicked
// or, having the focus, when Space or Enter is pressed. Its text is plain text.
class TLinkLabel : public QLabel {
 public:
  explicit TLinkLabel(const QString& text = QString(), QWidget* parent = nullptr);
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A file the user chose that can not be read as its page expects (an unreadable JSON, a
// damaged workbook): a plain error box with the reason, not the error report, which is for
// faults of the program. The line goes to the debug log; the cursor is normal again, and the
// error is not reported once more by the next run.
void ShowInputError(const std::string& message);

// One line of text that never widens its window: a text too long for the label (a long
// path) is shown shortened in the middle, with the whole text as its tool tip; text() stays
// the whole text.
class TElidedLabel : public QLabel {
 public:
  explicit TElidedLabel(QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  // The text as it is drawn now.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The lines `text` takes at `width` in `font`: wrapped at word boundaries, inside a long word
// where it must, and broken at its line breaks (the last line before a break ends in "\n").
QStringList WrappedLines(const QString& text, const QFont& font, int width);

// A message of a few lines that never widens its window: the text wraps at word boundaries,
// inside a long path where it must, and takes the height it needs, up to `maxLines` lines
// (the last one then ends in "..."); text() stays the whole text.
class TWrappedLabel : public QLabel {
 public:
  explicit TWrappedLabel(QWidget* parent = nullptr, int maxLines = 4);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The lines as they are drawn now.
  QStringList ShownLines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QStringList Lines(int width) const;
  int FMaxLines;
};

// Stores the folder of the field's file name as "LastOpenFolder" (conf.ini, section "App")
// and makes it the field's initial folder.
void RememberOpenFolder(TFileNameEdit* edit);

}  // namespace quarlen
