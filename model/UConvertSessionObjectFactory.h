// The session object factory of convert sessions: the registries of session-file extensions
// and settings, the session makers, the set and item-map makers chosen by the shape of the
// conversion (1-to-1, N-to-1, N-to-N), and the declarations of the format-dependent makers
// (option models, wizard pages, target viewers) that the program's factory fills in.
//
// Wizard pages belong to the desktop program. The factory asks for them by page class name
// through a page maker that the desktop program registers, so the core and the batch program
// never link the user-interface toolkit; without a maker asking for a page raises.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/UStringList.h"
#include "model/UDestDataViewer.h"
#include "model/USessionFileSetting.h"
#include "model/USessionObjectFactory.h"
#include "model/USessionObjectFactoryIntf.h"

namespace quarlen {

class TConvertSession;
class TConvertTypeOptions;
class TDestSetOptions;
class TItemMapOptions;
class TSourceSetOptions;

// A wizard page as the factory sees it; the desktop program's pages implement it. The two
// set-up calls are made only on the page classes that have them (see the page makers).
class TWizardPage {
 public:
  virtual ~TWizardPage() = default;
  // TOpenFolderDlg: the file-mask list, masks separated by ";".
  virtual void SetFileFilters(const std::string& maskList) { (void)maskList; }
  // The pages of delimited text (TOpenTxtDlg, TSaveTxtDlg, TSaveTxtSetDlg): "Txt", "Csv", "Tsv".
  virtual void SetFileType(const std::string& fileType) { (void)fileType; }
};

// Makes the page of the named class ("TOpenTxtDlg") without showing it.
using TWizardPageMaker = std::function<std::unique_ptr<TWizardPage>(const std::string& pageClass)>;
// Registered by the desktop program; an empty maker unregisters.
void SetWizardPageMaker(TWizardPageMaker maker);
// Raises Exception when no maker is registered (the batch program) or it made no page.
std::unique_ptr<TWizardPage> NewWizardPage(const std::string& pageClass);

class TConvertSessionObjectFactory : public TSessionObjectFactory, public TModelObjectFactoryIntf {
 public:
  TConvertSessionObjectFactory() = default;
  TConvertSessionObjectFactory(const TConvertSessionObjectFactory&) = delete;
  TConvertSessionObjectFactory& operator=(const TConvertSessionObjectFactory&) = delete;
  // Unregisters itself as the models' factory.
  ~TConvertSessionObjectFactory() override;
  // Second phase, right after construction: fills both registries through the overridable
  // Register... hooks and registers this object as the factory the option models use.
  virtual void Init();

  TStringList ConvertTypes;  // ".qsn=FileToFile": extension (with its point) = convert type
  std::map<std::string, TSessionFileSetting> SessionFileSettings;  // by convert type

  // True when the extension of the file name (never of a folder) equals a registered one
  // exactly, letter case counting.
  bool IsSessionFile(const std::string& fileName) const override;
  // Reads the convert type from the file's session section (or takes the one registered for
  // the extension), makes the session for it and loads the file.
  std::unique_ptr<TTaskSession> NewSession(const std::string& sessionFile) override;
  // The convert type of a session file, read as NewSession reads it (the wizard opens a
  // session file with these options).
  std::unique_ptr<TConvertTypeOptions> ReadConvertTypeOptions(const std::string& sessionFile);
  std::unique_ptr<TSessionExecutor> NewSessionExecutor(const std::string& sessionFile) override;
  std::unique_ptr<TOutputer> NewOutputer(const std::string& sessionFile, const std::string& logFile) override;

  virtual void RegisterConvertTypes() = 0;
  virtual void RegisterSessionFileSettings() = 0;
  // Wizard pages for the convert-type options.
  virtual std::unique_ptr<TWizardPage> NewSourceSetDlg(const TConvertTypeOptions& options) = 0;
  virtual std::unique_ptr<TWizardPage> NewDestSetDlg(const TConvertTypeOptions& options) = 0;
  virtual std::unique_ptr<TWizardPage> NewOpenSourceDlg(const TConvertTypeOptions& options) = 0;
  virtual std::unique_ptr<TWizardPage> NewSetTargetDlg(const TConvertTypeOptions& options) = 0;
  // Of the option makers only this one has a body here: no export options for any type.
  std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string& destType) override;
  virtual std::unique_ptr<TDestDataViewer> NewDestDataViewer(const std::string& destType) = 0;

  // An all-empty setting when none is registered for the convert type.
  TSessionFileSetting GetSessionFileSetting(const std::string& convertType) const;
  // The convert type registered for the extension (with its point; letter case ignored);
  // empty when none.
  std::string GetConvertTypeByExt(const std::string& ext) const;
  static bool IsFileSourceType(const std::string& type);
  // A new session for the options (made with its models), with the file setting of its type.
  std::unique_ptr<TConvertSession> NewConvertSession(std::unique_ptr<TConvertTypeOptions> options);
  // The one target a session file names when its items share it (one file, or a folder into
  // one file), read from its target options alone; empty when its items have targets of their
  // own or its target options can not be read either.
  std::string SharedTargetOfSession(const std::string& sessionFile);
  std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options);
  std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options);
  std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options);
  std::unique_ptr<TWizardPage> NewItemMapDlg();
  std::unique_ptr<TWizardPage> NewSummaryDlg(const TConvertTypeOptions& options);
  std::unique_ptr<TWizardPage> NewOutputDlg(const TConvertTypeOptions& options);
};

}  // namespace quarlen
