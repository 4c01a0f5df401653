// The delimited-text reader: file positioning, column names and the record cursor around the
// record core of UTxtRecordParser.
#include "text/UTxtReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/URtl.h"
#include "text/UBlockTextReader.h"
#include "text/UDateFormatDetector.h"
#include "text/UEncoding.h"
#include "text/UTextFile.h"

namespace quarlen {

// Lines of the block reader; also notes where decoding first replaced bytes in this pass.
class TTxtReader::TBlockLineSource : public TTxtLineSource {
 public:
  // `firstLine`: the file's line number of the first line handed out; `skip`: lines read past
  // after every rewind, before that one (a start row that no byte position marks).
  TBlockLineSource(TBlockTextReader& reader, int64_t firstLine, int64_t skip)
      : FReader(reader), FFirstLine(firstLine), FSkip(skip) {
    Rewound();
  }
  bool HasNextLine() override { return FReader.HasNextLine(); }
  std::string_view ReadLine() override {
    const std::string_view line = FReader.ReadLine();
    // Blocks are decoded as a whole, so the count tells only that a replacement character is
    // near; the first line holding one is taken as where it happened (a U+FFFD that the file
    // itself holds in that block may come first).
    if (FFirstReplacedLine == 0 && FReader.ReplacedByteCount() != FReplacedBytesBefore &&
        line.find("\xEF\xBF\xBD") != std::string_view::npos) {
      FFirstReplacedLine = FFirstLine + FReader.LineIndex() - FSkip - 1;
    }
    return line;
  }
  std::string_view LineEnd() const override { return FReader.CurrentLineEnd(); }
  std::string_view Ahead() const override { return FReader.TextAhead(); }

  // The block reader went back to the start position: a new pass.
  void Rewound() {
    // Blocks are decoded whole, so the lines read past share their count with the lines after
    // them: it is taken from before them.
    FReplacedBytesBefore = FReader.ReplacedByteCount();
    for (int64_t i = 0; i < FSkip && FReader.HasNextLine(); ++i) FReader.ReadLine();
    FFirstReplacedLine = 0;
  }
  // The bytes read as U+FFFD in this pass (one U+FFFD may stand for several).
  int64_t Replaced() const { return FReader.ReplacedByteCount() - FReplacedBytesBefore; }
  int64_t FirstReplacedLine() const { return FFirstReplacedLine; }
  int64_t FirstLine() const { return FFirstLine; }

