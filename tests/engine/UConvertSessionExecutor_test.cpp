// Whole runs through the executor over a fake session: the run log of several items, the
// batch results, stop, the shared target of a many-to-one run whatever happens to single
// items, the log file that is a source, and the recent-session copy.
#include "engine/UConvertSessionExecutor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

#include "app/UAppGlobals.h"
#include "app/ULongStep.h"
#include "app/URtl.h"
#include "app/UStringList.h"
#include "engine/EngineTestSupport.h"
#include "engine/UBatchOutputer.h"
#include "engine/UExecutableSession.h"
#include "engine/UGridDataConverter.h"
#include "engine/ULogConvertOutputer.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::NumberedRows;
using test::TFakeReader;
using test::TTestItem;
using test::TTestWriter;

struct TItemSpec {
  std::string file;
  TFakeReader::TRows rows;
  std::string configError = {};  // ConfigOne raises it
  bool readFails = false;   // the reader's Next raises after the rows
};

// Items read by fake readers into one writer (a shared target, or one the test inspects);
// the convert item is the test item.
class TFakeSession : public TExecutableSession {
 public:
  TFakeSession(std::vector<TItemSpec> specs, TTestWriter& writer) : Specs(std::move(specs)) {
    for (const TItemSpec& spec : Specs) {
      auto reader = std::make_unique<TEndReader>(std::vector<std::string>{"id", "name"}, spec.rows);
      reader->SetFakeFileName(spec.file);
      reader->SetHasHeader(true);
      reader->FailsAtEnd = spec.readFails;
      if (spec.readFails) reader->SetReportedCount(static_cast<int>(spec.rows.size()) + 5, true);
      Readers.push_back(std::move(reader));
    }
    Item.MiscOptions = &Misc;
    Item.RowsSelectOptions = &RowsSelect;
    Item.Writer = &writer;
  }

  int32_t ItemCount() override { return static_cast<int32_t>(Specs.size()); }
  void ConfigOne(int32_t index) override {
    ++ConfigCount;
    Current = index;
    if (!Specs[index].configError.empty()) throw Exception(Specs[index].configError);
    Item.Reader = Readers[index].get();
    Item.Shared = Shared;
    Item.Last = index == ItemCount() - 1;
  }
  bool CanConvertOne() override { return true; }
  void AfterConvertOne(int32_t) override {}
  void CloseOutput() override { Item.CloseOutput(); }
  TConvertItem* GetConvertItem() override { return &Item; }
  void SaveModels(const std::string& fileName) override { test::WriteFile(fileName, "[Convert]\r\nLogFile=x\r\n"); }
  std::string GetDefaultExt() override { return "qsn"; }
  std::string GetSourceType() override { return "CsvSet"; }
  std::string GetLogFile() override { return Misc.LogFile; }
  std::string GetSourceDesc() override { return Specs[Current].file; }
  std::string GetSourceName() override { return ExtractFileName(Specs[Current].file); }
  // Before the first item a single source already names its file; a folder does not.
  std::string GetSourceFile() override { return Current < 0 ? (Specs.size() == 1 ? Specs[0].file : "") : Specs[Current].file; }
  std::string GetDestName() override { return "out.csv"; }
  void AfterConvertItems(const TStringList& succeeded) override { Succeeded = succeeded; }
  // A convert session lists every item's file and names each; without ListsSources the fake
  // lists the current one and names none.
  std::vector<std::string> GetSourceFiles() override {
    if (!ListsSources) return TExecutableSession::GetSourceFiles();
    std::vector<std::string> files;
    for (const TItemSpec& spec : Specs) files.push_back(spec.file);
    return files;
  }
  std::string GetItemSourceFile(int32_t index) override { return ListsSources ? Specs[index].file : std::string(); }
  std::string GetDestFile() override { return DestFile; }
  bool ListsSources = false;
  std::string DestFile;  // the target the items share, as a session names it

  struct TEndReader : TFakeReader {
    using TFakeReader::TFakeReader;
    bool HasNext() override { return FailsAtEnd || TFakeReader::HasNext(); }
    void Next() override {
      if (!TFakeReader::HasNext()) throw Exception("No more records");
      TFakeReader::Next();
    }
    bool FailsAtEnd = false;
  };

