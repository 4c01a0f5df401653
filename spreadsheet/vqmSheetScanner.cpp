// See vqmSheetScanner.h.
#include "spreadsheet/vqmSheetScanner.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "app/URtl.h"
#include "spreadsheet/vqmxmlcommon.h"
#include "text/UUtf8.h"

namespace quarlen {

namespace {

// Bytes of text the scanner passes on without a second look: not markup, not a reference, not
// a CR (which XML turns into LF), not "]" (as in "]]>"), no other control byte, ASCII.
struct TTextBytes {
  bool Plain[256];
  constexpr TTextBytes() : Plain() {
    for (int c = 0x20; c < 0x80; ++c) Plain[c] = c != '<' && c != '&' && c != ']';
    Plain[0x09] = true;
  }
};
constexpr TTextBytes kTextBytes;

bool IsNameStart(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? true : c == '_' || c == ':'; }
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}
bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Length of the UTF-8 character at p when it is one XML allows (as expat checks it: no
// overlong forms, surrogates, U+FFFE or U+FFFF); 0 when it is not, -1 when the text ends first.
int Utf8CharLength(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c == 0xE0) low = 0xA0;
  else if (c == 0xED) high = 0x9F;
  else if (c == 0xF0) low = 0x90;
  else if (c == 0xF4) high = 0x8F;
  for (int i = 1; i < n; ++i) {
    if (p + i >= end) return -1;
    unsigned char b = p[i];
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
  }
  if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;
  return n;
}

// Line breaks as expat counts them: LF, CR LF and a lone CR are one each.
uint64_t LineBreaks(const char* p, const char* end) {
  uint64_t lines = 0;
  for (; p < end; ++p)
    if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++lines;
  return lines;
}

// A token the scanner has not seen end after this many bytes goes to expat, which has no such
// bound: the scanner's buffer stays small.
constexpr size_t kMaxScanToken = 64 * 1024;

}  // namespace

struct TXMLStreamParser::TState {
  XML_Parser Parser = nullptr;
  TXMLStreamHandler* Handler = nullptr;
  std::string What;
  std::exception_ptr Error;
  bool SawDoctype = false;

  // The scanner of bulk content (see the header). expat reads until an element asks for it;
  // the scanner then reads that element's content; at its end, or at anything it leaves to
  // expat, a new expat parser reads the rest, first fed the open elements as start tags whose
  // events are not passed on.
  bool FastScan = true;
  bool Utf8 = true;             // no other encoding declared
  std::string Head;             // the first two bytes of the text
  bool Switched = false;        // the scanner took over once (it never does twice)
  bool Scanning = false;
  int Suppress = 0;             // start events of the replayed open elements
  uint64_t LineOffset = 0;      // line breaks before the text the current expat parser reads
  uint64_t Lines = 0;           // line breaks before the scanner's position
  std::vector<std::string> Open;  // elements open in expat before the switch
  size_t OpenDepth = 0;
  std::string Pending;          // text the scanner has not read yet
  std::string ScanNames;        // elements the scanner opened, each ended by NUL
  std::vector<size_t> ScanOffsets;
  std::string Tag, Text;        // the tag being read (name, attributes) and decoded text
  std::vector<size_t> TagOffsets;
  std::vector<const char*> TagAttrs;

  bool Stopped() const { return Error != nullptr || SawDoctype; }

  void CreateParser() {
    Parser = XML_ParserCreate(nullptr);
    if (Parser == nullptr) throw std::bad_alloc();
    XML_SetUserData(Parser, this);
    XML_SetElementHandler(Parser, &TState::Start, &TState::End);
    XML_SetCharacterDataHandler(Parser, &TState::Chars);
    XML_SetStartDoctypeDeclHandler(Parser, &TState::OnDoctype);
    XML_SetXmlDeclHandler(Parser, &TState::OnXmlDecl);
    XML_SetParamEntityParsing(Parser, XML_PARAM_ENTITY_PARSING_NEVER);
  }
  void FreeParser() {
    if (Parser != nullptr) XML_ParserFree(Parser);
    Parser = nullptr;
  }

