// The string-grid routines on a real grid (widths from its own font): previews of readers
// and sample rows, the width rules, the field lists of a target, and the field-list check.
#include "UGridHelpers.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include "UUIServices.h"
#include "WizardTestSupport.h"
#include "app/UStringList.h"
#include "model/UConvertSession.h"
#include "model/UDestOptions.h"
#include "model/UDestSetOptions.h"
#include "model/UFileSourceOptions.h"
#include "model/USourceSetOptions.h"
#include "support/FakeReader.h"
#include "text/UDateFormatMatcher.h"

using namespace quarlen;

namespace {

// Returns the piece joined n times, and an empty string when n is zero or less.
std::string Repeat(const std::string& piece, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += piece;
  return text;
}

// Measures the text in pixels with the grid's own font, so the width checks hold whatever font the
// platform supplies.
int Width(const TStringGrid& grid, const std::string& text) {
  return QFontMetrics(grid.font()).horizontalAdvance(QString::fromStdString(text));
}

TStringList List(std::initializer_list<const char*> items) {
  TStringList list;
  for (const char* item : items) list.Add(item);
  return list;
}

// Shares the WizardTest setup, which provides the recorded services that later checks read.
class GridHelpers : public test::WizardTest {};

TEST_F(GridHelpers, AReaderPreviewCutsLongValuesAndNeverReadsPastTheEnd) {
  const std::string long61 = Repeat("\xC3\xA9", 61);  // 61 characters, 122 bytes
  struct Case {
    int reported;
    bool estimated, header;
    int maxRows, rowCount;
  };
  // Case fields are reported count, estimated flag, header flag, maxRows and expected grid rows.
  // Three fields are exact with a header, -1 is unknown, and 50 is estimated without a header. All
  // three still give 4 rows: one title row plus the 3 records actually read. With maxRows 2 the
  // grid holds 3 rows, the title row plus 2 records.
  const Case cases[] = {
      {3, false, true, 10, 4}, {-1, false, true, 10, 4}, {50, true, false, 10, 4}, {3, false, true, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reported) + " max " + std::to_string(c.maxRows));
    // Each case gets a fresh reader and grid, so nothing read or filled by one case reaches the
    // next.
    test::TFakeReader reader({"id", "text"}, {{"1", long61}, {"2", "short"}, {"3", ""}});
    reader.SetReportedCount(c.reported, c.estimated);
    reader.SetHasHeader(c.header);
    reader.Open();
    TStringGrid grid;
    FillGridFromReader(&grid, reader, c.maxRows);
    // The two fields take grid columns 1 and 2, after a leading column 0.
    EXPECT_EQ(grid.ColCount(), 3);
    EXPECT_EQ(grid.RowCount(), c.rowCount);
    // Row 0 is the title row in every case; without a header its title cells stay empty.
    EXPECT_EQ(grid.Cell(1, 0), c.header ? "id" : "");
    EXPECT_EQ(grid.Cell(0, 1), "1");
    // The 61-piece value comes back as its first 60 pieces (120 bytes) plus " ... ". The cut
    // counts characters, so no two-byte character is split.
    EXPECT_EQ(grid.Cell(2, 1), Repeat("\xC3\xA9", 60) + " ... ");
    EXPECT_EQ(grid.Cell(2, 2), "short");
  }
}

