// The destination set container of a many-to-many session into a folder: names each item's
// target file and gives each item's destination options the folder's export settings.
#pragma once

#include <memory>
#include <string>

#include "model/UDestFolderOptions.h"
#include "model/UDestSetContainOptions.h"
#include "model/UFileExportOptions.h"

namespace quarlen {

class TFolderContainOptions : public TDestSetContainOptions {
 public:
  explicit TFolderContainOptions(std::string destType) : DestType(std::move(destType)) {}
  // Makes the folder options and, through the session object factory, the export options.
  void Init() override;

  std::string DestType;
  std::unique_ptr<TDestFolderOptions> DestFolderOptions;
  std::unique_ptr<TFileExportOptions> ExportOptions;

  // The folder options' keys, then the export options'.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool IsSame(const TDataConvertModel& other) const override;

  // Raises when no target folder is set (the file-system root is never written to).
  void ConfigDestItem(TDestOptions& destOptions, const TReferableItems& items) override;
  std::string DestFileOf(const std::string& destItemName) const override;
  std::string GetDestination() const override { return DestFolderOptions->DestFolder; }

  std::string GetDestFolder() const { return DestFolderOptions->DestFolder; }
  void SetDestFolder(const std::string& folder) { DestFolderOptions->DestFolder = folder; }
  std::string GetEncoding() const { return DestFolderOptions->Encoding; }
  void SetEncoding(const std::string& encoding) { DestFolderOptions->Encoding = encoding; }
};

}  // namespace quarlen
