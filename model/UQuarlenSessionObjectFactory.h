// The program's session object factory: the one place that maps the type names of sources,
// targets and sets to option models, wizard pages and target viewers.
//
// What it maps comes from the format table (model/UFormatTable.h). The option models of a
// format are registered by type name (RegisterSourceOptions, RegisterFileExportOptions) when
// the factory is set up; a type that the table lists but whose format is not registered in
// this build raises a clear "not supported" error, and an unknown type the factory's own
// error naming the method and the type.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "model/UConvertSessionObjectFactory.h"

namespace quarlen {

class TQuarlenSessionObjectFactory : public TConvertSessionObjectFactory {
 public:
  using TSourceOptionsMaker = std::function<std::unique_ptr<TSourceOptions>()>;
  using TFileExportOptionsMaker = std::function<std::unique_ptr<TFileExportOptions>()>;

  // The registries and the option models of the formats of this build.
  void Init() override;

  void RegisterConvertTypes() override;
  void RegisterSessionFileSettings() override;
  // Registers the option models of every row of the format table; called by Init.
  virtual void RegisterFormats();
  // `type` without "Set"; a later registration of a type replaces the earlier one.
  void RegisterSourceOptions(const std::string& type, TSourceOptionsMaker maker);
  void RegisterFileExportOptions(const std::string& type, TFileExportOptionsMaker maker);

  std::unique_ptr<TWizardPage> NewSourceSetDlg(const TConvertTypeOptions& options) override;
  std::unique_ptr<TWizardPage> NewDestSetDlg(const TConvertTypeOptions& options) override;
  std::unique_ptr<TWizardPage> NewOpenSourceDlg(const TConvertTypeOptions& options) override;
  std::unique_ptr<TWizardPage> NewSetTargetDlg(const TConvertTypeOptions& options) override;

  std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& sourceType) override;
  std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(const std::string& sourceType) override;
  std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string& destType) override;
  std::unique_ptr<TDestOptions> NewDestOptions(const std::string& destType) override;
  std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(const std::string& destType) override;
  std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(const std::string& sourceSetType) override;
  std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(const std::string& destSetType) override;
  std::unique_ptr<TDestDataViewer> NewDestDataViewer(const std::string& destType) override;

 private:
  std::map<std::string, TSourceOptionsMaker> FSourceOptionsMakers;
  std::map<std::string, TFileExportOptionsMaker> FFileExportOptionsMakers;
};

// A new factory, set up (Init run).
std::shared_ptr<TQuarlenSessionObjectFactory> NewQuarlenSessionObjectFactory();
// Makes the application create this factory at start (the application service for it).
void InstallSessionObjectFactory();

}  // namespace quarlen
