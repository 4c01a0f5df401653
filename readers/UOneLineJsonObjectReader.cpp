// The one-object-per-line JSON reader.
#include "readers/UOneLineJsonObjectReader.h"

#include "text/ULineCount.h"

namespace quarlen {

void TOneLineJsonObjectReader::Init() {
  LineReader.OpenFile(FileName);
  LineReader.SetEncodingName(Encoding);
  LineReader.Seek(0);
  StartLines(LineReader);
  // CountRecords leaves the line reader rewound, so the trial parse of object 0 below starts again
  // at the file's first line.
  CountRecords();
  try {
    Next();
  } catch (const EJsonException& e) {
    // A bad line is reported when a reader steps onto it.
    FirstObjectMisplaced = e.AtEnd;
  }
  Reset();
}

void TOneLineJsonObjectReader::CountRecords() {
  CommentLineCount = 0;
  while (LineReader.HasNextLine() && TrimJsonLine(ReadLine(LineReader)).starts_with("#")) ++CommentLineCount;
  TCountLineResult lines = TFileLineCountCache::GetLineCount(FileName);
  int64_t count = lines.LineCount - CommentLineCount;
  // Clamped to the int range: for example 10 lines with 2 leading comments give 8, and a cached
  // count smaller than the comment run gives 0.
  Count = count < 0 ? 0 : count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
  CountEstimated = lines.Estimated;
  Reset();
}

void TOneLineJsonObjectReader::Reset() {
  TJsonObjectReader::Reset();
  LineReader.Reset();
  StartLines(LineReader);
}

void TOneLineJsonObjectReader::Next() {
  std::string_view raw = ReadLine(LineReader);
  std::string_view line = TrimJsonLine(raw);
  if (Index == 0) {
    // "#" lines are passed over only before the first object (Index 0); later ones reach ParseText
    // as they are.
    while (line.starts_with("#") && LineReader.HasNextLine()) {
      raw = ReadLine(LineReader);
      line = TrimJsonLine(raw);
    }
  }
  Text.assign(line);
  FTextLine = LineReader.LineIndex();
  // The bytes trimmed off the line's start: a raw line "  {...}" gives 2. This relies on the
  // trimmed view pointing into the raw line.
  FTextIndent = static_cast<size_t>(line.data() - raw.data());
  ParseText();
}

}  // namespace quarlen
