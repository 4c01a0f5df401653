// The Excel "Set Target" page in the real 1-to-1 wizard over a small CSV source: what a new
// session proposes, the records-per-sheet limit of each workbook kind, what Next saves, the
// six checks in their order with the control they focus, the sheets of an existing workbook,
// and a loaded session saved unchanged.
#include "USaveExcelDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cstdlib>

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "WizardTestSupport.h"
#include "app/UStringList.h"
#include "model/UConvertSession.h"
#include "text/UTextFile.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

class SaveExcelDlg : public test::WizardTest {
 protected:
  SaveExcelDlg() { agent.ShowReport = [this](const std::string& message) { reports.push_back(message); }; }
  void SetUp() override { test::WriteFile(File("in.csv"), "id,name,when\r\n1,a,2024-01-02\r\n2,b,2024-02-03\r\n"); }
  // Runs the wizard to the Excel page (loaded from a session file with `extra` keys, $D the
  // home folder, or a new session over in.csv) and hands the page to `act`.
  void OnPage(std::string extra, bool loaded, const std::function<void(TSaveExcelDlg*)>& act) {
    // Replaces each "$D" token with the home folder before the keys are written, so
    // "DestFile=$D/kept.xlsx" is stored as Home() + "/kept.xlsx"; the search restarts from the
    // front after every replacement.
    for (size_t at; (at = extra.find("$D")) != std::string::npos;) extra.replace(at, 2, Home());
    // The session file is written for both kinds of run, because a new session also takes its
    // source keys from it on the next lines; the test's `extra` keys come after the fixed CSV
    // source keys.
    test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Csv\nDestType=Excel\nSourceFile=" +
                                       File("in.csv") + "\nSourceHeader=1\nSourceDelimiter=,\nSourceQuotedBy=\"\n" + extra);
    wizard = NewWizard("Csv", "Excel");
    // A new session only loads the file and then starts, so its source is filled but the Excel
    // page proposes its own target and ignores a stored DestFile. A loaded session starts from the
    // file, so its stored target keys show on the page.
    if (!loaded) wizard->Session->Load(File("s.qsn"));
    // The second lambda drives the shown wizard, and it ends by calling EndShowing once `act` has
    // run on the page.
    Run(*wizard, [&] { loaded ? wizard->StartWithSessionFile(File("s.qsn")) : wizard->Start(); }, [&] {
      Next(*wizard);  // the source step
      // After one Next from the source step, the current step must be the Excel page; a null cast
      // fails the test before `act` runs.
      auto* page = dynamic_cast<TSaveExcelDlg*>(Current(*wizard));
      ASSERT_NE(page, nullptr);
      act(page);
      wizard->Window->EndShowing();
    });
  }
  // Clears the recorded service calls first, so that afterwards Calls holds only the messages of
  // this one Next. Returns true when the wizard left the page, which means every check passed.
  bool PressNext(TSaveExcelDlg* page) {
    services.Calls.clear();
    Next(*wizard);
    return Current(*wizard) != page;
  }
  // Saves the whole session to saved.qsn and reads it back as name=value lines, so a test can look
  // up any key with Values.
  TStringList SavedKeys() {
    wizard->Session->Save(File("saved.qsn"));
    TStringList lines;
    lines.SetText(test::ReadFile(File("saved.qsn")));
    return lines;
  }
  // Lists the sheet combo's items in their order; an empty list means no workbook sheets were
  // read.
  static Lines Sheets(TSaveExcelDlg* page) {
    Lines items;
    for (int i = 0; i < page->cbbSheetName->count(); ++i) items.push_back(page->cbbSheetName->itemText(i).toStdString());
    return items;
  }
  // Selects the existing text and then types the name key by key, so the new name replaces the old
  // one and every keystroke counts as an edit. The records-per-sheet test relies on the page
  // reacting to each of these changes.
  static void Type(TSaveExcelDlg* page, const std::string& fileName) {
    page->edtDataFile->Edit()->selectAll();
    QTest::keyClicks(page->edtDataFile->Edit(), QString::fromStdString(fileName));
  }
  // A workbook of three sheets, written by openpyxl.
  std::string MakeWorkbook(const std::string& name) {
    const std::string path = File(name);
    // Builds a workbook whose sheets are First, Zweite and Third, in that order, and saves it to
    // the path given as argv[1]. The path is single-quoted for the shell.
    const std::string cmd = "/usr/bin/python3 -c \"import openpyxl,sys; b=openpyxl.Workbook(); b.active.title='First'; "
                            "b.create_sheet('Zweite'); b.create_sheet('Third'); b.save(sys.argv[1])\" '" + path + "'";
    // EXPECT rather than ASSERT: without the module the test is marked failed with the hint and
    // still returns the path.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "python3-openpyxl is needed";
    return path;
  }

  // The fixture owns the wizard so it outlives Run and the lambdas; each OnPage call replaces it
  // with a fresh one.
  std::unique_ptr<TConvertWizard> wizard;
  Lines reports;  // errors that reached the application's exception handler
};

