// The "Open Source Set" page on real widgets: the checks of Next in their order, Preview,
// the fields that depend on check boxes, a scan that went stale, what Next stores (the
// first file included), a loaded session, and tab order with Enter.
#include "UOpenFolderDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

#include "WizardTestSupport.h"
#include "model/UConvertSession.h"
#include "model/UFileSourceOptions.h"
#include "model/UFolderChoiceOptions.h"
#include "model/UNItemSourceSetOptions.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

// Fixture for one TOpenFolderDlg page on a CsvSet-to-Tsv session, with typed views of the options
// that Next fills and a Next that does not leave the page.
class OpenFolderDlg : public test::WizardTest {
 protected:
  // Error reports from agent go into reports instead of a window, so the Tab test can check at its
  // end that none arose.
  OpenFolderDlg() { agent.ShowReport = [this](const std::string& message) { reports.push_back(message); }; }

  // NewPage sets Session, IsFirst and Loaded before PreparePage, the last call, so the page is
  // prepared with all three in place; loaded is copied into page->Loaded.
  std::unique_ptr<TOpenFolderDlg> NewPage(bool loaded = false) {
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = "CsvSet";
    typeOptions->DestType = "Tsv";
    // A session made before NewPage is kept, as the loaded-session test needs; otherwise a new one
    // is built from a clone of typeOptions.
    if (!session) session = factory->NewConvertSession(typeOptions->Clone());
    auto page =
        std::unique_ptr<TOpenFolderDlg>(dynamic_cast<TOpenFolderDlg*>(MakeWizardPage("TOpenFolderDlg").release()));
    // Split at ";", this filter list gives the two combo entries the Preview test expects, with
    // "*.csv" first and current.
    page->SetFileFilters("*.csv;*.*");
    page->Session = session.get();
    // IsFirst is why the Preview test finds Back hidden.
    page->IsFirst = true;
    page->Loaded = loaded;
    page->PreparePage();
    return page;
  }
  // Set, Folder and Source cast the session's source set, its chooser and its first-file options
  // to the concrete types that the asserts read.
  TNItemSourceSetOptions& Set() { return dynamic_cast<TNItemSourceSetOptions&>(*session->SourceSetOptions); }
  TFolderChoiceOptions& Folder() { return dynamic_cast<TFolderChoiceOptions&>(*Set().SetChooser); }
  TFileSourceOptions& Source() { return dynamic_cast<TFileSourceOptions&>(*Set().SourceOptions); }
  // create_directories also makes parents, so "in/sub" works; an empty name list leaves an empty
  // folder, as "done" needs.
  void Files(const std::string& folder, std::initializer_list<const char*> names) {
    std::filesystem::create_directories(File(folder));
    for (const char* name : names) test::WriteFile(File(folder + "/" + name), "id\r\n1\r\n");
  }
  // The messages of one press of Next; true when the page moved on.
  bool PressNext(TOpenFolderDlg& page) {
    // Cleared first, so Calls holds only what this one press shows.
    services.Calls.clear();
    bool moved = false;
    // OnNext is swapped for a flag, so a passing press only sets moved and no real wizard step
    // runs.
    page.OnNext = [&](TWizardDlg*) { moved = true; };
    // click emits clicked at once, so the Next handler has run and moved is final by the return.
    page.btnNext->click();
    return moved;
  }

  std::unique_ptr<TConvertSession> session;
  std::vector<std::string> reports;
};

// The cases follow the order of Next's checks: each one passes every check before its own and
// fails only that one.
TEST_F(OpenFolderDlg, NextChecksInOrder) {
  Files("in", {"a.csv"});
  Files("empty", {"notes.txt"});
  Files("done", {});
  // An empty Message means Next moves on with no message, and a null Focus means focus is not
  // checked. "done/../in/" names the same folder as "in", so it must be caught as the data folder.
  // The unticked case gives "in" as move folder and still passes, since the move fields are
  // skipped then.
  struct {
    const char* Name;
    std::string Folder;
    bool Move;
    std::string MoveTo;
    std::string Message;  // "" = passes
    QWidget* (*Focus)(TOpenFolderDlg&);
  } cases[] = {
      {"no folder", "", true, "", "Please select data folder.", [](TOpenFolderDlg& p) -> QWidget* { return p.edtDataFolder->Edit(); }},
      {"missing folder", File("nope"), true, "", "Folder " + File("nope") + " not exits.", nullptr},
      {"no move folder", File("in"), true, "", "Please select Move To Folder.",
       [](TOpenFolderDlg& p) -> QWidget* { return p.edtMoveToFolder->Edit(); }},
      {"missing move folder", File("in"), true, File("gone"), "The Move To Folder \"" + File("gone") + "\" not exists.",
       [](TOpenFolderDlg& p) -> QWidget* { return p.edtMoveToFolder->Edit(); }},
      {"move folder is the data folder, written otherwise", File("in"), true, File("done/../in/"),
       "The Move To Folder can not same to Data Folder.",
       [](TOpenFolderDlg& p) -> QWidget* { return p.edtMoveToFolder->Edit(); }},
      {"no file matches", File("empty"), true, File("done"), "No *.csv files in " + File("empty"),
       [](TOpenFolderDlg& p) -> QWidget* { return p.edtDataFolder->Edit(); }},
      {"move options unticked are not looked at", File("in"), false, File("in"), "", nullptr},
      {"a good move folder", File("in"), true, File("done"), "", nullptr},
  };
  // Each case gets a fresh page, so boxes and folders of the case before do not carry over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto page = NewPage();
    // The page is shown so that focusWidget reports where a failed check put the focus.
    page->show();
    page->edtDataFolder->SetFolder(c.Folder);
    page->chkMoveFiles->setChecked(c.Move);
    // The move folder is set even when chkMoveFiles is off, so the unticked case proves it is
    // ignored.
    page->edtMoveToFolder->SetFolder(c.MoveTo);
    bool moved = PressNext(*page);
    EXPECT_EQ(moved, c.Message.empty());
    // A failing press gives exactly one line, the message text behind "message: ".
    EXPECT_EQ(services.Calls, c.Message.empty() ? Lines{} : Lines{"message: " + c.Message});
    if (c.Focus) EXPECT_EQ(page->focusWidget(), c.Focus(*page));
  }
}

