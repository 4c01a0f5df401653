// The run pages on real conversions: a CSV file to a TSV file through the whole 1-to-1
// wizard, a folder of CSV files into one TSV file, Stop and closing during long runs (taken
// at the run's first progress, so every build stops the same run), and View of the written target.
#include "UOutputDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "UFormHelpers.h"
#include "USummaryDlg.h"
#include "WizardTestSupport.h"
#include "app/UExceptionStat.h"
#include "app/UFileSystem.h"
#include "app/ULongStep.h"
#include "app/UTempFile.h"
#include "spreadsheet/UExcelReader.h"
#include "app/URtl.h"
#include "model/UConvertSession.h"
#include "model/UFileDestDataViewer.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmTypes.h"

using namespace quarlen;

namespace {

class OutputDlg : public test::WizardTest {
 protected:
  OutputDlg() { TargetPageStandIns(); }  // the target pages have tests of their own
  ~OutputDlg() override { SetTextFileViewer(nullptr); }

  // A CSV file of `rows` numbered records with a header.
  std::string Csv(const std::string& name, int rows) {
    std::string text = "id,name\r\n";
    for (int i = 1; i <= rows; ++i) text += std::to_string(i) + ",n" + std::to_string(i) + "\r\n";
    test::WriteFile(File(name), text);
    return File(name);
  }
  // The wizard of `source` to `dest` with its session read from `keys` ($D = the home).
  std::unique_ptr<TConvertWizard> Wizard(const char* source, const char* dest, std::string keys) {
    auto wizard = NewWizard(source, dest);
    for (size_t at; (at = keys.find("$D")) != std::string::npos;) keys.replace(at, 2, Home());
    test::WriteFile(File("built.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=" + std::string(source) +
                                           "\nDestType=" + dest + "\n" +
                                           "SourceHeader=1\nSourceDelimiter=,\nDestDelimiter=TAB\nDestHeader=1\n" + keys);
    wizard->Session->Load(File("built.qsn"));
    return wizard;
  }
  // Walks forward to the run page; it asks its question once the wizard's loop runs.
  TOutputDlg* WalkToRunPage(TConvertWizard& wizard) {
    for (int step = 0; step < 10 && !dynamic_cast<TOutputDlg*>(Current(wizard)); ++step) {
      FillFolderPage(wizard);
      Next(wizard);
    }
    return dynamic_cast<TOutputDlg*>(Current(wizard));
  }
  // The same, with the run's log going to `logFile` (set on the Summary page on the way).
  TOutputDlg* WalkToRunPage(TConvertWizard& wizard, const std::string& logFile) {
    for (int step = 0; step < 10 && !dynamic_cast<TSimpleSummaryDlg*>(Current(wizard)); ++step) {
      FillFolderPage(wizard);
      Next(wizard);
    }
    dynamic_cast<TSimpleSummaryDlg*>(Current(wizard))->edtLogFile->SetFileName(logFile);
    return WalkToRunPage(wizard);
  }
  // Runs `act` once, from inside the run, when the page's progress line shows a step that
  // begins with `step` ("Saving", "Waiting"): the act comes from the page's own display of the
  // step, not a timer. Shown() is the line as it was then.
  class TAtStep {
   public:
    TAtStep(const char* step, std::function<void()> act) {
      // Fires whenever the run lets the window handle its events.
      QObject::connect(&FWatch, &QTimer::timeout, [this, step, act] {
        if (!FShown.empty() || !FPage || !FPage->lblMessage->text().startsWith(step)) return;
        FShown = FPage->lblMessage->text().toStdString();
        act();
      });
    }
    void Watch(TOutputDlg* page) {
      FPage = page;
      FWatch.start(0);
    }
    const std::string& Shown() const { return FShown; }

   private:
    QTimer FWatch;
    TOutputDlg* FPage = nullptr;
    std::string FShown;
  };
  // Waits until the page has asked its `n`th question and any run it started has returned.
  bool WaitIdle(TOutputDlg* page, int n = 1) {
    return QTest::qWaitFor([&] { return Questions() >= n && !page->Running(); }, 60000);
  }
  int Questions() const {
    int n = 0;
    for (const std::string& call : services.Calls) n += call.find("Start Converting?") != std::string::npos;
    return n;
  }
  // Runs `act` once, from inside the run, when the page shows its first progress: however
  // fast the build, the run is then under way and far from its end.
  static void AtFirstProgress(TOutputDlg* page, std::function<void()> act) {
    auto done = std::make_shared<bool>(false);
    QObject::connect(page->pbConvert, &QProgressBar::valueChanged, page, [page, act, done](int value) {
      if (*done || value <= 0 || value >= page->pbConvert->maximum() || !page->Running()) return;
      *done = true;
      act();
    });
  }
  // The error reports of a GUI session's runs, collected instead of shown.
  struct TReports {
    TReports() {
      TExceptionStat::Init();
      TExceptionStat::ShowReport = [this](const std::string& message) { Shown.push_back(message); };
    }
    ~TReports() {
      TExceptionStat::ShowReport = nullptr;
      TExceptionStat::Done();
    }
    std::vector<std::string> Shown;
  };
  static std::string States(TOutputDlg* page) {
    std::string text;
    for (QPushButton* button : {page->btnBack, page->btnStop, page->btnClose, page->btnSaveConfig, page->btnView})
      text += button->isEnabled() ? "1" : "0";
    return text;
  }
};

TEST_F(OutputDlg, ACsvFileBecomesATsvFileOneQuestionPerForwardEntry) {
  Csv("in.csv", 3);
  auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/in.csv\nDestFile=$D/out.tsv\n");
  services.Answers = {false, true, true};  // Cancel, then OK twice
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    TOutputDlg* page = WalkToRunPage(*wizard);
    EXPECT_EQ(States(page), "10110") << "a new page: Back, Close and Save Session";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Questions() == 1; }, 5000));
    QTest::qWait(50);
    EXPECT_FALSE(page->btnView->isEnabled()) << "Cancel leaves the page idle";
    EXPECT_FALSE(test::PathExists(File("out.tsv")));
    QTest::qWait(50);
    EXPECT_EQ(Questions(), 1) << "activating the page again asks nothing";

    // Back and forward again: asked again, and this time the run goes.
    QTest::mouseClick(page->btnBack, Qt::LeftButton);
    Next(*wizard);
    ASSERT_EQ(Current(*wizard), page);
    ASSERT_TRUE(WaitIdle(page, 2));
    EXPECT_EQ(Questions(), 2);
    EXPECT_EQ(test::ReadFile(File("out.tsv")), "id\tname\r\n1\tn1\r\n2\tn2\r\n3\tn3\r\n");
    EXPECT_EQ(States(page), "10111");
    const std::string transcript = page->memOutput->toPlainText().toStdString();
    EXPECT_NE(transcript.find("Start Convert"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Total Convert Records: 3\nEnd Convert"), std::string::npos) << transcript;
    EXPECT_EQ(page->pbConvert->value(), page->pbConvert->maximum());

    // A second run of the same page and executor.
    QTest::mouseClick(page->btnBack, Qt::LeftButton);
    Next(*wizard);
    ASSERT_TRUE(WaitIdle(page, 3));
    EXPECT_EQ(test::ReadFile(File("out.tsv")), "id\tname\r\n1\tn1\r\n2\tn2\r\n3\tn3\r\n");
    QTest::mouseClick(page->btnClose, Qt::LeftButton);
  });
  EXPECT_EQ(Questions(), 3);
}