  static void Start(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<TState*>(user);
    if (self->Stopped()) return;
    if (self->Suppress > 0) {
      --self->Suppress;
      return;
    }
    TXMLStreamHandler& handler = *self->Handler;
    try {
      handler.StartElement(name, attributes);
    } catch (...) {
      self->Fail();
      return;
    }
    bool wantsScan = handler.FScanFast;
    handler.FScanFast = false;
    if (self->Switched) return;
    if (self->OpenDepth == self->Open.size()) self->Open.emplace_back();
    self->Open[self->OpenDepth++] = name;
    if (wantsScan) self->SwitchToScanner();
  }
  static void End(void* user, const XML_Char* name) {
    auto* self = static_cast<TState*>(user);
    if (self->Stopped()) return;
    if (!self->Switched && self->OpenDepth > 0) --self->OpenDepth;
    try {
      self->Handler->EndElement(name);
    } catch (...) {
      self->Fail();
    }
  }
  static void Chars(void* user, const XML_Char* data, int length) {
    auto* self = static_cast<TState*>(user);
    if (self->Stopped()) return;
    try {
      self->Handler->CharacterData(data, static_cast<size_t>(length));
    } catch (...) {
      self->Fail();
    }
  }
  // Package parts must not carry a DTD: stop before its internal subset is looked at, so no
  // entity is ever declared, let alone expanded.
  static void OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* self = static_cast<TState*>(user);
    self->SawDoctype = true;
    XML_StopParser(self->Parser, XML_FALSE);
  }
  static void OnXmlDecl(void* user, const XML_Char*, const XML_Char* encoding, int) {
    auto* self = static_cast<TState*>(user);
    if (encoding != nullptr && !SameText(encoding, "UTF-8")) self->Utf8 = false;
  }
  void Fail() {
    Error = std::current_exception();
    XML_StopParser(Parser, XML_FALSE);
  }

  // In the start handler of the element whose content is to be scanned: the rest of expat's
  // input after its start tag becomes the scanner's, and expat is suspended for good.
  void SwitchToScanner() {
    // The scanner reads UTF-8 only: text that declares another encoding, or starts as
    // UTF-16 does, stays with expat.
    if (!FastScan || !Utf8 || Head.size() < 2 || Head[1] == '\0') return;
    unsigned char first = static_cast<unsigned char>(Head[0]);
    if (first != '<' && first != 0xEF && !IsSpace(first)) return;
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(Parser, &offset, &size);
    int count = XML_GetCurrentByteCount(Parser);
    if (context == nullptr || count < 2 || offset < 0 || offset + count > size) return;
    const char* tag = context + offset;
    if (tag[count - 2] == '/') return;  // an empty element has no content
    Lines = XML_GetCurrentLineNumber(Parser) - 1 + LineBreaks(tag, tag + count);
    Pending.assign(tag + count, static_cast<size_t>(size - offset - count));
    if (XML_StopParser(Parser, XML_TRUE) != XML_STATUS_OK) {
      Pending.clear();
      return;
    }
    Switched = Scanning = true;
    ScanNames.clear();
    ScanOffsets.clear();
  }

  void ThrowParseError() {
    if (Error) std::rethrow_exception(Error);
    if (SawDoctype)
      throw ETarrowindReaderRefused("The XML part \"" + What +
                                    "\" declares a document type, which a package part must not.");
    throw EXMLReadError("The XML part \"" + What + "\" is not well-formed: " +
                        XML_ErrorString(XML_GetErrorCode(Parser)) + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(Parser) + LineOffset) + ".");
  }

  void Feed(const char* data, size_t size, bool last) {
    if (Stopped()) return;
    if (Scanning) {
      Scan(data, size, last);
      return;
    }
    if (!Switched && Head.size() < 2) Head.append(data, std::min<size_t>(size, 2 - Head.size()));
    do {
      int part = static_cast<int>(std::min<size_t>(size, 1u << 30));
      bool final = last && static_cast<size_t>(part) == size;
      XML_Status status = XML_Parse(Parser, data, part, final ? XML_TRUE : XML_FALSE);
      data += part;
      size -= static_cast<size_t>(part);
      if (status == XML_STATUS_SUSPENDED && Scanning) {
        FreeParser();
        Scan(data, size, last);
        return;
      }
      if (status != XML_STATUS_OK) ThrowParseError();
    } while (size > 0);
  }

  // The rest goes to a new expat parser that first reads the open elements.
  void HandOff(const char* at, size_t size, bool last) {
    Scanning = false;
    CreateParser();
    std::string prefix;
    for (size_t i = 0; i < OpenDepth; ++i) prefix += "<" + Open[i] + ">";
    for (size_t offset : ScanOffsets) prefix += "<" + std::string(ScanNames.c_str() + offset) + ">";
    Suppress = static_cast<int>(OpenDepth + ScanOffsets.size());
    LineOffset = Lines;
    if (XML_Parse(Parser, prefix.data(), static_cast<int>(prefix.size()), XML_FALSE) != XML_STATUS_OK)
      ThrowParseError();
    Feed(at, size, last);
  }

  void Scan(const char* data, size_t size, bool last) {
    try {
      const char* begin;
      const char* end;
      bool fromPending = !Pending.empty();
      if (fromPending) {
        Pending.append(data, size);
        begin = Pending.data();
        end = begin + Pending.size();
      } else {
        begin = data;
        end = data + size;
      }
      bool handOff = false;
      const char* stop = ScanText(begin, end, last, handOff);
      size_t rest = static_cast<size_t>(end - stop);
      if (handOff || last || rest > kMaxScanToken) {
        std::string tail(stop, rest);
        Pending.clear();
        HandOff(tail.data(), tail.size(), last);
        return;
      }
      if (fromPending) Pending.erase(0, static_cast<size_t>(stop - begin));
      else Pending.assign(stop, rest);
    } catch (...) {
      if (!Error) Error = std::current_exception();
      throw;
    }
  }

  void EmitText(const char* p, size_t n) {
    if (n > 0) Handler->CharacterData(p, n);
  }

  // Reads whole tokens from p on; returns where it stopped: at the end, before a token that
  // is not complete yet, or (handOff) before one that expat is to read.
  const char* ScanText(const char* p, const char* end, bool last, bool& handOff) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const auto* uend = reinterpret_cast<const unsigned char*>(end);
    auto at = [&](const unsigned char* q) { return reinterpret_cast<const char*>(q); };
    while (u < uend) {
      if (*u != '<') {
        const unsigned char* q = u;
        for (;;) {
          while (q < uend && kTextBytes.Plain[*q]) ++q;
          if (q == uend) break;
          if (*q == '\n') {
            ++Lines;
            ++q;
          } else if (*q >= 0x80) {
            int n = Utf8CharLength(q, uend);
            if (n <= 0) break;
            q += n;
          } else {
            break;
          }
        }
        EmitText(at(u), static_cast<size_t>(q - u));
        u = q;
        if (u == uend) break;
        unsigned char c = *u;
        if (c == '<') continue;
        if (c == '\r') {
          // A CR that ends the text is expat's (which counts its line as it does).
          if (u + 1 == uend) return handOff = last, at(u);
          EmitText("\n", 1);
          ++Lines;
          u += u + 1 < uend && u[1] == '\n' ? 2 : 1;
        } else if (c == ']') {
          if (uend - u < 3 && !last) return at(u);
          if (uend - u >= 3 && u[1] == ']' && u[2] == '>') return handOff = true, at(u);
          EmitText("]", 1);
          ++u;
        } else if (c == '&') {
          const unsigned char* semi = u + 1;
          while (semi < uend && semi - u <= 10 && *semi != ';') ++semi;
          if (semi == uend && semi - u <= 10 && !last) return at(u);
          if (semi == uend || *semi != ';' || !Reference(at(u + 1), static_cast<size_t>(semi - u - 1)))
            return handOff = true, at(u);
          EmitText(Text.data(), Text.size());
          u = semi + 1;
        } else {
          // Not valid here (a control byte, a bad UTF-8 sequence), or a character whose bytes
          // have not all arrived.
          if (c >= 0x80 && Utf8CharLength(u, uend) < 0 && !last) return at(u);
          return handOff = true, at(u);
        }
        continue;
      }
      // Markup.
      if (uend - u < 2) {
        if (!last) return at(u);
        return handOff = true, at(u);
      }
      // Comments, CDATA sections and processing instructions are expat's.
      if (u[1] == '!' || u[1] == '?') return handOff = true, at(u);
      bool more = false;
      const unsigned char* next = u[1] == '/' ? EndTag(u, uend, more) : StartTag(u, uend, more);
      if (next == nullptr) {
        if (more && !last) return at(u);
        return handOff = true, at(u);
      }
      u = next;
    }
    return at(u);
  }

  // The decoded text of a reference's name ("amp", "#x41") into Text; false for one the
  // scanner leaves to expat.
  bool Reference(const char* name, size_t n) {
    std::string_view ref(name, n);
    Text.clear();
    if (ref == "lt") Text = "<";
    else if (ref == "gt") Text = ">";
    else if (ref == "amp") Text = "&";
    else if (ref == "quot") Text = "\"";
    else if (ref == "apos") Text = "'";
    else if (n >= 2 && ref[0] == '#') {
      bool hex = ref[1] == 'x';
      size_t i = hex ? 2 : 1;
      if (i == n || n - i > 6) return false;
      uint32_t code = 0;
      for (; i < n; ++i) {
        char c = ref[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
        if (digit < 0) return false;
        code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      }
      bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                     (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
      if (!allowed) return false;
      AppendUtf8Char(Text, code);
    } else {
      return false;
    }
    return true;
  }

  // After a name starting at p: its end, or nullptr (more: the text ended first).
  static const unsigned char* Name(const unsigned char* p, const unsigned char* end, bool& more) {
    if (p == end) return more = true, nullptr;
    if (!IsNameStart(*p)) return nullptr;
    ++p;
    while (p < end && IsNameChar(*p)) ++p;
    if (p == end) return more = true, nullptr;
    return p;
  }
  // breaks: set when the spaces hold a line break.
  static const unsigned char* Spaces(const unsigned char* p, const unsigned char* end, bool& breaks) {
    for (; p < end && IsSpace(*p); ++p)
      if (*p != ' ' && *p != '\t') breaks = true;
    return p;
  }

  // "</name>" closing the innermost element the scanner opened; nullptr leaves it to expat
  // (the scanned element's own end tag included).
  const unsigned char* EndTag(const unsigned char* p, const unsigned char* end, bool& more) {
    const unsigned char* nameEnd = Name(p + 2, end, more);
    if (nameEnd == nullptr) return nullptr;
    bool breaks = false;
    const unsigned char* q = Spaces(nameEnd, end, breaks);
    if (q == end) return more = true, nullptr;
    if (*q != '>' || ScanOffsets.empty()) return nullptr;
    const char* open = ScanNames.c_str() + ScanOffsets.back();
    size_t length = static_cast<size_t>(nameEnd - p - 2);
    if (ScanNames.size() - ScanOffsets.back() - 1 != length || std::memcmp(open, p + 2, length) != 0) return nullptr;
    if (breaks) Lines += LineBreaks(reinterpret_cast<const char*>(nameEnd), reinterpret_cast<const char*>(q));
    Handler->EndElement(open);
    ScanNames.resize(ScanOffsets.back());
    ScanOffsets.pop_back();
    return q + 1;
  }

  // "<name a="v" ...>" or "<name .../>"; attribute values of printable ASCII without "&". The
  // tag is copied once, its names and values ended with NUL in place.
  const unsigned char* StartTag(const unsigned char* p, const unsigned char* end, bool& more) {
    const unsigned char* q = Name(p + 1, end, more);
    if (q == nullptr) return nullptr;
    const char* base = reinterpret_cast<const char*>(p + 1);
    const size_t nameLength = static_cast<size_t>(q - p - 1);
    TagOffsets.clear();  // per attribute from base: name, its end, value, its end
    bool empty, breaks = false;
    for (;;) {
      const unsigned char* s = Spaces(q, end, breaks);
      if (s == end) return more = true, nullptr;
      if (*s == '>') {
        empty = false;
        q = s + 1;
        break;
      }
      if (*s == '/') {
        if (s + 1 == end) return more = true, nullptr;
        if (s[1] != '>') return nullptr;
        empty = true;
        q = s + 2;
        break;
      }
      if (s == q) return nullptr;  // attributes are set apart by white space
      const unsigned char* nameEnd = Name(s, end, more);
      if (nameEnd == nullptr) return nullptr;
      const unsigned char* e = Spaces(nameEnd, end, breaks);
      if (e == end) return more = true, nullptr;
      if (*e != '=') return nullptr;
      e = Spaces(e + 1, end, breaks);
      if (e == end) return more = true, nullptr;
      unsigned char quote = *e;
      if (quote != '"' && quote != '\'') return nullptr;
      const unsigned char* v = e + 1;
      while (v < end && *v != quote && *v >= 0x20 && *v < 0x80 && *v != '<' && *v != '&') ++v;
      if (v == end) return more = true, nullptr;
      if (*v != quote) return nullptr;  // left to expat: normalised or refused there
      std::string_view attrName(reinterpret_cast<const char*>(s), static_cast<size_t>(nameEnd - s));
      for (size_t i = 0; i < TagOffsets.size(); i += 4)
        if (attrName == std::string_view(base + TagOffsets[i], TagOffsets[i + 1] - TagOffsets[i]))
          return nullptr;  // a duplicate: expat's error
      TagOffsets.push_back(static_cast<size_t>(reinterpret_cast<const char*>(s) - base));
      TagOffsets.push_back(static_cast<size_t>(reinterpret_cast<const char*>(nameEnd) - base));
      TagOffsets.push_back(static_cast<size_t>(reinterpret_cast<const char*>(e + 1) - base));
      TagOffsets.push_back(static_cast<size_t>(reinterpret_cast<const char*>(v) - base));
      q = v + 1;
    }
    Tag.assign(base, static_cast<size_t>(q - p - 1));
    Tag[nameLength] = '\0';
    TagAttrs.clear();
    for (size_t i = 0; i < TagOffsets.size(); i += 4) {
      Tag[TagOffsets[i + 1]] = '\0';
      Tag[TagOffsets[i + 3]] = '\0';
      TagAttrs.push_back(Tag.data() + TagOffsets[i]);
      TagAttrs.push_back(Tag.data() + TagOffsets[i + 2]);
    }
    TagAttrs.push_back(nullptr);
    if (breaks) Lines += LineBreaks(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(q));
    Handler->StartElement(Tag.c_str(), TagAttrs.data());
    Handler->FScanFast = false;
    if (empty) {
      Handler->EndElement(Tag.c_str());
    } else {
      ScanOffsets.push_back(ScanNames.size());
      ScanNames.append(Tag.data(), nameLength);
      ScanNames += '\0';
    }
    return q;
  }
};

TXMLStreamParser::TXMLStreamParser(TXMLStreamHandler& handler, std::string what) : FState(std::make_unique<TState>()) {
  FState->Handler = &handler;
  FState->What = std::move(what);
  FState->CreateParser();
}

TXMLStreamParser::~TXMLStreamParser() { FState->FreeParser(); }

void TXMLStreamParser::Feed(const char* data, size_t size, bool last) { FState->Feed(data, size, last); }

void TXMLStreamParser::SetFastScan(bool enabled) { FState->FastScan = enabled; }

bool TXMLStreamParser::UsedScanner() const { return FState->Switched; }

}  // namespace quarlen
