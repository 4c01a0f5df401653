// Reads a JSON file that holds one object per line (JSON Lines), one line at a time: memory
// stays bounded by the longest line whatever the size of the file.
#pragma once

#include "readers/UJsonObjectReader.h"
#include "text/UBlockTextReader.h"

namespace quarlen {

class TOneLineJsonObjectReader : public TJsonObjectReader {
 public:
  using TJsonObjectReader::TJsonObjectReader;

  // Opens the file, counts the objects and parses object 0, then rewinds: Node holds object 0
  // and Index is 0. A first object that does not parse leaves Node empty.
  void Init() override;
  // The file's line count less the "#" lines at its head.
  void CountRecords() override;
  int GetLineNumber() override { return static_cast<int>(LineReader.LineIndex()); }
  bool IsMultiObject() override { return true; }
  void Reset() override;
  bool HasNext() override { return LineReader.HasNextLine(); }
  // The next line, trimmed; before the first object the "#" lines are passed over.
  void Next() override;

  int CommentLineCount = 0;
  TBlockTextReader LineReader;
};

}  // namespace quarlen
