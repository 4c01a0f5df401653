// XML file text as UTF-8: encoding detection, decoding chunk by chunk, U+FFFD for what the
// encoding does not define.
#include "readers/UXmlTextSource.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "text/UEncoding.h"

namespace quarlen {

namespace {

constexpr std::string_view ReplacementChar = "\xEF\xBF\xBD";

// Encoding names an XML declaration may give, without "-", "_" and blanks and in lower case,
// and the code of ours that reads them. A name that is not here is read as UTF-8, as the
// document parser has always done.
constexpr std::pair<std::string_view, std::string_view> DeclaredEncodings[] = {
    {"utf8", "utf8"},           {"usascii", "utf8"},       {"ascii", "utf8"},
    {"iso88591", "iso88591"},   {"latin1", "iso88591"},    {"l1", "iso88591"},
    {"iso88592", "iso88592"},   {"latin2", "iso88592"},    {"iso885915", "iso885915"},
    {"latin9", "iso885915"},    {"windows1250", "cp1250"}, {"windows1251", "cp1251"},
    {"windows1252", "cp1252"},  {"windows1253", "cp1253"}, {"windows1254", "cp1254"},
    {"windows1255", "cp1255"},  {"windows1256", "cp1256"}, {"windows1257", "cp1257"},
    {"windows1258", "cp1258"},  {"cp1250", "cp1250"},      {"cp1251", "cp1251"},
    {"cp1252", "cp1252"},       {"cp1253", "cp1253"},      {"cp1254", "cp1254"},
    {"cp1255", "cp1255"},       {"cp1256", "cp1256"},      {"cp1257", "cp1257"},
    {"cp1258", "cp1258"},       {"ibm437", "cp437"},       {"cp437", "cp437"},
    {"ibm850", "cp850"},        {"cp850", "cp850"},        {"ibm852", "cp852"},
    {"cp852", "cp852"},         {"ibm866", "cp866"},       {"cp866", "cp866"},
    {"windows874", "cp874"},    {"tis620", "cp874"},       {"cp874", "cp874"},
    {"shiftjis", "cp932"},      {"sjis", "cp932"},         {"windows31j", "cp932"},
    {"cp932", "cp932"},         {"gb2312", "cp936"},       {"gbk", "cp936"},
    {"cp936", "cp936"},         {"euckr", "cp949"},        {"ksc56011987", "cp949"},
    {"cp949", "cp949"},         {"big5", "cp950"},         {"cp950", "cp950"},
    {"koi8r", "koi8"},          {"macintosh", "macintosh"}, {"macroman", "macintosh"},
};

// The value of the encoding pseudo-attribute of an XML declaration at the start of the text.
std::string_view DeclaredEncodingName(std::string_view head) {
  if (!head.starts_with("<?xml")) return {};
  size_t end = head.find("?>");
  std::string_view declaration = head.substr(0, end);
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at += 8;
  while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                     declaration[at] == '\r' || declaration[at] == '\n'))
    ++at;
  if (at >= declaration.size() || declaration[at] != '=') return {};
  ++at;
  while (at < declaration.size() && (declaration[at] == ' ' || declaration[at] == '\t' ||
                                     declaration[at] == '\r' || declaration[at] == '\n'))
    ++at;
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
  const char quote = declaration[at++];
  size_t close = declaration.find(quote, at);
  if (close == std::string_view::npos) return {};
  return declaration.substr(at, close - at);
}

bool IsUtf32(const std::string& code) { return code == "utf32le" || code == "utf32be"; }
bool IsUtf16(const std::string& code) { return code == "ucs2le" || code == "ucs2be"; }

}  // namespace

std::string DetectXmlEncoding(std::string_view head, size_t& markLength) {
  markLength = 0;
  auto starts = [&](std::string_view bytes) { return head.starts_with(bytes); };
  using namespace std::string_view_literals;
  if (starts("\x00\x00\xFE\xFF"sv)) return markLength = 4, "utf32be";
  if (starts("\xFF\xFE\x00\x00"sv)) return markLength = 4, "utf32le";
  if (starts("\xFE\xFF"sv)) return markLength = 2, "ucs2be";
  if (starts("\xFF\xFE"sv)) return markLength = 2, "ucs2le";
  if (starts("\xEF\xBB\xBF"sv)) return markLength = 3, "utf8";
  if (starts("\x00\x00\x00<"sv)) return "utf32be";
  if (starts("<\x00\x00\x00"sv)) return "utf32le";
  if (starts("\x00<"sv)) return "ucs2be";
  if (starts("<\x00"sv)) return "ucs2le";
  const std::string_view declared = DeclaredEncodingName(head);
  std::string name;
  for (char c : declared)
    if (c != '-' && c != '_' && c != ' ') name += LowerCase(std::string(1, c));
  for (const auto& [known, code] : DeclaredEncodings)
    if (name == known) return std::string(code);
  // Another name the converter knows, in which the declaration just read as ASCII reads the
  // same and every ASCII byte stays a character of its own (the chunks are cut at one):
  // read in it, by the name declared.
  if (!declared.empty() && KeepsAsciiApart(declared)) return std::string(declared);
  return "utf8";
}

