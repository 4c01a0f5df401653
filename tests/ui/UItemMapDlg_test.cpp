// The Map Items step of the real N-to-N wizard on a temporary folder: a new session takes
// every file, a loaded one keeps its saved choice (names compared with letter case), and
// an empty folder cannot go on.
#include "UItemMapDlg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "UGridHelpers.h"
#include "WizardTestSupport.h"
#include "model/UConvertSession.h"
#include "model/UNToNItemMapOptions.h"

using namespace quarlen;

namespace {

class ItemMapDlg : public test::WizardTest {
 protected:
  ItemMapDlg() { TargetPageStandIns(); }  // the target pages have tests of their own
  // Builds a session text with a [Convert] section that names the test's in and out folders,
  // filters for *.csv, and appends any extra keys.
  std::string Keys(const std::string& extra) {
    return "[Convert]\nConvertType=FileToFile\nSourceType=CsvSet\nDestType=TsvSet\nDataFolder=" + File("in") +
           "\nFilter=*.csv\nDestFolder=" + File("out") + "\n" + extra;
  }
  // Creates the in folder and writes each named file with a header and one record.
  void Files(std::initializer_list<const char*> names) {
    std::filesystem::create_directories(File("in"));
    for (const char* name : names) test::WriteFile(File(std::string("in/") + name), "id\r\n1\r\n");
  }
  // Presses Next until the Map Items page shows, filling the folder page at each step. It gives up
  // after ten steps and then returns nullptr.
  TItemMapDlg* WalkToMap(TConvertWizard& wizard) {
    for (int step = 0; step < 10 && !dynamic_cast<TItemMapDlg*>(Current(wizard)); ++step) {
      FillFolderPage(wizard);
      Next(wizard);
    }
    return dynamic_cast<TItemMapDlg*>(Current(wizard));
  }
  // Reads the data rows (from row 1) of a page column, which sits one grid column to the right.
  static std::vector<std::string> Column(TItemMapDlg* page, int col) {
    std::vector<std::string> cells;
    for (int row = 1; row < page->grdItems->RowCount(); ++row) cells.push_back(page->grdItems->Cell(col + 1, row));
    return cells;
  }
  // Returns the source names of the selected items in stored order.
  static std::vector<std::string> Saved(TConvertWizard& wizard) {
    std::vector<std::string> names;
    for (const auto& item : dynamic_cast<TNToNItemMapOptions&>(*wizard.Session->ItemMapOptions).Items)
      if (item.Selected) names.push_back(item.SourceName);
    return names;
  }
  static bool IncludeAll(TConvertWizard& wizard) {
    return dynamic_cast<TNToNItemMapOptions&>(*wizard.Session->ItemMapOptions).SourceColumnOptions->IncludeAllSourceItems;
  }
};

using Names = std::vector<std::string>;

TEST_F(ItemMapDlg, ANewSessionListsAndTakesEveryFile) {
  Files({"a.csv", "b.csv", "c.csv"});
  auto wizard = NewWizard("CsvSet", "TsvSet");
  test::WriteFile(File("s.qsn"), Keys(""));
  wizard->Session->Load(File("s.qsn"));
  // Queues one "false" answer for any question the services are asked during the run.
  services.Answers = {false};
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    TItemMapDlg* page = WalkToMap(*wizard);
    EXPECT_EQ(Column(page, TItemMapDlg::colSourceItem), (Names{"a.csv", "b.csv", "c.csv"}));
    EXPECT_EQ(Column(page, TItemMapDlg::colInclude), (Names{"1", "1", "1"}));
    // A new session takes every file, so the include column is hidden, only the names show, and
    // the bottom panel stays hidden.
    EXPECT_TRUE(page->grdItems->isColumnHidden(TItemMapDlg::colInclude));
    EXPECT_FALSE(page->grdItems->isColumnHidden(TItemMapDlg::colSourceItem));
    EXPECT_FALSE(page->pnlWorkBottom->isVisibleTo(page));
    Next(*wizard);
    EXPECT_NE(Current(*wizard), page);
    // Ends the wizard so that Run returns and the stored options can be checked.
    wizard->Window->EndShowing();
  });
  EXPECT_EQ(Saved(*wizard), (Names{"a.csv", "b.csv", "c.csv"}));
  // All three files are stored as selected, along with the flag that takes every source item.
  EXPECT_TRUE(IncludeAll(*wizard));
}

TEST_F(ItemMapDlg, ALoadedSelectionOfTwoOfThreeStays) {
  // "a.csv" and "A.csv" differ only in letter case.
  Files({"a.csv", "A.csv", "c.csv"});
  auto wizard = NewWizard("CsvSet", "TsvSet");
  test::WriteFile(File("s.qsn"), Keys("IncludeAllSourceItems=0\nSelectedFiles=a.csv,c.csv\n"));
  services.Answers = {false};
  Run(*wizard, [&] { wizard->StartWithSessionFile(File("s.qsn")); }, [&] {
    TItemMapDlg* page = WalkToMap(*wizard);
    Names items = Column(page, TItemMapDlg::colSourceItem);
    Names include = Column(page, TItemMapDlg::colInclude);
    ASSERT_EQ(items.size(), 3u);
    // Only "A.csv" is unchecked. The saved "a.csv" matches just the name with the same case.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(include[i], items[i] == "A.csv" ? "0" : "1") << items[i];
    Next(*wizard);
    wizard->Window->EndShowing();
  });
  Names saved = Saved(*wizard);
  // Sorted because the stored order is not part of the check.
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(saved, (Names{"a.csv", "c.csv"}));
  EXPECT_FALSE(IncludeAll(*wizard));
}

TEST_F(ItemMapDlg, AnEmptyFolderCannotGoOn) {
  Files({"a.csv"});
  // An empty folder that the source is pointed at after the folder page has passed.
  std::filesystem::create_directories(File("none"));
  auto wizard = NewWizard("CsvSet", "TsvSet");
  test::WriteFile(File("s.qsn"), Keys(""));
  wizard->Session->Load(File("s.qsn"));
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    // The folder page lets no empty folder pass; the folder empties behind the wizard's back.
    FillFolderPage(*wizard);
    Next(*wizard);
    // Reaches into the source set's folder chooser, switches it to the empty folder, and re-reads
    // it.
    auto& chooser = dynamic_cast<TFolderChoiceOptions&>(
        *dynamic_cast<TNItemSourceSetOptions&>(*wizard->Session->SourceSetOptions).SetChooser);
    chooser.DataFolder = File("none");
    chooser.Refresh();
    TItemMapDlg* page = WalkToMap(*wizard);
    // Only the title row is left.
    EXPECT_EQ(page->grdItems->RowCount(), 1);
    services.Calls.clear();
    Next(*wizard);
    // Next on an empty list shows one message, and the wizard stays on the page.
    EXPECT_EQ(services.Calls, Names{"message: please select map items"});
    EXPECT_EQ(Current(*wizard), page);
    wizard->Window->EndShowing();
  });
}

}  // namespace
