// The files of a session file, from its keys.
#include "model/USessionFiles.h"

#include <fstream>
#include <iterator>

#include "app/UExceptions.h"
#include "app/UMemIniFile.h"
#include "app/URtl.h"
#include "model/UConvertSessionObjectFactory.h"
#include "model/UConvertTypeOptions.h"
#include "model/UDestSetContainOptions.h"
#include "model/UExcelDestSetContainOptions.h"
#include "model/UFileDestOptions.h"
#include "model/UFileExportOptions.h"
#include "model/UFileItemMapSourceColumnOptions.h"
#include "model/UFolderChoiceOptions.h"
#include "model/UTaskSession.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

// The keys of one session section, read as the models read theirs.
class TSessionKeys {
 public:
  TSessionKeys(const std::string& fileName, std::string section) : FIni(fileName), FSection(std::move(section)) {}
  // Trimmed, as every text key is read.
  std::string Text(const char* key) const { return FIni.ReadString(FSection, key, ""); }
  // The current key, or the older one when that is missing or empty.
  std::string TextOrOlder(const char* key, const char* olderKey) const {
    return ReadTextOrOlder(FIni, FSection, key, olderKey);
  }
  bool Bool(const char* key, bool defaultValue) const { return FIni.ReadBool(FSection, key, defaultValue); }
  // Control characters at the ends kept, as the address of a URL source is read.
  std::string AsWritten(const char* key) const { return FIni.ReadStringAsWritten(FSection, key, ""); }
  void Read(TFolderChoiceOptions& chooser) const { chooser.ReadKeys(FIni, FSection); }

 private:
  TMemIniFile FIni;
  std::string FSection;
};

bool FileTextHolds(const std::string& fileName, const std::string& text) {
  std::ifstream in(fileName, std::ios::binary);
  const std::string whole(std::istreambuf_iterator<char>(in), {});
  return whole.find(text) != std::string::npos;
}

// The extension of a folder target's files, as its export options give it from their keys.
std::string DefaultFileExt(TConvertSessionObjectFactory& factory, const std::string& destType,
                           const std::string& sessionFile, const std::string& section) {
  std::unique_ptr<TFileExportOptions> options;
  try {
    options = factory.NewFileExportOptions(RemoveSetSuffix(destType));
    if (options) options->LoadFromFile(sessionFile, section);
  } catch (const std::exception&) {
    // A key the options refuse: the keys read before it give the extension.
  }
  return options ? options->GetDefaultFileExt() : std::string();
}

}  // namespace

TSessionFiles SessionFilesOfKeys(TConvertSessionObjectFactory& factory, const std::string& sessionFile) {
  TSessionFiles files;
  std::unique_ptr<TConvertTypeOptions> types;
  std::string section;
  try {
    types = factory.ReadConvertTypeOptions(sessionFile);
    section = FindSessionSection(sessionFile, factory.GetSessionFileSetting(types->ConvertType).SectionName);
  } catch (const std::exception&) {
    return files;
  }
  if (section.empty()) return files;
  const TSessionKeys keys(sessionFile, section);
  const bool sourceSet = IsSetType(types->SourceType), destSet = IsSetType(types->DestType);
  TRunFileNames& run = files.Run;

  // Sources: one file, or the files of a folder that its mask takes.
  TFolderChoiceOptions chooser;
  bool sourceOptionsLoad = true;
  if (!sourceSet) {
    run.Sources.push_back(keys.TextOrOlder("SourceFile", "DataFile"));
  } else {
    keys.Read(chooser);
    if (!chooser.DataFolder.empty()) {
      TSourceFolder folder;
      folder.Folder = chooser.DataFolder;
      folder.Mask = chooser.Filter;
      folder.Recursive = chooser.Recursive;
      if (chooser.MoveFiles) folder.MoveToFolder = chooser.MoveToFolder;
      run.SourceFolders.push_back(std::move(folder));
    }
    // A folder into a folder saved before its per-item column selection existed reads no keys
    // of its source options, and so fetches no URL source.
    sourceOptionsLoad = !destSet || FileTextHolds(sessionFile, "MapColumns=");
  }
  // A URL source is fetched into its local file whenever the source options read their keys.
  if (sourceOptionsLoad && !keys.AsWritten("SourceUrl").empty()) {
    files.DownloadFile = keys.TextOrOlder("SourceFile", "DataFile");
    if (sourceSet) run.Sources.push_back(files.DownloadFile);
  }

  // Targets: one file.
  const bool excel = RemoveSetSuffix(types->DestType) == "Excel";
  if (!destSet || !sourceSet) {
    const std::string target = keys.TextOrOlder("DestFile", "DataFile");
    run.Targets.push_back(target.empty() ? target : ExpandDateMacros(target));
    return files;
  }
  // A folder into a folder: a file per item in the target folder, or the sheets of one workbook.
  const std::string folder = keys.TextOrOlder("DestFolder", "DataFolder");
  std::string oneFile, ext;
  if (excel && keys.Text("StoreType") != ExcelStoreOneFilePerItem) {
    oneFile = keys.TextOrOlder("DestFile", "DataFile");
    if (!oneFile.empty()) oneFile = ExpandDateMacros(oneFile);
  } else {
    files.OwnTargets = true;
    ext = excel ? ExcelFileTypeExt(keys.Text("FileType"))
                : DefaultFileExt(factory, types->DestType, sessionFile, section);
    if (folder.empty()) return files;  // each item is refused for it
  }
  // The items: every file of the folder, or the files the session lists. Each is written under
  // its item name (its name in the folder without the extension), made safe for a file name.
  TStringList items;
  if (!run.SourceFolders.empty())
    for (const std::string& file : run.SourceFolders.front().Files()) items.Add(chooser.ToRelativeName(file));
  if (!keys.Bool("IncludeAllSourceItems", true)) items = SplitDelimitedNames(keys.Text("SelectedFiles"));
  for (const std::string& item : items) {
    if (!files.OwnTargets) {
      run.Targets.push_back(oneFile);
      continue;
    }
    const std::string name = TDestSetContainOptions::SafeFileName(chooser.ItemNameOf(item));
    run.Targets.push_back(ExpandDateMacros(IncludeTrailingPathDelimiter(folder) + name + "." + ext));
  }
  return files;
}

void CheckTargetsBeforeDownload(const TSessionFiles& files, const std::string& downloadFile) {
  for (const std::string& target : files.Run.Targets) {
    if (const std::string problem = TargetIsSourceProblem(downloadFile, target); !problem.empty())
      throw Exception(problem);
    CheckTargetWritable(target);
  }
}

}  // namespace quarlen
