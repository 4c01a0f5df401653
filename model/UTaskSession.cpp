// The session file: save with a ".bak" copy, load, recent list, modification test.
#include "model/UTaskSession.h"

#include <filesystem>

#include "app/ULog.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "model/UMRUListFileStore.h"

namespace quarlen {

TTaskSession::~TTaskSession() = default;

void TTaskSession::Save(const std::string& fileName) {
  FileName = fileName;
  // The backup is taken only when a file already exists under that name, so a first save makes no
  // ".bak".
  if (FileExists(FileName)) {
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing, which is what
    // lets the save go on after a failed copy.
    std::filesystem::copy_file(FileName, FileName + ".bak", std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) LogDebug("Cannot copy \"" + FileName + "\" to \"" + FileName + ".bak\": " + error.message());
  }
  AddToRecent();
}

void TTaskSession::Load(const std::string& fileName) {
  FileName = fileName;
  // Loading joins the recent list just as saving does.
  AddToRecent();
}

void TTaskSession::SetSessionFileSetting(const TSessionFileSetting& setting) {
  FileFilter = setting.FileFilter;
  DefaultExt = setting.DefaultExt;
  SectionName = setting.SectionName;
}

void TTaskSession::AddToRecent() {
  // Nothing happens without a store, and a name already in the list is not added twice.
  if (RecentStore && !RecentStore->Contains(FileName)) RecentStore->Add(FileName);
}

bool TTaskSession::IsModified() const {
  if (FileName.empty()) return true;
  try {
    // A fresh object of the same concrete type reads the file, so the comparison uses this
    // session's own IsSame override.
    std::unique_ptr<TTaskSession> saved = NewSameTypeSession();
    saved->SetRecentStore(nullptr);  // reading the file back is not a use of it
    saved->Load(FileName);
    return !saved->IsSame(*this);
  } catch (const std::exception& e) {
    LogDebug("Cannot read back session file \"" + FileName + "\": " + e.what());
    return true;
  }
}

std::string TTaskSession::GetCaption() const { return FileName.empty() ? GetDescription() : FileName; }

std::string FindSessionSection(const std::string& fileName, const std::string& preferred) {
  TMemIniFile ini(fileName);
  // The preferred name is tried only when one is given. The fixed list is then searched in order,
  // so a file with both "Load" and "Export" sections resolves to "Load".
  if (!preferred.empty() && ini.SectionExists(preferred)) return preferred;
  for (const char* section : {"Convert", "Load", "Unload", "Import", "Export"})
    if (ini.SectionExists(section)) return section;
  return "";
}

}  // namespace quarlen
