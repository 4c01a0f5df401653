// Run-log lines of the log outputer: the item summary and the error and message lines.
#include "engine/ULogConvertOutputer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/EngineTestSupport.h"
#include "engine/UConvertStatus.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

class LogConvertOutputerTest : public ::testing::Test {
 protected:
  LogConvertOutputerTest() {
    Outputer.SetStatus(&Status);
    Outputer.AttachStatus(Status);
  }
  std::vector<std::string> Lines() { return test::RunLogEntries(LogFile); }

  test::TFakeClockScope Clock;
  test::TempDir Dir;
  std::string LogFile = Dir.File("run.log");
  TConvertStatus Status;
  TLogConvertOutputer Outputer{LogFile};
};

TEST_F(LogConvertOutputerTest, SummaryOfAnItem) {
  test::FakeNow = 10000;
  Status.Start();
  Status.SourceDesc = "From File: /in/a.csv";
  Status.DestDesc = "To File: /out/a.sql";
  Status.Converted = 1234;
  test::FakeNow = 11500;
  Status.DoProgress();  // no line
  Status.Finish();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"From File: /in/a.csv", "To File: /out/a.sql",
                                               "1234 records    Elapsed: 00:00:01.500"}));
}

TEST_F(LogConvertOutputerTest, ErrorsMessagesAndAnItemWithoutDescriptions) {
  test::FakeNow = 0;
  Status.Start();
  Status.ErrorText = "Read Data Error, at:  Row 3\nbad";
  Status.DoError();
  Status.Message = "Maxinum error count (2) exceeded. ";
  Status.DoMessage();
  Status.Converted = 7;
  Status.Errors = 3;
  test::FakeNow = 3723004;
  Status.Finish();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Read Data Error, at:  Row 3\nbad");  // one entry, one time stamp
  EXPECT_EQ(lines[1], "Maxinum error count (2) exceeded. ");
  EXPECT_EQ(lines[2], "7 records    Elapsed: 01:02:03.004.  3 rows can not convert.");
}

// With an error stream (stderr in a command-line run): the first five record errors of each
// item, the error limit, a summary with refused rows and failure lines; plain lines stay out.
TEST_F(LogConvertOutputerTest, ErrorLinesAlsoGoToTheErrorStream) {
  std::ostringstream errors;
  Outputer.SetErrorStream(&errors);
  Outputer.Output("Converting...");
  for (int item = 0; item < 2; ++item) {
    Status.Start();
    for (int i = 0; i < 6; ++i) {
      Status.ErrorText = "Read Data Error " + std::to_string(i);
      Status.DoError();
    }
    Status.Message = "a plain message";
    Status.DoMessage();
    Status.Errors = 6;
    Status.Finish();
  }
  Status.Message = "Maxinum error count (5) exceeded. ";
  Status.MessageIsError = true;
  Status.DoMessage();
  Outputer.OutputError("Convert Failed");
  std::string perItem;
  for (int i = 0; i < 5; ++i) perItem += "Read Data Error " + std::to_string(i) + "\n";
  perItem += "0 records    Elapsed: 00:00:00.000.  6 rows can not convert.\n";
  EXPECT_EQ(errors.str(), perItem + perItem + "Maxinum error count (5) exceeded. \nConvert Failed\n");
  EXPECT_EQ(Lines().size(), 1u + 2 * 8 + 2);  // the log file has every line
}

TEST_F(LogConvertOutputerTest, NoLogFileWritesNothing) {
  TLogConvertOutputer silent;
  silent.Output("Converting...");
  EXPECT_FALSE(test::PathExists(LogFile));
}

// A log that can no longer be written (a full disk) raises nothing: its failure goes to the
// error stream once, which from then on also gets what the log would have said of each item's
// end and the lines of the run's outcome. Another outputer of that log (the next session of a
// workspace) writes nothing into it and tells nothing again.
TEST_F(LogConvertOutputerTest, ALogThatCanNoLongerBeWrittenLeavesTheOutcomeToTheErrorStream) {
  TLogConvertOutputer outputer("/dev/full");
  std::ostringstream errors;
  outputer.SetErrorStream(&errors);
  outputer.SetStatus(&Status);
  outputer.AttachStatus(Status);
  EXPECT_FALSE(outputer.IsLogBroken());
  EXPECT_NO_THROW(outputer.Output("Converting..."));
  EXPECT_TRUE(outputer.IsLogBroken());
  test::FakeNow = 0;
  Status.Start();
  Status.SourceDesc = "From File: a.csv";
  Status.DestDesc = "To File: b.csv";
  Status.Converted = 3;
  Status.Finish();
  outputer.Output("a plain line");
  outputer.OutputOutcome("Total Convert Records: 3");
  EXPECT_EQ(errors.str(), "Cannot write log file /dev/full (No space left on device)\nFrom File: a.csv\n"
                          "To File: b.csv\n3 records    Elapsed: 00:00:00.000\nTotal Convert Records: 3\n");

  TLogConvertOutputer next("/dev/full");
  std::ostringstream nextErrors;
  next.SetErrorStream(&nextErrors);
  EXPECT_TRUE(next.IsLogBroken());
  next.Output("Converting...");
  next.OutputOutcome("End Convert");
  EXPECT_EQ(nextErrors.str(), "End Convert\n");
  TFailedLogs::Forget("/dev/full");
  EXPECT_FALSE(next.IsLogBroken());
}

}  // namespace
}  // namespace quarlen
