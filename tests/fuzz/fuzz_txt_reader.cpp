// The delimited-text reader over arbitrary bytes with reader settings chosen from the input,
// read the way the engine reads (open, count, go to a row, every record while HasNext), and
// the record splitter checked against records written with quoting.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "text/UEncoding.h"
#include "text/UTxtDelimiter.h"
#include "text/UTxtReader.h"
#include "text/UTxtRecordParser.h"
#include "text/UTxtWriter.h"
#include "engine/UTableStruct.h"

using namespace quarlen;

namespace {

// Stored delimiter names as a session holds them, multi-byte and blank ones included.
const char* const Delimiters[] = {",", ";", "TAB", "|", "WHITESPACE", "", "\xc2\xa7", "\"", "ab"};
const char* const Quotes[] = {"\"", "'", "", "\xc2\xab", ","};
const char* const Encodings[] = {"", "Auto Detect", "UTF-8", "UCS-2LE (Unicode Little Endian)",
                                 "ucs2be", "CP1252 (Western European)", "cp932", "utf8bom"};

void ReadLikeTheEngine(const std::string& file, FuzzedDataProvider& input, size_t size) {
  TTxtReader reader;
  reader.SetFileName(file);
  reader.SetDelimiter(DelimiterNameToChar(input.PickValueInArray(Delimiters)));
  reader.SetQuotedBy(QuoteTextToChar(input.PickValueInArray(Quotes)));
  reader.SetMultiLine(input.ConsumeBool());
  reader.SetHasHeader(input.ConsumeBool());
  const int startRow = input.ConsumeIntegralInRange<int>(-1, 6);
  reader.SetStartRow(startRow);
  reader.SetColumnCount(input.ConsumeIntegralInRange<int>(0, 5));
  reader.SetEncoding(input.PickValueInArray(Encodings));
  reader.SetFileNameColumn(input.ConsumeBool());
  int gotoIndex = input.ConsumeIntegralInRange<int>(0, 4);

  reader.Open();
  const int columns = reader.GetColumnCount();
  FUZZ_CHECK(columns >= 0, "column count");
  for (int i = 0; i < columns; ++i) FUZZ_CHECK(IsValidUtf8(reader.GetColumnName(i)), "column name");
  FUZZ_CHECK(reader.GetRecordCount() >= 0, "record count negative");
  // The engine stops at a count that is not estimated: a record beyond it would be lost.
  const bool exact = !reader.IsRecordCountEstimated();
  const int count = reader.GetRecordCount();
  reader.GotoIndex(gotoIndex);
  int records = 0;
  int lastIndex = reader.GetRecordIndex();
  long long lastLine = std::max(startRow, 1);
  while (reader.HasNext()) {
    reader.Next();
    ++records;
    // Every record consumes at least one line, and a line at least one byte but the last.
    FUZZ_CHECK(records <= static_cast<int>(size) + 2, "more records than lines");
    FUZZ_CHECK(reader.GetRecordIndex() >= lastIndex, "record index went back");
    lastIndex = reader.GetRecordIndex();
    // A refused record is one error of its own; reading goes on with the next one.
    fuzz::Guarded([&] {
      for (int i = 0; i < columns; ++i) {
        std::string_view value = reader.FilteredValue(i);
        FUZZ_CHECK(IsValidUtf8(value), "value " + std::to_string(i));
      }
    });
    // The line where a record begins: at or after the start row, and after the record before.
    const std::string position = reader.GetPositionText();
    FUZZ_CHECK(position.rfind(" Line ", 0) == 0, "position text " + position);
    const long long line = std::stoll(position.substr(6));
    FUZZ_CHECK(line >= lastLine, "position went back: " + position);
    lastLine = line;
    FUZZ_CHECK(!exact || reader.GetRecordIndex() <= count,
               "record " + std::to_string(reader.GetRecordIndex()) + " beyond the count " + std::to_string(count));
  }
  FUZZ_CHECK(reader.GetRecordCount() >= 0, "record count negative after reading");
  reader.Close();
}

// Values written with every value quoted (quotes doubled) split back into the same values.
void QuotedRecordRoundTrip(FuzzedDataProvider& input) {
  std::string delimiter = DelimiterNameToChar(input.PickValueInArray(Delimiters));
  std::string quote = QuoteTextToChar(input.PickValueInArray(Quotes));
  if (delimiter.empty() || quote.empty() || delimiter == quote) return;
  std::vector<std::string> values;
  int count = input.ConsumeIntegralInRange<int>(1, 6);
  for (int i = 0; i < count; ++i) values.push_back(input.ConsumeRandomLengthString(16));
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) line += delimiter;
    line += quote;
    for (size_t pos = 0; pos < values[i].size();) {
      if (values[i].compare(pos, quote.size(), quote) == 0) {
        line += quote + quote;
        pos += quote.size();
      } else {
        line += values[i][pos++];
      }
    }
    line += quote;
  }
  TTxtRecordParser parser;
  parser.SetDelimiter(delimiter);
  parser.SetQuote(quote);
  parser.Begin(line);
  std::vector<std::string> read;
  for (int i = 0; i < parser.FieldCount(); ++i) read.emplace_back(parser.Field(i));
  FUZZ_CHECK(read == values, "quoted record did not split back: " + line);
}

