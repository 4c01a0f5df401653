// Encoding detection and decoding through the block text reader: any bytes, every encoding of
// the table (and auto detection) and a few that iconv knows beyond it, tiny and normal block
// sizes, in memory and from the file. The lines must not depend on how the file was cut into
// blocks, must be valid UTF-8 without line-end characters, and decoded text must survive being
// encoded and decoded again; reading from the start row's byte gives the lines after skipping.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "text/UBlockTextReader.h"
#include "text/UEncoding.h"
#include "text/UTxtReader.h"

using namespace quarlen;

namespace {

struct TReadResult {
  std::vector<std::string> Lines;
  std::string Encoding;
};

TReadResult ReadLines(const std::string& file, const std::string& encoding, int64_t blockSize,
                      bool fromFile, int64_t seek, size_t size) {
  TBlockTextReader reader;
  reader.SetBlockSize(blockSize);
  reader.SetMemoryLimit(fromFile ? 0 : TBlockTextReader::WholeFileLimit);
  reader.OpenFile(file);
  reader.SetEncodingName(encoding);
  reader.Seek(seek);
  TReadResult result;
  result.Encoding = reader.EncodingName();
  // Every line but the last one consumes a line end, so more lines than bytes is a loop.
  while (reader.HasNextLine()) {
    std::string_view line = reader.ReadLine();
    FUZZ_CHECK(IsValidUtf8(line), "line " + std::to_string(result.Lines.size()));
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos, std::string(line));
    result.Lines.emplace_back(line);
    FUZZ_CHECK(result.Lines.size() <= size + 1, "more lines than bytes");
  }
  FUZZ_CHECK(reader.ReplacementCount() >= 0, "replacement count");
  FUZZ_CHECK(reader.LineIndex() == static_cast<int64_t>(result.Lines.size()), "line index");
  return result;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + '\n';
  return text;
}

// Names outside the table that a session may hold: UTF-32, whose blocks end between units;
// UTF-16 by iconv's names; EBCDIC, whose LF is the byte 25; and UTF-16 without its byte order,
// read in the order of its mark. The top value names ISO-2022-KR, whose line ends are no units
// of their own (decoded as one block; a start row is refused).
const char* const OtherEncodings[] = {"UTF-32LE", "UTF-32BE", "UTF-16LE", "UTF-16BE", "IBM037", "UTF-16"};
constexpr int OtherEncodingCount = sizeof(OtherEncodings) / sizeof(OtherEncodings[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  FuzzedDataProvider input(data, size);
  const int raw = input.ConsumeIntegral<uint8_t>();
  const int choice = raw % (EncodingCount + 2);
  // Table codes, display names (every written form reaches the same decoder), detection, and
  // for the top sixteen values the other names.
  std::string encoding = raw == 255                ? std::string("ISO-2022-KR")
                         : raw >= 240              ? std::string(OtherEncodings[(raw - 240) % OtherEncodingCount])
                         : choice < EncodingCount  ? (choice % 2 ? EncodingCode(choice) : EncodingDisplayName(choice))
                         : choice == EncodingCount ? std::string(AutoDetectEncodingName)
                                                   : std::string();
  int64_t tinyBlock = input.ConsumeIntegralInRange<int64_t>(1, 9);
  uint16_t seekChoice = input.ConsumeIntegral<uint16_t>();
  std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();
  static const std::string file = fuzz::ScratchFileName(".txt");
  fuzz::WriteScratchFile(file, bytes.data(), bytes.size());

  fuzz::Guarded([&] {
    TReadResult whole = ReadLines(file, encoding, TBlockTextReader::DefaultBlockSize, false, 0, bytes.size());
    TReadResult tiny = ReadLines(file, encoding, tinyBlock, false, 0, bytes.size());
    TReadResult streamed = ReadLines(file, encoding, tinyBlock, true, 0, bytes.size());
    FUZZ_CHECK(tiny.Lines == whole.Lines, "tiny blocks in memory read other lines than one block");
    FUZZ_CHECK(streamed.Lines == whole.Lines, "tiny blocks from the file read other lines than one block");
    if (!bytes.empty()) ReadLines(file, encoding, tinyBlock, seekChoice & 1, seekChoice % (bytes.size() + 1), bytes.size());

    // The delimited-text reader's start-row search finds the byte where a line begins;
    // reading from there gives the same lines as reading from the start and skipping. Only
    // where line ends are no code units of their own is it refused, with our error.
    int startRow = 2 + (seekChoice >> 8) % 4;
    int64_t offset = 0;
    const bool found = fuzz::Guarded([&] { offset = TTxtReader::FindLineStart(file, encoding, startRow); });
    FUZZ_CHECK(found == (TTextDecoder(whole.Encoding).LineEndCodes().Width != 0), "start row in " + whole.Encoding);
    std::vector<std::string> expected;
    if (whole.Lines.size() >= static_cast<size_t>(startRow))
      expected.assign(whole.Lines.begin() + (startRow - 1), whole.Lines.end());
    if (found) {
      TReadResult fromRow = ReadLines(file, encoding, tinyBlock, seekChoice & 2, offset, bytes.size());
      FUZZ_CHECK(fromRow.Lines == expected, "lines from start row " + std::to_string(startRow) + " (byte " +
                                                std::to_string(offset) + ") differ from the lines after skipping");
    }

    // Decoded text encoded again in that encoding and decoded back is the same text, unless
    // the encoding could not hold every character.
    std::string text = Joined(whole.Lines);
    TTextEncoder encoder(whole.Encoding);
    std::string encoded;
    encoder.Encode(text, encoded);
    if (encoder.Replacements() == 0) {
      TTextDecoder decoder(whole.Encoding);
      std::string decoded;
      decoder.Decode(encoded.data(), encoded.size(), decoded);
      FUZZ_CHECK(decoded == text, "round trip through " + whole.Encoding);
    }
  });
  return 0;
}
