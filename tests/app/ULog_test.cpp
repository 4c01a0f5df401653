#include "app/ULog.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace quarlen;

TEST(Logger, LevelReachesAppendersAtOrBelowIt) {
  TLogger* logger = TLog::GetLogger("test-levels");
  TMemoryLogAppender debug, error;
  error.SetErrorLevel();
  logger->AddAppender(&debug);
  logger->AddAppender(&error);
  logger->Debug("d");
  logger->Error("e");
  ASSERT_EQ(debug.Lines.size(), 2u);
  ASSERT_EQ(error.Lines.size(), 1u);
  EXPECT_NE(error.Lines[0].find("\t[error]\te"), std::string::npos);
  logger->RemoveAppender(&debug);
  logger->RemoveAppender(&error);
  logger->Info("after removal");
  EXPECT_EQ(debug.Lines.size(), 2u);
}

TEST(Logger, FormatMessagePrefixes) {
  EXPECT_EQ(TLogger::FormatMessage(7, "x"), "[debug]\tx");
  EXPECT_EQ(TLogger::FormatMessage(-1, "x"), "[debug]\tx");
  EXPECT_EQ(TLogger::FormatMessage(1, "x"), "[info]\tx");
  EXPECT_EQ(TLogger::FormatMessage(2, "x"), "[warn]\tx");
  EXPECT_EQ(TLogger::FormatMessage(3, "x"), "[error]\tx");
  EXPECT_EQ(TLogger::FormatMessage(4, "x"), "[fatal]\tx");
}

TEST(Logger, RegistryIgnoresLetterCaseAndGlobalCarriesDebugLog) {
  EXPECT_EQ(TLog::GetLogger("global"), TLog::GlobalLogger());
  TDebugHelper::Clear();
  TLog::GlobalLogger()->Debug("step one");
  EXPECT_NE(TDebugHelper::GetLogText().find("[debug]\tstep one\r\n"), std::string::npos);
  TDebugHelper::AddInfo("C:/A.txt");
  EXPECT_TRUE(TDebugHelper::HasInfo("c:/a.TXT"));
  TDebugHelper::Clear();
  EXPECT_FALSE(TDebugHelper::HasInfo("c:/a.txt"));
}

TEST(MemoryLog, TrimsOnEvery1001stAppend) {
  TMemoryLogAppender log;
  log.MaxLength = 1024;
  for (int i = 0; i < 1000; ++i) log.Append("a line of some length");
  EXPECT_EQ(log.Lines.size(), 1000u);
  log.Append("the 1001st");
  std::string text = log.GetText();
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.substr(0, 6), "......");
  EXPECT_EQ(log.AppendCount, 0);
  for (int i = 0; i < 1000; ++i) log.Append("more");
  EXPECT_GT(log.GetText().size(), 1024u);  // no trim between tests
  log.Clear();
  EXPECT_TRUE(log.Lines.empty());
  EXPECT_EQ(log.AppendCount, 1000);
}

TEST(MemoryLog, NoLimitNeverTrims) {
  TMemoryLogAppender log;
  for (int i = 0; i < 1500; ++i) log.Append("x");
  EXPECT_EQ(log.Lines.size(), 1500u);
  EXPECT_EQ(log.AppendCount, 0);
}

TEST(FileLog, AppendsStampedLinesAndIgnoresEmptyName) {
  test::TempDir dir;
  std::string file = dir.File("run.log");
  AppendLogLine(file, "first");
  AppendLogLine(file, "second");
  std::string text = test::ReadFile(file);
  ASSERT_EQ(text.size(), std::string("[2024-03-05 14.07.09.123] first\n[2024-03-05 14.07.09.123] second\n").size());
  EXPECT_EQ(text.substr(26, 6), "first\n");
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text[11], ' ');
  EXPECT_EQ(text[14], '.');
  TFileLogAppender none("");
  none.Append("nothing");  // no file, no error
}

TEST(FileLog, UnwritableFileNeverThrowsFromAppender) {
  TFileLogAppender appender("/nonexistent-folder/x.log");
  EXPECT_NO_THROW(appender.Append("lost"));
  EXPECT_THROW(AppendLogLine("/nonexistent-folder/x.log", "m"), std::exception);
}

// The run log (every line a log file gets) and the debug log as shown keep secrets out.
TEST(Logger, LogFilesAndTheShownDebugLogAreMasked) {
  test::TempDir dir;
  const std::string secret = "From https://ann:p/w#?@x@h/d.csv?token=t0p&day=1 Password=s3cret";
  const std::string masked = "From https://***:***@h/d.csv?token=***&day=1 Password=***";
  AppendLogLine(dir.File("run.log"), secret);
  EXPECT_NE(test::ReadFile(dir.File("run.log")).find("] " + masked + "\n"), std::string::npos);
  TDebugHelper::Clear();
  TLog::GlobalLogger()->Debug(secret);
  EXPECT_NE(TDebugHelper::GetLogText().find("[debug]\t" + masked + "\r\n"), std::string::npos);
  EXPECT_EQ(TDebugHelper::GetLogText().find("p/w"), std::string::npos);
  TDebugHelper::Clear();
}
