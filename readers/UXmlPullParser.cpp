// Streaming XML tokens with the document parser's rules.
//
// The text is read in chunks into one buffer that always ends in NUL bytes. A token is first
// scanned without changing the buffer; when the scan reaches that NUL before the end of the
// file, the buffer is refilled (keeping the token's start) and the token is scanned again, so
// no scan ever has to be resumed. Only a token found whole is decoded, in place (decoded text
// is never longer than what it was written as). A refill reads at least as much as the buffer
// keeps, so a long token is scanned a number of times that grows with its length's logarithm.
//
// At the end of the document its last character is replaced by NUL and remembered, as the
// document parser does, so that a document cut off there is accepted or refused alike.
#include "readers/UXmlPullParser.h"

#include <algorithm>
#include <cstring>

#include "app/UExceptions.h"

namespace quarlen {

namespace {

constexpr size_t Padding = 8;  // NUL bytes after the text, so a look-ahead never leaves the buffer

// ctNoTag: after "<", begins no start or end tag (a comment, an instruction or CDATA; NUL, not
// read yet).
enum : unsigned char { ctSpace = 1, ctSymbol = 2, ctStartSymbol = 4, ctNoTag = 8 };

constexpr auto CharTypes = [] {
  struct TTable {
    unsigned char Types[256] = {};
  } table;
  for (int c : {' ', '\t', '\r', '\n'}) table.Types[c] = ctSpace;
  for (int c : {'!', '?', '\0'}) table.Types[c] = ctNoTag;
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    if (letter) table.Types[c] = ctSymbol | ctStartSymbol;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') table.Types[c] = ctSymbol;
  }
  return table;
}();

inline bool IsSpace(char c) { return CharTypes.Types[static_cast<unsigned char>(c)] & ctSpace; }
inline bool IsSymbol(char c) { return CharTypes.Types[static_cast<unsigned char>(c)] & ctSymbol; }
inline bool IsStartSymbol(char c) { return CharTypes.Types[static_cast<unsigned char>(c)] & ctStartSymbol; }
inline bool BeginsNoTag(char c) { return CharTypes.Types[static_cast<unsigned char>(c)] & ctNoTag; }

// A code point as the document parser writes it: UTF-8 of any 32-bit value, without checks.
size_t WriteCodePoint(char* out, uint32_t code) {
  auto* p = reinterpret_cast<unsigned char*>(out);
  if (code < 0x80) {
    p[0] = static_cast<unsigned char>(code);
    return 1;
  }
  if (code < 0x800) {
    p[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
    p[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    p[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
    p[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    p[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return 3;
  }
  p[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
  p[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
  p[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
  p[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
  return 4;
}

// What decoding met besides text: references to no character (a surrogate, past U+10FFFF),
// and references to entities other than the five predefined ones, which stay as written (the
// document's own declarations are never read, so no entity is expanded).
struct TDecodeNotes {
  int64_t* Invalid;
  TXmlPullParser::TUnexpanded* Unexpanded;
  int64_t Base;  // offset in the document of the buffer's start
};

// An entity reference ("&name;") at `r` that was left as written.
void NoteUnexpanded(const char* buf, size_t r, const TDecodeNotes& notes) {
  size_t s = r + 1;
  if (!IsStartSymbol(buf[s])) return;
  while (IsSymbol(buf[s])) ++s;
  if (buf[s] != ';') return;
  TXmlPullParser::TUnexpanded& unexpanded = *notes.Unexpanded;
  if (unexpanded.Count++ == 0) {
    unexpanded.First.assign(buf + r, s + 1 - r);
    unexpanded.FirstOffset = notes.Base + static_cast<int64_t>(r);
  }
}

// The entity or character reference at `r` ("&..."), written at `w`; returns where reading
// goes on. A reference that does not read as one of them leaves the "&" as written. Matching
// never passes the end of the text: that is "<", a quote or NUL, which no reference holds.
size_t DecodeReference(char* buf, size_t r, size_t& w, const TDecodeNotes& notes) {
  size_t s = r + 1;
  auto literal = [&](const char* rest, char value) {
    size_t n = std::strlen(rest);
    if (std::memcmp(buf + s, rest, n) != 0) return false;
    buf[w++] = value;
    s += n;
    return true;
  };
  switch (buf[s]) {
    case '#': {
      // &#N; or &#xH; (lower-case x only); the value wraps at 32 bits as the parser's does.
      const bool hex = buf[s + 1] == 'x';
      s += hex ? 2 : 1;
      if (buf[s] == ';') break;
      uint32_t code = 0;
      for (;; ++s) {
        const char c = buf[s];
        uint32_t digit;
        if (c >= '0' && c <= '9')
          digit = static_cast<uint32_t>(c - '0');
        else if (hex && (c | ' ') >= 'a' && (c | ' ') <= 'f')
          digit = static_cast<uint32_t>((c | ' ') - 'a' + 10);
        else if (c == ';')
          break;
        else
          goto cancel;
        code = (hex ? 16 : 10) * code + digit;
      }
      if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) ++*notes.Invalid;
      w += WriteCodePoint(buf + w, code);
      return s + 1;
    }
    case 'a':
      if (literal("amp;", '&') || literal("apos;", '\'')) return s;
      break;
    case 'g':
      if (literal("gt;", '>')) return s;
      break;
    case 'l':
      if (literal("lt;", '<')) return s;
      break;
    case 'q':
      if (literal("quot;", '"')) return s;
      break;
    default:
      break;
  }
  NoteUnexpanded(buf, r, notes);
cancel:
  buf[w++] = '&';
  return r + 1;
}

// Where a decoded value ends: at the first NUL a reference wrote, as a C string would.
size_t CutAtNul(const char* buf, size_t from, size_t to) {
  const void* nul = std::memchr(buf + from, 0, to - from);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - buf) : to;
}

enum TDecoding {
  dcText,       // references replaced, CR LF and CR made LF
  dcAttribute,  // references replaced, CR LF, CR, LF and tab made one blank each
  dcCData       // CR LF and CR made LF
};

// Decodes [from, to) in place; returns the new end.
template <TDecoding how>
size_t Decode(char* buf, size_t from, size_t to, const TDecodeNotes& notes) {
  size_t w = from;
  for (size_t r = from; r < to;) {
    const char c = buf[r];
    if (c == '&' && how != dcCData) {
      r = DecodeReference(buf, r, w, notes);
    } else if (c == '\r') {
      buf[w++] = how == dcAttribute ? ' ' : '\n';
      r += buf[r + 1] == '\n' ? 2 : 1;
    } else {
      buf[w++] = how == dcAttribute && (c == '\n' || c == '\t') ? ' ' : c;
      ++r;
    }
  }
  return CutAtNul(buf, from, w);
}

}  // namespace

void TXmlPullParser::Open(const std::string& fileName) {
  FSource.Open(fileName);
  Reset();
  FUnexpanded = TUnexpanded();
}

void TXmlPullParser::OpenText(const std::string& fileName, const std::string& text) {
  FSource.OpenText(fileName, text);
  Reset();
  FUnexpanded = TUnexpanded();
}

void TXmlPullParser::Rewind() {
  FSource.Rewind();
  Reset();
  FUnexpanded = TUnexpanded();
}

void TXmlPullParser::Reset() {
  FBuf.assign(Padding, '\0');
  FBase = 0;
  FPos = 0;
  FEof = false;
  FEndChar = 0;
  FRootSeen = false;
  FFinished = false;
  FPendingEnd = false;
  FEndCharTaken = false;
  FAfterText = false;
  EndPieces();
  FLastPieceOffset = -1;
  FSpaceOut = false;
  FSpaceKind = spNone;
  FPendingPiece = tkNone;
  FPieceOffset = -1;
  FOpenNames.clear();
  FOpen.clear();
  FToken = tkNone;
  FName = {};
  FText = {};
  FAttributes.clear();
}

std::string_view TXmlPullParser::AttributeName(size_t index) const {
  const TAttribute& a = FAttributes[index];
  return std::string_view(FBuf).substr(a.Name, a.NameEnd - a.Name);
}

std::string_view TXmlPullParser::AttributeValue(size_t index) const {
  const TAttribute& a = FAttributes[index];
  return std::string_view(FBuf).substr(a.Value, a.ValueEnd - a.Value);
}

void TXmlPullParser::DecodeAttributes() {
  if (FAttributesDecoded) return;
  FAttributesDecoded = true;
  const TDecodeNotes notes{&FInvalidReferences, &FUnexpanded, FBase};
  for (TAttribute& a : FAttributes) a.ValueEnd = Decode<dcAttribute>(FBuf.data(), a.Value, a.ValueEnd, notes);
}

void TXmlPullParser::Refill(size_t keepFrom) {
  const size_t end = FBuf.size() - Padding;
  const size_t keep = end - keepFrom;
  if (keepFrom > 0) std::memmove(FBuf.data(), FBuf.data() + keepFrom, keep);
  FBase += static_cast<int64_t>(keepFrom);
  FBuf.resize(keep);
  while (FBuf.size() - keep <= keep && FSource.Read(FBuf)) {
  }
  if (FSource.AtEnd()) {
    FEof = true;
    if (!FBuf.empty()) {
      FEndChar = FBuf.back();
      FBuf.back() = '\0';
    }
  }
  FBuf.append(Padding, '\0');
}

[[noreturn]] void TXmlPullParser::Fail(pugi::xml_parse_status status, size_t at) {
  pugi::xml_parse_result result;
  result.status = status;
  ThrowXmlFault(FSource, result.description(), FBase + static_cast<int64_t>(at));
}

bool TXmlPullParser::Next() {
  FToken = tkNone;
  FAttributes.clear();
  if (FSpaceOut) {
    // The white space was handed out; the piece after it comes now (when it was decoded).
    FSpaceOut = false;
    FSpace.clear();
    if (FPendingPiece != tkNone) {
      FToken = FPendingPiece;
      FText = FPieceText;
      FPendingPiece = tkNone;
      return true;
    }
  }
  if (FPendingEnd) {
    FPendingEnd = false;
    EndPieces();
    FEndName.assign(FOpenNames, FOpen.back(), std::string::npos);
    FName = FEndName;
    FDepthOfToken = static_cast<int>(FOpen.size());
    FOpenNames.resize(FOpen.back());
    FOpen.pop_back();
    FToken = tkEnd;
    return true;
  }
  if (FFinished) return false;
  while (true) {
    const size_t start = FPos;
    TStep step;
    try {
      step = Step();
    } catch (const TNeedMore&) {
      Refill(start);
      FPos = 0;
      continue;
    }
    if (step == stToken) return true;
    if (step == stEnd) return false;
  }
}

// Position of the first `c` from `at`, or of the NUL that ends the document.
size_t TXmlPullParser::ScanTo(size_t at, char c) {
  const size_t end = FBuf.size() - Padding;
  if (at < end) {
    const void* found = std::memchr(FBuf.data() + at, c, end - at);
    if (found) {
      const size_t pos = static_cast<size_t>(static_cast<const char*>(found) - FBuf.data());
      // At the end of the document its last character is NUL: stop there if it comes first.
      if (!FEof || pos + 1 < end) return pos;
    }
  }
  if (!FEof) throw TNeedMore{};
  return end > at ? end - 1 : at;
}

inline bool TXmlPullParser::BeginsTag(size_t at) {
  const char c = At(at);
  return c == '/' || IsStartSymbol(c);
}

TXmlPullParser::TStep TXmlPullParser::Piece(TToken token, size_t from, size_t end) {
  const TSpace kind = FLastPiece ? spBetween : spBefore;
  FLastPiece = true;
  FLastPieceOffset = FBase + static_cast<int64_t>(from);
  if (FDecoding) {
    const TDecodeNotes notes{&FInvalidReferences, &FUnexpanded, FBase};
    const size_t decoded = token == tkCData ? Decode<dcCData>(FBuf.data(), from, end, notes)
                                            : Decode<dcText>(FBuf.data(), from, end, notes);
    FText = std::string_view(FBuf).substr(from, decoded - from);
    FToken = token;
  }
  if (!FSpace.empty()) return SpaceFirst(token, FLastPieceOffset, kind);
  return FDecoding ? stToken : stNothing;
}

TXmlPullParser::TStep TXmlPullParser::Step() {
  size_t s = FPos;
  char c = At(s);
  if (c == '<') {
    // The document parse ends a text at its "<" and stops there when the document ends: the
    // element is left open.
    if (FAfterText) {
      if (At(s + 1) == '\0') Fail(pugi::status_end_element_mismatch, s + 1);
      FAfterText = false;
    }
    // The white space after a text's last piece comes before the tag that ends the text.
    if (!FSpace.empty() && FLastPiece && BeginsTag(s + 1)) return SpaceAfter();
    return Tag(s + 1);
  }
  if (c == '\0') return Finish(s);
  const size_t mark = s;
  while (IsSpace(At(s))) ++s;
  c = FBuf[s];
  if (c == '<' || c == '\0') {
    // Only white space: no text, unless a piece of one comes before the next tag (or came
    // since the last). Where a tag follows at once and no piece came, nothing is kept.
    if (c == '\0' && FOpen.empty()) return OutsideRoot(s);
    // (The character after "<" may not be read yet, a NUL then: the white space is kept. One
    // that begins no markup at all is refused next.)
    if (FLastPiece || BeginsNoTag(FBuf[s + 1])) KeepSpace(mark, s);
    FPos = s;
    return stNothing;
  }
  if (FOpen.empty()) return OutsideRoot(s);
  const size_t end = ScanTo(s, '<');
  FPos = end;
  FAfterText = true;
  return Piece(tkText, mark, end);
}

// Outside the elements only white space may stand between the markup (the document's last
// character, made NUL, was no markup's if it is reached here).
TXmlPullParser::TStep TXmlPullParser::OutsideRoot(size_t at) {
  const char c = FBuf[at];
  if (c != '<' && !(c == '\0' && (FEndChar == 0 || IsSpace(FEndChar)))) FailTextOutsideRoot(at);
  FPos = at;
  return stNothing;
}

void TXmlPullParser::KeepSpace(size_t from, size_t to) {
  if (FOpen.empty()) return;  // outside the elements: no text
  for (size_t i = from; i < to; ++i) {
    if (FBuf[i] != '\r') {
      FSpace += FBuf[i];
    } else {
      FSpace += '\n';
      if (FBuf[i + 1] == '\n') ++i;
    }
  }
}

// The piece just read (decoded when decoding is on) waits; the white space before it comes first.
TXmlPullParser::TStep TXmlPullParser::SpaceFirst(TToken token, int64_t offset, TSpace kind) {
  if (FDecoding) {
    FPendingPiece = token;
    FPieceText = FText;
  }
  FPieceOffset = offset;
  FSpaceKind = kind;
  FText = FSpace;
  FToken = tkText;
  FSpaceOut = true;
  return stToken;
}

// The tag is read at the next call (FPos is still at its "<"), with no white space kept then.
TXmlPullParser::TStep TXmlPullParser::SpaceAfter() {
  FPieceOffset = FLastPieceOffset;
  FSpaceKind = spAfter;
  FText = FSpace;
  FToken = tkText;
  FSpaceOut = true;
  return stToken;
}

void TXmlPullParser::FailTextOutsideRoot(size_t at) {
  ThrowXmlFault(FSource, FRootSeen ? XmlTextAfterRootFault : XmlTextBeforeRootFault,
                FBase + static_cast<int64_t>(at));
}

TXmlPullParser::TStep TXmlPullParser::Tag(size_t at) {
  const char c = At(at);
  if (IsStartSymbol(c)) return StartTag(at);
  if (c == '/') return EndTag(at + 1);
  if (c == '?') return ProcessingInstruction(at);
  if (c == '!') return Exclamation(at);
  if (c == '\0' && FEndChar == '?') Fail(pugi::status_bad_pi, at);
  Fail(pugi::status_unrecognized_tag, at);
}

TXmlPullParser::TStep TXmlPullParser::StartTag(size_t at) {
  // At its "<", before the tag is read, wherever the document breaks later: the document
  // parse has made the element by then.
  if (FOneRoot && FRootSeen && FOpen.empty())
    ThrowXmlFault(FSource, XmlSecondRootFault, FBase + static_cast<int64_t>(at) - 1);
  size_t s = at;
  while (IsSymbol(At(s))) ++s;
  const size_t nameEnd = s;
  const char ch = FBuf[s];
  FAttributes.clear();
  bool empty = false;
  if (ch == '>') {
    ++s;
  } else if (IsSpace(ch)) {
    ++s;
    while (true) {
      while (IsSpace(At(s))) ++s;
      const char c = FBuf[s];
      if (IsStartSymbol(c)) {
        const size_t name = s;
        while (IsSymbol(At(s))) ++s;
        const size_t nameStop = s;
        char after = FBuf[s++];
        if (IsSpace(after)) {
          while (IsSpace(At(s))) ++s;
          after = FBuf[s++];
        }
        if (after != '=') Fail(pugi::status_bad_attribute, s);
        while (IsSpace(At(s))) ++s;
        const char quote = FBuf[s];
        if (quote != '"' && quote != '\'') Fail(pugi::status_bad_attribute, s);
        const size_t value = ++s;
        s = ScanTo(s, quote);
        if (FBuf[s] != quote) Fail(pugi::status_bad_attribute, value);
        FAttributes.push_back({name, nameStop, value, s});
        ++s;
        if (IsStartSymbol(At(s))) Fail(pugi::status_bad_attribute, s);
      } else if (c == '/') {
        ++s;
        const char d = At(s);
        if (d == '>') {
          empty = true;
          ++s;
          break;
        }
        if (d == '\0' && FEndChar == '>') {
          FEndCharTaken = true;
          empty = true;
          break;
        }
        Fail(pugi::status_bad_start_element, s);
      } else if (c == '>') {
        ++s;
        break;
      } else if (c == '\0' && FEndChar == '>') {
        FEndCharTaken = true;
        break;
      } else {
        Fail(pugi::status_bad_start_element, s);
      }
    }
  } else if (ch == '/') {
    ++s;
    if (!EndsWith(s, '>')) Fail(pugi::status_bad_start_element, s);
    empty = true;
    if (FBuf[s] == '>') ++s;
  } else if (ch == '\0') {
    // The document ends right after the name; it stays open, which its end reports.
    if (FEndChar != '>') Fail(pugi::status_bad_start_element, s);
    FEndCharTaken = true;
  } else {
    Fail(pugi::status_bad_start_element, s + 1);
  }

  EndPieces();
  FOpen.push_back(FOpenNames.size());
  FOpenNames.append(FBuf, at, nameEnd - at);
  FDepthOfToken = static_cast<int>(FOpen.size());
  FRootSeen = true;
  FName = std::string_view(FBuf).substr(at, nameEnd - at);
  FAttributesDecoded = false;
  if (FDecoding) DecodeAttributes();
  FToken = tkStart;
  FPendingEnd = empty;
  FPos = s;
  return stToken;
}

TXmlPullParser::TStep TXmlPullParser::EndTag(size_t at) {
  const size_t mark = at;
  if (FOpen.empty()) Fail(pugi::status_end_element_mismatch, mark);
  const std::string_view name = std::string_view(FOpenNames).substr(FOpen.back());
  size_t s = at, i = 0;
  while (IsSymbol(At(s))) {
    if (i >= name.size() || FBuf[s] != name[i]) Fail(pugi::status_end_element_mismatch, mark);
    ++s;
    ++i;
  }
  if (i < name.size()) {
    if (FBuf[s] == '\0' && name[i] == FEndChar && i + 1 == name.size()) Fail(pugi::status_bad_end_element, s);
    Fail(pugi::status_end_element_mismatch, mark);
  }
  while (IsSpace(At(s))) ++s;
  if (FBuf[s] == '\0') {
    if (FEndChar != '>') Fail(pugi::status_bad_end_element, s);
    FEndCharTaken = true;
  } else {
    if (FBuf[s] != '>') Fail(pugi::status_bad_end_element, s);
    ++s;
  }
  EndPieces();
  FEndName.assign(name);
  FName = FEndName;
  FDepthOfToken = static_cast<int>(FOpen.size());
  FOpenNames.resize(FOpen.back());
  FOpen.pop_back();
  FToken = tkEnd;
  FPos = s;
  return stToken;
}

TXmlPullParser::TStep TXmlPullParser::ProcessingInstruction(size_t at) {
  size_t s = at + 1;
  if (!IsStartSymbol(At(s))) Fail(pugi::status_bad_pi, s);
  while (IsSymbol(At(s))) ++s;
  if (FBuf[s] == '\0') Fail(pugi::status_bad_pi, s);
  // The declaration and instructions are not kept; only where they end counts.
  while (true) {
    s = ScanTo(s, '?');
    if (FBuf[s] == '\0') Fail(pugi::status_bad_pi, s);
    if (EndsWith(s + 1, '>')) break;
    ++s;
  }
  s += FBuf[s + 1] == '>' ? 2 : 1;
  FPos = s;
  return stNothing;
}

TXmlPullParser::TStep TXmlPullParser::Exclamation(size_t at) {
  size_t s = at + 1;
  const char c = At(s);
  if (c == '-') {
    ++s;
    if (At(s) != '-') Fail(pugi::status_bad_comment, s);
    ++s;
    while (true) {
      s = ScanTo(s, '-');
      if (FBuf[s] == '\0') Fail(pugi::status_bad_comment, s);
      if (At(s + 1) == '-' && EndsWith(s + 2, '>')) break;
      ++s;
    }
    s += FBuf[s + 2] == '>' ? 3 : 2;
    FPos = s;
    return stNothing;
  }
  if (c == '[') {
    for (char expected : std::string_view("CDATA[")) {
      ++s;
      if (At(s) != expected) Fail(pugi::status_bad_cdata, s);
    }
    const size_t value = ++s;
    while (true) {
      s = ScanTo(s, ']');
      if (FBuf[s] == '\0') Fail(pugi::status_bad_cdata, value);
      if (At(s + 1) == ']' && EndsWith(s + 2, '>')) break;
      ++s;
    }
    const size_t end = s;
    ++s;
    s += FBuf[s + 1] == '>' ? 2 : 1;
    // Outside the elements a CDATA section is text where none may stand.
    if (FOpen.empty()) FailTextOutsideRoot(at - 1);
    FPos = s;
    return Piece(tkCData, value, end);
  }
  if (c == 'D' && At(s + 1) == 'O' && At(s + 2) == 'C' && At(s + 3) == 'T' && At(s + 4) == 'Y' && At(s + 5) == 'P' &&
      EndsWith(s + 6, 'E')) {
    s -= 2;
    if (!FOpen.empty()) Fail(pugi::status_bad_doctype, s);
    s = DoctypeGroup(s);
    if (FBuf[s] != '\0') ++s;
    FPos = s;
    return stNothing;
  }
  if (c == '\0' && FEndChar == '-') Fail(pugi::status_bad_comment, s);
  if (c == '\0' && FEndChar == '[') Fail(pugi::status_bad_cdata, s);
  Fail(pugi::status_unrecognized_tag, s);
}

// The document type, read only to find its end: groups ("<!ELEMENT ...>") nest, quoted
// strings, comments and instructions are passed over whole, conditional sections nest.
size_t TXmlPullParser::DoctypeGroup(size_t at) {
  size_t depth = 0;
  size_t s = at + 2;
  while (At(s) != '\0') {
    const char c = FBuf[s];
    if (c == '<' && At(s + 1) == '!' && At(s + 2) != '-') {
      if (FBuf[s + 2] == '[') {
        s = DoctypeIgnore(s);
      } else {
        s += 2;
        ++depth;
      }
    } else if (c == '<' || c == '"' || c == '\'') {
      s = DoctypePrimitive(s);
    } else if (c == '>') {
      if (depth == 0) return s;
      --depth;
      ++s;
    } else {
      ++s;
    }
  }
  if (depth != 0 || FEndChar != '>') Fail(pugi::status_bad_doctype, s);
  FEndCharTaken = true;
  return s;
}

size_t TXmlPullParser::DoctypeIgnore(size_t at) {
  size_t depth = 0;
  size_t s = at + 3;
  while (At(s) != '\0') {
    if (FBuf[s] == '<' && At(s + 1) == '!' && At(s + 2) == '[') {
      s += 3;
      ++depth;
    } else if (FBuf[s] == ']' && At(s + 1) == ']' && At(s + 2) == '>') {
      s += 3;
      if (depth == 0) return s;
      --depth;
    } else {
      ++s;
    }
  }
  Fail(pugi::status_bad_doctype, s);
}

size_t TXmlPullParser::DoctypePrimitive(size_t at) {
  size_t s = at;
  const char c = FBuf[s];
  if (c == '"' || c == '\'') {
    ++s;
    while (At(s) != c) {
      if (FBuf[s] == '\0') Fail(pugi::status_bad_doctype, s);
      ++s;
    }
    return s + 1;
  }
  if (c == '<' && At(s + 1) == '?') {
    s += 2;
    while (!(At(s) == '?' && At(s + 1) == '>')) {
      if (FBuf[s] == '\0') Fail(pugi::status_bad_doctype, s);
      ++s;
    }
    return s + 2;
  }
  if (c == '<' && At(s + 1) == '!' && At(s + 2) == '-' && At(s + 3) == '-') {
    s += 4;
    while (!(At(s) == '-' && At(s + 1) == '-' && At(s + 2) == '>')) {
      if (FBuf[s] == '\0') Fail(pugi::status_bad_doctype, s);
      ++s;
    }
    return s + 3;
  }
  Fail(pugi::status_bad_doctype, s);
}

TXmlPullParser::TStep TXmlPullParser::Finish(size_t at) {
  if (!FOpen.empty()) Fail(pugi::status_end_element_mismatch, at);
  // The one construct a last character made NUL would hide: a "<" that begins nothing.
  if (FEndChar == '<') Fail(pugi::status_unrecognized_tag, at);
  // The last character, made NUL, that no markup took is text outside the elements.
  if (!FEndCharTaken && FEndChar != 0 && !IsSpace(FEndChar)) FailTextOutsideRoot(at);
  if (!FRootSeen) Fail(pugi::status_no_document_element, at);
  FFinished = true;
  return stEnd;
}

}  // namespace quarlen
