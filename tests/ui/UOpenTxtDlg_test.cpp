// The delimited-text open page on real widgets: what Next stores for files of several
// layouts and for the user's own changes, a loaded session that comes back unchanged, a
// typed path that opens no report, and the shared frame (read-only field, messages, log
// line, remembered folder, tab order and Enter).
#include "UOpenTxtDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "WizardTestSupport.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "model/UConvertSession.h"
#include "model/USourceSetOptions.h"
#include "model/UTxtSourceOptions.h"

using namespace quarlen;

namespace {

// The seven settings Next stores for a text source, gathered into one value so a single EXPECT_EQ
// compares them all; the defaulted operator== compares them member by member in declaration order.
struct TSaved {
  std::string Encoding;
  int StartRow;
  std::string Delimiter;
  std::string Quote;
  bool Header;
  bool MultiLine;
  int ColumnCount;
  bool operator==(const TSaved&) const = default;
};

// gtest uses this to print a TSaved when a comparison fails, so the message shows every setting.
// Booleans print as 0 or 1, and a tab delimiter prints as a raw tab between the quotes.
std::ostream& operator<<(std::ostream& out, const TSaved& s) {
  return out << "{" << s.Encoding << ", row " << s.StartRow << ", delim '" << s.Delimiter << "', quote '" << s.Quote
             << "', header " << s.Header << ", multi " << s.MultiLine << ", cols " << s.ColumnCount << "}";
}

// Fixture for single pages and whole wizards. Every report the agent is asked to show lands in
// `reports`, so a test can check that no report window would have opened.
class OpenTxtDlg : public test::WizardTest {
 protected:
  OpenTxtDlg() {
    // The lambda captures the fixture, and the agent's report callback appends to `reports`, which
    // lives as long as the fixture.
    agent.ShowReport = [this](const std::string& message) { reports.push_back(message); };
  }

  // A page on its own, bound to a new session of `type` (not inside a wizard window).
  std::unique_ptr<TOpenTxtDlg> NewPage(const char* type, bool first = true) {
    // Each call replaces the type options and the session. The page made here is bound to a new
    // session, and `session` no longer holds the one an earlier page was given.
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = type;
    typeOptions->DestType = "Tsv";
    session = factory->NewConvertSession(typeOptions->Clone());
    // The page is built by its registered name and cast down to TOpenTxtDlg, so the test can reach
    // its widgets directly.
    auto page = std::unique_ptr<TOpenTxtDlg>(dynamic_cast<TOpenTxtDlg*>(MakeWizardPage("TOpenTxtDlg").release()));
    page->SetFileType(type);
    page->Session = session.get();
    page->IsFirst = first;
    // This runs after the file type, session and first-page flag are set on the page. The
    // read-only test calls it again once a source file is stored, so the page picks that file up.
    page->PreparePage();
    return page;
  }
  // The cast is of a reference, so it throws std::bad_cast if the session's source options are of
  // another kind rather than returning null.
  TTxtSourceOptions& Options() { return dynamic_cast<TTxtSourceOptions&>(*session->SourceSetOptions->SourceOptions); }
  // Reads the options in the same order as TSaved's fields. For example, a tab delimiter comes
  // back as "\t", not as the "TAB" the combo box shows.
  TSaved Saved() {
    TTxtSourceOptions& o = Options();
    return {o.GetEncodingName(), o.GetStartRow(), o.GetDelimiter(), o.GetQuotedBy(),
            o.HasHeader(),       o.GetMultiLine(), o.GetColumnCount()};
  }
  // Sets the name as if it were picked in the file dialog, without typing. The page then loads,
  // sniffs and previews that file at once.
  static void Choose(TOpenTxtDlg& page, const std::string& file) { page.edtDataFile->SetFileName(file); }

