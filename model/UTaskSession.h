// A session as a file: its name, dialog filter, default extension and section, the ".bak"
// copy kept on every save, and the recent-sessions list that every saved or loaded file joins.
// The convert session adds the option models.
#pragma once

#include <memory>
#include <string>

#include "model/USessionFileSetting.h"

namespace quarlen {

class TMRUListFileStore;

class TTaskSession {
 public:
  TTaskSession() = default;
  TTaskSession(const TTaskSession&) = delete;
  TTaskSession& operator=(const TTaskSession&) = delete;
  virtual ~TTaskSession();

  std::string FileFilter;
  std::string DefaultExt;
  std::string SectionName;  // empty when no setting is registered for the convert type
  std::string FileName;     // empty for a session never saved or loaded
  TMRUListFileStore* RecentStore = nullptr;  // not owned

  // Remembers the name, copies an existing file to its ".bak" name (a failed copy does not
  // stop the save) and adds the file to the recent list; the models are written by overrides.
  virtual void Save(const std::string& fileName);
  virtual void Load(const std::string& fileName);
  virtual bool IsSame(const TTaskSession& other) const = 0;
  virtual void SaveModels(const std::string& fileName) = 0;
  virtual bool IsEmpty() const = 0;
  virtual std::unique_ptr<TTaskSession> NewSameTypeSession() const = 0;
  virtual std::string GetDescription() const = 0;

  void SetRecentStore(TMRUListFileStore* store) { RecentStore = store; }
  void SetSessionFileSetting(const TSessionFileSetting& setting);
  void AddToRecent();
  // True for a session without a file, and when the file no longer holds what this session
  // holds (a file that cannot be read back counts as modified, so nothing is lost unasked).
  bool IsModified() const;
  // FileName when set, else the description.
  std::string GetCaption() const;
};

// The section a session file is read from: `preferred` (the section of its kind, "Convert")
// when the file has it, else "Convert", else the first of the older sections "Load",
// "Unload", "Import", "Export" that the file has; empty when it has none of them. Section
// names are matched without regard to letter case, as the INI reader matches them.
std::string FindSessionSection(const std::string& fileName, const std::string& preferred);

}  // namespace quarlen
