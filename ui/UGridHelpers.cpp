/*
 * Wraps QTableWidget as a grid addressed in grid coordinates: column 0 is the row header, row 0
 * the column header, and data starts at 1 both ways. Its routines fill such grids from readers,
 * sample rows and session options. Column widths follow their contents through
 * FitGridColumnToTitle and FitGridColumnToText, capped at 300 pixels, and long values are cut by
 * UTF-8 character count rather than by bytes. The field-grid routines take data columns counted
 * from 0, negative when the grid lacks that column. They write check cells as "1" or "0", which
 * ValidateFieldGrid reads back.
 */
#include "UGridHelpers.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

#include "UFormHelpers.h"
#include "UUIServices.h"
#include "app/UStringList.h"
#include "engine/UDataReader.h"
#include "model/UConvertSession.h"
#include "model/UDestOptions.h"
#include "model/UDestSetOptions.h"
#include "model/UFileSourceOptions.h"
#include "model/USourceSetOptions.h"
#include "text/UDateFormatMatcher.h"
#include "text/USampleValue.h"

namespace quarlen {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

int TextWidth(const TStringGrid* grid, const std::string& text) {
  return QFontMetrics(grid->font()).horizontalAdvance(Q(text));
}

// The room a cell takes beside its text: the item's margins on both sides and the grid line.
int CellMargins(const TStringGrid* grid) {
  // Adds one focus-frame margin plus a pixel on each side, and one more pixel when grid lines are
  // drawn.
  const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
  return 2 * margin + (grid->showGrid() ? 1 : 0);
}

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

size_t CharCount(const std::string& text) {
  size_t count = 0;
  // Counts character starts, so a two-byte "é" counts as 1.
  for (unsigned char byte : text) count += !IsContinuation(byte);
  return count;
}

std::string FirstChars(const std::string& text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
    // Stops at the start byte of character count+1, so a multi-byte character is never split:
    // "aéb" with count 2 stops at byte 3 and gives "aé". Asking for as many characters as the text
    // has, or more, gives the whole text.
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
  // Defaults to read-only, single whole-row selection; TFieldGrid changes these.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Each row is six pixels taller than the font height.
  verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 6);
  // A minimum of 0 lets the fit routines set any narrow width they compute.
  horizontalHeader()->setMinimumSectionSize(0);
}

void TStringGrid::SetColCount(int count) {
  // count includes the row-header column: SetColCount(4) gives three view columns, and 0 or 1 give
  // none.
  setColumnCount(std::max(0, count - 1));
  // Pick lists are indexed by grid column, hence one more entry than view columns; shrinking the
  // grid drops the lists of removed columns.
  FPickLists.resize(static_cast<size_t>(columnCount()) + 1);
}

void TStringGrid::SetRowCount(int count) { setRowCount(std::max(0, count - 1)); }

std::string TStringGrid::Cell(int col, int row) const {
  QTableWidgetItem* item = nullptr;
  // Row 0 reads the column titles and column 0 the row numbers; (0,0) and negative coordinates
  // give an empty string.
  if (row == 0 && col >= 1)
    item = horizontalHeaderItem(col - 1);
  else if (col == 0 && row >= 1)
    item = verticalHeaderItem(row - 1);
  else if (row >= 1 && col >= 1)
    item = this->item(row - 1, col - 1);
  return item ? item->text().toStdString() : std::string();
}

void TStringGrid::SetCell(int col, int row, const std::string& text) {
  // Each call installs a new item, and the table widget deletes the one it replaces. Writes to
  // (0,0) or to negative coordinates are ignored.
  if (row == 0 && col >= 1)
    setHorizontalHeaderItem(col - 1, new QTableWidgetItem(Q(text)));
  else if (col == 0 && row >= 1)
    setVerticalHeaderItem(row - 1, new QTableWidgetItem(Q(text)));
  else if (row >= 1 && col >= 1)
    setItem(row - 1, col - 1, new QTableWidgetItem(Q(text)));
}

int TStringGrid::ColWidth(int col) const {
  // Column 0 reports the row header's width.
  return col >= 1 ? columnWidth(col - 1) : verticalHeader()->width();
}

void TStringGrid::SetColWidth(int col, int width) {
  if (col < 1) return;
  setColumnWidth(col - 1, width);
  // A width of 0 hides the column, and any other width shows it again.
  setColumnHidden(col - 1, width == 0);
}

void TStringGrid::SetRow(int row) {
  // Keeps the current column, or takes the first when no cell is current; rows outside the data
  // rows are ignored.
  if (row >= 1 && row < RowCount()) setCurrentCell(row - 1, std::max(0, currentColumn()));
}

QStringList TStringGrid::PickList(int col) const {
  // A column without a list gives an empty list.
  return col >= 0 && static_cast<size_t>(col) < FPickLists.size() ? FPickLists[col] : QStringList();
}

