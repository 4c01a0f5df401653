// The fixed English (United States) format settings and number reading under settings.
#include "spreadsheet/vqmTypes.h"

#include <charconv>

namespace quarlen {

const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings settings;
  return settings;
}

// The text is trimmed of bytes up to space, limited to 400 characters and copied with the
// settings' decimal separator turned into the '.' std::from_chars expects; with ',' as separator,
// " +1,5e+3 " becomes "1.5e+3", giving 1500.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 400) return false;
  char buffer[401];
  size_t n = 0;
  bool digit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == settings.DecimalSeparator) {
      c = '.';
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else if (!(c == '+' || c == '-' || c == 'e' || c == 'E')) {
      return false;
    }
    // A leading '+' is dropped because from_chars refuses it, but "+-5" and "++5" are refused
    // first so dropping it cannot let them through; a '+' after e or E is kept.
    if (c == '+' && (n == 0 || buffer[n - 1] == 'e' || buffer[n - 1] == 'E')) {
      if (n == 0 && i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '+')) return false;
      if (n == 0) continue;  // from_chars takes no leading "+"
    }
    buffer[n++] = c;
  }
  if (!digit) return false;
  double result = 0;
  auto [end, error] = std::from_chars(buffer, buffer + n, result);
  // Text left unread, as in "1-2", or a value out of range fails and leaves value unchanged.
  if (error != std::errc() || end != buffer + n) return false;
  value = result;
  return true;
}

}  // namespace quarlen
