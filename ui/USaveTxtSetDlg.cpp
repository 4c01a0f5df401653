/*
 * Folder page of delimited-text files: the same four controls as TSaveTxtDlg, plus FileType, which
 * follows the chosen type and is kept in the options' FileType on load and save.
 */
#include "USaveTxtSetDlg.h"

#include "model/UFormatTable.h"
#include "model/UTxtExportOptions.h"

namespace quarlen {

TSaveTxtSetDlg::TSaveTxtSetDlg() : TSaveFileSetDlg("TSaveTxtSetDlg") {
  FFormat.Create(pnlWork, FormatLayout);
  cbbDelimiter = FFormat.cbbDelimiter;
  cbbQuote = FFormat.cbbQuote;
  chkHeader = FFormat.chkHeader;
  chkReplaceCRLF = FFormat.chkReplaceCRLF;
}

void TSaveTxtSetDlg::SetFileType(const std::string& fileType) {
  // FileType becomes the format row's Ext only for a delimited-text type. Any other type keeps the
  // previous value.
  if (const TFormat* format = FFormat.ApplyFileType(fileType)) FileType = format->Ext;
}

void TSaveTxtSetDlg::LoadFormat() {
  auto& txt = OptionsAs<TTxtExportOptions>(ExportOptions);
  FFormat.Load(txt);
  FileType = txt.FileType;
}

void TSaveTxtSetDlg::SaveFormat() {
  auto& txt = OptionsAs<TTxtExportOptions>(ExportOptions);
  FFormat.Save(txt);
  txt.FileType = FileType;
}

}  // namespace quarlen
