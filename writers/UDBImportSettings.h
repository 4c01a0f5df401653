// The [DBImport] settings of config.ini: the decimal separator that source numbers use.
#pragma once

namespace quarlen {

class TDBImportSettings {
 public:
  // The system separator, or the first character of [DBImport] "DecimalSeparator" of
  // config.ini in the per-user data folder. Read once when the program starts.
  static char DecimalSeparator;
  static void Load();
};

}  // namespace quarlen
