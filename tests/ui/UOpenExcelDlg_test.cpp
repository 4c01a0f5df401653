// The Excel open page on real widgets: the sheet list ("All", then the sheets), the header
// guess previewing once per chosen sheet, sheets applied on a pick or a confirmed name and
// not per keystroke, what Next stores, a loaded session shown and stored unchanged, a text
// file named .xlsx, Excel 97-2003 workbooks (tests/data/biff), and a long read stopped.
#include "UOpenExcelDlg.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "WizardTestSupport.h"
#include "app/URtl.h"
#include "model/UConvertSession.h"
#include "model/UExcelSourceOptions.h"
#include "model/USourceSetOptions.h"
#include "spreadsheet/UExcelReader.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

class OpenExcelDlg : public test::WizardTest {
 protected:
  OpenExcelDlg() {
    // Registers the Excel adapters before any page reads a workbook. Error reports are collected
    // in reports, kept apart from the plain error boxes that Errors() returns.
    RegisterExcelAdapters();
    agent.ShowReport = [this](const std::string& message) { reports.push_back(message); };
  }

  // Three sheets: "People" (ID, Name and 12 records), "Raw" (3 rows of numbers, no names),
  // "Cities" (CityName, Pop and 1 record).
  void WriteBook(const std::string& path) {
    // Builds the workbook with python3 and openpyxl. A nonzero exit fails with the script's
    // output.
    const std::string script =
        "import openpyxl, sys\n"
        "wb = openpyxl.Workbook()\n"
        "ws = wb.active; ws.title = 'People'\n"
        "ws.append(['ID', 'Name'])\n"
        "for i in range(1, 13): ws.append([i, 'p%d' % i])\n"
        "ws = wb.create_sheet('Raw')\n"
        "for r in ([1, 2], [3, 4], [5, 6]): ws.append(r)\n"
        "ws = wb.create_sheet('Cities')\n"
        "ws.append(['CityName', 'Pop']); ws.append(['Oslo', 700])\n"
        "wb.save(sys.argv[1])\n";
    test::WriteFile(File("make.py"), script);
    std::string output;
    ASSERT_EQ(test::RunCommand("/usr/bin/python3 " + File("make.py") + " " + path, &output), 0) << output;
  }

  // Creates a fresh Excel-to-Tsv session and makes the page by name as the first wizard page, then
  // prepares it. Header toggles are counted only after preparation, so the counts below leave out
  // its own changes.
  std::unique_ptr<TOpenExcelDlg> NewPage() {
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = "Excel";
    typeOptions->DestType = "Tsv";
    session = factory->NewConvertSession(typeOptions->Clone());
    auto page =
        std::unique_ptr<TOpenExcelDlg>(dynamic_cast<TOpenExcelDlg*>(MakeWizardPage("TOpenExcelDlg").release()));
    page->Session = session.get();
    page->IsFirst = true;
    page->PreparePage();
    QObject::connect(page->chkHeader, &QCheckBox::toggled, [this] { ++toggles; });
    return page;
  }
  TExcelSourceOptions& Options() {
    return dynamic_cast<TExcelSourceOptions&>(*session->SourceSetOptions->SourceOptions);
  }
  // Sets the index and emits activated as a user's pick would. setCurrentIndex alone does not emit
  // activated.
  static void Pick(TOpenExcelDlg& page, const std::string& sheet) {
    const int index = page.cbbSheet->findText(QString::fromStdString(sheet));
    ASSERT_GE(index, 0) << sheet;
    page.cbbSheet->setCurrentIndex(index);
    emit page.cbbSheet->activated(index);
  }
  // A committed Excel 97-2003 workbook, copied into the test's folder.
  std::string Biff(const std::string& name) {
    // Copies the committed workbook so that the test works on its own file.
    const std::string copy = File(name);
    std::filesystem::copy_file(std::string(QUARLEN_TEST_DATA) + "/biff/" + name, copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
  }
  static Lines Items(const TOpenExcelDlg& page) {
    Lines items;
    for (int i = 0; i < page.cbbSheet->count(); ++i) items.push_back(page.cbbSheet->itemText(i).toStdString());
    return items;
  }

  std::unique_ptr<TConvertSession> session;
  std::vector<std::string> reports;
  int toggles = 0;
};

TEST_F(OpenExcelDlg, TheListIsAllThenTheSheetsAndEachPickGuessesTheHeaderAndPreviewsOnce) {
  WriteBook(File("book.xlsx"));
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("book.xlsx"));
  EXPECT_EQ(Items(*page), (Lines{"All", "People", "Raw", "Cities"}));
  // The first sheet, "People", is chosen instead of "All" at index 0.
  EXPECT_EQ(page->cbbSheet->currentIndex(), 1) << "the first sheet, not All";
  EXPECT_TRUE(page->chkHeader->isChecked());
  EXPECT_EQ(page->PreviewCount, 1);
  // The count shows records without the title row: 12 for "People".
  EXPECT_EQ(page->lblRows->text().toStdString(), "12 Rows");
  // One title row plus the ten records the preview holds.
  EXPECT_EQ(page->grdSheet->RowCount(), 11) << "ten records previewed";
  EXPECT_EQ(page->grdSheet->Cell(1, 0), "ID");
  EXPECT_EQ(page->grdSheet->Cell(2, 1), "p1");