  std::vector<TItemSpec> Specs;
  std::vector<std::unique_ptr<TEndReader>> Readers;
  TConvertMiscOptions Misc;
  TConvertRowsSelectOptions RowsSelect;
  TTestItem Item;
  bool Shared = false;
  int Current = -1, ConfigCount = 0;
  TStringList Succeeded;
};

struct TRecordingBatch : TBatchOutputer {
  void SetSourceItem(const std::string& name) override { Calls.push_back("source " + name); }
  void SetItemResult(const std::string& word) override { Calls.push_back(word); }
  void SetItemRecords(int32_t n) override { Calls.push_back("records " + IntToStr(n)); }
  void SetDestItem(const std::string& name) override { Calls.push_back("dest " + name); }
  void BeginBatch(TSessionExecutor*) override { Calls.push_back("begin"); }
  void SetItemCount(int32_t n) override { Calls.push_back("count " + IntToStr(n)); }
  void EndBatch(int32_t total) override { Calls.push_back("end " + IntToStr(total)); }
  std::vector<std::string> Calls;
};

class ConvertSessionExecutorTest : public test::HomeTest {
 protected:
  ConvertSessionExecutorTest() {
    Writer.SetColumnNames({"id", "name"});
    Writer.SetFileName("/out/out.csv");
  }
  ~ConvertSessionExecutorTest() override { GUIRunning = false; }

  std::string In(const std::string& name) { return Home() + "/" + name; }
  // Runs the session with a log outputer on `logFile`.
  bool Run(TFakeSession& session, const std::string& logFile) {
    Outputer.SetLogFileName(logFile);
    Executor.SetSession(&session);
    Executor.SetOutputer(&Outputer);
    return Executor.Execute();
  }
  test::TFakeClockScope Clock;
  TTestWriter Writer;
  TLogConvertOutputer Outputer;
  TConvertSessionExecutor Executor;
};

TEST_F(ConvertSessionExecutorTest, RunLogAndBatchResultsOfSeveralItems) {
  TFakeSession session({{In("a.csv"), NumberedRows(2)},
                        {In("b.csv"), {}, "I/O error 32"},
                        {In("c.csv"), {{"0", "BAD"}, {"1", "x"}}}},
                       Writer);
  TRecordingBatch batch;
  Executor.SetBatchOutputer(&batch);
  std::string log = Home() + "/run.log";
  EXPECT_TRUE(Run(session, log));
  const std::string badFile = AppDataFolder() + "c_bad.txt";
  EXPECT_EQ(test::RunLogEntries(log), (std::vector<std::string>{
                              "Converting...",
                              "Start Convert",
                              "From File: " + In("a.csv"),
                              "To File: /out/out.csv",
                              "2 records    Elapsed: 00:00:00.000",
                              "Convert Failed: Item on index: 1: I/O error 32",
                              "Please close data file if it is opened in other application.",
                              "Set Value Error, at  Row 1, Col: 1 [name], Value: BAD\nValue refused",
                              "On record index 0, Please see the Bad File: " + badFile + ".",
                              "From File: " + In("c.csv"),
                              "To File: /out/out.csv",
                              "1 records    Elapsed: 00:00:00.000.  1 rows can not convert.",
                              "Total Convert Records: 3",
                              "End Convert",
                              "Total 3 files",
                              "Converted 3 files",
                              "Succeeded 1 files",
                              "Failed (partly) 2 files",
                              "Failed (partly) files:",
                              "Item on index: 1",
                              In("c.csv"),
                          }));
  EXPECT_EQ(batch.Calls, (std::vector<std::string>{"begin", "count 3",
                                                   "source a.csv", "Success", "records 2", "dest out.csv",
                                                   "source b.csv", "Failed", "dest out.csv",
                                                   "source c.csv", "Partly", "records 1", "dest out.csv",
                                                   "end 3"}));
  EXPECT_EQ(session.Succeeded.Items(), std::vector<std::string>{In("a.csv")});
  EXPECT_EQ(Executor.GetTotalRecords(), 3);
}