// ---- TXmlTextSource ------------------------------------------------------------------------

TXmlTextSource::TXmlTextSource() = default;
TXmlTextSource::~TXmlTextSource() = default;

void TXmlTextSource::OpenText(const std::string& fileName, const std::string& text) {
  FFileName = fileName;
  FText = &text;
  FReading = nullptr;
  FCode = "utf8";
  Rewind();
}

void TXmlTextSource::Open(const std::string& fileName) {
  FFileName = fileName;
  FText = nullptr;
  FReading = &FFile;
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) throw Exception(NoFileText(fileName));
  char head[512];
  size_t got = 0;
  try {
    FFile.Open(fileName);
    FSize = FFile.Size();
    got = FFile.ReadAt(0, head, sizeof head);
  } catch (const EInOutError&) {
    throw Exception("Can not read file: " + fileName);
  }
  UseEncoding(DetectXmlEncoding(std::string_view(head, got), FMarkLength));
  Rewind();
  if (OpenHook) OpenHook(fileName);
}

void TXmlTextSource::OpenSame(const TXmlTextSource& other) {
  if (other.FText) {
    OpenText(other.FFileName, *other.FText);
    return;
  }
  FFileName = other.FFileName;
  FText = nullptr;
  FFile.Close();
  FReading = other.FReading;
  FSize = other.FSize;
  FMarkLength = other.FMarkLength;
  UseEncoding(other.FCode);
  Rewind();
}

void TXmlTextSource::UseEncoding(const std::string& code) {
  FCode = code;
  FDecoder = std::make_unique<TTextDecoder>(FCode);
}

bool TXmlTextSource::Identity(TFileIdentity& identity) const {
  return !FText && FReading && TFileIdentity::Of(*FReading, identity);
}

void TXmlTextSource::Rewind() {
  FTextPos = 0;
  FReplacements = 0;
  FFirstReplacement = -1;
  FTextRead = 0;
  if (FText) return;
  FRawPos = static_cast<int64_t>(FMarkLength);
  FCarry.clear();
}

bool TXmlTextSource::AtEnd() const { return FText ? FTextPos >= FText->size() : FRawPos >= FSize && FCarry.empty(); }

std::string TXmlTextSource::EncodingName() const { return EncodingMessageName(FCode); }

void TXmlTextSource::ReadRaw(std::string& into, size_t count) {
  // No more than the file holds, so a small file costs no chunk-sized buffer.
  count = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(count), FSize - FRawPos)));
  const size_t start = into.size();
  into.resize(start + count);
  size_t got = 0;
  try {
    got = FReading ? FReading->ReadAt(FRawPos, into.data() + start, count) : 0;
  } catch (const EInOutError&) {
    throw Exception("Can not read file: " + FFileName);
  }
  into.resize(start + got);
  FRawPos += static_cast<int64_t>(got);
  // A file that shrank while it was read ends where its bytes end.
  if (got < count) FSize = FRawPos;
}

// The length of the part of `data` that ends at a character boundary: the rest waits for the
// next read. At the end of the file everything is decoded (a cut character becomes U+FFFD).
size_t TXmlTextSource::CutAtCharacter(const char* data, size_t size) const {
  if (FRawPos >= FSize) return size;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (FCode == "utf8") {
    for (size_t back = 1; back <= std::min<size_t>(3, size); ++back) {
      unsigned char c = bytes[size - back];
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      if (c < 0xC0) return size;         // ASCII ends a character
      size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      return length > back ? size - back : size;
    }
    return size;
  }
  if (IsUtf32(FCode)) return size - size % 4;
  if (IsUtf16(FCode)) {
    size_t cut = size - size % 2;
    if (cut >= 2) {
      unsigned char high = FCode == "ucs2le" ? bytes[cut - 1] : bytes[cut - 2];
      if (high >= 0xD8 && high <= 0xDB) cut -= 2;  // the first half of a surrogate pair
    }
    return cut;
  }
  // Code pages: a byte below 0x40 is a character of its own in every one of them; without
  // one, the bytes wait for the next read.
  for (size_t i = size; i > 0; --i)
    if (bytes[i - 1] < 0x40) return i;
  return 0;
}