  std::unique_ptr<TConvertSession> session;
  std::vector<std::string> reports;
};

using Lines = std::vector<std::string>;

// The Tsv page shows its tab delimiter as the word "TAB" in the combo box, while the other two
// types start with a comma.
TEST_F(OpenTxtDlg, EachTypeStartsWithItsDelimiterAndFilter) {
  struct {
    const char* Type;
    const char* Delimiter;
    const char* Ext;
  } cases[] = {{"Txt", ",", "txt"}, {"Csv", ",", "csv"}, {"Tsv", "TAB", "tsv"}};
  for (const auto& c : cases) {
    auto page = NewPage(c.Type);
    EXPECT_EQ(page->cbbDelimiter->currentText().toStdString(), c.Delimiter) << c.Type;
    EXPECT_EQ(page->edtDataFile->DefaultExt, c.Ext) << c.Type;
    // The dialog lists upper-case names too.
    std::string upper = std::string("*.") + c.Ext;
    // Turns, for example, "*.csv" into "*.CSV", which must also appear in the dialog filter.
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    EXPECT_NE(page->edtDataFile->Filter.find(upper), std::string::npos) << page->edtDataFile->Filter;
    EXPECT_EQ(page->cbbEncoding->currentText().toStdString(), "UTF-8");
    // The column count stays disabled until multi-line is checked; the multi-line case below shows
    // it being switched on.
    EXPECT_FALSE(page->edtFieldCount->isEnabled());
  }
}

// Each case writes the same data.txt again, opens a new page of its type, applies its change if it
// has one, and presses Next. Every case expects UTF-8 to be stored.
TEST_F(OpenTxtDlg, NextStoresWhatTheSnifferFoundAndWhatTheUserChanged) {
  struct {
    const char* Name;
    const char* Type;
    const char* File;
    std::function<void(TOpenTxtDlg&)> Change;
    TSaved Expected;
  } cases[] = {
      {"comma with header", "Csv", "id,name\r\n1,a\r\n2,b\r\n", nullptr, {"UTF-8", 1, ",", "\"", true, false, 2}},
      {"semicolon and decimal commas", "Csv", "a;b;c\r\n1,5;2;3\r\n", nullptr, {"UTF-8", 1, ";", "\"", false, false, 3}},
      {"tab", "Tsv", "id\tname\tdate\r\n1\tx\t2020-01-01\r\n", nullptr, {"UTF-8", 1, "\t", "\"", true, false, 3}},
      {"quoted header", "Txt", "\"ID\",\"Name\"\r\n\"1\",\"x\"\r\n", nullptr, {"UTF-8", 1, ",", "\"", true, false, 2}},
      {"a changed quote is kept",
       "Csv",
       "\"ID\",\"Name\"\r\n\"1\",\"x\"\r\n",
       [](TOpenTxtDlg& p) { p.cbbQuote->setCurrentText("'"); },
       {"UTF-8", 1, ",", "'", true, false, 2}},
      {"a changed delimiter is kept, its columns recounted",
       "Csv",
       "a|b,c|d\r\n1|2,3|4\r\n",
       [](TOpenTxtDlg& p) { p.cbbDelimiter->setCurrentText("|"); },
       {"UTF-8", 1, "|", "\"", false, false, 3}},
      {"multi-line enables the column count",
       "Csv",
       "a,b\r\n1,\"x\r\ny\"\r\n",
       [](TOpenTxtDlg& p) {
         // The count is editable only once multi-line is on. The 5 set here is stored even though
         // the file has two columns.
         EXPECT_FALSE(p.edtFieldCount->isEnabled());
         p.chkMultiLine->setChecked(true);
         EXPECT_TRUE(p.edtFieldCount->isEnabled());
         p.edtFieldCount->setValue(5);
       },
       {"UTF-8", 1, ",", "\"", false, true, 5}},
      {"a later start row", "Csv", "report of today\r\nid,name\r\n1,a\r\n",
       [](TOpenTxtDlg& p) { p.edtStartRow->setValue(2); }, {"UTF-8", 2, ",", "\"", true, false, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every case overwrites the same file name, so one case's data never leaks into the next.
    test::WriteFile(File("data.txt"), c.File);
    auto page = NewPage(c.Type);
    Choose(*page, File("data.txt"));
    // Cases with no change keep exactly what the sniffer guessed.
    if (c.Change) c.Change(*page);
    page->btnNext->click();
    EXPECT_EQ(Options().GetSourceFile(), File("data.txt"));
    EXPECT_EQ(Saved(), c.Expected);
    // gtest evaluates the streamed message only when the check fails, so front() is read only when
    // `reports` is not empty.
    EXPECT_TRUE(reports.empty()) << reports.front();
  }
}

// The first data row has nothing quoted, the second quotes a value with a comma in it: the
// page keeps the double quote, so the preview and the saved settings split that row right.
TEST_F(OpenTxtDlg, AQuoteInALaterRowIsGuessedAndThePreviewKeepsTheRowWhole) {
  test::WriteFile(File("people.csv"),
                  "id,name,city,born\r\n1,Ada Lovelace,London,1815\r\n2,\"Grace Hopper\",\"New York, NY\",1906\r\n");
  auto page = NewPage("Csv");
  Choose(*page, File("people.csv"));
  EXPECT_EQ(page->cbbQuote->currentText().toStdString(), "\"");
  // The grid has one more column and one more row than the file. For example, 4 fields plus 1
  // gives 5 columns, and 2 records plus the header row gives 3 rows. Cell takes the column first,
  // then the row.
  ASSERT_EQ(page->grdSheet->ColCount(), 5);
  ASSERT_EQ(page->grdSheet->RowCount(), 3);
  EXPECT_EQ(page->grdSheet->Cell(2, 2), "Grace Hopper");
  // The comma inside the quotes stays in the value, so "born" stays in column 4 instead of
  // shifting to column 5.
  EXPECT_EQ(page->grdSheet->Cell(3, 2), "New York, NY");
  EXPECT_EQ(page->grdSheet->Cell(4, 2), "1906");
  page->btnNext->click();
  EXPECT_EQ(Saved(), (TSaved{"UTF-8", 1, ",", "\"", true, false, 4}));
}

// A header line ending in the delimiter has a last column without a name: the preview shows
// the value under it, the column count counts it, and the columns the field map offers are the
// ones a run converts.
TEST_F(OpenTxtDlg, AHeaderEndingInTheDelimiterKeepsItsLastColumnWithoutAName) {
  // The header "id,name," splits into three names, the third empty, so the grid shows 3 + 1 = 4
  // columns and the count is 3.
  test::WriteFile(File("trail.csv"), "id,name,\r\n1,a,x\r\n2,b,\r\n");
  auto page = NewPage("Csv");
  Choose(*page, File("trail.csv"));
  ASSERT_EQ(page->grdSheet->ColCount(), 4);
  EXPECT_EQ(page->grdSheet->Cell(2, 0), "name");
  EXPECT_EQ(page->grdSheet->Cell(3, 0), "");
  EXPECT_EQ(page->grdSheet->Cell(3, 1), "x");
  EXPECT_EQ(page->edtFieldCount->value(), 3);
  page->btnNext->click();
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_EQ(Saved(), (TSaved{"UTF-8", 1, ",", "\"", true, false, 3}));
  // The unnamed last column is kept as an empty origin name, and both data rows become samples.
  EXPECT_EQ(Options().OriginNames.Items(), (Lines{"id", "name", ""}));
  ASSERT_EQ(Options().SampleRows.size(), 2u);
  EXPECT_EQ(Options().SampleRows[0].Items(), (Lines{"1", "a", "x"}));
}

// A file whose first line is empty: the preview says which line gives no column (with the
// header checked, that the header line is empty) instead of showing none, and the start row
// that skips it shows the file's columns and values.
TEST_F(OpenTxtDlg, AnEmptyFirstLineIsNamedUntilTheStartRowSkipsIt) {
  test::WriteFile(File("blank.csv"), "\r\nid,v\r\n5,6\r\n");
  auto page = NewPage("Csv");
  Choose(*page, File("blank.csv"));
  const std::string line = "line 1 of " + File("blank.csv");
  EXPECT_EQ(services.Calls, Lines{"error: The first line is empty: " + line +
                                  " holds no value, and without a header the first record gives the columns; set "
                                  "the start row to the first line with values"});
  services.Calls.clear();
  // Checking the header changes the message, and the grid falls back to a single column with an
  // empty header cell.
  page->chkHeader->setChecked(true);
  EXPECT_EQ(services.Calls, Lines{"error: Header, the header line is empty: " + line +
                                  " gives no column name; set the start row to the line that holds the column names"});
  EXPECT_EQ(page->grdSheet->ColCount(), 1);
  EXPECT_EQ(page->grdSheet->Cell(1, 0), "") << "no column shown";
  services.Calls.clear();
  page->btnNext->click();
  // Next shows the same header error once more instead of storing anything.
  EXPECT_EQ(services.Calls.size(), 1u);
  EXPECT_NE(services.Calls.at(0).find("the header line is empty"), std::string::npos) << services.Calls.at(0);

  services.Calls.clear();
  // With start row 2 the empty line is skipped: no message appears, the header stays checked, and
  // the grid shows 2 fields + 1 = 3 columns.
  page->edtStartRow->setValue(2);
  EXPECT_TRUE(services.Calls.empty()) << services.Calls.front();
  EXPECT_TRUE(page->chkHeader->isChecked());
  ASSERT_EQ(page->grdSheet->ColCount(), 3);
  EXPECT_EQ(page->grdSheet->Cell(1, 0), "id");
  EXPECT_EQ(page->grdSheet->Cell(2, 1), "6");
  page->btnNext->click();
  EXPECT_TRUE(services.Calls.empty()) << services.Calls.front();
  EXPECT_EQ(Saved(), (TSaved{"UTF-8", 2, ",", "\"", true, false, 2}));
}

TEST_F(OpenTxtDlg, ANewFileResetsTheSettingsAndShowsItsHeadAndPreview) {
  test::WriteFile(File("a.csv"), "title\r\nx;y\r\n1;2\r\n");
  std::string lines;
  for (int i = 1; i <= 12; ++i) lines += "v" + std::to_string(i) + ",w\r\n";
  test::WriteFile(File("b.csv"), lines);
  auto page = NewPage("Csv");
  Choose(*page, File("a.csv"));
  // These changes are made on a.csv only to show that choosing b.csv undoes them.
  page->edtStartRow->setValue(2);
  page->chkHeader->setChecked(true);
  page->cbbQuote->setCurrentText("'");
  page->chkMultiLine->setChecked(true);
  EXPECT_EQ(page->cbbDelimiter->currentText().toStdString(), ";");
  // The start row cannot pass the number of lines shown: a.csv has 3 lines.
  EXPECT_EQ(page->edtStartRow->maximum(), 3);

  Choose(*page, File("b.csv"));
  EXPECT_EQ(page->edtStartRow->value(), 1);
  EXPECT_FALSE(page->chkMultiLine->isChecked());
  EXPECT_FALSE(page->chkHeader->isChecked());
  EXPECT_EQ(page->cbbDelimiter->currentText().toStdString(), ",");
  EXPECT_EQ(page->cbbQuote->currentText().toStdString(), "\"") << "no quote shown: the double one stays";
  // b.csv has 12 lines but only ten are shown, so nine line breaks separate them. The start row
  // maximum becomes 10 and the grid shows ten records plus its header row.
  EXPECT_EQ(page->memFileData->toPlainText().count('\n'), 9) << "ten lines shown";
  EXPECT_EQ(page->edtStartRow->maximum(), 10);
  EXPECT_EQ(page->grdSheet->RowCount(), 11) << "ten records previewed";
  EXPECT_EQ(page->grdSheet->Cell(1, 1), "v1");
  // Lines v1 to v9 take 6 bytes each (54) and v10 to v12 take 7 each (21), so the label reads
  // "File Size: 75 Bytes".
  EXPECT_EQ(page->lblFileSize->text().toStdString(), "File Size: " + std::to_string(lines.size()) + " Bytes");
}

TEST_F(OpenTxtDlg, ALoadedSessionComesBackUnchanged) {
  // Settings the sniffer would guess otherwise: the tab is no delimiter of the file, the
  // first line names "ID", and the start row lies beyond the ten lines shown.
  std::string data;
  // Writes 15 lines, so the stored start row of 12 lies beyond the ten shown lines but within the
  // file.
  for (int i = 1; i <= 15; ++i) data += "ID" + std::to_string(i) + ",x\r\n";
  test::WriteFile(File("in.csv"), data);
  test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Csv\nDestType=Tsv\nSourceFile=" +
                                     File("in.csv") + "\nDestFile=" + File("out.tsv") +
                                     "\nSourceEncodingName=UTF-8\nTxtStartRow=12\nSourceDelimiter=TAB\n"
                                     "SourceQuotedBy='\nSourceHeader=0\nSourceMultiLine=1\nSourceColumnCount=4\n");
  auto wizard = NewWizard("Csv", "Tsv");
  TSaved stored{"UTF-8", 12, "\t", "'", false, true, 4};
  // The second lambda checks the page as loaded from the session file, moves on with Next, then
  // calls EndShowing before the stored settings are read below.
  Run(*wizard, [&] { wizard->StartWithSessionFile(File("s.qsn")); }, [&] {
    auto* page = dynamic_cast<TOpenTxtDlg*>(Current(*wizard));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->edtStartRow->value(), 12);
    EXPECT_EQ(page->cbbDelimiter->currentText().toStdString(), "\t");
    EXPECT_TRUE(page->edtFieldCount->isEnabled());
    Next(*wizard);
    EXPECT_NE(Current(*wizard), page);
    wizard->Window->EndShowing();
  });
  // The fixture's own session plays no part here; the stored settings are read from the wizard's
  // session.
  session.reset();
  TTxtSourceOptions& o = dynamic_cast<TTxtSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions);
  EXPECT_EQ((TSaved{o.GetEncodingName(), o.GetStartRow(), o.GetDelimiter(), o.GetQuotedBy(), o.HasHeader(),
                    o.GetMultiLine(), o.GetColumnCount()}),
            stored);
  EXPECT_TRUE(reports.empty());
}

