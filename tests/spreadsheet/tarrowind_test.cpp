/*
 * Tests for the workbook and worksheet model: sheet names and lookup, unit conversion and the
 * built-in fonts, format lists, the display text of cell values, formatted writes, hyperlinks,
 * comments, merges, row and column records, images and their extents, and change events. Each test
 * builds its own TsWorkbook; WorksheetTest supplies a book with one sheet named "Data". Expected
 * failures are caught with ErrorOf and compared by their messages, with "" where the test expects
 * success. TEventLog turns every event callback into a text line, so the event tests can compare
 * the exact order. Some tests set book.State by hand to 1 or 2 to act as if a file were being read
 * or written.
 */
#include "spreadsheet/tarrowind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmUtils.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::ErrorOf;

// Sheet names compare without regard to case. When the second argument is true, a clashing name
// gets a number appended instead of raising an error. "Sheet1" again becomes "Sheet11", and
// "sheet1" clashes with both "Sheet1" and "Sheet11", so it becomes "sheet12".
TEST(TsWorkbook, WorksheetNames) {
  TsWorkbook book;
  EXPECT_EQ(book.AddWorksheet("Sheet1", true)->GetName(), "Sheet1");
  EXPECT_EQ(book.AddWorksheet("Sheet1", true)->GetName(), "Sheet11");
  EXPECT_EQ(book.AddWorksheet("sheet1", true)->GetName(), "sheet12");
  EXPECT_EQ(ErrorOf([&] { book.AddWorksheet("Sheet1"); }), "Duplicate worksheet \"Sheet1\".");
  EXPECT_EQ(ErrorOf([&] { book.AddWorksheet("SHEET11"); }), "Duplicate worksheet \"SHEET11\".");
  // Each of these names is refused: one containing a slash, "?", brackets, "*", a colon or a
  // backslash, and the empty name.
  for (const char* bad : {"a/b", "x?", "[1]", "", "a*b", "a:b", "a\\b"})
    EXPECT_EQ(ErrorOf([&] { book.AddWorksheet(bad); }), std::string("\"") + bad + "\" is not a valid worksheet name.")
        << bad;
  // A 40-character name is accepted. The count is then 4: Sheet1, Sheet11, sheet12 and the long
  // name.
  EXPECT_NE(book.AddWorksheet(std::string(40, 'x')), nullptr);
  EXPECT_EQ(book.GetWorksheetCount(), 4);

  EXPECT_EQ(book.GetWorksheetByName("SHEET1"), book.GetWorksheetByIndex(0));
  // Case folding also covers non-ASCII letters, so "ÜBERSICHT" finds "Übersicht" and "übersicht"
  // counts as a duplicate.
  book.AddWorksheet("Übersicht");
  EXPECT_EQ(book.GetWorksheetByName("ÜBERSICHT")->GetName(), "Übersicht");
  EXPECT_EQ(ErrorOf([&] { book.AddWorksheet("übersicht"); }), "Duplicate worksheet \"übersicht\".");
  EXPECT_EQ(book.GetWorksheetByName("nope"), nullptr);
  // Indices out of range give nullptr rather than an error.
  EXPECT_EQ(book.GetWorksheetByIndex(-1), nullptr);
  EXPECT_EQ(book.GetWorksheetByIndex(99), nullptr);

  // The first sheet is active; removing it leaves none active; the last sheet stays.
  TsWorksheet* first = book.GetWorksheetByIndex(0);
  EXPECT_EQ(book.ActiveWorksheet, first);
  EXPECT_EQ(first->ActiveCellRow, 0);
  // Removing the active sheet leaves no sheet active; no other sheet is chosen. Five sheets minus
  // one leaves four.
  book.RemoveWorksheet(first);
  EXPECT_EQ(book.ActiveWorksheet, nullptr);
  EXPECT_EQ(book.GetWorksheetCount(), 4);
  // A null sheet is ignored.
  book.RemoveWorksheet(nullptr);
  TsWorkbook other;
  TsWorksheet* stranger = other.AddWorksheet("S");
  // A workbook keeps its last sheet, so removing its only sheet changes nothing.
  other.RemoveWorksheet(stranger);  // its only sheet
  EXPECT_EQ(other.GetWorksheetCount(), 1);
  // SelectSheet refuses a sheet from another workbook but accepts nullptr, which clears the
  // selection. GetWorksheetIndex gives -1 for the foreign sheet.
  EXPECT_EQ(ErrorOf([&] { book.SelectSheet(stranger); }),
            "[TsWorkbook.SelectSheet] Worksheet does not belong to the workbook");
  book.SelectSheet(nullptr);
  EXPECT_EQ(book.GetWorksheetIndex(stranger), -1);
}