TEST_F(OutputDlg, StopEndsALongRunAtTheNextRecordAndEnablesCloseAtOnce) {
  Csv("big.csv", 400000);  // still running when the stop comes, also on a quiet machine
  auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/big.csv\nDestFile=$D/big.tsv\n");
  services.Answers = {true};
  bool closeAtStop = false;
  std::string statesDuringRun, transcript, line, notice;
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    TOutputDlg* page = WalkToRunPage(*wizard);
    AtFirstProgress(page, [&, page] {
      statesDuringRun = States(page);
      QTest::mouseClick(page->btnStop, Qt::LeftButton);
      closeAtStop = page->btnClose->isEnabled() && page->Running();
    });
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(States(page), "10111");
    transcript = page->memOutput->toPlainText().toStdString();
    EXPECT_NE(transcript.find("Stopped"), std::string::npos);
    line = page->lblMessage->text().toStdString();
    notice = page->lblNotify->text().toStdString();
    QTest::mouseClick(page->btnClose, Qt::LeftButton);
  });
  EXPECT_EQ(statesDuringRun, "01000") << "only Stop while running";
  EXPECT_TRUE(closeAtStop);
  // The stopped item's output was incomplete: no target and no partial file beside it.
  EXPECT_FALSE(test::PathExists(File("big.tsv"))) << "the run did not stop";
  for (const auto& entry : std::filesystem::directory_iterator(Home()))
    EXPECT_EQ(entry.path().filename().string().find(".big.tsv"), std::string::npos) << entry.path();
  EXPECT_NE(transcript.find("Not written: " + File("big.tsv") + ".\n"), std::string::npos) << transcript;
  // The line under the bar counts what the target holds, as the run's total does; the message
  // line says that the run was stopped and what it did not write.
  EXPECT_EQ(line.rfind("0 records,    Elapsed: ", 0), 0u) << line;
  EXPECT_NE(transcript.find("Total Convert Records: 0\n"), std::string::npos) << transcript;
  EXPECT_EQ(notice, "Stopped. Not written: " + File("big.tsv") + ".");
}

// Stop while the run waits for a target that another run holds is a stop like any other: no
// error report, the message line says the run was stopped and what it did not write, the log
// and the transcript name the target, which stays as it was with its older backup.
TEST_F(OutputDlg, StopWhileTheRunWaitsForAnotherRunsTargetIsAStop) {
  Csv("in.csv", 3);
  test::WriteFile(File("out.tsv"), "old");
  test::WriteFile(File("out.tsv.bak"), "older");
  TFileHandle other;  // another run's hold on the target
  int error = 0;
  ASSERT_TRUE(other.OpenOrCreate(File("out.tsv"), 0644, error));
  ASSERT_EQ(other.TryLock(), lrTaken);
  TReports collected;
  GUIRunning = true;  // the wizard's runs write their log and collect errors for the report
  auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/in.csv\nDestFile=$D/out.tsv\n");
  services.Answers = {true};
  TOutputDlg* page = nullptr;
  std::string notice, transcript;
  TAtStep waiting("Waiting", [&] { QTest::mouseClick(page->btnStop, Qt::LeftButton); });
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    page = WalkToRunPage(*wizard, File("run.log"));
    waiting.Watch(page);
    ASSERT_TRUE(WaitIdle(page));
    notice = page->lblNotify->text().toStdString();
    transcript = page->memOutput->toPlainText().toStdString() + "\n";
    QTest::mouseClick(page->btnClose, Qt::LeftButton);
  });
  GUIRunning = false;
  EXPECT_EQ(waiting.Shown(), "Waiting for " + File("out.tsv") + " ...");
  EXPECT_TRUE(collected.Shown.empty()) << collected.Shown.front();
  const std::string notWritten = "Not written: " + File("out.tsv") + " is left as it was.";
  EXPECT_EQ(notice, "Stopped. " + notWritten);
  const std::string log = test::ReadFile(File("run.log"));
  for (const std::string& text : {log, transcript}) {
    EXPECT_NE(text.find("Stopped\n"), std::string::npos) << text;
    EXPECT_NE(text.find(notWritten + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Convert Failed"), std::string::npos) << text;
  }
  EXPECT_EQ(test::ReadFile(File("out.tsv")), "old");
  EXPECT_EQ(test::ReadFile(File("out.tsv.bak")), "older");
  for (const auto& entry : std::filesystem::directory_iterator(Home()))
    EXPECT_EQ(entry.path().filename().string().find(".quarlen-"), std::string::npos) << entry.path();
}

// A target that another run wrote while this one waited for it, and then stopped, is not this
// run's: View says the run did not write it, rather than showing the other run's rows as its.
TEST_F(OutputDlg, ViewAfterAStopDuringTheWaitSaysTheRunDidNotWriteTheTarget) {
  Csv("in.csv", 3);
  test::WriteFile(File("out.tsv"), "old");
  TFileHandle other;  // another run's hold on the target
  int error = 0;
  ASSERT_TRUE(other.OpenOrCreate(File("out.tsv"), 0644, error));
  ASSERT_EQ(other.TryLock(), lrTaken);
  std::vector<std::string> shown;
  SetTextFileViewer([&](const std::string& file, const std::string&, int) { shown.push_back(file); });
  auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/in.csv\nDestFile=$D/out.tsv\n");
  services.Answers = {true};
  TOutputDlg* page = nullptr;
  TAtStep waiting("Waiting", [&] {
    test::WriteFile(File("out.tsv"), "the other run's rows");
    QTest::mouseClick(page->btnStop, Qt::LeftButton);
  });
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    page = WalkToRunPage(*wizard);
    waiting.Watch(page);
    ASSERT_TRUE(WaitIdle(page));
    services.Calls.clear();
    QTest::mouseClick(page->btnView, Qt::LeftButton);
    EXPECT_EQ(services.Calls, std::vector<std::string>{"message: The last run did not write " + File("out.tsv") + "."});
    QTest::mouseClick(page->btnClose, Qt::LeftButton);
  });
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(test::ReadFile(File("out.tsv")), "the other run's rows");
}

