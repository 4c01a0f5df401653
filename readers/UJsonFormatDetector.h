// Decides the layout of a JSON file from its first lines: one object per line, or objects
// written over several lines with their braces alone on a line at the start of the line.
#pragma once

#include <string>

#include "text/UBlockTextReader.h"

namespace quarlen {

class TJsonFormatDetector {
 public:
  TJsonFormatDetector();
  // The process-wide detector (the wizard's page makes one of its own).
  static TJsonFormatDetector& Global();

  // Up to 5 lines that are not comments each start with "{" and end with "}" or "},"; a single
  // such line is a whole document, not a list. A file of comment lines only answers true.
  bool IsOneLine(const std::string& fileName, const std::string& encoding);
  // The first line that is not a comment is "{", and within 100 lines a line that is exactly
  // "}" or "}," is followed (past comments and blank lines) by a line that is exactly "{".
  bool IsMultipleLine(const std::string& fileName, const std::string& encoding);

 private:
  void Open(const std::string& fileName, const std::string& encoding);

  TBlockTextReader LineReader;
};

}  // namespace quarlen