// Fixed units convert exactly, for example 1 inch to 25.4 mm. Characters and lines depend on the
// default font. One character is the font size × 0.5484375 points, which is 5.484375 at the
// 10-point default, and one line is 13 points at that default. Round trips return the input within
// 1e-12. An unknown unit value throws.
TEST(TsWorkbook, UnitsAndFonts) {
  TsWorkbook book;
  EXPECT_DOUBLE_EQ(book.ConvertUnits(1, suInches, suMillimeters), 25.4);
  EXPECT_NEAR(book.ConvertUnits(book.ConvertUnits(15, suPoints, suMillimeters), suMillimeters, suPoints), 15, 1e-12);
  EXPECT_DOUBLE_EQ(book.ConvertUnits(2, suCentimeters, suMillimeters), 20);
  EXPECT_NEAR(book.ConvertUnits(1, suChars, suPoints), 10 * 0.5484375, 1e-12);
  EXPECT_NEAR(book.ConvertUnits(1, suLines, suPoints), 13, 1e-12);
  EXPECT_NEAR(book.ConvertUnits(book.ConvertUnits(3, suLines, suInches), suInches, suLines), 3, 1e-12);
  EXPECT_EQ(ErrorOf([&] { book.ConvertUnits(1, static_cast<TsSizeUnits>(9), suPoints); }), "Unit not supported.");

  // A new book has four built-in fonts: 0 plain, 1 underlined with a color, 2 bold and 3 italic.
  // Asking for index 4 gives nullptr.
  ASSERT_EQ(book.GetFontCount(), 4);
  EXPECT_EQ(book.BuiltinFontCount, 4);
  EXPECT_EQ(book.GetFont(1)->Style, fssUnderline);
  EXPECT_EQ(book.GetFont(1)->Color, 0xFF0000u);
  EXPECT_EQ(book.GetFont(2)->Style, fssBold);
  EXPECT_EQ(book.GetFont(3)->Style, fssItalic);
  EXPECT_EQ(book.GetFont(4), nullptr);
  // FindFont matches the name without regard to case and the size within a small tolerance, so
  // 10.0004 finds font 0 and 10.01 finds nothing.
  EXPECT_EQ(book.FindFont("arial", 10.0004, 0, 0), 0);
  EXPECT_EQ(book.FindFont("Arial", 10.01, 0, 0), -1);
  // A user font takes the next free index, 4.
  EXPECT_EQ(book.AddFont("Courier", 12, fssBold, scRed), 4);
  EXPECT_EQ(book.FindFont("courier", 12, fssBold, scRed), 4);

  // SetDefaultFont renames and resizes all four built-in fonts but leaves user fonts alone. The
  // character width follows the new size: 11 × 0.5484375.
  book.SetDefaultFont("Calibri", 11);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(book.GetFont(i)->FontName, "Calibri");
    EXPECT_FLOAT_EQ(book.GetFont(i)->Size, 11);
  }
  EXPECT_EQ(book.GetFont(4)->FontName, "Courier");
  EXPECT_EQ(book.GetDefaultFont()->FontName, "Calibri");
  EXPECT_NEAR(book.ConvertUnits(1, suChars, suPoints), 11 * 0.5484375, 1e-12);
  // InitFonts drops user fonts back to the four built-ins but keeps the current default name and
  // size.
  book.InitFonts();
  EXPECT_EQ(book.GetFontCount(), 4);
  EXPECT_EQ(book.GetFont(3)->FontName, "Calibri");
}

// A new book holds one cell format, the default. Adding a format equal to it returns 0 rather than
// a copy, and out-of-range indices fall back to format 0. An empty number format string is not
// added (-1); a repeated one returns its existing index. With the list cleared, even index 0
// throws.
TEST(TsWorkbook, FormatLists) {
  TsWorkbook book;
  EXPECT_EQ(book.GetNumCellFormats(), 1);
  TsCellFormat plain;
  InitFormatRecord(plain);
  EXPECT_EQ(book.AddCellFormat(plain), 0);
  EXPECT_EQ(book.GetPointerToCellFormat(-5), book.GetPointerToCellFormat(0));
  EXPECT_EQ(book.GetPointerToCellFormat(99), book.GetPointerToCellFormat(0));
  EXPECT_EQ(book.AddNumberFormat(""), -1);
  EXPECT_EQ(book.GetNumberFormatCount(), 0);
  EXPECT_EQ(book.AddNumberFormat("0.00"), 0);
  EXPECT_EQ(book.AddNumberFormat("0.00"), 0);
  EXPECT_EQ(book.GetNumberFormat(1), nullptr);
  book.CellFormats.Clear();
  EXPECT_EQ(ErrorOf([&] { book.GetPointerToCellFormat(0); }), "[TsWorkbook.GetPointerToCellFormat]: No format items.");
}

class WorksheetTest : public ::testing::Test {
 protected:
  TsWorkbook book;
  // Initialised after book, and depends on that order, because the sheet is created by the book
  // declared just above it.
  TsWorksheet* sheet = book.AddWorksheet("Data");
};