  // "Cities" guesses a header that is already checked, so nothing toggles. "Raw" guesses none.
  // "All" takes "People"'s guess, and its count is 12 + 2 + 1, with "Raw"'s first row read as
  // names. Each pick previews once.
  struct {
    const char* Sheet;
    bool Header;
    const char* Rows;
    int Toggles;  // the check box changes only when the guess differs from it
  } cases[] = {
      {"Cities", true, "1 Rows", 0},
      {"Raw", false, "3 Rows", 1},
      {"All", true, "15 Rows", 1},  // the first sheet's guess; 12 + 2 + 1 records
      {"Raw", false, "3 Rows", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sheet);
    const int previews = page->PreviewCount;
    toggles = 0;
    Pick(*page, c.Sheet);
    EXPECT_EQ(page->chkHeader->isChecked(), c.Header);
    EXPECT_EQ(page->lblRows->text().toStdString(), c.Rows);
    EXPECT_EQ(page->PreviewCount, previews + 1);
    EXPECT_EQ(toggles, c.Toggles);
  }
  // The user's own header flag previews again, and picking the shown sheet changes nothing.
  page->chkHeader->setChecked(true);
  // With a header, "Raw"'s first row becomes names, leaving 2 records.
  EXPECT_EQ(page->lblRows->text().toStdString(), "2 Rows");
  const int previews = page->PreviewCount;
  // Picking the sheet already shown neither previews again nor guesses the header again.
  Pick(*page, "Raw");
  EXPECT_EQ(page->PreviewCount, previews);
  EXPECT_TRUE(page->chkHeader->isChecked());
  // The streamed front() is evaluated only on failure, when the list is not empty.
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenExcelDlg, ATypedSheetAppliesWhenConfirmedAndAMissingOneIsReportedOnce) {
  WriteBook(File("book.xlsx"));
  auto page = NewPage();
  // The page is shown so that it can take focus and keystrokes.
  page->show();
  page->edtDataFile->SetFileName(File("book.xlsx"));
  const int previews = page->PreviewCount;
  page->cbbSheet->setFocus();
  page->cbbSheet->lineEdit()->selectAll();
  QTest::keyClicks(page->cbbSheet->lineEdit(), "citi");
  // Typing "citi" into the sheet box applies nothing.
  EXPECT_EQ(page->PreviewCount, previews) << "no preview per keystroke";
  QTest::keyClicks(page->cbbSheet->lineEdit(), "es");
  // Confirming "cities" selects "Cities", so typed names are matched without regard to letter
  // case.
  emit page->cbbSheet->lineEdit()->editingFinished();
  EXPECT_EQ(page->PreviewCount, previews + 1);
  EXPECT_EQ(page->lblRows->text().toStdString(), "1 Rows");
  EXPECT_TRUE(reports.empty()) << reports.front();

  page->cbbSheet->lineEdit()->selectAll();
  QTest::keyClicks(page->cbbSheet->lineEdit(), "Nope");
  EXPECT_TRUE(reports.empty());
  emit page->cbbSheet->lineEdit()->editingFinished();
  // A second confirm, as when focus leaves the box, must not report the missing sheet again.
  emit page->cbbSheet->lineEdit()->editingFinished();  // leaving the box afterwards
  EXPECT_EQ(Errors(), Lines{"No Sheet \"Nope\" in " + File("book.xlsx")});
  EXPECT_TRUE(reports.empty()) << "a plain error box, not the error report";
  // No override cursor is left behind after the failure.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The row count is cleared for the missing sheet.
  EXPECT_EQ(page->lblRows->text().toStdString(), "");
}

