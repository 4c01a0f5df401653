// The JSON parser and node tree (see JsonTools.h for the grammar).
#include "readers/JsonTools.h"

#include <cstdint>
#include <cstring>

#include "text/UUtf8.h"

namespace quarlen {

namespace {

constexpr size_t MemberIndexThreshold = 32;

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at p (p + 4 <= end), or -1.
int Hex4(const char* p, const char* end) {
  if (end - p < 4) return -1;
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = HexValue(static_cast<unsigned char>(p[i]));
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

enum TToken { tkEnd, tkError, tkObjectOpen, tkObjectClose, tkArrayOpen, tkArrayClose, tkColon,
              tkComma, tkNull, tkFalse, tkTrue, tkString, tkNumber };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Non-zero when one of the eight bytes of `word` is `byte`.
inline uint64_t HasByte(uint64_t word, unsigned char byte) {
  constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
  const uint64_t x = word ^ (Ones * byte);
  return (x - Ones) & ~x & Highs;
}

}  // namespace

// Scans the text in place with a moving pointer; a token's text is [FStart, FPos).
class TJsonParser {
 public:
  TJsonParser(TJsonNode* root, std::string_view text)
      : FRoot(root), FText(text.data()), FPos(text.data()), FEnd(text.data() + text.size()) {
    // A byte 0 ends the text.
    if (const void* zero = std::memchr(FPos, 0, text.size())) FEnd = static_cast<const char*>(zero);
  }

  TToken Next();
  std::string_view TokenText() const { return {FStart, static_cast<size_t>(FPos - FStart)}; }
  void ParseMembers(TJsonNode* node);
  void ParseElements(TJsonNode* node);
  // The line (1-based) of the token where parsing stopped.
  int64_t ErrorLine() const;

 private:
  TToken ScanString();
  TToken ScanNumber();
  TToken Word(const char* word, size_t size, TToken token);
  // Fills a fresh child from the current token; false when the token is not a value.
  bool ParseValue(TJsonNode* child, TToken token);
  void Enter();
  void Leave() { --FRoot->FDepth; }

  TJsonNode* FRoot;
  const char* FText;
  const char* FPos;
  const char* FEnd;
  const char* FStart = nullptr;
  std::string FName;  // the member name being read, reused
};

TToken TJsonParser::Next() {
  // Every byte from 1 to 32 counts as white space.
  while (FPos < FEnd && static_cast<unsigned char>(*FPos) <= 32) ++FPos;
  FStart = FPos;
  if (FPos >= FEnd) return tkEnd;
  switch (*FPos) {
    case '{': ++FPos; return tkObjectOpen;
    case '}': ++FPos; return tkObjectClose;
    case '[': ++FPos; return tkArrayOpen;
    case ']': ++FPos; return tkArrayClose;
    case ':': ++FPos; return tkColon;
    case ',': ++FPos; return tkComma;
    case '"': return ScanString();
    case 'n': return Word("null", 4, tkNull);
    case 'f': return Word("false", 5, tkFalse);
    case 't': return Word("true", 4, tkTrue);
    default:
      if (*FPos == '-' || IsDigit(*FPos)) return ScanNumber();
      return tkError;
  }
}

TToken TJsonParser::Word(const char* word, size_t size, TToken token) {
  // The letters alone decide; the byte after them is the next token's business.
  if (static_cast<size_t>(FEnd - FPos) < size || std::memcmp(FPos, word, size) != 0) return tkError;
  FPos += size;
  return token;
}

TToken TJsonParser::ScanString() {
  const char* p = FPos + 1;
  for (;;) {
    // Run over plain bytes first, eight at a time: most strings hold no escape and no
    // line break.
    while (FEnd - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (HasByte(word, '"') | HasByte(word, '\\') | HasByte(word, '\n') | HasByte(word, '\r')) break;
      p += 8;
    }
    while (p < FEnd) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c == '\n' || c == '\r') break;
      ++p;
    }
    if (p >= FEnd || *p == '\n' || *p == '\r') return tkError;
    if (*p == '"') {
      FPos = p + 1;
      return tkString;
    }
    // A backslash: the escaped byte must be printable; \u needs four hexadecimal digits.
    ++p;
    if (p >= FEnd || static_cast<unsigned char>(*p) < 32) return tkError;
    if (*p == 'u' && Hex4(p + 1, FEnd) < 0) return tkError;
    ++p;
  }
}

