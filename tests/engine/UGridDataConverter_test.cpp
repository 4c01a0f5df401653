// The record loop of one item over a fake reader and writer: error kinds and counting, the
// error limit, the error log, row windows and totals, stop, the message pump and empty sources.
#include "engine/UGridDataConverter.h"

#include <gtest/gtest.h>

#include "app/UAppGlobals.h"
#include "app/ULog.h"
#include "app/UUIAgent.h"
#include "engine/UBadFileCreator.h"
#include "engine/UConvertItem.h"
#include "engine/UDBExportSettings.h"
#include "engine/EngineTestSupport.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::TFakeReader;
using test::TFakeWriter;

using test::NumberedRows;
using test::TTestItem;
using test::TTestWriter;

// A headless agent whose ProcessMessages only counts its calls, so a test can see how often the
// converter yields to the message loop.
struct TCountingAgent : THeadlessUIAgent {
  void ProcessMessages() override { ++Pumps; }
  int Pumps = 0;
};

// Wires one item to the fixture's options and test writer, collects every error the status raises
// in ErrorTexts and captures error log lines in ErrorLog; the destructor undoes the global
// settings so that no test leaks into the next.
class GridDataConverterTest : public test::HomeTest {
 protected:
  GridDataConverterTest() {
    Item.MiscOptions = &Misc;
    Item.RowsSelectOptions = &RowsSelect;
    Item.Writer = &Writer;
    Writer.SetColumnNames({"id", "name"});
    Converter.SetConvertItem(&Item);
    Converter.GetStatus().OnError = [this](TConvertStatus& s) { ErrorTexts.push_back(s.ErrorText); };
    ErrorLog.SetErrorLevel();
    // Added globally so the converter's logging reaches ErrorLog; the destructor removes it again
    // while ErrorLog, a member, still exists.
    TLog::GlobalLogger()->AddAppender(&ErrorLog);
  }
  ~GridDataConverterTest() override {
    TLog::GlobalLogger()->RemoveAppender(&ErrorLog);
    // GlobalUIAgent may point at an agent local to a test body, which is gone by the time this
    // destructor runs.
    GlobalUIAgent = nullptr;
    NotCreateEmptyExportFile = false;
  }
  // Every run gets the same source name under Home, so the bad-row file is data_bad.txt in the app
  // data folder; Execute must succeed and must close the reader exactly once.
  void Run(TFakeReader& reader) {
    reader.SetFakeFileName(Home() + "/in/data.csv");
    Item.Reader = &reader;
    ASSERT_TRUE(Converter.Execute());
    EXPECT_EQ(reader.CloseCount, 1);
  }
  TConvertStatus& Status() { return Converter.GetStatus(); }

  test::TFakeClockScope Clock;
  TConvertMiscOptions Misc;
  TConvertRowsSelectOptions RowsSelect;
  TTestWriter Writer;
  TTestItem Item;
  TGridDataConverter Converter;
  std::vector<std::string> ErrorTexts;
  TMemoryLogAppender ErrorLog;
};