TEST_F(OpenExcelDlg, NextStoresTheSheetTheHeaderAndTheItemName) {
  WriteBook(File("book.xlsx"));
  struct {
    const char* Sheet;
    bool UserHeader;  // the check box as the user leaves it
    const char* ItemName;
  } cases[] = {{"Raw", true, "Raw"}, {"Cities", false, "Cities"}, {"All", true, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sheet);
    auto page = NewPage();
    page->edtDataFile->SetFileName(File("book.xlsx"));
    Pick(*page, c.Sheet);
    page->chkHeader->setChecked(c.UserHeader);
    // PressNext is true when the page accepts Next.
    EXPECT_TRUE(PressNext(*page));
    EXPECT_EQ(Options().GetSourceFile(), File("book.xlsx"));
    EXPECT_EQ(Options().Sheet, c.Sheet);
    // The stored header is the check box as the user left it, not the guess.
    EXPECT_EQ(Options().Header, c.UserHeader);
    if (c.ItemName) EXPECT_EQ(Options().ItemName, c.ItemName);
    EXPECT_TRUE(reports.empty()) << reports.front();
  }
}

TEST_F(OpenExcelDlg, ALoadedSessionShowsItsSheetAndHeaderOnceAndStoresThemUnchanged) {
  WriteBook(File("book.xlsx"));
  // Stored settings against the guesses: "Raw" has no names but is stored with a header,
  // "All" would guess a header from "People" but is stored without.
  struct {
    const char* Stored;
    bool Header;
    int Index;
    const char* Rows;
  } cases[] = {{"Raw", true, 2, "2 Rows"}, {"ALL", false, 0, "18 Rows"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    test::WriteFile(File("s.qsn"), std::string("[Convert]\nConvertType=FileToFile\nSourceType=Excel\nDestType=Tsv\n") +
                                       "SourceFile=" + File("book.xlsx") + "\nDestFile=" + File("out.tsv") +
                                       "\nSheet=" + c.Stored + "\nHeader=" + (c.Header ? "1" : "0") + "\n");
    auto wizard = NewWizard("Excel", "Tsv");
    Run(*wizard, [&] { wizard->StartWithSessionFile(File("s.qsn")); }, [&] {
      auto* page = dynamic_cast<TOpenExcelDlg*>(Current(*wizard));
      ASSERT_TRUE(page);
      EXPECT_EQ(page->cbbSheet->currentIndex(), c.Index);
      EXPECT_EQ(page->chkHeader->isChecked(), c.Header);
      // A loaded session previews once, with its stored sheet and header.
      EXPECT_EQ(page->PreviewCount, 1);
      EXPECT_EQ(page->lblRows->text().toStdString(), c.Rows);
      Next(*wizard);
      EXPECT_NE(Current(*wizard), page);
      wizard->Window->EndShowing();
    });
    auto& o = dynamic_cast<TExcelSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions);
    // Compared in capitals because "ALL" may be stored with either its own case or the list's.
    EXPECT_EQ(UpperCase(o.Sheet), UpperCase(c.Stored));
    EXPECT_EQ(o.Header, c.Header);
    EXPECT_TRUE(reports.empty()) << reports.front();
  }
}

TEST_F(OpenExcelDlg, ATextFileNamedXlsxGivesOneReportAndKeepsTheList) {
  WriteBook(File("book.xlsx"));
  test::WriteFile(File("notes.xlsx"), "id,name\r\n1,a\r\n");
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("book.xlsx"));
  page->edtDataFile->SetFileName(File("notes.xlsx"));
  // A text file under the .xlsx name gives exactly one plain error, and the earlier workbook's
  // list stays.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(reports.empty()) << "a plain error box, not the error report";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored";
  EXPECT_EQ(Items(*page), (Lines{"All", "People", "Raw", "Cities"}));
  // A missing name set by the program says so with the page's prefix.
  services.Calls.clear();
  // A missing name set by the program gives a message instead of an error.
  page->edtDataFile->SetFileName(File("gone.xlsx"));
  EXPECT_EQ(services.Calls, Lines{"message: Excel File: \"" + File("gone.xlsx") + "\" not exists."});
  // A named pipe is never opened (that would wait for a writer); the message says what it is.
  ASSERT_EQ(mkfifo(File("pipe.xlsx").c_str(), 0600), 0);
  services.Calls.clear();
  page->edtDataFile->SetFileName(File("pipe.xlsx"));
  EXPECT_EQ(services.Calls,
            Lines{"message: Excel File: \"" + File("pipe.xlsx") + "\" is a named pipe (FIFO), not a regular file."});
  EXPECT_TRUE(reports.empty());
}

