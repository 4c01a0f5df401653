// Delimiter and quote names: the stored forms of the delimited-text settings.
#include "text/UTxtDelimiter.h"

namespace quarlen {

namespace {

// Length of the UTF-8 sequence starting at text[0], or 1 when the bytes form none.
size_t Utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

std::string FirstUtf8Char(std::string_view text) {
  if (text.empty()) return std::string();
  return std::string(text.substr(0, Utf8SequenceLength(text)));
}

std::string DelimiterNameToChar(std::string_view name) {
  if (name == "TAB") return "\t";
  if (name == "WHITESPACE") return " ";
  return FirstUtf8Char(name);
}

std::string DelimiterCharToName(std::string_view delimiter) {
  if (delimiter == "\t") return "TAB";
  if (delimiter == " ") return "WHITESPACE";
  return std::string(delimiter);
}

std::string QuoteTextToChar(std::string_view text) { return FirstUtf8Char(text); }

}  // namespace quarlen
