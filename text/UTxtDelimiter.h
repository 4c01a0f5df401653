// Delimiter and quote settings between their stored names and the characters the delimited-text
// reader splits with. A "character" here is one Unicode character held as its UTF-8 bytes; the
// empty text stands for "none" (no delimiter, no quoting).
#pragma once

#include <string>
#include <string_view>

namespace quarlen {

// The first Unicode character of the text as its UTF-8 bytes; "" for the empty text. A byte
// that starts no valid UTF-8 sequence is taken alone, so any input gives a result.
std::string FirstUtf8Char(std::string_view text);

// "TAB" gives the tab, "WHITESPACE" the blank (exact letter case), any other text its first
// character, the empty text "".
std::string DelimiterNameToChar(std::string_view name);
// The tab gives "TAB", the blank "WHITESPACE", any other character itself.
std::string DelimiterCharToName(std::string_view delimiter);
// The first character of the text; "" (no quoting) for the empty text.
std::string QuoteTextToChar(std::string_view text);

}  // namespace quarlen