// Expected display text under en-US settings. A date with a time shows "M/d/yyyy h:mm AM/PM", a
// whole day shows only the date, and a value below 1 shows only the time, so 0.75 gives
// "18:00:00". NaN shows as empty. General numbers are rounded for display, so 0.1 + 0.2 shows
// "0.3", and very large or small values switch to E notation.
TEST_F(WorksheetTest, DisplayTextUnderTheEnUsSettings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    double value;
    bool date;
    const char* format;
    const char* text;
  } cases[] = {
      {45000.5, true, "", "3/15/2023 12:00 PM"},
      {45000, true, "", "3/15/2023"},
      {0.75, true, "", "18:00:00"},
      {0, true, "", "0:00:00"},
      {45000.25, true, "", "3/15/2023 6:00 AM"},
      {nan, true, "", ""},
      {1234.5, false, "", "1234.5"},
      {0.1 + 0.2, false, "", "0.3"},
      {1e20, false, "", "1E20"},
      {-1.5e-7, false, "", "-1.5E-7"},
      {nan, false, "", ""},
      {0.256, false, "0.0%", "25.6%"},
      {0.5, false, "0%", "50%"},
      {1234.5, false, "#,##0.00", "1,234.50"},
      {-1234.5, false, "#,##0.00", "-1,234.50"},
  };
  uint32_t row = 0;
  for (const auto& c : cases) {
    // Each case gets its own row, so no case inherits another's format.
    TCell* cell = sheet->GetCell(row++, 0);
    if (c.date) sheet->WriteDateTime(cell, c.value);
    else if (*c.format) sheet->WriteNumberFormatted(cell, c.value, nfCustom, c.format);
    else sheet->WriteNumber(cell, c.value);
    EXPECT_EQ(sheet->ReadAsText(cell), c.text) << c.value << " " << c.format;
  }

  TCell* flag = sheet->GetCell(50, 0);
  sheet->WriteBoolValue(flag, true);
  EXPECT_EQ(sheet->ReadAsText(flag), "TRUE");
  sheet->WriteNumberFormatted(flag, 1, nfFixed, "0.00");  // a format does not change a boolean
  sheet->WriteBoolValue(flag, false);
  EXPECT_EQ(sheet->ReadAsText(flag), "FALSE");
  TCell* error = sheet->GetCell(51, 0);
  sheet->WriteErrorValue(error, errDivideByZero);
  EXPECT_EQ(sheet->ReadAsText(error), "#DIV/0!");
  TCell* text = sheet->WriteTextAt(52, 0, "hello");
  EXPECT_EQ(sheet->ReadAsText(text), "hello");
  EXPECT_EQ(text->ValueType, cvtText);
  // A view of the cell's own text, a long one and a short one.
  sheet->WriteText(text, std::string(40, 'x') + "tail");
  sheet->WriteText(text, std::string_view(text->TextValue).substr(36));
  EXPECT_EQ(text->TextValue, "xxxxtail");
  sheet->WriteText(text, std::string_view(text->TextValue).substr(0, 5));
  EXPECT_EQ(text->TextValue, "xxxxt");
  // An empty text turns the cell into an empty cell rather than an empty string value.
  sheet->WriteText(text, "");
  EXPECT_EQ(text->ValueType, cvtEmpty);
  EXPECT_EQ(sheet->ReadAsText(text), "");
  // A null cell and a position with no cell both read as "".
  EXPECT_EQ(sheet->ReadAsText(nullptr), "");
  EXPECT_EQ(sheet->ReadAsTextAt(999, 999), "");
  sheet->WriteNumber(nullptr, 1);  // no cell: nothing
}

// WriteNumberFormatted stores the value first and then checks the format. A format with an
// unbalanced quote is invalid, and a date pattern is refused for a number. WriteDateTimeFormatted
// refuses a number pattern after it has already set the cell type to date/time.
TEST_F(WorksheetTest, FormattedWritesCheckTheirFormat) {
  TCell* cell = sheet->GetCell(0, 0);
  EXPECT_EQ(ErrorOf([&] { sheet->WriteNumberFormatted(cell, 2, nfCustom, "0\"x"); }),
            "No valid number format string (0\"x).");
  EXPECT_EQ(cell->NumberValue, 2);  // the value is stored before the check
  EXPECT_EQ(ErrorOf([&] { sheet->WriteNumberFormatted(cell, 2, nfCustom, "yyyy-mm-dd"); }),
            "Trying to use an incompatible number format.");
  EXPECT_EQ(ErrorOf([&] { sheet->WriteDateTimeFormatted(cell, 2, nfCustom, "0.00"); }),
            "Trying to use an incompatible date/time format (0.00).");
  EXPECT_EQ(cell->ValueType, cvtDateTime);

  // With nfGeneral the date format is chosen from the value: a value with a date part gets the
  // short date "M/d/yyyy", and 0, a pure time, gets the long time. nfTimeInterval puts the hour
  // field in brackets, "hh:mm" → "[hh]:mm". A custom string equal to the short-date pattern is
  // recognised as nfShortDate.
  sheet->WriteDateTimeFormatted(cell, 45000, nfGeneral, "");
  TsCellFormat format = sheet->ReadCellFormat(cell);
  EXPECT_EQ(format.NumberFormat, nfShortDate);
  EXPECT_EQ(format.NumberFormatStr, "M/d/yyyy");
  EXPECT_TRUE(format.UsedFormattingFields & uffNumberFormat);
  sheet->WriteDateTimeFormatted(cell, 0, nfGeneral, "");
  EXPECT_EQ(sheet->ReadCellFormat(cell).NumberFormat, nfLongTime);
  sheet->WriteDateTimeFormatted(cell, 1.5, nfTimeInterval, "hh:mm");
  EXPECT_EQ(sheet->ReadCellFormat(cell).NumberFormatStr, "[hh]:mm");
  sheet->WriteDateTimeFormatted(cell, 1.5, nfCustom, "M/d/yyyy");
  EXPECT_EQ(sheet->ReadCellFormat(cell).NumberFormat, nfShortDate);

  TCell* a = sheet->GetCell(1, 0);
  TCell* b = sheet->GetCell(2, 0);
  sheet->WriteNumberFormatted(a, 1, nfFixed, "0.00");
  sheet->WriteNumberFormatted(b, 2, nfFixed, "0.00");
  // Equal formats share one cell-format index. Going back to nfGeneral with no string returns the
  // cell to format 0.
  EXPECT_EQ(a->FormatIndex, b->FormatIndex);  // one format for both
  sheet->WriteNumberFormatted(b, 2, nfGeneral, "");
  EXPECT_EQ(b->FormatIndex, 0);
}

