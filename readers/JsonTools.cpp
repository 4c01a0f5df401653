// The JSON parser and node tree (see JsonTools.h for the grammar).
#include "readers/JsonTools.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <new>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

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


// A node waiting on the parser's stack until its container closes.
struct TJsonSlot {
  const void* Data;
  uint32_t Size;
  uint32_t NameKind;
};

// An open container: its children are the stack's slots from Start on.
struct TJsonFrame {
  size_t Start = 0;
  size_t Slot = 0;  // the container's own slot, or NoSlot for the node being parsed into
  bool Object = false;
  bool AfterValue = false;
  uint64_t Seen = 0;  // a bit per member name, by the name's index modulo 64
  // Members by name, made once an object grows large, so repeated names stay cheap to find.
  std::unique_ptr<std::unordered_map<uint32_t, size_t>> Index;
};

constexpr size_t NoSlot = SIZE_MAX;

}  // namespace

// What a root owns: the nodes below it, the texts they point into and the member names.
struct TJsonTree {
  TJsonTree() { Intern(""); }
  ~TJsonTree() {
    for (const TBlock& block : Blocks) ::operator delete(block.Nodes);
  }
  TJsonTree(const TJsonTree&) = delete;
  TJsonTree& operator=(const TJsonTree&) = delete;

  // Room for n nodes side by side. Blocks are kept across parses, so parsing one object after
  // another allocates nothing once the shapes repeat.
  TJsonNode* Alloc(size_t n) {
    while (Current < Blocks.size()) {
      TBlock& block = Blocks[Current];
      if (block.Capacity - Used >= n) {
        TJsonNode* nodes = block.Nodes + Used;
        Used += n;
        return nodes;
      }
      ++Current;
      Used = 0;
    }
    // Blocks grow with the tree, up to a size whose unused tail costs little; a longer list
    // of children gets a block of its own.
    const size_t size = std::max(n, std::min<size_t>(size_t{256} << std::min<size_t>(Blocks.size(), 12), 1 << 20));
    Blocks.push_back({static_cast<TJsonNode*>(::operator new(size * sizeof(TJsonNode))), size});
    Current = Blocks.size() - 1;
    Used = n;
    return Blocks.back().Nodes;
  }

  uint32_t Intern(std::string_view name) {
    auto found = NameIds.find(name);
    if (found != NameIds.end()) return found->second;
    if (Names.size() >= MaxNames) throw EJsonException(SJsonParsingError);
    const uint32_t index = static_cast<uint32_t>(Names.size());
    Names.emplace_back(name);
    NameViews.push_back(Names.back());
    NamePointers.push_back(&Names.back());
    NameIds.emplace(Names.back(), index);
    return index;
  }

  // The same, guessing first that the member at this place (depth and position) has the
  // name the member there had last time: records mostly repeat their names in one order.
  uint32_t InternAt(std::string_view name, size_t place) {
    uint32_t& hint = Hints[place & (HintCount - 1)];
    const std::string_view guess = NameViews[hint];
    if (guess.size() == name.size() && std::equal(guess.begin(), guess.end(), name.begin())) return hint;
    hint = Intern(name);
    return hint;
  }

  // Forgets every node and text. Names stay for the next object unless there are many.
  void Reset() {
    Current = 0;
    Used = 0;
    LoneSurrogates = 0;
    FirstLoneSurrogateLine = 0;
    FirstLoneSurrogate.clear();
    Source.clear();
    if (!Extra.empty()) Extra.clear();
    if (!Lists.empty()) Lists.clear();
    Stack.clear();
    Frames.clear();
    if (Names.size() > 65536) {
      NameIds.clear();
      Names.clear();
      NameViews.clear();
      NamePointers.clear();
      std::fill(std::begin(Hints), std::end(Hints), 0);
      Intern("");
    }
  }

  static constexpr size_t MaxNames = size_t{1} << (32 - TJsonNode::NameShift);

