// Reads a JSON file of objects written over several lines one after another, each opening
// with a line "{" and closing with a line "}" or "}," at the start of the line.
#pragma once

#include "readers/UJsonObjectReader.h"
#include "text/UBlockTextReader.h"

namespace quarlen {

class TMultipleLineJsonObjectReader : public TJsonObjectReader {
 public:
  using TJsonObjectReader::TJsonObjectReader;

  // Opens the file, counts and parses object 0: Index is 1 afterwards.
  void Init() override;
  // Estimated: the line count divided by the lines of object 0.
  void CountRecords() override;
  int GetLineNumber() override { return static_cast<int>(LineReader.LineIndex()); }
  bool IsMultiObject() override { return true; }
  void Reset() override;
  bool HasNext() override { return !PendingLine.empty() || LineReader.HasNextLine(); }
  // Lines up to a closing line that is followed by an opening line (or the end of the file);
  // a line after a closing line that is no opening line belongs to the object and is kept.
  void Next() override;

  int ObjectLineCount = 0;
  std::string PendingLine;
  int64_t PendingLineIndex = 0;  // its line
  TBlockTextReader LineReader;

 private:
  void AppendLine(std::string_view line);
};

}  // namespace quarlen
