// The run page's progress logic on stand-in controls: the item display of the progress
// outputer and the item counting of the batch outputer.
#include "engine/UGUIProgressMonitor.h"

#include <gtest/gtest.h>

#include "app/UAppGlobals.h"
#include "engine/EngineTestSupport.h"
#include "engine/UConvertStatus.h"
#include "engine/UProgressBatchOutputer.h"
#include "engine/UProgressConvertOutputer.h"

namespace quarlen {
namespace {

// Keeps what the monitor sets so the tests can read the max and position. A position of -1 shows
// it was never set.
struct FakeBar : TProgressBarControl {
  int32_t Max = 100, Position = -1;
  int32_t GetMax() const override { return Max; }
  void SetMax(int32_t max) override { Max = max; }
  void SetPosition(int32_t position) override { Position = position; }
  void Repaint() override {}
};

struct FakeLabel : TLabelControl {
  // Changes counts SetCaption calls so a test can tell whether a progress step redrew the label,
  // and Blue records the colour call.
  std::string Caption = "untouched", Hint;
  int Changes = 0;
  bool Blue = false;
  std::string GetCaption() const override { return Caption; }
  void SetCaption(const std::string& text) override {
    Caption = text;
    ++Changes;
  }
  void SetHint(const std::string& text) override { Hint = text; }
  void SetTextColorBlue() override { Blue = true; }
  void Repaint() override {}
};

struct FakeMemo : TMemoControl {
  std::vector<std::string> Lines;
  void AddLine(const std::string& text) override { Lines.push_back(text); }
  void Clear() override { Lines.clear(); }
};

class ProgressTest : public ::testing::Test {
 protected:
  // This shared setting is set to the same value before every test, so the steps checked below do
  // not depend on an earlier test.
  ProgressTest() { MaxProgressStep = 10000; }
  // Gives the outputer the fake controls and the status, so the status events used below (Start,
  // DoProgress, DoError, DoMessage, Finish) show up on those controls.
  void Attach(TProgressConvertOutputer& outputer, TConvertStatus& status) {
    outputer.SetProgressControls(&Bar, &ProgressLabel, &MessageLabel, &PercentLabel, &Memo);
    outputer.SetStatus(&status);
    outputer.AttachStatus(status);
  }
  // Lets tests set test::FakeNow in milliseconds, so 61000 reads as 00:01:01 and 2050 as
  // 00:00:02.050.
  test::TFakeClockScope Clock;
  FakeBar Bar;
  FakeLabel ProgressLabel, MessageLabel, PercentLabel;
  FakeMemo Memo;
};

TEST_F(ProgressTest, UnknownTotal) {
  TGUIProgressMonitor monitor;
  monitor.SetControls(&Bar, &ProgressLabel, &MessageLabel, &PercentLabel);
  EXPECT_TRUE(MessageLabel.Blue);
  PercentLabel.Caption = "untouched";
  // A total of -1 means unknown. The bar starts at max 0 and then stays one past the position, 42
  // after 41 records. The label shows > 41 records, and the percent label is never written.
  monitor.SetTotal(-1);
  EXPECT_EQ(Bar.Max, 0);
  test::FakeNow = 61000;
  monitor.Progress(41);
  EXPECT_EQ(Bar.Max, 42);  // follows the position
  EXPECT_EQ(Bar.Position, 41);
  EXPECT_EQ(ProgressLabel.Caption, "41 records / > 41 records    Elapsed: 00:01:01    Remaining: 00:00:00");
  EXPECT_EQ(ProgressLabel.Hint, ProgressLabel.Caption);
  EXPECT_EQ(PercentLabel.Caption, "untouched");
}

TEST_F(ProgressTest, ItemDisplayRedrawsEveryStep) {
  TProgressConvertOutputer outputer;
  TConvertStatus status;
  Attach(outputer, status);
  status.Total = 12345;
  status.TotalIsEstimate = true;
  status.Start();
  // A total of 12345 gives a step of 124; only progress that lands on a multiple of it redraws.
  EXPECT_EQ(outputer.GetMonitor().Step, 124);
  int changes = ProgressLabel.Changes;
  // None of these counts is a multiple of 124, so the label must not change.
  for (int32_t n : {1, 123, 125, 247}) {
    status.Converted = n;
    status.DoProgress();
  }
  EXPECT_EQ(ProgressLabel.Changes, changes);
  test::FakeNow = 10000;
  // The percent is 2480 of 12345, about 20.09, shown as 20. At 248 records a second, the remaining
  // 9865 take about 39.8 s, shown as 00:00:39.
  status.Converted = 2480;  // a multiple of 124: 20 % done in 10 s
  status.DoProgress();
  EXPECT_EQ(ProgressLabel.Caption,
            "2480 records / 12345 (estimated) records    Elapsed: 00:00:10    Remaining: 00:00:39");
  EXPECT_EQ(PercentLabel.Caption, "20 %");
  EXPECT_EQ(Bar.Position, 2480);
}

TEST_F(ProgressTest, FinishedItemWithErrorsAndTheLimitMessage) {
  TProgressConvertOutputer outputer;
  TConvertStatus status;
  Attach(outputer, status);
  status.Total = 10;
  status.Start();
  status.SourceDesc = "From File: a.csv";
  status.DestDesc = "To File: b.csv";
  status.ErrorText = "Set Value Error, at  Row 2, Col: 0 [id], Value: x\nbad";
  status.FirstError = "Row 2, column id: bad";
  status.BadFileName = "/d/a.bad.csv";
  // DoError adds ErrorText to the memo, and the summary line follows only after Finish.
  status.DoError();
  status.Message = "Maxinum error count (2) exceeded. ";
  status.DoMessage();
  status.Converted = 4;
  status.Errors = 3;
  test::FakeNow = 2050;
  // The total is exact and records failed, so FixTotal keeps 10. Then 4 converted plus 3 failed
  // puts the bar at 7 and the percent at 70.
  status.FixTotal();
  status.Finish();
  const std::string summary =
      "4 records,    Elapsed: 00:00:02.050.    From File: a.csv,    To File: b.csv.    3 rows can not convert.";
  EXPECT_EQ(Memo.Lines, (std::vector<std::string>{status.ErrorText, summary}));
  EXPECT_EQ(ProgressLabel.Caption, summary);
  // The words of the limit first, then what failed and where the rows went; the run's report
  // gets the same with the source.
  const std::string failures = "3 records failed, the first at Row 2, column id: bad. The bad-row file is /d/a.bad.csv.";
  EXPECT_EQ(MessageLabel.Caption, "Error, please see log.    Maxinum error count (2) exceeded. " + failures);
  EXPECT_EQ(outputer.ErrorLines(), (std::vector<std::string>{"From File: a.csv", failures}));
  // The bar counts the failed records as dealt with: the limit ended the item after 7 of 10.
  EXPECT_EQ(Bar.Position, 7);
  EXPECT_EQ(PercentLabel.Caption, "70 %");
}

TEST_F(ProgressTest, BatchCountsDoneItemsWhenTheirTargetIsReported) {
  TProgressBatchOutputer batch;
  batch.SetProgressControls(&Bar, &ProgressLabel, &MessageLabel, &PercentLabel, "files");
  batch.BeginBatch(nullptr);
  batch.SetItemCount(1500);
  // 1500 items give a step of 15.
  EXPECT_EQ(batch.GetMonitor().Step, 15);
  batch.SetSourceItem("bad.csv");
  // A result alone does not count the item as done; the count grows only when the target is
  // reported.
  batch.SetItemResult("Failed");
  EXPECT_EQ(batch.DoneCount, 0);
  batch.SetDestItem("bad.sql");  // the bar moves only now
  EXPECT_EQ(ProgressLabel.Caption.substr(0, 23), "0 files / 1500 files   ");
  int changes = ProgressLabel.Changes;
  for (int i = 0; i < 30; ++i) {
    batch.SetSourceItem("a.csv");
    batch.SetItemResult(i % 2 ? "Success" : "Partly");
    batch.SetItemRecords(5);
    batch.SetDestItem("a.sql");
  }
  EXPECT_EQ(batch.DoneCount, 30);
  // Thirty done items reach a multiple of 15 twice, at 15 and at 30, so the label is redrawn
  // exactly twice.
  EXPECT_EQ(ProgressLabel.Changes, changes + 2);  // at 15 and 30 done
  EXPECT_EQ(ProgressLabel.Caption.substr(0, 24), "30 files / 1500 files   ");
  batch.EndBatch(150);
  // EndBatch appends the total record count it was given to the final caption.
  EXPECT_TRUE(ProgressLabel.Caption.ends_with("    Total Records: 150")) << ProgressLabel.Caption;
}

}  // namespace
}  // namespace quarlen
