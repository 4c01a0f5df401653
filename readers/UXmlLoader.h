// RDF/XML loader: every element child of the root is one resource node; its rdf:about (else
// rdf:ID, else first attribute) is the subject and each element child is one property, named
// by its qualified name with the root's namespace prefix expanded. Repeated properties of one
// node join their values with ",". Chunks of 200 resource nodes; the document comes from the
// XML document cache, and a document that cannot be parsed is an error.
#pragma once

#include <string>
#include <vector>

#include "readers/URdfLoader.h"
#include "readers/UXmlDocCache.h"

namespace quarlen {

class TXmlLoader : public TRdfLoader {
 public:
  static constexpr int ChunkNodes = 200;

  explicit TXmlLoader(std::string fileName) : TRdfLoader(std::move(fileName)) {}
  void LoadFirst() override;
  bool HasMore() override { return FNodeIndex < FNodes.size(); }
  void LoadNext() override;
  void Restart() override;

 private:
  void ReadNamespaces();
  void ParseNode(const pugi::xml_node& node);
  void ReadNodes(bool whole);

  TXmlDocumentPtr FDocument;
  std::vector<pugi::xml_node> FNodes;  // the resource nodes: element children of the root
  size_t FNodeIndex = 0;
  int64_t FTriplesAdded = 0;
};

}  // namespace quarlen