  struct TBlock {
    TJsonNode* Nodes;
    size_t Capacity;
  };
  std::vector<TBlock> Blocks;
  size_t Current = 0;
  size_t Used = 0;

  std::string Source;                         // the text parsed into the root
  std::deque<std::string> Extra;              // texts of Add and of parses into a child
  std::deque<std::vector<TJsonNode*>> Lists;  // children added through Add
  std::deque<std::string> Names;              // [0] is the empty name
  std::unordered_map<std::string_view, uint32_t> NameIds;
  std::vector<std::string_view> NameViews;  // Names, faster to reach
  std::vector<const std::string*> NamePointers;
  static constexpr size_t HintCount = 1024;
  uint32_t Hints[HintCount] = {};
  std::vector<TJsonSlot> Stack;
  std::vector<TJsonFrame> Frames;
  // Of the text parsed into the root.
  int64_t LoneSurrogates = 0;
  int64_t FirstLoneSurrogateLine = 0;
  std::string FirstLoneSurrogate;
};

// Scans the text in place with a moving pointer; a token's text is [FStart, FPos). Containers
// are parsed with a stack of their own, not by recursion.
class TJsonParser {
 public:
  // `zeroEnds`: look for the byte 0 that ends the text; without it the caller knows there is none.
  TJsonParser(TJsonTree& tree, std::string_view text, bool zeroEnds = true)
      : FTree(tree), FText(text.data()), FPos(text.data()), FEnd(text.data() + text.size()), FCounted(FText) {
    if (!zeroEnds) return;
    if (const void* zero = std::memchr(FPos, 0, text.size())) FEnd = static_cast<const char*>(zero);
  }

  TToken Next();
  std::string_view TokenText() const { return {FStart, static_cast<size_t>(FPos - FStart)}; }
  // Parses the members or elements of the container just opened into the target.
  void ParseContainer(TJsonNode* target, bool object);
  // Reads a whole root as ParseContainer does, building nothing, and finds the array `path`
  // names.
  void Scan(const std::vector<std::string>& path, TJsonArraySpan& span);
  const char* Position() const { return FPos; }
  // Escapes of half a surrogate pair read so far (each decodes to U+FFFD), and the line of the first.
  int64_t LoneSurrogates() const { return FLoneSurrogates; }
  int64_t FirstLoneSurrogateLine() const { return FFirstLoneSurrogateLine; }
  // The first of them as written (a backslash, "u" and four hexadecimal digits).
  std::string_view FirstLoneSurrogate() const {
    return {FFirstLoneSurrogate, FLoneSurrogates > 0 ? sizeof FFirstLoneSurrogate : 0};
  }
  // The error raised again with the line and column (1-based) of the token where parsing
  // stopped.
  EJsonException Positioned(const EJsonException& error) const;
  // Scalar texts move to the front of the text as they are read, and the pages of the text
  // left behind go back to the system, so a document is not held twice: once as text and
  // once as a tree. The text is used up.
  void CompactInPlace() { FWrite = const_cast<char*>(FText); FReleased = FText; }
  // Gives back the pages of the text up to `to` that hold no kept text.
  void Release(const char* to);

 private:
  TToken ScanString();
  TToken ScanNumber();
  // The decoded name of the member name just read. Most names hold no escape: their bytes
  // between the quotes are the name.
  std::string_view MemberName() {
    std::string_view text = TokenText();
    text = text.substr(1, text.size() - 2);
    if (!std::memchr(text.data(), '\\', text.size())) return text;
    FName.clear();
    AppendJsonStringDecoded(FName, TokenText());
    return FName;
  }
  TToken Word(const char* word, size_t size, TToken token);
  void Open(bool object, size_t slot);
  void Close(TJsonNode* target);
  size_t FindPending(TJsonFrame& frame, uint32_t name);
  void Keep(TJsonSlot& value, const char* token, size_t size);
  void CountLines(const char* to);
  void NoteLoneSurrogate(const char* at);
  [[noreturn]] static void Error(const char* message = nullptr) {
    throw EJsonException(message ? message : SJsonParsingError);
  }

