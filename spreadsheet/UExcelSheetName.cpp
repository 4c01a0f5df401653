// Sheet names as Excel takes them.
#include "spreadsheet/UExcelSheetName.h"

namespace quarlen {

namespace {

// Bytes below 0x20 and DEL are refused along with the seven punctuation marks. Bytes from 0x80 up
// pass, so UTF-8 letters are kept.
bool IsRefusedChar(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' ||
         c == '\\';
}

}  // namespace

bool IsValidExcelSheetName(std::string_view name) {
  if (name.empty() || name.front() == '\'' || name.back() == '\'') return false;
  for (char c : name)
    if (IsRefusedChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// Each refused byte becomes "_", and so does an apostrophe at either end: "'Q1/Q2'" gives
// "_Q1_Q2_". The length is not limited here.
std::string MakeExcelSheetName(std::string_view name) {
  std::string result(name);
  for (char& c : result)
    if (IsRefusedChar(static_cast<unsigned char>(c))) c = '_';
  if (!result.empty() && result.front() == '\'') result.front() = '_';
  if (!result.empty() && result.back() == '\'') result.back() = '_';
  return result.empty() ? "Sheet" : result;
}

}  // namespace quarlen
