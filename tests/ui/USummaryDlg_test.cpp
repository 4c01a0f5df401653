// The Summary step in the real 1-to-1 wizard: what it shows, what Next saves into the
// session (and the session file), a loaded session's values, and the log files it refuses.
#include "USummaryDlg.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "UWizardPages.h"
#include "WizardTestSupport.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "model/UConvertSession.h"
#include "model/UDestOptions.h"
#include "model/UDestSetOptions.h"
#include "model/USourceOptions.h"
#include "model/USourceSetOptions.h"

using namespace quarlen;

namespace {

class SummaryDlg : public test::WizardTest {
 protected:
  SummaryDlg() { TargetPageStandIns(); }  // the target pages have tests of their own
  // Builds a FileToFile Csv-to-Tsv session (in.csv to out.tsv in the test home) and appends the
  // given keys after replacing every "$D" with Home(). For example, "LogFile=$D/x.log" becomes
  // Home() + "/x.log".
  std::string Keys(std::string keys) {
    for (size_t at; (at = keys.find("$D")) != std::string::npos;) keys.replace(at, 2, Home());
    return "[Convert]\nConvertType=FileToFile\nSourceType=Csv\nDestType=Tsv\nSourceFile=" + Home() +
           "/in.csv\nDestFile=" + Home() + "/out.tsv\n" + keys;
  }
  // Presses Next until the current page is the summary page; it relies on the wizard reaching that
  // page.
  TSimpleSummaryDlg* WalkToSummary(TConvertWizard& wizard) {
    while (!dynamic_cast<TSimpleSummaryDlg*>(Current(wizard))) Next(wizard);
    return dynamic_cast<TSimpleSummaryDlg*>(Current(wizard));
  }
  // setValue clamps to the spin box's range, so a kept value such as 2147483647 proves that the
  // range reaches it.
  static void Type(QSpinBox* field, int value) { field->setValue(value); }
  // Each test starts from a two-row CSV source; the preview test writes a three-column one over
  // it.
  void SetUp() override { test::WriteFile(File("in.csv"), "id,name\r\n1,a\r\n"); }
};

TEST_F(SummaryDlg, ANewSessionShowsTheDescriptionAndNextSavesTheSettings) {
  auto wizard = NewWizard("Csv", "Tsv");
  test::WriteFile(File("s.qsn"), Keys(""));
  wizard->Session->Load(File("s.qsn"));
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    TSimpleSummaryDlg* page = WalkToSummary(*wizard);
    // The memo shows the session description with each CRLF turned into LF, because QPlainTextEdit
    // stores line breaks as "\n".
    EXPECT_EQ(page->memSummary->toPlainText().toStdString(),
              QString::fromStdString(wizard->Session->GetDescription()).replace("\r\n", "\n").toStdString());
    EXPECT_EQ(page->cbbConvertRows->currentText(), "All");
    EXPECT_FALSE(page->edtConvertRows->isVisibleTo(page));
    // The default log name is the app data folder plus today's date as eight digits (year, month,
    // day) plus ".log".
    EXPECT_EQ(page->edtLogFile->FileName(),
              AppDataFolder() + QDate::currentDate().toString("yyyyMMdd").toStdString() + ".log");

    // "Part" shows the number field; numbers beyond the old 100 are kept.
    page->cbbConvertRows->setCurrentText("Part");
    EXPECT_TRUE(page->edtConvertRows->isVisibleTo(page));
    Type(page->edtConvertRows, 25);
    Type(page->edtSkipRows, 3);
    Type(page->edtErrorsToAllow, 2147483647);
    page->edtLogFile->SetFileName(File("run.log"));
    // Next writes the page's fields into the session's rows and misc options, the same objects
    // that the references below keep.
    Next(*wizard);
    const TConvertRowsSelectOptions& rows = *wizard->Session->RowsSelectOptions;
    const TConvertMiscOptions& misc = *wizard->Session->MiscOptions;
    EXPECT_EQ(rows.LoadRowsType, "Part");
    EXPECT_EQ(rows.LoadRows, 25);
    EXPECT_EQ(rows.SkipRows, 3);
    EXPECT_EQ(misc.ErrorsToAllow, 2147483647);
    EXPECT_EQ(misc.LogFile, File("run.log"));

    // "All" saves 0 rows whatever the hidden field holds.
    QTest::mouseClick(Current(*wizard)->btnBack, Qt::LeftButton);
    // Queued answer for a yes/no question, if the run page asks one; false declines it.
    services.Answers.push_back(false);  // the run page's question, should it come
    page->cbbConvertRows->setCurrentText("All");
    Next(*wizard);
    EXPECT_EQ(rows.LoadRowsType, "All");
    // The hidden number field still holds 25, but "All" always saves 0.
    EXPECT_EQ(rows.LoadRows, 0);
    wizard->Session->Save(File("saved.qsn"));
    std::string saved = test::ReadFile(File("saved.qsn"));
    for (const char* key : {"LoadRowsType=All", "LoadRows=0", "SkipRows=3", "ErrorsToAllow=2147483647"})
      EXPECT_NE(saved.find(key), std::string::npos) << key;
    EXPECT_NE(saved.find("LogFile=" + File("run.log")), std::string::npos);
    // EndShowing closes the wizard so that Run can return.
    wizard->Window->EndShowing();
  });
}

