// The wizard controller: one session, one page per step in a fixed chain, and the moves
// between the pages. The three wizards differ only in their chains (1-to-1, N-to-1,
// N-to-N); TConvertWizardFactory picks one for the convert type and runs it.
#pragma once

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace quarlen {

class TConvertSession;
class TConvertSessionObjectFactory;
class TConvertTypeOptions;
class TWizardDlg;
class TWizardPage;
class TWizardWindow;

class TConvertWizard {
 public:
  // Keeps the options (not owned) and makes them the process-wide current ones until the
  // wizard ends. The pages are made by Create, right after construction.
  explicit TConvertWizard(TConvertTypeOptions& options);
  virtual ~TConvertWizard();
  TConvertWizard(const TConvertWizard&) = delete;
  TConvertWizard& operator=(const TConvertWizard&) = delete;

  // The session, the step names, the pages and their wiring.
  void Create(QWidget* owner = nullptr);

  void Start();
  void StartWithSessionFile(const std::string& fileName);

  void DoPageNext(TWizardDlg* page);
  void DoPageBack(TWizardDlg* page);
  void DoCloseAll(TWizardDlg* page);

  TConvertTypeOptions& Options;
  TConvertSessionObjectFactory& Factory;
  std::unique_ptr<TConvertSession> Session;
  QStringList StepNames;
  std::unique_ptr<TWizardWindow> Window;  // destroyed after the pages
  std::vector<std::unique_ptr<TWizardDlg>> Pages;
  bool Loaded = false;

 protected:
  virtual void CreatePages() = 0;
  virtual void FillStepNames() = 0;
  void CreateSession();
  void WirePages();
  // Takes a page from the factory; raises when it is not a wizard page of this program.
  TWizardDlg* AddPage(std::unique_ptr<TWizardPage> page);

 private:
  int IndexOf(TWizardDlg* page) const;
  bool FClosing = false;
};

class T1To1Wizard : public TConvertWizard {
 public:
  using TConvertWizard::TConvertWizard;

 protected:
  void CreatePages() override;
  void FillStepNames() override;
  bool FromUrl() const;
};

class TNTo1Wizard : public TConvertWizard {
 public:
  using TConvertWizard::TConvertWizard;

 protected:
  void CreatePages() override;
  void FillStepNames() override;
  bool HasSourceConfigPage() const;
};

class TNToNWizard : public TNTo1Wizard {
 public:
  using TNTo1Wizard::TNTo1Wizard;

 protected:
  void CreatePages() override;
  void FillStepNames() override;
};

class TConvertWizardFactory {
 public:
  // Raises Exception "NewWizard Error" for a convert type of no known kind.
  static std::unique_ptr<TConvertWizard> NewWizard(TConvertTypeOptions& options, QWidget* owner = nullptr);
  // Returns when the wizard has ended; the owner comes to the front again.
  static void RunNewWizard(TConvertTypeOptions& options, QWidget* owner);
  static void RunSessionWizard(const std::string& sessionFile, TConvertTypeOptions& options, QWidget* owner);
};

}  // namespace quarlen
