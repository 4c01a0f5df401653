// The bad-row file: its name, folder and exact bytes, lazy creation and removal.
#include "engine/UBadFileCreator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "text/UTxtReader.h"

#include "engine/UPartColumnDataReader.h"
#include "engine/UPartRowDataReader.h"
#include "support/FakeReader.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::TFakeReader;

class BadFileCreatorTest : public test::HomeTest {
 protected:
  // Moves the reader to the 0-based record `row` and copies it into the bad-row file.
  void WriteRow(TFakeReader& reader, int row) {
    // Positioning takes both calls: GotoIndex, then Next to make that record the current one,
    // which is the record WriteCurrentRow copies.
    reader.GotoIndex(row);
    reader.Next();
    Creator.WriteCurrentRow();
  }
  // As a fixture member each test gets a new creator; the looping tests reuse it across cases,
  // each case calling StartCreate and then ResetHasRows before it writes.
  TBadFileCreator Creator;
};

TEST_F(BadFileCreatorTest, RowsAreKeptExactlyAsTheSourceDeliveredThem) {
  // The header holds a quote, and the rows hold a delimiter, quotes, the text null, an empty
  // value, and both CRLF and bare LF breaks inside values; all of these must come out intact.
  TFakeReader reader({"id", "na\"me", "note"}, {{"1", "a,b", "say \"hi\""},
                                                 {"2", "ok", "ok"},
                                                 {"3", "null", "x\r\ny"},
                                                 {"4", "", "line\nbreak"}});
  reader.SetFakeFileName("/in/data.txt");
  reader.SetHasHeader(true);
  reader.Open();
  Creator.StartCreate(&reader);
  // ResetHasRows follows StartCreate so that GetHasRows reports only the rows of this item.
  Creator.ResetHasRows();
  EXPECT_FALSE(test::PathExists(AppDataFolder() + "data_bad.csv"));  // nothing before the first row
  WriteRow(reader, 0);
  // Record 1 is skipped, so the expected file has no line for id 2.
  WriteRow(reader, 2);
  WriteRow(reader, 3);
  EXPECT_TRUE(Creator.GetHasRows());
  Creator.Close();
  EXPECT_EQ(Creator.GetFileName(), AppDataFolder() + "data_bad.csv");
  // The expected bytes are a UTF-8 byte order mark, then the header because the source has one,
  // then each value wrapped in double quotes with inner quotes doubled, with CRLF after every
  // record while breaks inside values stay as they were; for example na"me becomes "na""me".
  EXPECT_EQ(test::ReadFile(Creator.GetFileName()),
            "\xEF\xBB\xBF\"id\",\"na\"\"me\",\"note\"\r\n"
            "\"1\",\"a,b\",\"say \"\"hi\"\"\"\r\n"
            "\"3\",\"null\",\"x\r\ny\"\r\n"
            "\"4\",\"\",\"line\nbreak\"\r\n");
}

// A record refused for its values beyond the columns keeps them, whether the item hands the
// bad-row file the text reader itself or decorators over it; both copy routines agree.
TEST_F(BadFileCreatorTest, ValuesBeyondTheColumnsAreKept) {
  const std::string source = Home() + "/in/orders.csv";
  // The second line has five values against three in the first, so reading a value of record 1
  // raises, yet the bad-row file must still keep all five.
  test::WriteFile(source, "1,name 1,1.50\n3,name 3,3.50,extra,\"\"\n");
  // Columns are selected by index, the third and then the first, so the selected case's row starts
  // 3.50,3 before the two extra values.
  TStringList selection{"2", "0"};
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TDataReader>(TDataReader*)> decorate;
    std::string row;
  };
  const Case cases[] = {
      {"text reader", nullptr, "\"3\",\"name 3\",\"3.50\",\"extra\",\"\""},
      {"row window",
       [](TDataReader* r) { return std::make_unique<TPartRowDataReader>(r, 1, 5); },
       "\"3\",\"name 3\",\"3.50\",\"extra\",\"\""},
      {"column selection",
       [&](TDataReader* r) { return std::make_unique<TPartColumnDataReader>(r, &selection); },
       "\"3.50\",\"3\",\"extra\",\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTxtReader text;
    text.SetFileName(source);
    text.SetDelimiter(",");
    text.SetQuotedBy("\"");
    // Without a decorate function the text reader itself is handed to the creator and read.
    std::unique_ptr<TDataReader> decorator = c.decorate ? c.decorate(&text) : nullptr;
    TDataReader& reader = decorator ? *decorator : text;
    reader.Open();
    Creator.StartCreate(&reader);
    Creator.ResetHasRows();
    reader.GotoIndex(1);
    reader.Next();
    // Confirms that the record is refused before it is copied; the cast only discards the returned
    // value.
    EXPECT_THROW((void)reader.FilteredValue(0), Exception);
    Creator.WriteCurrentRow();
    // The second copy goes through the other routine, which returns true and appends the same
    // line, hence the two identical rows expected below.
    EXPECT_TRUE(Creator.WriteCurrentRowIfReadable());
    Creator.Close();
    reader.Close();
    // Each case expects only its own two rows, so starting the next item does not keep the
    // previous case's lines.
    EXPECT_EQ(test::ReadFile(AppDataFolder() + "orders_bad.txt"),
              "\xEF\xBB\xBF" + c.row + "\r\n" + c.row + "\r\n");
  }
}