// A workbook that another run made while this one waited is taken as it is then: with "Replace
// Existing File" it is replaced and kept as the ".bak"; without, the sheet is added to it, and
// the page shows the reading of it once the wait is over.
TEST_F(OutputDlg, AWorkbookMadeDuringTheWaitIsTakenAsItIsThen) {
  RegisterExcelAdapters();
  Csv("small.csv", 3);
  {
    TsWorkbook made;
    made.AddWorksheet("Made")->WriteTextAt(0, 0, "x");
    made.WriteToFile(File("made.xlsx"), fidOOXML, true);
  }
  const std::string madeBytes = test::ReadFile(File("made.xlsx"));
  const struct {
    const char* Replace;
    std::vector<std::string> Sheets;
    bool Read;
  } cases[] = {
      {"-1", {"S"}, false},
      {"0", {"Made", "S"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Replace);
    std::filesystem::remove(File("late.xlsx"));
    std::filesystem::remove(File("late.xlsx.bak"));
    std::filesystem::copy_file(File("made.xlsx"), File("made-now.xlsx"),
                               std::filesystem::copy_options::overwrite_existing);
    // Another run's hold on the workbook it is making.
    const std::string lockFile = LockNameOf(File("late.xlsx"));
    auto other = std::make_unique<TFileHandle>();
    int error = 0;
    ASSERT_TRUE(other->OpenOrCreate(lockFile, 0644, error));
    ASSERT_EQ(other->TryLock(), lrTaken);
    auto wizard = Wizard("Csv", "Excel",
                         "SourceFile=$D/small.csv\nDestFile=$D/late.xlsx\nSheetName=S\nReplaceExistFile=" +
                             std::string(c.Replace) + "\n");
    services.Calls.clear();
    services.Answers = {true};
    // The other run puts its workbook in place and lets go.
    TAtStep waiting("Waiting", [&] {
      std::filesystem::rename(File("made-now.xlsx"), File("late.xlsx"));
      std::filesystem::remove(lockFile);
      other.reset();
    });
    TAtStep reading("Reading", [] {});
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      TOutputDlg* page = WalkToRunPage(*wizard);
      waiting.Watch(page);
      reading.Watch(page);
      ASSERT_TRUE(WaitIdle(page));
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
    EXPECT_EQ(waiting.Shown(), "Waiting for " + File("late.xlsx") + " ...");
    EXPECT_EQ(reading.Shown(), c.Read ? "Reading " + File("late.xlsx") + " ..." : "");
    EXPECT_EQ(test::ReadFile(File("late.xlsx.bak")), madeBytes);
    TsWorkbook written;
    written.ReadFromFile(File("late.xlsx"));
    std::vector<std::string> sheets;
    for (int i = 0; i < written.GetWorksheetCount(); ++i) sheets.push_back(written.GetWorksheetByIndex(i)->GetName());
    EXPECT_EQ(sheets, c.Sheets);
    EXPECT_FALSE(test::PathExists(lockFile));
  }
}

TEST_F(OutputDlg, ClosingTheWindowDuringARunStopsItAndClosesAfterwards) {
  Csv("big.csv", 400000);  // still running when the stop comes, also on a quiet machine
  auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/big.csv\nDestFile=$D/big.tsv\n");
  services.Answers = {true};
  bool runningAfterClose = false;
  TOutputDlg* page = nullptr;
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    page = WalkToRunPage(*wizard);
    AtFirstProgress(page, [&] {
      wizard->Window->reject();  // the title bar's close button, or Escape on the window
      runningAfterClose = page->Running() && !wizard->Window->Ended();
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return wizard->Window->Ended(); }, 60000));
  });
  EXPECT_TRUE(runningAfterClose) << "the page is not closed under the running engine";
  EXPECT_TRUE(wizard->Window->Ended());
  EXPECT_FALSE(page->Running());
  EXPECT_TRUE(page->Closed());
}

