/*
 * Drives the conversion wizards. A wizard keeps the caller's options, gets a session and its pages
 * from the process-wide session object factory, and moves between the pages through callbacks that
 * each page is given. Create must run right after construction because it calls the virtual
 * FillStepNames and CreatePages. Their names and pages must come in the same order, since page i
 * shows step i. The three subclasses differ only in their page chains, and TConvertWizardFactory
 * picks one from the options, builds it and starts it either fresh or from a session file.
 */
#include "UConvertWizard.h"

#include <QWidget>

#include "UWizardDlg.h"
#include "app/UAppGlobals.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "model/UConvertSession.h"
#include "model/UConvertSessionObjectFactory.h"
#include "model/UConvertTypeOptions.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

// Raises rather than returning a null reference when no global factory is set.
TConvertSessionObjectFactory& ProcessFactory() {
  if (!GlobalSessionObjectFactory) throw Exception("No session object factory.");
  return *GlobalSessionObjectFactory;
}

}  // namespace

TConvertWizard::TConvertWizard(TConvertTypeOptions& options) : Options(options), Factory(ProcessFactory()) {
  CurrentConvertTypeOptions = &Options;
}

TConvertWizard::~TConvertWizard() {
  // Pages go first, since each holds raw pointers to the window and the session.
  Pages.clear();
  Window.reset();
  Session.reset();
  // The options belong to the caller and may be freed right after the wizard.
  if (CurrentConvertTypeOptions == &Options) CurrentConvertTypeOptions = nullptr;
}

// The session must exist before WirePages hands its pointer to every page, and the step names are
// cleared so FillStepNames starts from an empty list.
void TConvertWizard::Create(QWidget* owner) {
  Window = std::make_unique<TWizardWindow>(owner);
  CreateSession();
  StepNames.clear();
  FillStepNames();
  CreatePages();
  WirePages();
}

void TConvertWizard::CreateSession() { Session = Factory.NewConvertSession(Options.Clone()); }

void TConvertWizard::WirePages() {
  for (size_t i = 0; i < Pages.size(); ++i) {
    TWizardDlg* page = Pages[i].get();
    page->OnNext = [this](TWizardDlg* sender) { DoPageNext(sender); };
    page->OnBack = [this](TWizardDlg* sender) { DoPageBack(sender); };
    page->OnCloseAll = [this](TWizardDlg* sender) { DoCloseAll(sender); };
    page->Session = Session.get();
    page->Host = Window.get();
    page->SetStep(StepNames, static_cast<int>(i));
  }
}

// The page is released only after the cast succeeds, so a page that makes this raise is still
// freed by its unique_ptr.
TWizardDlg* TConvertWizard::AddPage(std::unique_ptr<TWizardPage> page) {
  auto* dialog = dynamic_cast<TWizardDlg*>(page.get());
  if (!dialog) throw Exception("The wizard page is not a page of this program.");
  page.release();
  Pages.emplace_back(dialog);
  return dialog;
}

void TConvertWizard::Start() {
  Loaded = false;
  if (!Pages.empty()) Pages.front()->ShowFirstStep(false);
}

// Loaded stays true for every later step, and each page receives it through ShowStep.
void TConvertWizard::StartWithSessionFile(const std::string& fileName) {
  LogDebug("Load session file: " + fileName);
  Session->Load(fileName);
  Loaded = true;
  if (!Pages.empty()) Pages.front()->ShowFirstStep(true);
}

int TConvertWizard::IndexOf(TWizardDlg* page) const {
  for (size_t i = 0; i < Pages.size(); ++i)
    if (Pages[i].get() == page) return static_cast<int>(i);
  return -1;
}

void TConvertWizard::DoPageNext(TWizardDlg* page) {
  int index = IndexOf(page);
  // Unknown pages and the last page do nothing: with 5 pages, index 4 gives 4 + 1 >= 5.
  if (index < 0 || index + 1 >= static_cast<int>(Pages.size())) return;
  Window->HidePage(page);
  Pages[index + 1]->ShowStep(false, Loaded);
}

void TConvertWizard::DoPageBack(TWizardDlg* page) {
  int index = IndexOf(page);
  if (index <= 0) return;
  Window->HidePage(page);
  Pages[index - 1]->ShowStep(true, Loaded);
}

