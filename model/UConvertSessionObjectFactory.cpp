// Registries, session makers and the makers chosen by the shape of the conversion.
#include "model/UConvertSessionObjectFactory.h"

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/ULogConvertOutputer.h"
#include "model/U1ItemDestSetOptions.h"
#include "model/U1ItemSourceSetOptions.h"
#include "model/U1To1ItemMapOptions.h"
#include "model/UConvertSession.h"
#include "model/UConvertTypeOptions.h"
#include "model/UDestDataViewer.h"
#include "model/UFileExportOptions.h"
#include "model/UFormatTable.h"
#include "model/UNItemDestSetOptions.h"
#include "model/UNItemSourceSetOptions.h"
#include "model/UNTo1ItemMapOptions.h"
#include "model/UNToNItemMapOptions.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {
// The maker sits in a function-local static, so it exists on first use whatever order the
// program's files are initialised in. It starts empty, which NewWizardPage treats as no registered
// maker.
TWizardPageMaker& PageMaker() {
  static TWizardPageMaker maker;
  return maker;
}
}  // namespace

// Assigning an empty maker puts the registry back into its unregistered state, so later page
// requests raise again.
void SetWizardPageMaker(TWizardPageMaker maker) { PageMaker() = std::move(maker); }

// There are two separate failures: no maker at all, or a maker that returns null for a class it
// does not know. Both raise with the class name in the message.
std::unique_ptr<TWizardPage> NewWizardPage(const std::string& pageClass) {
  if (!PageMaker()) throw Exception("Wizard pages are not available in this program (" + pageClass + ").");
  std::unique_ptr<TWizardPage> page = PageMaker()(pageClass);
  if (!page) throw Exception("The wizard page " + pageClass + " is not available in this program.");
  return page;
}

// The destructor must not throw, so the raise from ModelObjectFactory when nothing is registered
// is swallowed here.
TConvertSessionObjectFactory::~TConvertSessionObjectFactory() {
  try {
    // Unregisters only when the registered factory is this object, so destroying a second factory
    // leaves another one's registration in place.
    if (&ModelObjectFactory() == static_cast<TModelObjectFactoryIntf*>(this)) SetModelObjectFactory(nullptr);
  } catch (const Exception&) {
    // none registered
  }
}

// Both registries are cleared before the hooks refill them, so calling Init again leaves no
// entries from an earlier call. This object becomes the models' factory only once the registries
// are filled.
void TConvertSessionObjectFactory::Init() {
  ConvertTypes.Clear();
  RegisterConvertTypes();
  SessionFileSettings.clear();
  RegisterSessionFileSettings();
  SetModelObjectFactory(this);
}

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& fileName) const {
  std::string ext = ExtractFileExt(ExtractFileName(fileName));
  if (ext.empty()) return false;
  // A linear scan over the "ext=type" entries that compares only the name part.
  for (int i = 0; i < ConvertTypes.Count(); ++i)
    if (ConvertTypes.Names(i) == ext) return true;
  return false;
}

// Load runs after NewConvertSession has already called Init, so every model exists before the file
// is read into it.
std::unique_ptr<TTaskSession> TConvertSessionObjectFactory::NewSession(const std::string& sessionFile) {
  std::unique_ptr<TConvertSession> session = NewConvertSession(ReadConvertTypeOptions(sessionFile));
  session->Load(sessionFile);
  return session;
}

std::string TConvertSessionObjectFactory::SharedTargetOfSession(const std::string& sessionFile) {
  try {
    std::unique_ptr<TConvertSession> session = NewConvertSession(ReadConvertTypeOptions(sessionFile));
    session->LoadTargets(sessionFile);
    if (session->ItemsHaveOwnTargets()) return "";
    return session->GetDestFile();
  } catch (const std::exception&) {
    return "";
  }
}

std::unique_ptr<TConvertTypeOptions> TConvertSessionObjectFactory::ReadConvertTypeOptions(
    const std::string& sessionFile) {
  // For "job.qsn" with ".qsn=FileToFile" registered, convertType is "FileToFile". An unregistered
  // extension gives "", and then an all-empty file setting for the section lookup.
  std::string convertType = GetConvertTypeByExt(ExtractFileExt(ExtractFileName(sessionFile)));
  // The convert type is read from the section the models are read from.
  std::string section = FindSessionSection(sessionFile, GetSessionFileSetting(convertType).SectionName);
  std::unique_ptr<TConvertTypeOptions> options;
  if (!section.empty()) {
    options = NewModel<TConvertTypeOptions>();
    options->LoadFromFile(sessionFile, section);
    // A section that names only one of the two types is treated as naming none, so the options
    // fall back to the extension's convert type.
    if (options->SourceType.empty() || options->DestType.empty()) options.reset();
  }
  if (!options) options = TConvertTypeOptions::CreateFromConvertType(convertType);
  // An older file names no convert type: its session is of the kind its extension stands for.
  if (options->ConvertType.empty()) options->ConvertType = convertType;
  // The legacy placeholders are replaced by the type named in the file's Unload section. The set
  // placeholder gets "Set" appended, so a legacy FileType of "Csv" becomes "TxtSet".
  if (options->DestType == "SelectFile")
    options->DestType = TConvertTypeOptions::ReadLegacyDestType(sessionFile);
  else if (options->DestType == "SelectFileSet")
    options->DestType = TConvertTypeOptions::ReadLegacyDestType(sessionFile) + "Set";
  return options;
}

