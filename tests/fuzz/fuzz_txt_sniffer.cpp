// The delimited-text sniffer over arbitrary bytes, with the open page's settings and a
// change made by hand chosen from the input: it guesses or ends in our exception, its
// guesses are usable settings, and the reader reads the file with them.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "text/UEncoding.h"
#include "text/UTxtDelimiter.h"
#include "text/UTxtReadParser.h"
#include "text/UTxtReader.h"

using namespace quarlen;

namespace {

const char* const Delimiters[] = {"", ",", ";", "\t", "|", " ", "\xc2\xa7"};
const char* const Quotes[] = {"", "\"", "'"};
const char* const Encodings[] = {"", "Auto Detect", "UTF-8", "UCS-2LE (Unicode Little Endian)", "cp1252"};

void CheckGuesses(const TTxtReadParser& sniffer) {
  const TTxtParseParams& p = sniffer.Params();
  FUZZ_CHECK(p.ColumnCount >= 0 && sniffer.DetectedColumnCount() >= 0, "column count negative");
  // (A file with fewer lines than the start row leaves every result as it was, so the
  // preview columns and the column count need not agree.)
  FUZZ_CHECK(p.Delimiter.empty() || FirstUtf8Char(p.Delimiter) == p.Delimiter, "delimiter is not one character");
  FUZZ_CHECK(p.QuotedBy.empty() || FirstUtf8Char(p.QuotedBy) == p.QuotedBy, "quote is not one character");
  for (int i = 0; i < sniffer.Fields().Count(); ++i)
    FUZZ_CHECK(IsValidUtf8(sniffer.Fields()[i]), "column name " + std::to_string(i));
}

// The page hands the guessed settings to the reader.
void ReadWithGuesses(const TTxtParseParams& p, size_t size) {
  TTxtReader reader;
  reader.SetFileName(p.FileName);
  ApplyParseSettings(reader, p);
  reader.Open();
  FUZZ_CHECK(reader.GetRecordCount() >= 0, "record count negative");
  int records = 0;
  while (reader.HasNext()) {
    reader.Next();
    FUZZ_CHECK(++records <= static_cast<int>(size) + 2, "more records than lines");
    fuzz::Guarded([&] {
      for (int i = 0; i < reader.GetColumnCount(); ++i) reader.FilteredValue(i);
    });
  }
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  if (size < 8) return 0;
  FuzzedDataProvider settings(data, 8);
  std::vector<uint8_t> bytes(data + 8, data + size);
  static const std::string file = fuzz::ScratchFileName(".csv");
  fuzz::WriteScratchFile(file, bytes.data(), bytes.size());

  TTxtParseParams params;
  params.FileName = file;
  params.Encoding = settings.PickValueInArray(Encodings);
  params.StartRow = settings.ConsumeIntegralInRange(0, 4);
  params.MultiLine = settings.ConsumeBool();
  params.Header = settings.ConsumeBool();
  bool changeByHand = settings.ConsumeBool();
  std::string handDelimiter = settings.PickValueInArray(Delimiters);
  std::string handQuote = settings.PickValueInArray(Quotes);
  int handColumns = settings.ConsumeIntegralInRange(0, 4);

  fuzz::Guarded([&] {
    TTxtReadParser sniffer;
    sniffer.SetParseParams(params);
    CheckGuesses(sniffer);
    if (changeByHand) {
      TTxtParseParams changed = sniffer.Params();
      changed.Delimiter = handDelimiter;
      changed.QuotedBy = handQuote;
      changed.ColumnCount = handColumns;
      sniffer.SetParseParams(changed);
      CheckGuesses(sniffer);
    }
    ReadWithGuesses(sniffer.Params(), bytes.size());
  });
  return 0;
}
