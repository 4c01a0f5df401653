// Type names to classes.
#include "model/UQuarlenSessionObjectFactory.h"

#include <initializer_list>

#include "app/UAppServices.h"
#include "app/UExceptions.h"
#include "engine/UTableStruct.h"
#include "model/UConvertTypeOptions.h"
#include "model/UExcelDestSetContainOptions.h"
#include "model/UExcelExportOptions.h"
#include "model/UExcelSourceOptions.h"
#include "model/UFileDestDataViewer.h"
#include "model/UFileDestOptions.h"
#include "model/UFileItemMapDestColumnOptions.h"
#include "model/UFileItemMapSourceColumnOptions.h"
#include "model/UFolderChoiceOptions.h"
#include "model/UFolderContainOptions.h"
#include "model/UHtmlExportOptions.h"
#include "model/UIniSourceOptions.h"
#include "model/UJsonExportOptions.h"
#include "model/UJsonSourceOptions.h"
#include "model/URdfSourceOptions.h"
#include "model/USqlExportOptions.h"
#include "model/UTxtExportOptions.h"
#include "model/UTxtSourceOptions.h"
#include "model/UXmlExportOptions.h"
#include "model/UXmlSourceOptions.h"
#include "text/UDateFormatParser.h"
#include "text/UStrUtils.h"
#include "writers/UDBConvertObjectFactory.h"