TEST_F(BadFileCreatorTest, NameFollowsTheSourceExtensionAndEachItemStartsOver) {
  struct Case {
    std::string source, badName;
    bool header;
  };
  // a.csv and c.TXT give a _bad.txt file, while b.xlsx, like data.txt in the first test, gives
  // _bad.csv; each file lands in AppDataFolder, not in the source's folder.
  const Case cases[] = {{"/in/a.csv", "a_bad.txt", false},
                        {"/in/b.xlsx", "b_bad.csv", true},
                        {"/in/c.TXT", "c_bad.txt", false}};
  for (const Case& c : cases) {  // one creator serves every item of a run
    TFakeReader reader({"x", "y"}, {{"1", "2"}});
    reader.SetFakeFileName(c.source);
    reader.SetHasHeader(c.header);
    reader.Open();
    Creator.StartCreate(&reader);
    Creator.ResetHasRows();
    WriteRow(reader, 0);
    Creator.Close();
    EXPECT_EQ(Creator.GetFileName(), AppDataFolder() + c.badName);
    // The header line appears only when the source reports one.
    EXPECT_EQ(test::ReadFile(AppDataFolder() + c.badName),
              std::string("\xEF\xBB\xBF") + (c.header ? "\"x\",\"y\"\r\n" : "") + "\"1\",\"2\"\r\n");
  }
}

TEST_F(BadFileCreatorTest, ItemWithoutBadRowsTouchesNoFile) {
  // A file left by an earlier run must survive an item that writes no rows, since the file is made
  // only on the first row.
  test::WriteFile(AppDataFolder() + "a_bad.txt", "kept from an earlier run");
  TFakeReader reader({"x"}, {{"1"}});
  reader.SetFakeFileName("/in/a.csv");
  reader.Open();
  Creator.StartCreate(&reader);
  Creator.ResetHasRows();
  // Closing with no row written leaves GetHasRows false and the existing file unchanged.
  Creator.Close();
  EXPECT_FALSE(Creator.GetHasRows());
  EXPECT_EQ(test::ReadFile(AppDataFolder() + "a_bad.txt"), "kept from an earlier run");
}

TEST_F(BadFileCreatorTest, OpenedFileWithoutRowsIsRemovedAndAnOlderOneBackedUp) {
  test::WriteFile(AppDataFolder() + "a_bad.txt", "older");
  TFakeReader reader({"x"}, {{"1"}});
  reader.SetFakeFileName("/in/a.csv");
  // Reading value 0 of record 0 raises, so WriteCurrentRow fails after the file has already been
  // opened.
  reader.FailValueAt(0, 0);
  reader.Open();
  Creator.StartCreate(&reader);
  Creator.ResetHasRows();
  EXPECT_THROW(WriteRow(reader, 0), Exception);  // the file was created, the row not written
  Creator.Close();
  // Close removes the opened but empty file, while the older content, moved aside when the new
  // file was created, survives as a_bad.txt.bak.
  EXPECT_FALSE(test::PathExists(AppDataFolder() + "a_bad.txt"));
  EXPECT_EQ(test::ReadFile(AppDataFolder() + "a_bad.txt.bak"), "older");
}

}  // namespace
}  // namespace quarlen