TEST_F(GridDataConverterTest, EachErrorKindCountsOneAndOnlyRefusedRowsGoToTheBadFile) {
  TFakeReader reader({"id", "name"}, {{"0", "a"}, {"1", "b"}, {"2", "BAD"}, {"3", " d "}, {"4", "e"}});
  reader.SetHasHeader(true);
  // Record index 1 fails while its column 1 is read; the error names it Row 2, and like the other
  // row numbers here that is the index plus one.
  reader.FailValueAt(1, 1);
  Writer.FailingWrites = {1};  // the second Write: record 3
  Run(reader);
  EXPECT_EQ(Status().Errors, 3);
  EXPECT_EQ(Status().Converted, 2);
  EXPECT_EQ(Status().Total, 5);  // kept: the missing rows are errors
  EXPECT_EQ(Writer.Rows, (std::vector<std::vector<std::string>>{{"0", "a"}, {"4", "e"}}));
  const std::string badFile = AppDataFolder() + "data_bad.txt";
  // The three errors come in record order, each in its own text form, and then the notice that
  // names record index 2, the first row written to the bad file.
  EXPECT_EQ(ErrorTexts, (std::vector<std::string>{
                            "Read Data Error, at:  Row 2\nFake read error",
                            "Set Value Error, at  Row 3, Col: 1 [name], Value: BAD\nValue refused",
                            "Write Data Error, at:  Row 4\nCol: 0  Value: 3  Length: 1\n"
                            "Col: 1  Value: d  Length: 1\n\nFake write error",
                            "On record index 2, Please see the Bad File: " + badFile + ".",
                        }));
  // The bad file holds a byte-order mark, the quoted header and only the two refused records with
  // their raw values: record 3 keeps the spaces around d, which the write error shows trimmed, and
  // record 1, which failed on reading, is absent.
  EXPECT_EQ(test::ReadFile(badFile), "\xEF\xBB\xBF\"id\",\"name\"\r\n\"2\",\"BAD\"\r\n\"3\",\" d \"\r\n");
  // What the run page and the report sum up: the first failure and the bad-row file.
  EXPECT_EQ(Status().FirstError, "Row 2: Fake read error");
  EXPECT_EQ(Status().BadFileName, badFile);
  EXPECT_EQ(Writer.BeforeWorkCount, 1);
  EXPECT_EQ(Writer.AfterWorkCount, 1);
}

TEST_F(GridDataConverterTest, ARecordWhoseValuesCannotBeMappedKeepsItsRawValuesInTheBadFile) {
  TFakeReader reader({"id", "name"}, {{"0", "a"}, {"1", "b,extra"}, {"2", "c"}});
  reader.SetHasHeader(true);
  // Record 1 fails in FilteredValue for column 1, but its bad-file line still carries the raw
  // values, quoted so that the comma in b,extra stays inside one field.
  reader.FailFilterAt(1, 1);
  Run(reader);
  EXPECT_EQ(Status().Errors, 1);
  EXPECT_EQ(Writer.Rows, (std::vector<std::vector<std::string>>{{"0", "a"}, {"2", "c"}}));
  EXPECT_EQ(test::ReadFile(AppDataFolder() + "data_bad.txt"),
            "\xEF\xBB\xBF\"id\",\"name\"\r\n\"1\",\"b,extra\"\r\n");
}

TEST_F(GridDataConverterTest, ErrorLimit) {
  struct Case {
    int32_t allowed;
    int32_t tried, errors;
    std::string message;
  };
  // Zero and -1 set no limit, so all ten bad records are tried. With 2 allowed, the third error
  // exceeds the limit: reading stops at index 3 and the message fires once. With 10 allowed, ten
  // errors only reach the limit and no message comes.
  const Case cases[] = {{0, 10, 10, ""}, {-1, 10, 10, ""}, {2, 3, 3, "Maxinum error count (2) exceeded. "},
                        {10, 10, 10, ""}};
  for (const Case& c : cases) {
    TFakeReader reader({"id", "name"}, NumberedRows(10, "BAD"));
    Misc.ErrorsToAllow = c.allowed;
    std::vector<std::string> messages;
    // The same converter runs every case; the per-case expectations show that each Execute counts
    // its errors afresh.
    Status().OnMessage = [&](TConvertStatus& s) { messages.push_back(s.Message); };
    Run(reader);
    EXPECT_EQ(reader.GetRecordIndex(), c.tried) << c.allowed;
    EXPECT_EQ(Status().Errors, c.errors) << c.allowed;
    EXPECT_EQ(Status().Converted, 0);
    EXPECT_EQ(Status().Message, c.message);
    EXPECT_EQ(messages.size(), c.message.empty() ? 0u : 1u);
  }
}

