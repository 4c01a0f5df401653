// File source options and the download of URL sources.
#include "model/UFileSourceOptions.h"

#include "app/UAppGlobals.h"
#include "app/ULog.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "app/UUrlDownload.h"
#include "engine/UFileReader.h"
#include "model/USourceDownload.h"
#include "text/UEncoding.h"

namespace quarlen {

std::string FileBaseName(const std::string& path) { return ChangeFileExt(ExtractFileName(path), ""); }

void TFileSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  TMemIniFile ini(fileName);
  ini.WriteString(section, "SourceFile", SourceFile);
  // A password never goes into the session file, which is plain text: the saved session's
  // download takes it from ~/.netrc.
  std::string savedUrl = UrlWithoutPassword(SourceUrl);
  if (savedUrl != SourceUrl)
    TLog::GlobalLogger()->Warn("The password of the source URL is not saved in the session; runs of the saved "
                               "session take it from ~/.netrc.");
  ini.WriteString(section, "SourceUrl", savedUrl);
  ini.UpdateFile();
}

void TFileSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  TMemIniFile ini(fileName);
  SetSourceFile(ini.ReadString(section, "SourceFile", ""));
  if (GetSourceFile().empty()) SetSourceFile(ini.ReadString(section, "DataFile", ""));
  // Control characters at the ends of the address are refused with the address, as one
  // inside it is, rather than trimmed away to fetch another.
  SourceUrl = ini.ReadStringAsWritten(section, "SourceUrl", "");
  if (!SourceUrl.empty() && (!GUIRunning || !FileExists(SourceFile))) DownloadSource();
}

bool TFileSourceOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TFileSourceOptions>(other);
  // Both the URL and the local file it is fetched into are saved, so both count. The current
  // file of a folder member is the item being converted, not a setting.
  if (UrlWithoutPassword(SourceUrl) != UrlWithoutPassword(o.SourceUrl)) return false;
  if (SetType == SetType1To1 && GetSourceFile() != o.GetSourceFile()) return false;
  return TSourceOptions::IsSame(other);
}

TFileReader& TFileSourceOptions::FileReader() const {
  auto* reader = dynamic_cast<TFileReader*>(DataReader.get());
  if (!reader) throw Exception(ClassName() + ": the source reader is not a file reader.");
  return *reader;
}

TDataReader* TFileSourceOptions::GetDataReader() {
  TDataReader* result = TSourceOptions::GetDataReader();
  FileReader().SetFileNameColumn(FileNameColumn);
  return result;
}

void TFileSourceOptions::ConfigDataReader() {
  FileReader().SetFileNameColumn(FileNameColumn);
  FileReader().SetFileNameWithoutExt(FileNameWithoutExt);
  SourceBaseName = FileBaseName(GetSourceFile());
  ItemName = SourceBaseName;
}

void TFileSourceOptions::PrepareTableStruct() {
  SelectAllColumns();
  TableStruct->SetColumnNames(GetSelectedColumnNames());
  TableStruct->ReadSourceSampleForFieldTypes(SampleRows);
}

void TFileSourceOptions::SetTableStructColumns() {
  TSourceOptions::SetTableStructColumns();
  // The sample holds every source column in source order; the structure only the selected
  // ones, so each is typed from the values of the source column the reader will give it
  // (the same choice GetDataReader makes). Writers need the types: a delimited-text target
  // writes numbers without quotes only for numeric columns.
  const bool all = IsAllColumnsSelected();
  const TStringList& names = TableStruct->ColumnNames;
  TSampleRows rows;
  rows.reserve(SampleRows.size());
  for (const TStringList& sample : SampleRows) {
    TStringList row;
    for (int i = 0; i < names.Count(); ++i) {
      const int column = all ? i : IndexOfColumn(names[i]);
      row.Add(column >= 0 && column < sample.Count() ? sample[column] : std::string());
    }
    rows.push_back(std::move(row));
  }
  TableStruct->ReadSourceSampleForFieldTypes(rows);
}

std::string TFileSourceOptions::GetSourceDesc() const { return SourceUrl.empty() ? SourceFile : SourceUrl; }

std::string TFileSourceOptions::GetSourceName() const { return ExtractFileName(GetSourceFile()); }

void TFileSourceOptions::SetSourceItem(const std::string& name) {
  SourceFile = name;
  SourceBaseName = FileBaseName(name);
  ItemName = SourceBaseName;
}

void TFileSourceOptions::SetValueByName(const std::string& name, const std::string& value) {
  if (LowerCase(name) == "url") SourceUrl = value;
}

std::string TFileSourceOptions::GetValueByName(const std::string& name) const {
  if (SameText(name, "url")) return SourceUrl;
  if (SameText(name, "datafile")) return SourceFile;
  return "";
}

std::string TFileSourceOptions::GetSourceFile() const { return SourceFile; }

void TFileSourceOptions::SetSourceFile(const std::string& name) { TFileSourceOptions::SetSourceItem(name); }

void TFileSourceOptions::DownloadSource() {
  CheckBeforeSourceDownload(SourceFile);
  TLogger* log = TLog::GetLogger("cmdline");
  log->Info("Start download");
  // The URL may carry a user name and password; the log shows them masked. Both names are
  // shown with their control characters, so that each stays one line.
  log->Info("From " + ShownUrl(SourceUrl));
  log->Info("To " + ControlCharsShown(SourceFile));
  std::string error;
  try {
    DownloadSourceFile(SourceUrl, SourceFile);
  } catch (const std::exception& e) {
    error = e.what();
  }
  log->Info("End download");
  if (!error.empty()) throw Exception("Download exception: " + error);
}

bool SameSourceEncoding(const std::string& a, const std::string& fileA, const std::string& b,
                        const std::string& fileB) {
  auto resolved = [](const std::string& setting, const std::string& file) {
    if (!IsAutoDetect(setting) || !FileExists(file)) return setting;
    std::string detected = DetectFileEncoding(file);
    return detected.empty() ? setting : detected;
  };
  return a == b || (IsAutoDetect(a) != IsAutoDetect(b) && resolved(a, fileA) == resolved(b, fileB));
}

}  // namespace quarlen
