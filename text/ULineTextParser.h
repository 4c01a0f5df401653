// Splits one line of delimited text into a list of values; the sniffer and the previews use it.
// The splitting rules are those of TTxtRecordParser.
#pragma once

#include <string>
#include <string_view>

#include "app/UStringList.h"
#include "text/UTxtRecordParser.h"

namespace quarlen {

class TLineTextParser {
 public:
  void SetLine(std::string_view line) { FLine.assign(line); }
  // One character as UTF-8; "" = no delimiter.
  void SetDelimiter(std::string_view delimiter) { FParser.SetDelimiter(delimiter); }
  // One character as UTF-8; "" = no quoting.
  void SetQuote(std::string_view quote) { FParser.SetQuote(quote); }
  // Splits the line into Fields.
  void Parse();
  const TStringList& Fields() const { return FFields; }
  void CopyFieldsTo(TStringList& list) const { list.Assign(FFields); }

 private:
  TStringList FFields;
  std::string FLine;
  TTxtRecordParser FParser;
};

}  // namespace quarlen
