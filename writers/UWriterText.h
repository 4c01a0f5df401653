// Text helpers the structured-text writers share: reading one UTF-8 character, and asking an
// output code page whether it holds a character (so that a writer can write a reference of
// its format instead of the "?" the conversion would leave).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include "text/UUtf8.h"

namespace quarlen {

class TTextEncoder;

// The UTF-8 character at text[at], whose lead byte is 0x80 or above: its length, with `code`
// set; 0 for an invalid sequence (overlong, surrogate, cut short, beyond U+10FFFF).
size_t DecodeUtf8Char(std::string_view text, size_t at, uint32_t& code);

// Whether an output encoding holds a character; answers are remembered.
class TEncodableProbe {
 public:
  // `encoding`: any written form (a code, a display name, a name iconv knows). The Unicode
  // encodings ("", "utf8", "utf8bom", "ucs2le", "ucs2be", UTF-16, UTF-32) and names the
  // conversion does not know hold everything.
  explicit TEncodableProbe(const std::string& encoding);
  ~TEncodableProbe();
  bool HoldsAll() const { return FEncoder == nullptr; }
  bool Holds(uint32_t code);

 private:
  std::unique_ptr<TTextEncoder> FEncoder;
  std::unordered_map<uint32_t, bool> FAnswers;
  std::string FOut;
};

}  // namespace quarlen
