// The "Set Target" page of a delimited-text file (TXT, CSV, TSV): delimiter, quote, header
// line and line-break replacement, beside the target file and the field grid. The four
// controls are shared with the target-folder page of the same formats.
#pragma once

#include <string>

#include "USaveTargetDlg.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QWidget;

namespace quarlen {

struct TFormat;
class TTxtExportOptions;

// The delimited-text settings as both text pages show them; the type's delimiter and
// extension come from ApplyFileType.
struct TTxtFormatControls {
  QComboBox* cbbDelimiter;
  QComboBox* cbbQuote;
  QCheckBox* chkHeader;
  QCheckBox* chkReplaceCRLF;

  // Makes the controls with the form's settings and adds their rows to `layout`.
  void Create(QWidget* parent, QFormLayout* layout);
  // A delimited-text type ("Txt", "Csv", "Tsv"): proposes its delimiter (for CSV
  // and TSV with the double quote) and gives its row of the format table (extension, filter);
  // any other type changes nothing and gives nullptr.
  const TFormat* ApplyFileType(const std::string& type);
  void Load(const TTxtExportOptions& options);
  // Also DestQuotedNumber true and DestTrailing false, which no control shows.
  void Save(TTxtExportOptions& options) const;
};

class TSaveTxtDlg : public TSaveTargetDlg {
 public:
  TSaveTxtDlg();
  void SetFileType(const std::string& fileType) override;

  QComboBox* cbbDelimiter;
  QComboBox* cbbQuote;
  QCheckBox* chkHeader;
  QCheckBox* chkReplaceCRLF;

 protected:
  void PrepareFormat() override;
  void SaveFormat() override;

 private:
  TTxtFormatControls FFormat;
};

}  // namespace quarlen