// Paths of 200 characters neither widen the window nor push its buttons off it: the
// progress lines shorten them in the middle and keep the whole text, the transcript wraps.
TEST_F(OutputDlg, LongPathsKeepTheWindowsSizeAndItsButtonsOnIt) {
  const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e');
  std::filesystem::create_directories(File(deep + "/in"));
  Csv(deep + "/in/a.csv", 2);
  Csv(deep + "/in/b.csv", 3);
  const struct {
    const char* What;
    const char* Source;
    std::string Keys;
  } cases[] = {
      {"a file to a file", "Csv", "SourceFile=$D/" + deep + "/in/a.csv\nDestFile=$D/" + deep + "/out.tsv\n"},
      {"a folder into one file", "CsvSet", "DataFolder=$D/" + deep + "/in\nFilter=*.csv\nDestFile=$D/" + deep + "/all.tsv\n"},
      {"a failed run", "Csv", "SourceFile=$D/" + deep + "/in/a.csv\nDestFile=$D/" + deep + "/a.csv/" + deep + "/x.tsv\n"},
  };
  ASSERT_GE(File(deep).size(), 200u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    auto wizard = Wizard(c.Source, "Tsv", c.Keys);
    services.Answers = {true};
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      TOutputDlg* page = WalkToRunPage(*wizard);
      ASSERT_TRUE(WaitIdle(page));
      QCoreApplication::processEvents();
      QWidget* window = wizard->Window.get();
      EXPECT_EQ(window->size(), QSize(TWizardDlg::PageWidth, TWizardDlg::PageHeight));
      EXPECT_LE(window->frameGeometry().width(), 1280);
      for (QPushButton* button : {page->btnBack, page->btnStop, page->btnClose, page->btnSaveConfig, page->btnView}) {
        const QRect placed(button->mapTo(window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(window->rect().contains(placed)) << button->objectName().toStdString();
      }
      bool shortened = false;
      for (QLabel* found : page->findChildren<QLabel*>()) {
        auto* label = dynamic_cast<TElidedLabel*>(found);
        if (!label || label->text().isEmpty()) continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->ShownText()), label->contentsRect().width())
            << label->objectName().toStdString();
        if (label->ShownText() == label->text()) continue;
        shortened = true;
        EXPECT_EQ(label->toolTip(), label->text()) << "the whole line stays at hand";
      }
      EXPECT_TRUE(shortened) << "no progress line showed a long path";
      const std::string transcript = page->memOutput->toPlainText().toStdString();
      EXPECT_NE(transcript.find(deep), std::string::npos) << "the transcript keeps the whole path";
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
  }
}

// Reading the existing workbook and saving the new one are steps of their own: the page shows
// each, and a Stop or the window's close button during it ends the run at once, leaves the
// workbook of the earlier run as it was and logs "Stopped". The stop comes from the page's own
// display of the step, not a timer.
TEST_F(OutputDlg, StopWhileAWorkbookIsReadOrSavedLeavesTheTargetAsItWas) {
  RegisterExcelAdapters();
  GUIRunning = true;  // the wizard's runs write their log
  const struct {
    const char* What;
    const char* Target;
    bool CloseWindow;
    std::string Step = "Saving";
  } cases[] = {
      {"Stop, .xlsx", "out.xlsx", false},
      {"Stop, .xls", "out.xls", false},
      {"closing the window, .xlsx", "out.xlsx", true},
      {"Stop while reading, .xlsx", "out.xlsx", false, "Reading"},
      {"Stop while reading, .xls", "out.xls", false, "Reading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(File(c.Target));
    std::filesystem::remove(File("run.log"));
    const std::string keys = "DestFile=$D/" + std::string(c.Target) + "\nSheetName=S\n";
    Csv("small.csv", 3);
    auto first = Wizard("Csv", "Excel", "SourceFile=$D/small.csv\n" + keys);
    services.Calls.clear();
    services.Answers = {true};
    Run(*first, [&] { first->Start(); }, [&] {
      TOutputDlg* page = WalkToRunPage(*first);
      ASSERT_TRUE(WaitIdle(page));
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
    const std::string before = test::ReadFile(File(c.Target));
    ASSERT_FALSE(before.empty());

    Csv("big.csv", 5000);
    auto wizard = Wizard("Csv", "Excel", "SourceFile=$D/big.csv\n" + keys);
    services.Calls.clear();
    services.Answers = {true};
    TOutputDlg* page = nullptr;
    TAtStep saving(c.Step.c_str(), [&] {
      if (c.CloseWindow)
        wizard->Window->reject();  // the title bar's close button
      else
        QTest::mouseClick(page->btnStop, Qt::LeftButton);
    });
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      page = WalkToRunPage(*wizard, File("run.log"));
      saving.Watch(page);
      if (c.CloseWindow) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return wizard->Window->Ended(); }, 60000));
        return;
      }
      ASSERT_TRUE(WaitIdle(page));
      EXPECT_EQ(States(page), "10111");
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
    EXPECT_EQ(saving.Shown(), c.Step + " " + File(c.Target) + " ...") << "the page showed the step";
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(test::ReadFile(File(c.Target)), before) << "the earlier workbook is kept";
    // The transcript and the log say the target was not written, and the totals count none
    // of the records the stopped save held.
    const std::string notWritten = "Not written: " + File(c.Target) + " is left as it was.\n";
    const std::string log = test::ReadFile(File("run.log"));
    const std::string transcript = page->memOutput->toPlainText().toStdString() + "\n";
    EXPECT_NE(log.find("Stopped"), std::string::npos) << log;
    for (const std::string* text : {&log, &transcript}) {
      EXPECT_NE(text->find(notWritten), std::string::npos) << *text;
      EXPECT_NE(text->find("Total Convert Records: 0\n"), std::string::npos) << *text;
      EXPECT_EQ(text->find("Total Convert Records: 5000"), std::string::npos) << *text;
    }
    const std::string notice = page->lblNotify->text().toStdString();
    const std::string during = c.Step == "Reading" ? "being read" : "being saved";
    EXPECT_NE(notice.find("\"" + File(c.Target) + "\" was not written: the run was stopped while it was " + during),
              std::string::npos)
        << notice;
    EXPECT_EQ(dynamic_cast<TWrappedLabel*>(page->lblNotify)->ShownLines().join("").toStdString(), notice)
        << "the sentence wraps, nothing of it is cut";
    for (const auto& entry : std::filesystem::directory_iterator(Home()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
  GUIRunning = false;
}

// Putting a text target in place is a step the page shows too. A Stop while it shows it, before
// the target is replaced, stops the run: the target and its older backup stay as they were,
// and the page says so. A Stop clicked once the target is in place reaches the page as a click
// does, through the window's event queue, after the step: it leaves a written run, the page
// counts its records, its message line says nothing of a stop, and the transcript says that
// the stop came after the target was written.
// Stop pressed while the target is put in place: before the replacement the run is stopped and
// target and backup stay as they were; once the target is replaced the run ends as a written
// one, its records counted, and says that the stop came too late to stop it.
TEST_F(OutputDlg, AStopAtTheMomentOfReplacingAgreesWithTheTarget) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "Stop once the target is replaced" : "Stop before the target is replaced");
    Csv("in.csv", 3);
    test::WriteFile(File("out.tsv"), "old");
    test::WriteFile(File("out.tsv.bak"), "older");
    auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/in.csv\nDestFile=$D/out.tsv\n");
    services.Calls.clear();
    services.Answers = {true};
    TOutputDlg* page = nullptr;
    TAtStep saving("Saving", [&] {
      if (!replaced) {
        QTest::mouseClick(page->btnStop, Qt::LeftButton);
        return;
      }
      // The step's end comes once the target is in place: Stop is clicked there, and the click
      // waits in the queue until the run lets the window handle it.
      SetLongStepDisplay([&](const std::string& name) {
        page->ShowLongStep(name);
        if (name.empty()) QMetaObject::invokeMethod(page->btnStop, "click", Qt::QueuedConnection);
      });
    });
    std::string notice, line, transcript;
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      page = WalkToRunPage(*wizard);
      saving.Watch(page);
      ASSERT_TRUE(WaitIdle(page));
      notice = page->lblNotify->text().toStdString();
      line = page->lblMessage->text().toStdString();
      transcript = page->memOutput->toPlainText().toStdString() + "\n";
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
    EXPECT_EQ(saving.Shown(), "Saving " + File("out.tsv") + " ...");
    const std::string late = "Stop came after " + File("out.tsv") + " was written; the run was not stopped.\n";
    if (replaced) {
      EXPECT_EQ(test::ReadFile(File("out.tsv")), "id\tname\r\n1\tn1\r\n2\tn2\r\n3\tn3\r\n");
      EXPECT_EQ(test::ReadFile(File("out.tsv.bak")), "old");
      EXPECT_EQ(notice, "");
      EXPECT_EQ(line.rfind("3 records,    Elapsed: ", 0), 0u) << line;
      EXPECT_NE(transcript.find("Total Convert Records: 3\n"), std::string::npos) << transcript;
      EXPECT_NE(transcript.find(late), std::string::npos) << transcript;
      EXPECT_EQ(transcript.find("Stopped\n"), std::string::npos) << transcript;
      EXPECT_EQ(transcript.find("Not written"), std::string::npos) << transcript;
    } else {
      const std::string notWritten = "Not written: " + File("out.tsv") + " is left as it was.";
      EXPECT_EQ(test::ReadFile(File("out.tsv")), "old");
      EXPECT_EQ(test::ReadFile(File("out.tsv.bak")), "older");
      EXPECT_EQ(notice, "Stopped. " + notWritten);
      EXPECT_EQ(line.rfind("0 records,    Elapsed: ", 0), 0u) << line;
      EXPECT_NE(transcript.find("Total Convert Records: 0\n"), std::string::npos) << transcript;
      EXPECT_NE(transcript.find("Stopped\n"), std::string::npos) << transcript;
      EXPECT_NE(transcript.find(notWritten + "\n"), std::string::npos) << transcript;
      EXPECT_EQ(transcript.find(late), std::string::npos) << transcript;
    }
    for (const auto& entry : std::filesystem::directory_iterator(Home()))
      EXPECT_EQ(entry.path().filename().string().find(".quarlen-"), std::string::npos) << entry.path();
  }
}

