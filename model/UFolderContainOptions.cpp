// The folder destination container.
#include "model/UFolderContainOptions.h"

#include "app/URtl.h"
#include "model/UFileDestOptions.h"
#include "model/USessionObjectFactoryIntf.h"

namespace quarlen {

// The export options come from the factory by DestType. An unknown type is refused here, so the
// methods below can dereference ExportOptions.
void TFolderContainOptions::Init() {
  TDestSetContainOptions::Init();
  DestFolderOptions = NewModel<TDestFolderOptions>();
  ExportOptions = ModelObjectFactory().NewFileExportOptions(DestType);
  if (!ExportOptions) throw Exception("TFolderContainOptions: no export options for the type " + DestType);
}

// Loading reads the same section in the same order: folder options first, then export options.
void TFolderContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  DestFolderOptions->SaveToFile(fileName, section);
  ExportOptions->SaveToFile(fileName, section);
}

void TFolderContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  DestFolderOptions->LoadFromFile(fileName, section);
  ExportOptions->LoadFromFile(fileName, section);
}

bool TFolderContainOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TFolderContainOptions>(other);
  return DestFolderOptions->IsSame(*o.DestFolderOptions) && ExportOptions->IsSame(*o.ExportOptions);
}

// The folder's export options are copied first and the table name is set after, so the per-item
// source name is not overwritten by Assign.
void TFolderContainOptions::ConfigDestItem(TDestOptions& destOptions, const TReferableItems& items) {
  auto& dest = CheckedCast<TFileDestOptions>(destOptions);
  if (GetDestFolder().empty())
    throw Exception("No target folder is set (\"DestFolder\" is empty).");
  dest.SetDestFile(DestFileOf(items.DestItemName));
  dest.SetEncoding(GetEncoding());
  dest.ExportOptions->Assign(*ExportOptions);
  dest.ExportOptions->SetTableName(items.SourceItemName);
}

// For example, folder "/out", item "a" and default extension "csv" give "/out/" +
// SafeFileName("a") + ".csv".
std::string TFolderContainOptions::DestFileOf(const std::string& destItemName) const {
  return IncludeTrailingPathDelimiter(GetDestFolder()) + SafeFileName(destItemName) + "." +
         ExportOptions->GetDefaultFileExt();
}

}  // namespace quarlen