TEST_F(OpenTxtDlg, ATypedPathOpensNoReportAndAMissingFileEmptiesTheViews) {
  test::WriteFile(File("data.csv"), "id,name\r\n1,a\r\n");
  auto page = NewPage("Csv");
  page->show();
  // keyClicks types one character at a time, so every prefix of the path passes through the field.
  // None of them may open a report, and the last one loads the file.
  QTest::keyClicks(page->edtDataFile->Edit(), QString::fromStdString(File("data.csv")));
  EXPECT_TRUE(reports.empty()) << reports.front();
  EXPECT_TRUE(services.Calls.empty());
  EXPECT_EQ(page->grdSheet->Cell(1, 0), "id");
  EXPECT_FALSE(page->memFileData->toPlainText().isEmpty());

  // Removing the last character names a file that does not exist. The memo empties, the grid keeps
  // only its header row, and the size label loses its number.
  QTest::keyClick(page->edtDataFile->Edit(), Qt::Key_Backspace);  // "data.cs"
  EXPECT_TRUE(page->memFileData->toPlainText().isEmpty());
  EXPECT_EQ(page->grdSheet->RowCount(), 1);
  EXPECT_EQ(page->lblFileSize->text().toStdString(), "File Size:");
  EXPECT_TRUE(reports.empty());
  page->btnNext->click();
  EXPECT_EQ(services.Calls, Lines{"message: File: \"" + File("data.cs") + "\" not exists."});
}