TToken TJsonParser::ScanNumber() {
  const char* p = FPos;
  if (*p == '-') ++p;
  if (p >= FEnd || !IsDigit(*p)) return tkError;
  while (p < FEnd && IsDigit(*p)) ++p;
  if (p < FEnd && *p == '.') {
    ++p;
    if (p >= FEnd || !IsDigit(*p)) return tkError;
    while (p < FEnd && IsDigit(*p)) ++p;
  }
  if (p < FEnd && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < FEnd && (*p == '+' || *p == '-')) ++p;
    if (p >= FEnd || !IsDigit(*p)) return tkError;
    while (p < FEnd && IsDigit(*p)) ++p;
  }
  FPos = p;
  return tkNumber;
}

void TJsonParser::Enter() {
  if (++FRoot->FDepth > JsonMaxDepth) FRoot->Error(SJsonNestingError);
}

int64_t TJsonParser::ErrorLine() const {
  const char* at = FStart && FStart >= FText ? FStart : FPos;
  int64_t line = 1;
  for (const char* p = FText; p < at && p < FEnd; ++p) {
    if (*p == '\n' || (*p == '\r' && (p + 1 >= FEnd || p[1] != '\n'))) ++line;
  }
  return line;
}

bool TJsonParser::ParseValue(TJsonNode* child, TToken token) {
  switch (token) {
    case tkObjectOpen:
      child->FKind = nkObject;
      ParseMembers(child);
      return true;
    case tkArrayOpen:
      child->FKind = nkArray;
      ParseElements(child);
      return true;
    case tkNull: child->FKind = nkNull; break;
    case tkFalse:
    case tkTrue: child->FKind = nkBool; break;
    case tkString: child->FKind = nkString; break;
    case tkNumber: child->FKind = nkNumber; break;
    default: return false;
  }
  child->FText.assign(TokenText());
  return true;
}

void TJsonParser::ParseMembers(TJsonNode* node) {
  Enter();
  TToken token = Next();
  while (token != tkObjectClose) {
    if (token != tkString) FRoot->Error();
    // Most names hold no escape: their bytes between the quotes are the name.
    std::string_view name = TokenText();
    name = name.substr(1, name.size() - 2);
    if (std::memchr(name.data(), '\\', name.size())) {
      FName.clear();
      AppendJsonStringDecoded(FName, TokenText());
      name = FName;
    }
    if (Next() != tkColon) FRoot->Error();
    TJsonNode* child = node->FindMember(name);
    if (child) {
      child->Reset(nkNull);  // a repeated name: first position, last value
    } else {
      child = node->NewChild(FRoot);
      child->FName.assign(name);
      node->IndexMember(child);
    }
    if (!ParseValue(child, Next())) FRoot->Error();
    token = Next();
    if (token == tkComma) {
      token = Next();
    } else if (token != tkObjectClose) {
      FRoot->Error();
    }
  }
  Leave();
}

void TJsonParser::ParseElements(TJsonNode* node) {
  Enter();
  TToken token = Next();
  while (token != tkArrayClose) {
    TJsonNode* child = node->NewChild(FRoot);
    if (!ParseValue(child, token)) FRoot->Error();
    token = Next();
    if (token == tkComma) {
      token = Next();
    } else if (token != tkArrayClose) {
      FRoot->Error();
    }
  }
  Leave();
}

// ---------------------------------------------------------------------------------------------

TJsonNode::TJsonNode() = default;

TJsonNode::~TJsonNode() {
  for (TJsonNode* child : FChildren) delete child;
  if (FSpare) {
    for (TJsonNode* spare : *FSpare) delete spare;
  }
}