// A failed run says in its report what failed and why, and shows a log file it could not
// open once; the next run that goes well reports nothing of the earlier failure.
TEST_F(OutputDlg, ARunsErrorsAreReportedByThatRunOnly) {
  Csv("in.csv", 3);
  std::filesystem::create_directories(File("logs"));
  struct Case {
    const char* What;
    std::function<void()> Spoil;  // after the pages checked everything, before the run
    std::function<void()> Mend;
    std::string Reason;  // in the transcript once, and in the report
  } cases[] = {
      {"the log folder went away", [&] { std::filesystem::remove_all(File("logs")); },
       [&] { std::filesystem::create_directories(File("logs")); }, "Cannot open log file " + File("logs/run.log")},
      {"a file stands where the target folder goes", [&] { test::WriteFile(File("out"), "x"); },
       [&] { std::filesystem::remove(File("out")); }, "Can not create folder: " + File("out")},
  };
  TReports collected;
  std::vector<std::string>& reports = collected.Shown;
  GUIRunning = true;  // the wizard's runs write their log
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    reports.clear();
    services.Calls.clear();
    auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/in.csv\nDestFile=$D/out/in.tsv\n");
    services.Answers = {true, true};
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      TOutputDlg* page = WalkToRunPage(*wizard, File("logs/run.log"));
      c.Spoil();
      ASSERT_TRUE(WaitIdle(page));
      const std::string transcript = page->memOutput->toPlainText().toStdString();
      size_t shown = 0;
      for (size_t at = transcript.find(c.Reason); at != std::string::npos; at = transcript.find(c.Reason, at + 1)) ++shown;
      EXPECT_EQ(shown, 1u) << transcript;
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].rfind("Convert Has Exception.\n", 0), 0u) << reports[0];
      EXPECT_NE(reports[0].find(c.Reason), std::string::npos) << reports[0];

      // Mended, the same page runs again: clean, and nothing of the failure comes back.
      c.Mend();
      QTest::mouseClick(page->btnBack, Qt::LeftButton);
      Next(*wizard);
      ASSERT_TRUE(WaitIdle(page, 2));
      EXPECT_EQ(test::ReadFile(File("out/in.tsv")), "id\tname\r\n1\tn1\r\n2\tn2\r\n3\tn3\r\n");
      EXPECT_EQ(reports.size(), 1u) << reports.back();
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
    std::filesystem::remove_all(File("out"));
  }
  GUIRunning = false;
}