// On an empty cell the link target becomes the text and the font switches to index 1. A "#"
// bookmark shows without its "#", and a file URL shows as its decoded path, with %20 becoming a
// space. A cell that already has text keeps it.
TEST_F(WorksheetTest, Hyperlinks) {
  TCell* empty = sheet->GetCell(0, 0);
  sheet->WriteHyperlink(empty, "https://example.org/a#top", "tip");
  EXPECT_EQ(sheet->ReadAsText(empty), "https://example.org/a#top");
  EXPECT_EQ(sheet->ReadCellFormat(empty).FontIndex, 1);
  EXPECT_EQ(sheet->ReadHyperlink(empty).Tooltip, "tip");

  TCell* bookmark = sheet->GetCell(1, 0);
  sheet->WriteHyperlink(bookmark, "#Sheet2!A1");
  EXPECT_EQ(bookmark->TextValue, "Sheet2!A1");

  TCell* file = sheet->GetCell(2, 0);
  sheet->WriteHyperlink(file, "file:///tmp/a%20b.xls#S!A1");
  EXPECT_EQ(sheet->ReadAsText(file), "/tmp/a b.xls#S!A1");
  sheet->WriteText(file, "");  // an empty text shows the link as a file name
  EXPECT_EQ(file->TextValue, "/tmp/a b.xls#S!A1");

  TCell* labelled = sheet->WriteTextAt(3, 0, "Label");
  sheet->WriteHyperlink(labelled, "https://x.org/");
  EXPECT_EQ(sheet->ReadAsText(labelled), "Label");  // a cell with text keeps it
  // A text that showed the old link follows the new one.
  sheet->WriteHyperlink(empty, "https://example.org/b");
  EXPECT_EQ(empty->TextValue, "https://example.org/b");

  // An empty cell that carries a link reads as its target.
  TCell* blank = sheet->GetCell(4, 0);
  sheet->WriteHyperlink(blank, "mailto:a@b.c");
  // The type is forced to empty to check that ReadAsText falls back to the link target.
  blank->ValueType = cvtEmpty;
  EXPECT_EQ(sheet->ReadAsText(blank), "mailto:a@b.c");

  // An empty target removes the link and returns the font to 0. Four links remain: on the
  // bookmark, file, labelled and blank cells.
  sheet->WriteHyperlink(empty, "");
  EXPECT_FALSE(sheet->HasHyperlink(empty));
  EXPECT_EQ(sheet->ReadCellFormat(empty).FontIndex, 0);
  EXPECT_EQ(sheet->ReadHyperlink(empty).Target, "");
  EXPECT_EQ(sheet->Hyperlinks.Count(), 4u);
}

// An empty comment removes the comment. Merging a single cell is ignored. "B2:D3" covers rows 1–2
// and columns 1–3, six cells; the comment's cell (2,2) is among them, so five are new. SelectCell
// inside a merge moves to the merge's base, B2.
TEST_F(WorksheetTest, CommentsAndMerges) {
  TCell* cell = sheet->WriteCommentAt(2, 2, "note");
  EXPECT_TRUE(sheet->HasComment(cell));
  EXPECT_EQ(sheet->ReadComment(cell), "note");
  sheet->WriteComment(cell, "");
  EXPECT_FALSE(sheet->HasComment(cell));
  EXPECT_EQ(sheet->Comments.Count(), 0u);

  sheet->MergeCells(1, 1, 1, 1);  // a single cell: nothing
  EXPECT_EQ(sheet->MergedCells.Count(), 0u);
  sheet->MergeCellsByName("B2:D3");
  EXPECT_EQ(sheet->Cells.Count(), 6u);  // five created, and the comment's cell
  for (TCell* c : sheet->Cells.GetRangeEnumerator(1, 1, 2, 3)) EXPECT_TRUE(sheet->IsMerged(c));
  EXPECT_EQ(sheet->FindMergeBase(sheet->FindCell(2, 3)), sheet->FindCell(1, 1));
  sheet->SelectCell(2, 2);
  EXPECT_EQ(sheet->ActiveCellRow, 1);
  EXPECT_EQ(sheet->ActiveCellCol, 1);
  sheet->SelectCell(40, 40);  // no cell there: kept as given
  EXPECT_EQ(sheet->ActiveCellRow, 40);
  // Shrinking the range clears the flag outside it.
  sheet->MergeCells(1, 1, 1, 2);
  EXPECT_FALSE(sheet->IsMerged(sheet->FindCell(2, 3)));
  EXPECT_TRUE(sheet->IsMerged(sheet->FindCell(1, 2)));
  // A range name that cannot be parsed is ignored.
  sheet->MergeCellsByName("nonsense");
  EXPECT_EQ(sheet->MergedCells.Count(), 1u);
}

// A merge over the whole sheet creates no cells. It still flags the existing cell, stores the
// range and adds a message naming the range to ErrorMessages. A 1024 × 1024 range is still filled
// with cells.
TEST_F(WorksheetTest, AWholeSheetMergeCreatesNoCells) {
  TCell* inside = sheet->WriteNumberAt(5, 5, 1);
  sheet->MergeCellsByName("A1:XFD1048576");
  EXPECT_EQ(sheet->Cells.Count(), 1u);
  EXPECT_TRUE(sheet->IsMerged(inside));
  ASSERT_EQ(sheet->MergedCells.Count(), 1u);
  EXPECT_EQ(sheet->MergedCells.GetFirst()->Row2, 1048575u);
  ASSERT_EQ(book.ErrorMessages.size(), 1u);
  EXPECT_NE(book.ErrorMessages[0].find("A1:XFD1048576"), std::string::npos);
  sheet->MergeCells(0, 0, 1023, 1023);  // 1,048,576 cells: still created
  EXPECT_EQ(sheet->Cells.Count(), 1048576u);
}