std::unique_ptr<TSessionExecutor> TConvertSessionObjectFactory::NewSessionExecutor(const std::string&) {
  return std::make_unique<TConvertSessionExecutor>();
}

std::unique_ptr<TOutputer> TConvertSessionObjectFactory::NewOutputer(const std::string&, const std::string& logFile) {
  return std::make_unique<TLogConvertOutputer>(logFile);
}

std::unique_ptr<TFileExportOptions> TConvertSessionObjectFactory::NewFileExportOptions(const std::string&) {
  return nullptr;
}

// Returns a copy, so callers cannot change the registry through it.
TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(const std::string& convertType) const {
  auto found = SessionFileSettings.find(convertType);
  return found == SessionFileSettings.end() ? TSessionFileSetting() : found->second;
}

std::string TConvertSessionObjectFactory::GetConvertTypeByExt(const std::string& ext) const {
  // The empty check keeps a file without an extension from looking up an entry.
  return ext.empty() ? std::string() : ConvertTypes.Values(ext);
}

// Every source format of the table reads files.
bool TConvertSessionObjectFactory::IsFileSourceType(const std::string& type) {
  return TFormatTable::FindSource(type) != nullptr;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewConvertSession(
    std::unique_ptr<TConvertTypeOptions> options) {
  // The convert type is taken before the options are moved into the session. Null options give ""
  // here, and the session constructor then raises.
  std::string convertType = options ? options->ConvertType : std::string();
  auto session = std::make_unique<TConvertSession>(std::move(options), *this);
  session->Init();
  // The file setting is applied after Init, so it always follows a session whose six models exist.
  session->SetSessionFileSetting(GetSessionFileSetting(convertType));
  return session;
}

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(
    const TConvertTypeOptions& options) {
  // The shapes are tested 1-to-1 first. A set type is passed on with its set suffix removed,
  // together with the shape, so the set model learns both the element type and how items map.
  if (options.Is1To1()) return NewModel<T1ItemSourceSetOptions>(options.SourceType);
  if (options.IsNTo1()) return NewModel<TNItemSourceSetOptions>(RemoveSetSuffix(options.SourceType), SetTypeNTo1);
  if (options.IsNToN()) return NewModel<TNItemSourceSetOptions>(RemoveSetSuffix(options.SourceType), SetTypeNToN);
  // A single source with a set target matches none of the three shapes and ends here.
  throw Exception("TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: " + options.AsText());
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& options) {
  // N-to-1 writes one target, so it uses the same single-item target set as 1-to-1.
  if (options.Is1To1() || options.IsNTo1()) return NewModel<T1ItemDestSetOptions>(options.DestType);
  if (options.IsNToN()) return NewModel<TNItemDestSetOptions>(RemoveSetSuffix(options.DestType));
  throw Exception("TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: " + options.AsText());
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& options) {
  if (options.Is1To1()) return NewModel<T1To1ItemMapOptions>();
  if (options.IsNTo1()) return NewModel<TNTo1ItemMapOptions>();
  // Only the N-to-N map takes the options.
  if (options.IsNToN()) return NewModel<TNToNItemMapOptions>(options);
  throw Exception("TConvertSessionObjectFactory.NewItemMapOptions Error ConvertTypeOptions: " + options.AsText());
}

std::unique_ptr<TWizardPage> TConvertSessionObjectFactory::NewItemMapDlg() { return NewWizardPage("TItemMapDlg"); }

std::unique_ptr<TWizardPage> TConvertSessionObjectFactory::NewSummaryDlg(const TConvertTypeOptions& options) {
  // Only a "Table" target gets the preview summary page.
  return NewWizardPage(options.DestType == "Table" ? "TPreviewSummaryDlg" : "TSimpleSummaryDlg");
}

std::unique_ptr<TWizardPage> TConvertSessionObjectFactory::NewOutputDlg(const TConvertTypeOptions& options) {
  return NewWizardPage(options.Is1To1() ? "TOutputDlg" : "TOutputAllDlg");
}

}  // namespace quarlen