// A run whose records failed says how many, the first with its line and reason, and where
// the bad-row file is: after the words the page and the report have always begun with, on a
// message label that wraps, within the allowed count and beyond it.
TEST_F(OutputDlg, FailedRecordsAreCountedWithTheFirstReasonAndTheBadRowFile) {
  test::WriteFile(File("in.csv"), "id,name\r\n1,a\r\n2,b,extra\r\n3,c\r\n4,d,more\r\n5,e\r\n");
  const struct {
    const char* What;
    int Allowed;
    std::string Before;  // what the page's message says first
    int Failed;
    std::string ReportEnd;  // the report's last line: a target the run did not write
  } cases[] = {
      {"within the allowed count", 0, "Error, please see log.    ", 2, ""},
      {"beyond it", 1, "Error, please see log.    Maxinum error count (1) exceeded. ", 2,
       "\nNot written: " + File("out.tsv") + " is left as it was."},
  };
  TReports collected;
  std::vector<std::string>& reports = collected.Shown;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    reports.clear();
    services.Calls.clear();
    auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/in.csv\nDestFile=$D/out.tsv\n");
    services.Answers = {true};
    std::string notice, transcript;
    QStringList shown;
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      while (!dynamic_cast<TSimpleSummaryDlg*>(Current(*wizard))) Next(*wizard);
      dynamic_cast<TSimpleSummaryDlg*>(Current(*wizard))->edtErrorsToAllow->setValue(c.Allowed);
      TOutputDlg* page = WalkToRunPage(*wizard);
      ASSERT_TRUE(WaitIdle(page));
      QLabel* label = page->lblNotify;
      EXPECT_TRUE(QTest::qWaitFor([&] { return label->height() == label->heightForWidth(label->width()); }, 5000))
          << "the page gives the message the height of its lines";
      notice = label->text().toStdString();
      shown = dynamic_cast<TWrappedLabel*>(label)->ShownLines();
      transcript = page->memOutput->toPlainText().toStdString();
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
    const size_t badAt = transcript.find("Please see the Bad File: ");
    ASSERT_NE(badAt, std::string::npos) << transcript;
    const size_t nameAt = badAt + 25;
    const std::string badFile = transcript.substr(nameAt, transcript.find(".\n", nameAt) - nameAt);
    const size_t reasonAt = transcript.find("Read Data Error, at:  Line 3\n");
    ASSERT_NE(reasonAt, std::string::npos) << transcript;
    const std::string reason = transcript.substr(reasonAt + 29, transcript.find('\n', reasonAt + 29) - reasonAt - 29);
    const std::string failures = std::to_string(c.Failed) + " records failed, the first at Line 3: " + reason +
                                 (reason.back() == '.' ? "" : ".") + " The bad-row file is " + badFile + ".";
    EXPECT_EQ(notice, c.Before + failures);
    EXPECT_EQ(shown.join("").toStdString(), notice) << "the whole message, wrapped, nothing left out";
    EXPECT_GT(shown.size(), 1) << "it wraps";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Convert Has Exception.\nFrom File: " + File("in.csv") + "\n" + failures + c.ReportEnd);
  }
}

// The lines above and below the bar say how the run ended: one that converted nothing because
// it failed as a whole says so with its first reason, on the page of one file and of a folder;
// one that finished with failed records fills its bar, since every record was dealt with.
TEST_F(OutputDlg, ARunThatFailedAsAWholeSaysWhyAndAFinishedRunFillsItsBar) {
  std::filesystem::create_directories(File("in"));
  struct Case {
    const char* What;
    const char* Source;
    std::string Keys;
    std::function<void()> Spoil;  // after the pages checked everything, before the run
    std::string Notice;           // what the message line says first
    std::string Reason;           // and then
    bool BarFull;
  } cases[] = {
      {"the source went away", "Csv", "SourceFile=$D/in.csv\nDestFile=$D/out.tsv\n",
       [&] { std::filesystem::remove(File("in.csv")); }, "The run failed: ", "Can not find file: " + File("in.csv"),
       false},
      {"a file stands where the target folder goes", "Csv", "SourceFile=$D/in.csv\nDestFile=$D/out/in.tsv\n",
       [&] { test::WriteFile(File("out"), "x"); }, "The run failed: ", "Can not create folder: " + File("out"), false},
      {"every file of the folder went away", "CsvSet", "DataFolder=$D/in\nFilter=*.csv\nDestFile=$D/all.tsv\n",
       [&] { std::filesystem::remove_all(File("in")); }, "The run failed: ", "Can not find file: " + File("in/a.csv"),
       false},
      {"records failed, the run finished", "Csv", "SourceFile=$D/bad.csv\nDestFile=$D/bad.tsv\n", [] {},
       "Error, please see log.    ", "2 records failed", true},
      // A name from outside shows its control characters, on the line and in the output.
      {"a source named with an escape sequence went away", "Csv",
       "SourceFile=$D/e\x1b[2J.csv\nDestFile=$D/e.tsv\n", [&] { std::filesystem::remove(File("e\x1b[2J.csv")); },
       "The run failed: ", "Can not find file: " + File("e\\x1b[2J.csv"), false},
  };
  test::WriteFile(File("bad.csv"), "id,name\r\n1,a\r\n2,b,extra\r\n3,c\r\n4,d,more\r\n5,e\r\n");
  test::WriteFile(File("e\x1b[2J.csv"), "id,name\r\n1,a\r\n");
  TReports collected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Csv("in.csv", 3);
    std::filesystem::create_directories(File("in"));
    Csv("in/a.csv", 2);
    Csv("in/b.csv", 2);
    std::filesystem::remove_all(File("out"));
    auto wizard = Wizard(c.Source, "Tsv", c.Keys);
    services.Calls.clear();
    services.Answers = {true};
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      TOutputDlg* page = WalkToRunPage(*wizard);
      ASSERT_NE(page, nullptr);
      c.Spoil();
      ASSERT_TRUE(WaitIdle(page));
      const std::string notice = page->lblNotify->text().toStdString();
      EXPECT_EQ(notice.rfind(c.Notice, 0), 0u) << notice;
      EXPECT_NE(notice.find(c.Reason), std::string::npos) << notice;
      EXPECT_EQ(notice.find('\x1b'), std::string::npos) << notice;
      EXPECT_EQ(page->memOutput->toPlainText().indexOf(QChar(0x1b)), -1) << page->memOutput->toPlainText().toStdString();
      for (QLabel* label : page->findChildren<QLabel*>())  // the whole line, at hand in its tool tip
        EXPECT_EQ(label->toolTip().indexOf(QChar(0x1b)), -1) << label->toolTip().toStdString();
      if (c.BarFull) {
        EXPECT_EQ(page->pbConvert->value(), page->pbConvert->maximum());
        EXPECT_EQ(page->lblPercent->text(), "100 %");
      } else {
        EXPECT_EQ(page->pbConvert->value(), 0) << "nothing was converted";
      }
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
  }
  std::filesystem::remove(File("out"));
}