// On the first page the name is typed freely. An empty name, blanks and a folder are each refused,
// and the first two return focus to the edit.
TEST_F(OpenTxtDlg, TheFrameChecksTheNameOnlyOnTheFirstPage) {
  test::WriteFile(File("data.csv"), "id,name\r\n1,a\r\n");
  {
    auto page = NewPage("Csv");
    page->show();
    EXPECT_FALSE(page->edtDataFile->Edit()->isReadOnly());
    page->btnNext->click();
    EXPECT_EQ(services.Calls, Lines{"message: Please select data file."});
    EXPECT_EQ(page->focusWidget(), page->edtDataFile->Edit());
    services.Calls.clear();
    page->edtDataFile->SetFileName("   ");  // blanks name no file either, as in a session file
    page->btnNext->click();
    EXPECT_EQ(services.Calls, Lines{"message: Please select data file."});
    EXPECT_EQ(page->focusWidget(), page->edtDataFile->Edit());
    services.Calls.clear();
    page->edtDataFile->SetFileName(Home());  // a folder is no data file
    page->btnNext->click();
    EXPECT_EQ(services.Calls, Lines{"message: File: \"" + Home() + "\" not exists."});
  }
}

TEST_F(OpenTxtDlg, ALaterPageShowsTheFileReadOnly) {
  test::WriteFile(File("data.csv"), "id,name\r\n1,a\r\n");
  {
    // Not the first page: the file comes from the page before; it is shown read-only and
    // Next no longer looks at it, even when it has gone meanwhile.
    services.Calls.clear();
    typeOptions = std::make_unique<TConvertTypeOptions>();
    auto page = NewPage("Csv", false);
    // The file is stored after the page is made, as a previous page would, and PreparePage is
    // called again so the page loads it.
    Options().SetSourceFile(File("data.csv"));
    page->PreparePage();
    EXPECT_TRUE(page->edtDataFile->Edit()->isReadOnly());
    EXPECT_FALSE(page->edtDataFile->Button()->isEnabled());
    EXPECT_EQ(page->grdSheet->Cell(1, 0), "id");
    // The file is deleted after it was previewed, so only the sample read that Next starts can
    // notice it.
    std::remove(File("data.csv").c_str());
    // The checks pass; reading the vanished file for the sample fails (a plain error box).
    page->btnNext->click();
    EXPECT_EQ(services.Calls, Lines{"error: Can not find file: " + File("data.csv")});
    EXPECT_TRUE(reports.empty());
  }
}

