// Writes the rows of a conversion as delimited text (TXT, CSV, TSV targets, and the bad-row
// file): an optional header line, then one line per row, values separated by a delimiter text
// and wrapped in a quote text, every line ended by CR LF. Backup, byte-order mark and output
// encoding come from TFlatFileWriter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/UStringList.h"
#include "engine/UFlatFileWriter.h"

namespace quarlen {

class TTxtWriter : public TFlatFileWriter {
 public:
  TTxtWriter() = default;

  // The text between two values (may be longer than one character).
  void SetDelimiter(std::string_view text) {
    FDelimiter.assign(text);
    FColumnKindsKnown = false;
  }
  // "TAB" gives a tab, "WHITESPACE" one blank, any other text is used as it is.
  void SetDelimiterByName(std::string_view name);
  // Written before and after each quoted value; "" = no quoting.
  void SetQuotedBy(std::string_view text) {
    FQuotedBy.assign(text);
    FColumnKindsKnown = false;
  }
  void SetQuoteChar(char c) { SetQuotedBy(std::string_view(&c, 1)); }
  void SetHeader(bool value) { FHeader = value; }
  void SetTrailing(bool value) { FTrailing = value; }
  // Off: values of numeric columns are written without quotes when that reads back the same.
  void SetQuotedNumber(bool value) {
    FQuotedNumber = value;
    FColumnKindsKnown = false;
  }
  // On: every line break inside a value (CR LF, a lone CR, a lone LF) becomes one blank, so
  // the words on either side stay apart. Off: values keep their line breaks as read.
  void SetReplaceCRLF(bool value) { FReplaceCRLF = value; }
  // The bad-row file names its source columns this way instead of through a table structure.
  void SetSourceColumnNames(const TStringList& list) {
    FSourceColumnNames.Assign(list);
    FColumnKindsKnown = false;
  }

  const std::string& GetDelimiter() const { return FDelimiter; }
  const std::string& GetQuotedBy() const { return FQuotedBy; }
  bool GetHeader() const { return FHeader; }
  bool GetTrailing() const { return FTrailing; }
  bool GetQuotedNumber() const { return FQuotedNumber; }
  bool GetReplaceCRLF() const { return FReplaceCRLF; }

  // Opens the file (backup, byte-order mark), writes the header line when asked and starts
  // the first row.
  void BeforeWork() override;
  // Writes the current row as one line.
  void Write() override;
  bool IsNullTextAsEmpty() override { return true; }
  void InitBySourceTableStruct(TTableStruct& tableStruct) override;
  // Besides the encoding's losses: values written without a quote text that hold the
  // delimiter or a line break that is not replaced, so they do not read back as one value.
  TStringList TakeNotes() override;

  // The formatting rules, for callers that build lines themselves.
  // A value as a quoted text: quote, the value with every quote text doubled (and, with
  // `replaceCRLF`, each line break as one blank), quote.
  static void AppendQuoted(std::string& line, std::string_view value, std::string_view quote,
                           bool replaceCRLF);
  // Whether a value of a numeric column must be quoted to read back the same: it holds the
  // delimiter, the quote, a line break or another control character, or starts with a blank;
  // or it is empty and either the last of its line (a bare empty value there reads as a short
  // record) or between blank delimiters (a run of blanks separates once).
  static bool NeedsQuotes(std::string_view value, std::string_view delimiter,
                          std::string_view quote, bool lastColumn);

 private:
  void AppendLineEnd(bool last);
  void ComputeColumnKinds();
  void CheckUnquoted(int column, std::string_view value);
  void WriteWithOneByteQuote();

  std::string FDelimiter;
  std::string FQuotedBy;
  bool FHeader = false;
  bool FTrailing = false;
  bool FQuotedNumber = true;
  bool FReplaceCRLF = true;
  // Per output column: written bare when it needs no quotes (numeric, QuotedNumber off).
  std::vector<char> FBareColumn;
  // Bytes that make a value of a bare column quoted: control characters but the tab, and the
  // first byte of a one-byte delimiter and quote. Built with FBareColumn.
  bool FQuoteTrigger[256] = {};
  bool FColumnKindsKnown = false;
  int64_t FUnquotedBreaks = 0;  // since the last TakeNotes
  std::string FFirstUnquotedBreak;
};

}  // namespace quarlen
