// Parsed XML documents shared through one process-wide cache.
#include "readers/UXmlDocCache.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "readers/UXmlPullParser.h"
#include "readers/UXmlTextSource.h"
#include "readers/UXmlUtil.h"

namespace quarlen {

namespace {

struct TEntry {
  std::string FileName;
  TFileIdentity Identity;  // of the file parsed, taken from the open file
  TXmlDocumentPtr Document;
};

// Oldest first; small enough that a linear search costs nothing next to a parse.
std::vector<TEntry>& Entries() {
  static std::vector<TEntry> entries;
  return entries;
}

// The wizard's pages parse on a helper thread; a parse itself runs outside the lock.
std::mutex& CacheLock() {
  static std::mutex lock;
  return lock;
}

TFileIdentity IdentityOf(const std::string& fileName) {
  TFileIdentity identity;
  if (!TFileIdentity::Of(fileName, identity)) throw Exception(NoFileText(fileName));
  return identity;
}

// The second element among the document's top-level nodes, at whose "<" the document breaks.
pugi::xml_node SecondRootElement(const pugi::xml_document& document) {
  bool first = true;
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    if (!first) return node;
    first = false;
  }
  return {};
}

// A piece of white space of a text, found by the streaming parser, and where the piece beside
// it begins: the piece after it, or the piece before it for the white space after the last.
struct TSpacePiece {
  int64_t PieceOffset;
  TXmlPullParser::TSpace Kind;
  std::string Text;
};

// Gives the document the pieces of white space of texts that its parse dropped: each goes
// before (or after) the text or CDATA node that begins where the streaming parser saw the
// piece beside it begin (a node's offset is where its value begins; the nodes put in have
// none). Both run in document order, and white space before a piece comes before white space
// after it.
void InsertSpaces(TXmlDocument& document, const std::vector<TSpacePiece>& spaces) {
  size_t next = 0;
  pugi::xml_node node = document.first_child();
  while (node && next < spaces.size()) {
    if (IsXmlTextNode(node)) {
      const int64_t offset = static_cast<int64_t>(node.offset_debug());
      while (next < spaces.size() && spaces[next].PieceOffset < offset) ++next;
      for (const bool after : {false, true}) {
        if (next == spaces.size() || spaces[next].PieceOffset != offset ||
            (spaces[next].Kind == TXmlPullParser::spAfter) != after)
          continue;
        const TSpacePiece& space = spaces[next++];
        pugi::xml_node added = after ? node.parent().insert_child_after(pugi::node_pcdata, node)
                                     : node.parent().insert_child_before(pugi::node_pcdata, node);
        added.set_value(space.Text.c_str());
        if (space.Kind != TXmlPullParser::spBetween) document.AddEdgeSpace(added);
      }
    }
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
}

}  // namespace

unsigned TXmlDocCache::ParseOptions() {
  // parse_default: CDATA sections, the predefined entities and character references, line
  // ends normalised, attribute white space converted. No parse_ws_pcdata, parse_comments,
  // parse_pi or parse_doctype.
  return pugi::parse_default;
}

namespace {

// Reads the text as a stream does, which raises the fault a streamed read raises, and gives the
// pieces of white space of texts that the document parse drops.
void ReadAsStream(const std::string& fileName, const std::string& text, std::vector<TSpacePiece>* spaces) {
  TXmlPullParser parser;
  parser.OpenText(fileName, text);
  parser.SetOneRoot(true);
  parser.SetDecoding(false);
  while (parser.Next())
    if (spaces && parser.SpaceKind() != TXmlPullParser::spNone)
      spaces->push_back({parser.PieceOffset(), parser.SpaceKind(), std::string(parser.Text())});
}

// Whether the stream has nothing to add to the document parse: the head before the root
// element (read as a stream, which raises a fault there) holds no text, the root element holds
// no comment, instruction or CDATA section (so every text is one piece: the parse keeps it
// whole, or drops it when it is only white space, as the stream does), and the text ends
// with the root element's end tag (so nothing follows it: anything else after the root would
// be refused by the parse or seen as a second root).
bool StreamAddsNothing(const std::string& fileName, const std::string& text) {
  TXmlPullParser parser;
  parser.OpenText(fileName, text);
  parser.SetDecoding(false);
  std::string root;
  while (parser.Next()) {
    if (parser.Token() == TXmlPullParser::tkStart) {
      root = parser.Name();
      break;
    }
  }
  if (root.empty()) return false;
  // From the first "<" and the name (at or before the root element's start tag: the head may
  // hold the same text in a comment).
  const size_t rootStart = text.find("<" + root);
  if (rootStart == std::string::npos) return false;
  // Every "<" of the root element's text begins a tag there, and none may begin "<!" or "<?".
  for (size_t at = text.find('<', rootStart); at != std::string::npos; at = text.find('<', at + 1))
    if (at + 1 < text.size() && (text[at + 1] == '!' || text[at + 1] == '?')) return false;
  size_t end = text.size();
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (end > 0 && isSpace(text[end - 1])) --end;
  if (end == 0 || text[--end] != '>') return false;
  while (end > 0 && isSpace(text[end - 1])) --end;
  const std::string endTag = "</" + root;
  return end >= endTag.size() && text.compare(end - endTag.size(), endTag.size(), endTag) == 0;
}

}  // namespace

TXmlDocumentPtr ParseXmlFile(const std::string& fileName, TFileIdentity* identity) {
  // The document is parsed in place from its decoded text, which therefore lives as long.
  struct THeld {
    std::string Text;
    TXmlDocument Document;
  };
  auto held = std::make_shared<THeld>();
  TXmlTextSource source;
  source.Open(fileName);
  if (identity && !source.Identity(*identity)) throw Exception("Can not read file: " + fileName);
  while (source.Read(held->Text)) {
  }
  // A document is refused as a streamed read refuses it (a second root element and text
  // outside the root element too, and the first fault in document order), and the pieces of
  // white space of texts are kept: the stream reads the text first, unless quick checks show
  // that it would find no fault the parse does not find and no such white space.
  std::vector<TSpacePiece> spaces;
  const bool quick = StreamAddsNothing(fileName, held->Text);
  if (!quick) ReadAsStream(fileName, held->Text, &spaces);
  pugi::xml_parse_result result = held->Document.load_buffer_inplace(held->Text.data(), held->Text.size(),
                                                                     TXmlDocCache::ParseOptions(), pugi::encoding_utf8);
  pugi::xml_node second = SecondRootElement(held->Document);
  if (quick && (!result || second)) {
    // The stream's fault comes first; the text parsed in place is gone, so it is read again
    // from the file read already, not from whatever the name gives now.
    std::string again;
    source.Rewind();
    while (source.Read(again)) {
    }
    ReadAsStream(fileName, again, nullptr);
  }
  if (second) ThrowXmlFault(source, XmlSecondRootFault, static_cast<int64_t>(second.offset_debug()) - 1);
  if (!result) ThrowXmlFault(source, result.description(), static_cast<int64_t>(result.offset));
  if (!spaces.empty()) InsertSpaces(held->Document, spaces);
  return TXmlDocumentPtr(held, &held->Document);
}

TXmlDocumentPtr TXmlDocCache::GetDocument(const std::string& fileName) {
  auto& entries = Entries();
  // The cached document stands while the name gives the very file it was parsed from, as it
  // was then.
  TFileIdentity identity = IdentityOf(fileName);
  auto find = [&] {
    return std::find_if(entries.begin(), entries.end(), [&](const TEntry& e) { return e.FileName == fileName; });
  };
  {
    std::lock_guard<std::mutex> locked(CacheLock());
    auto found = find();
    if (found != entries.end() && found->Identity == identity) return found->Document;
  }
  TXmlDocumentPtr document;
  try {
    document = ParseXmlFile(fileName, &identity);
  } catch (...) {
    // Changed on disk and no longer parses: the file's entry goes.
    std::lock_guard<std::mutex> locked(CacheLock());
    auto found = find();
    if (found != entries.end()) entries.erase(found);
    throw;
  }
  std::lock_guard<std::mutex> locked(CacheLock());
  auto found = find();
  if (found != entries.end()) {
    // Changed on disk: replaced in place.
    found->Document = document;
    found->Identity = identity;
    return document;
  }
  if (static_cast<int>(entries.size()) >= MaxDocuments) entries.erase(entries.begin());
  entries.push_back({fileName, identity, document});
  return document;
}

void TXmlDocCache::Clear() {
  std::lock_guard<std::mutex> locked(CacheLock());
  Entries().clear();
}

int TXmlDocCache::Count() {
  std::lock_guard<std::mutex> locked(CacheLock());
  return static_cast<int>(Entries().size());
}

bool TXmlDocCache::Holds(const std::string& fileName) {
  std::lock_guard<std::mutex> locked(CacheLock());
  for (const TEntry& e : Entries())
    if (e.FileName == fileName) return true;
  return false;
}

}  // namespace quarlen
