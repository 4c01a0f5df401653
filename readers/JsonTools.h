// The JSON parser: a text becomes a tree of TJsonNode objects that keeps every scalar's source
// text (numbers are never converted, strings keep their quotes and escapes until read), with
// navigation by name and path, compact and formatted rendering, and string escaping.
//
// The grammar is strict in most respects (no comments, single quotes or bare words) but takes
// a comma before a closing bracket or brace, repeated member names (the first position, the
// last value), leading zeros in numbers, raw tabs inside strings and the escape \v. The root of
// a parsed text must be an object or an array. Texts are UTF-8 bytes; a byte 0 ends the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UExceptions.h"

namespace quarlen {

enum TJsonNodeKind { nkObject, nkArray, nkBool, nkNull, nkNumber, nkString };

// Every error of the parser and of the node operations.
class EJsonException : public Exception {
 public:
  using Exception::Exception;
  EJsonException(const std::string& message, int64_t line, int64_t column = 0)
      : Exception(message), Line(line), Column(column) {}
  // The line of the parsed text (1-based) where parsing stopped; 0 when not known.
  int64_t Line = 0;
  // The place in that line (1-based), counted in bytes of the UTF-8 text: a very long line
  // is reused by the parser as it goes, so its characters can not be counted afterwards.
  int64_t Column = 0;
  // Parsing ran out of text with a container still open: the text was cut short.
  bool AtEnd = false;
  // The root was whole and more than white space followed it, such as a second document.
  bool AfterRoot = false;
  // (An error raised again at another place is a copy with its Line and Column changed, so
  // that what it tells of the text stays.)
};

// The unit's messages.
inline constexpr const char* SJsonNodeNotCollection = "Node is not a container";
inline constexpr const char* SJsonRootNodeKind = "Root node must be an array or object";
inline constexpr const char* SJsonIndexOutOfBounds = "Index out of bounds";
inline constexpr const char* SJsonParsingError = "Error while parsing text";
// Containers deeper than JsonMaxDepth: the parser stops there rather than recurse further.
inline constexpr const char* SJsonNestingError = "Error while parsing text: nesting deeper than 1000 levels";
inline constexpr int JsonMaxDepth = 1000;

struct TJsonTree;
class TJsonParser;

// A node is three words: the parent (at a root, the tree it owns), the text of a scalar or the
// children of a container, and a length and a packed kind and name. The children of a parsed
// container lie side by side in the tree's node blocks, scalar texts are views into the parsed
// text, and member names are kept once per tree, so a document takes little more than its text.
class TJsonNode {
 public:
  // An object root without children.
  TJsonNode() = default;
  ~TJsonNode();
  TJsonNode(const TJsonNode&) = delete;
  TJsonNode& operator=(const TJsonNode&) = delete;

  // Clears the node and parses the text into it. A root takes only an object or an array and
  // nothing after it; a node with a parent also takes a single scalar. Any error leaves the
  // node empty and raises EJsonException. The text is copied; nodes of an earlier tree are
  // reused, so references to anything but this node are invalid afterwards.
  void Parse(std::string_view text);
  // The same for a root, taking the text over instead of copying it and using it up: scalar
  // texts move to its front as they are read and the rest goes back to the system, so a whole
  // document is not held twice. Whatever the outcome, `text` is gone afterwards.
  void ParseOwned(std::string&& text);
  // Parses the object or array that `text` opens (after white space) into this root and
  // gives the length of text it took; what follows is not read. The text is not copied, so it
  // must outlive the tree's use, and it must hold no byte 0. Raises as Parse does.
  size_t ParseFirst(std::string_view text);

  // Of a root, the last text parsed into it: the escapes of half a surrogate pair without
  // its other half (which read as U+FFFD), and the line of the first (from 1; 0 for none).
  int64_t LoneSurrogates() const;
  int64_t FirstLoneSurrogateLine() const;
  // The first of them as written, such as \ud800 ("" for none).
  std::string_view FirstLoneSurrogate() const;

  TJsonNodeKind Kind() const { return static_cast<TJsonNodeKind>(FNameKind & KindMask); }
  TJsonNode* Parent() const { return (FUp & RootTag) ? nullptr : reinterpret_cast<TJsonNode*>(FUp); }
  int Count() const { return IsContainer() ? static_cast<int>(FSize) : 0; }
  int Depth() const;
  bool IsContainer() const { return Kind() == nkObject || Kind() == nkArray; }
  bool IsScalar() const { return !IsContainer(); }

  // The index in decimal inside an array; "0" for a node without parent; else the member name.
  std::string Name() const;
  // The decoded member name as stored ("" for array elements and roots): no copy.
  const std::string& StoredName() const;
  // Compact JSON text of a container; the source text of a scalar.
  std::string Value() const;
  // The source text of a scalar as stored ("" for containers): no copy.
  std::string_view Text() const {
    if (IsContainer()) return {};
    if (FNameKind & InlineFlag) {
      const char* bytes = reinterpret_cast<const char*>(&FData);
      return {bytes, static_cast<unsigned char>(bytes[InlineMax])};
    }
    return {static_cast<const char*>(FData), FSize};
  }

  // The decoded text of a string node. Any other kind is turned into an empty string node
  // (children freed, text a pair of quotes) and gives "". A root raises SJsonRootNodeKind.
  std::string AsString();
  // Read-only form for shared trees: a string node's decoded text appended to `out`; any
  // other node appends its Value.
  void AppendDecodedText(std::string& out) const;

