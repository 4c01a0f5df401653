// The one-object-per-line JSON reader.
#include "readers/UOneLineJsonObjectReader.h"

#include "text/ULineCount.h"

namespace quarlen {

void TOneLineJsonObjectReader::Init() {
  LineReader.OpenFile(FileName);
  LineReader.SetEncodingName(Encoding);
  LineReader.Seek(0);
  CountRecords();
  try {
    Next();
  } catch (const EJsonException&) {
    // A bad line is reported when a reader steps onto it.
  }
  Reset();
}

void TOneLineJsonObjectReader::CountRecords() {
  CommentLineCount = 0;
  while (LineReader.HasNextLine() && TrimJsonLine(LineReader.ReadLine()).starts_with("#")) ++CommentLineCount;
  TCountLineResult lines = TFileLineCountCache::GetLineCount(FileName);
  int64_t count = lines.LineCount - CommentLineCount;
  Count = count < 0 ? 0 : count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
  CountEstimated = lines.Estimated;
  Reset();
}

void TOneLineJsonObjectReader::Reset() {
  TJsonObjectReader::Reset();
  LineReader.Reset();
}

void TOneLineJsonObjectReader::Next() {
  std::string_view line = TrimJsonLine(LineReader.ReadLine());
  if (Index == 0) {
    while (line.starts_with("#") && LineReader.HasNextLine()) line = TrimJsonLine(LineReader.ReadLine());
  }
  Text.assign(line);
  ParseText();
}

}  // namespace quarlen