TEST_F(ConvertSessionExecutorTest, OneItemWritesNoItemTotals) {
  TFakeSession session({{In("a.csv"), NumberedRows(1)}}, Writer);
  std::string log = Home() + "/run.log";
  EXPECT_TRUE(Run(session, log));
  auto entries = test::RunLogEntries(log);
  EXPECT_EQ(entries.back(), "End Convert");
  EXPECT_EQ(entries[entries.size() - 2], "Total Convert Records: 1");
}

TEST_F(ConvertSessionExecutorTest, StopEndsTheItemAndTheRunAndIsForgottenByTheNextRun) {
  TFakeSession session({{In("a.csv"), NumberedRows(3)}, {In("b.csv"), NumberedRows(5)}, {In("c.csv"), NumberedRows(2)}},
                       Writer);
  Writer.ActAt = 5;  // the second record of item 2
  Writer.OnRow = [this] { Executor.Stop(); };
  std::string log = Home() + "/run.log";
  EXPECT_TRUE(Run(session, log));
  EXPECT_EQ(session.ConfigCount, 2);
  EXPECT_EQ(Writer.Rows.size(), 5u);
  auto entries = test::RunLogEntries(log);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Stopped"), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Converted 2 files"), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Failed (partly) 1 files"), entries.end());
  EXPECT_EQ(entries.back(), In("b.csv"));

  Writer.OnRow = nullptr;
  EXPECT_TRUE(Run(session, log));
  EXPECT_EQ(session.ConfigCount, 5);
  EXPECT_EQ(Writer.Rows.size(), 15u);
}

// An item past the error limit (here at its last record) has failed: its target, or the shared
// target of a many-to-one run, is dropped unfinished and named as not written, no later item
// adds to a shared one, the items before it in a shared one have not succeeded either, and the
// totals count nothing. Within the limit the item writes.
TEST_F(ConvertSessionExecutorTest, AnItemPastTheErrorLimitFailsAndItsTargetIsNotWritten) {
  const TFakeReader::TRows bad = {{"0", "BAD"}, {"1", "x"}, {"2", "BAD"}};
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared target" : "own targets");
    TTestWriter writer;
    writer.SetColumnNames({"id", "name"});
    writer.SetFileName("/out/out.csv");
    TFakeSession session({{In("a.csv"), NumberedRows(2)}, {In("b.csv"), bad}, {In("c.csv"), NumberedRows(2)}}, writer);
    session.Shared = shared;
    session.Misc.ErrorsToAllow = 1;
    TRecordingBatch batch;
    Executor.SetBatchOutputer(&batch);
    const std::string log = Home() + (shared ? "/shared.log" : "/own.log");
    EXPECT_TRUE(Run(session, log));
    const auto entries = test::RunLogEntries(log);
    for (const std::string entry : {"Maxinum error count (1) exceeded. ", "Not written: /out/out.csv."})
      EXPECT_EQ(std::count(entries.begin(), entries.end(), entry), 1) << entry;
    EXPECT_EQ(session.ConfigCount, shared ? 2 : 3);
    EXPECT_EQ(writer.AfterWorkCount, shared ? 0 : 2);
    EXPECT_EQ(Executor.GetTotalRecords(), shared ? 0 : 4);
    const std::vector<std::string> itemB = {"source b.csv", "Failed", "dest out.csv"};
    EXPECT_NE(std::search(batch.Calls.begin(), batch.Calls.end(), itemB.begin(), itemB.end()), batch.Calls.end())
        << testing::PrintToString(batch.Calls);
    // The first item's rows went into the shared target that was not written: it is in none.
    const std::vector<std::string> succeeded = {In("a.csv"), In("c.csv")};
    EXPECT_EQ(session.Succeeded.Items(), shared ? std::vector<std::string>{} : succeeded);
    const std::string failed = shared ? "Failed (partly) 2 files" : "Failed (partly) 1 files";
    EXPECT_EQ(std::count(entries.begin(), entries.end(), failed), 1);
    Executor.SetBatchOutputer(nullptr);
  }
  // Within the limit the same item writes its target and is converted in part.
  TTestWriter writer;
  writer.SetColumnNames({"id", "name"});
  TFakeSession session({{In("b.csv"), bad}}, writer);
  session.Misc.ErrorsToAllow = 2;
  EXPECT_TRUE(Run(session, Home() + "/within.log"));
  EXPECT_EQ(writer.AfterWorkCount, 1);
  EXPECT_EQ(Executor.GetTotalRecords(), 1);
}