namespace quarlen {

namespace {

const char* const ClassPrefix = "TQuarlenSessionObjectFactory.";

bool IsOneOf(const std::string& type, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (type == name) return true;
  return false;
}

// The source and target types of the program, whether or not their format is in this build.
bool IsKnownSourceType(const std::string& type) {
  return IsOneOf(type, {"Txt", "Csv", "Tsv", "Excel", "Json", "Xml", "Ini", "Rdf"});
}
bool IsKnownTargetType(const std::string& type) {
  return IsOneOf(type, {"Excel", "Json", "Xml", "Html", "Sql", "Txt", "Csv", "Tsv"});
}

}  // namespace

void TQuarlenSessionObjectFactory::Init() {
  TConvertSessionObjectFactory::Init();
  RegisterFormats();
}

void TQuarlenSessionObjectFactory::RegisterConvertTypes() { ConvertTypes.Add(".qsn=FileToFile"); }

void TQuarlenSessionObjectFactory::RegisterSessionFileSettings() {
  SessionFileSettings["FileToFile"] = TSessionFileSetting{"Quarlen Session (*.qsn)|*.qsn", "qsn", "Convert"};
}

void TQuarlenSessionObjectFactory::RegisterFormats() {
  for (const char* type : {"Txt", "Csv", "Tsv"}) {
    RegisterSourceOptions(type, [] { return NewModel<TTxtSourceOptions>(); });
    RegisterFileExportOptions(type, [] { return NewModel<TTxtExportOptions>(); });
  }
  RegisterSourceOptions("Excel", [] { return NewModel<TExcelSourceOptions>(); });
  RegisterFileExportOptions("Excel", [] { return NewModel<TExcelExportOptions>(); });
  RegisterFileExportOptions("Sql", [] { return NewModel<TSqlExportOptions>(); });
  RegisterFileExportOptions("Json", [] { return NewModel<TJsonExportOptions>(); });
  RegisterFileExportOptions("Xml", [] { return NewModel<TXmlExportOptions>(); });
  RegisterFileExportOptions("Html", [] { return NewModel<THtmlExportOptions>(); });
  RegisterSourceOptions("Xml", [] { return NewModel<TXmlSourceOptions>(); });
  RegisterSourceOptions("Ini", [] { return NewModel<TIniSourceOptions>(); });
  RegisterSourceOptions("Json", [] { return NewModel<TJsonSourceOptions>(); });
  RegisterSourceOptions("Rdf", [] { return NewModel<TRdfSourceOptions>(); });
}

void TQuarlenSessionObjectFactory::RegisterSourceOptions(const std::string& type, TSourceOptionsMaker maker) {
  FSourceOptionsMakers[type] = std::move(maker);
}

void TQuarlenSessionObjectFactory::RegisterFileExportOptions(const std::string& type,
                                                             TFileExportOptionsMaker maker) {
  FFileExportOptionsMakers[type] = std::move(maker);
}

std::unique_ptr<TWizardPage> TQuarlenSessionObjectFactory::NewSourceSetDlg(const TConvertTypeOptions& options) {
  static const std::map<std::string, std::string> masks = {
      {"TxtSet", "*.txt;*.dat;*.*"},
      {"CsvSet", "*.csv;*.*"},
      {"TsvSet", "*.tsv;*.*"},
      {"ExcelSet", "*.xls;*.xlsx;*.xlsb;*.xlsm;*.*"},
      {"XmlSet", "*.xml;*.*"},
      {"JsonSet", "*.json;*.jsonld;*.dat;*.*"},
      {"IniSet", "*.ini;*.cfg;*.conf;*.txt;*.properties;*.*"},
      {"RdfSet", "*.ttl;*.nt;*.ntriples;*.rdf;*.*"},
  };
  auto found = masks.find(options.SourceType);
  if (found == masks.end())
    throw Exception(std::string(ClassPrefix) + "NewSourceSetDlg Error: " + options.AsText());
  auto page = NewWizardPage("TOpenFolderDlg");
  page->SetFileFilters(found->second);
  return page;
}

std::unique_ptr<TWizardPage> TQuarlenSessionObjectFactory::NewDestSetDlg(const TConvertTypeOptions& options) {
  const std::string& type = options.DestType;
  if (type == "ExcelSet") return NewWizardPage("TSaveExcelSetDlg");
  if (type == "JsonSet") return NewWizardPage("TSaveJsonSetDlg");
  if (type == "XmlSet") return NewWizardPage("TSaveXmlSetDlg");
  if (type == "HtmlSet") return NewWizardPage("TSaveFileSetDlg");
  if (type == "SqlSet") return NewWizardPage("TSaveSqlSetDlg");
  if (IsOneOf(type, {"TxtSet", "TsvSet", "CsvSet"})) {
    auto page = NewWizardPage("TSaveTxtSetDlg");
    page->SetFileType(RemoveSetSuffix(type));
    return page;
  }
  throw Exception(std::string(ClassPrefix) + "NewDestSetDlg Error: " + options.AsText());
}

std::unique_ptr<TWizardPage> TQuarlenSessionObjectFactory::NewOpenSourceDlg(const TConvertTypeOptions& options) {
  std::string type = RemoveSetSuffix(options.SourceType);
  if (IsOneOf(type, {"Txt", "Csv", "Tsv"})) {
    auto page = NewWizardPage("TOpenTxtDlg");
    page->SetFileType(type);
    return page;
  }
  if (type == "Excel") return NewWizardPage("TOpenExcelDlg");
  if (type == "Xml") return NewWizardPage("TOpenXmlDlg");
  if (type == "Json") return NewWizardPage("TOpenJsonDlg");
  if (type == "Ini") return NewWizardPage("TOpenIniDlg");
  if (type == "Rdf") return NewWizardPage("TOpenRdfDlg");
  throw Exception(std::string(ClassPrefix) + "NewOpenSourceDlg Error: " + options.AsText());
}

std::unique_ptr<TWizardPage> TQuarlenSessionObjectFactory::NewSetTargetDlg(const TConvertTypeOptions& options) {
  std::string type = RemoveSetSuffix(options.DestType);
  if (type == "Excel") return NewWizardPage("TSaveExcelDlg");
  if (type == "Json") return NewWizardPage("TSaveJsonDlg");
  if (type == "Xml") return NewWizardPage("TSaveXmlDlg");
  if (type == "Html") return NewWizardPage("TSaveHtmlDlg");
  if (type == "Sql") return NewWizardPage("TSaveSqlDlg");
  if (IsOneOf(type, {"Txt", "Tsv", "Csv"})) {
    auto page = NewWizardPage("TSaveTxtDlg");
    page->SetFileType(type);
    return page;
  }
  throw Exception(std::string(ClassPrefix) + "NewSetTargetDlg Error: " + options.AsText());
}

std::unique_ptr<TSourceOptions> TQuarlenSessionObjectFactory::NewSourceOptions(const std::string& sourceType) {
  auto found = FSourceOptionsMakers.find(sourceType);
  if (found != FSourceOptionsMakers.end()) return found->second();
  if (IsKnownSourceType(sourceType))
    throw Exception("The source type " + sourceType + " is not supported in this build.");
  throw Exception(std::string(ClassPrefix) + "NewSourceOptions Error: " + sourceType);
}

std::unique_ptr<TSourceSetChoiceOptions> TQuarlenSessionObjectFactory::NewSourceSetChoiceOptions(
    const std::string& sourceType) {
  if (IsKnownSourceType(sourceType)) return NewModel<TFolderChoiceOptions>();
  throw Exception(std::string(ClassPrefix) + "NewSourceSetChoiceOptions Error: " + sourceType);
}

std::unique_ptr<TFileExportOptions> TQuarlenSessionObjectFactory::NewFileExportOptions(const std::string& destType) {
  auto found = FFileExportOptionsMakers.find(destType);
  if (found != FFileExportOptionsMakers.end()) return found->second();
  if (IsKnownTargetType(destType))
    throw Exception("The target type " + destType + " is not supported in this build.");
  throw Exception(std::string(ClassPrefix) + "NewFileExportOptions Error: " + destType);
}

std::unique_ptr<TDestOptions> TQuarlenSessionObjectFactory::NewDestOptions(const std::string& destType) {
  if (IsKnownTargetType(destType)) return NewModel<TFileDestOptions>(destType);
  throw Exception(std::string(ClassPrefix) + "NewDestOptions Error: " + destType);
}

std::unique_ptr<TDestSetContainOptions> TQuarlenSessionObjectFactory::NewDestSetContainOptions(
    const std::string& destType) {
  if (destType == "Excel") return NewModel<TExcelDestSetContainOptions>();
  if (IsOneOf(destType, {"Txt", "Tsv", "Csv", "Json", "Xml", "Html", "Sql"}))
    return NewModel<TFolderContainOptions>(destType);
  throw Exception(std::string(ClassPrefix) + "NewDestSetContainOptions Error: " + destType);
}

std::unique_ptr<TItemMapSourceColumnOptions> TQuarlenSessionObjectFactory::NewItemMapSourceColumnOptions(
    const std::string& sourceSetType) {
  if (IsSetType(sourceSetType) && IsFileSetType(sourceSetType)) return NewModel<TFileItemMapSourceColumnOptions>();
  throw Exception(std::string(ClassPrefix) + "NewItemMapSourceColumnOptionsError SourceType: " + sourceSetType);
}

std::unique_ptr<TItemMapDestColumnOptions> TQuarlenSessionObjectFactory::NewItemMapDestColumnOptions(
    const std::string& destSetType) {
  if (IsOneOf(destSetType, {"ExcelSet", "JsonSet", "XmlSet", "HtmlSet", "SqlSet", "TxtSet", "TsvSet", "CsvSet"}))
    return NewModel<TFileItemMapDestColumnOptions>();
  throw Exception(std::string(ClassPrefix) + "NewItemMapDestColumnOptionsError DestType: " + destSetType);
}

std::unique_ptr<TDestDataViewer> TQuarlenSessionObjectFactory::NewDestDataViewer(const std::string& destType) {
  if (IsKnownTargetType(RemoveSetSuffix(destType))) return std::make_unique<TFileDestDataViewer>();
  throw Exception(std::string(ClassPrefix) + "NewDestDataViewer Error DestType: " + destType);
}

std::shared_ptr<TQuarlenSessionObjectFactory> NewQuarlenSessionObjectFactory() {
  auto factory = std::make_shared<TQuarlenSessionObjectFactory>();
  factory->Init();
  return factory;
}

void InstallSessionObjectFactory() {
  TTableStruct::CreateDateFormatParser = TDBConvertObjectFactory::CreateDateFormatParser;
  AppServices().NewSessionObjectFactory = []() -> std::shared_ptr<TConvertSessionObjectFactory> {
    return NewQuarlenSessionObjectFactory();
  };
}

}  // namespace quarlen
