// The JSON layout detector.
#include "readers/UJsonFormatDetector.h"

#include "readers/UJsonObjectReader.h"

namespace quarlen {

namespace {

bool IsClosingLine(std::string_view line) { return line == "}" || line == "},"; }

}  // namespace

TJsonFormatDetector::TJsonFormatDetector() {
  // Only the first lines matter: never read a whole file into memory for them.
  LineReader.SetMemoryLimit(0);
  LineReader.SetBlockSize(65536);
}

TJsonFormatDetector& TJsonFormatDetector::Global() {
  // One detector and one line reader serve every caller, so calls must not overlap; DetectLayout
  // holds a lock around them.
  static TJsonFormatDetector detector;
  return detector;
}

void TJsonFormatDetector::Open(const std::string& fileName, const std::string& encoding) {
  LineReader.OpenFile(fileName);
  LineReader.SetEncodingName(encoding);
  // Goes back to the start, so each test reads the first lines even when the same file was just
  // read.
  LineReader.Seek(0);
}

bool TJsonFormatDetector::IsOneLine(const std::string& fileName, const std::string& encoding) {
  Open(fileName, encoding);
  int n = 0;
  bool result = true;
  // n counts only lines that are not comments, so comment lines do not use up the five lines
  // looked at.
  while (LineReader.HasNextLine() && n < 5) {
    std::string_view line = TrimJsonLine(LineReader.ReadLine());
    if (IsJsonCommentLine(line)) continue;
    if (!line.starts_with("{") || !(line.ends_with("}") || line.ends_with("},"))) {
      result = false;
      break;
    }
    ++n;
  }
  // One object line and then the end is a document: n = 1 gives false, two lines give true, and a
  // file of comments only leaves n = 0 and true.
  if (n == 1) result = false;
  LineReader.CloseFile();
  return result;
}

bool TJsonFormatDetector::IsMultipleLine(const std::string& fileName, const std::string& encoding) {
  Open(fileName, encoding);
  bool result = false;
  int n = 0;
  while (!result && LineReader.HasNextLine() && n < 100) {
    std::string_view line = TrimJsonLineRight(LineReader.ReadLine());
    if (IsJsonCommentLine(TrimJsonLine(line))) continue;
    // A first line that is blank also trims to something other than "{" and ends the test false.
    if (n == 0 && TrimJsonLine(line) != "{") break;
    if (IsClosingLine(line)) {
      // Reads on past blank and comment lines; the first other line decides the answer.
      while (LineReader.HasNextLine()) {
        std::string_view next = TrimJsonLineRight(LineReader.ReadLine());
        std::string_view trimmed = TrimJsonLine(next);
        if (trimmed.empty() || IsJsonCommentLine(trimmed)) continue;
        result = next == "{";
        break;
      }
    }
    ++n;
  }
  LineReader.CloseFile();
  return result;
}

}  // namespace quarlen