TEST_F(ConvertSessionExecutorTest, SharedTargetIsOpenedAndFinishedOncePerRun) {
  struct Case {
    const char* name;
    int configFails, readFails, stopAt;
    size_t rows;
  };
  const Case cases[] = {
      {"all items convert", -1, -1, 0, 6},
      {"first item fails", 0, -1, 0, 4},
      {"last item fails to set up", 2, -1, 0, 4},
      {"last item fails while reading", -1, 2, 0, 6},
      // Incomplete: the rows reached the writer, but its output is dropped, not finished.
      {"run stopped in the middle item", -1, -1, 3, 3},
  };
  for (const Case& c : cases) {
    std::vector<TItemSpec> specs;
    for (int i = 0; i < 3; ++i) {
      TItemSpec spec{In("f" + IntToStr(i) + ".csv"), NumberedRows(2)};
      if (i == c.configFails) spec.configError = "Cannot select item";
      spec.readFails = i == c.readFails;
      specs.push_back(spec);
    }
    TTestWriter writer;
    writer.SetColumnNames({"id", "name"});
    if (c.stopAt) {
      writer.ActAt = c.stopAt;
      writer.OnRow = [this] { Executor.Stop(); };
    }
    TFakeSession session(specs, writer);
    session.Shared = true;
    for (int run = 1; run <= 2; ++run) {
      Run(session, "");
      EXPECT_EQ(writer.BeforeWorkCount, run) << c.name;
      EXPECT_EQ(writer.AfterWorkCount, c.stopAt ? 0 : run) << c.name;
      EXPECT_EQ(writer.CloseOutputCount, c.stopAt ? 2 : run) << c.name;  // dropped, then the session's release
      EXPECT_EQ(Executor.GetTotalRecords(), c.stopAt ? 0 : static_cast<int32_t>(c.rows)) << c.name;
      EXPECT_EQ(writer.Rows.size(), c.rows * run) << c.name;
      writer.OnRow = nullptr;
      if (c.stopAt) break;
    }
  }
}

// Items of a folder whose selection fails (their target is one of the folder's files, say) are
// named by their files, and the target they share, which no item opened, is named once as not
// written.
TEST_F(ConvertSessionExecutorTest, ItemsThatFailBeforeTheirTargetAreNamedByTheirFiles) {
  const std::string refused = "The target file is a source file of this run.";
  TFakeSession session({{In("a.csv"), NumberedRows(1), refused}, {In("all.csv"), NumberedRows(1), refused}}, Writer);
  session.ListsSources = true;
  session.Shared = true;
  session.DestFile = In("all.csv");
  test::WriteFile(In("all.csv"), "id,name\r\n1,n1\r\n");
  const std::string log = Home() + "/run.log";
  EXPECT_TRUE(Run(session, log));
  const auto entries = test::RunLogEntries(log);
  const std::vector<std::string> ending = {"Failed (partly) 2 files", "Failed (partly) files:", In("a.csv"), In("all.csv")};
  EXPECT_TRUE(std::equal(ending.rbegin(), ending.rend(), entries.rbegin())) << testing::PrintToString(entries);
  for (const std::string& entry : {"Convert Failed: " + In("all.csv") + ": " + refused,
                                  "Not written: " + In("all.csv") + " is left as it was."})
    EXPECT_EQ(std::count(entries.begin(), entries.end(), entry), 1) << entry << testing::PrintToString(entries);
}

