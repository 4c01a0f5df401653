// How a many-to-many run writes into Excel: one workbook per item in a target folder
// ("1 Table 1 File"), or every item as a sheet of one workbook.
#pragma once

#include <cstdint>
#include <string>

#include "model/UDestSetContainOptions.h"

namespace quarlen {

inline constexpr const char* ExcelStoreOneFilePerItem = "1 Table 1 File";

class TExcelDestSetContainOptions : public TDestSetContainOptions {
 public:
  std::string DestFolder;
  std::string DestFile;
  std::string Encoding;
  std::string FileType;  // "Xls (Excel)" or "Xlsx (Excel 2007)"
  std::string StoreType = ExcelStoreOneFilePerItem;  // any other text: sheets of DestFile
  int32_t RecordLimit = 65536;

  // "DestFolder" (older "DataFolder"), "DestFile" (older "DataFile"), "Encoding" (older
  // "UseUnicode"), "FileType", "StoreType", "RecordLimit".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  // Names the item's workbook and sheet; `destOptions` must be file destination options with
  // Excel export options. Raises when one file per item is asked for and no folder is set
  // (the file-system root is never written to).
  void ConfigDestItem(TDestOptions& destOptions, const TReferableItems& items) override;
  std::string DestFileOf(const std::string& destItemName) const override;
  std::string GetDestination() const override;
  bool IsOneFilePerItem() const override { return StoreType == ExcelStoreOneFilePerItem; }
};

// "xls" for "Xls (Excel)", "xlsx" for "Xlsx (Excel 2007)", empty otherwise.
std::string ExcelFileTypeExt(const std::string& fileType);

}  // namespace quarlen