TEST_F(GridDataConverterTest, FirstFiveErrorsOfEachItemAreLoggedOnce) {
  for (int item = 0; item < 2; ++item) {
    TFakeReader reader({"id", "name"}, NumberedRows(8));
    Writer.FailingWrites.clear();
    // The writer's write count carries over between runs, so the second item's eight writes are
    // numbers 8 to 15.
    for (int i = 0; i < 8; ++i) Writer.FailingWrites.insert(item * 8 + i);
    ErrorLog.Clear();
    Run(reader);
    int writeErrors = 0;
    for (const std::string& line : ErrorLog.Lines) writeErrors += line.ends_with("\tFake write error");
    // Each item has eight errors, but only the first five of each reach the log, counted afresh
    // for the second item.
    EXPECT_EQ(writeErrors, 5) << item;
    EXPECT_EQ(ErrorLog.Lines.size(), 6u);  // and the bad-row file notice
    EXPECT_EQ(ErrorTexts.size(), 9u * (item + 1));  // the outputer still gets every error
  }
}

TEST_F(GridDataConverterTest, RowWindowsAndTotals) {
  struct Case {
    std::string type;
    int32_t skip, load, rows, reported;
    bool estimated;
    std::vector<std::string> firstAndLast;
  };
  // The type is compared regardless of case, and the skip count is the 0-based index of the first
  // row (skip 10 starts at 10). An empty type with load 0, and the type all, read every record
  // whatever skip and load say.
  const Case cases[] = {
      {"part", 0, 5, 100, -2, false, {"0", "4"}},
      {"Part", 10, 5, 100, -2, false, {"10", "14"}},
      {"PART", 9, 5, 12, 30, true, {"9", "11"}},  // an estimate: the window still holds
      {"part", 3, 5, 100, 40, true, {"3", "7"}},
      {"", 0, 0, 5, 2, false, {"0", "4"}},        // an exact total of 2 ends nothing: every record arrives
      {"", 0, 0, 5, 9, false, {"0", "4"}},        // nor does a larger one wait for more
      {"part", 1, 3, 5, 2, false, {"1", "3"}},    // a window over a count too small holds by itself
      {"all", 4, 1, 5, -2, false, {"0", "4"}},
  };
  for (const Case& c : cases) {
    TFakeReader reader({"id", "name"}, NumberedRows(c.rows));
    // -2 leaves the fake reader's own count in place.
    if (c.reported != -2) reader.SetReportedCount(c.reported, c.estimated);
    RowsSelect.LoadRowsType = c.type;
    RowsSelect.SkipRows = c.skip;
    RowsSelect.LoadRows = c.load;
    Writer.Rows.clear();
    Run(reader);
    ASSERT_FALSE(Writer.Rows.empty()) << c.type << c.skip;
    EXPECT_EQ(Writer.Rows.front()[0], c.firstAndLast[0]) << c.type << c.skip;
    EXPECT_EQ(Writer.Rows.back()[0], c.firstAndLast[1]) << c.type << c.skip;
    EXPECT_EQ(Status().Converted, static_cast<int32_t>(Writer.Rows.size()));
  }
}

// A reader's count is a line count or an estimate: whether too small or too large, every
// record arrives, and the item's total ends as the records read (the converted ones when none
// failed).
TEST_F(GridDataConverterTest, ACountThatIsWrongLosesNoRecordAndTheTotalEndsRight) {
  struct Case {
    int32_t reported;
    bool estimated;
    bool failOne;
    int32_t total;
  };
  // An exact count of 2 or 9 ends at 5, the records read, with or without a failure; an estimated
  // 2 with one failure ends at 4, the converted count.
  const Case cases[] = {
      {2, false, false, 5}, {2, false, true, 5}, {2, true, true, 4}, {9, false, false, 5}, {9, false, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reported) + (c.estimated ? " estimated" : "") + (c.failOne ? ", one error" : ""));
    TFakeReader reader({"id", "name"}, NumberedRows(5));
    reader.SetReportedCount(c.reported, c.estimated);
    Writer.Rows.clear();
    Writer.FailingWrites.clear();
    ErrorTexts.clear();
    // Record 3 fails on column 0, so four of the five records are written.
    if (c.failOne) reader.FailValueAt(3, 0);
    Run(reader);
    EXPECT_EQ(Writer.Rows.size(), c.failOne ? 4u : 5u);
    EXPECT_EQ(Status().Converted, c.failOne ? 4 : 5);
    EXPECT_EQ(Status().Total, c.total);
  }
}