 private:
  TBlockTextReader& FReader;
  int64_t FFirstLine;
  int64_t FSkip;
  int64_t FReplacedBytesBefore = 0;
  int64_t FFirstReplacedLine = 0;
};

TTxtReader::TTxtReader() : FDateDetector(std::make_unique<TDateFormatDetector>()) {
  FRecords.BracketTest = [this](std::string_view line) { return IsBracketedTimeStamp(line); };
}

TTxtReader::~TTxtReader() = default;

void TTxtReader::SetDelimiter(std::string_view delimiter) {
  FRecords.Parser().SetDelimiter(delimiter);
}

void TTxtReader::SetQuotedBy(std::string_view quote) { FRecords.Parser().SetQuote(quote); }

// Log lines such as 127.0.0.1 - - [10/Oct/2000:13:55:36 -0700] "GET / HTTP/1.0" 200 carry a
// time stamp with a blank inside; reading the brackets as quotes keeps it one value.
bool TTxtReader::IsBracketedTimeStamp(std::string_view line) {
  FBracketQuotes = false;
  const size_t open = line.find('[');
  if (open == std::string_view::npos) return false;
  const size_t close = line.find(']', open + 1);
  if (close == std::string_view::npos) return false;
  FBracketQuotes =
      FDateDetector->Detect(line.substr(open + 1, close - open - 1)) == "dd/mon/yyyy:hh24:mi:ss TZR";
  return FBracketQuotes;
}

namespace {

// The byte position where line `startRow` begins in a file of W-byte code units: after the
// line ends (CR LF, LF or CR, as `codes` spells them) of the lines before it. A byte-order mark
// is one unit of its encoding and no line end, so the units are taken from the first byte on,
// where the block reader decodes them.
template <size_t W>
int64_t LineStartInUnits(const std::string& fileName, const TLineEndCodes& codes, int startRow) {
  TInputFile file(fileName);
  const int64_t size = file.Size();
  std::vector<char> buffer(1 << 20);
  int64_t position = 0;
  size_t filled = file.Read(buffer.data(), buffer.size());
  size_t at = 0;
  int linesToSkip = startRow - 1;
  bool afterCR = false;
  for (;;) {
    // Only whole units are looked at; a unit cut by the buffer end waits for the next read.
    while (at + W <= filled) {
      const bool cr = std::memcmp(&buffer[at], codes.CR, W) == 0;
      const bool lf = W == 1 ? codes.IsLF(buffer[at]) : std::memcmp(&buffer[at], codes.LF, W) == 0;
      if (afterCR) {
        afterCR = false;
        if (--linesToSkip == 0) {
          // A CR ended the line; an LF right after it belongs to the same line end.
          return position + static_cast<int64_t>(at + (lf ? W : 0));
        }
        if (lf) {
          at += W;
          continue;
        }
      }
      if (cr) {
        afterCR = true;
      } else if (lf && --linesToSkip == 0) {
        return position + static_cast<int64_t>(at + W);
      }
      at += W;
    }
    const size_t rest = filled - at;
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(at),
              buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    position += static_cast<int64_t>(at);
    const size_t read = file.Read(buffer.data() + rest, buffer.size() - rest);
    filled = rest + read;
    at = 0;
    if (read == 0) break;
  }
  // A CR in the last whole unit still ends its line: a cut unit after it (a truncated file)
  // starts the next one, which the block reader reads as a replacement character.
  if (afterCR && --linesToSkip == 0) return position;
  return size;  // the file has no more lines: nothing is left to read
}

// An encoding whose line ends are no code units of their own: every way of finding lines
// among the bytes (blocks, counts, start rows) would go wrong, so the file is not read in it.
std::string LineEndsNotFoundText(const std::string& fileName, const std::string& encoding) {
  return "Can not read " + fileName + " in " + encoding +
         ": that encoding's line ends are not found among the file's bytes (it writes them after a shift or a "
         "byte-order mark, or other bytes read as line ends too); choose another encoding for the file";
}

}  // namespace

int64_t TTxtReader::FindLineStart(const std::string& fileName, const std::string& encoding,
                                  int startRow) {
  if (startRow <= 1) return 0;
  // The lines are those of the block reader that reads from the position: the same encoding,
  // and a name that asks for detection detected as it detects it.
  const std::string name = TBlockTextReader::ReadingEncoding(fileName, encoding);
  const TLineEndCodes codes = TTextDecoder(name).LineEndCodes();
  // A line after a line end inside UTF-7's base64 begins within a run that only the bytes
  // before it decode: no byte position reads from there.
  if (codes.Hidden)
    throw Exception("Can not find the byte where line " + IntToStr(startRow) + " of " + fileName + " begins in " +
                    encoding + ": that encoding also writes line ends inside other characters");
  switch (codes.Width) {
    case 1:
      return LineStartInUnits<1>(fileName, codes, startRow);
    case 2:
      return LineStartInUnits<2>(fileName, codes, startRow);
    case 4:
      return LineStartInUnits<4>(fileName, codes, startRow);
    default:
      throw Exception(LineEndsNotFoundText(fileName, encoding));
  }
}

void TTxtReader::Open() { OpenReader(false); }

void TTxtReader::OpenForSample(int) { OpenReader(true); }

std::string TTxtReader::ReadingEncoding() const {
  const std::string named = FEncoding.empty() || IsAutoDetect(FEncoding) ? DetectTextEncoding(FFileName) : FEncoding;
  return TBlockTextReader::ReadingEncoding(FFileName, named);
}

const TCountLineResult& TTxtReader::LineTotal() {
  if (!FLineTotalKnown || FLineTotalFile != FFileName || FLineTotalEncoding != FEncoding) CountLines(ReadingEncoding());
  return FLineTotal;
}

void TTxtReader::CountLines(const std::string& readingEncoding) {
  FLineTotal = TFileLineCountCache::GetLineCount(FFileName, readingEncoding);
  FLineTotalKnown = true;
  FLineTotalFile = FFileName;
  FLineTotalEncoding = FEncoding;
}

void TTxtReader::OpenReader(bool sampling) {
  FSampling = sampling;
  LogFileInfo();
  // Resolved once, so that the line search, the line count and the block reader read the same
  // encoding.
  const std::string encoding = ReadingEncoding();
  const TLineEndCodes codes = TTextDecoder(encoding).LineEndCodes();
  if (codes.Width == 0) throw Exception(LineEndsNotFoundText(FFileName, FEncoding.empty() ? encoding : FEncoding));
  CountLines(encoding);  // again: the file may have changed since it was counted
  // Where the bytes do not show every line end (UTF-7), the lines before the start row are
  // read past, in the decoded text, rather than skipped by their bytes.
  const int64_t skipLines = codes.Hidden ? std::max(FStartRow, 1) - 1 : 0;
  FStartOffset = codes.Hidden ? 0 : FindLineStart(FFileName, encoding, FStartRow);
  FBlockReader = std::make_unique<TBlockTextReader>();
  FBlockReader->OpenFile(FFileName);
  FBlockReader->SetEncodingName(encoding);
  FBlockReader->Seek(FStartOffset);
  FLines = std::make_unique<TBlockLineSource>(*FBlockReader, std::max(FStartRow, 1), skipLines);
  FRecords.Restart();

  // The first record gives the column names; without a header it is data as well, so the
  // reader goes back to read it again.
  FColumnNames.Clear();
  FColumnsKnown = false;
  // A header's record is its own line (and the lines a quoted name spans): a count from the
  // session, which may be another file's, neither pads it with columns that have no name nor,
  // with multi-line, runs it on into the data lines after it. Without a header the first
  // record is data and is read as every other one.
  FRecords.SetColumnCount(GetHasHeader() ? 0 : FColumnCountSetting);
  // A file of only line ends (or only a byte-order mark) holds no table, like one of no bytes.
  if (FStartRow <= 1 && !FRecords.HasNextRecord(*FLines)) throw Exception("The file is empty: " + FFileName);
  ReadRecord();
  if (!sampling) {
    WarnOfUtf16WithoutMark();
    if (const std::string note = UnknownEncodingNote(FFileName, FEncoding); !note.empty()) NoteInRunLog(note);
  }
  if (FUnterminatedLine > 0 && GetHasHeader()) throw Exception("Header, " + UnterminatedText());
  RefuseColumnlessFirstRecord();
  const TTxtRecordParser& parser = FRecords.Parser();
  for (int i = 0; i < parser.FieldCount(); ++i) FColumnNames.Add(std::string(parser.Field(i)));
  if (!GetHasHeader()) Restart();
  FRecords.Parser().Begin(std::string_view());
  // Every value of the first record is a column, an empty one at the end of the line too: a
  // header a,b, has three columns, the last without a name (its name is the empty text, as the
  // middle one of a,,c), so a record's third value keeps its own column. Without a header the
  // first record is data, and its empty last values belong to real columns all the more.
  FRecords.SetColumnCount(FColumnNames.Count());
  FColumnsKnown = true;
  FExtraValues = 0;
  FUnterminatedLine = 0;
}

// The first record gives the columns. A header line without any value (an empty line, or
// only blanks) would leave every value of the file without a column, and in a folder into one
// file give the target no column to place the next files' values by; without a header, such a
// first line gives no column either. The file is refused: which line holds the names stays the
// user's choice. So is a file whose only line holds blanks: it has no table, and reading it as
// one without columns would put an empty file in the target's place. A header of only
// delimiters (",,") gives columns, each without a name, as the middle one of "a,,c": the values
// stay under them, and targets that name every value by its column leave them out with a word
// or refuse.
void TTxtReader::RefuseColumnlessFirstRecord() {
  const TTxtRecordParser& parser = FRecords.Parser();
  if (parser.ParsedCount() > 0 || (!GetHasHeader() && parser.FieldCount() > 0)) return;
  // Past a start row, only empty lines may be left: then there is nothing to read, and
  // nothing to lose.
  if (parser.Text().empty() && !FRecords.HasNextRecord(*FLines)) return;
  const std::string line = "line " + IntToStr(FLines->FirstLine() + FRecords.RecordLine()) + " of " + FFileName;
  if (GetHasHeader()) {
    throw Exception("Header, the header line is empty: " + line +
                    " gives no column name; set the start row to the line that holds the column names");
  }
  throw Exception("The first line is empty: " + line +
                  " holds no value, and without a header the first record gives the columns; set the start row "
                  "to the first line with values");
}

// A file in UTF-16 without a byte-order mark, read in an encoding of single bytes, gives
// columns of one letter each and values full of NUL characters, without any error: say what
// the file likely is.
void TTxtReader::WarnOfUtf16WithoutMark() {
  const std::string& guess = FBlockReader->Utf16WithoutMarkGuess();
  if (guess.empty()) return;
  const std::string text = FFileName + ": the file looks like " + EncodingDisplayNameOf(guess) +
                           " without a byte-order mark (NUL bytes at every other position) but is read as " +
                           FBlockReader->EncodingName() + "; set the file's encoding in the session to " +
                           EncodingDisplayNameOf(guess) + " or \"" + std::string(AutoDetectEncodingName) + "\"";
  NoteInRunLog(text);
}

void TTxtReader::Restart() {
  FBlockReader->Reset();
  FLines->Rewound();
  FRecords.Restart();
  FExtraValues = 0;
  FUnterminatedLine = 0;
}

void TTxtReader::Close() {
  if (FLines && !FSampling && FLines->Replaced() > 0) {
    NoteInRunLog(ReplacedBytesNote(FFileName, FBlockReader->EncodingName(), FLines->Replaced(),
                                   FLines->FirstReplacedLine(),
                                   "set the file's encoding in the session if it is another one"));
  }
  FSampling = false;
  FLineTotalKnown = false;
  FLines.reset();
  FBlockReader.reset();
  FColumnCountSetting = 0;
  FRecords.SetColumnCount(0);
  FColumnsKnown = false;
}

void TTxtReader::GotoIndex(int index) {
  if (!FBlockReader) return;
  Restart();
  NextUntilIndex(index);
}

bool TTxtReader::HasNext() { return FLines && FRecords.HasNextRecord(*FLines); }

void TTxtReader::Next() { ReadRecord(); }

void TTxtReader::ReadRecord() {
  FExtraValues = 0;
  FUnterminatedLine = 0;
  if (!FLines) return;
  FRecords.Next(*FLines);
  if (FRecords.UnterminatedLine() >= 0) FUnterminatedLine = FLines->FirstLine() + FRecords.UnterminatedLine();
  // With a header as without one, a non-empty value beyond the columns would be lost; empty
  // ones lose nothing (a trailing delimiter, or the empty last names of a header line).
  if (FColumnsKnown) {
    const TTxtRecordParser& parser = FRecords.Parser();
    for (int i = FColumnNames.Count(); i < parser.FieldCount(); ++i) {
      if (!parser.Field(i).empty()) ++FExtraValues;
    }
  }
}

int TTxtReader::GetRecordIndex() { return FRecords.RecordsRead - (GetHasHeader() ? 1 : 0); }

std::string TTxtReader::GetPositionText() {
  // The line of the file where the current record begins, whatever was read ahead.
  return " Line " + IntToStr((FLines ? FLines->FirstLine() : std::max(FStartRow, 1)) + FRecords.RecordLine());
}

int TTxtReader::DoGetRecordCount() {
  const TCountLineResult& lines = LineTotal();
  const int lineCount = static_cast<int>(std::clamp<int64_t>(lines.LineCount, 0, INT_MAX));
  if (lines.Estimated) return lineCount;
  return lineCount - (std::max(FStartRow, 1) - 1) - (GetHasHeader() ? 1 : 0);
}

bool TTxtReader::IsRecordCountEstimated() { return LineTotal().Estimated || FRecords.GetMultiLine(); }

// A column the record holds no value for: empty within the column count, else an error.
std::string_view TTxtReader::PaddedValue(int index) {
  const TTxtRecordParser& parser = FRecords.Parser();
  const int columnCount = FRecords.GetColumnCount();
  if (index >= 0 && index < columnCount) {
    LogDebug("DataList.Count: " + IntToStr(parser.FieldCount()) + ", ColumnCount: " +
             IntToStr(columnCount) + ", column: " + IntToStr(index));
    return std::string_view();
  }
  TLog::GlobalLogger()->Error("Out of index, TTxtReader.ColumnValueNoFileName, ColumnCount: " +
                              IntToStr(columnCount) + ", column: " + IntToStr(index));
  throw Exception("Read Data, Out of index: " + IntToStr(index));
}

std::string TTxtReader::UnterminatedText() const {
  return "unterminated quoted value: the value that begins on line " + IntToStr(FUnterminatedLine) +
         (FRecords.GetMultiLine() ? " has no closing quote before the end of the file"
                                  : " has no closing quote before the end of its line (multi-line is off)");
}

void TTxtReader::RefuseRecord() {
  if (FUnterminatedLine > 0) throw Exception("Read Data, " + UnterminatedText());
  const int values = FRecords.Parser().FieldCount();
  throw Exception("Read Data, the record has " + IntToStr(values) + " values but the file has " +
                  IntToStr(FColumnNames.Count()) + " columns: " + IntToStr(FExtraValues) +
                  " non-empty value(s) would be lost");
}

int TTxtReader::GetRawValueCount() {
  const int beyond = FRecords.Parser().ParsedCount() - FColumnNames.Count();
  return GetColumnCount() + std::max(0, beyond);
}

std::string TTxtReader::GetFileEncoding() {
  if (FEncoding.empty()) FEncoding = DetectTextEncoding(FFileName);
  return FEncoding;
}

}  // namespace quarlen