// Appends `raw` to `out` from `from` on, decoded, with U+FFFD for what is invalid and for NUL.
void TXmlTextSource::Repair(std::string& out, size_t from, std::string_view raw) {
  out.resize(from);
  // One U+FFFD may stand for an invalid run of several bytes (or a unit of UTF-16 or UTF-32,
  // which is skipped whole): the bytes are what is counted.
  const int64_t before = FDecoder->ReplacedBytes();
  FDecoder->Decode(raw.data(), raw.size(), out);
  int64_t replaced = FDecoder->ReplacedBytes() - before;
  // NUL ends the text for every XML parser; no XML document can hold one.
  size_t nul = out.find('\0', from);
  if (nul != std::string::npos) {
    const int64_t nulBytes = IsUtf32(FCode) ? 4 : IsUtf16(FCode) ? 2 : 1;
    std::string text = out.substr(from);
    out.resize(from);
    for (char c : text) {
      if (c == '\0') {
        out += ReplacementChar;
        replaced += nulBytes;
      } else {
        out += c;
      }
    }
  }
  if (replaced > 0) {
    if (FFirstReplacement < 0) {
      size_t first = out.find(ReplacementChar, from);
      FFirstReplacement = FTextRead + static_cast<int64_t>(first == std::string::npos ? 0 : first - from);
    }
    FReplacements += replaced;
  }
}

bool TXmlTextSource::Read(std::string& out) {
  if (FText) {
    const size_t count = std::min(FChunkSize, FText->size() - FTextPos);
    out.append(*FText, FTextPos, count);
    FTextPos += count;
    FTextRead += static_cast<int64_t>(count);
    return count > 0;
  }
  const size_t from = out.size();
  while (out.size() == from && !AtEnd()) {
    if (FCode == "utf8") {
      // Read straight into `out`: valid text without NUL, the usual case, is never copied.
      out += FCarry;
      FCarry.clear();
      ReadRaw(out, FChunkSize);
      const size_t size = out.size() - from;
      const size_t cut = CutAtCharacter(out.data() + from, size);
      FCarry.assign(out, from + cut, size - cut);
      out.resize(from + cut);
      const char* text = out.data() + from;
      if (Utf8ValidPrefix(text, cut) != cut || std::memchr(text, 0, cut) != nullptr) {
        std::string raw = out.substr(from);
        Repair(out, from, raw);
      }
    } else {
      FRaw.assign(FCarry);
      FCarry.clear();
      ReadRaw(FRaw, FChunkSize);
      const size_t cut = CutAtCharacter(FRaw.data(), FRaw.size());
      FCarry.assign(FRaw, cut, std::string::npos);
      Repair(out, from, std::string_view(FRaw).substr(0, cut));
    }
  }
  FTextRead += static_cast<int64_t>(out.size() - from);
  return out.size() > from;
}

// ---- positions -----------------------------------------------------------------------------

void TXmlTextPosition::Advance(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      ++FLine;
      FColumn = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++FColumn;  // one per character, not per UTF-8 byte
    }
  }
}

std::string TXmlTextPosition::Text() const { return "line " + IntToStr(FLine) + ", column " + IntToStr(FColumn); }

namespace {

TXmlTextPosition PositionOf(const TXmlTextSource& read, int64_t offset) {
  TXmlTextPosition position;
  TXmlTextSource source;
  source.OpenSame(read);
  std::string text;
  int64_t passed = 0;
  while (passed < offset && source.Read(text)) {
    const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(text.size()), offset - passed));
    position.Advance(std::string_view(text).substr(0, take));
    passed += static_cast<int64_t>(take);
    text.clear();
  }
  return position;
}

}  // namespace

int64_t XmlTextLineOf(const TXmlTextSource& source, int64_t offset) { return PositionOf(source, offset).Line(); }

std::string XmlTextPositionOf(const TXmlTextSource& source, int64_t offset) {
  return PositionOf(source, offset).Text();
}

void ThrowXmlFault(const TXmlTextSource& source, std::string_view fault, int64_t offset) {
  throw Exception("File \"" + source.FileName() + "\" is not valid XML: " + std::string(fault) + " at " +
                  XmlTextPositionOf(source, offset) + ".");
}

}  // namespace quarlen
