// A streaming XML parser that hands out one token at a time (start tag, end tag, text, CDATA)
// from a file read in chunks, in memory bounded by the longest token. It accepts and reads
// exactly what the document parser (pugixml with the cache's options, UXmlDocCache) builds
// into a tree, so a streamed read and a read of the whole document give the same rows:
// - Comments, processing instructions, the XML declaration and the document type are skipped.
//   The character data between two tags is one text, which they may cut into pieces (texts and
//   CDATA sections). A text that is only white space is skipped, as white space between
//   elements is; in a text with any other piece, a piece that is only white space is handed out
//   as a text of its own, so the pieces joined read as the text was written:
//   "  <!-- -->John <![CDATA[Smith]]>  " is "  ", "John ", "Smith", "  ". A CDATA section is a
//   piece even when it holds only white space, or nothing.
// - Outside the first element nothing but white space, comments, instructions, the declaration,
//   the document type and further elements may stand: text or a CDATA section there is refused
//   at its first character. Further elements are read as the first (their end tags must match
//   too), or with SetOneRoot the first of them is refused, as the document cache does.
// - Texts and attribute values lose their CR (CR LF and CR are LF in texts; CR, LF and tab are
//   blanks in attribute values), and the five predefined entities and character references
//   are replaced; any other "&" stays as written (a reference to any other entity too: the
//   document type is never read). A value ends at a character reference to 0.
// - A malformed document raises with the parser's own description of the fault and its line
//   and column, as the document parse does.
// Nothing recurses per level of nesting: open elements are kept on a stack of their names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "readers/UXmlTextSource.h"

namespace quarlen {

class TXmlPullParser {
 public:
  enum TToken { tkNone, tkStart, tkEnd, tkText, tkCData };

  // Opens the file (its encoding detected) and positions before the first token.
  void Open(const std::string& fileName);
  // Reads `text`, the file's text read already (see TXmlTextSource::OpenText).
  void OpenText(const std::string& fileName, const std::string& text);
  // Back to the start of the file.
  void Rewind();
  // Reads the next token; false at the end of the document. Raises Exception "File "<name>"
  // is not valid XML: <fault> at line L, column C." for a malformed document.
  bool Next();

  TToken Token() const { return FToken; }
  // Depth of the element a start or end tag belongs to (the first element is at 1); of the
  // element holding a text.
  int Depth() const { return FToken == tkStart || FToken == tkEnd ? FDepthOfToken : static_cast<int>(FOpen.size()); }
  // The element's name (start and end tags), the text (texts and CDATA). Views stay valid
  // until the next Next, Rewind or Open.
  std::string_view Name() const { return FName; }

  std::string_view Text() const { return FText; }
  // For a text that is a piece of white space of a text with other pieces (above): whether it
  // comes before the text's first other piece, between two, or after the last. Such a text is
  // handed out with decoding off too, and the document parse drops it (UXmlDocCache puts it
  // back). spNone for every other token.
  enum TSpace { spNone, spBefore, spBetween, spAfter };
  TSpace SpaceKind() const { return FSpaceOut ? FSpaceKind : spNone; }
  // Where the piece it stands beside begins in the document's text (a text's first character, a
  // CDATA section's content): the piece after it, or for spAfter the piece before it.
  int64_t PieceOffset() const { return FPieceOffset; }
  // The attributes of a start tag, in document order.
  size_t AttributeCount() const { return FAttributes.size(); }
  std::string_view AttributeName(size_t index) const;
  std::string_view AttributeValue(size_t index) const;

  // With decoding off (the default is on), texts and CDATA are passed over without a token and
  // attribute values are left as written until DecodeAttributes: skipping content that is not
  // read costs only finding where it ends.
  void SetDecoding(bool on) { FDecoding = on; }
  // A second top-level element raises (XmlSecondRootFault, at its "<"): a document has one
  // root. Off by default: further elements are handed out as the first.
  void SetOneRoot(bool on) { FOneRoot = on; }
  bool Decoding() const { return FDecoding; }
  // Decodes the attribute values of the current start tag (once).
  void DecodeAttributes();
  // Character references to no character (a surrogate, past U+10FFFF) decoded so far: they
  // are written as the document parser writes them, bytes that are no UTF-8.
  int64_t InvalidReferences() const { return FInvalidReferences; }
  // References to entities other than the five predefined ones, left as written, decoded
  // since Open or Rewind: how many, and the first as written with its offset in the text.
  struct TUnexpanded {
    int64_t Count = 0;
    std::string First;
    int64_t FirstOffset = -1;
  };
  const TUnexpanded& Unexpanded() const { return FUnexpanded; }

