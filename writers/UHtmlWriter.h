// Writes the rows of a conversion as one HTML table page: a fixed head with a small style
// sheet, a row of column names, one table row per record and a fixed end. Names and values
// are escaped, so no cell can add markup or script to the page.
#pragma once

#include <string_view>

#include "engine/UFlatFileWriter.h"

namespace quarlen {

class THtmlWriter : public TFlatFileWriter {
 public:
  THtmlWriter() = default;

  // Opens the file and writes the head and the row of column names.
  void BeforeWork() override;
  void Write() override;
  // The end of the table and the page; the file is closed.
  void AfterWork() override;
  bool IsNullTextAsEmpty() override { return true; }

  // Appends the text with &, <, >, " and ' as character references.
  static void AppendEscaped(std::string& out, std::string_view text);

 private:
  void AppendCells(const TStringList& texts);
};

}  // namespace quarlen