void TStringGrid::SetPickList(int col, const QStringList& items) {
  if (col < 0) return;
  if (static_cast<size_t>(col) >= FPickLists.size()) FPickLists.resize(col + 1);
  FPickLists[col] = items;
}

void FitGridColumnToTitle(TStringGrid* grid, int col, const std::string& title) {
  // A column without a title keeps its width.
  if (grid->Cell(col + 1, 0).empty()) return;
  // The width of "good" pads the title.
  grid->SetColWidth(col + 1, TextWidth(grid, title + "good"));
}

void FitGridColumnToText(TStringGrid* grid, int col, const std::string& text) {
  int width = grid->ColWidth(col + 1);
  // A column already wider than 300 pixels, for instance from a long title, is cut back to 300
  // without measuring the text.
  if (width >= 301) {
    grid->SetColWidth(col + 1, 300);
    return;
  }
  // A cell draws its text inside margins (and beside the grid line): a column exactly as
  // wide as the text shows it cut short ("Edsger ...").
  const int needed = TextWidth(grid, text) + CellMargins(grid);
  // Only widens. Example: text 100 pixels wide with 6 pixels of margins needs 106; if the text
  // plus "ok" measures 114, the column becomes 114, and never more than 300.
  if (width < needed) grid->SetColWidth(col + 1, std::min(300, std::max(needed, TextWidth(grid, text + "ok"))));
}

void FillGridFromReader(TStringGrid* grid, TDataReader& reader, int maxRows) {
  const int columns = reader.GetColumnCount();
  // clear removes the items and header items but keeps the counts, which the next calls reset.
  grid->clear();
  grid->SetColCount(columns + 1);
  // One grid row means the header only, with no data rows.
  grid->SetRowCount(1);
  for (int c = 0; c < columns; ++c) {
    grid->SetCell(c + 1, 0, reader.GetHasHeader() ? reader.GetColumnName(c) : std::string());
    if (reader.GetHasHeader()) FitGridColumnToTitle(grid, c, reader.GetColumnName(c));
  }
  // Reads while the reader has records: an estimated count is never trusted past the end.
  int rows = 0;
  while (rows < maxRows && reader.HasNext()) {
    reader.Next();
    // Rows are added one per record read, so no empty rows follow the last record.
    grid->SetRowCount(rows + 2);
    grid->SetCell(0, rows + 1, std::to_string(rows + 1));
    for (int c = 0; c < columns; ++c) {
      std::string value(reader.GetValue(c));
      // Values longer than 60 characters keep 60 and get a " ... " mark.
      if (CharCount(value) > 60) value = FirstChars(value, 60) + " ... ";
      grid->SetCell(c + 1, rows + 1, value);
      FitGridColumnToText(grid, c, value);
    }
    ++rows;
  }
}

void FillGridFromSampleRows(TStringGrid* grid, const TStringList& names, const std::vector<TStringList>& rows,
                            int maxRows) {
  const int columns = names.Count();
  // Rows beyond maxRows are not shown.
  const int shown = std::min<int>(maxRows, static_cast<int>(rows.size()));
  grid->clear();
  grid->SetColCount(columns + 1);
  grid->SetRowCount(shown + 1);
  for (int c = 0; c < columns; ++c) {
    grid->SetCell(c + 1, 0, names[c]);
    FitGridColumnToTitle(grid, c, names[c]);
  }
  for (int r = 0; r < shown; ++r) {
    grid->SetCell(0, r + 1, std::to_string(r + 1));
    // A short sample row leaves its later cells empty, and values beyond the names are dropped.
    for (int c = 0; c < columns && c < rows[r].Count(); ++c) {
      std::string value = rows[r][c];
      // Values of 601 characters or more are cut to 600, without a mark.
      if (CharCount(value) >= 601) value = FirstChars(value, 600);
      grid->SetCell(c + 1, r + 1, value);
      FitGridColumnToText(grid, c, value);
    }
  }
}

void SetDateFormatPickList(TStringGrid* grid, TDestOptions& dest, int col) {
  if (col < 0) return;
  TStringList formats;
  if (dest.DateFormatMatcher) formats = dest.DateFormatMatcher->GetDateFormats();
  QStringList items;
  for (int i = 0; i < formats.Count(); ++i) items << Q(formats[i]);
  // col is a data column, so the pick list goes to grid column col+1.
  grid->SetPickList(col + 1, items);
  // With no matcher or no formats, the date column is hidden; a non-empty list does not unhide it.
  if (items.isEmpty()) grid->SetColWidth(col + 1, 0);
}

bool IsFileNameColumn(const TSourceOptions& source, const std::string& columnName) {
  auto* fileSource = dynamic_cast<const TFileSourceOptions*>(&source);
  // True only for a file source with its file-name column switched on and a column named exactly
  // "FileName".
  return fileSource && fileSource->FileNameColumn && columnName == "FileName";
}

namespace {

void SetIf(TStringGrid* grid, int col, int row, const std::string& text) {
  // A negative column means the grid has no such column, so the cell is skipped.
  if (col >= 0) grid->SetCell(col + 1, row, text);
}

}  // namespace

