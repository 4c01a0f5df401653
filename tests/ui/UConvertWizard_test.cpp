// The wizard on stand-in pages: step chains of the four kinds, the order of PreparePage,
// SavePage and closing, loaded versus new sessions, Cancel, and the keyboard.
#include "UConvertWizard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "UWizardDlg.h"
#include "UWizardTree.h"
#include "UiTestSupport.h"
#include "app/UAppGlobals.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertSession.h"
#include "model/UConvertTypeOptions.h"
#include "model/UFileSourceOptions.h"
#include "model/UQuarlenSessionObjectFactory.h"
#include "model/USourceSetOptions.h"

using namespace quarlen;

namespace {

// Log of PreparePage, SavePage and FormClose calls in order, cleared by each fixture.
std::vector<std::string> Events;

// A page with one edit that stands for the page's controls: PreparePage fills it from the
// session's log-file setting when the session was loaded, SavePage writes it back.
class TStandInPage : public TWizardDlg {
 public:
  // The edit sits in pnlWork, the work area from TWizardDlg, and is named edtValue for the
  // focus-order check.
  explicit TStandInPage(std::string pageClass) : PageClass(std::move(pageClass)) {
    setObjectName(QString::fromStdString(PageClass));
    auto* layout = new QVBoxLayout(pnlWork);
    edtValue = new QLineEdit(pnlWork);
    edtValue->setObjectName("edtValue");
    layout->addWidget(edtValue);
  }
  void PreparePage() override {
    Events.push_back("prepare " + PageClass);
    // When the session is new the edit keeps whatever it held, so input survives moving between
    // pages.
    if (Loaded) edtValue->setText(QString::fromStdString(Session->MiscOptions->LogFile));
  }
  void SavePage() override {
    Events.push_back("save " + PageClass);
    // Every page saves into the same LogFile setting, so the session holds the value of the page
    // saved last.
    Session->MiscOptions->LogFile = edtValue->text().toStdString();
  }
  // File type and filter masks land in the same field, so Setting shows which of the two the
  // wizard gave the page.
  void SetFileType(const std::string& type) override { Setting = type; }
  void SetFileFilters(const std::string& masks) override { Setting = masks; }
  void FormClose() override { Events.push_back("close " + PageClass); }

  std::string PageClass, Setting;
  QLineEdit* edtValue;
};

// at throws past the end; the cast yields null if the page is not a TStandInPage.
TStandInPage* Page(TConvertWizard& wizard, size_t index) {
  return dynamic_cast<TStandInPage*>(wizard.Pages.at(index).get());
}

class ConvertWizard : public test::UiHomeTest {
 protected:
  ConvertWizard() {
    Events.clear();
    // The factory is installed as global for the wizard's sessions, and the page maker turns each
    // page class name into a TStandInPage.
    factory = NewQuarlenSessionObjectFactory();
    GlobalSessionObjectFactory = factory.get();
    SetWizardPageMaker([](const std::string& pageClass) { return std::make_unique<TStandInPage>(pageClass); });
  }
  ~ConvertWizard() override {
    // Both are reset so later tests do not reach this fixture's factory or page maker.
    SetWizardPageMaker(nullptr);
    GlobalSessionObjectFactory = nullptr;
  }
  // Builds FileToFile options; store names a source store type such as Url, empty for none.
  static std::unique_ptr<TConvertTypeOptions> Options(const char* source, const char* dest, const char* store = "") {
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = "FileToFile";
    options->SourceType = source;
    options->DestType = dest;
    options->SourceStoreType = store;
    return options;
  }
  // Runs the wizard's showing with `script` acting inside it; a script that leaves the
  // wizard open is ended by force (and fails the test) so nothing hangs.
  void Run(const std::function<void()>& start, const std::function<void(TWizardWindow&)>& script,
           TConvertWizard& wizard) {
    // ended stays true unless the script left the wizard open.
    bool ended = true;
    // The script runs while start() is showing the wizard; start() returns only once the wizard
    // has ended, so the checks after it see the outcome.
    test::Later([&] {
      script(*wizard.Window);
      // A script ends the wizard through Cancel or Escape; otherwise EndShowing ends it so start()
      // can return, and the test fails.
      if (!wizard.Window->Ended()) {
        ended = false;
        wizard.Window->EndShowing();
      }
    });
    start();
    EXPECT_TRUE(ended) << "the script left the wizard open";
    EXPECT_FALSE(wizard.Window->Running());
  }
  std::shared_ptr<TQuarlenSessionObjectFactory> factory;
};

}  // namespace

