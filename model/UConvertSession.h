// A configured conversion: the six option models in their fixed order (the order of saving,
// loading, comparing and logging), the convert item that every item of a run reuses, and the
// per-item steps the session executor calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/UExecutableSession.h"
#include "model/UTaskSession.h"

namespace quarlen {

class TConvertItem;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TConvertSessionObjectFactory;
class TConvertTypeOptions;
class TDataConvertModel;
class TDestSetOptions;
class TItemMapOptions;
class TSourceSetOptions;

class TConvertSession : public TTaskSession, public TExecutableSession {
 public:
  // The session owns `convertTypeOptions` from now on. The factory makes the other models in
  // Init, which it calls right after construction.
  TConvertSession(std::unique_ptr<TConvertTypeOptions> convertTypeOptions, TConvertSessionObjectFactory& factory);
  ~TConvertSession() override;
  void Init();

  // Every model, owned, in the order ConvertTypeOptions, SourceSetOptions, DestSetOptions,
  // ItemMapOptions, RowsSelectOptions, MiscOptions.
  std::vector<std::unique_ptr<TDataConvertModel>> Models;
  TConvertTypeOptions* ConvertTypeOptions = nullptr;
  TSourceSetOptions* SourceSetOptions = nullptr;
  TDestSetOptions* DestSetOptions = nullptr;
  TItemMapOptions* ItemMapOptions = nullptr;
  TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
  TConvertMiscOptions* MiscOptions = nullptr;
  std::unique_ptr<TConvertItem> ConvertItem;

  void Save(const std::string& fileName) override;
  // Reads every model from the file's session section (see FindSessionSection) and
  // refreshes each right after it was read. The source and target types stay those the
  // models were made for.
  void Load(const std::string& fileName) override;
  // Reads only the target options of the file's session section: what a run that could not
  // load the session names as left as it was. Not added to the recent sessions.
  void LoadTargets(const std::string& fileName);
  // Raises the invalid-cast error when `other` is not a convert session.
  bool IsSame(const TTaskSession& other) const override;
  // Writes every model into SectionName ("Convert" when empty); other sections and keys that
  // no model writes stay as they are.
  void SaveModels(const std::string& fileName) override;
  bool IsEmpty() const override;
  std::unique_ptr<TTaskSession> NewSameTypeSession() const override;
  // "From : " + the source set's item description + CR LF + "To : " + the target's.
  std::string GetDescription() const override;
  // The same with both descriptions, which name files and addresses from outside, showing
  // their control characters (ControlCharsShown), so that each stays on its line.
  std::string GetShownDescription() const;

  // The per-item steps of a run.
  int32_t ItemCount() override;
  void ConfigOne(int32_t index) override;
  bool CanConvertOne() override;
  void AfterConvertOne(int32_t index) override;
  void CloseOutput() override;
  void LogModels() const;

  TConvertItem* GetConvertItem() override { return ConvertItem.get(); }
  std::string GetDefaultExt() override { return DefaultExt; }
  std::string GetSourceType() override;
  std::string GetLogFile() override;
  std::string GetSourceDesc() override;
  std::string GetSourceName() override;
  std::string GetSourceFile() override;
  std::vector<std::string> GetSourceFiles() override;
  std::string GetItemSourceFile(int32_t index) override;
  std::string GetDestName() override;
  std::string GetDestFile() override;
  std::vector<std::string> GetDestFiles() override;
  bool ItemsHaveOwnTargets() override;
  void AfterConvertItems(const TStringList& succeeded) override;

 private:
  TConvertSessionObjectFactory& Factory;
  std::unique_ptr<TConvertTypeOptions> FPendingTypeOptions;  // until Init puts it into Models
};

}  // namespace quarlen