// b.csv is written before a.csv, yet a.csv is the first file, so the first file does not follow
// the order of writing. c.txt misses the mask, and sub/d.csv counts only with Recursive: 2, then
// 3.
TEST_F(OpenFolderDlg, PreviewCountsTheFilesTheMaskFinds) {
  Files("in", {"b.csv", "a.csv", "c.txt"});
  Files("in/sub", {"d.csv"});
  auto page = NewPage();
  // Back is hidden because the fixture marks the page as the first.
  EXPECT_FALSE(page->btnBack->isVisibleTo(page.get()));
  EXPECT_EQ(page->cbbFilter->count(), 2);
  EXPECT_EQ(page->cbbFilter->currentText(), "*.csv");
  page->edtDataFolder->SetFolder(File("in"));
  page->btnPreview->click();
  EXPECT_EQ(page->lblFileCount->text().toStdString(), "Files : 2");
  EXPECT_EQ(page->lblFirstFile->text().toStdString(), "First File : " + File("in/a.csv"));
  page->chkRecursive->setChecked(true);
  page->btnPreview->click();
  EXPECT_EQ(page->lblFileCount->text().toStdString(), "Files : 3");
  // A Preview that finds files shows no message.
  EXPECT_TRUE(services.Calls.empty());

  // A mask typed into the combo is used as it stands. The zero count and the missing folder each
  // add a message, and Calls keeps both in order, since it is not cleared in between.
  page->cbbFilter->setCurrentText("*.json");
  page->btnPreview->click();
  EXPECT_EQ(page->lblFileCount->text().toStdString(), "Files : 0");
  page->edtDataFolder->SetFolder(File("nope"));
  page->btnPreview->click();
  EXPECT_EQ(services.Calls, (Lines{"message: No *.json file in this folder.", "message: Folder " + File("nope") + " not exits."}));
}

// On a new page both boxes are unticked, so the fields they govern start disabled.
TEST_F(OpenFolderDlg, CheckBoxesEnableTheirFields) {
  auto page = NewPage();
  EXPECT_FALSE(page->chkWithoutExt->isEnabled());
  EXPECT_FALSE(page->edtMoveToFolder->isEnabled());
  page->chkFileNameAsColumn->setChecked(true);
  page->chkMoveFiles->setChecked(true);
  EXPECT_TRUE(page->chkWithoutExt->isEnabled());
  EXPECT_TRUE(page->edtMoveToFolder->isEnabled());
  page->chkFileNameAsColumn->setChecked(false);
  page->chkMoveFiles->setChecked(false);
  EXPECT_FALSE(page->chkWithoutExt->isEnabled());
  EXPECT_FALSE(page->edtMoveToFolder->isEnabled());
}