// Per kind the wizard builds a step list and one page per step with that step's caption and the
// same step tree; the first page gets the file type, or for set sources the file masks, and Back
// is hidden on the first page of the two single-source kinds only.
TEST_F(ConvertWizard, EachKindHasItsStepsPagesAndCaptions) {
  struct Case {
    const char *source, *dest, *store;
    QStringList steps;
    std::vector<std::string> pages;
    std::string firstSetting;
    bool firstBackHidden;
  };
  const Case cases[] = {
      {"Csv", "Txt", "", {"Open Source", "Set Target", "Summary", "Convert Data"},
       {"TOpenTxtDlg", "TSaveTxtDlg", "TSimpleSummaryDlg", "TOutputDlg"}, "Csv", true},
      {"Csv", "Tsv", "Url", {"Open Url", "Config Source", "Set Target", "Summary", "Convert Data"},
       {"TOpenUrlDlg", "TOpenTxtDlg", "TSaveTxtDlg", "TSimpleSummaryDlg", "TOutputDlg"}, "Csv", true},
      {"ExcelSet", "Csv", "", {"Open Source Set", "Config Source", "Set Target", "Summary", "Convert Data"},
       {"TOpenFolderDlg", "TOpenExcelDlg", "TSaveTxtDlg", "TSimpleSummaryDlg", "TOutputAllDlg"},
       "*.xls;*.xlsx;*.xlsb;*.xlsm;*.*", false},
      {"TxtSet", "ExcelSet", "",
       {"Open Source Set", "Config Source", "Set Target Set", "Map Items", "Summary", "Convert Data"},
       {"TOpenFolderDlg", "TOpenTxtDlg", "TSaveExcelSetDlg", "TItemMapDlg", "TSimpleSummaryDlg", "TOutputAllDlg"},
       "*.txt;*.dat;*.*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.dest);
    auto options = Options(c.source, c.dest, c.store);
    {
      // While the wizard lives, the current convert-type options point to these options; the block
      // ends the wizard so the clearing can be checked.
      auto wizard = TConvertWizardFactory::NewWizard(*options);
      EXPECT_EQ(CurrentConvertTypeOptions, options.get());
      EXPECT_EQ(wizard->StepNames, c.steps);
      ASSERT_EQ(wizard->Pages.size(), c.pages.size());
      for (size_t i = 0; i < c.pages.size(); ++i) {
        TStandInPage* page = Page(*wizard, i);
        EXPECT_EQ(page->PageClass, c.pages[i]);
        EXPECT_EQ(page->windowTitle(), c.steps[i]);
        EXPECT_EQ(page->StepTree->Items(), c.steps);
        EXPECT_EQ(page->StepTree->ItemIndex(), static_cast<int>(i));
        EXPECT_EQ(page->Session, wizard->Session.get());
        EXPECT_EQ(page->btnBack->isHidden(), i == 0 && c.firstBackHidden);
      }
      EXPECT_EQ(Page(*wizard, 0)->Setting, c.firstSetting);
    }
    EXPECT_EQ(CurrentConvertTypeOptions, nullptr);  // cleared when the wizard ends
  }
  auto folderTarget = Options("Csv", "TxtSet");
  // A Csv source with a TxtSet target has no wizard: NewWizard raises NewWizard Error.
  EXPECT_EQ(test::ErrorOf([&] { TConvertWizardFactory::NewWizard(*folderTarget); }), "NewWizard Error");
}

// Next saves the page left and prepares the page entered; Back saves and prepares nothing. Cancel
// closes the current page first, then the rest in page order, as the expected Events show.
TEST_F(ConvertWizard, NextBackNextPreparesOnForwardEntriesOnlyAndCancelEndsTheWizard) {
  auto options = Options("Csv", "Txt");
  auto wizard = TConvertWizardFactory::NewWizard(*options);
  Run([&] { wizard->Start(); },
      [&](TWizardWindow& window) {
        TStandInPage* first = Page(*wizard, 0);
        TStandInPage* second = Page(*wizard, 1);
        EXPECT_EQ(window.CurrentPage(), first);
        EXPECT_EQ(window.windowTitle(), "Open Source");
        EXPECT_TRUE(first->IsFirst);
        first->edtValue->setText("first input");
        first->btnNext->click();
        EXPECT_EQ(window.CurrentPage(), second);
        EXPECT_EQ(window.windowTitle(), "Set Target");
        // Next has saved the first page into the session.
        EXPECT_EQ(wizard->Session->MiscOptions->LogFile, "first input");
        second->edtValue->setText("kept");
        second->btnBack->click();
        EXPECT_EQ(window.CurrentPage(), first);
        // Back marks the page returned to with GoingBack and ReturnedTo.
        EXPECT_TRUE(first->GoingBack);
        EXPECT_TRUE(first->ReturnedTo);
        EXPECT_EQ(first->edtValue->text(), "first input");  // as it was left
        first->edtValue->setText("changed");
        first->btnNext->click();
        // PreparePage does not refill a page of a new session, so the second page still shows
        // kept.
        EXPECT_EQ(second->edtValue->text(), "kept");  // a new session keeps the last input
        EXPECT_EQ(wizard->Session->MiscOptions->LogFile, "changed");
        second->btnCancel->click();
      },
      *wizard);
  EXPECT_EQ(Events, (std::vector<std::string>{
                        "prepare TOpenTxtDlg", "save TOpenTxtDlg", "prepare TSaveTxtDlg", "save TOpenTxtDlg",
                        "prepare TSaveTxtDlg", "close TSaveTxtDlg", "close TOpenTxtDlg",
                        "close TSimpleSummaryDlg", "close TOutputDlg"}));
}

// A session saved with a source file and a log file, so a wizard loading it has something to
// refill pages from.
TEST_F(ConvertWizard, LoadedSessionRefillsEveryForwardEntry) {
  std::string source = File("orders.csv");
  test::WriteFile(source, "id,name\r\n1,a\r\n");
  std::string sessionFile = File("orders.qsn");
  {
    auto session = factory->NewConvertSession(Options("Csv", "Txt"));
    // The Csv source options are file source options; the cast on a reference throws std::bad_cast
    // otherwise.
    dynamic_cast<TFileSourceOptions&>(*session->SourceSetOptions->SourceOptions).SetSourceFile(source);
    session->MiscOptions->LogFile = "saved.log";
    // Saved and destroyed before any wizard loads the file.
    session->Save(sessionFile);
  }
  // The same moves on a loaded and on a new session: only the loaded one refills the second
  // page when it is entered forward again, so the unsaved change there is gone.
  for (bool loaded : {true, false}) {
    SCOPED_TRACE(loaded ? "loaded" : "new");
    auto options = Options("Csv", "Txt");
    auto wizard = TConvertWizardFactory::NewWizard(*options);
    // A loaded session starts from the saved file, a new one from empty options.
    Run([&] { loaded ? wizard->StartWithSessionFile(sessionFile) : wizard->Start(); },
        [&](TWizardWindow&) {
          TStandInPage* first = Page(*wizard, 0);
          TStandInPage* second = Page(*wizard, 1);
          EXPECT_EQ(first->Loaded, loaded);
          EXPECT_EQ(first->edtValue->text(), loaded ? "saved.log" : "");
          first->btnNext->click();
          EXPECT_EQ(second->edtValue->text(), loaded ? "saved.log" : "");
          second->edtValue->setText("unsaved");
          second->btnBack->click();
          first->btnNext->click();
          EXPECT_EQ(second->edtValue->text(), loaded ? "saved.log" : "unsaved");
          // Cancel on a page entered through Back ends the whole wizard as well.
          second->btnBack->click();
          first->btnCancel->click();
        },
        *wizard);
  }
}

// Enter acts as Next and Escape as Cancel; Tab moves from the page's edit through Back, Next and
// Cancel.
TEST_F(ConvertWizard, TabEnterAndEscape) {
  auto options = Options("Csv", "Txt");
  auto wizard = TConvertWizardFactory::NewWizard(*options);
  std::vector<QString> focusChain;
  Run([&] { wizard->Start(); },
      [&](TWizardWindow& window) {
        window.activateWindow();
        // Focus and key events go to the active window, so the script waits until the wizard is
        // active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        TStandInPage* first = Page(*wizard, 0);
        TStandInPage* second = Page(*wizard, 1);
        EXPECT_EQ(QApplication::focusWidget(), first->edtValue);
        QTest::keyClick(first->edtValue, Qt::Key_Return);  // Enter = Next
        EXPECT_EQ(window.CurrentPage(), second);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, second->edtValue);
        // Records at most four focus stops, ending early if nothing has focus.
        for (int i = 0; i < 4 && focus; ++i) {
          focusChain.push_back(focus->objectName());
          QTest::keyClick(focus, Qt::Key_Tab);
          focus = QApplication::focusWidget();
        }
        QTest::keyClick(second->edtValue, Qt::Key_Escape);  // Escape = Cancel
      },
      *wizard);
  EXPECT_EQ(focusChain, (std::vector<QString>{"edtValue", "btnBack", "btnNext", "btnCancel"}));
  // Escape ended the wizard, whose last close is the output page's.
  EXPECT_EQ(Events.back(), "close TOutputDlg");
}
