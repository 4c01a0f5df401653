/*
 * Keeps a map from page class name to a function that makes that page, fills it with this
 * program's pages and checks it against the format table. InstallWizardPages registers the pages,
 * then checks every non-empty page name of every format and throws a programming-error exception
 * for one without a maker, and only then installs MakeWizardPage as the factory's page maker.
 * MakeWizardPage looks the name up, calls the maker for a fresh page, and throws the same kind of
 * exception for an unknown name.
 */
#include "UWizardPages.h"

#include <map>

#include "UItemMapDlg.h"
#include "UOpenExcelDlg.h"
#include "UOpenFolderDlg.h"
#include "UOpenIniDlg.h"
#include "UOpenJsonDlg.h"
#include "UOpenRdfDlg.h"
#include "UOpenTxtDlg.h"
#include "UOpenUrlDlg.h"
#include "UOpenXmlDlg.h"
#include "UOutputDlg.h"
#include "USaveExcelDlg.h"
#include "USaveExcelSetDlg.h"
#include "USaveFileSetDlg.h"
#include "USaveHtmlDlg.h"
#include "USaveJsonSetDlg.h"
#include "USaveJsonDlg.h"
#include "USaveSqlDlg.h"
#include "USaveSqlSetDlg.h"
#include "USaveTxtDlg.h"
#include "USaveTxtSetDlg.h"
#include "USaveXmlDlg.h"
#include "USaveXmlSetDlg.h"
#include "USummaryDlg.h"
#include "app/UExceptions.h"
#include "model/UFormatTable.h"

namespace quarlen {

namespace {

// A function-local static is built on its first call, so registrations work whatever order static
// objects are initialised in.
std::map<std::string, TWizardDlgMaker>& Makers() {
  static std::map<std::string, TWizardDlgMaker> makers;
  return makers;
}

// Every page class by name; the format table names the pages of each format.
void RegisterBuiltPages() {
  // Each key must match the class name the format table uses exactly; each maker returns a new
  // page on every call.
  RegisterWizardPage("TSimpleSummaryDlg", [] { return std::make_unique<TSimpleSummaryDlg>(); });
  RegisterWizardPage("TPreviewSummaryDlg", [] { return std::make_unique<TPreviewSummaryDlg>(); });
  RegisterWizardPage("TItemMapDlg", [] { return std::make_unique<TItemMapDlg>(); });
  RegisterWizardPage("TOutputDlg", [] { return std::make_unique<TOutputDlg>(); });
  RegisterWizardPage("TOutputAllDlg", [] { return std::make_unique<TOutputAllDlg>(); });
  RegisterWizardPage("TOpenTxtDlg", [] { return std::make_unique<TOpenTxtDlg>(); });
  RegisterWizardPage("TOpenExcelDlg", [] { return std::make_unique<TOpenExcelDlg>(); });
  RegisterWizardPage("TOpenIniDlg", [] { return std::make_unique<TOpenIniDlg>(); });
  RegisterWizardPage("TOpenRdfDlg", [] { return std::make_unique<TOpenRdfDlg>(); });
  RegisterWizardPage("TOpenXmlDlg", [] { return std::make_unique<TOpenXmlDlg>(); });
  RegisterWizardPage("TOpenJsonDlg", [] { return std::make_unique<TOpenJsonDlg>(); });
  RegisterWizardPage("TOpenFolderDlg", [] { return std::make_unique<TOpenFolderDlg>(); });
  RegisterWizardPage("TOpenUrlDlg", [] { return std::make_unique<TOpenUrlDlg>(); });
  RegisterWizardPage("TSaveTxtDlg", [] { return std::make_unique<TSaveTxtDlg>(); });
  RegisterWizardPage("TSaveXmlDlg", [] { return std::make_unique<TSaveXmlDlg>(); });
  RegisterWizardPage("TSaveJsonDlg", [] { return std::make_unique<TSaveJsonDlg>(); });
  RegisterWizardPage("TSaveHtmlDlg", [] { return std::make_unique<TSaveHtmlDlg>(); });
  RegisterWizardPage("TSaveSqlDlg", [] { return std::make_unique<TSaveSqlDlg>(); });
  RegisterWizardPage("TSaveExcelDlg", [] { return std::make_unique<TSaveExcelDlg>(); });
  RegisterWizardPage("TSaveTxtSetDlg", [] { return std::make_unique<TSaveTxtSetDlg>(); });
  RegisterWizardPage("TSaveExcelSetDlg", [] { return std::make_unique<TSaveExcelSetDlg>(); });
  RegisterWizardPage("TSaveXmlSetDlg", [] { return std::make_unique<TSaveXmlSetDlg>(); });
  RegisterWizardPage("TSaveJsonSetDlg", [] { return std::make_unique<TSaveJsonSetDlg>(); });
  RegisterWizardPage("TSaveFileSetDlg", [] { return std::make_unique<TSaveFileSetDlg>(); });
  RegisterWizardPage("TSaveSqlSetDlg", [] { return std::make_unique<TSaveSqlSetDlg>(); });
}

}  // namespace

void RegisterWizardPage(const std::string& pageClass, TWizardDlgMaker maker) {
  // Registering a name again replaces the earlier maker without error.
  Makers()[pageClass] = std::move(maker);
}

std::unique_ptr<TWizardPage> MakeWizardPage(const std::string& pageClass) {
  auto found = Makers().find(pageClass);
  // Each call builds a new page owned by the caller; the unique_ptr to the page converts to one of
  // its TWizardPage base.
  if (found != Makers().end()) return found->second();
  throw Exception("Programming error: no wizard page is registered for the page class \"" + pageClass + "\".");
}

void InstallWizardPages() {
  // Registration must precede the check below, which reads the same map; a missing page throws
  // before the factory's maker is installed.
  RegisterBuiltPages();
  // A format whose page is missing would otherwise fail only when a user picks it.
  for (const TFormat& format : TFormatTable::Rows())
    for (const char* pageClass : {format.OpenPage, format.SavePage, format.SaveSetPage})
      if (*pageClass && !Makers().contains(pageClass))
        throw Exception("Programming error: no wizard page is registered for the page class \"" +
                        std::string(pageClass) + "\" of the format " + format.Type + ".");
  SetWizardPageMaker(MakeWizardPage);
}

}  // namespace quarlen