void FillFieldGridFromSource(TStringGrid* grid, TConvertSession& session, int includeCol, int sourceCol,
                             int targetCol, int dateCol, int numericCol) {
  TSourceOptions& source = *session.SourceSetOptions->SourceOptions;
  TDestOptions& dest = *session.DestSetOptions->DestOptions;
  SetDateFormatPickList(grid, dest, dateCol);
  // Only the row count is set here; the grid's columns must already exist.
  const int columns = source.OriginColumnCount();
  grid->SetRowCount(columns + 1);
  for (int i = 0; i < columns; ++i) {
    const std::string name = source.OriginNames[i];
    const int row = i + 1;
    grid->SetCell(0, row, std::to_string(row));
    // Every source column starts included, with its own name as target, the matcher's date-format
    // guess and a numeric flag taken from the sample rows.
    SetIf(grid, includeCol, row, "1");
    SetIf(grid, sourceCol, row, name);
    SetIf(grid, targetCol, row, name);
    SetIf(grid, dateCol, row,
          dest.DateFormatMatcher ? dest.DateFormatMatcher->MatchDateFormat(name, i, source.SampleRows) : "");
    SetIf(grid, numericCol, row, IsNumericColumn(source.SampleRows, i) ? "1" : "0");
  }
}

void FillFieldGridFromDestItems(TStringGrid* grid, TConvertSession& session, int includeCol, int sourceCol,
                                int targetCol, int dateCol, int numericCol) {
  TSourceOptions& source = *session.SourceSetOptions->SourceOptions;
  TDestOptions& dest = *session.DestSetOptions->DestOptions;
  SetDateFormatPickList(grid, dest, dateCol);
  const int columns = source.OriginColumnCount();
  grid->SetRowCount(columns + 1);
  for (int i = 0; i < columns; ++i) {
    const std::string name = source.OriginNames[i];
    const int row = i + 1;
    grid->SetCell(0, row, std::to_string(row));
    SetIf(grid, sourceCol, row, name);
    std::string include = "0", target, date, numeric = "0";
    if (source.IsColumnSelected(i)) {
      include = "1";
      // g is the column's place among the selected columns, used as its dest item index. When the
      // dest list is shorter, the target stays empty, and ValidateFieldGrid then asks for it.
      int g = source.SelectedIndexOf(i);
      if (g < dest.ItemCount()) {
        target = dest.GetItemName(g);
        date = dest.GetItemDateFormat(g);
        numeric = dest.IsItemNumeric(g) ? "1" : "0";
      }
    } else if (IsFileNameColumn(source, name)) {
      include = "1";
      // The target name at the column's own index; empty when the list has no entry there.
      if (i < dest.ItemCount()) target = dest.GetItemName(i);
    }
    SetIf(grid, includeCol, row, include);
    SetIf(grid, targetCol, row, target);
    SetIf(grid, dateCol, row, date);
    SetIf(grid, numericCol, row, numeric);
  }
}

void CheckAllGridRows(TStringGrid* grid, int col) {
  // col is a data column, written at grid column col+1 on each data row.
  for (int row = 1; row < grid->RowCount(); ++row) grid->SetCell(col + 1, row, "1");
}

void UncheckAllGridRows(TStringGrid* grid, int col) {
  for (int row = 1; row < grid->RowCount(); ++row) grid->SetCell(col + 1, row, "0");
}

bool ValidateFieldGrid(TStringGrid* grid, int includeCol, int targetCol) {
  auto fail = [grid](const std::string& message, int row) {
    UIServices().ShowMessage(message);
    SetFocusIfPossible(grid);
    if (row > 0) grid->SetRow(row);
    return false;
  };
  // Only the exact text "0" excludes a row, so an empty include cell counts as included.
  auto included = [&](int row) { return grid->Cell(includeCol + 1, row) != "0"; };
  bool any = false;
  for (int row = 1; row < grid->RowCount(); ++row) {
    if (!included(row)) continue;
    any = true;
    // The first included row with an empty target fails and becomes the current row.
    if (grid->Cell(targetCol + 1, row).empty()) return fail("please config column #" + std::to_string(row), row);
  }
  // Passing row 0 leaves the current row where it is.
  if (!any) return fail("please select columns.", 0);
  for (int i = 1; i < grid->RowCount(); ++i) {
    if (!included(i)) continue;
    for (int j = 1; j < grid->RowCount(); ++j) {
      if (j == i || !included(j)) continue;
      // Targets compare exactly, case included. Example: rows 2 and 5 both hold "Id", so i is 2
      // when the pair is first found; the message names column #5 against #2, and row 5 becomes
      // current.
      if (grid->Cell(targetCol + 1, i) == grid->Cell(targetCol + 1, j))
        return fail("column #" + std::to_string(j) + " should not same as column #" + std::to_string(i) +
                        " please change it.",
                    j);
    }
  }
  return true;
}

}  // namespace quarlen