// An empty sheet reports 0 as its last row and column. GetCol(9) creates a column record, and that
// record alone moves the last column to 9. The workbook's last indices combine the cell extent
// with the column records.
TEST_F(WorksheetTest, RowsColumnsAndIndexes) {
  EXPECT_EQ(sheet->GetLastRowIndex(), 0u);
  EXPECT_EQ(sheet->GetLastColIndex(), 0u);
  sheet->WriteNumberAt(5, 3, 1);
  sheet->WriteNumberAt(0, 0, 1);
  EXPECT_EQ(sheet->GetLastRowIndex(), 5u);
  EXPECT_EQ(sheet->GetLastColIndex(), 3u);
  EXPECT_EQ(sheet->GetFirstRowIndex(), 0u);
  EXPECT_EQ(sheet->GetFirstColIndex(), 0u);
  sheet->GetCol(9);
  EXPECT_EQ(sheet->GetLastColIndex(), 9u);
  uint32_t lastRow, lastCol;
  book.GetLastRowColIndex(lastRow, lastCol);
  EXPECT_EQ(lastRow, 5u);
  EXPECT_EQ(lastCol, 9u);

  // A new cell takes the format of its row record, and failing that the format of its column
  // record; the row wins where both exist. kUnsetIndex reads as format 0, and writing a column
  // format under it is ignored.
  EXPECT_EQ(sheet->GetRowFormatIndex(7), 0);
  EXPECT_EQ(sheet->GetRowFormatIndex(kUnsetIndex), 0);
  TsRowRecord info;
  info.FormatIndex = 3;
  info.Height = 12;
  sheet->WriteRowInfo(7, info);
  EXPECT_EQ(sheet->GetRowFormatIndex(7), 3);
  EXPECT_EQ(sheet->AddCell(7, 1)->FormatIndex, 3);
  sheet->WriteColFormatIndex(4, 2);
  sheet->WriteColFormatIndex(kUnsetIndex, 2);
  EXPECT_EQ(sheet->AddCell(8, 4)->FormatIndex, 2);
  EXPECT_EQ(sheet->AddCell(7, 4)->FormatIndex, 3);  // the row's comes first

  // The width is stored in millimetres and converts back to 20 characters. A hidden column keeps
  // its width, so WriteColWidth leaves it at 5.
  sheet->WriteColWidth(2, 20, suChars);
  EXPECT_NEAR(book.ConvertUnits(sheet->FindCol(2)->Width, suMillimeters, suChars), 20, 1e-4);
  TsColRecord hidden;
  hidden.Options = croHidden;
  hidden.Width = 5;
  sheet->WriteColInfo(6, hidden);
  sheet->WriteColWidth(6, 30, suMillimeters);
  EXPECT_FLOAT_EQ(sheet->FindCol(6)->Width, 5);

  sheet->WriteDefaultColWidth(10, suChars);
  EXPECT_NEAR(sheet->GetDefaultColWidth(), 10, 1e-5);
  sheet->WriteDefaultRowHeight(15, suPoints);
  EXPECT_NEAR(sheet->ReadDefaultRowHeight(suPoints), 15, 1e-5);

  // A page break sets croPageBreak on the row record, and deleting that record removes it.
  // FindNextCellInCol looks only below the given row: from row 0 in column 3 it finds (5,3), from
  // row 5 it finds nothing.
  sheet->AddPageBreakToRow(3);
  EXPECT_EQ(sheet->FindRow(3)->Options, croPageBreak);
  sheet->DeleteRowRecord(3);
  EXPECT_EQ(sheet->FindRow(3), nullptr);
  EXPECT_EQ(sheet->FindNextCellInCol(0, 3), sheet->FindCell(5, 3));
  EXPECT_EQ(sheet->FindNextCellInCol(5, 3), nullptr);
}

// Defaults of a new sheet: a column width of 72 points and a left margin of 17.78 mm. The active
// cell (1,2) lies in the second selection range, so the index is 1.
TEST_F(WorksheetTest, NewSheetDefaultsAndSelection) {
  EXPECT_EQ(sheet->Options, 0x43u);
  EXPECT_EQ(sheet->Protection, 0x7FFu);
  EXPECT_EQ(sheet->TabColor, scNotDefined);
  EXPECT_DOUBLE_EQ(sheet->ZoomFactor, 1);
  EXPECT_NEAR(sheet->ReadDefaultColWidth(suPoints), 72, 1e-4);
  EXPECT_NEAR(sheet->PageLayout->LeftMargin, 17.78, 1e-9);
  EXPECT_EQ(sheet->GetSelectionRangeIndexOfActiveCell(), -1);
  sheet->SetSelection({{5, 5, 6, 6}, {3, 3, 0, 0}});
  sheet->SelectCell(1, 2);
  EXPECT_EQ(sheet->GetSelectionRangeIndexOfActiveCell(), 1);
  EXPECT_EQ(sheet->GetSelectionCount(), 2);
  sheet->Protect(true);
  EXPECT_TRUE(sheet->IsProtected());
  sheet->Protect(false);
  EXPECT_FALSE(sheet->IsProtected());
}

