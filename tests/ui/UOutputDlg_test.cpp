// The run pages on real conversions: a CSV file to a TSV file through the whole 1-to-1
// wizard, a folder of CSV files into one TSV file, Stop and closing during long runs (taken
// at the run's first progress, so every build stops the same run), and View of the written target.
#include "UOutputDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "WizardTestSupport.h"
#include "app/URtl.h"
#include "model/UConvertSession.h"
#include "model/UFileDestDataViewer.h"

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
  Csv("big.csv", 200000);
  auto wizard = Wizard("Csv", "Tsv", "SourceFile=$D/big.csv\nDestFile=$D/big.tsv\n");
  services.Answers = {true};
  bool closeAtStop = false;
  std::string statesDuringRun;
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    TOutputDlg* page = WalkToRunPage(*wizard);
    AtFirstProgress(page, [&, page] {
      statesDuringRun = States(page);
      QTest::mouseClick(page->btnStop, Qt::LeftButton);
      closeAtStop = page->btnClose->isEnabled() && page->Running();
    });
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(States(page), "10111");
    EXPECT_NE(page->memOutput->toPlainText().toStdString().find("Stopped"), std::string::npos);
    QTest::mouseClick(page->btnClose, Qt::LeftButton);
  });
  EXPECT_EQ(statesDuringRun, "01000") << "only Stop while running";
  EXPECT_TRUE(closeAtStop);
  std::string written = test::ReadFile(File("big.tsv"));
  size_t lines = std::count(written.begin(), written.end(), '\n');
  EXPECT_GT(lines, 1u);
  EXPECT_LT(lines, 200001u) << "the run did not stop";
}

TEST_F(OutputDlg, ClosingTheWindowDuringARunStopsItAndClosesAfterwards) {
  Csv("big.csv", 200000);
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