// A pipe whose reader takes a part of the output and leaves: the page says what the run log says
// (why the item failed, that the pipe got only a part of the output, and the whole records its
// reader got), and its message line says the run failed and why.
TEST_F(OutputDlg, APipeWhoseReaderLeavesIsNamedAsGettingAPartOfTheOutput) {
  FailWritesToClosedPipes();  // as the program does when it starts
  Csv("big.csv", 40000);
  const std::string pipe = File("out.pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string got;
  std::thread reading([&] {  // takes 100000 bytes, or what comes within a minute
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char buffer[4096];
    while (got.size() < 100000 && std::chrono::steady_clock::now() < giveUp) {
      pollfd wait{reader, POLLIN, 0};
      ::poll(&wait, 1, 100);
      const ssize_t n = ::read(reader, buffer, std::min(sizeof buffer, 100000 - got.size()));
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    ::close(reader);
  });
  auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/big.csv\nDestFile=$D/out.pipe\n");
  services.Answers = {true};
  std::string transcript, notice;
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    TOutputDlg* page = WalkToRunPage(*wizard);
    ASSERT_TRUE(WaitIdle(page));
    transcript = page->memOutput->toPlainText().toStdString() + "\n";
    notice = page->lblNotify->text().toStdString();
    QTest::mouseClick(page->btnClose, Qt::LeftButton);
  });
  reading.join();
  ASSERT_EQ(got.size(), 100000u);
  const long records = std::count(got.begin(), got.end(), '\n') - 1;  // but the header
  const std::string failure = "Convert Failed: " + pipe + ": Can not write file: " + pipe + " (the program reading it closed it)";
  EXPECT_NE(transcript.find(failure + "\nNot complete: " + pipe + " got only a part of the output.\nTotal Convert Records: " +
                            std::to_string(records) + "\nEnd Convert\n"),
            std::string::npos)
      << transcript;
  EXPECT_EQ(notice, "The run failed: " + failure);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// A log pipe that no program reads yet: the run waits for a reader, as quarlencmd does, and the
// page says so, with only Stop at hand. Stop ends the wait and the run before its first item,
// naming what it left, and nothing speaks of a reader that closed the pipe; a reader that comes
// lets the run go on and gets its whole log.
TEST_F(OutputDlg, ARunWaitsForAProgramToReadItsLogPipe) {
  Csv("in.csv", 3);
  std::filesystem::create_directories(File("in"));
  Csv("in/a.csv", 2);
  Csv("in/b.csv", 2);
  const std::string pipe = File("log.pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const std::string waitLine = "Waiting for a program to read the log pipe \"" + pipe + "\".";
  const struct {
    const char* What;
    const char* Source;
    const char* Dest;
    std::string Keys;
    std::string Left;  // what the stopped run says of its targets
    bool CloseWindow = false;  // the title bar's close button instead of Stop
  } cases[] = {
      {"a file to a file", "Csv", "Tsv", "SourceFile=$D/in.csv\nDestFile=$D/out.tsv\n",
       "Not written: " + File("out.tsv") + " is left as it was."},
      {"a folder into one file", "CsvSet", "Tsv", "DataFolder=$D/in\nFilter=*.csv\nDestFile=$D/all.tsv\n",
       "Not written: " + File("all.tsv") + " is left as it was."},
      {"a folder into a folder", "CsvSet", "TsvSet", "DataFolder=$D/in\nFilter=*.csv\nDestFolder=$D/out\n",
       "Not started: 2 of 2 files; their targets are left as they were."},
      {"a file to a file, the window closed", "Csv", "Tsv", "SourceFile=$D/in.csv\nDestFile=$D/out.tsv\n",
       "Not written: " + File("out.tsv") + " is left as it was.", true},
  };
  TReports collected;
  GUIRunning = true;  // the wizard's runs write their log
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    test::WriteFile(File("out.tsv"), "old");
    test::WriteFile(File("all.tsv"), "old");
    std::filesystem::create_directories(File("out"));
    auto wizard = Wizard(c.Source, c.Dest, c.Keys);
    services.Calls.clear();
    services.Answers = {true};
    TOutputDlg* page = nullptr;
    std::string statesWhileWaiting, shownWhileWaiting, transcript, notice;
    TAtStep waiting("Waiting", [&] {
      statesWhileWaiting = States(page);
      shownWhileWaiting = page->memOutput->toPlainText().toStdString();
      if (c.CloseWindow)
        wizard->Window->reject();
      else
        QTest::mouseClick(page->btnStop, Qt::LeftButton);
    });
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      page = WalkToRunPage(*wizard, pipe);
      ASSERT_NE(page, nullptr);
      waiting.Watch(page);
      if (c.CloseWindow) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return wizard->Window->Ended(); }, 60000));
        transcript = page->memOutput->toPlainText().toStdString() + "\n";
        notice = page->lblNotify->text().toStdString();
        return;
      }
      ASSERT_TRUE(WaitIdle(page));
      EXPECT_EQ(States(page), "10111");
      transcript = page->memOutput->toPlainText().toStdString() + "\n";
      notice = page->lblNotify->text().toStdString();
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
    EXPECT_EQ(waiting.Shown(), "Waiting for a program to read " + pipe + " ...");
    EXPECT_EQ(statesWhileWaiting, "01000") << "only Stop while the run waits";
    EXPECT_EQ(shownWhileWaiting, waitLine);
    EXPECT_EQ(transcript.rfind(waitLine + "\nConverting...\n", 0), 0u) << transcript;
    EXPECT_NE(transcript.find("Stopped\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(c.Left + "\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Total Convert Records: 0\nEnd Convert\n"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("log file"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("closed it"), std::string::npos) << transcript;
    EXPECT_EQ(notice, "Stopped. " + c.Left);
    EXPECT_TRUE(collected.Shown.empty()) << collected.Shown.front();
    EXPECT_EQ(test::ReadFile(File("out.tsv")), "old");
    EXPECT_EQ(test::ReadFile(File("all.tsv")), "old");
    EXPECT_TRUE(std::filesystem::is_empty(File("out")));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  }

  // A reader that comes while the run waits: the run goes on and writes its target, and the
  // reader gets the whole log, which the wait left out.
  std::string got;
  std::atomic<bool> read{false};
  std::thread reading;
  auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/in.csv\nDestFile=$D/out.tsv\n");
  services.Calls.clear();
  services.Answers = {true};
  TOutputDlg* page = nullptr;
  std::string transcript;
  TAtStep waiting("Waiting", [&] {
    reading = std::thread([&] {
      // A reader waiting in open counts as the pipe's reader: the run's next look finds it.
      const int reader = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
      char buffer[4096];
      for (ssize_t n; reader >= 0 && (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
      if (reader >= 0) ::close(reader);
      read = true;
    });
  });
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    page = WalkToRunPage(*wizard, pipe);
    waiting.Watch(page);
    ASSERT_TRUE(WaitIdle(page));
    transcript = page->memOutput->toPlainText().toStdString() + "\n";
    QTest::mouseClick(page->btnClose, Qt::LeftButton);
  });
  GUIRunning = false;
  // Had the run never opened the pipe, its reader would wait still: a writer of ours ends it.
  for (int i = 0; i < 500 && reading.joinable() && !read; ++i) {
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (reading.joinable()) reading.join();
  EXPECT_EQ(transcript.rfind(waitLine + "\nConverting...\n", 0), 0u) << transcript;
  EXPECT_NE(transcript.find("Total Convert Records: 3\nEnd Convert\n"), std::string::npos) << transcript;
  EXPECT_EQ(test::ReadFile(File("out.tsv")), "id\tname\r\n1\tn1\r\n2\tn2\r\n3\tn3\r\n");
  EXPECT_EQ(got.find("Waiting"), std::string::npos) << got;
  EXPECT_NE(got.find("] Converting...\n"), std::string::npos) << got;
  EXPECT_EQ(got.size() - got.rfind("] End Convert\n"), std::string("] End Convert\n").size()) << got;
  EXPECT_NE(got.find("] Total Convert Records: 3\n"), std::string::npos) << got;
}

// View shows what the last run wrote: it says so when the run wrote no file or left an older
// one as it was, and opens an Excel target as a workbook whatever the case of its extension.
TEST_F(OutputDlg, ViewSaysWhenTheRunWroteNothingAndOpensWorkbooksAsWorkbooks) {
  RegisterExcelAdapters();
  std::vector<std::string> opened, shown;
  SetDocumentOpener([&](const std::string& file) { opened.push_back(file); });
  SetTextFileViewer([&](const std::string& file, const std::string&, int) { shown.push_back(file); });
  const struct {
    const char* What;
    const char* Dest;
    const char* Target;
    bool Old;           // the target exists before the run
    bool SourceGone;    // the run fails
    std::string Call;   // what View does
  } cases[] = {
      {"a failed run to a new target", "Tsv", "new.tsv", false, true,
       "error: No file to view: the run wrote no file " + File("new.tsv") + "."},
      {"a failed run over an older target", "Tsv", "old.tsv", true, true,
       "message: The last run did not write " + File("old.tsv") + "; it holds what it held before the run."},
      {"an Excel target in capitals", "Excel", "OUT.XLSX", false, false, "opened " + File("OUT.XLSX")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Csv("in.csv", 3);
    if (c.Old) test::WriteFile(File(c.Target), "older\r\n");
    opened.clear();
    shown.clear();
    auto wizard = Wizard("Csv", c.Dest, "SourceFile=$D/in.csv\nDestFile=$D/" + std::string(c.Target) + "\nSheetName=S\n");
    services.Answers = {true};
    Run(*wizard, [&] { wizard->Start(); }, [&] {
      TOutputDlg* page = WalkToRunPage(*wizard);
      if (c.SourceGone) std::filesystem::remove(File("in.csv"));
      ASSERT_TRUE(WaitIdle(page));
      services.Calls.clear();
      QTest::mouseClick(page->btnView, Qt::LeftButton);
      std::vector<std::string> calls = services.Calls;
      for (const std::string& file : opened) calls.push_back("opened " + file);
      EXPECT_EQ(calls, std::vector<std::string>{c.Call});
      EXPECT_TRUE(shown.empty());
      QTest::mouseClick(page->btnClose, Qt::LeftButton);
    });
    if (c.Old) EXPECT_EQ(test::ReadFile(File(c.Target)), "older\r\n");
  }
  SetDocumentOpener(nullptr);
}

TEST_F(OutputDlg, ViewShowsTheWrittenTargetInTheTextViewer) {
  Csv("long.csv", 2499);
  auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/long.csv\nDestFile=$D/long.tsv\n");
  services.Answers = {true};
  std::vector<std::string> shown;
  SetTextFileViewer([&](const std::string& file, const std::string& encoding, int limit) {
    std::string text = test::ReadFile(file);
    shown.push_back(file + "|" + encoding + "|" + std::to_string(limit) + "|" +
                    std::to_string(std::count(text.begin(), text.end(), '\n')));
  });
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    TOutputDlg* page = WalkToRunPage(*wizard);
    ASSERT_TRUE(WaitIdle(page));
    QTest::mouseClick(page->btnView, Qt::LeftButton);
    QTest::mouseClick(page->btnView, Qt::LeftButton);
    QTest::mouseClick(page->btnClose, Qt::LeftButton);
  });
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].substr(0, shown[0].find('|')), File("long.tsv"));
  EXPECT_NE(shown[0].find("|1000|2500"), std::string::npos) << shown[0];
}

TEST_F(OutputDlg, AFolderIntoOneFileShowsTheFileBar) {
  std::filesystem::create_directories(File("in"));
  Csv("in/a.csv", 2);
  Csv("in/b.csv", 3);
  auto wizard = Wizard("CsvSet", "Tsv", "DataFolder=$D/in\nFilter=*.csv\nDestFile=$D/all.tsv\n");
  services.Answers = {true};
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    auto* page = dynamic_cast<TOutputAllDlg*>(WalkToRunPage(*wizard));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(page->pbBatch->maximum(), 2);
    EXPECT_EQ(page->pbBatch->value(), 2);
    EXPECT_NE(page->lblBatchMessage->text().toStdString().find("files"), std::string::npos)
        << page->lblBatchMessage->text().toStdString();
    QTest::mouseClick(page->btnClose, Qt::LeftButton);
  });
  std::string written = test::ReadFile(File("all.tsv"));
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 6) << written;
}

}  // namespace