TJsonNode* TJsonNode::RootNode() {
  TJsonNode* node = this;
  while (node->FParent) node = node->FParent;
  return node;
}

const TJsonNode* TJsonNode::Root() const {
  const TJsonNode* node = this;
  while (node->FParent) node = node->FParent;
  return node;
}

TJsonNode* TJsonNode::NewChild(TJsonNode* root) {
  TJsonNode* child;
  if (root->FSpare && !root->FSpare->empty()) {
    child = root->FSpare->back();
    root->FSpare->pop_back();
  } else {
    child = new TJsonNode();
  }
  child->FParent = this;
  child->FPos = static_cast<int>(FChildren.size());
  child->FKind = nkNull;
  child->FName.clear();
  child->FText.clear();
  FChildren.push_back(child);
  return child;
}

// Moves every child (and what hangs below it) to the root's spare nodes.
void TJsonNode::Recycle(TJsonNode* root) {
  if (FChildren.empty()) return;
  if (!root->FSpare) root->FSpare = std::make_unique<std::vector<TJsonNode*>>();
  std::vector<TJsonNode*>& spare = *root->FSpare;
  size_t first = spare.size();
  spare.insert(spare.end(), FChildren.begin(), FChildren.end());
  FChildren.clear();
  FMemberIndex.reset();
  // Walk the moved nodes breadth first, appending their children behind them.
  for (size_t i = first; i < spare.size(); ++i) {
    TJsonNode* node = spare[i];
    spare.insert(spare.end(), node->FChildren.begin(), node->FChildren.end());
    node->FChildren.clear();
    node->FMemberIndex.reset();
    node->FParent = nullptr;
  }
}

void TJsonNode::Reset(TJsonNodeKind kind) {
  Recycle(RootNode());
  FKind = kind;
  FText.clear();
}

void TJsonNode::Clear() { Recycle(RootNode()); }

[[noreturn]] void TJsonNode::Error(const char* message) {
  TJsonNode* root = RootNode();
  root->FDepth = 0;
  throw EJsonException(message ? message : SJsonParsingError);
}

void TJsonNode::Parse(std::string_view text) {
  TJsonNode* root = RootNode();
  Recycle(root);
  FText.clear();
  root->FDepth = 0;
  TJsonParser parser(root, text);
  try {
    TToken token = parser.Next();
    if (!FParent) {
      if (token == tkObjectOpen) {
        FKind = nkObject;
        parser.ParseMembers(this);
      } else if (token == tkArrayOpen) {
        FKind = nkArray;
        parser.ParseElements(this);
      } else {
        Error(SJsonRootNodeKind);
      }
    } else {
      switch (token) {
        case tkObjectOpen: FKind = nkObject; parser.ParseMembers(this); break;
        case tkArrayOpen: FKind = nkArray; parser.ParseElements(this); break;
        case tkNull: FKind = nkNull; FText = "null"; break;
        case tkFalse: FKind = nkBool; FText = "false"; break;
        case tkTrue: FKind = nkBool; FText = "true"; break;
        case tkString: FKind = nkString; FText.assign(parser.TokenText()); break;
        case tkNumber: FKind = nkNumber; FText.assign(parser.TokenText()); break;
        default: Error();
      }
    }
    if (parser.Next() != tkEnd) Error();
  } catch (const EJsonException& e) {
    Recycle(root);
    FText.clear();
    root->FDepth = 0;
    throw EJsonException(e.what(), parser.ErrorLine());
  } catch (...) {
    Recycle(root);
    FText.clear();
    root->FDepth = 0;
    throw;
  }
}

std::string TJsonNode::Name() const {
  if (!FParent) return "0";
  if (FParent->FKind == nkArray) return std::to_string(FPos);
  return FName;
}

std::string TJsonNode::Value() const {
  if (IsContainer()) return ToJson();
  return FText;
}

std::string TJsonNode::AsString() {
  if (!FParent) Error(SJsonRootNodeKind);
  if (FKind == nkString) return JsonStringDecode(FText);
  Reset(nkString);
  FText = "\"\"";
  return "";
}

