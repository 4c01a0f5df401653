// The main window of the desktop program: starts a new conversion through the Select
// Convert Type dialog and the wizard, reopens saved sessions (also from the recent list),
// and carries the Tools and Help menus. The GUI run ends when it closes.
#pragma once

#include <QComboBox>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;

namespace quarlen {

class TDialogFactory;
class TLinkLabel;
class TSelectTypeDlg;

// A combo box whose list is replaced by a handler (the recent-sessions menu).
class TDropDownCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override {
    if (OnDropDown) OnDropDown();
  }
};

class TMainForm : public QMainWindow {
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  void actNewConvertExecute();
  void actOpenSessionExecute();
  void actExitExecute();
  void OpenSessionFile(const std::string& fileName);
  void FillSessionsMenu();
  void cbbSessionsDropDown();
  void ScheduledTasks1Click();
  void Content1Click();
  void ShowLog1Click();
  void Home1Click();
  void SupportEmail1Click();
  void mniCheckUpdate1Click();
  void About1Click();

  TLinkLabel* alblWizard;
  TLinkLabel* Image1;
  TLinkLabel* alblOpenSession;
  TLinkLabel* Image3;
  TDropDownCombo* cbbSessions;
  QMenu* pmSessions;
  QAction* actNewConvert;
  QAction* actOpenSession;
  QAction* actExit;
  QAction* mniScheduledTasks;
  QAction* mniContent;
  QAction* mniShowLog;
  QAction* mniHome;
  QAction* mniSupportEmail;
  QAction* mniCheckUpdate;
  QAction* mniAbout;

  std::unique_ptr<TSelectTypeDlg> SelectTypeDlg;
  std::unique_ptr<TDialogFactory> DialogFactory;
  // The start-up update check has run (and its dialog, if any, was closed).
  bool StartCheckDone = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool FStartCheckDone = false;
};

}  // namespace quarlen
