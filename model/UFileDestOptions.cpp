// The file destination options.
#include "model/UFileDestOptions.h"

#include <cerrno>
#include <cstring>

#include "app/UAtomicFileWriter.h"
#include "app/UExceptions.h"
#include "app/UMemIniFile.h"
#include "app/USameFileTest.h"
#include "app/URtl.h"
#include "engine/UFileWriter.h"
#include "engine/UFilterDataReader.h"
#include "model/UFileSourceOptions.h"
#include "model/USessionObjectFactoryIntf.h"
#include "text/UDateFormatMatcher.h"
#include "text/UStrUtils.h"
#include "text/UTextFile.h"

namespace quarlen {

// Base-class members are destroyed after ExportOptions, so the matcher is dropped here while the
// table structure it points at still exists. DataWriter is cleared along with the writer it points
// into.
TFileDestOptions::~TFileDestOptions() {
  if (ExportOptions) ExportOptions->FreeDataWriter();
  DataWriter = nullptr;
  DateFormatMatcher.reset();  // it looks at the export options' table structure
}

// The export options are made for DestType and raise when the factory knows no such type. The
// matcher must follow them, since it is built over their table structure.
void TFileDestOptions::Init() {
  TDestOptions::Init();
  DestFileOptions = NewModel<TDestFileOptions>();
  ExportOptions = ModelObjectFactory().NewFileExportOptions(DestType);
  if (!ExportOptions) throw Exception("TFileDestOptions: no export options for the type " + DestType);
  DateFormatMatcher = ExportOptions->CreateDateFormatMatcher();
}

// For the column "Born" with the date format "yyyy-mm-dd" and no null-if text, the entry is
// "Born;;yyyy-mm-dd;". The second part is always empty.
std::string FormatFieldsText(const TDestOptions& dest) {
  TStringList entries;
  for (auto& name : dest.DestNames)
    entries.Add(name + ";;" + dest.DestDateFormats.Values(name, dest.DestNames) + ";" + dest.DestNullIfs.Values(name, dest.DestNames));
  return entries.Join("|");
}

// Each part writes its own keys into the same file and section.
void TFileDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  DestFileOptions->SaveToFile(fileName, section);
  ExportOptions->SaveToFile(fileName, section);
  SaveFieldsKey(*this, fileName, section);
}

void SaveFieldsKey(const TDestOptions& dest, const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  ini.WriteString(section, "Fields", FormatFieldsText(dest));
  ini.UpdateFile();
}

void LoadFieldsKey(TDestOptions& dest, const std::string& fileName, const std::string& section) {
  TMemIniFile ini(fileName);
  std::string fields = ini.ReadString(section, "Fields", "");
  if (fields.empty()) return;
  // The separator is chosen from the text itself, with ";" as the suggestion. The second part is
  // skipped on reading, and the numeric flag always loads as false.
  std::string separator = ChooseFieldsSeparator(";", fields);
  TStringList entries, parts;
  SplitString(fields, "|", entries);
  for (auto& entry : entries) {
    SplitString(entry, separator, parts);
    if (parts.Count() < 4) throw Exception("TFileDestOptions.LoadFromFile, Parse Fields Error.");
    dest.AddLoadedDestItem(TDestItemInfo{parts[0], parts[2], parts[3], false});
  }
}

// DestFile is copied into the export options before they load, so their own loading already sees
// the target name.
void TFileDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  DestFileOptions->LoadFromFile(fileName, section);
  ExportOptions->DestFile = DestFileOptions->DestFile;
  ExportOptions->LoadFromFile(fileName, section);
  LoadFieldsKey(*this, fileName, section);
}

bool TFileDestOptions::IsSame(const TDataConvertModel& other) const {
  auto& o = CheckedCast<TFileDestOptions>(other);
  return DestFileOptions->IsSame(*o.DestFileOptions) && ExportOptions->IsSame(*o.ExportOptions) &&
         TDestOptions::IsSame(other);
}

// DataWriter only points at the export options' writer, so it is cleared together with that
// writer.
void TFileDestOptions::FreeDataWriter() {
  ExportOptions->FreeDataWriter();
  DataWriter = nullptr;
}

void TFileDestOptions::CheckDestWritable() { CheckTargetWritable(GetDestFile()); }