// Preview scans folder a; changing the folder makes that scan stale, so Next must scan c and
// report it.
TEST_F(OpenFolderDlg, AStaleScanIsDoneAgainAndNextStoresTheRightFirstFile) {
  Files("a", {"one.csv"});
  Files("b", {"two.csv", "three.tsv"});
  Files("c", {"x.txt"});
  auto page = NewPage();
  page->edtDataFolder->SetFolder(File("a"));
  page->btnPreview->click();
  // Another folder after Preview: Next looks at that one.
  page->edtDataFolder->SetFolder(File("c"));
  EXPECT_FALSE(PressNext(*page));
  EXPECT_EQ(services.Calls, Lines{"message: No *.csv files in " + File("c")});

  // The scan of b used "*.csv"; the filter is then changed to "*.tsv", so Next must scan again.
  // Only three.tsv matches, so the count is 1 and it is the first file.
  page->edtDataFolder->SetFolder(File("b"));
  page->btnPreview->click();
  page->cbbFilter->setCurrentText("*.tsv");
  page->chkFileNameAsColumn->setChecked(true);
  page->chkWithoutExt->setChecked(true);
  page->chkMoveFiles->setChecked(true);
  // Folder a exists and differs from b, so the move checks pass.
  page->edtMoveToFolder->SetFolder(File("a"));
  ASSERT_TRUE(PressNext(*page));
  EXPECT_EQ(Folder().DataFolder, File("b"));
  EXPECT_EQ(Folder().Filter, "*.tsv");
  // Recursive was never ticked, so it is stored as false.
  EXPECT_FALSE(Folder().Recursive);
  EXPECT_TRUE(Folder().FileNameAsColumn);
  EXPECT_TRUE(Folder().WithoutFileExt);
  EXPECT_TRUE(Folder().MoveFiles);
  EXPECT_EQ(Folder().MoveToFolder, File("a"));
  EXPECT_EQ(Folder().GetItemCount(), 1);
  // The first file found goes into the source options, with the two file-name flags copied from
  // the folder options.
  EXPECT_EQ(Source().GetSourceFile(), File("b/three.tsv"));
  EXPECT_TRUE(Source().FileNameColumn);
  EXPECT_TRUE(Source().FileNameWithoutExt);
}

TEST_F(OpenFolderDlg, ALoadedSessionFillsTheFieldsAndPreviews) {
  Files("in", {"a.csv", "b.csv"});
  Files("done", {});
  // The session file gives the folder, filter, Recursive, both move keys and FileNameAsColumn, so
  // every field the page fills has a value to show.
  test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=CsvSet\nDestType=Tsv\nDataFolder=" +
                                     File("in") + "\nFilter=*.csv\nRecursive=1\nMoveFiles=1\nMoveToFolder=" +
                                     File("done") + "\nFileNameAsColumn=1\nDestFile=" + File("all.tsv") + "\n");
  typeOptions = std::make_unique<TConvertTypeOptions>();
  typeOptions->SourceType = "CsvSet";
  typeOptions->DestType = "Tsv";
  // The session is built and loaded before NewPage, which then keeps it rather than making a new
  // one.
  session = factory->NewConvertSession(typeOptions->Clone());
  session->Load(File("s.qsn"));
  // With Loaded true the page fills its fields and previews at once: the count reads "Files : 2"
  // with no Preview click.
  auto page = NewPage(true);
  EXPECT_EQ(page->edtDataFolder->Folder(), File("in"));
  EXPECT_TRUE(page->chkRecursive->isChecked());
  EXPECT_TRUE(page->chkMoveFiles->isChecked());
  EXPECT_TRUE(page->edtMoveToFolder->isEnabled());
  // chkWithoutExt is enabled because the stored FileNameAsColumn=1 ticks its box.
  EXPECT_TRUE(page->chkWithoutExt->isEnabled());
  EXPECT_EQ(page->lblFileCount->text().toStdString(), "Files : 2");
  EXPECT_TRUE(PressNext(*page));
  // Of the two files, a.csv is stored as the first file.
  EXPECT_EQ(Source().GetSourceFile(), File("in/a.csv"));
}

// The first lambda starts a full wizard; the second makes its checks on the page while the window
// shows and ends with EndShowing.
TEST_F(OpenFolderDlg, TabWalksTheControlsAndEnterIsNext) {
  Files("in", {"a.csv"});
  auto wizard = NewWizard("CsvSet", "Tsv");
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    wizard->Window->activateWindow();
    // Keyboard focus is only tested once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard->Window.get()));
    auto* page = dynamic_cast<TOpenFolderDlg*>(Current(*wizard));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->edtDataFolder->Edit()->hasFocus());
    // edtMoveToFolder and chkWithoutExt are left out because their boxes are unticked, so they are
    // disabled and Tab skips them.
    std::vector<QWidget*> order = {page->edtDataFolder->Button(), page->cbbFilter, page->chkRecursive,
                                   static_cast<QWidget*>(page->btnPreview), page->chkFileNameAsColumn,
                                   page->chkMoveFiles,
                                   page->btnNext, page->btnCancel};
    for (QWidget* expected : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      // A compound control may pass focus to a child widget, so a focus inside the expected widget
      // counts too.
      EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus))
          << "expected " << expected->objectName().toStdString() << ", focus on "
          << (focus ? focus->objectName().toStdString() : "nothing");
    }
    page->edtDataFolder->Edit()->setFocus();
    QTest::keyClicks(page->edtDataFolder->Edit(), QString::fromStdString(File("in")));
    // Return in the folder edit acts as Next once a valid folder is typed.
    QTest::keyClick(page->edtDataFolder->Edit(), Qt::Key_Return);
    EXPECT_NE(Current(*wizard), page) << "Enter moved on";
    wizard->Window->EndShowing();
  });
  // No error report may come up during the whole wizard run.
  EXPECT_TRUE(reports.empty());
}

}  // namespace
