// The base of every wizard page and the one window that shows them.
//
// A page is a widget with the common frame: the step list at the left, a splitter, and at
// the right the page's own controls (pnlWork) above the buttons Back, Next and Cancel
// (pnlBottom). The wizard window is a dialog whose exec() is the wizard's life; it shows one
// page at a time and keeps the pages it has shown, so a page entered again through Back
// shows exactly what it showed when it was left.
//
// The page contract: entering a page going forward calls PreparePage (which refills the
// controls from the session's options when the session was loaded from a file); Next runs
// the page's checks and then GoNext, which calls SavePage and moves on; Back moves to the
// previous page without saving; Cancel closes every page and ends the wizard.
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>

#include "model/UConvertSessionObjectFactory.h"

class QComboBox;
class QPushButton;
class QSplitter;
class QStackedWidget;
#include <QStringList>

namespace quarlen {

class TConvertSession;
class TWizardDlg;
class TWizardTree;

// Where pages are shown; the wizard window implements it.
class TWizardHost {
 public:
  virtual ~TWizardHost() = default;
  // Makes the page the visible one; with `modal` and no running showing, runs it and
  // returns only when the wizard has ended.
  virtual void ShowPage(TWizardDlg* page, bool modal) = 0;
  virtual void HidePage(TWizardDlg* page) = 0;
  // Ends the running showing.
  virtual void EndShowing() = 0;
};

class TWizardDlg : public QWidget, public TWizardPage {
 public:
  static constexpr int PageWidth = 720;
  static constexpr int PageHeight = 540;
  static constexpr int TreeWidth = 160;

  explicit TWizardDlg(QWidget* parent = nullptr);

  using TPageEvent = std::function<void(TWizardDlg*)>;
  TPageEvent OnBack;
  TPageEvent OnNext;
  TPageEvent OnCloseAll;
  TWizardTree* StepTree = nullptr;  // the page's own step list (a child)
  TConvertSession* Session = nullptr;
  TWizardHost* Host = nullptr;
  bool GoingBack = false;
  bool ReturnedTo = false;
  bool Loaded = false;
  bool Shown = false;
  bool IsFirst = false;

  // Binds the page to the session's options (they may have been replaced since the last
  // entry); with Loaded also fills the controls from them.
  virtual void PreparePage() = 0;
  // Writes the controls into the options; called only after every check has passed.
  virtual void SavePage() = 0;

  void SetStep(const QStringList& stepNames, int index);
  // Hides the child named "btnBack"; raises when the page has none.
  void HideBackButton();
  void ShowStep(bool goingBack, bool loaded);
  void ShowFirstStep(bool loaded);
  void GoNext();
  void GoBack();
  void CloseAll();
  // Cancel: closes this page, which closes every other page and ends the wizard.
  void CancelWizard();
  // Closes the page once: FormClose, then CloseAll.
  void ClosePage();
  bool Closed() const { return FClosed; }
  // Assigned to a combo's drop-down at run time: fits the list to its widest item.
  static void ComboDropDown(QComboBox* combo);

  // The window asks to close (Escape, the title bar's close button); the default cancels.
  virtual void CloseRequested() { CancelWizard(); }
  // Chains the buttons after the page's own controls and picks the first focus.
  void ArrangeFocus();

  QPushButton* btnBack;
  QPushButton* btnNext;
  QPushButton* btnCancel;
  QWidget* pnlRight;
  QWidget* pnlBottom;
  QWidget* pnlWork;
  QSplitter* Splitter;

 protected:
  // Next: checks first, then GoNext. Pages override to run their checks.
  virtual void btnNextClick() { GoNext(); }
  virtual void btnBackClick() { GoBack(); }
  virtual void btnCancelClick() { CancelWizard(); }
  // The page is closing (the wizard ends); pages free what they hold open.
  virtual void FormClose() {}

 private:
  void Enter(bool modal);
  bool FClosed = false;
};

// The dialog of one wizard run.
class TWizardWindow : public QDialog, public TWizardHost {
 public:
  explicit TWizardWindow(QWidget* parent = nullptr);
  void ShowPage(TWizardDlg* page, bool modal) override;
  void HidePage(TWizardDlg* page) override;
  void EndShowing() override;
  TWizardDlg* CurrentPage() const;
  bool Running() const { return FRunning; }
  // The wizard has ended (its showing returns as soon as control is back in its loop).
  bool Ended() const { return FEnding; }

  void reject() override;

 private:
  QStackedWidget* FStack;
  bool FRunning = false;
  bool FEnding = false;
};

}  // namespace quarlen
