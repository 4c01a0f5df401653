// Reads a JSON file that is one document: the whole text is parsed once, as it stands or, when
// that fails, inside brackets (a file of objects separated by commas reads as an array).
#pragma once

#include "readers/UJsonObjectReader.h"

namespace quarlen {

// The file's text as the parser takes it: UTF-8 without a byte order mark, inside brackets
// when asked, and what reading it met. `encoding` is the one the file is read in
// (JsonFileEncoding), as the readers of objects are given it.
std::string LoadJsonDocumentText(const std::string& fileName, const std::string& encoding, bool bracketed,
                                 TJsonTextNotes& notes);
// Of a text that parses neither as it stands nor inside brackets, the error of the parse that
// got further, placed in the file's own text (the bracket moves the first line by one); of a
// text cut short, where it ends.
EJsonException FurtherJsonError(const EJsonException& asWritten, const EJsonException& bracketed);

class TWholeJsonObjectReader : public TJsonObjectReader {
 public:
  using TJsonObjectReader::TJsonObjectReader;

  // Loads and parses the file; a text that parses neither way raises FurtherJsonError.
  void Init() override;
  void CountRecords() override;
  int GetLineNumber() override { return 1; }
  // The tree was parsed once and stays.
  void Next() override { ++Index; }
};

}  // namespace quarlen