// Adding the same image file twice returns the existing object 0. A 48 × 32 JPEG at 72 dpi
// measures 48/72 × 25.4 mm by 32/72 × 25.4 mm. Files that are not images, and missing files, throw
// and are not added.
TEST_F(WorksheetTest, ImagesComeFromImageFilesAndStreams) {
  test::TempDir dir;
  const std::string photo = std::string(QUARLEN_TEST_DATA) + "/images/photo.jpg";
  EXPECT_EQ(book.AddEmbeddedObj(photo), 0);
  EXPECT_EQ(book.AddEmbeddedObj(photo), 0);  // one object per file
  const TsEmbeddedObj* jpeg = book.GetEmbeddedObj(0);
  EXPECT_EQ(jpeg->ImageType, itJPEG);
  EXPECT_EQ(jpeg->FileName, photo);
  EXPECT_NEAR(jpeg->ImageWidth, 48 / 72.0 * 25.4, 1e-9);  // 72 dpi
  EXPECT_NEAR(jpeg->ImageHeight, 32 / 72.0 * 25.4, 1e-9);
  EXPECT_EQ(jpeg->Stream.ToString(), test::ReadFile(photo));

  // From a stream: the rest from its position; an image without a resolution has 96 dpi.
  TMemoryStream stream;
  // Four bytes of junk come before the PNG, and the position is set past them, so the object must
  // start at the stream's current position. At 96 dpi, 192 px → 50.8 mm and 48 px → 12.7 mm.
  std::string data = "head" + test::MakePng(192, 48);
  stream.WriteBuffer(data.data(), data.size());
  stream.SetPosition(4);
  EXPECT_EQ(book.AddEmbeddedObj(stream, "logo.png"), 1);
  EXPECT_EQ(book.GetEmbeddedObj(1)->Stream.ToString(), data.substr(4));
  EXPECT_NEAR(book.GetEmbeddedObj(1)->ImageWidth, 50.8, 1e-9);
  EXPECT_NEAR(book.GetEmbeddedObj(1)->ImageHeight, 12.7, 1e-9);

  const std::string text = dir.File("notes.png"), missing = dir.File("missing.png");
  test::WriteFile(text, "not an image");
  EXPECT_EQ(ErrorOf([&] { book.AddEmbeddedObj(text); }),
            "[TsWorkbook.AddEmbeddedObj] \"" + text + "\" is no PNG, JPEG, GIF or BMP image.");
  EXPECT_EQ(ErrorOf([&] { book.AddEmbeddedObj(missing); }), "File \"" + missing + "\" not found.");
  EXPECT_EQ(book.GetEmbeddedObjCount(), 2);
  EXPECT_EQ(book.GetEmbeddedObj(2), nullptr);
  EXPECT_EQ(book.GetEmbeddedObj(-1), nullptr);

  // WriteImage with a file name reuses object 0, and each call returns the index of the new image.
  // An object index of 2 is out of range and throws.
  EXPECT_EQ(sheet->WriteImage(1, 1, photo), 0);
  EXPECT_EQ(sheet->WriteImage(3, 0, 1, 2, 3, 0.5, 2), 1);
  const TsImage& image = sheet->GetImage(1);
  EXPECT_EQ(image.Index, 1);
  EXPECT_EQ(image.Row, 3u);
  EXPECT_DOUBLE_EQ(image.OffsetY, 3);
  EXPECT_DOUBLE_EQ(image.ScaleX, 0.5);
  EXPECT_EQ(ErrorOf([&] { sheet->WriteImage(0, 0, 2); }), "[TsWorksheet.WriteImage] Illegal embedded object index.");
  EXPECT_EQ(ErrorOf([&] { sheet->WriteImage(0, 0, text); }),
            "[TsWorkbook.AddEmbeddedObj] \"" + text + "\" is no PNG, JPEG, GIF or BMP image.");
  EXPECT_EQ(ErrorOf([&] { sheet->GetImage(2); }), "[TsWorksheet.GetImage] Illegal index.");
  EXPECT_EQ(sheet->GetImageCount(), 2);
  // Removing image 0 shifts the rest down, so the former image 1 is now at index 0.
  sheet->RemoveImage(0);
  EXPECT_EQ(sheet->GetImage(0).Index, 1);

  // A read starts from an empty workbook: no images of the workbook read before.
  const std::string file = dir.File("book.xlsx");
  // The book is written as xlsx and then read back into the same book, so anything left over from
  // before the read would show.
  book.WriteToFile(file, fidOOXML);
  book.ReadFromFile(file);
  EXPECT_EQ(book.GetEmbeddedObjCount(), 0);
  EXPECT_EQ(book.GetWorksheetByIndex(0)->GetImageCount(), 0);
}

