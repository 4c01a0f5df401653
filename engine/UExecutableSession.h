// What the session executor needs of a convert session: the items, the per-item steps,
// the session's models as far as the run reports them, and the recent-session copy.
// The convert session implements it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarlen {

class TConvertItem;
class TStringList;

class TExecutableSession {
 public:
  virtual ~TExecutableSession() = default;

  virtual int32_t ItemCount() = 0;
  // Points the options at item `index` and binds them to the convert item.
  virtual void ConfigOne(int32_t index) = 0;
  virtual bool CanConvertOne() = 0;
  virtual void AfterConvertOne(int32_t index) = 0;
  // Releases the writer's output; once after the whole run.
  virtual void CloseOutput() = 0;
  virtual TConvertItem* GetConvertItem() = 0;

  // Writes every model into the session file `fileName`.
  virtual void SaveModels(const std::string& fileName) = 0;
  // The session file's extension without the point ("qsn").
  virtual std::string GetDefaultExt() = 0;

  // The convert-type options' source type ("Txt", "TxtSet" ...).
  virtual std::string GetSourceType() = 0;
  // The misc options' LogFile: the run log of a conversion started from the wizard.
  virtual std::string GetLogFile() = 0;
  // The current source options: description (file or URL) and name (file name).
  virtual std::string GetSourceDesc() = 0;
  virtual std::string GetSourceName() = 0;
  // The local file the current source reads; empty when the source is not a file.
  virtual std::string GetSourceFile() = 0;
  // The local files of every item of the session, without pointing the options at any item.
  virtual std::vector<std::string> GetSourceFiles() { return {GetSourceFile()}; }
  // The local file item `index` reads, without pointing the options at it: what names an item
  // whose selection failed. Empty when it is not known.
  virtual std::string GetItemSourceFile(int32_t index) { return index == 0 ? GetSourceFile() : std::string(); }
  // The current destination options' name.
  virtual std::string GetDestName() = 0;
  // The file the current destination writes (date macros expanded); empty when none.
  virtual std::string GetDestFile() { return std::string(); }
  // The files the targets of every item are written to, without pointing the options at any
  // item; empty names for targets that are no files.
  virtual std::vector<std::string> GetDestFiles() { return {GetDestFile()}; }
  // True when each item writes a file of its own (no two items may then share one).
  virtual bool ItemsHaveOwnTargets() { return false; }
  // Hands the source set the names of the items converted without errors.
  virtual void AfterConvertItems(const TStringList& succeeded) = 0;
};

}  // namespace quarlen
