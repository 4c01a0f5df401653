// The delimited-text sniffer on real-looking files, driven like the open page: settings in,
// guesses back into the settings, preview of the column names.
#include "text/UTxtReadParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/UExceptions.h"
#include "support/TestSupport.h"
#include "text/UTxtReader.h"

namespace quarlen {
namespace {

using Values = std::vector<std::string>;

std::string DataFile(const std::string& name) { return std::string(QUARLEN_TEST_DATA) + "/txt/" + name; }

// The page's first call, then a second one with the guesses put into its controls.
TTxtParseParams Sniff(TTxtReadParser& sniffer, TTxtParseParams params) {
  sniffer.SetParseParams(params);
  params.Delimiter = sniffer.DetectedDelimiter();
  params.QuotedBy = sniffer.DetectedQuotedBy();
  params.Header = sniffer.DetectedHeader();
  params.ColumnCount = sniffer.DetectedColumnCount();
  sniffer.SetParseParams(params);
  return params;
}

struct SniffCase {
  const char* file;
  int startRow;
  std::string delimiter, quote;
  bool header;
  int columns;
  Values names;
};

TEST(TxtReadParser, GuessesTheLayoutOfRealLookingFiles) {
  const std::vector<SniffCase> cases = {
      {"semicolon_decimal.csv", 1, ";", "\"", true, 4, {"Date", "Item", "Quantity", "Price"}},
      {"tab.tsv", 1, "\t", "\"", true, 3, {"id", "name", "city"}},  // no quote shown: the double one
      {"pipe.txt", 1, "|", "\"", true, 4, {"order_no", "customer", "order_date", "total"}},
      {"quoted_headers.csv", 1, ",", "\"", true, 3, {"ID", "Name", "Amount"}},
      {"start_row_single_quotes.csv", 2, ";", "'", true, 2, {"country", "population"}},
  };
  for (const auto& c : cases) {
    TTxtReadParser sniffer;
    TTxtParseParams params;
    params.FileName = DataFile(c.file);
    params.StartRow = c.startRow;
    params.Delimiter = ",";
    Sniff(sniffer, params);
    EXPECT_EQ(sniffer.DetectedDelimiter(), c.delimiter) << c.file;
    EXPECT_EQ(sniffer.DetectedQuotedBy(), c.quote) << c.file;
    EXPECT_EQ(sniffer.DetectedHeader(), c.header) << c.file;
    EXPECT_EQ(sniffer.DetectedColumnCount(), c.columns) << c.file;
    EXPECT_EQ(sniffer.Fields().Items(), c.names) << c.file;
    EXPECT_EQ(sniffer.Params().ColumnCount, static_cast<int>(c.names.size())) << c.file;
  }
}

struct LineCase {
  std::string firstLine;
  std::string delimiter;
  int columns;
  bool header;
};

TEST(TxtReadParser, GuessesFromTheFirstLine) {
  const std::vector<LineCase> cases = {
      {"id,name,amount", ",", 3, true},
      {"a;b;c", ";", 3, false},
      {"1,5;2,3", ";", 2, false},  // the semicolon wins over decimal commas
      {"abc", ",", 1, false},      // no candidate at all
      {"a#b#c", "#", 3, false},
      {"alpha beta", " ", 2, false},
      {"COUNTRY,x", ",", 2, true},
      {"ISODATE(x),y", ",", 2, false},
      {"ORDER_DATE,y", ",", 2, true},
      {"'Name';x", ";", 2, true},  // single-quoted values are judged without their quotes
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    test::WriteFile(dir.File("f.txt"), c.firstLine + "\n1\n");
    TTxtReadParser sniffer;
    TTxtParseParams params;
    params.FileName = dir.File("f.txt");
    params.Delimiter = ",";
    sniffer.SetParseParams(params);
    EXPECT_EQ(sniffer.DetectedDelimiter(), c.delimiter) << c.firstLine;
    EXPECT_EQ(sniffer.DetectedColumnCount(), c.columns) << c.firstLine;
    EXPECT_EQ(sniffer.DetectedHeader(), c.header) << c.firstLine;
  }
}

// The quote is guessed from every line shown from the start row on, not from one line.
TEST(TxtReadParser, GuessesTheQuoteFromEveryLineShown) {
  const struct {
    const char* Name;
    const char* Text;
    int StartRow;
    const char* Quote;
  } cases[] = {
      {"quotes from the second data row on",
       "id,name,city\n1,Ada Lovelace,London\n2,\"Grace Hopper\",\"New York, NY\"\n", 1, "\""},
      {"a quote on the tenth line shown", "a,b\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n1,2\n3,\"x,y\"\n", 1, "\""},
      {"no quote at all", "a,b\n1,2\n", 1, "\""},
      {"single quotes only", "'a','b'\n'1','2'\n", 1, "'"},
      {"single-quoted values holding double quotes", "'a','b'\n'1','say \"hi\"'\n", 1, "'"},
      {"single quotes in a later row only", "id,name\n1,x\n'2','y'\n", 1, "'"},
      {"lines before the start row do not count", "\"report\"\n'a';'b'\n'1';'2'\n", 2, "'"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    test::WriteFile(dir.File("q.csv"), c.Text);
    TTxtReadParser sniffer;
    TTxtParseParams params;
    params.FileName = dir.File("q.csv");
    params.StartRow = c.StartRow;
    params.Delimiter = ",";
    Sniff(sniffer, params);
    EXPECT_EQ(sniffer.DetectedQuotedBy(), c.Quote) << c.Name;
  }
}

// The quote guessed from a later row keeps the delimiters inside quoted values out of the
// column count of the preview.
TEST(TxtReadParser, AQuotedValueInALaterRowDoesNotShiftTheColumns) {
  test::TempDir dir;
  test::WriteFile(dir.File("people.csv"),
                  "id,name,city,born\n1,Ada Lovelace,London,1815\n2,\"Grace Hopper\",\"New York, NY\",1906\n");
  TTxtReadParser sniffer;
  TTxtParseParams params;
  params.FileName = dir.File("people.csv");
  params.Delimiter = ",";
  params = Sniff(sniffer, params);
  EXPECT_EQ(params.QuotedBy, "\"");
  EXPECT_EQ(sniffer.DetectedColumnCount(), 4);
  TTxtReader reader;
  reader.SetFileName(params.FileName);
  ApplyParseSettings(reader, params);
  reader.Open();
  std::vector<Values> rows;
  while (reader.HasNext()) {
    reader.Next();
    Values row;
    for (int i = 0; i < reader.GetColumnCount(); ++i) row.emplace_back(reader.GetValue(i));
    rows.push_back(row);
  }
  reader.Close();
  EXPECT_EQ(rows, (std::vector<Values>{{"1", "Ada Lovelace", "London", "1815"}, {"2", "Grace Hopper", "New York, NY", "1906"}}));
}

TEST(TxtReadParser, SettingsChangedByHandAreNoLongerGuessed) {
  test::TempDir dir;
  test::WriteFile(dir.File("a.txt"), "id,name|x\n1,2|3\n");
  test::WriteFile(dir.File("b.txt"), "id,name|x\n1,2|3\n");
  TTxtReadParser sniffer;
  TTxtParseParams params;
  params.FileName = dir.File("a.txt");
  params.Delimiter = ",";
  sniffer.SetParseParams(params);
  EXPECT_EQ(sniffer.DetectedDelimiter(), ",");
  params.Delimiter = "|";  // by hand
  sniffer.SetParseParams(params);
  EXPECT_EQ(sniffer.DetectedDelimiter(), "|");
  EXPECT_EQ(sniffer.DetectedColumnCount(), 2);
  params.MultiLine = true;  // another change: the delimiter stays the user's
  sniffer.SetParseParams(params);
  EXPECT_EQ(sniffer.DetectedDelimiter(), "|");
  params.Delimiter = ",";
  params.FileName = dir.File("b.txt");  // a new file: everything is guessed again
  sniffer.SetParseParams(params);
  EXPECT_EQ(sniffer.DetectedDelimiter(), ",");
}

TEST(TxtReadParser, ShortAndMissingFiles) {
  test::TempDir dir;
  test::WriteFile(dir.File("short.txt"), "a;b\n");
  TTxtReadParser sniffer;
  TTxtParseParams params;
  params.FileName = dir.File("short.txt");
  params.StartRow = 5;  // beyond the file: nothing guessed, no preview
  sniffer.SetParseParams(params);
  EXPECT_EQ(sniffer.DetectedDelimiter(), "");
  EXPECT_TRUE(sniffer.Fields().Empty());
  params.FileName = dir.File("missing.txt");
  try {
    sniffer.SetParseParams(params);
    FAIL() << "a missing file must raise";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Can not find file: " + dir.File("missing.txt"));
  }
}

// A session's stored settings: primed, nothing is guessed over them; a later change of the
// header recounts only the columns, and a new start row guesses everything again.
TEST(TxtReadParser, PrimedSettingsStandUntilTheUserChangesSomething) {
  TTxtReadParser sniffer;
  TTxtParseParams stored;
  stored.FileName = DataFile("tab.tsv");
  stored.Delimiter = "|";
  stored.QuotedBy = "'";
  stored.Header = false;
  stored.ColumnCount = 7;
  sniffer.Prime(stored);
  sniffer.SetParseParams(stored);
  EXPECT_EQ(sniffer.DetectedDelimiter(), "|");
  EXPECT_EQ(sniffer.DetectedQuotedBy(), "'");
  EXPECT_FALSE(sniffer.DetectedHeader());
  EXPECT_EQ(sniffer.DetectedColumnCount(), 7);

  stored.Header = true;
  sniffer.SetParseParams(stored);
  EXPECT_EQ(sniffer.DetectedDelimiter(), "|");
  EXPECT_EQ(sniffer.DetectedQuotedBy(), "'");
  EXPECT_EQ(sniffer.DetectedColumnCount(), 1) << "no bar in the file: one column";

  stored.StartRow = 2;
  sniffer.SetParseParams(stored);
  EXPECT_EQ(sniffer.DetectedDelimiter(), "\t");
}

}  // namespace
}  // namespace quarlen