// Text the writer can hold exactly: valid UTF-8, line breaks only as CR LF (a multi-line
// value is read back joined by CR LF), and not "null" (written as an empty value).
std::string WritableValue(std::string text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    size_t valid = Utf8ValidPrefix(text.data() + pos, text.size() - pos);
    out.append(text, pos, valid);
    pos += valid + 1;  // the byte that starts no valid sequence is dropped
  }
  std::string clean;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
      clean += "\r\n";
      ++i;
    } else if (out[i] != '\r' && out[i] != '\n') {
      clean += out[i];
    }
  }
  return clean == "null" ? std::string() : clean;
}

// Text that needs no quotes: lower-case letters and digits (empty values included, so rows
// end in a delimiter when their last value is empty).
std::string BareValue(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += static_cast<char>(c % 2 == 0 ? 'a' + c % 26 : '0' + c % 10);
  return out == "null" ? std::string() : out;  // the writer writes null as the empty value
}

// Rows written by the delimited-text writer (every value quoted, or with no quote character
// values that need none) read back unchanged by the reader with the same settings, also when
// empty lines follow them.
void WrittenRowsReadBack(FuzzedDataProvider& input) {
  const char* const delimiters[] = {",", ";", "\t", "|", "\xc2\xa7"};
  const char* const quotes[] = {"\"", "'", ""};
  const char* const encodings[] = {"UTF-8", "UTF-8BOM", "UCS-2LE (Unicode Little Endian)",
                                   "UCS-2BE (Unicode Big Endian)"};
  std::string delimiter = input.PickValueInArray(delimiters);
  std::string quote = input.PickValueInArray(quotes);
  std::string encoding = input.PickValueInArray(encodings);
  bool header = input.ConsumeBool();
  // Bare, one column's empty value would be an empty line, which is no record.
  int columns = input.ConsumeIntegralInRange(quote.empty() ? 2 : 1, 4);
  int rows = input.ConsumeIntegralInRange(1, 4);
  int emptyLinesAfter = input.ConsumeIntegralInRange(0, 2);
  std::vector<std::vector<std::string>> table(rows, std::vector<std::string>(columns));
  for (auto& row : table) {
    for (auto& value : row) {
      value = input.ConsumeRandomLengthString(12);
      value = quote.empty() ? BareValue(value) : WritableValue(value);
    }
  }

  static const std::string file = fuzz::ScratchFileName("-written.csv");
  TTableStruct tableStruct;
  for (int c = 0; c < columns; ++c) tableStruct.ColumnNames.Add("c" + std::to_string(c));
  {
    TTxtWriter writer;
    writer.SetFileName(file);
    writer.SetDelimiter(delimiter);
    writer.SetQuotedBy(quote);
    writer.SetHeader(header);
    writer.SetReplaceCRLF(false);
    writer.SetEncoding(encoding);
    writer.SetTableStruct(&tableStruct);
    writer.InitBySourceTableStruct(tableStruct);
    writer.BeforeWork();
    for (const auto& row : table) {
      writer.NewRow();
      for (int c = 0; c < columns; ++c) writer.SetValue(c, row[c]);
      writer.Write();
    }
    writer.AfterWork();
  }
  if (emptyLinesAfter > 0) {
    std::string lineEnds;
    for (int i = 0; i < emptyLinesAfter; ++i) {
      if (encoding.rfind("UCS-2LE", 0) == 0) lineEnds += std::string("\r\0\n\0", 4);
      else if (encoding.rfind("UCS-2BE", 0) == 0) lineEnds += std::string("\0\r\0\n", 4);
      else lineEnds += "\r\n";
    }
    std::ofstream(file, std::ios::binary | std::ios::app) << lineEnds;
  }
  TTxtReader reader;
  reader.SetFileName(file);
  reader.SetEncoding(encoding);
  reader.SetDelimiter(delimiter);
  reader.SetQuotedBy(quote);
  reader.SetHasHeader(header);
  reader.SetMultiLine(true);
  reader.Open();
  FUZZ_CHECK(reader.GetColumnCount() == columns, "columns read back: " + std::to_string(reader.GetColumnCount()));
  reader.GotoIndex(0);
  for (int r = 0; r < rows; ++r) {
    FUZZ_CHECK(reader.HasNext(), "row " + std::to_string(r) + " missing");
    reader.Next();
    for (int c = 0; c < columns; ++c)
      FUZZ_CHECK(reader.FilteredValue(c) == table[r][c],
                 "row " + std::to_string(r) + " column " + std::to_string(c) + ": \"" + table[r][c] +
                     "\" read back as \"" + std::string(reader.FilteredValue(c)) + "\"");
  }
  FUZZ_CHECK(!reader.HasNext(), "more rows read back than written");
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  if (size < 8) return 0;
  // The first 8 bytes choose the settings, the rest is the file.
  FuzzedDataProvider settings(data, 8);
  std::vector<uint8_t> bytes(data + 8, data + size);
  static const std::string file = fuzz::ScratchFileName(".csv");
  fuzz::WriteScratchFile(file, bytes.data(), bytes.size());
  fuzz::Guarded([&] { ReadLikeTheEngine(file, settings, bytes.size()); });

  FuzzedDataProvider rest(data + 8, size - 8);
  QuotedRecordRoundTrip(rest);
  fuzz::Guarded([&] { WrittenRowsReadBack(rest); });
  return 0;
}