TEST_F(SaveExcelDlg, ANewSessionProposesAnXlsFileNamedAfterTheSource) {
  OnPage("DestFile=$D/elsewhere.xlsx\n", false, [&](TSaveExcelDlg* page) {
    // The stored DestFile is ignored. The proposal is the Documents folder plus the source's base
    // name with .xls, so in.csv becomes in.xls.
    EXPECT_EQ(page->edtDataFile->FileName(), Home() + "/Documents/in.xls");
    // The Excel page has no encoding combo at all, so the member is null rather than a hidden
    // control.
    EXPECT_EQ(page->cbbEncoding, nullptr);
    EXPECT_TRUE(page->chkNewFile->isChecked());
    EXPECT_EQ(page->cbbSheetName->currentText(), "in");
    EXPECT_EQ(page->edtRecordsPerSheet->value(), 65536);
    // Both the value and the limit are 65536 because the proposed file is .xls; the source's
    // header and two records give 3 included rows.
    EXPECT_EQ(page->edtRecordsPerSheet->maximum(), 65536);
    EXPECT_EQ(page->CountIncludedRows(), 3);
  });
}

TEST_F(SaveExcelDlg, TheWorkbookKindSetsTheRecordsPerSheetOnEveryChange) {
  OnPage("", false, [&](TSaveExcelDlg* page) {
    struct Case {
      const char* name;
      int limit;
    } const cases[] = {{"out.xlsx", 1048576}, {"out.xls", 65536}, {"out.xlsm", 1048576}, {"out.csv", 65536}};
    for (const Case& c : cases) {
      // The value is set to 10 before each name is typed, so the later check proves that the
      // typing reset it to the limit rather than leaving it unchanged.
      page->edtRecordsPerSheet->setValue(10);
      Type(page, File(c.name));
      EXPECT_EQ(page->edtRecordsPerSheet->maximum(), c.limit) << c.name;
      EXPECT_EQ(page->edtRecordsPerSheet->value(), c.limit) << c.name;
    }
  });
}

TEST_F(SaveExcelDlg, NextSavesTheFileTheSheetSettingsAndTheFieldMap) {
  OnPage("SaveType=Replace\n", false, [&](TSaveExcelDlg* page) {
    Type(page, File("target.xlsx"));
    // An unchecked new-file box is saved as ReplaceExistFile=0.
    page->chkNewFile->setChecked(false);
    page->cbbSheetName->setEditText("Data");
    page->edtRecordsPerSheet->setValue(200000);
    // SetCell takes the page's column constant plus one and a data row counted from 1. Setting the
    // include cell to "0" leaves out the first source column (id), which gives Columns=2|3 and
    // SelectedColumnNames=name|when.
    page->grdFieldMap->SetCell(TSaveExcelDlg::colInclude + 1, 1, "0");
    page->grdFieldMap->SetCell(TSaveExcelDlg::colDest + 1, 3, "stamp");
    page->grdFieldMap->SetCell(TSaveExcelDlg::colNullIf + 1, 3, "N/A");
    ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
    TStringList keys = SavedKeys();
    // The third field's date format yyyy-mm-dd is not set by this test, so the page proposed it
    // for the "when" column. SaveType=Replace comes from the session file and must survive Next.
    const Lines expected = {"DestFile=" + File("target.xlsx"), "ReplaceExistFile=0", "SheetName=Data",
                            "RecordLimit=200000", "SaveType=Replace", "MapColumns=1", "Columns=2|3",
                            "SelectedColumnNames=name|when", "Fields=name;;;|stamp;;yyyy-mm-dd;N/A"};
    for (const std::string& line : expected) {
      // Splits each expected line at its first '=' into the key name and the expected value.
      const size_t eq = line.find('=');
      EXPECT_EQ(keys.Values(line.substr(0, eq)), line.substr(eq + 1)) << line;
    }
  });
}

