// Recognises how a source writes a number (decimal comma, trailing minus, boolean words,
// hexadecimal, dollar, NumberInt(...)/NumberLong(...)) and turns it into a plain number text
// that an SQL script carries without quotes. The SQL builder detects the form once per column.
#pragma once

#include <string>
#include <string_view>

namespace quarlen {

// The identifiers are written into the run log and keep their spelling.
enum TNumberFormat { nfUndefined, nfNethedland, nfBoolean, nfHex, nfDollar, nfNumberInt, nfNumberLong, nfNormal };

const char* NumberFormatName(TNumberFormat format);  // "nfNethedland" ...

class TNumberFormatParser {
 public:
  // The system's decimal separator and the one source numbers use ([DBImport]).
  TNumberFormatParser(char systemSeparator, char importSeparator);
  // With the separators of this process: the system's and TDBImportSettings'.
  TNumberFormatParser();

  TNumberFormat Detect(std::string_view value) const;
  // Context "DB" selects the database-side rules, anything else the script rules. Raises
  // Exception for a value that is no hexadecimal number under nfHex.
  std::string Normalize(std::string_view value, TNumberFormat format, std::string_view context) const;

  static bool IsHexText(std::string_view value);

 private:
  std::string NormalizeNethedland(std::string_view value) const;

  char FSystemSeparator;
  char FImportSeparator;
};

}  // namespace quarlen