void TJsonNode::AppendDecodedText(std::string& out) const {
  if (FKind == nkString) {
    AppendJsonStringDecoded(out, FText);
  } else if (IsContainer()) {
    AppendJson(out);
  } else {
    out += FText;
  }
}

const TJsonNode* TJsonNode::Child(int index) const {
  if (IsScalar()) throw EJsonException(SJsonNodeNotCollection);
  if (index < 0 || index >= Count()) throw EJsonException(SJsonIndexOutOfBounds);
  return FChildren[static_cast<size_t>(index)];
}

TJsonNode* TJsonNode::Child(int index) {
  return const_cast<TJsonNode*>(static_cast<const TJsonNode*>(this)->Child(index));
}

TJsonNode* TJsonNode::FindMember(std::string_view name) const {
  if (FMemberIndex) {
    auto found = FMemberIndex->find(name);
    return found == FMemberIndex->end() ? nullptr : found->second;
  }
  // Looked up for every member parsed: most names differ in length or first byte already.
  const size_t size = name.size();
  for (TJsonNode* child : FChildren) {
    const std::string& other = child->FName;
    if (other.size() == size && (size == 0 || (other[0] == name[0] && std::memcmp(other.data(), name.data(), size) == 0)))
      return child;
  }
  return nullptr;
}

void TJsonNode::IndexMember(TJsonNode* child) {
  if (FMemberIndex) {
    FMemberIndex->emplace(child->FName, child);
  } else if (FChildren.size() >= MemberIndexThreshold) {
    FMemberIndex = std::make_unique<std::unordered_map<std::string_view, TJsonNode*>>();
    for (TJsonNode* member : FChildren) FMemberIndex->emplace(member->FName, member);
  }
}

const TJsonNode* TJsonNode::ChildByName(std::string_view name) const {
  if (FChildren.empty()) return nullptr;
  if (FKind == nkArray) {
    if (name.empty() || name.size() > 9) return nullptr;
    int index = 0;
    for (char c : name) {
      if (!IsDigit(c)) return nullptr;
      index = index * 10 + (c - '0');
    }
    return index < Count() ? FChildren[static_cast<size_t>(index)] : nullptr;
  }
  if (FKind == nkObject) return FindMember(name);
  return nullptr;
}

TJsonNode* TJsonNode::ChildByName(std::string_view name) {
  return const_cast<TJsonNode*>(static_cast<const TJsonNode*>(this)->ChildByName(name));
}

const TJsonNode* TJsonNode::Find(std::string_view path) const {
  const TJsonNode* node = this;
  if (!path.empty() && path.front() == '/') {
    node = Root();
    path.remove_prefix(1);
    if (path.empty()) return node;
  }
  for (;;) {
    size_t slash = path.find('/');
    node = node->ChildByName(path.substr(0, slash));
    if (!node || slash == std::string_view::npos) return node;
    path.remove_prefix(slash + 1);
    if (path.empty()) return node;  // a trailing "/"
  }
}

TJsonNode* TJsonNode::Find(std::string_view path) {
  return const_cast<TJsonNode*>(static_cast<const TJsonNode*>(this)->Find(path));
}

TJsonNode* TJsonNode::Add(TJsonNodeKind kind, std::string_view name, std::string_view value) {
  if (IsScalar()) {
    if (name.empty()) {
      AsArray();
    } else {
      AsObject();
    }
  }
  TJsonNode* root = RootNode();
  TJsonNode* child = FKind == nkObject ? FindMember(name) : nullptr;
  if (child) {
    child->Reset(kind);
  } else {
    child = NewChild(root);
    child->FKind = kind;
    if (FKind == nkObject) {
      child->FName.assign(name);
      IndexMember(child);
    }
  }
  switch (kind) {
    case nkNull: child->FText = "null"; break;
    case nkBool:
    case nkNumber:
    case nkString: child->FText.assign(value); break;
    default: child->FText.clear(); break;
  }
  return child;
}