TEST_F(SaveExcelDlg, EachFailedCheckShowsItsMessageAndFocusesItsControl) {
  // A folder named like a workbook makes the target path a directory, which the page must refuse.
  ForceFolders(File("folder.xlsx"));
  // A lock file of the ".~lock.<name>#" form is placed beside open.xlsx, so the file counts as
  // open elsewhere even though it is a valid workbook.
  test::WriteFile(File(".~lock.open.xlsx#"), "someone,host,/home,13.12.2026 18:00,\n");
  MakeWorkbook("open.xlsx");
  auto file = [](TSaveExcelDlg* p) -> QWidget* { return p->edtDataFile->Edit(); };
  auto sheet = [](TSaveExcelDlg* p) -> QWidget* { return p->cbbSheetName; };
  // The shared tail of both "Cannot write" messages, compared exactly as the page shows it.
  const std::string cannot = " now, it maybe opened in other programs.";
  struct Case {
    const char* what;
    std::function<void(TSaveExcelDlg*)> spoil;
    std::string message;  // "" when Next passes
    std::function<QWidget*(TSaveExcelDlg*)> focus;
  };
  // The cases follow the page's check order: file name, folder, lock file, empty sheet name, sheet
  // name length, then column names. Sixteen Cyrillic letters take 32 bytes in UTF-8 but pass, and
  // 32 such letters fail, so the limit of 31 counts characters, not bytes.
  const Case cases[] = {
      {"no file name", [](TSaveExcelDlg* p) { p->edtDataFile->SetFileName(""); }, "Please input data file name.", file},
      {"a folder", [&](TSaveExcelDlg* p) { p->edtDataFile->SetFileName(File("folder.xlsx")); },
       "Cannot write \"" + File("folder.xlsx") + "\"" + cannot, file},
      {"an office lock beside", [&](TSaveExcelDlg* p) { p->edtDataFile->SetFileName(File("open.xlsx")); },
       "Cannot write \"" + File("open.xlsx") + "\"" + cannot, file},
      {"no sheet name", [](TSaveExcelDlg* p) { p->cbbSheetName->setEditText(""); }, "Choice or input sheet name", sheet},
      {"32 characters", [](TSaveExcelDlg* p) { p->cbbSheetName->setEditText(QString(32, 'x')); },
       "Sheet name max length is 31", sheet},
      {"31 characters", [](TSaveExcelDlg* p) { p->cbbSheetName->setEditText(QString(31, 'x')); }, "", nullptr},
      {"16 Cyrillic letters (32 bytes)",
       [](TSaveExcelDlg* p) { p->cbbSheetName->setEditText(QString::fromUtf8("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ")); }, "", nullptr},
      {"32 Cyrillic letters",
       [](TSaveExcelDlg* p) { p->cbbSheetName->setEditText(QString(32, QChar(0x416))); },
       "Sheet name max length is 31", sheet},
      {"a missing column name", [](TSaveExcelDlg* p) { p->grdFieldMap->SetCell(TSaveExcelDlg::colDest + 1, 2, ""); },
       "please config column #2", [](TSaveExcelDlg* p) -> QWidget* { return p->grdFieldMap; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a fresh wizard from OnPage, so one spoiled control never carries into the
    // next case.
    OnPage("", false, [&](TSaveExcelDlg* page) {
      c.spoil(page);
      if (c.message.empty()) {
        EXPECT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
        return;
      }
      EXPECT_FALSE(PressNext(page));
      // Exactly one call is expected: the message of the failed check and nothing else.
      EXPECT_EQ(services.Calls, Lines{"message: " + c.message});
      EXPECT_EQ(page->window()->focusWidget(), c.focus(page));
    });
  }
}

TEST_F(SaveExcelDlg, MoreThan255ColumnsAreRefusedForXlsOnly) {
  // Builds a header-only CSV line, for example count 3 gives "c1,c2,c3\r\n", with no data records.
  auto header = [](int count) {
    std::string line;
    for (int i = 1; i <= count; ++i) line += (i > 1 ? "," : "") + std::string("c") + std::to_string(i);
    return line + "\r\n";
  };
  struct Case {
    int columns;
    const char* target;
    bool passes;
  } const cases[] = {{256, "wide.xls", false}, {256, "wide.xlsx", true}, {255, "wide.xls", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " " + c.target);
    // Overwrites the in.csv written by SetUp before the wizard reads it, so the source has exactly
    // c.columns columns.
    test::WriteFile(File("in.csv"), header(c.columns));
    OnPage("", false, [&](TSaveExcelDlg* page) {
      page->edtDataFile->SetFileName(File(c.target));
      // A new session includes every source column, so the count equals the header's width.
      EXPECT_EQ(page->CountIncludedRows(), c.columns);
      EXPECT_EQ(PressNext(page), c.passes);
      if (!c.passes) {
        EXPECT_EQ(services.Calls, Lines{"message: Field count is more then XLS file max column count 255, please try "
                                        "XLSX (Excel 2007) format."});
        // The width check is tied to the file kind, so the focus goes to the file name edit, not
        // the grid.
        EXPECT_EQ(page->window()->focusWidget(), page->edtDataFile->Edit());
      }
    });
  }
}

TEST_F(SaveExcelDlg, AnExistingWorkbookListsItsSheetsAndKeepsTheTypedName) {
  const std::string book = MakeWorkbook("book.xlsx");
  // A text file with an .xlsx name, so reading its sheets fails.
  test::WriteFile(File("broken.xlsx"), "this is no workbook");
  OnPage("", false, [&](TSaveExcelDlg* page) {
    // The sheet name is typed before the workbook is chosen, to show that filling the sheet list
    // does not overwrite it.
    page->cbbSheetName->setEditText("Mine");
    page->edtDataFile->SetFileName(book);
    EXPECT_EQ(Sheets(page), (Lines{"First", "Zweite", "Third"}));
    EXPECT_EQ(page->cbbSheetName->currentText(), "Mine");
    // Choosing the .xlsx workbook through SetFileName also sets the larger limit of 1048576.
    EXPECT_EQ(page->edtRecordsPerSheet->maximum(), 1048576);
    // A file that is no workbook: its error is reported, the list is empty, the name kept.
    page->edtDataFile->SetFileName(File("broken.xlsx"));
    // Errors() holds the error boxes shown; exactly one must name the broken file.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("broken.xlsx"), std::string::npos) << Errors()[0];
    // An empty `reports` shows the failure did not reach the application's exception handler,
    // which the constructor routes into `reports`.
    EXPECT_TRUE(reports.empty()) << "a plain error box, not the error report";
    EXPECT_EQ(Sheets(page), Lines{});
    EXPECT_EQ(page->cbbSheetName->currentText(), "Mine");
    // Clears the selection before the workbook is reloaded, so the index chosen next selects its
    // second sheet, Zweite, which Next then saves.
    page->cbbSheetName->setCurrentIndex(-1);
    page->edtDataFile->SetFileName(book);
    page->cbbSheetName->setCurrentIndex(1);
    ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
    EXPECT_EQ(SavedKeys().Values("SheetName"), "Zweite");
  });
}

TEST_F(SaveExcelDlg, ALoadedSessionShowsAndSavesItsSettingsUnchanged) {
  const std::string book = MakeWorkbook("kept.xlsx");
  // Columns=1|3 with two Fields entries means the source column "name" is left out. The keys are
  // compared one by one after Next.
  const std::string keys =
      "DestFile=$D/kept.xlsx\nReplaceExistFile=0\nSheetName=Zweite\nRecordLimit=100000\nSaveType=Append\n"
      "Fields=ID;;;|when;;;none\nColumns=1|3\nSelectedColumnNames=id|when\nMapColumns=1\n";
  OnPage(keys, true, [&](TSaveExcelDlg* page) {
    // The stored $D/kept.xlsx must equal `book`, so this relies on File(name) naming the file in
    // the home folder.
    EXPECT_EQ(page->edtDataFile->FileName(), book);
    EXPECT_FALSE(page->chkNewFile->isChecked());
    EXPECT_EQ(page->cbbSheetName->currentText(), "Zweite");
    // A loaded session also reads the sheets of its existing target workbook, while the stored
    // sheet name stays selected.
    EXPECT_EQ(Sheets(page), (Lines{"First", "Zweite", "Third"}));
    EXPECT_EQ(page->edtRecordsPerSheet->value(), 100000);
    ASSERT_TRUE(PressNext(page)) << testing::PrintToString(services.Calls);
    // `stored` is the session file as written, with $D already expanded, so each key can be
    // compared between the file and the session saved after Next.
    TStringList saved = SavedKeys(), stored;
    stored.SetText(test::ReadFile(File("s.qsn")));
    for (const char* name : {"DestFile", "ReplaceExistFile", "SheetName", "RecordLimit", "SaveType", "Fields",
                             "Columns", "SelectedColumnNames", "MapColumns"})
      EXPECT_EQ(saved.Values(name), stored.Values(name)) << name;
  });
}

}  // namespace