TEST_F(WorksheetTest, ImageExtentsFollowColumnWidthsAndRowHeights) {
  // Column A and the rows have their default size (72 and 15 points); column B is 10 mm wide,
  // column C hidden, row 1 is 10 mm high, row 4 hidden. The image: 100 x 24 pixels at 96 dpi.
  sheet->WriteColWidth(1, 10, suMillimeters);
  TsColRecord hidden(2);
  hidden.Options = croHidden;
  sheet->WriteColInfo(2, hidden);
  TsRowRecord high(0);
  high.Height = 10;
  high.HeightType = rhtCustom;
  sheet->WriteRowInfo(0, high);
  TsRowRecord hiddenRow(3);
  hiddenRow.Options = croHidden;
  sheet->WriteRowInfo(3, hiddenRow);
  TMemoryStream png;
  std::string data = test::MakePng(100, 24);
  png.WriteBuffer(data.data(), data.size());
  png.SetPosition(0);
  const int object = book.AddEmbeddedObj(png, "");
  const double w = 100 / 96.0 * 25.4, h = 6.35, col = 25.4, row = 15 / 72.0 * 25.4;
  const double nan = std::numeric_limits<double>::quiet_NaN();

  struct Case {
    const char* Name;
    uint32_t Row, Col;
    double OffsetX, OffsetY, ScaleX, ScaleY;
    TsImageExtent Want;
  };
  // In the second case, offset 12 passes column B (10 mm), skips the hidden C and starts in D at
  // offset 2, so X = col + 10 + 2. At twice the scale it ends in F at offset 2 + 2w − 2col. In
  // "cut at the last column", X adds up A, B and 16380 default columns, and the end is clamped to
  // the last column, whose offset is its full width.
  const Case cases[] = {
      {"defaults", 1, 0, 0, 0, 1, 1, {1, 0, 2, 1, 0, 0, h - row, w - col, 0, 10, w, h}},
      {"an offset beyond a column and a hidden one", 1, 1, 12, 0, 2, 1,
       {1, 3, 2, 5, 0, 2, h - row, 2 + 2 * w - 2 * col, col + 10 + 2, 10, 2 * w, h}},
      {"a hidden row passed over", 2, 0, 0, 4, 1, 1, {2, 0, 4, 1, 4, 0, 4 + h - row, w - col, 0, 10 + row + 4, w, h}},
      {"cut at the last column", 0, 16383, 0, 0, 1, 1,
       {0, 16383, 0, 16383, 0, 0, h, col, 16383 * col - 15.4 - col, 0, w, h}},
      {"negative and missing lengths count as 0", 0, 0, -5, nan, -1, 1, {0, 0, 0, 0, 0, 0, h, 0, 0, 0, 0, h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    sheet->Images.clear();
    sheet->WriteImage(c.Row, c.Col, object, c.OffsetX, c.OffsetY, c.ScaleX, c.ScaleY);
    TsImageExtent got;
    ASSERT_TRUE(sheet->CalcImageExtent(0, got));
    EXPECT_EQ(got.Row1, c.Want.Row1);
    EXPECT_EQ(got.Col1, c.Want.Col1);
    EXPECT_EQ(got.Row2, c.Want.Row2);
    EXPECT_EQ(got.Col2, c.Want.Col2);
    const double tolerance = 1e-4;  // the model keeps sizes as single-precision floats
    EXPECT_NEAR(got.RowOffs1, c.Want.RowOffs1, tolerance);
    EXPECT_NEAR(got.ColOffs1, c.Want.ColOffs1, tolerance);
    EXPECT_NEAR(got.RowOffs2, c.Want.RowOffs2, tolerance);
    EXPECT_NEAR(got.ColOffs2, c.Want.ColOffs2, tolerance);
    // X is allowed a looser tolerance because it sums about 16383 single-precision column widths.
    EXPECT_NEAR(got.X, c.Want.X, 0.1);
    EXPECT_NEAR(got.Y, c.Want.Y, tolerance);
    EXPECT_NEAR(got.Width, c.Want.Width, tolerance);
    EXPECT_NEAR(got.Height, c.Want.Height, tolerance);
  }
  // An image whose embedded object is gone has no extent.
  TsImage lost;
  InitImageRecord(lost, 0, 0, 0, 0, 1, 1);
  lost.Index = 7;
  sheet->Images.push_back(lost);
  TsImageExtent none;
  EXPECT_FALSE(sheet->CalcImageExtent(1, none));
}

// ===================================================================== change events

// Every event of the workbook and of its sheets, as a line each, in the order fired.
struct TEventLog {
  std::vector<std::string> Lines;
  // A null sheet is named "none", so clearing the selection logs "selected none".
  static std::string Name(const TsWorksheet* sheet) { return sheet != nullptr ? sheet->GetName() : "none"; }
  void Attach(TsWorkbook& book) {
    book.OnAddWorksheet = [this](TsWorksheet* s) { Lines.push_back("added " + Name(s)); };
    book.OnRemovingWorksheet = [this](TsWorksheet* s) { Lines.push_back("removing " + Name(s)); };
    book.OnRemoveWorksheet = [this](int index) { Lines.push_back("removed " + std::to_string(index)); };
    book.OnRenameWorksheet = [this](TsWorksheet* s) { Lines.push_back("renamed " + Name(s)); };
    book.OnSelectWorksheet = [this](TsWorksheet* s) { Lines.push_back("selected " + Name(s)); };
    book.OnChangeWorksheet = [this](TsWorksheet* s) { Lines.push_back("changed " + Name(s)); };
  }
  void Attach(TsWorksheet& sheet) {
    sheet.OnChangeCell = [this](TsWorksheet* s, uint32_t r, uint32_t c) {
      Lines.push_back("cell " + Name(s) + "!" + GetCellString(r, c, rfAllRel));
    };
    sheet.OnChangeRow = [this](TsWorksheet*, uint32_t r) { Lines.push_back("row " + std::to_string(r + 1)); };
    sheet.OnChangeCol = [this](TsWorksheet*, uint32_t c) { Lines.push_back("col " + GetColString(c)); };
    sheet.OnSelectCell = [this](TsWorksheet*, uint32_t r, uint32_t c) {
      Lines.push_back("select " + GetCellString(r, c, rfAllRel));
    };
  }
  // Hands over the lines and empties the log, so each check compares only the events since the
  // previous one.
  std::vector<std::string> Take() { return std::exchange(Lines, {}); }
};

// Adding the first sheet also selects it, so "selected A" follows "added A". Renaming to the same
// name fires nothing. Removing A fires "removing A" and then "removed" with its former index 0.
// The four calls that change C fire three "changed C" events.
TEST(TsWorkbook, SheetEventsInOrder) {
  TsWorkbook book;
  TEventLog log;
  log.Attach(book);
  TsWorksheet* a = book.AddWorksheet("A");
  TsWorksheet* b = book.AddWorksheet("B");
  b->SetName("C");
  b->SetName("C");  // the same name: no event
  book.SelectSheet(b);
  book.SelectSheet(nullptr);
  book.RemoveWorksheet(a);
  book.RemoveWorksheet(b);  // the last sheet stays, silently
  b->SetTabColor(scRed);
  b->SetTabColor(scRed);
  b->SetBiDiMode(bdRTL);
  b->Protect(true);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"added A", "selected A", "added B", "renamed C", "selected C",
                                                   "selected none", "removing A", "removed 0", "changed C",
                                                   "changed C", "changed C"}));

  // Locked: no sheet event but the selection; while a file is read or written no rename, and
  // while one is read no selection.
  book.DisableNotifications();
  TsWorksheet* d = book.AddWorksheet("D");
  d->SetName("E");
  book.SelectSheet(d);
  d->Protect(true);
  book.RemoveWorksheet(d);
  book.EnableNotifications();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"selected D", "selected E"}));  // none was active
  // With State 1 or 2 the rename fires nothing; the selection fires only with State 2, so only
  // "selected F2" is logged.
  for (int32_t state : {1, 2}) {
    book.State = state;
    b->SetName("F" + std::to_string(state));
    book.SelectSheet(b);
  }
  book.State = 0;
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"selected F2"}));

  // A workbook read from a file hears of none of its new sheets, only that the read completed.
  test::TempDir dir;
  TsWorkbook written;
  written.AddWorksheet("One")->WriteTextAt(0, 0, "x");
  written.AddWorksheet("Two");
  written.WriteToFile(dir.File("two.xlsx"), fidOOXML);
  // The read replaces the sheets without firing add, remove or select events; only OnOpenWorkbook
  // is heard.
  book.OnOpenWorkbook = [&](TsWorkbook*) { log.Lines.push_back("opened"); };
  book.ReadFromFile(dir.File("two.xlsx"));
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"opened"}));
}

