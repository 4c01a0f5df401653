// The delimited-text reader over arbitrary bytes with reader settings chosen from the input,
// read the way the engine reads (open, count, go to a row, every record while HasNext), and
// the record splitter checked against records written with quoting.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "text/UEncoding.h"
#include "text/UTxtDelimiter.h"
#include "text/UTxtReader.h"
#include "text/UTxtRecordParser.h"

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
  reader.SetStartRow(input.ConsumeIntegralInRange<int>(-1, 6));
  reader.SetColumnCount(input.ConsumeIntegralInRange<int>(0, 5));
  reader.SetEncoding(input.PickValueInArray(Encodings));
  reader.SetFileNameColumn(input.ConsumeBool());
  int gotoIndex = input.ConsumeIntegralInRange<int>(0, 4);

  reader.Open();
  const int columns = reader.GetColumnCount();
  FUZZ_CHECK(columns >= 0, "column count");
  for (int i = 0; i < columns; ++i) FUZZ_CHECK(IsValidUtf8(reader.GetColumnName(i)), "column name");
  FUZZ_CHECK(reader.GetRecordCount() >= 0, "record count negative");
  reader.GotoIndex(gotoIndex);
  int records = 0;
  int lastIndex = reader.GetRecordIndex();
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
    reader.GetPositionText();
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
  return 0;
}