  TJsonTree& FTree;
  const char* FText;
  const char* FPos;
  const char* FEnd;
  const char* FStart = nullptr;
  std::string FName;  // a member name holding escapes, decoded
  // Lines before FCounted, counted before that part of the text was overwritten, and where
  // the line of FCounted begins.
  const char* FCounted;
  int64_t FLines = 1;
  const char* FLineStart = FText;
  char* FWrite = nullptr;  // where the next kept scalar goes; none when the text stays as it is
  const char* FReleased = nullptr;
  int64_t FLoneSurrogates = 0;
  int64_t FFirstLoneSurrogateLine = 0;
  char FFirstLoneSurrogate[6] = {};
  bool FScanOpen = false;  // Scan has containers open (it keeps them apart from the tree's)
};

namespace {

// Line breaks in [from, to): LF, CR LF and a lone CR count once each; `lineStart` moves past
// the last one.
int64_t LineBreaks(const char* from, const char* to, const char* end, const char*& lineStart) {
  int64_t lines = 0;
  for (const char* p = from; p < to && p < end; ++p) {
    if (*p == '\n' || (*p == '\r' && (p + 1 >= end || p[1] != '\n'))) {
      ++lines;
      lineStart = p + 1;
    }
  }
  return lines;
}

}  // namespace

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
    if (*p == 'u') {
      const int code = Hex4(p + 1, FEnd);
      if (code < 0) return tkError;
      if (code >= 0xD800 && code <= 0xDFFF) {
        // Half of a pair only with the other half right after it, as decoding joins them.
        const int low = code <= 0xDBFF && FEnd - p >= 11 && p[5] == '\\' && p[6] == 'u' ? Hex4(p + 7, FEnd) : -1;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          p += 10;
        } else {
          NoteLoneSurrogate(p - 1);
        }
      }
    }
    ++p;
  }
}