  // Raises SJsonNodeNotCollection on a scalar, SJsonIndexOutOfBounds outside 0..Count-1.
  TJsonNode* Child(int index);
  const TJsonNode* Child(int index) const;
  // Faster child access without checks (0 <= index < Count).
  const TJsonNode* At(int index) const {
    if (FNameKind & AddedFlag) return (*static_cast<const std::vector<TJsonNode*>*>(FData))[static_cast<size_t>(index)];
    return static_cast<const TJsonNode*>(FData) + index;
  }
  // In an array the name is a decimal index; in an object the first member of exactly that
  // name; none on a scalar or a node without children.
  TJsonNode* ChildByName(std::string_view name);
  const TJsonNode* ChildByName(std::string_view name) const;
  // A path of names separated by "/", each resolved with ChildByName; a leading "/" starts at
  // the topmost parent ("/" alone is that node); a trailing "/" adds nothing.
  TJsonNode* Find(std::string_view path);
  const TJsonNode* Find(std::string_view path) const;
  const TJsonNode* Root() const;

  // Adds (or, in an object, reuses the member of the same name) a child of that kind: null
  // gets "null", bool, number and string the given text, containers no text and no children.
  // A scalar taking a child becomes an empty array (empty name) or an empty object. Nodes
  // added stay where they are while more are added.
  TJsonNode* Add(TJsonNodeKind kind, std::string_view name = {}, std::string_view value = {});
  void Clear();
  void AsArray();
  void AsObject();

  std::string ToJson() const;
  // Formatted text: one member per line, nested lines indented by tabs.
  std::string ToString() const { return FormatJson(""); }
  std::string FormatJson(const std::string& indent) const;
  void AppendJson(std::string& out) const;

 private:
  friend class TJsonParser;
  friend struct TJsonTree;

  static constexpr uintptr_t RootTag = 1;
  static constexpr uint32_t KindMask = 7;
  // The children are a list of pointers (std::vector<TJsonNode*> held by the tree) rather
  // than nodes side by side: set on containers that took children through Add.
  static constexpr uint32_t AddedFlag = 8;
  // A short scalar text is kept in the node itself, in the bytes of FData and FSize, with its
  // length in the last of them.
  static constexpr uint32_t InlineFlag = 16;
  static constexpr size_t InlineMax = sizeof(void*) + sizeof(uint32_t) - 1;
  static constexpr int NameShift = 5;

  TJsonNode(uintptr_t up, const void* data, uint32_t size, uint32_t nameKind)
      : FUp(up), FData(data), FSize(size), FNameKind(nameKind) {}

  TJsonTree* Tree() const;
  TJsonTree& OwnTree();
  uint32_t NameIndex() const { return FNameKind >> NameShift; }
  void SetKind(TJsonNodeKind kind) { FNameKind = (FNameKind & ~(KindMask | AddedFlag | InlineFlag)) | kind; }
  void SetText(std::string_view text);
  TJsonNode* FindMember(std::string_view name) const;
  void Reset(TJsonNodeKind kind);
  void ParseIn(std::string_view text, std::string* owned);
  // What the parser reads, into this node; with `whole`, nothing may follow it.
  void ParseWith(TJsonParser& parser, bool root, bool whole);
  void FormatTo(std::string& out, const std::string& indent) const;
  [[noreturn]] void Error(const char* message = nullptr);

  uintptr_t FUp = 0;             // the parent; at a root the tree it owns, tagged with RootTag
  const void* FData = nullptr;   // a scalar's text; a container's children (next to FSize)
  uint32_t FSize = 0;            // the text's length; the number of children
  uint32_t FNameKind = nkObject; // the kind, the flags and the name's index in the tree
};

// Where the records of a document lie: an array reached from the root by a path of member
// names (an array's elements by their decimal index), each name matched as ChildByName
// matches it, a repeated member by its last value, as the tree holds it.
struct TJsonArraySpan {
  bool Found = false;       // the path ends at an array
  size_t Start = 0;         // the offset just past its "["
  int64_t Count = 0;        // its elements
  bool AllObjects = false;  // it has elements and every one is an object
  size_t End = 0;           // where the text ends for the parser: its size, or its first byte 0
  int64_t LoneSurrogates = 0;          // as TJsonNode::LoneSurrogates, over the whole text
  int64_t FirstLoneSurrogateLine = 0;
  std::string FirstLoneSurrogate;
};
// Reads the whole text with the grammar of TJsonNode::Parse on a root, without building a
// tree, and raises exactly the EJsonException (message, line and column) that Parse would raise.
TJsonArraySpan ScanJsonArray(std::string_view text, const std::vector<std::string>& path);

// "" -> a pair of double quotes; otherwise the text in quotes with \b \t \n \f \r, \u00XX for
// the other bytes below 32 (byte 11 too), \" and \\; every other byte is copied.
std::string JsonStringEncode(std::string_view text);
void AppendJsonStringEncoded(std::string& out, std::string_view text);
// A quoted token as written -> its text. \uXXXX gives UTF-8 (a surrogate pair one 4-byte
// character, a lone surrogate U+FFFD); any other escaped byte gives itself. "" when the token
// does not start with a quote, meets a byte 0, or holds \u without four hexadecimal digits.
std::string JsonStringDecode(std::string_view token);
// The same, appended to `out`; false (and `out` as it was) for a token that decodes to "".
bool AppendJsonStringDecoded(std::string& out, std::string_view token);

}  // namespace quarlen