// A log that can no longer be written (its disk fills during item 2 of 3) changes nothing of the
// item under way: it writes all its records and succeeds. The run stops before item 3, and the
// error stream, which said once why the log ends, carries the item's end and the totals.
TEST_F(ConvertSessionExecutorTest, ALogThatCanNoLongerBeWrittenStopsTheRunBeforeTheNextItem) {
  TFakeSession session({{In("a.csv"), NumberedRows(3)}, {In("b.csv"), NumberedRows(5)}, {In("c.csv"), NumberedRows(2)}},
                       Writer);
  Writer.ActAt = 5;  // the second record of item 2
  Writer.OnRow = [this] { Outputer.SetLogFileName("/dev/full"); };
  TRecordingBatch batch;
  Executor.SetBatchOutputer(&batch);
  std::ostringstream errors;
  Outputer.SetErrorStream(&errors);
  const std::string log = Home() + "/run.log";
  EXPECT_TRUE(Run(session, log));
  TFailedLogs::Forget("/dev/full");
  EXPECT_EQ(session.ConfigCount, 2);
  EXPECT_EQ(Writer.Rows.size(), 8u);
  EXPECT_EQ(batch.Calls, (std::vector<std::string>{"begin", "count 3",
                                                   "source a.csv", "Success", "records 3", "dest out.csv",
                                                   "source b.csv", "Success", "records 5", "dest out.csv",
                                                   "end 8"}));
  EXPECT_EQ(errors.str(), "Cannot write log file /dev/full (No space left on device)\n"
                          "From File: " + In("b.csv") + "\nTo File: /out/out.csv\n5 records    Elapsed: 00:00:00.000\n"
                          "Total Convert Records: 8\nEnd Convert\nTotal 3 files\nConverted 2 files\n"
                          "Succeeded 2 files\nFailed (partly) 0 files\n");
  EXPECT_EQ(test::RunLogEntries(log).back(), "3 records    Elapsed: 00:00:00.000");
}

// A stop that comes once the item has written its target (between the rename and the item's
// report) neither unsays nor undoes it: the item succeeded. A run of one item ends as the
// written run it is, saying that the stop came after the target was written; with items after
// it, the run stops before the next one.
TEST_F(ConvertSessionExecutorTest, AStopAfterTheTargetIsWrittenIsForTheItemsAfterIt) {
  struct TPlacingWriter : test::TTestWriter {
    void AfterWork() override {
      TTestWriter::AfterWork();
      NoteTargetWritten(GetFullName());  // as a commit does once the file is in place
      if (OnWritten) std::exchange(OnWritten, nullptr)();
    }
    std::function<void()> OnWritten;
  };
  for (const int items : {1, 3}) {
    SCOPED_TRACE(std::to_string(items) + " items");
    TPlacingWriter writer;
    writer.SetColumnNames({"id", "name"});
    writer.SetFileName("/out/out.csv");
    writer.OnWritten = [this] { Executor.Stop(); };
    std::vector<TItemSpec> specs;
    for (int i = 0; i < items; ++i) specs.push_back({In("f" + IntToStr(i) + ".csv"), NumberedRows(2)});
    TFakeSession session(specs, writer);
    TRecordingBatch batch;
    Executor.SetBatchOutputer(&batch);
    const std::string log = Home() + "/late" + IntToStr(items) + ".log";
    EXPECT_TRUE(Run(session, log));
    Executor.SetBatchOutputer(nullptr);
    const auto entries = test::RunLogEntries(log);
    EXPECT_EQ(session.ConfigCount, 1);
    EXPECT_EQ(Executor.GetTotalRecords(), 2);
    EXPECT_EQ(std::count(batch.Calls.begin(), batch.Calls.end(), "Success"), 1) << testing::PrintToString(batch.Calls);
    const std::string late = "Stop came after /out/out.csv was written; the run was not stopped.";
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Stopped"), items == 1 ? 0 : 1) << testing::PrintToString(entries);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), late), items == 1 ? 1 : 0) << testing::PrintToString(entries);
    if (items == 1) EXPECT_EQ(entries.back(), late);
    else EXPECT_EQ(std::count(entries.begin(), entries.end(), "Succeeded 1 files"), 1);
  }
}