void TJsonNode::AsArray() {
  if (FKind != nkArray) {
    Reset(nkArray);
  }
}

void TJsonNode::AsObject() {
  if (FKind != nkObject) {
    Reset(nkObject);
  }
}

void TJsonNode::AppendJson(std::string& out) const {
  if (IsScalar()) {
    out += FText;
    return;
  }
  bool object = FKind == nkObject;
  out += object ? '{' : '[';
  bool first = true;
  for (const TJsonNode* child : FChildren) {
    if (!first) out += ',';
    first = false;
    if (object) {
      AppendJsonStringEncoded(out, child->FName);
      out += ':';
    }
    child->AppendJson(out);
  }
  out += object ? '}' : ']';
}

std::string TJsonNode::ToJson() const {
  std::string out;
  AppendJson(out);
  return out;
}

void TJsonNode::FormatTo(std::string& out, const std::string& indent) const {
  out += indent;
  if (FParent && FParent->FKind == nkObject) {
    AppendJsonStringEncoded(out, FName);
    out += ": ";
  }
  if (IsScalar()) {
    out += FText;
    return;
  }
  bool object = FKind == nkObject;
  out += object ? '{' : '[';
  if (FChildren.empty()) {
    out += ' ';
  } else {
    out += '\n';
    std::string inner = indent + '\t';
    bool first = true;
    for (const TJsonNode* child : FChildren) {
      if (!first) out += ",\n";
      first = false;
      child->FormatTo(out, inner);
    }
    out += '\n';
    out += indent;
  }
  out += object ? '}' : ']';
}

std::string TJsonNode::FormatJson(const std::string& indent) const {
  std::string out;
  FormatTo(out, indent);
  return out;
}

// ---------------------------------------------------------------------------------------------

void AppendJsonStringEncoded(std::string& out, std::string_view text) {
  static const char* const Hex = "0123456789ABCDEF";
  out += '"';
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    out += '\\';
    switch (c) {
      case 8: out += 'b'; break;
      case 9: out += 't'; break;
      case 10: out += 'n'; break;
      case 12: out += 'f'; break;
      case 13: out += 'r'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      default:
        // Byte 11 too: \v is no JSON escape, so other parsers could not read it back.
        out += "u00";
        out += Hex[c >> 4];
        out += Hex[c & 15];
        break;
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

std::string JsonStringEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendJsonStringEncoded(out, text);
  return out;
}

bool AppendJsonStringDecoded(std::string& out, std::string_view token) {
  if (token.empty() || token.front() != '"') return false;
  size_t start = out.size();
  const char* p = token.data() + 1;
  const char* end = token.data() + token.size();
  auto fail = [&] {
    out.resize(start);
    return false;
  };
  for (;;) {
    const char* run = p;
    while (p < end && *p != '"' && *p != '\\' && *p != 0) ++p;
    out.append(run, static_cast<size_t>(p - run));
    if (p >= end || *p == '"') return true;  // the closing quote (or the end of the token)
    if (*p == 0) return fail();
    ++p;  // the backslash
    if (p >= end) return true;
    char c = *p++;
    switch (c) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'u': {
        int code = Hex4(p, end);
        if (code < 0) return fail();
        p += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
          // A high surrogate joins the low one of an escape right after it.
          int low = (end - p >= 6 && p[0] == '\\' && p[1] == 'u') ? Hex4(p + 2, end) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            p += 6;
            AppendUtf8Char(out, 0x10000 + ((static_cast<unsigned>(code) - 0xD800) << 10) +
                                (static_cast<unsigned>(low) - 0xDC00));
          } else {
            AppendUtf8Char(out, 0xFFFD);
          }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          AppendUtf8Char(out, 0xFFFD);
        } else {
          AppendUtf8Char(out, static_cast<unsigned>(code));
        }
        break;
      }
      default: out += c; break;
    }
  }
}

std::string JsonStringDecode(std::string_view token) {
  std::string out;
  AppendJsonStringDecoded(out, token);
  return out;
}

}  // namespace quarlen
