// The [DBExport] switch of config.ini that the record converter reads: with
// NotCreateEmptyExportFile on, an empty source creates no target file.
#pragma once

namespace quarlen {

extern bool NotCreateEmptyExportFile;  // false until LoadSettings finds it set

class TDBExportSettings {
 public:
  // Reads config.ini of the per-user data folder when it exists; called once at start.
  static void LoadSettings();
};

}  // namespace quarlen
