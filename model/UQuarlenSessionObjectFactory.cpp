// Type names to classes, as the format table lists them.
#include "model/UQuarlenSessionObjectFactory.h"

#include "app/UAppServices.h"
#include "app/UExceptions.h"
#include "engine/UTableStruct.h"
#include "model/UConvertTypeOptions.h"
#include "model/UDestSetContainOptions.h"
#include "model/UFileDestDataViewer.h"
#include "model/UFileDestOptions.h"
#include "model/UFileExportOptions.h"
#include "model/UFileItemMapDestColumnOptions.h"
#include "model/UFileItemMapSourceColumnOptions.h"
#include "model/UFolderChoiceOptions.h"
#include "model/UFolderContainOptions.h"
#include "model/UFormatTable.h"
#include "model/USourceOptions.h"
#include "text/UDateFormatParser.h"
#include "text/UStrUtils.h"
#include "writers/UDBConvertObjectFactory.h"

namespace quarlen {

namespace {

// Prefixes the error messages raised for unknown types, so each one names this class and the
// method.
const char* const ClassPrefix = "TQuarlenSessionObjectFactory.";

// The page of the class; the pages shared by the delimited-text types are told the type.
std::unique_ptr<TWizardPage> NewFormatPage(const char* pageClass, const TFormat& format) {
  auto page = NewWizardPage(pageClass);
  if (format.DelimitedText) page->SetFileType(format.Type);
  return page;
}

}  // namespace

// Formats are registered after the base setup. Until then both registries are empty, and every
// NewSourceOptions or NewFileExportOptions call raises an error.
void TQuarlenSessionObjectFactory::Init() {
  TConvertSessionObjectFactory::Init();
  RegisterFormats();
}

// The only convert type: the ".qsn" extension is paired with "FileToFile".
void TQuarlenSessionObjectFactory::RegisterConvertTypes() { ConvertTypes.Add(".qsn=FileToFile"); }

void TQuarlenSessionObjectFactory::RegisterSessionFileSettings() {
  // The file-dialog filter and the default extension used for "FileToFile" session files.
  SessionFileSettings["FileToFile"] = TSessionFileSetting{"Quarlen Session (*.qsn)|*.qsn", "qsn", "Convert"};
}

// A row that is both a source and a target registers both makers; a later row with the same type
// replaces the earlier one's maker.
void TQuarlenSessionObjectFactory::RegisterFormats() {
  for (const TFormat& format : TFormatTable::Rows()) {
    if (format.IsSource()) RegisterSourceOptions(format.Type, format.NewSourceOptions);
    if (format.IsTarget()) RegisterFileExportOptions(format.Type, format.NewExportOptions);
  }
}

void TQuarlenSessionObjectFactory::RegisterSourceOptions(const std::string& type, TSourceOptionsMaker maker) {
  // Map assignment, so a repeated type replaces the earlier maker.
  FSourceOptionsMakers[type] = std::move(maker);
}

void TQuarlenSessionObjectFactory::RegisterFileExportOptions(const std::string& type,
                                                             TFileExportOptionsMaker maker) {
  FFileExportOptionsMakers[type] = std::move(maker);
}

// Every source set gets the folder page, filtered by the format's folder masks; the type must
// appear in the table as a source set.
std::unique_ptr<TWizardPage> TQuarlenSessionObjectFactory::NewSourceSetDlg(const TConvertTypeOptions& options) {
  const TFormat* format = TFormatTable::FindSourceSet(options.SourceType);
  if (!format) throw Exception(std::string(ClassPrefix) + "NewSourceSetDlg Error: " + options.AsText());
  auto page = NewWizardPage("TOpenFolderDlg");
  page->SetFileFilters(format->FolderMasks);
  return page;
}

std::unique_ptr<TWizardPage> TQuarlenSessionObjectFactory::NewDestSetDlg(const TConvertTypeOptions& options) {
  const TFormat* format = TFormatTable::FindTargetSet(options.DestType);
  if (!format) throw Exception(std::string(ClassPrefix) + "NewDestSetDlg Error: " + options.AsText());
  // Unlike the source-set page, the destination set uses the format's own save-set page.
  return NewFormatPage(format->SaveSetPage, *format);
}

std::unique_ptr<TWizardPage> TQuarlenSessionObjectFactory::NewOpenSourceDlg(const TConvertTypeOptions& options) {
  // The set suffix is removed so that set and single-item sessions find the same format row.
  const TFormat* format = TFormatTable::FindSource(RemoveSetSuffix(options.SourceType));
  if (!format) throw Exception(std::string(ClassPrefix) + "NewOpenSourceDlg Error: " + options.AsText());
  return NewFormatPage(format->OpenPage, *format);
}

std::unique_ptr<TWizardPage> TQuarlenSessionObjectFactory::NewSetTargetDlg(const TConvertTypeOptions& options) {
  const TFormat* format = TFormatTable::FindTarget(RemoveSetSuffix(options.DestType));
  if (!format) throw Exception(std::string(ClassPrefix) + "NewSetTargetDlg Error: " + options.AsText());
  return NewFormatPage(format->SavePage, *format);
}

// Three outcomes: a registered maker builds the model, a type the table lists but this build did
// not register gets "not supported", and any other type gets the class error.
std::unique_ptr<TSourceOptions> TQuarlenSessionObjectFactory::NewSourceOptions(const std::string& sourceType) {
  auto found = FSourceOptionsMakers.find(sourceType);
  if (found != FSourceOptionsMakers.end()) return found->second();
  if (TFormatTable::FindSource(sourceType))
    throw Exception("The source type " + sourceType + " is not supported in this build.");
  throw Exception(std::string(ClassPrefix) + "NewSourceOptions Error: " + sourceType);
}

std::unique_ptr<TSourceSetChoiceOptions> TQuarlenSessionObjectFactory::NewSourceSetChoiceOptions(
    const std::string& sourceType) {
  // Every listed source format gets a folder chooser, whatever the format.
  if (TFormatTable::FindSource(sourceType)) return NewModel<TFolderChoiceOptions>();
  throw Exception(std::string(ClassPrefix) + "NewSourceSetChoiceOptions Error: " + sourceType);
}

std::unique_ptr<TFileExportOptions> TQuarlenSessionObjectFactory::NewFileExportOptions(const std::string& destType) {
  auto found = FFileExportOptionsMakers.find(destType);
  if (found != FFileExportOptionsMakers.end()) return found->second();
  if (TFormatTable::FindTarget(destType))
    throw Exception("The target type " + destType + " is not supported in this build.");
  throw Exception(std::string(ClassPrefix) + "NewFileExportOptions Error: " + destType);
}

std::unique_ptr<TDestOptions> TQuarlenSessionObjectFactory::NewDestOptions(const std::string& destType) {
  // Each listed target type gets the file destination model, which is passed the type.
  if (TFormatTable::FindTarget(destType)) return NewModel<TFileDestOptions>(destType);
  throw Exception(std::string(ClassPrefix) + "NewDestOptions Error: " + destType);
}

std::unique_ptr<TDestSetContainOptions> TQuarlenSessionObjectFactory::NewDestSetContainOptions(
    const std::string& destType) {
  const TFormat* format = TFormatTable::FindTarget(destType);
  if (!format) throw Exception(std::string(ClassPrefix) + "NewDestSetContainOptions Error: " + destType);
  // The format's own container maker takes precedence; otherwise the files go into a folder
  // container.
  if (format->NewDestSetContainOptions) return format->NewDestSetContainOptions();
  return NewModel<TFolderContainOptions>(destType);
}

std::unique_ptr<TItemMapSourceColumnOptions> TQuarlenSessionObjectFactory::NewItemMapSourceColumnOptions(
    const std::string& sourceSetType) {
  // Only a type that is both a set type and a file set type gets the file column model.
  if (IsSetType(sourceSetType) && IsFileSetType(sourceSetType)) return NewModel<TFileItemMapSourceColumnOptions>();
  throw Exception(std::string(ClassPrefix) + "NewItemMapSourceColumnOptionsError SourceType: " + sourceSetType);
}

std::unique_ptr<TItemMapDestColumnOptions> TQuarlenSessionObjectFactory::NewItemMapDestColumnOptions(
    const std::string& destSetType) {
  if (TFormatTable::FindTargetSet(destSetType)) return NewModel<TFileItemMapDestColumnOptions>();
  throw Exception(std::string(ClassPrefix) + "NewItemMapDestColumnOptionsError DestType: " + destSetType);
}

std::unique_ptr<TDestDataViewer> TQuarlenSessionObjectFactory::NewDestDataViewer(const std::string& destType) {
  // The suffix is removed, so single-item and set target types both get the file viewer.
  if (TFormatTable::FindTarget(RemoveSetSuffix(destType))) return std::make_unique<TFileDestDataViewer>();
  throw Exception(std::string(ClassPrefix) + "NewDestDataViewer Error DestType: " + destType);
}

// Init runs before the factory is returned, so its registries are filled.
std::shared_ptr<TQuarlenSessionObjectFactory> NewQuarlenSessionObjectFactory() {
  auto factory = std::make_shared<TQuarlenSessionObjectFactory>();
  factory->Init();
  return factory;
}

void InstallSessionObjectFactory() {
  // The date-format parser hook is set once here. The installed service then builds a new, set-up
  // factory on each call.
  TTableStruct::CreateDateFormatParser = TDBConvertObjectFactory::CreateDateFormatParser;
  AppServices().NewSessionObjectFactory = []() -> std::shared_ptr<TConvertSessionObjectFactory> {
    return NewQuarlenSessionObjectFactory();
  };
}

}  // namespace quarlen