TEST_F(OpenTxtDlg, AnOpenedFileIsLoggedAndItsFolderRemembered) {
  std::filesystem::create_directories(File("sub"));
  test::WriteFile(File("sub/data.csv"), "id,name\r\n1,a\r\n");
  auto page = NewPage("Csv");
  TDebugHelper::Clear();
  Choose(*page, File("sub/data.csv"));
  // "id,name\r\n1,a\r\n" is 9 + 5 = 14 bytes. The folder is stored with a trailing slash.
  EXPECT_NE(TDebugHelper::GetLogText().find("Open File: " + File("sub/data.csv") + ", FileSize: 14 Bytes"),
            std::string::npos);
  EXPECT_EQ(ReadAppSetting("LastOpenFolder"), File("sub/"));
  EXPECT_EQ(page->edtDataFile->InitialDir, File("sub/"));
  // A new page opens its dialog there.
  auto next = NewPage("Csv");
  // A page made afterwards reads the remembered folder as the start folder of its dialog.
  EXPECT_EQ(next->edtDataFile->InitialDir, File("sub/"));
}

TEST_F(OpenTxtDlg, TabWalksTheControlsAndEnterIsNext) {
  test::WriteFile(File("data.csv"), "id,name\r\n1,a\r\n");
  auto wizard = NewWizard("Csv", "Tsv");
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    wizard->Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard->Window.get()));
    auto* page = dynamic_cast<TOpenTxtDlg*>(Current(*wizard));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->edtDataFile->Edit()->hasFocus());
    // Expected focus order after the file edit, which holds focus when the wizard opens; the start
    // row sits between the encoding and the memo.
    std::vector<QWidget*> order = {page->edtDataFile->Button(), page->cbbEncoding,  page->edtStartRow,
                                   page->memFileData,           page->cbbDelimiter, page->cbbQuote,
                                   page->chkHeader,             page->chkMultiLine, page->grdSheet,
                                   page->btnNext,               page->btnCancel};
    ExpectTabOrder(order);
    page->edtDataFile->Edit()->setFocus();
    QTest::keyClicks(page->edtDataFile->Edit(), QString::fromStdString(File("data.csv")));
    // Return in the file edit acts as Next, so the source file is stored in the wizard's session
    // checked below.
    QTest::keyClick(page->edtDataFile->Edit(), Qt::Key_Return);
    EXPECT_NE(Current(*wizard), page) << "Enter moved on";
    wizard->Window->EndShowing();
  });
  EXPECT_EQ(dynamic_cast<TTxtSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions).GetSourceFile(),
            File("data.csv"));
}

}  // namespace