TEST_F(GridHelpers, SampleRowsAndWidthRules) {
  TStringGrid grid;
  const std::string long700(700, 'x');
  // Two sample rows under the titles "id" and "note". The second note is 700 characters long,
  // beyond the cut used for sample rows.
  FillGridFromSampleRows(&grid, List({"id", "note"}), {List({"1", "a"}), List({"2", long700.c_str()})}, 10);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Cell(2, 0), "note");
  // Sample values are cut to 600 characters with no " ... " marker, unlike the reader preview
  // above.
  EXPECT_EQ(grid.Cell(2, 2), std::string(600, 'x'));
  EXPECT_EQ(grid.Cell(0, 2), "2");
  // "id" is wider than "1" and "2", so column 1 takes the title's width plus the word "good" as
  // its margin.
  EXPECT_EQ(grid.ColWidth(1), Width(grid, "idgood")) << "the title is wider than its values";

  // Title: text + "good", only when the title cell holds something.
  FitGridColumnToTitle(&grid, 0, "identifier");
  // Field index 0 addresses grid column 1, the same one-column shift used by the fill routines.
  EXPECT_EQ(grid.ColWidth(1), Width(grid, "identifiergood"));
  // With the title cell emptied, a set width of 33 must survive the next fit untouched.
  grid.SetCell(1, 0, "");
  grid.SetColWidth(1, 33);
  FitGridColumnToTitle(&grid, 0, "identifier");
  EXPECT_EQ(grid.ColWidth(1), 33);
  // Text: widened to text + "ok" when narrower; a column of 301 or more is cut to 300.
  FitGridColumnToText(&grid, 0, "a longer value");
  // 33 pixels is narrower than the text plus "ok", so the column grows to that width.
  EXPECT_EQ(grid.ColWidth(1), Width(grid, "a longer valueok"));
  FitGridColumnToText(&grid, 0, "a");
  // A shorter text never narrows the column; it keeps the width from the longer value.
  EXPECT_EQ(grid.ColWidth(1), Width(grid, "a longer valueok"));
  grid.SetColWidth(1, 400);
  FitGridColumnToText(&grid, 0, "a");
  // 400 is above the cap, so the column drops to 300 even though "a" needs far less.
  EXPECT_EQ(grid.ColWidth(1), 300);

  CheckAllGridRows(&grid, 0);
  // Joining the two data rows' include cells checks both in one expectation: "1" in each after
  // checking all, "0" in each after unchecking.
  EXPECT_EQ(grid.Cell(1, 1) + grid.Cell(1, 2), "11");
  UncheckAllGridRows(&grid, 0);
  EXPECT_EQ(grid.Cell(1, 1) + grid.Cell(1, 2), "00");
}

// A value shows whole, not cut short by the cell's own margins: under a title of about its
// width ("customer" over "Edsger Dijkstra") as well as alone, up to the 300-pixel cap.
TEST_F(GridHelpers, PreviewColumnsShowTheirValuesWhole) {
  // Every prefix from 1 character to the whole string is tried. The value therefore passes from
  // narrower than the title "customer" to wider than it, and then to beyond the 300-pixel cap.
  const std::string name = "Edsger Dijkstra, and a note long enough to pass the width of the title";
  for (size_t length = 1; length <= name.size(); ++length) {
    const std::string value = name.substr(0, length);
    SCOPED_TRACE(value);
    TStringGrid grid;
    FillGridFromSampleRows(&grid, List({"customer"}), {List({value.c_str()})}, 10);
    // The grid is made wider than the 300-pixel cap before its width is compared.
    grid.resize(400, 200);
    // Grid column 1 must reach the view's own size hint for that column, which the view numbers 0,
    // but need not exceed 300.
    EXPECT_GE(grid.ColWidth(1), std::min(300, static_cast<QAbstractItemView&>(grid).sizeHintForColumn(0)));
  }
}

TEST_F(GridHelpers, ValidateFieldGridShowsTheFirstProblemAndMovesThere) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> rows;  // include, target
    std::string message;
    int row;
  };
  // Case order is: an excluded duplicate passes; an included row with no target stops at row 3;
  // the fifth row repeats row 2, and the excluded row 4 with the same name is skipped. "A" and "a"
  // pass, so names are compared with letter case. No included row at all is refused without moving
  // the cursor.
  const Case cases[] = {
      {{{"1", "a"}, {"1", "b"}, {"0", "b"}}, "", 0},
      {{{"1", "a"}, {"1", "b"}, {"1", ""}, {"1", "a"}}, "message: please config column #3", 3},
      {{{"1", "a"}, {"1", "x"}, {"1", "c"}, {"0", "x"}, {"1", "x"}}, "message: column #5 should not same as column #2 please change it.", 5},
      {{{"1", "A"}, {"1", "a"}}, "", 0},
      {{{"0", "a"}, {"0", "b"}}, "message: please select columns.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TStringGrid grid;
    // Column 0 is left unused. Columns 1 and 2 hold include and target, which the call below
    // reaches as field columns 0 and 1.
    grid.SetColCount(3);
    grid.SetRowCount(static_cast<int>(c.rows.size()) + 1);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      grid.SetCell(1, static_cast<int>(i) + 1, c.rows[i].first);
      grid.SetCell(2, static_cast<int>(i) + 1, c.rows[i].second);
    }
    // Clears the recorded calls so that only this case's message is seen.
    services.Calls.clear();
    // ValidateFieldGrid returns true exactly when no message is expected.
    EXPECT_EQ(ValidateFieldGrid(&grid, 0, 1), c.message.empty());
    // Only the first recorded call is compared; the message numbers columns by grid row, as in
    // "#5" for row 5.
    EXPECT_EQ(services.Calls.empty() ? "" : services.Calls.front(), c.message);
    if (c.row > 0) EXPECT_EQ(grid.Row(), c.row);
  }
}