TEST_F(SummaryDlg, ALoadedSessionFillsTheFieldsAndSavesThemBack) {
  struct Case {
    std::string keys, combo;
    bool numberShown;
    int loadRows;
  };
  // An empty LoadRowsType leaves the combo blank and the number field hidden. Its LoadRows of 40
  // is still loaded into the field and saved back unchanged by Next.
  const Case cases[] = {
      {"LoadRowsType=Part\nLoadRows=500\nSkipRows=2\nErrorsToAllow=3000\nLogFile=$D/x.log\n", "Part", true, 500},
      {"LoadRowsType=\nLoadRows=40\nSkipRows=2\nErrorsToAllow=3000\nLogFile=$D/x.log\n", "", false, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto wizard = NewWizard("Csv", "Tsv");
    test::WriteFile(File("s.qsn"), Keys(c.keys));
    Run(*wizard, [&] { wizard->StartWithSessionFile(File("s.qsn")); }, [&] {
      TSimpleSummaryDlg* page = WalkToSummary(*wizard);
      EXPECT_EQ(page->cbbConvertRows->currentText().toStdString(), c.combo);
      EXPECT_EQ(page->edtConvertRows->isVisibleTo(page), c.numberShown);
      EXPECT_EQ(page->edtConvertRows->value(), c.loadRows);
      EXPECT_EQ(page->edtSkipRows->value(), 2);
      EXPECT_EQ(page->edtErrorsToAllow->value(), 3000);
      EXPECT_EQ(page->edtLogFile->FileName(), File("x.log"));
      services.Answers.push_back(false);
      Next(*wizard);
      EXPECT_EQ(wizard->Session->RowsSelectOptions->LoadRowsType, c.combo);
      EXPECT_EQ(wizard->Session->RowsSelectOptions->LoadRows, c.loadRows);
      EXPECT_EQ(wizard->Session->MiscOptions->ErrorsToAllow, 3000);
      wizard->Window->EndShowing();
    });
  }
}

// Names from outside show their control characters, as the log shows them: an escape
// sequence in a file name neither shows as a box nor reaches the page raw.
TEST_F(SummaryDlg, TheNamesShowTheirControlCharacters) {
  // The source name carries an escape byte followed by ordinary characters; the target name
  // carries another.
  test::WriteFile(File("e\x1b[2J.csv"), "id,name\r\n1,a\r\n");
  auto wizard = NewWizard("Csv", "Tsv");
  test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Csv\nDestType=Tsv\nSourceFile=" +
                                     File("e\x1b[2J.csv") + "\nDestFile=" + File("o\x1b[31m.tsv") + "\n");
  wizard->Session->Load(File("s.qsn"));
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    TSimpleSummaryDlg* page = WalkToSummary(*wizard);
    // Each escape byte appears as the four characters "\x1b", and the description's "To : File: "
    // label and trailing space come through as they are.
    EXPECT_EQ(page->memSummary->toPlainText().toStdString(),
              "From : " + File("e\\x1b[2J.csv") + "\nTo : File: " + File("o\\x1b[31m.tsv") + " ");
    wizard->Window->EndShowing();
  });
}

TEST_F(SummaryDlg, ALogFileThatIsTheSourceOrTheTargetOrCanNotBeWrittenIsRefused) {
  struct Case {
    std::string log, message;
  };
  // The source is matched after normalising, so "$D/./in.csv" is refused. An empty log name is
  // accepted. A parent that is a regular file is refused with the folder error, while missing
  // folders are accepted.
  const Case cases[] = {
      {"$D/out.tsv", "message: Log file can not same as dest data file."},
      {"$D/./in.csv", "message: Log file can not same as source data file."},
      {"", ""},
      {"$D/other.log", ""},
      {"$D/in.csv/run.log", "message: The log file can not be written: Can not create folder: $D/in.csv (\"$D/in.csv\" is a file, not a folder)"},
      {"$D/logs/new/run.log", ""},  // the run makes the folders
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    auto wizard = NewWizard("Csv", "Tsv");
    test::WriteFile(File("s.qsn"), Keys(""));
    wizard->Session->Load(File("s.qsn"));
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      TSimpleSummaryDlg* page = WalkToSummary(*wizard);
      std::string log = c.log;
      // Replaces only the leading "$D"; every case that has one has it at the start.
      if (!log.empty()) log.replace(0, 2, Home());
      page->edtLogFile->SetFileName(log);
      services.Calls.clear();
      // One declining answer, used if the page that follows asks a question.
      services.Answers = {false};
      Next(*wizard);
      if (c.message.empty()) {
        // An accepted log name moves the wizard past the summary page.
        EXPECT_NE(Current(*wizard), page);
      } else {
        ASSERT_FALSE(services.Calls.empty());
        std::string message = c.message;
        for (size_t at; (at = message.find("$D")) != std::string::npos;) message.replace(at, 2, Home());
        EXPECT_EQ(services.Calls.front(), message);
        EXPECT_EQ(Current(*wizard), page) << "the page stays";
        // The session file had no LogFile, so an unchanged empty value shows that the refused name
        // was never stored.
        EXPECT_EQ(wizard->Session->MiscOptions->LogFile, "") << "nothing saved";
      }
      wizard->Window->EndShowing();
    });
  }
}

}  // namespace

