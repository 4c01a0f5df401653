// Writes the rows of a conversion as one HTML table page: a fixed head with a small style
// sheet, a row of column names, one table row per record and a fixed end. Names and values
// are escaped, so no cell can add markup or script to the page; NUL and the control
// characters HTML text cannot carry are left out and counted in a note.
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
  TStringList TakeNotes() override;

  // Appends the text with &, <, >, " and ' as character references, leaving out NUL and the
  // control characters other than tab, LF, FF and CR (a browser drops NUL without a word, and
  // HTML has no reference for any of them). Returns how many it left out.
  static size_t AppendEscaped(std::string& out, std::string_view text);

 private:
  void AppendCells(const TStringList& texts);

  int64_t FDropped = 0;
};

}  // namespace quarlen
