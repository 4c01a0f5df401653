// The reader of JSON objects written over several lines.
#include "readers/UMultipleLineJsonObjectReader.h"

#include "text/ULineCount.h"

namespace quarlen {

void TMultipleLineJsonObjectReader::Init() {
  LineReader.OpenFile(FileName);
  LineReader.SetEncodingName(Encoding);
  LineReader.Seek(0);
  StartLines(LineReader);
  CountRecords();
  try {
    Next();
  } catch (const EJsonException&) {
    // A bad object is reported when a reader steps onto it.
  }
}

void TMultipleLineJsonObjectReader::CountRecords() {
  try {
    Next();
  } catch (const EJsonException& e) {
    // The first object's braces close before or after the line the layout ends it at: its
    // lines do not mark its bounds, so the file is no file of such objects.
    FirstObjectMisplaced = e.AtEnd || e.AfterRoot;
  }
  TCountLineResult lines = TFileLineCountCache::GetLineCount(FileName);
  int64_t count = ObjectLineCount > 0 ? lines.LineCount / ObjectLineCount : 0;
  Count = count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
  CountEstimated = true;
  Reset();
}

void TMultipleLineJsonObjectReader::Reset() {
  TJsonObjectReader::Reset();
  LineReader.Reset();
  StartLines(LineReader);
  PendingLine.clear();
}

void TMultipleLineJsonObjectReader::AppendLine(std::string_view line) {
  Text.append(line);
  Text += "\r\n";
  ++ObjectLineCount;
}

void TMultipleLineJsonObjectReader::Next() {
  ObjectLineCount = 0;
  Text.clear();
  FTextIndent = 0;
  if (!PendingLine.empty()) {
    AppendLine(PendingLine);
    FTextLine = PendingLineIndex;
    PendingLine.clear();
  } else {
    // Comments and blank lines before an object are no part of it.
    while (LineReader.HasNextLine()) {
      std::string_view line = TrimJsonLineRight(ReadLine(LineReader));
      std::string_view trimmed = TrimJsonLine(line);
      if (trimmed.empty() || IsJsonCommentLine(trimmed)) continue;
      AppendLine(line);
      break;
    }
    FTextLine = LineReader.LineIndex();
  }
  bool complete = false;
  while (!complete && LineReader.HasNextLine()) {
    std::string_view line = TrimJsonLineRight(ReadLine(LineReader));
    AppendLine(line);
    while (line == "}" || line == "},") {
      // Closing line: the object ends when the next line that is not blank or a comment opens
      // another one (or the file ends); any other line continues this object.
      line = {};
      while (LineReader.HasNextLine()) {
        std::string_view next = TrimJsonLineRight(ReadLine(LineReader));
        std::string_view trimmed = TrimJsonLine(next);
        if (trimmed.empty() || IsJsonCommentLine(trimmed)) continue;
        line = next;
        break;
      }
      if (line.empty() || line == "{") {
        PendingLine.assign(line);
        PendingLineIndex = LineReader.LineIndex();
        complete = true;
        break;
      }
      AppendLine(line);
    }
  }
  ParseText();
}

}  // namespace quarlen