// The variant with a preview: each selected column's sample values under its target name,
// unselected columns hidden when the target names only the selection, and the log file
// checked against the source first.
TEST_F(SummaryDlg, ThePreviewVariantShowsTheSampleUnderTheTargetNames) {
  // Registers the preview page under the simple page's name, so the wizard builds the preview
  // variant here; the last line of the test puts the simple page back.
  RegisterWizardPage("TSimpleSummaryDlg", [] { return std::make_unique<TPreviewSummaryDlg>(); });
  test::WriteFile(File("in.csv"), "id,name,price\r\n1,a,2.5\r\n2,b,3\r\n");
  auto wizard = NewWizard("Csv", "Tsv");
  test::WriteFile(File("s.qsn"), Keys(""));
  wizard->Session->Load(File("s.qsn"));
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    auto* page = dynamic_cast<TPreviewSummaryDlg*>(WalkToSummary(*wizard));
    ASSERT_NE(page, nullptr);
    TSourceOptions& source = *wizard->Session->SourceSetOptions->SourceOptions;
    TDestOptions& dest = *wizard->Session->DestSetOptions->DestOptions;
    TStringGrid* grid = page->grdPreview;

    // A target name for every source column: each title is the name at the column's place
    // in the selection.
    source.ClearSelectedColumns();
    // The selection order is price, id, name, and the target names P, I, N follow that order. Cell
    // takes column then row: grid column 0 holds row numbers, grid column k+1 holds source column
    // k, row 0 holds titles, and the two data rows follow.
    source.AddSelectedColumn(2, "price");
    source.AddSelectedColumn(0, "id");
    source.AddSelectedColumn(1, "name");
    dest.DestNames.Clear();
    for (const char* name : {"P", "I", "N"}) dest.DestNames.Add(name);
    page->PreparePage();
    ASSERT_EQ(grid->ColCount(), 4);
    ASSERT_EQ(grid->RowCount(), 3);
    // Source column 0 (id) is second in the selection, so it is titled with the second name, "I".
    EXPECT_EQ(grid->Cell(1, 0), "I");
    EXPECT_EQ(grid->Cell(2, 0), "N");
    EXPECT_EQ(grid->Cell(3, 0), "P");
    EXPECT_EQ(grid->Cell(0, 2), "2");
    EXPECT_EQ(grid->Cell(1, 1), "1");
    EXPECT_EQ(grid->Cell(3, 2), "3");

    // Names for the selection only: the unselected column is hidden and shows nothing.
    source.ClearSelectedColumns();
    source.AddSelectedColumn(2, "price");
    source.AddSelectedColumn(0, "id");
    dest.DestNames.Clear();
    for (const char* name : {"P", "I"}) dest.DestNames.Add(name);
    page->PreparePage();
    EXPECT_EQ(grid->Cell(1, 0), "I");
    EXPECT_EQ(grid->Cell(3, 0), "P");
    // With names for two selected columns only, the unselected "name" column gets width 0 and
    // empty cells, while price still shows the first row's "2.5".
    EXPECT_EQ(grid->ColWidth(2), 0);
    EXPECT_EQ(grid->Cell(2, 1), "");
    EXPECT_EQ(grid->Cell(3, 1), "2.5");

    // A log name equal to the source file is refused and the page stays.
    page->edtLogFile->SetFileName(File("in.csv"));
    services.Calls.clear();
    Next(*wizard);
    ASSERT_FALSE(services.Calls.empty());
    EXPECT_EQ(services.Calls.front(), "message: Log file can not same as source data file.");
    EXPECT_EQ(Current(*wizard), page);
    wizard->Window->EndShowing();
  });
  RegisterWizardPage("TSimpleSummaryDlg", [] { return std::make_unique<TSimpleSummaryDlg>(); });
}