TEST_F(GridHelpers, FieldGridsFromTheSourceAndFromTheSavedSelection) {
  auto wizard = NewWizard("CsvSet", "Csv");
  TSourceOptions& source = *wizard->Session->SourceSetOptions->SourceOptions;
  TDestOptions& dest = *wizard->Session->DestSetOptions->DestOptions;
  source.OriginNames = List({"id", "when", "name", "FileName"});
  // "id" holds "1" and "2.5", both numeric, while "name" holds letters. The numeric column below
  // is set from these samples.
  source.SampleRows = {List({"1", "2024-01-02", "x", "a.csv"}), List({"2.5", "2024-01-03", "y", "a.csv"})};
  TStringGrid grid;
  // Column 0 is left unused, followed by four field columns.
  grid.SetColCount(5);
  // The arguments place include, source name, target name and numeric flag in grid columns 1 to 4.
  // The -1 gives one role no column.
  FillFieldGridFromSource(&grid, *wizard->Session, 0, 1, 2, -1, 3);
  // One title row plus the four origin names.
  ASSERT_EQ(grid.RowCount(), 5);
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(grid.Cell(1, row), "1");
    EXPECT_EQ(grid.Cell(2, row), source.OriginNames[row - 1]);
    // With no saved choice, every field is included and its target name is its source name.
    EXPECT_EQ(grid.Cell(3, row), source.OriginNames[row - 1]);
  }
  EXPECT_EQ(grid.Cell(4, 1), "1") << "numeric samples";
  EXPECT_EQ(grid.Cell(4, 3), "0");

  // Saved: "name" then "id" selected with two target names; "FileName" is the folder's
  // extra column and the target list has no entry at its index.
  source.ClearSelectedColumns();
  // Columns are selected in the order "name", then "id", with their source indexes 2 and 0.
  source.AddSelectedColumn(2, "name");
  source.AddSelectedColumn(0, "id");
  dest.ClearDestItems();
  TDestItemInfo item;
  ClearDestItemInfo(item);
  item.Name = "NAME_OUT";
  // Dest items pair with the selected columns in selection order: NAME_OUT with "name" and ID_OUT
  // with "id".
  dest.AddDestItem(item);
  item.Name = "ID_OUT";
  item.IsNumeric = true;
  dest.AddDestItem(item);
  // Turning on FileNameColumn makes "FileName" the folder's extra column. The expected rows show
  // it included with an empty target.
  dynamic_cast<TFileSourceOptions&>(source).FileNameColumn = true;
  FillFieldGridFromDestItems(&grid, *wizard->Session, 0, 1, 2, -1, 3);
  // Rows follow source order, not selection order. "when" is unselected, so it shows "0" and no
  // target. The numeric flag comes from each dest item.
  const char* expected[][4] = {{"1", "id", "ID_OUT", "1"},
                               {"0", "when", "", "0"},
                               {"1", "name", "NAME_OUT", "0"},
                               {"1", "FileName", "", "0"}};
  for (int row = 1; row <= 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_EQ(grid.Cell(col + 1, row), expected[row - 1][col]) << row << "," << col;
}

}  // namespace