TEST_F(OpenExcelDlg, TabWalksTheControlsAndEnterIsNext) {
  WriteBook(File("book.xlsx"));
  auto wizard = NewWizard("Excel", "Tsv");
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    wizard->Window->activateWindow();
    // Waits for the window to become active so that the focus checks mean something.
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard->Window.get()));
    auto* page = dynamic_cast<TOpenExcelDlg*>(Current(*wizard));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->edtDataFile->Edit()->hasFocus());
    // Tab runs from the file button through the sheet box, header box, grid, Next and Cancel.
    ExpectTabOrder(std::vector<QWidget*>{page->edtDataFile->Button(), page->cbbSheet, page->chkHeader, page->grdSheet, page->btnNext,
                    page->btnCancel});
    page->edtDataFile->Edit()->setFocus();
    // Typing the path key by key loads the workbook once, when the text names the file, not once
    // per keystroke.
    QTest::keyClicks(page->edtDataFile->Edit(), QString::fromStdString(File("book.xlsx")));
    EXPECT_EQ(page->PreviewCount, 1) << "the typed name loaded once it named the file";
    QTest::keyClick(page->edtDataFile->Edit(), Qt::Key_Return);
    EXPECT_NE(Current(*wizard), page) << "Enter moved on";
    wizard->Window->EndShowing();
  });
  auto& o = dynamic_cast<TExcelSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions);
  EXPECT_EQ(o.GetSourceFile(), File("book.xlsx"));
  // Untouched, the first sheet and its guessed header are stored.
  EXPECT_EQ(o.Sheet, "People");
  EXPECT_TRUE(o.Header);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenExcelDlg, AnExcel97WorkbookListsPreviewsAndStoresItsSheetLikeAnXlsx) {
  struct {
    const char* File;
    const char* FirstCell;
  } books[] = {{"lo-values.xls", "plain text"}, {"gnumeric-biff7.xls", "plain text"}};  // BIFF8, BIFF5
  for (const auto& b : books) {
    SCOPED_TRACE(b.File);
    const std::string book = Biff(b.File);
    auto page = NewPage();
    page->edtDataFile->SetFileName(book);
    // Both legacy formats list the same three sheets after "All".
    EXPECT_EQ(Items(*page), (Lines{"All", "Data", "Second", "Third"}));
    EXPECT_EQ(page->cbbSheet->currentIndex(), 1);
    EXPECT_TRUE(page->chkHeader->isChecked()) << "\"date\" names a field";
    EXPECT_EQ(page->PreviewCount, 1);
    EXPECT_EQ(page->grdSheet->Cell(1, 0), "label");
    EXPECT_EQ(page->grdSheet->Cell(1, 1), b.FirstCell);
    Pick(*page, "Second");
    EXPECT_FALSE(page->chkHeader->isChecked());
    EXPECT_EQ(page->lblRows->text().toStdString(), "2 Rows");
    EXPECT_TRUE(PressNext(*page));
    EXPECT_EQ(Options().GetSourceFile(), book);
    EXPECT_EQ(Options().Sheet, "Second");
    EXPECT_FALSE(Options().Header);
    EXPECT_EQ(Options().ItemName, "Second");
    EXPECT_TRUE(reports.empty()) << reports.front();
  }
}

TEST_F(OpenExcelDlg, AnEncryptedOrDamagedXlsGivesOneClearReportAndKeepsThePage) {
  const std::string good = Biff("lo-values.xls");
  const std::string whole = test::ReadFile(good);
  // Keeps the first half of a good workbook to make a damaged file.
  test::WriteFile(File("cut.xls"), whole.substr(0, whole.size() / 2));
  struct {
    std::string File;
    std::string Report;
  } cases[] = {
      {Biff("lo-encrypted.xls"),
       "The workbook \"" + Biff("lo-encrypted.xls") + "\" is protected by a password to open and cannot be read."},
      {File("cut.xls"), "\"" + File("cut.xls") + "\" is not a valid spreadsheet file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    services.Calls.clear();
    auto page = NewPage();
    // Opening a good workbook first lets the failure be checked against a page that already shows
    // it.
    page->edtDataFile->SetFileName(good);
    page->edtDataFile->SetFileName(c.File);
    EXPECT_EQ(Errors(), Lines{c.Report});
    EXPECT_TRUE(reports.empty()) << "a plain error box, not the error report";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Items(*page), (Lines{"All", "Data", "Second", "Third"}));
    // The bad file causes no preview; the list and the one preview remain from the good workbook.
    EXPECT_EQ(page->PreviewCount, 1);
  }
}