TEST_F(GridDataConverterTest, SkipBeyondTheLastRowFailsTheItem) {
  TFakeReader reader({"id", "name"}, NumberedRows(10));
  RowsSelect.LoadRowsType = "part";
  RowsSelect.SkipRows = 10;
  RowsSelect.LoadRows = 5;
  Item.Reader = &reader;
  // Run is not used here because Execute throws instead of returning: skipping 10 of 10 rows
  // leaves no record to load.
  try {
    Converter.Execute();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error: Skip rows (10) >= Total rows (10)");
  }
}

TEST_F(GridDataConverterTest, StopEndsTheItemBeforeTheNextRecord) {
  TFakeReader reader({"id", "name"}, NumberedRows(10));
  reader.SetReportedCount(20, true);
  // The writer calls Stop at the row ActAt names, here the third; no fourth record is written,
  // though ten exist.
  Writer.OnRow = [this] { Converter.Stop(); };
  Writer.ActAt = 3;
  Run(reader);
  EXPECT_TRUE(Converter.IsStopped());
  EXPECT_EQ(Writer.Rows.size(), 3u);
  EXPECT_EQ(Status().Converted, 3);
  EXPECT_EQ(Status().Total, 20);  // a stopped item keeps its total
  // Its output is incomplete: dropped, never finished and put in the target's place.
  EXPECT_EQ(Writer.AfterWorkCount, 0);
  EXPECT_EQ(Writer.CloseOutputCount, 1);
}

TEST_F(GridDataConverterTest, MessagePumpAtMostOncePerSecond) {
  TCountingAgent agent;
  GlobalUIAgent = &agent;
  TFakeReader reader({"id", "name"}, NumberedRows(50));
  // At 100 ms of fake clock per row, the 50 rows take 5 s, which gives four pumps rather than one
  // per row.
  Writer.ClockStep = 100;  // 5 s for the item
  Run(reader);
  EXPECT_EQ(agent.Pumps, 4);  // after 1.1, 2.2, 3.3 and 4.4 s
}

TEST_F(GridDataConverterTest, EmptySource) {
  for (bool notCreate : {true, false}) {
    NotCreateEmptyExportFile = notCreate;
    TFakeWriter writer;
    writer.SetColumnNames({"id"});
    Item.Writer = &writer;
    TFakeReader reader({"id"}, {});
    int starts = 0;
    Status().OnStart = [&](TConvertStatus&) { ++starts; };
    // Preset to 7 so the test shows that the run resets the count even with no record to convert.
    Status().Converted = 7;
    Run(reader);
    // With NotCreateEmptyExportFile set, the writer is never begun or finished and OnStart never
    // fires; without it, each happens once for the empty source.
    EXPECT_EQ(writer.BeforeWorkCount, notCreate ? 0 : 1);
    EXPECT_EQ(writer.AfterWorkCount, notCreate ? 0 : 1);
    EXPECT_EQ(starts, notCreate ? 0 : 1);
    EXPECT_EQ(Status().Converted, 0);
  }
}

TEST_F(GridDataConverterTest, FailureOutsideARecordLeavesExecuteAfterClosing) {
  struct TEndlessReader : TFakeReader {
    using TFakeReader::TFakeReader;
    // HasNext always answers yes, so after the two real records the next call to Next throws
    // outside any record's handling.
    bool HasNext() override { return true; }
    void Next() override {
      if (!TFakeReader::HasNext()) throw Exception("No more records");
      TFakeReader::Next();
    }
  } reader({"id", "name"}, NumberedRows(2));
  reader.SetReportedCount(5, true);
  reader.SetFakeFileName(Home() + "/in/x.csv");
  Item.Reader = &reader;
  // Execute passes the exception on, but it has already closed the reader and keeps the step and
  // record index at which the failure came.
  EXPECT_THROW(Converter.Execute(), Exception);
  EXPECT_EQ(Converter.GetStepName(), "Next");
  EXPECT_EQ(Converter.GetRecordIndex(), 2);
  EXPECT_EQ(reader.CloseCount, 1);
}

}  // namespace
}  // namespace quarlen