TEST_F(ConvertSessionExecutorTest, LogFileThatIsTheSourceIsRefusedBeforeAnythingIsWrittenToIt) {
  std::filesystem::create_directories(Home() + "/in");
  const std::string source = In("in/a.csv");
  test::WriteFile(source, "id,name\r\n");
  for (const std::string& log : {source, Home() + "/in/../in/./a.csv"}) {
    TFakeSession session({{source, NumberedRows(2)}}, Writer);
    EXPECT_FALSE(Run(session, log));
    EXPECT_EQ(session.ConfigCount, 0);
    EXPECT_EQ(test::ReadFile(source), "id,name\r\n");
  }
}

// The run also replaces its target's ".bak" and writes the bad-row file of a source: a log file
// that is one of them is refused as a target is, before the first item.
TEST_F(ConvertSessionExecutorTest, LogFileThatIsABackupOrABadRowFileIsRefusedAsATarget) {
  std::filesystem::create_directories(Home() + "/out");
  test::WriteFile(In("out/t.csv.bak"), "older");
  for (const std::string& log : {In("out/t.csv.bak"), In("out/../out/t.csv.bak"), AppDataFolder() + "a_bad.txt"}) {
    SCOPED_TRACE(log);
    TFakeSession session({{In("a.csv"), NumberedRows(2)}}, Writer);
    session.DestFile = In("out/t.csv");
    EXPECT_FALSE(Run(session, log));
    EXPECT_EQ(session.ConfigCount, 0);
  }
  EXPECT_EQ(test::ReadFile(In("out/t.csv.bak")), "older");
  EXPECT_FALSE(test::PathExists(AppDataFolder() + "a_bad.txt"));
}

TEST_F(ConvertSessionExecutorTest, FolderItemThatIsTheLogFileFails) {
  const std::string log = In("b.csv");
  test::WriteFile(log, "");
  std::filesystem::create_symlink(log, In("link.csv"));
  TFakeSession session({{In("a.csv"), NumberedRows(1)}, {In("link.csv"), NumberedRows(1)}}, Writer);
  EXPECT_TRUE(Run(session, log));
  auto entries = test::RunLogEntries(log);
  EXPECT_NE(std::find(entries.begin(), entries.end(),
                      "Convert Failed: " + In("link.csv") + ": Log File can not set to Source Data File."),
            entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Succeeded 1 files"), entries.end());
  EXPECT_EQ(Writer.Rows.size(), 1u);
}

// A session that lists its items' files is refused before its first item when the log file is
// any of them: not a line goes into that file.
TEST_F(ConvertSessionExecutorTest, FolderWithTheLogFileAmongItsItemsIsRefusedBeforeTheFirstItem) {
  const std::string log = In("b.csv");
  test::WriteFile(log, "id,name\r\n");
  TFakeSession session({{In("a.csv"), NumberedRows(1)}, {log, NumberedRows(1)}}, Writer);
  session.ListsSources = true;
  EXPECT_FALSE(Run(session, log));
  EXPECT_EQ(session.ConfigCount, 0);
  EXPECT_EQ(test::ReadFile(log), "id,name\r\n");
  EXPECT_EQ(Writer.Rows.size(), 0u);
}

TEST_F(ConvertSessionExecutorTest, RecentSessionCopyOnlyInGUIMode) {
  const std::string recent = AppDataFolder() + "recent.qsn";
  TFakeSession session({{In("a.csv"), NumberedRows(1)}}, Writer);
  session.Misc.LogFile = Home() + "/gui.log";
  test::WriteFile(recent, "older");
  Run(session, "");
  EXPECT_EQ(test::ReadFile(recent), "older");  // neither written nor truncated
  GUIRunning = true;
  Run(session, "");
  EXPECT_EQ(test::ReadFile(recent), "[Convert]\r\nLogFile=x\r\n");
  EXPECT_EQ(test::RunLogEntries(Home() + "/gui.log").front(), "Converting...");  // the session's log in GUI mode
}

}  // namespace
}  // namespace quarlen
