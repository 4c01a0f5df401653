#include "app/ULog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "app/UExceptions.h"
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

// The trim keeps "......" and the text's tail, split again at every CR LF, whatever the lines
// hold and wherever the cut falls: the same lines as cutting the whole text would give.
TEST(MemoryLog, TrimGivesTheLinesOfTheTextsTail) {
  auto linesOfTail = [](const std::vector<std::string>& lines, size_t maxLength) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    if (text.size() <= maxLength) return lines;
    std::string kept = "......" + text.substr(text.size() - (maxLength - 6));
    std::vector<std::string> result;
    for (size_t start = 0; start < kept.size();) {
      size_t end = kept.find("\r\n", start);
      if (end == std::string::npos) end = kept.size();
      result.push_back(kept.substr(start, end - start));
      start = end + 2;
    }
    return result;
  };
  uint32_t state = 99;
  auto next = [&state](uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  const char pieces[] = {'a', 'b', '\r', '\n', ' '};
  for (int round = 0; round < 40; ++round) {
    TMemoryLogAppender log;
    log.MaxLength = 40 + static_cast<int32_t>(next(400));
    auto randomLine = [&] {
      std::string line;
      for (uint32_t n = next(12); n > 0; --n) line += pieces[next(5)];
      return line;
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back(randomLine());
    log.Lines = lines;
    log.AppendCount = 1000;
    // Two trims: the second also cuts lines the first one kept.
    for (int trim = 0; trim < 2; ++trim) {
      log.Append("");  // the 1001st: its line is the stamp alone, short enough to stay whole
      lines.push_back(log.Lines.back());
      EXPECT_EQ(log.Lines, linesOfTail(lines, static_cast<size_t>(log.MaxLength))) << "MaxLength " << log.MaxLength;
      for (int i = 0; i < 1000; ++i) log.Append(randomLine());
      lines = log.Lines;
    }
  }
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

// The log of a run (a pipe whose reader left, here one that never had one) takes no line after
// the first it could not take, also once it could again: a reader that comes later would get a
// log with a gap. The failure is told once on stderr; a new run forgets it.
TEST(FileLog, ARunLogTakesNoLineAfterOneItCouldNotTake) {
  test::TempDir dir;
  const std::string pipe = dir.File("run.fifo");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  TFileLogAppender appender(pipe);
  appender.RunLog = true;
  std::ostringstream errors;
  std::streambuf* stderrBuffer = std::cerr.rdbuf(errors.rdbuf());
  appender.Append("no reader");
  appender.Append("still none");
  std::cerr.rdbuf(stderrBuffer);
  const std::string told = errors.str();
  EXPECT_EQ(told.rfind("Cannot open log file " + pipe, 0), 0u) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  EXPECT_TRUE(TFailedLogs::Has(pipe));
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  appender.Append("a reader came");
  char buffer[256];
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
  TFailedLogs::Forget(pipe);
  appender.Append("a new run");
  const ssize_t got = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  ASSERT_GT(got, 26);
  EXPECT_EQ(std::string(buffer + 26, static_cast<size_t>(got) - 26), "a new run\n");
}

// A run's log file stays open, yet every line is in the file as soon as it is written (a run
// that is killed keeps it), after lines other writers appended meanwhile.
TEST(FileLog, OpenLogFileWritesEachLineAtOnce) {
  test::TempDir dir;
  const std::string file = dir.File("run.log"), other = dir.File("other.log");
  TLogFile log;
  log.Append(file, "first");
  EXPECT_EQ(test::ReadFile(file).substr(26), "first\n");
  AppendLogLine(file, "between");
  log.Append(file, "second");
  const std::string text = test::ReadFile(file);
  EXPECT_EQ(text.substr(26, 6) + text.substr(26 + 32, 8) + text.substr(26 + 32 + 34), "first\nbetween\nsecond\n");
  log.Append(other, "elsewhere");  // another name: that file
  EXPECT_EQ(test::ReadFile(other).substr(26), "elsewhere\n");
  log.Append("", "nowhere");
  EXPECT_THROW(log.Append(dir.File("missing/x.log"), "m"), EInOutError);
}

// An item's lines go out together, under one time stamp, each masked like a single line.
TEST(FileLog, LinesOfOneMomentShareTheirStamp) {
  test::TempDir dir;
  const std::string file = dir.File("run.log");
  TLogFile log;
  log.Append(file, {"From File: a.csv", "To File: password=abc", "2 records"});
  const std::string text = test::ReadFile(file);
  const std::string stamp = text.substr(0, 26);
  EXPECT_EQ(text, stamp + "From File: a.csv\n" + stamp + "To File: password=***\n" + stamp + "2 records\n");
}

// The command-line program turns the debug log off: nothing is kept, and callers that build
// costly messages can tell.
TEST(Logger, DebugLogTurnedOffKeepsNothing) {
  TDebugHelper::Clear();
  TDebugHelper::SetEnabled(false);
  EXPECT_FALSE(TDebugHelper::IsEnabled());
  EXPECT_FALSE(LogDebugEnabled());
  LogDebug("not kept");
  TLog::GlobalLogger()->Error("not kept either");
  EXPECT_TRUE(TDebugHelper::DebugLog().IsEmpty());
  TDebugHelper::SetEnabled(true);
  EXPECT_TRUE(LogDebugEnabled());
  LogDebug("kept");
  EXPECT_NE(TDebugHelper::GetLogText().find("[debug]\tkept"), std::string::npos);
  TDebugHelper::Clear();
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

// A source folder may hold a file whose name has a line break: wherever the name, or a name
// made from it, stands in a line of a log file, the entry stays one line; the message's own
// line breaks stay. Bytes that are no UTF-8 read as U+FFFD, so the log stays text.
TEST(FileLog, NamesWithLineBreaksAndBadBytesKeepTheLogOneEntryPerLine) {
  NoteNameWithLineBreak("/in/sub\rdir/odd\nname.csv");
  NoteNameWithLineBreak("/in/plain.csv");  // nothing to note
  const struct {
    std::string message, shown;
  } cases[] = {
      {"From File: /in/sub\rdir/odd\nname.csv", "From File: /in/sub\\rdir/odd\\nname.csv"},
      {"Please see the Bad File: /home/odd\nname_bad.txt.", "Please see the Bad File: /home/odd\\nname_bad.txt."},
      {"Write Data Error, at:  Line 6\nCol: 0  Value: odd", "Write Data Error, at:  Line 6\nCol: 0  Value: odd"},
      {"Failed files:\nsub\rdir/odd\nname.csv\nRead Data Error",
       "Failed files:\nsub\\rdir/odd\\nname.csv\nRead Data Error"},
      {"bad \xFF\xFE bytes, cut \xE2\x82", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes, cut \xEF\xBF\xBD"},
      {"\xE2\x82\xAC stays", "\xE2\x82\xAC stays"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    EXPECT_EQ(LogFileText(c.message), c.shown);
    AppendLogLine(dir.File("run.log"), c.message);
  }
  const std::string text = test::ReadFile(dir.File("run.log"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9) << text;  // 6 entries, 3 line breaks of their own
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
}

// Text from outside shows its control characters; the sinks show the stray ones and keep the
// tabs and line breaks that lay out the program's own messages, so no escape sequence, bell
// or lone carriage return reaches a log or a terminal.
TEST(FileLog, ControlCharactersAreShown) {
  const struct {
    std::string text, outside, sink;
  } cases[] = {
      {"404 \x1b[2J\x1b[31mNot\rFAKE\x07", "404 \\x1b[2J\\x1b[31mNot\\rFAKE\\x07",
       "404 \\x1b[2J\\x1b[31mNot\\rFAKE\\x07"},
      {"a\tb\nc\r\nd", "a\\tb\\nc\\r\\nd", "a\tb\nc\r\nd"},
      {"csi \xC2\x9B""0m, del \x7F, nul " + std::string(1, '\0'), "csi \\x9b0m, del \\x7f, nul \\x00",
       "csi \\x9b0m, del \\x7f, nul \\x00"},
      {"end\r", "end\\r", "end\\r"},
      {"\xC3\xA4 \xE2\x82\xAC stays", "\xC3\xA4 \xE2\x82\xAC stays", "\xC3\xA4 \xE2\x82\xAC stays"},
      // Characters that turn the direction of text ("501 Not Implemented" would read
      // "501 Not.detnemelpmI") or separate lines; their neighbours U+2027 and U+2065 stay.
      {"501 Not\xE2\x80\xAEImplemented \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAA \xE2\x80\xA7\xE2\x81\xA5",
       "501 Not\\u202eImplemented \\u2066x\\u2069 \\u2028\\u2029\\u202a \xE2\x80\xA7\xE2\x81\xA5",
       "501 Not\\u202eImplemented \\u2066x\\u2069 \\u2028\\u2029\\u202a \xE2\x80\xA7\xE2\x81\xA5"},
  };
  test::TempDir dir;
  TMemoryLogAppender memory;
  for (const auto& c : cases) {
    EXPECT_EQ(ControlCharsShown(c.text), c.outside);
    EXPECT_EQ(StrayControlCharsShown(c.text), c.sink);
    EXPECT_EQ(ShownMessage(c.text), c.sink);
    AppendLogLine(dir.File("run.log"), c.text);
    memory.Append(c.text);
  }
  EXPECT_EQ(ShownMessage("pwd=s3cret \x1b[0m \xFF"), "pwd=*** \\x1b[0m \xEF\xBF\xBD");
  for (const std::string& text : {test::ReadFile(dir.File("run.log")), memory.GetText()}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
    EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << text;
    EXPECT_EQ(text.find("\rFAKE"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos) << text;
  }
}