// Each write to a cell fires one event for that cell. The hyperlink on row 9 fires once, and the
// WriteBlank after it fires again, so A10 appears twice. The merge fires once for its base A11,
// and a write to a null cell fires nothing. Row and column record changes fire one row or column
// event each.
TEST_F(WorksheetTest, CellEventsEndEveryChangeOnce) {
  TEventLog log;
  log.Attach(*sheet);
  auto fresh = [&](uint32_t row) { return sheet->GetCell(row, 0); };
  sheet->WriteTextAt(0, 0, "text");
  sheet->WriteNumberAt(1, 0, 1.5);
  sheet->WriteDateTimeAt(2, 0, 45000);
  sheet->WriteBoolValue(fresh(3), true);
  sheet->WriteErrorValue(fresh(4), errDivideByZero);
  sheet->WriteBlank(fresh(5));
  sheet->WriteNumberFormatted(fresh(6), 2, nfFixed, "0.00");
  sheet->WriteDateTimeFormatted(fresh(7), 45000, nfShortDate, "");
  sheet->WriteCommentAt(8, 0, "note");
  sheet->WriteHyperlinkAt(9, 0, "https://example.com/");  // its text and font come with it
  sheet->WriteBlank(sheet->FindCell(9, 0));                // shows the link again
  sheet->MergeCells(10, 0, 11, 1);
  sheet->WriteText(nullptr, "none");
  TsRowRecord row;
  row.Height = 5;
  sheet->WriteRowInfo(12, row);
  sheet->AddPageBreakToRow(13);
  sheet->WriteColInfo(1, TsColRecord());
  sheet->WriteColWidth(2, 10, suChars);
  sheet->WriteColFormatIndex(3, 0);
  sheet->AddPageBreakToCol(4);
  sheet->SelectCell(11, 1);  // inside the merge: its first cell
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{"cell Data!A1", "cell Data!A2", "cell Data!A3", "cell Data!A4", "cell Data!A5",
                                      "cell Data!A6", "cell Data!A7", "cell Data!A8", "cell Data!A9", "cell Data!A10",
                                      "cell Data!A10", "cell Data!A11", "row 13", "row 14", "col B", "col C", "col D",
                                      "col E", "select A11"}));

  // Silent while notifications are locked and while the workbook reads a file, but not while
  // it writes one.
  auto writeAll = [&] {
    sheet->WriteNumberAt(0, 0, 2);
    sheet->WriteCommentAt(0, 0, "again");
    sheet->WriteHyperlinkAt(0, 0, "https://example.org/");
    sheet->WriteRowInfo(0, row);
    sheet->WriteColWidth(0, 5, suChars);
    sheet->SelectCell(0, 0);
  };
  book.DisableNotifications();
  writeAll();
  book.EnableNotifications();
  book.State = 1;
  writeAll();
  book.State = 0;
  // Both the locked writes and the writes with State 1 must leave the log empty.
  EXPECT_EQ(log.Take(), std::vector<std::string>{});
  book.State = 2;
  writeAll();
  book.State = 0;
  // With State 2 each of the six calls in writeAll fires exactly one event.
  EXPECT_EQ(log.Take().size(), 6u);
}

}  // namespace
}  // namespace quarlen
