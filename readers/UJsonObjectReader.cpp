// The common part of the JSON object readers, the choice of layout, and the JSON text tests.
#include "readers/UJsonObjectReader.h"

#include <mutex>

#include "readers/UJsonFormatDetector.h"
#include "readers/UMultipleLineJsonObjectReader.h"
#include "readers/UOneLineJsonObjectReader.h"
#include "readers/UWholeJsonObjectReader.h"
#include "text/UBlockTextReader.h"
#include "text/UEncoding.h"
#include "text/UTextFile.h"

namespace quarlen {

TJsonObjectReader::TJsonObjectReader(std::string fileName, std::string encoding)
    : FileName(std::move(fileName)), Encoding(std::move(encoding)) {}

TJsonObjectReader::~TJsonObjectReader() = default;

namespace {

enum class TLayout { OneLine, MultipleLine, Whole };

// `encoding`: the one the file is read in (JsonFileEncoding).
TLayout DetectLayout(const std::string& fileName, const std::string& encoding) {
  // The detector reads with a reader of its own: one file at a time (the wizard's pages
  // parse on a helper thread).
  static std::mutex detectorLock;
  std::lock_guard<std::mutex> locked(detectorLock);
  TJsonFormatDetector& detector = TJsonFormatDetector::Global();
  if (detector.IsOneLine(fileName, encoding)) return TLayout::OneLine;
  if (detector.IsMultipleLine(fileName, encoding)) return TLayout::MultipleLine;
  return TLayout::Whole;
}

}  // namespace

std::unique_ptr<TJsonObjectReader> TJsonObjectReader::CreateReader(const std::string& fileName,
                                                                   const std::string& setting) {
  const std::string encoding = JsonFileEncoding(fileName, setting);
  std::unique_ptr<TJsonObjectReader> reader;
  switch (DetectLayout(fileName, encoding)) {
    case TLayout::OneLine: reader = std::make_unique<TOneLineJsonObjectReader>(fileName, encoding); break;
    case TLayout::MultipleLine: reader = std::make_unique<TMultipleLineJsonObjectReader>(fileName, encoding); break;
    case TLayout::Whole: reader = std::make_unique<TWholeJsonObjectReader>(fileName, encoding); break;
  }
  reader->Init();
  if (reader->FirstObjectMisplaced) {
    // The lines looked like objects, but the first one's braces do not close where the layout
    // ends it: a document whose inner objects begin and end lines ("{", "},"), or several
    // objects spread over lines without the layout's "{" and "}" lines. It is read as the
    // document it is, and a fault in it (a second document) is named where the text has it.
    reader = std::make_unique<TWholeJsonObjectReader>(fileName, encoding);
    reader->Init();
  }
  return reader;
}

bool TJsonObjectReader::IsWholeDocument(const std::string& fileName, const std::string& encoding) {
  return DetectLayout(fileName, JsonFileEncoding(fileName, encoding)) == TLayout::Whole;
}

void TJsonObjectReader::Reset() {
  Index = 0;
  Text.clear();
}

void TJsonObjectReader::GotoObject(int n) {
  Reset();
  for (int i = 0; i <= n; ++i) Next();
}

void TJsonTextNotes::AddLoneSurrogates(int64_t count, int64_t firstLine, std::string_view first) {
  if (count <= 0) return;
  if (LoneSurrogates == 0 || (firstLine > 0 && firstLine < FirstLoneSurrogateLine)) {
    FirstLoneSurrogateLine = firstLine;
    FirstLoneSurrogate.assign(first);
  }
  LoneSurrogates += count;
}

void TJsonObjectReader::ParseText() {
  ++Index;
  std::string_view text = TrimJsonLineRight(Text);
  // An object written as an item of a list ends in "},": that one comma is not part of it.
  if (!text.empty() && text.back() == ',') {
    std::string_view before = TrimJsonLineRight(text.substr(0, text.size() - 1));
    if (!before.empty() && before.back() == '}') text = before;
  }
  try {
    FNode.Parse(text);
  } catch (const EJsonException& e) {
    if (e.Line <= 0) throw;
    EJsonException placed = e;
    placed.Line = FTextLine + e.Line - 1;
    if (e.Line == 1 && e.Column > 0) placed.Column = e.Column + static_cast<int64_t>(FTextIndent);
    throw placed;
  }
  if (FNode.LoneSurrogates() > 0) {
    TextNotes.AddLoneSurrogates(FNode.LoneSurrogates(), FTextLine + FNode.FirstLoneSurrogateLine() - 1,
                                FNode.FirstLoneSurrogate());
  }
}

void TJsonObjectReader::StartLines(const TBlockTextReader& reader) {
  FReplacedBefore = reader.ReplacedByteCount();
  TextNotes = {};
  TextNotes.EncodingName = EncodingMessageName(reader.EncodingName());
}

std::string_view TJsonObjectReader::ReadLine(TBlockTextReader& reader) {
  const std::string_view line = reader.ReadLine();
  // Blocks are decoded whole: the count grows at the block's first line, and the first line
  // that holds a replacement character after that is taken as where it happened.
  const int64_t bad = reader.ReplacedByteCount() - FReplacedBefore;
  if (bad != TextNotes.Replaced || (bad > 0 && TextNotes.FirstReplacedLine == 0)) {
    TextNotes.Replaced = bad;
    if (TextNotes.FirstReplacedLine == 0 && line.find("\xEF\xBF\xBD") != std::string_view::npos)
      TextNotes.FirstReplacedLine = reader.LineIndex();
  }
  return line;
}

bool IsJsonCommentLine(std::string_view line) {
  if (line.starts_with("#") || line.starts_with("//")) return true;
  return line.starts_with("/*") && line.ends_with("*/");
}

bool IsJsonArrayFile(const std::string& fileName, const std::string& encoding) {
  return TrimJsonLine(ReadFirstLine(fileName, JsonFileEncoding(fileName, encoding))).starts_with("[");
}

std::string JsonFileEncoding(const std::string& fileName, const std::string& encoding) {
  char head[4] = {};
  {
    TInputFile file(fileName);
    if (file.Read(head, sizeof head) < sizeof head) return encoding;
  }
  const std::string_view mark(head, sizeof head);
  if (mark == std::string_view("\xFF\xFE\0\0", 4)) return "UTF-32LE";
  if (mark == std::string_view("\0\0\xFE\xFF", 4)) return "UTF-32BE";
  return encoding;
}

bool IsJsonArrayText(std::string_view text) {
  return !text.empty() && text.front() == '[' && text.back() == ']';
}

bool IsJsonObjectText(std::string_view text) {
  return !text.empty() && text.front() == '{' && text.back() == '}';
}

std::string_view TrimJsonLineRight(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
  return line;
}

std::string_view TrimJsonLine(std::string_view line) {
  line = TrimJsonLineRight(line);
  while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
  return line;
}

}  // namespace quarlen