TEST_F(OpenExcelDlg, ALongReadShowsTheBusyBarAndStopLeavesThePageOnItsWorkbook) {
  WriteBook(File("book.xlsx"));
  const std::string other = Biff("lo-values.xls");
  auto page = NewPage();
  page->show();
  page->edtDataFile->SetFileName(File("book.xlsx"));
  ASSERT_EQ(page->lblRows->text().toStdString(), "12 Rows");
  const int previews = page->PreviewCount;

  // A read that lasts until the test lets it go.
  auto release = test::HoldLongLoads(page.get());
  // Filled while the held read runs: the busy panel and label, disabled controls, and an arrow
  // cursor.
  bool busyShown = false, controlsWaited = false, pointer = false;
  // Fires 700 ms into the held read, during the file change below. It checks the busy state, then
  // presses Stop.
  test::Later(
      [&] {
        // The busy label names the file being read by its base name.
        busyShown = page->pnlBusy->isVisible() && page->lblBusy->text() == "Loading lo-values.xls ...";
        controlsWaited = !page->pnlWork->isEnabled() && !page->btnNext->isEnabled();
        pointer = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
        page->btnStopBusy->click();
      },
      700);
  page->edtDataFile->SetFileName(other);
  EXPECT_TRUE(busyShown);
  EXPECT_TRUE(controlsWaited);
  EXPECT_TRUE(pointer) << "the window works on while the bar shows";
  // Stopped: the list, preview and reader stay on the first workbook, and work.
  EXPECT_FALSE(page->pnlBusy->isVisible());
  EXPECT_TRUE(page->pnlWork->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Items(*page), (Lines{"All", "People", "Raw", "Cities"}));
  EXPECT_EQ(page->lblRows->text().toStdString(), "12 Rows");
  EXPECT_EQ(page->PreviewCount, previews);
  // After Stop, the page still works on the first workbook, and a pick previews as before.
  Pick(*page, "Cities");
  EXPECT_EQ(page->lblRows->text().toStdString(), "1 Rows");

  // Next first loads the file shown, and stays so that it can be seen; the next Next saves it.
  *release = true;
  // With reads free again, Next first loads the file named in the edit and returns false to stay
  // on the page. The list switches to the legacy sheets, with "Data" chosen.
  EXPECT_FALSE(PressNext(*page));
  EXPECT_EQ(Items(*page), (Lines{"All", "Data", "Second", "Third"}));
  EXPECT_EQ(page->cbbSheet->currentText().toStdString(), "Data");
  EXPECT_TRUE(PressNext(*page));
  // The second Next stores the new file and its first sheet.
  EXPECT_EQ(Options().GetSourceFile(), other);
  EXPECT_EQ(Options().Sheet, "Data");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenExcelDlg, ALoadedSessionWhoseReadWasStoppedKeepsItsSheetAndHeader) {
  WriteBook(File("book.xlsx"));
  // Builds the session by hand with a stored sheet and a header the guess would not give, and
  // marks the page as loaded.
  typeOptions = std::make_unique<TConvertTypeOptions>();
  typeOptions->ConvertType = "FileToFile";
  typeOptions->SourceType = "Excel";
  typeOptions->DestType = "Tsv";
  session = factory->NewConvertSession(typeOptions->Clone());
  Options().SetSourceFile(File("book.xlsx"));
  Options().SetSheet("Raw");
  Options().Header = true;  // against the guess
  auto page =
      std::unique_ptr<TOpenExcelDlg>(dynamic_cast<TOpenExcelDlg*>(MakeWizardPage("TOpenExcelDlg").release()));
  page->Session = session.get();
  page->IsFirst = true;
  page->Loaded = true;
  page->show();
  // Holds every read and presses Stop after 700 ms, which stops the read PreparePage starts.
  auto release = test::HoldLongLoads(page.get());
  test::Later([&] { page->btnStopBusy->click(); }, 700);
  page->PreparePage();
  // The stored sheet and header show even though the workbook was never read, so no preview
  // exists.
  EXPECT_EQ(page->cbbSheet->currentText().toStdString(), "Raw") << "shown while the file waits";
  EXPECT_TRUE(page->chkHeader->isChecked());
  EXPECT_EQ(page->PreviewCount, 0);
  *release = true;
  // After the release, Next loads the file but keeps the stored sheet and header; with the header,
  // "Raw" has 2 records.
  EXPECT_FALSE(PressNext(*page)) << "Next loads the file first";
  EXPECT_EQ(page->cbbSheet->currentText().toStdString(), "Raw");
  EXPECT_TRUE(page->chkHeader->isChecked());
  EXPECT_EQ(page->lblRows->text().toStdString(), "2 Rows");
  // The second Next stores "Raw" and the header unchanged.
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().Sheet, "Raw");
  EXPECT_TRUE(Options().Header);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

}  // namespace
