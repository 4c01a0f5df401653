// Excel container of a many-to-many run.
#include "model/UExcelDestSetContainOptions.h"

#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "model/UExcelExportOptions.h"
#include "model/UFileDestOptions.h"
#include "spreadsheet/UExcelSheetName.h"

namespace quarlen {

namespace {
// The first `count` characters of UTF-8 text (a character is never cut in two).
std::string FirstChars(const std::string& text, size_t count) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == count) return text.substr(0, i);
  }
  return text;
}
}  // namespace

std::string ExcelFileTypeExt(const std::string& fileType) {
  if (fileType == "Xls (Excel)") return "xls";
  if (fileType == "Xlsx (Excel 2007)") return "xlsx";
  return "";
}

void TExcelDestSetContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "DestFolder", DestFolder);
  ini.WriteString(section, "DestFile", DestFile);
  ini.WriteString(section, "Encoding", Encoding);
  ini.WriteString(section, "FileType", FileType);
  ini.WriteString(section, "StoreType", StoreType);
  ini.WriteInteger(section, "RecordLimit", RecordLimit);
  ini.UpdateFile();
}

void TExcelDestSetContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  DestFolder = ReadTextOrOlder(ini, section, "DestFolder", "DataFolder");
  DestFile = ReadTextOrOlder(ini, section, "DestFile", "DataFile");
  Encoding = ini.ReadString(section, "Encoding", "");
  if (Encoding.empty()) Encoding = StrToBool(ini.ReadString(section, "UseUnicode", "0")) ? "Unicode" : "ANSI";
  FileType = ini.ReadString(section, "FileType", "");
  StoreType = ini.ReadString(section, "StoreType", "");
  RecordLimit = ini.ReadInteger(section, "RecordLimit", 65536);
}

bool TExcelDestSetContainOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TExcelDestSetContainOptions>(other);
  // The page of a workbook folder sets no encoding; the empty text it leaves is saved as it
  // is and reads back as "ANSI", which is the same setting.
  auto loaded = [](const std::string& encoding) { return encoding.empty() ? std::string("ANSI") : encoding; };
  if (loaded(Encoding) != loaded(o.Encoding) || FileType != o.FileType || StoreType != o.StoreType || RecordLimit != o.RecordLimit)
    return false;
  return IsOneFilePerItem() ? DestFolder == o.DestFolder : DestFile == o.DestFile;
}

void TExcelDestSetContainOptions::ConfigDestItem(TDestOptions& destOptions, const TReferableItems& items) {
  auto& dest = CheckedCast<TFileDestOptions>(destOptions);
  auto& exportOptions = CheckedCast<TExcelExportOptions>(*dest.ExportOptions);
  // An item name may hold characters Excel refuses in a sheet name: they become "_".
  exportOptions.SheetName = MakeExcelSheetName(FirstChars(items.SourceItemName, 31));
  if (IsOneFilePerItem()) {
    if (DestFolder.empty()) throw Exception("No target folder is set (\"DestFolder\" is empty).");
    exportOptions.ReplaceExistFile = true;
  } else {
    exportOptions.ReplaceExistFile = false;  // every item adds its sheet to the one workbook
  }
  dest.SetDestFile(DestFileOf(items.DestItemName));
  exportOptions.SaveType = "Replace";
  exportOptions.RecordLimit = RecordLimit;
  dest.SetEncoding(Encoding);
}

std::string TExcelDestSetContainOptions::DestFileOf(const std::string& destItemName) const {
  if (!IsOneFilePerItem()) return DestFile;
  return IncludeTrailingPathDelimiter(DestFolder) + SafeFileName(destItemName) + "." + ExcelFileTypeExt(FileType);
}

std::string TExcelDestSetContainOptions::GetDestination() const {
  return IsOneFilePerItem() ? DestFolder : DestFile;
}

}  // namespace quarlen
