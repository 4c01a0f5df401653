// The string grid of the wizard pages and the routines that fill and check it.
//
// A grid has one fixed column at the left (the row numbers, shown as the row headers) and
// one title row (the column headers). Cells are addressed as on a classic string grid:
// column 0 is the fixed column, row 0 the title row, data rows are 1 to RowCount() - 1.
// The routines take data column numbers counted from 0 (grid column c + 1); -1 means the
// grid has no such column. Check cells hold "1" (ticked) or "0". Widths are in pixels,
// measured with the grid's own font.
#pragma once

#include <QStringList>
#include <QTableWidget>

#include <string>

namespace quarlen {

class TConvertSession;
class TDataReader;
class TDestOptions;
class TSourceOptions;
class TStringList;

class TStringGrid : public QTableWidget {
 public:
  explicit TStringGrid(QWidget* parent = nullptr);

  int ColCount() const { return columnCount() + 1; }
  void SetColCount(int count);
  int RowCount() const { return rowCount() + 1; }
  void SetRowCount(int count);
  std::string Cell(int col, int row) const;
  void SetCell(int col, int row, const std::string& text);
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  // The current data row (0 when none).
  int Row() const { return currentRow() + 1; }
  void SetRow(int row);
  // The choices offered in a grid column's cells.
  QStringList PickList(int col) const;
  void SetPickList(int col, const QStringList& items);

 private:
  std::vector<QStringList> FPickLists;
};

// Preview of an opened reader: its column names (when it has a header row) and at most
// `maxRows` records; a row count the reader only estimates is never read past its end.
void FillGridFromReader(TStringGrid* grid, TDataReader& reader, int maxRows);
void FillGridFromSampleRows(TStringGrid* grid, const TStringList& names, const std::vector<TStringList>& rows,
                            int maxRows);
void FillFieldGridFromSource(TStringGrid* grid, TConvertSession& session, int includeCol, int sourceCol,
                             int targetCol, int dateCol, int numericCol);
void FillFieldGridFromDestItems(TStringGrid* grid, TConvertSession& session, int includeCol, int sourceCol,
                                int targetCol, int dateCol, int numericCol);
void SetDateFormatPickList(TStringGrid* grid, TDestOptions& dest, int col);
bool IsFileNameColumn(const TSourceOptions& source, const std::string& columnName);
void FitGridColumnToTitle(TStringGrid* grid, int col, const std::string& title);
void FitGridColumnToText(TStringGrid* grid, int col, const std::string& text);
void CheckAllGridRows(TStringGrid* grid, int col);
void UncheckAllGridRows(TStringGrid* grid, int col);
// True when every included row has a target name and no two included rows share one;
// otherwise shows the first problem, focuses the grid and moves to the row concerned.
bool ValidateFieldGrid(TStringGrid* grid, int includeCol, int targetCol);

// The first `count` characters (not bytes) of UTF-8 text; "" for count 0.
std::string FirstChars(const std::string& text, size_t count);
size_t CharCount(const std::string& text);

}  // namespace quarlen
