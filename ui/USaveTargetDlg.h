// The "Set Target" step of the 1-to-1 and N-to-1 wizards: the one target file, the target
// format's settings and the field grid that maps source columns to target columns. Each
// format's page derives from TSaveTargetDlg and adds its own controls to FormatLayout; the
// base fills, checks and saves the file name, the encoding and the field grid.
//
// Also the routines the target-folder pages share with these pages: combo texts restored
// from a session, the null-if cells of a loaded field list, and the check that keeps the
// session's "Fields" key readable.
#pragma once

#include <string>
#include <vector>

#include "UWizardDlg.h"
#include "app/UExceptions.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;

namespace quarlen {

class TConvertSession;
class TDestOptions;
class TFieldGrid;
class TFileDestOptions;
class TFileExportOptions;
class TFileNameEdit;
struct TFormat;
class TSourceOptions;
class TStringGrid;

class TSaveTargetDlg : public TWizardDlg {
 public:
  // Data columns of grdFieldMap.
  enum { colInclude, colSource, colDest, colDateFormat, colNullIf };

  // The format's extension and filter serve the target file's dialog (SetFormat).
  TSaveTargetDlg(const char* className, const TFormat& format, bool hasEncoding = true);

  void PreparePage() override;
  void SavePage() override;
  // The file name, the format's checks, the field grid; shows the first problem.
  virtual bool ValidatePage();

  QLabel* lblDataFile;
  TFileNameEdit* edtDataFile;
  QLabel* lblEncoding = nullptr;
  QComboBox* cbbEncoding = nullptr;  // none on the Excel page
  QLabel* lblColumnsMap;
  TFieldGrid* grdFieldMap;
  QPushButton* btnSelectAll;
  QPushButton* btnSelectNone;

 protected:
  void btnNextClick() override;
  // The format's part of PreparePage, after the file name and the encoding (Loaded tells
  // whether to fill the controls from the export options).
  virtual void PrepareFormat() {}
  // Runs after the field grid was filled.
  virtual void AfterFillGrid() {}
  virtual bool ValidateFormat() { return true; }
  virtual void SaveFormat() {}
  // The name proposed for a new session: the documents folder, the item name, the extension.
  virtual std::string DefaultFileName() const;
  void SetDateColumnWidth(int width) { FDateWidth = width; }
  // The default extension of the target file and its dialog's filter.
  void SetFormat(const TFormat& format);

  QFormLayout* FormatLayout;  // Filename, Encoding, then the format's rows
  std::string Extension;
  TSourceOptions* SourceOptions = nullptr;
  TFileDestOptions* DestOptions = nullptr;
  TFileExportOptions* ExportOptions = nullptr;
  bool Updating = false;

 private:
  int FDateWidth = 120;
};

// The options a page edits, as the class its format needs; raises when the session holds
// another kind (a page made for another type).
template <class T, class TOptions>
T& OptionsAs(TOptions* options) {
  auto* typed = dynamic_cast<T*>(options);
  if (!typed) throw Exception("This page cannot edit the options of this session's target.");
  return *typed;
}

// Restores a combo's text from a session: the item of that text (letter case counting,
// else ignored) is selected; a text the list lacks is added and selected, so it is shown and
// saved as it was stored; an empty text leaves no item selected.
void ShowComboText(QComboBox* combo, const std::string& text);

// The null-if cells of the field grid from the destination's stored fields, row by row as
// FillFieldGridFromDestItems places the names; with `loaded` false every cell is emptied.
void FillNullIfCells(TStringGrid* grid, TConvertSession& session, int nullIfCol, bool loaded);

// Include cells: the Set Target pages write a column whose cell is exactly "1", the Set
// Target Set pages any column whose cell is not "0".
bool IsTicked(const std::string& cell);
bool IsNotCleared(const std::string& cell);

// The data columns of a field grid; -1 for one it lacks.
struct TFieldGridColumns {
  int Include, Source, Dest, DateFormat, Numeric, NullIf;
};

// The grid's included rows become the source's column selection (each row's position and
// source name) and the destination's fields (name, date format, null-if text, numeric mark).
void SaveFieldGrid(TStringGrid* grid, TSourceOptions& source, TDestOptions& dest,
                   bool (*included)(const std::string& cell), const TFieldGridColumns& cols);

// The session's "Fields" key joins the columns with "|" and their parts with ";": an
// included row whose destination name, date format or null-if text holds either cannot be
// stored. Shows the message naming the first such row, focuses the grid and returns false.
// `included` tells whether a row's include cell counts as included.
bool CheckFieldTexts(TStringGrid* grid, int includeCol, const std::vector<int>& textCols,
                     bool (*included)(const std::string& cell));

}  // namespace quarlen
