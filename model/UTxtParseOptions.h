// How a delimited-text source is read (encoding, first line, delimiter, quote, header,
// multi-line values, column count), as the session file keeps it, and handed to the reader.
#pragma once

#include <string>

#include "model/UDataConvertModel.h"

namespace quarlen {

class TMemIniFile;
class TTxtReader;

// The session key to read: the current one, else the older one where the current one is
// missing (or, with `emptyIsMissing`, empty), so a saved setting is never overridden by an
// older key.
std::string TxtKeyToRead(const TMemIniFile& ini, const std::string& section, const char* key,
                         const char* olderKey, bool emptyIsMissing = true);

class TTxtParseOptions : public TDataConvertModel {
 public:
  std::string SourceFile;                   // the data file; read here, written elsewhere
  std::string EncodingName = "Auto Detect";  // a display name of the encoding table
  int StartRow = 1;                         // 1-based first line to read
  std::string Delimiter;                    // one character as UTF-8; "" = none
  std::string QuotedBy;                     // one character as UTF-8; "" = no quoting
  bool Header = false;
  bool MultiLine = false;
  int ColumnCount = 0;                      // 0 = from the data

  // "SourceEncodingName", "TxtStartRow", "SourceDelimiter" (by name), "SourceQuotedBy" (the
  // character; empty for none), "SourceHeader", "SourceMultiLine", "SourceColumnCount".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The same keys and "SourceFile"; an older key ("EncodingName", "Delimiter", "QuotedBy",
  // "Header", "MultiLine", "ColumnCount", "DataFile") is read only where the current key is
  // missing, or empty where empty is no setting of its own. "Auto Detect" becomes the encoding
  // detected from the data file when it exists; older encoding names are upgraded.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // Every setting but SourceFile.
  bool IsSame(const TDataConvertModel& other) const override;
  std::string GetDebugDescription() const override;

  // The reader gets file, encoding, start row, multi-line, delimiter, quote, header and
  // column count, in this order.
  void ConfigReader(TTxtReader& reader) const;
};

}  // namespace quarlen
