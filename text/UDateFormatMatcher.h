// Which date format a target column's values are in, and which formats a user may pick for
// it. The base matcher takes part in nothing; the file matcher serves file targets over the
// export options' table structure.
#pragma once

#include <string>
#include <string_view>

#include "app/UStringList.h"
#include "engine/UTableStruct.h"

namespace quarlen {

class TDateFormatParser;

// One destination column as the pages hand it to the destination options.
struct TDestItemInfo {
  std::string Name;
  std::string DateFormat;
  std::string NullIf;
  bool IsNumeric = false;
};

void ClearDestItemInfo(TDestItemInfo& info);

class TDateFormatMatcher {
 public:
  explicit TDateFormatMatcher(TDateFormatParser* parser = nullptr) : FParser(parser) {}
  virtual ~TDateFormatMatcher() = default;

  // --- overridable, in this order ---
  virtual TDateFormatParser* GetDateFormatParser() { return FParser; }
  virtual std::string DetectDateFormat(int columnIndex, const TSampleRows& sampleRows);
  virtual bool IsEnabled() { return false; }
  virtual bool AcceptsColumn(std::string_view columnName) {
    (void)columnName;
    return false;
  }

  // The column's date format; "" when the matcher takes no part.
  std::string MatchDateFormat(std::string_view columnName, int columnIndex, const TSampleRows& sampleRows);
  // "Auto Detect" and the formats in the parser's notation; empty without a parser.
  TStringList GetDateFormats();

 protected:
  TDateFormatParser* FParser;  // not owned
};

class TFileDateFormatMatcher : public TDateFormatMatcher {
 public:
  explicit TFileDateFormatMatcher(TTableStruct* tableStruct) : FTableStruct(tableStruct) {}

  TDateFormatParser* GetDateFormatParser() override;
  // The column's detected format in the parser's notation; "" when none is found or when it
  // is an Excel serial format.
  std::string DetectDateFormat(int columnIndex, const TSampleRows& sampleRows) override;
  bool IsEnabled() override { return true; }
  bool AcceptsColumn(std::string_view) override { return true; }

 private:
  TTableStruct* FTableStruct;  // not owned
};

}  // namespace quarlen