  const TXmlTextSource& Source() const { return FSource; }
  TXmlTextSource& Source() { return FSource; }
  const std::string& FileName() const { return FSource.FileName(); }

 private:
  struct TNeedMore {};
  struct TAttribute {
    size_t Name, NameEnd, Value, ValueEnd;
  };
  enum TStep { stToken, stNothing, stEnd };

  void Reset();
  void Refill(size_t keepFrom);
  // Inlined into Next, the loop that runs it once per token and white space between them.
  [[gnu::always_inline]] inline TStep Step();
  TStep Tag(size_t at);
  TStep StartTag(size_t at);
  TStep EndTag(size_t at);
  TStep ProcessingInstruction(size_t at);
  TStep Exclamation(size_t at);
  size_t DoctypeGroup(size_t at);
  size_t DoctypeIgnore(size_t at);
  size_t DoctypePrimitive(size_t at);
  TStep Finish(size_t at);
  size_t ScanTo(size_t at, char c);
  [[noreturn]] void Fail(pugi::xml_parse_status status, size_t at);
  [[noreturn]] void FailTextOutsideRoot(size_t at);

  // The character at a position; the buffer ends in NUL, which before the end of the file only
  // asks for more text.
  char At(size_t at) const {
    const char c = FBuf[at];
    if (c == '\0' && !FEof) throw TNeedMore{};
    return c;
  }
  // The document parse replaces the document's last character by NUL and remembers it, so a
  // construct cut off there is judged by that character (which then counts as read).
  bool EndsWith(size_t at, char c) {
    const char here = At(at);
    if (here == c) return true;
    if (here != '\0' || FEndChar != c) return false;
    FEndCharTaken = true;
    return true;
  }
  // Rare steps, kept out of Step so that it stays small enough to be inlined where it runs.
  [[gnu::noinline]] TStep OutsideRoot(size_t at);
  // Keeps the white space of [from, to) for the piece that may follow.
  [[gnu::noinline]] void KeepSpace(size_t from, size_t to);
  [[gnu::noinline]] TStep SpaceFirst(TToken token, int64_t offset, TSpace kind);
  // Hands out the white space kept after the last piece of a text, before the tag that ends it.
  [[gnu::noinline]] TStep SpaceAfter();
  // Whether a "<" whose next character is at `at` begins a start or an end tag.
  inline bool BeginsTag(size_t at);
  // A piece of character data, [from, end), a text or a CDATA section: decoded in place when
  // decoding is on; the white space kept before it comes first.
  [[gnu::always_inline]] inline TStep Piece(TToken token, size_t from, size_t end);
  // A tag ends the text: white space kept since is no piece of it.
  void EndPieces() {
    FLastPiece = false;
    FSpace.clear();
  }

  TXmlTextSource FSource;
  std::string FBuf;      // text of [FBase, FBase + size) of the document; NUL after it
  int64_t FBase = 0;     // offset in the document's text of FBuf[0]
  size_t FPos = 0;       // next position to read
  bool FEof = false;     // FBuf holds the document's end (its last character made NUL)
  char FEndChar = 0;     // that character
  bool FDecoding = true;
  bool FOneRoot = false;
  bool FRootSeen = false;
  bool FFinished = false;
  bool FPendingEnd = false;  // an empty element's end tag comes next
  bool FEndCharTaken = false;  // markup took the document's last character
  bool FAfterText = false;     // a text ended at the "<" that comes next
  // Pieces of one text: whether one was met since the last tag and where the last began, the
  // white space met since that no piece holds, whether that white space is the token handed
  // out (and where it stands), and the piece that comes after it.
  bool FLastPiece = false;
  int64_t FLastPieceOffset = -1;
  std::string FSpace;
  bool FSpaceOut = false;
  TSpace FSpaceKind = spNone;
  TToken FPendingPiece = tkNone;
  std::string_view FPieceText;
  int64_t FPieceOffset = -1;

  // Names of the open elements, back to back, with where each starts.
  std::string FOpenNames;
  std::vector<size_t> FOpen;

  TToken FToken = tkNone;
  int FDepthOfToken = 0;
  std::string_view FName;
  std::string_view FText;
  std::vector<TAttribute> FAttributes;
  bool FAttributesDecoded = false;
  int64_t FInvalidReferences = 0;
  TUnexpanded FUnexpanded;
  std::string FEndName;  // the name of the end tag handed out, kept past the pop
};

}  // namespace quarlen
