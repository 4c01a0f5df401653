// The records of a whole JSON document one at a time: the elements of the array of objects a
// path of member names reaches, each parsed into a small tree of its own when it is read, so
// that a document of any size takes little more memory than its text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/USampledFile.h"
#include "readers/JsonTools.h"
#include "readers/UJsonObjectReader.h"

namespace quarlen {

class TJsonArrayStream {
 public:
  // Loads the file as the whole-document reader does and reads it through once, raising the
  // parser's error (with its line) for a text that does not parse, as that reader would.
  // True when `path` reaches an array whose elements are all objects, at least one. Opened
  // again on the same file, unchanged, and path, it only goes back before the first element.
  bool Open(const std::string& fileName, const std::string& encoding, const std::vector<std::string>& path);
  // Back before the first element of the text read, without a look at the file.
  void Rewind();
  int Count() const { return FCount; }
  // What reading the file's text met.
  const TJsonTextNotes& TextNotes() const { return FTextNotes; }
  // Element `index` (0 <= index < Count) parsed: read on from the current one, or from the
  // first again when it lies behind. The same node every time.
  const TJsonNode& Element(int index);

 private:
  bool Scan(const std::vector<std::string>& path);

  std::string FFileName, FEncoding;
  std::vector<std::string> FPath;
  TFileIdentity FStamp;
  bool FFound = false;
  std::string FText;
  size_t FStart = 0;  // just past the array's "["
  size_t FEnd = 0;    // where the parser's text ends
  size_t FPos = 0;    // just past the current element
  int FCount = 0;
  TJsonTextNotes FTextNotes;
  int FIndex = -1;  // the current element
  TJsonNode FNode;
};

}  // namespace quarlen
