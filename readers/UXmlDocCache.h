// The process-wide cache of parsed XML documents, shared by every reader of a file (the XML
// reader and the RDF/XML loader). A document is parsed once per version of its file and held
// by shared ownership, so a reader keeps its document alive even after the cache let it go.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <unordered_set>

#include "engine/USampledFile.h"

namespace quarlen {

// A parsed document, and which of its text nodes are white space that stands before the first
// or after the last other piece of a text (see the cache's options below).
class TXmlDocument : public pugi::xml_document {
 public:
  bool IsEdgeSpace(const pugi::xml_node& node) const {
    return !FEdgeSpaces.empty() && FEdgeSpaces.count(node.internal_object()) > 0;
  }
  void AddEdgeSpace(const pugi::xml_node& node) { FEdgeSpaces.insert(node.internal_object()); }

 private:
  std::unordered_set<const pugi::xml_node_struct*> FEdgeSpaces;
};

using TXmlDocumentPtr = std::shared_ptr<const TXmlDocument>;

// Keyed by the file name exactly as passed; an entry holds while the name gives the file it was
// parsed from (its device and number, as the parse's open file told them), its modification
// time (full resolution) and size unchanged, and is parsed again in place otherwise. At most
// MaxDocuments are held; the oldest goes first.
//
// Every parse uses the same options, so a file's columns never change because it was
// re-read: comments and processing instructions are left out, character data that is only
// white space is dropped, but for the pieces of white space of a text (the character data
// between two tags) that holds other pieces too (texts and CDATA sections that comments or
// instructions cut apart): those are kept as text nodes where they stand, so the text reads as
// it was written. Those before the first other piece or after the last are the document's edge
// spaces (TXmlDocument::IsEdgeSpace). The document type is skipped without being read. No DTD,
// external entity or other file is ever loaded, and entities other than the five predefined ones and character
// references are left as written (never expanded). The file's text is read as UXmlTextSource
// decodes it (bytes the encoding does not define as U+FFFD), as the streamed reader reads it,
// and the streaming parser (UXmlPullParser) reads that text before it is parsed (only its head
// when the root element holds no comment, instruction or CDATA section and the text ends with
// its end tag), so a malformed document is refused as a streamed read refuses it, and it gives
// the pieces of white space that the parse drops: both read the same document.
class TXmlDocCache {
 public:
  static constexpr int MaxDocuments = 21;

  // The cached document while the file is unchanged, else a freshly parsed one. A parse
  // error raises Exception with the parser's message, line and column (a second root element
  // and text outside the root element are faults too); a failed re-parse drops the file's
  // entry.
  static TXmlDocumentPtr GetDocument(const std::string& fileName);
  static void Clear();
  static int Count();
  static bool Holds(const std::string& fileName);
  // The pugixml options of every parse.
  static unsigned ParseOptions();
};

// Parses a file with the cache's options, without caching it (raises as GetDocument); with
// `identity`, gives the identity of the file it read.
TXmlDocumentPtr ParseXmlFile(const std::string& fileName, TFileIdentity* identity = nullptr);

}  // namespace quarlen
