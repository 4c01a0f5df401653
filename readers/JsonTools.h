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
#include <unordered_map>
#include <vector>

#include "app/UExceptions.h"

namespace quarlen {

enum TJsonNodeKind { nkObject, nkArray, nkBool, nkNull, nkNumber, nkString };

// Every error of the parser and of the node operations.
class EJsonException : public Exception {
 public:
  using Exception::Exception;
  EJsonException(const std::string& message, int64_t line) : Exception(message), Line(line) {}
  // The line of the parsed text (1-based) where parsing stopped; 0 when not known.
  int64_t Line = 0;
};

// The unit's messages.
inline constexpr const char* SJsonNodeNotCollection = "Node is not a container";
inline constexpr const char* SJsonRootNodeKind = "Root node must be an array or object";
inline constexpr const char* SJsonIndexOutOfBounds = "Index out of bounds";
inline constexpr const char* SJsonParsingError = "Error while parsing text";
// Containers deeper than JsonMaxDepth: the parser stops there rather than recurse further.
inline constexpr const char* SJsonNestingError = "Error while parsing text: nesting deeper than 1000 levels";
inline constexpr int JsonMaxDepth = 1000;

class TJsonNode {
 public:
  // An object root without children.
  TJsonNode();
  ~TJsonNode();
  TJsonNode(const TJsonNode&) = delete;
  TJsonNode& operator=(const TJsonNode&) = delete;

  // Clears the node and parses the text into it. A root takes only an object or an array and
  // nothing after it; a node with a parent also takes a single scalar. Any error leaves the
  // node empty and raises EJsonException. Nodes of an earlier tree are recycled: references to
  // anything but this node are invalid afterwards.
  void Parse(std::string_view text);

  TJsonNodeKind Kind() const { return FKind; }
  TJsonNode* Parent() const { return FParent; }
  int Count() const { return static_cast<int>(FChildren.size()); }
  int Depth() const { return FDepth; }
  bool IsContainer() const { return FKind == nkObject || FKind == nkArray; }
  bool IsScalar() const { return !IsContainer(); }

  // The index in decimal inside an array; "0" for a node without parent; else the member name.
  std::string Name() const;
  // The decoded member name as stored ("" for array elements and roots): no copy.
  const std::string& StoredName() const { return FName; }
  // Compact JSON text of a container; the source text of a scalar.
  std::string Value() const;
  // The source text of a scalar as stored ("" for containers): no copy.
  const std::string& Text() const { return FText; }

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
  const TJsonNode* At(int index) const { return FChildren[static_cast<size_t>(index)]; }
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
  // A scalar taking a child becomes an empty array (empty name) or an empty object.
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

  TJsonNode* RootNode();
  TJsonNode* NewChild(TJsonNode* root);
  TJsonNode* FindMember(std::string_view name) const;
  void IndexMember(TJsonNode* child);
  void Recycle(TJsonNode* root);
  void Reset(TJsonNodeKind kind);
  void FormatTo(std::string& out, const std::string& indent) const;
  [[noreturn]] void Error(const char* message = nullptr);

  int FDepth = 0;
  TJsonNode* FParent = nullptr;
  std::string FName;
  TJsonNodeKind FKind = nkObject;
  std::string FText;
  std::vector<TJsonNode*> FChildren;  // owned
  int FPos = 0;                       // position among the parent's children
  // Members by name, made once an object grows large, so repeated names stay cheap to find.
  std::unique_ptr<std::unordered_map<std::string_view, TJsonNode*>> FMemberIndex;
  // At a root: nodes of earlier trees kept for reuse, so parsing one object after another
  // allocates nothing once the shapes repeat. Never more than the largest tree held.
  std::unique_ptr<std::vector<TJsonNode*>> FSpare;
};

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