void TConvertWizard::DoCloseAll(TWizardDlg* page) {
  // Guards against a nested call while the other pages are being closed.
  if (FClosing) return;
  FClosing = true;
  for (auto& other : Pages)
    if (other.get() != page) other->ClosePage();
  FClosing = false;
  Window->EndShowing();
}

bool T1To1Wizard::FromUrl() const { return Options.SourceStoreType == "Url"; }

void T1To1Wizard::CreatePages() {
  if (FromUrl()) {
    std::unique_ptr<TWizardPage> urlPage = NewWizardPage("TOpenUrlDlg");
    urlPage->SetFileType(Options.SourceType);
    // The first page in every chain hides its Back button.
    AddPage(std::move(urlPage))->HideBackButton();
    AddPage(Factory.NewOpenSourceDlg(Options));
  } else {
    AddPage(Factory.NewOpenSourceDlg(Options))->HideBackButton();
  }
  AddPage(Factory.NewSetTargetDlg(Options));
  AddPage(Factory.NewSummaryDlg(Options));
  AddPage(Factory.NewOutputDlg(Options));
}

void T1To1Wizard::FillStepNames() {
  if (FromUrl())
    StepNames << "Open Url" << "Config Source";
  else
    StepNames << "Open Source";
  StepNames << "Set Target" << "Summary" << "Convert Data";
}

// A config page follows only when the source type, with its set suffix removed, is a file source
// type.
bool TNTo1Wizard::HasSourceConfigPage() const {
  return TConvertSessionObjectFactory::IsFileSourceType(RemoveSetSuffix(Options.SourceType));
}

void TNTo1Wizard::CreatePages() {
  AddPage(Factory.NewSourceSetDlg(Options));
  if (HasSourceConfigPage()) AddPage(Factory.NewOpenSourceDlg(Options));
  AddPage(Factory.NewSetTargetDlg(Options));
  AddPage(Factory.NewSummaryDlg(Options));
  AddPage(Factory.NewOutputDlg(Options));
}

void TNTo1Wizard::FillStepNames() {
  StepNames << "Open Source Set";
  if (HasSourceConfigPage()) StepNames << "Config Source";
  StepNames << "Set Target" << "Summary" << "Convert Data";
}

void TNToNWizard::CreatePages() {
  AddPage(Factory.NewSourceSetDlg(Options));
  if (HasSourceConfigPage()) AddPage(Factory.NewOpenSourceDlg(Options));
  AddPage(Factory.NewDestSetDlg(Options));
  AddPage(Factory.NewItemMapDlg());
  AddPage(Factory.NewSummaryDlg(Options));
  AddPage(Factory.NewOutputDlg(Options));
}

void TNToNWizard::FillStepNames() {
  StepNames << "Open Source Set";
  if (HasSourceConfigPage()) StepNames << "Config Source";
  StepNames << "Set Target Set" << "Map Items" << "Summary" << "Convert Data";
}

std::unique_ptr<TConvertWizard> TConvertWizardFactory::NewWizard(TConvertTypeOptions& options, QWidget* owner) {
  LogDebug("NewWizard, ConvertTypeOptions, " + options.AsText());
  std::unique_ptr<TConvertWizard> wizard;
  // Kinds are tried in the order 1-to-1, N-to-1, N-to-N, and Create fully builds the wizard before
  // it is returned.
  if (options.Is1To1())
    wizard = std::make_unique<T1To1Wizard>(options);
  else if (options.IsNTo1())
    wizard = std::make_unique<TNTo1Wizard>(options);
  else if (options.IsNToN())
    wizard = std::make_unique<TNToNWizard>(options);
  else
    throw Exception("NewWizard Error");
  wizard->Create(owner);
  return wizard;
}

void TConvertWizardFactory::RunNewWizard(TConvertTypeOptions& options, QWidget* owner) {
  // The wizard is destroyed when this returns, which also clears the process-wide current options.
  std::unique_ptr<TConvertWizard> wizard = NewWizard(options, owner);
  wizard->Start();
  if (owner) {
    owner->raise();
    owner->activateWindow();
  }
}

void TConvertWizardFactory::RunSessionWizard(const std::string& sessionFile, TConvertTypeOptions& options,
                                             QWidget* owner) {
  std::unique_ptr<TConvertWizard> wizard = NewWizard(options, owner);
  wizard->StartWithSessionFile(sessionFile);
  if (owner) {
    owner->raise();
    owner->activateWindow();
  }
}

}  // namespace quarlen