// The target is refused for the first problem found, in this order: an empty name, a bad name, a
// file that cannot be written, and a file that cannot be replaced.
void CheckTargetWritable(const std::string& destFile) {
  // Without a name the run would make its lock file in the working folder, and keep it there.
  if (Trim(destFile).empty()) throw EWriteError("No target file is set (\"DestFile\" is empty).");
  // Refused before anything is made for it: the folders of such a name would stay behind.
  if (const std::string problem = TargetNameProblem(destFile); !problem.empty())
    throw EWriteError("Cannot write \"" + destFile + "\": " + problem + ".");
  // An empty problem means the file may be written. The replace test then runs on the
  // date-expanded name.
  const std::string problem = FileWriteProblem(destFile);
  if (problem.empty()) {
    // A file this user may write and yet not replace: found before the run makes anything beside
    // it, which it could not remove again either. A loop of links is the writer's to name.
    std::string replacing;
    // An Exception from the replace test is dropped, and the target passes this check.
    try {
      replacing = ReplaceProblem(ExpandDateMacros(destFile));
    } catch (const Exception&) {
    }
    if (!replacing.empty()) throw EWriteError("Cannot write \"" + destFile + "\": " + replacing + ".");
    return;
  }
  // Another program holding the file is the one case the old message describes.
  if (problem == std::strerror(ETXTBSY) || problem == std::strerror(EBUSY))
    throw EWriteError("Cannot write \"" + destFile + "\" now, it maybe opened in other programs.");
  // Any other write problem is reported with its own text.
  throw EWriteError("Cannot write \"" + destFile + "\": " + problem + ".");
}

// The old DataWriter pointer is cleared before CreateDataWriter replaces the writer it pointed
// into. The new writer is exposed only after it has been given its name, encoding and columns and
// has been configured.
void TFileDestOptions::PrepareDataWriter() {
  ExportOptions->DestFile = GetDestFile();
  DataWriter = nullptr;
  ExportOptions->CreateDataWriter();
  auto* writer = dynamic_cast<TFileWriter*>(ExportOptions->DataWriter.get());
  if (!writer) throw Exception(ExportOptions->ClassName() + " made no file writer.");
  writer->SetFileName(GetDestFile());
  writer->SetEncoding(GetEncoding());
  ExportOptions->SetDestItems(DestNames, DestDateFormats, DestNullIfs, DestNumericNames);
  ExportOptions->ItemOfSet = ItemOfSet;
  ExportOptions->ConfigDataWriter();
  DataWriter = ExportOptions->DataWriter.get();
}

void TFileDestOptions::AdjustForNTo1(const TStringList& sourceColumnNames) {
  TStringList names(sourceColumnNames);  // the argument may be DestNames itself
  DestNames.Assign(names);
  // The export options receive the local copy, which lives only for this call.
  ExportOptions->AdjustForNTo1(names, FirstItem);
}

// Under the reset type, each source's columns replace the target's.
bool TFileDestOptions::TakesEachSourcesColumns() const {
  return ExportOptions->GetNTo1AdjustType() == NTo1AdjustTypeReset;
}

// For example, "File: out.csv " followed by the format's description. An empty description leaves
// a trailing space.
std::string TFileDestOptions::GetDestDesc() const {
  return "File: " + GetDestFile() + " " + ExportOptions->GetExportDesc();
}

std::string TFileDestOptions::GetDestName() const { return ExtractFileName(GetDestFile()); }

std::string TargetIsSourceProblem(const std::string& sourceFile, const std::string& targetFile) {
  // An empty name on either side means there is no refusal.
  if (sourceFile.empty() || targetFile.empty() || !TSameFileTest(sourceFile).Matches(targetFile)) return std::string();
  return "The target file \"" + targetFile + "\" is the source file \"" + sourceFile +
         "\"; choose another target file.";
}

void CheckTargetIsNotSource(const TSourceOptions& source, const TDestOptions& dest) {
  auto* fileSource = dynamic_cast<const TFileSourceOptions*>(&source);
  auto* fileDest = dynamic_cast<const TFileDestOptions*>(&dest);
  // Only a file source paired with a file target is compared. The source name is used as written,
  // while the target name is date-expanded.
  if (!fileSource || !fileDest) return;
  // The name the writer opens.
  const std::string problem =
      TargetIsSourceProblem(fileSource->GetSourceFile(), ExpandDateMacros(fileDest->GetDestFile()));
  if (!problem.empty()) throw Exception(problem);
}

}  // namespace quarlen
