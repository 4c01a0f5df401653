// UTF-8 characters and code-page probes for the writers.
#include "writers/UWriterText.h"

#include "text/UEncoding.h"
#include "text/UUtf8.h"

namespace quarlen {

// For example, C3 A9: lead 0xC3 gives length 2 and code 0x03, then (0x03 << 6) | 0x29 = 0xE9.
size_t DecodeUtf8Char(std::string_view text, size_t at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length;
  uint32_t min;
  // Leads 0xC0 and 0xC1 would only start overlong two-byte forms, and leads above 0xF4 would
  // exceed U+10FFFF, so they fall to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off at the end of the text returns 0 before any byte past the end is read.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // min rejects overlong three- and four-byte forms; for example, E0 80 80 decodes to 0, which is
  // below 0x800.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

TEncodableProbe::TEncodableProbe(const std::string& encoding) {
  // The Unicode encodings return with FEncoder left null, so HoldsAll is true and Holds answers
  // true without converting.
  const std::string code = NormalizeEncodingName(encoding);
  if (code.empty() || code == "utf8" || code == "utf8bom" || code == "ucs2le" || code == "ucs2be" ||
      code == "utf16" || code == "utf32" || code == "unicode")
    return;
  FEncoder = std::make_unique<TTextEncoder>(encoding);
  // An encoder that turns out to be UTF-8 is dropped too, so the probe treats it like the names
  // above.
  if (FEncoder->IsUtf8()) FEncoder.reset();
}

TEncodableProbe::~TEncodableProbe() = default;

// Answers are cached per code point, so each character is converted at most once for a given
// probe.
bool TEncodableProbe::Holds(uint32_t code) {
  if (!FEncoder) return true;
  auto found = FAnswers.find(code);
  if (found != FAnswers.end()) return found->second;
  std::string utf8;
  AppendUtf8Char(utf8, code);
  const int64_t before = FEncoder->Replacements();
  FOut.clear();
  FEncoder->Encode(utf8, FOut);
  // A character is held when encoding it adds no replacement; the encoder's replacement count is
  // compared before and after.
  const bool holds = FEncoder->Replacements() == before;
  FAnswers.emplace(code, holds);
  return holds;
}

}  // namespace quarlen
