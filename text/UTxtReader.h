// Reads a delimited text file (TXT, CSV, TSV, log files) as a data reader: one record per
// line, or per group of lines when quoted values may span lines. Lines come from the block
// text reader, so any supported encoding and any file size is read in bounded memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/UFileReader.h"
#include "text/ULineCount.h"
#include "text/UTxtRecordParser.h"

namespace quarlen {

class TBlockTextReader;
class TDateFormatDetector;

class TTxtReader : public TFileReader {
 public:
  TTxtReader();
  ~TTxtReader() override;

  // One character as UTF-8 ("" = none); DelimiterNameToChar and QuoteTextToChar give them.
  void SetDelimiter(std::string_view delimiter);
  void SetQuotedBy(std::string_view quote);
  void SetMultiLine(bool value) { FRecords.SetMultiLine(value); }
  // The values a record has when the file has no header; with a header, the header's values
  // are the columns and a wider count adds none.
  void SetColumnCount(int value) { FColumnCountSetting = value; }
  // A display name or code, or a name iconv knows; "" or "Auto Detect" = detect from the file.
  void SetEncoding(const std::string& encoding) { FEncoding = encoding; }
  // The 1-based line of the file where reading starts.
  void SetStartRow(int value) { FStartRow = value; }

  const std::string& GetDelimiter() const { return FRecords.Parser().GetDelimiter(); }
  const std::string& GetQuotedBy() const { return FRecords.Parser().GetQuote(); }
  bool GetMultiLine() const { return FRecords.GetMultiLine(); }
  int GetColumnCountSetting() const { return FColumnCountSetting; }
  const std::string& GetEncoding() const { return FEncoding; }
  int GetStartRow() const { return FStartRow; }
  int64_t GetStartOffset() const { return FStartOffset; }
  // "[]" while bracketed time stamps are read as quoted values, else "".
  std::string GetBracketQuotes() const { return FBracketQuotes ? "[]" : ""; }
  int GetRecordsRead() const { return FRecords.RecordsRead; }

  // Raises "The file is empty: " when the file holds no record at all (only line ends, or
  // only a byte-order mark), and an unterminated-value error when the header record is one.
  // Refuses a file whose first record gives no column: a header line without any value (an
  // empty line, or only blanks; ",," gives three columns without names), or without a header
  // a first line without any value; the message names the file and the line. Refuses an encoding whose line ends are
  // not found among the file's bytes (TLineEndCodes of width 0), naming it.
  // "Auto Detect" reads a file without a byte-order mark as UTF-16 when its first bytes say
  // so (DetectTextEncoding); read in another encoding, such a file gives one warning.
  void Open() override;
  // Open for a look at the first records: logs no warning about the file's bytes.
  void OpenForSample(int rowCount) override;
  // Logs one warning when reading replaced bytes the encoding does not define (such as a
  // CP1252 file read as UTF-8): how many and the first line holding one.
  void Close() override;
  void GotoIndex(int index) override;
  bool HasNext() override;
  void Next() override;
  int GetRecordIndex() override;
  // " Line " and the line of the file where the current record begins (its first line with
  // text), so that messages name the record that failed.
  std::string GetPositionText() override;
  bool IsRecordCountEstimated() override;
  bool NeedLogFileContent() override { return false; }
  std::string_view ColumnValueNoFileName(int index) override {
    const TTxtRecordParser& parser = FRecords.Parser();
    if (index >= 0 && index < parser.FieldCount()) return parser.Field(index);
    return PaddedValue(index);
  }
  // Raises for a record that holds more non-empty values than the file has columns: such a
  // record is rejected rather than cut short without a word; and for a record whose quoted
  // value was still open when the file ended (multi-line) or when its line ended (single-line),
  // naming the line where it began. GetValue still gives the values of both.
  std::string_view FilteredValue(int index) override {
    if (FUnterminatedLine > 0 || FExtraValues > 0) RefuseRecord();
    // The data columns straight from the record: the record path asks once per value.
    if (!FFileNameColumn || index < FColumnNames.Count()) return TTxtReader::ColumnValueNoFileName(index);
    return TFileReader::FilteredValue(index);
  }
  // The columns plus the values the record holds beyond them (empty ones included).
  int GetRawValueCount() override;
  // The configured encoding; when none is set, the one detected from the file (DetectTextEncoding).
  std::string GetFileEncoding() override;

  // The byte position where line `startRow` (1-based) begins, so that a block reader given the
  // same encoding (for "" and "Auto Detect": the one it detects itself) reads from there the
  // lines it reads from the start after the first startRow - 1: after the line ends (CR LF, LF
  // or CR, whole code units of UTF-16 and UTF-32) of the lines before it. Raises for an
  // encoding whose line ends are not code units of their own among the bytes (ISO-2022-KR),
  // and for one that also writes them inside other characters (UTF-7), whose lines before the
  // start row the reader reads past instead.
  static int64_t FindLineStart(const std::string& fileName, const std::string& encoding,
                               int startRow);

 protected:
  int DoGetRecordCount() override;

 private:
  class TBlockLineSource;
  void ReadRecord();
  void Restart();
  std::string UnterminatedText() const;
  bool IsBracketedTimeStamp(std::string_view line);
  void OpenReader(bool sampling);
  void RefuseColumnlessFirstRecord();
  // The encoding the lines are read in: the one set, or the one detected (DetectTextEncoding),
  // with the byte order the block reader reads it in.
  std::string ReadingEncoding() const;
  // The file's lines as the reading encoding ends them, for the record count.
  const TCountLineResult& LineTotal();
  void CountLines(const std::string& readingEncoding);
  std::string_view PaddedValue(int index);
  [[noreturn]] void RefuseRecord();
  void WarnOfUtf16WithoutMark();

  std::unique_ptr<TBlockTextReader> FBlockReader;
  std::unique_ptr<TBlockLineSource> FLines;
  std::unique_ptr<TDateFormatDetector> FDateDetector;
  TTxtRecordReader FRecords;
  std::string FEncoding;
  int FStartRow = 1;
  int FColumnCountSetting = 0;
  int64_t FStartOffset = 0;
  bool FBracketQuotes = false;
  bool FColumnsKnown = false;   // Open has taken the column names
  bool FSampling = false;       // opened by OpenForSample
  int FExtraValues = 0;         // non-empty values beyond the columns in the current record
  int64_t FUnterminatedLine = 0;  // file line where the current record's open value began
  // LineTotal() of the file and encoding named here; counted again at every Open.
  TCountLineResult FLineTotal;
  bool FLineTotalKnown = false;
  std::string FLineTotalFile;
  std::string FLineTotalEncoding;
};

}  // namespace quarlen