// Out of the string scan's way: most texts hold no such escape.
[[gnu::noinline, gnu::cold]] void TJsonParser::NoteLoneSurrogate(const char* at) {
  if (FLoneSurrogates++ > 0) return;
  std::memcpy(FFirstLoneSurrogate, at, sizeof FFirstLoneSurrogate);
  const char* lineStart = FLineStart;
  FFirstLoneSurrogateLine = FLines + LineBreaks(FCounted, at, FEnd, lineStart);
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

EJsonException TJsonParser::Positioned(const EJsonException& error) const {
  const char* at = FStart && FStart >= FCounted ? FStart : FPos;
  const char* lineStart = FLineStart;
  const int64_t line = FLines + LineBreaks(FCounted, at, FEnd, lineStart);
  EJsonException positioned = error;  // with what it tells of the text besides its place
  positioned.Line = line;
  positioned.Column = at - lineStart + 1;
  positioned.AtEnd = at >= FEnd && (!FTree.Frames.empty() || FScanOpen);
  return positioned;
}

void TJsonParser::CountLines(const char* to) {
  FLines += LineBreaks(FCounted, to, FEnd, FLineStart);
  FCounted = to;
}

void TJsonParser::Keep(TJsonSlot& value, const char* token, size_t size) {
  if (!FWrite) {
    value.Data = token;
    value.Size = static_cast<uint32_t>(size);
    return;
  }
  // Tokens hold no line break: counting up to the token's end keeps the count whole.
  CountLines(token);
  FCounted = token + size;
  if (size <= TJsonNode::InlineMax) {
    // The slot's first bytes become the node's FData and FSize.
    char bytes[TJsonNode::InlineMax + 1] = {};
    std::memcpy(bytes, token, size);
    bytes[TJsonNode::InlineMax] = static_cast<char>(size);
    std::memcpy(&value, bytes, sizeof(bytes));
    value.NameKind |= TJsonNode::InlineFlag;
  } else {
    value.Data = FWrite;
    value.Size = static_cast<uint32_t>(size);
    std::memmove(FWrite, token, size);
    FWrite += size;
  }
  constexpr size_t ReleaseStep = size_t{1} << 20;
  if (static_cast<size_t>(FPos - FReleased) >= ReleaseStep) Release(FPos);
}

void TJsonParser::Release(const char* to) {
  if (!FWrite) return;
  // Whole pages between the kept texts and `to` are read no more.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(FWrite) + page - 1) & ~(page - 1);
  const uintptr_t last = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  FReleased = to;
}


void TJsonParser::Open(bool object, size_t slot) {
  if (FTree.Frames.size() >= static_cast<size_t>(JsonMaxDepth)) Error(SJsonNestingError);
  TJsonFrame& frame = FTree.Frames.emplace_back();
  frame.Start = FTree.Stack.size();
  frame.Slot = slot;
  frame.Object = object;
}

// The closed container's children move to a block of their own; the containers among them
// now lie where they stay, so their children learn their parent.
void TJsonParser::Close(TJsonNode* target) {
  std::vector<TJsonSlot>& stack = FTree.Stack;
  const TJsonFrame& frame = FTree.Frames.back();
  const size_t start = frame.Start;
  const size_t slot = frame.Slot;
  const size_t count = stack.size() - start;
  if (count > UINT32_MAX) Error();
  TJsonNode* nodes = count ? FTree.Alloc(count) : nullptr;
  for (size_t i = 0; i < count; ++i) {
    const TJsonSlot& from = stack[start + i];
    TJsonNode* node = new (nodes + i) TJsonNode();
    static_assert(sizeof(TJsonSlot) == sizeof(TJsonNode) - offsetof(TJsonNode, FData));
    std::memcpy(static_cast<void*>(&node->FData), &from, sizeof(TJsonSlot));  // an inline text too
    if (node->IsContainer()) {
      TJsonNode* child = static_cast<TJsonNode*>(const_cast<void*>(from.Data));
      for (uint32_t k = 0; k < from.Size; ++k) child[k].FUp = reinterpret_cast<uintptr_t>(node);
    }
  }
  stack.resize(start);
  FTree.Frames.pop_back();
  if (slot == NoSlot) {
    target->FData = nodes;
    target->FSize = static_cast<uint32_t>(count);
    for (size_t i = 0; i < count; ++i) nodes[i].FUp = reinterpret_cast<uintptr_t>(target);
  } else {
    stack[slot].Data = nodes;
    stack[slot].Size = static_cast<uint32_t>(count);
  }
}

size_t TJsonParser::FindPending(TJsonFrame& frame, uint32_t name) {
  const std::vector<TJsonSlot>& stack = FTree.Stack;
  if (frame.Index) {
    auto found = frame.Index->find(name);
    return found == frame.Index->end() ? NoSlot : found->second;
  }
  // Names of one object mostly differ in their last bits: only a name whose bit is taken
  // can be a repeated one.
  const uint64_t bit = uint64_t{1} << (name & 63);
  if (frame.Seen & bit) {
    for (size_t i = frame.Start; i < stack.size(); ++i) {
      if (stack[i].NameKind >> TJsonNode::NameShift == name) return i;
    }
  }
  frame.Seen |= bit;
  if (stack.size() - frame.Start >= MemberIndexThreshold) {
    frame.Index = std::make_unique<std::unordered_map<uint32_t, size_t>>();
    for (size_t i = frame.Start; i < stack.size(); ++i) frame.Index->emplace(stack[i].NameKind >> TJsonNode::NameShift, i);
  }
  return NoSlot;
}

namespace {

// ChildByName's reading of a name in an array.
bool IsIndexName(std::string_view name, int64_t index) {
  if (name.empty() || name.size() > 9) return false;
  int64_t value = 0;
  for (char c : name) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value == index;
}

}  // namespace

void TJsonParser::Scan(const std::vector<std::string>& path, TJsonArraySpan& span) {
  struct TScanFrame {
    bool Object;
    bool AfterValue;
    bool OnPath;    // reached by the first Level names of the path, which has more
    bool Target;    // the array the whole path names
    size_t Level;
    int64_t Count;  // values read
  };
  std::vector<TScanFrame> frames;
  span = {};
  span.End = static_cast<size_t>(FEnd - FText);
  // A value the path reaches replaces whatever an earlier member of its name led to.
  auto reached = [&](bool array, size_t level) {
    const size_t end = span.End;
    span = {};
    span.End = end;
    if (array && level == path.size()) {
      span.Found = true;
      span.Start = static_cast<size_t>(FPos - FText);
      span.AllObjects = true;
    }
  };
  auto open = [&](bool object, bool matched, size_t level) {
    if (frames.size() >= static_cast<size_t>(JsonMaxDepth)) Error(SJsonNestingError);
    if (matched) reached(!object, level);
    frames.push_back({object, false, matched && level < path.size(), matched && !object && level == path.size(), level, 0});
  };
  TToken token = Next();
  if (token != tkObjectOpen && token != tkArrayOpen) Error(SJsonRootNodeKind);
  open(token == tkObjectOpen, true, 0);
  FScanOpen = true;
  while (!frames.empty()) {
    TScanFrame& frame = frames.back();
    token = Next();
    if (token == (frame.Object ? tkObjectClose : tkArrayClose)) {
      if (frame.Target) {
        span.Count = frame.Count;
        span.AllObjects = span.AllObjects && frame.Count > 0;
      }
      frames.pop_back();
      continue;
    }
    if (frame.AfterValue) {
      if (token != tkComma) Error();
      frame.AfterValue = false;
      continue;
    }
    bool matched = false;
    if (frame.Object) {
      if (token != tkString) Error();
      if (frame.OnPath) matched = MemberName() == path[frame.Level];
      if (Next() != tkColon) Error();
      token = Next();
    } else if (frame.OnPath) {
      matched = IsIndexName(path[frame.Level], frame.Count);
    }
    frame.AfterValue = true;
    ++frame.Count;
    if (frame.Target && token != tkObjectOpen) span.AllObjects = false;
    const size_t level = frame.Level + 1;
    switch (token) {
      case tkObjectOpen:
      case tkArrayOpen:
        open(token == tkObjectOpen, matched, level);  // `frame` is gone
        continue;
      case tkNull:
      case tkFalse:
      case tkTrue:
      case tkString:
      case tkNumber: break;
      default: Error();
    }
    if (FPos - FStart > UINT32_MAX) Error();
    if (matched) reached(false, level);
  }
  FScanOpen = false;
  if (Next() != tkEnd) Error();
}

TJsonArraySpan ScanJsonArray(std::string_view text, const std::vector<std::string>& path) {
  TJsonTree tree;
  TJsonParser parser(tree, text);
  TJsonArraySpan span;
  try {
    parser.Scan(path, span);
  } catch (const EJsonException& e) {
    throw parser.Positioned(e);
  }
  span.LoneSurrogates = parser.LoneSurrogates();
  span.FirstLoneSurrogateLine = parser.FirstLoneSurrogateLine();
  span.FirstLoneSurrogate = parser.FirstLoneSurrogate();
  return span;
}

void TJsonParser::ParseContainer(TJsonNode* target, bool object) {
  std::vector<TJsonSlot>& stack = FTree.Stack;
  std::vector<TJsonFrame>& frames = FTree.Frames;
  Open(object, NoSlot);
  while (!frames.empty()) {
    TJsonFrame& frame = frames.back();
    TToken token = Next();
    if (token == (frame.Object ? tkObjectClose : tkArrayClose)) {
      Close(target);
      continue;
    }
    if (frame.AfterValue) {
      if (token != tkComma) Error();
      frame.AfterValue = false;
      continue;
    }
    uint32_t name = 0;
    size_t slot = NoSlot;
    if (frame.Object) {
      if (token != tkString) Error();
      name = FTree.InternAt(MemberName(), frames.size() * 61 + (stack.size() - frame.Start));
      if (Next() != tkColon) Error();
      token = Next();
      slot = FindPending(frame, name);  // a repeated name: first position, last value
    }
    if (slot == NoSlot) {
      slot = stack.size();
      stack.push_back({nullptr, 0, 0});
      if (frame.Index) frame.Index->emplace(name, slot);
    }
    frame.AfterValue = true;
    TJsonSlot& value = stack[slot];
    value.Data = nullptr;
    value.Size = 0;
    TJsonNodeKind kind;
    switch (token) {
      case tkObjectOpen:
      case tkArrayOpen:
        value.NameKind = name << TJsonNode::NameShift | (token == tkObjectOpen ? nkObject : nkArray);
        Open(token == tkObjectOpen, slot);
        continue;
      case tkNull: kind = nkNull; break;
      case tkFalse:
      case tkTrue: kind = nkBool; break;
      case tkString: kind = nkString; break;
      case tkNumber: kind = nkNumber; break;
      default: Error();
    }
    if (FPos - FStart > UINT32_MAX) Error();
    value.NameKind = name << TJsonNode::NameShift | kind;
    Keep(value, FStart, static_cast<size_t>(FPos - FStart));
  }
}

// ---------------------------------------------------------------------------------------------

TJsonNode::~TJsonNode() {
  if (FUp & RootTag) delete reinterpret_cast<TJsonTree*>(FUp & ~RootTag);
}

TJsonTree* TJsonNode::Tree() const {
  const TJsonNode* node = this;
  while (!(node->FUp & RootTag)) {
    if (!node->FUp) return nullptr;  // a root that never held a child
    node = reinterpret_cast<const TJsonNode*>(node->FUp);
  }
  return reinterpret_cast<TJsonTree*>(node->FUp & ~RootTag);
}

TJsonTree& TJsonNode::OwnTree() {
  if (TJsonTree* tree = Tree()) return *tree;
  // Only a root without a tree gets here.
  auto* tree = new TJsonTree();
  FUp = reinterpret_cast<uintptr_t>(tree) | RootTag;
  return *tree;
}

int64_t TJsonNode::LoneSurrogates() const {
  const TJsonTree* tree = Parent() ? nullptr : Tree();
  return tree ? tree->LoneSurrogates : 0;
}

int64_t TJsonNode::FirstLoneSurrogateLine() const {
  const TJsonTree* tree = Parent() ? nullptr : Tree();
  return tree ? tree->FirstLoneSurrogateLine : 0;
}

std::string_view TJsonNode::FirstLoneSurrogate() const {
  const TJsonTree* tree = Parent() ? nullptr : Tree();
  return tree ? std::string_view(tree->FirstLoneSurrogate) : std::string_view();
}

int TJsonNode::Depth() const {
  const TJsonTree* tree = Tree();
  return tree ? static_cast<int>(tree->Frames.size()) : 0;
}

const TJsonNode* TJsonNode::Root() const {
  const TJsonNode* node = this;
  while (const TJsonNode* parent = node->Parent()) node = parent;
  return node;
}

void TJsonNode::SetText(std::string_view text) {
  FNameKind &= ~InlineFlag;
  FData = text.data();
  FSize = static_cast<uint32_t>(text.size());
}

void TJsonNode::Reset(TJsonNodeKind kind) {
  // What hangs below stays in the tree's blocks until the root parses again.
  SetKind(kind);
  FData = nullptr;
  FSize = 0;
}

void TJsonNode::Clear() {
  if (IsContainer()) Reset(Kind());
}

[[noreturn]] void TJsonNode::Error(const char* message) {
  throw EJsonException(message ? message : SJsonParsingError);
}

void TJsonNode::Parse(std::string_view text) { ParseIn(text, nullptr); }

void TJsonNode::ParseOwned(std::string&& text) {
  if (Parent()) {
    ParseIn(text, nullptr);
  } else {
    ParseIn({}, &text);
  }
}

void TJsonNode::ParseIn(std::string_view text, std::string* owned) {
  TJsonTree& tree = OwnTree();
  const bool root = !Parent();
  std::string copy;
  if (root && !owned && text.data() >= tree.Source.data() && text.data() < tree.Source.data() + tree.Source.size()) {
    copy.assign(text);  // a text of the tree itself outlives the reset
    owned = &copy;
  }
  if (root) {
    tree.Reset();
    if (owned) {
      tree.Source = std::move(*owned);
    } else {
      tree.Source.assign(text);
    }
    text = tree.Source;
  } else {
    text = tree.Extra.emplace_back(text);
  }
  Reset(Kind());
  TJsonParser parser(tree, text);
  if (owned) parser.CompactInPlace();
  ParseWith(parser, root, true);
  if (root) {
    tree.LoneSurrogates = parser.LoneSurrogates();
    tree.FirstLoneSurrogateLine = parser.FirstLoneSurrogateLine();
    tree.FirstLoneSurrogate = parser.FirstLoneSurrogate();
  }
  parser.Release(text.data() + text.size());
  // A long list of records leaves a large stack behind; one object per line a small one.
  if (tree.Stack.capacity() > 65536) std::vector<TJsonSlot>().swap(tree.Stack);
}

void TJsonNode::ParseWith(TJsonParser& parser, bool root, bool whole) {
  TJsonTree& tree = *Tree();
  try {
    TToken token = parser.Next();
    if (token == tkObjectOpen || token == tkArrayOpen) {
      SetKind(token == tkObjectOpen ? nkObject : nkArray);
      parser.ParseContainer(this, token == tkObjectOpen);
    } else if (root) {
      Error(SJsonRootNodeKind);
    } else {
      switch (token) {
        case tkNull: SetKind(nkNull); break;
        case tkFalse:
        case tkTrue: SetKind(nkBool); break;
        case tkString: SetKind(nkString); break;
        case tkNumber: SetKind(nkNumber); break;
        default: Error();
      }
      if (parser.TokenText().size() > UINT32_MAX) Error();
      SetText(parser.TokenText());
    }
    if (whole && parser.Next() != tkEnd) {
      EJsonException after(SJsonParsingError);
      after.AfterRoot = true;
      throw after;
    }
  } catch (const EJsonException& e) {
    EJsonException positioned = parser.Positioned(e);
    Reset(Kind());
    tree.Stack.clear();
    tree.Frames.clear();
    if (root) tree.Reset();
    throw positioned;
  } catch (...) {
    Reset(Kind());
    tree.Stack.clear();
    tree.Frames.clear();
    if (root) tree.Reset();
    throw;
  }
}

size_t TJsonNode::ParseFirst(std::string_view text) {
  if (Parent()) Error();
  TJsonTree& tree = OwnTree();
  tree.Reset();
  Reset(Kind());
  TJsonParser parser(tree, text, false);
  ParseWith(parser, true, false);
  return static_cast<size_t>(parser.Position() - text.data());
}

std::string TJsonNode::Name() const {
  const TJsonNode* parent = Parent();
  if (!parent) return "0";
  if (parent->Kind() == nkArray) {
    if (parent->FNameKind & AddedFlag) {
      const auto& list = *static_cast<const std::vector<TJsonNode*>*>(parent->FData);
      return std::to_string(std::find(list.begin(), list.end(), this) - list.begin());
    }
    return std::to_string(this - static_cast<const TJsonNode*>(parent->FData));
  }
  return StoredName();
}

const std::string& TJsonNode::StoredName() const {
  static const std::string Empty;
  const uint32_t index = NameIndex();
  if (index == 0) return Empty;
  return *Tree()->NamePointers[index];
}

std::string TJsonNode::Value() const {
  if (IsContainer()) return ToJson();
  return std::string(Text());
}

std::string TJsonNode::AsString() {
  if (!Parent()) Error(SJsonRootNodeKind);
  if (Kind() == nkString) return JsonStringDecode(Text());
  Reset(nkString);
  SetText("\"\"");
  return "";
}

void TJsonNode::AppendDecodedText(std::string& out) const {
  if (Kind() == nkString) {
    AppendJsonStringDecoded(out, Text());
  } else if (IsContainer()) {
    AppendJson(out);
  } else {
    out += Text();
  }
}

const TJsonNode* TJsonNode::Child(int index) const {
  if (IsScalar()) throw EJsonException(SJsonNodeNotCollection);
  if (index < 0 || index >= Count()) throw EJsonException(SJsonIndexOutOfBounds);
  return At(index);
}

TJsonNode* TJsonNode::Child(int index) {
  return const_cast<TJsonNode*>(static_cast<const TJsonNode*>(this)->Child(index));
}

TJsonNode* TJsonNode::FindMember(std::string_view name) const {
  if (Count() == 0) return nullptr;
  const TJsonTree* tree = Tree();
  auto found = tree->NameIds.find(name);
  if (found == tree->NameIds.end()) return nullptr;
  const uint32_t index = found->second;
  for (int i = 0; i < Count(); ++i) {
    const TJsonNode* child = At(i);
    if (child->NameIndex() == index) return const_cast<TJsonNode*>(child);
  }
  return nullptr;
}

const TJsonNode* TJsonNode::ChildByName(std::string_view name) const {
  if (Count() == 0) return nullptr;
  if (Kind() == nkArray) {
    if (name.empty() || name.size() > 9) return nullptr;
    int index = 0;
    for (char c : name) {
      if (!IsDigit(c)) return nullptr;
      index = index * 10 + (c - '0');
    }
    return index < Count() ? At(index) : nullptr;
  }
  return FindMember(name);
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
  TJsonTree& tree = OwnTree();
  TJsonNode* child = Kind() == nkObject ? FindMember(name) : nullptr;
  if (child) {
    child->Reset(kind);
  } else {
    // Added children are listed by pointer, so the nodes handed out never move.
    if (!(FNameKind & AddedFlag)) {
      std::vector<TJsonNode*>& list = tree.Lists.emplace_back();
      for (int i = 0; i < Count(); ++i) list.push_back(const_cast<TJsonNode*>(At(i)));
      FData = &list;
      FNameKind |= AddedFlag;
    }
    auto& list = *static_cast<std::vector<TJsonNode*>*>(const_cast<void*>(FData));
    const uint32_t nameIndex = Kind() == nkObject ? tree.Intern(name) : 0;
    child = new (tree.Alloc(1)) TJsonNode(reinterpret_cast<uintptr_t>(this), nullptr, 0, nameIndex << NameShift | kind);
    list.push_back(child);
    FSize = static_cast<uint32_t>(list.size());
  }
  switch (kind) {
    case nkNull: child->SetText("null"); break;
    case nkBool:
    case nkNumber:
    case nkString: child->SetText(tree.Extra.emplace_back(value)); break;
    default: break;
  }
  return child;
}

void TJsonNode::AsArray() {
  if (Kind() != nkArray) Reset(nkArray);
}

void TJsonNode::AsObject() {
  if (Kind() != nkObject) Reset(nkObject);
}

void TJsonNode::AppendJson(std::string& out) const {
  if (IsScalar()) {
    out += Text();
    return;
  }
  bool object = Kind() == nkObject;
  out += object ? '{' : '[';
  for (int i = 0; i < Count(); ++i) {
    const TJsonNode* child = At(i);
    if (i > 0) out += ',';
    if (object) {
      AppendJsonStringEncoded(out, child->StoredName());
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
  const TJsonNode* parent = Parent();
  if (parent && parent->Kind() == nkObject) {
    AppendJsonStringEncoded(out, StoredName());
    out += ": ";
  }
  if (IsScalar()) {
    out += Text();
    return;
  }
  bool object = Kind() == nkObject;
  out += object ? '{' : '[';
  if (Count() == 0) {
    out += ' ';
  } else {
    out += '\n';
    std::string inner = indent + '\t';
    for (int i = 0; i < Count(); ++i) {
      if (i > 0) out += ",\n";
      At(i)->FormatTo(out, inner);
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