namespace {

TEST_F(OpenTxtDlg, ALongLoadShowsTheBusyBarAndStopLeavesThePageUsable) {
  auto page = NewPage("Csv");
  page->show();
  // Quick work shows nothing; an exception of the work comes back to the caller.
  EXPECT_TRUE(page->RunLongLoad("quick", [] {}));
  EXPECT_FALSE(page->pnlBusy->isVisible());
  EXPECT_EQ(test::ErrorOf([&] { page->RunLongLoad("failing", [] { throw Exception("no such sheet"); }); }),
            "no such sheet");

  std::atomic<bool> release{false};
  bool busyShown = false, controlsWaited = false;
  // About 700 ms in, while the work below is still looping, the busy panel and its label are
  // checked, the work panel and Next must be disabled, and Stop is clicked.
  test::Later(
      [&] {
        busyShown = page->pnlBusy->isVisible() && page->lblBusy->text() == "Counting ...";
        controlsWaited = !page->pnlWork->isEnabled() && !page->btnNext->isEnabled();
        page->btnStopBusy->click();
      },
      700);
  // Stop makes RunLongLoad return false even though the work keeps looping until `release` is set.
  EXPECT_FALSE(page->RunLongLoad("Counting ...", [&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }));
  EXPECT_TRUE(busyShown);
  EXPECT_TRUE(controlsWaited);
  EXPECT_FALSE(page->pnlBusy->isVisible());
  EXPECT_TRUE(page->pnlWork->isEnabled());
  EXPECT_TRUE(page->btnNext->isEnabled());
  // The work still reads `release`, a local of this test. It is let go and waited for here, so it
  // ends before that variable goes out of scope.
  release = true;
  page->WaitForLongLoad();
}

}  // namespace
