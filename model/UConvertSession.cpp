// The convert session: its models, the session file, the per-item steps.
#include "model/UConvertSession.h"

#include <filesystem>

#include "app/UAppGlobals.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/ULogFileRule.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "app/UStringList.h"
#include "engine/UConvertItem.h"
#include "model/UConvertMiscOptions.h"
#include "model/UConvertRowsSelectOptions.h"
#include "model/UConvertSessionObjectFactory.h"
#include "model/UConvertTypeOptions.h"
#include "model/UDestSetOptions.h"
#include "model/UFileDestOptions.h"
#include "model/UFileSourceOptions.h"
#include "model/UItemMapOptions.h"
#include "model/UNItemDestSetOptions.h"
#include "model/UNItemSourceSetOptions.h"
#include "model/UNToNItemMapOptions.h"
#include "model/USourceSetOptions.h"
#include "text/UStrUtils.h"

namespace quarlen {

TConvertSession::TConvertSession(std::unique_ptr<TConvertTypeOptions> convertTypeOptions,
                                 TConvertSessionObjectFactory& factory)
    : Factory(factory), FPendingTypeOptions(std::move(convertTypeOptions)) {
  if (!FPendingTypeOptions) throw Exception("TConvertSession: no convert-type options.");
  ConvertTypeOptions = FPendingTypeOptions.get();
  RecentStore = SavedTaskStore;
}

TConvertSession::~TConvertSession() {
  // The item holds references into the models (and a row window over the source's reader).
  ConvertItem.reset();
  // The item map refers to both sets: free the models last to first.
  while (!Models.empty()) Models.pop_back();
}

void TConvertSession::Init() {
  const TConvertTypeOptions& options = *ConvertTypeOptions;
  auto sourceSet = Factory.NewSourceSetOptions(options);
  auto destSet = Factory.NewDestSetOptions(options);
  auto itemMap = Factory.NewItemMapOptions(options);
  auto rows = NewModel<TConvertRowsSelectOptions>();
  auto misc = NewModel<TConvertMiscOptions>();
  itemMap->SetSourceSetOptions(sourceSet.get());
  itemMap->SetDestSetOptions(destSet.get());
  SourceSetOptions = sourceSet.get();
  DestSetOptions = destSet.get();
  ItemMapOptions = itemMap.get();
  RowsSelectOptions = rows.get();
  MiscOptions = misc.get();
  Models.push_back(std::move(FPendingTypeOptions));
  Models.push_back(std::move(sourceSet));
  Models.push_back(std::move(destSet));
  Models.push_back(std::move(itemMap));
  Models.push_back(std::move(rows));
  Models.push_back(std::move(misc));
  ConvertItem = std::make_unique<TConvertItem>();
}

void TConvertSession::Save(const std::string& fileName) {
  // The models write beside the file, which is replaced only when all of them could: a
  // value the file cannot keep (a file name with a line break) leaves the older file, and
  // no half-written one, behind. Keys kept from an older file stay in the copy.
  const std::string scratch = fileName + ".saving";
  std::error_code error;
  std::filesystem::remove(scratch, error);
  if (FileExists(fileName)) std::filesystem::copy_file(fileName, scratch, error);
  try {
    if (error) throw EInOutError("Cannot create file \"" + scratch + "\". " + error.message());
    TIniLineBreakCheck lineBreaks;
    SaveModels(scratch);
  } catch (const std::exception& e) {
    std::filesystem::remove(scratch, error);
    throw Exception("Session not saved to " + fileName + ": " + e.what());
  }
  TTaskSession::Save(fileName);
  std::filesystem::rename(scratch, fileName, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(scratch, ignored);
    throw EInOutError("Cannot create file \"" + fileName + "\". " + error.message());
  }
}

void TConvertSession::SaveModels(const std::string& fileName) {
  if (SectionName.empty()) SectionName = "Convert";
  for (auto& model : Models) model->SaveToFile(fileName, SectionName);
}

void TConvertSession::Load(const std::string& fileName) {
  TTaskSession::Load(fileName);
  // A file of an older version has only its own section: its models are read from there,
  // while a later save writes the session's own section.
  std::string section = FindSessionSection(FileName, SectionName);
  if (SectionName.empty()) SectionName = section;
  const std::string sourceType = ConvertTypeOptions->SourceType, destType = ConvertTypeOptions->DestType;
  for (auto& model : Models) {
    model->LoadFromFile(FileName, section);
    model->Refresh();
  }
  // The models were made for the session's types. A file that names none, or only the older
  // placeholder target "SelectFile", keeps them, so that a save writes types that load again.
  ConvertTypeOptions->SourceType = sourceType;
  ConvertTypeOptions->DestType = destType;
  if (ConvertTypeOptions->ConvertType.empty())
    ConvertTypeOptions->ConvertType = Factory.GetConvertTypeByExt(ExtractFileExt(ExtractFileName(FileName)));
}

void TConvertSession::LoadTargets(const std::string& fileName) {
  FileName = fileName;
  const std::string section = FindSessionSection(FileName, SectionName);
  DestSetOptions->LoadFromFile(FileName, section);
  DestSetOptions->Refresh();
}

bool TConvertSession::IsSame(const TTaskSession& other) const {
  auto* session = dynamic_cast<const TConvertSession*>(&other);
  if (!session) throw Exception("Invalid class typecast");
  if (Models.size() != session->Models.size()) return false;
  for (size_t i = 0; i < Models.size(); ++i)
    if (!Models[i]->IsSame(*session->Models[i])) return false;
  return true;
}

bool TConvertSession::IsEmpty() const {
  if (!FileName.empty()) return false;
  return DestSetOptions->GetDesc().empty() || ItemMapOptions->GetItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::NewSameTypeSession() const {
  return Factory.NewConvertSession(ConvertTypeOptions->Clone());
}

namespace {
std::string DescriptionOf(const std::string& from, const std::string& to) { return "From : " + from + "\r\nTo : " + to; }
}  // namespace

std::string TConvertSession::GetDescription() const {
  return DescriptionOf(SourceSetOptions->GetItemDesc(), DestSetOptions->GetDesc());
}

std::string TConvertSession::GetShownDescription() const {
  return DescriptionOf(ControlCharsShown(SourceSetOptions->GetItemDesc()), ControlCharsShown(DestSetOptions->GetDesc()));
}

int32_t TConvertSession::ItemCount() { return ItemMapOptions->GetItemCount(); }

void TConvertSession::ConfigOne(int32_t index) {
  const uint64_t refreshes = SourceSetOptions->SourceOptions->GetRefreshCount();
  ItemMapOptions->SelectItem(index);
  // The item's preparation need not read the sample the selection has just read.
  ConvertItem->SourceRefreshed = SourceSetOptions->SourceOptions->GetRefreshCount() != refreshes;
  LogModels();
  ConvertItem->ManyItems = ItemCount() > 1;
  ConvertItem->ConvertTypeOptions = ConvertTypeOptions;
  ConvertItem->SourceOptions = SourceSetOptions->SourceOptions.get();
  ConvertItem->DestOptions = DestSetOptions->DestOptions.get();
  ConvertItem->RowsSelectOptions = RowsSelectOptions;
  ConvertItem->MiscOptions = MiscOptions;
  // The run log must not be written into the source. The session's own log file is compared
  // by its text; the run compares the log it writes by the file itself.
  auto* fileSource = dynamic_cast<TFileSourceOptions*>(SourceSetOptions->SourceOptions.get());
  if (fileSource && TLogFileRule(MiscOptions->LogFile, lmSameText).Is(fileSource->GetSourceDesc()))
    throw Exception("Log File can not set to Source Data File.");
}

bool TConvertSession::CanConvertOne() { return ConvertItem->CanConvert(); }

void TConvertSession::AfterConvertOne(int32_t index) { ItemMapOptions->AfterConvertItem(index); }

void TConvertSession::CloseOutput() { ConvertItem->CloseOutput(); }

void TConvertSession::LogModels() const {
  if (!LogDebugEnabled()) return;  // each item would build every model's description
  for (auto& model : Models) LogDebug(model->GetDebugDescription());
}

std::string TConvertSession::GetSourceType() { return ConvertTypeOptions->SourceType; }

std::string TConvertSession::GetLogFile() { return MiscOptions->LogFile; }

std::string TConvertSession::GetSourceDesc() { return SourceSetOptions->SourceOptions->GetSourceDesc(); }

std::string TConvertSession::GetSourceName() { return SourceSetOptions->SourceOptions->GetSourceName(); }

std::string TConvertSession::GetSourceFile() {
  auto* fileSource = dynamic_cast<TFileSourceOptions*>(SourceSetOptions->SourceOptions.get());
  return fileSource ? fileSource->GetSourceFile() : std::string();
}

std::vector<std::string> TConvertSession::GetSourceFiles() {
  auto* set = dynamic_cast<TNItemSourceSetOptions*>(SourceSetOptions);
  if (!set) return {GetSourceFile()};
  std::vector<std::string> files;
  for (const std::string& name : set->GetItemNames()) files.push_back(set->SetChooser->ToFullName(name));
  return files;
}

std::string TConvertSession::GetItemSourceFile(int32_t index) {
  auto* set = dynamic_cast<TNItemSourceSetOptions*>(SourceSetOptions);
  if (!set) return GetSourceFile();
  // A folder-to-folder session converts the files it selected, in their order.
  TStringList names;
  if (auto* map = dynamic_cast<TNToNItemMapOptions*>(ItemMapOptions)) map->GetSelectedSourceNames(names);
  else names.Assign(set->GetItemNames());
  if (index < 0 || index >= names.Count()) return std::string();
  return set->SetChooser->ToFullName(names[index]);
}

std::string TConvertSession::GetDestName() { return DestSetOptions->DestOptions->GetDestName(); }

std::string TConvertSession::GetDestFile() {
  auto* fileDest = dynamic_cast<TFileDestOptions*>(DestSetOptions->DestOptions.get());
  return fileDest && !fileDest->GetDestFile().empty() ? ExpandDateMacros(fileDest->GetDestFile()) : std::string();
}

std::vector<std::string> TConvertSession::GetDestFiles() {
  auto* map = dynamic_cast<TNToNItemMapOptions*>(ItemMapOptions);
  if (!map) return {GetDestFile()};
  std::vector<std::string> files = map->GetDestFiles();
  for (std::string& file : files) file = ExpandDateMacros(file);
  return files;
}

bool TConvertSession::ItemsHaveOwnTargets() {
  auto* set = dynamic_cast<TNItemDestSetOptions*>(DestSetOptions);
  return set && set->SetContainer && set->SetContainer->IsOneFilePerItem();
}

void TConvertSession::AfterConvertItems(const TStringList& succeeded) {
  SourceSetOptions->AfterConvertItems(succeeded);
}

}  // namespace quarlen
