// RDF/XML loader.
#include "readers/UXmlLoader.h"

#include <algorithm>
#include <cmath>

namespace quarlen {

namespace {

// The text of every text and CDATA node below `node`, in document order, but for white space
// before the first or after the last other piece of a text, which RDF/XML values leave out.
// Walks the tree through the nodes' own links instead of recursing, so a property nested a
// million levels deep is no threat to the stack.
void AppendText(const TXmlDocument& document, const pugi::xml_node& node, std::string& out) {
  pugi::xml_node child = node.first_child();
  while (child) {
    if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) && !document.IsEdgeSpace(child))
      out += child.value();
    else if (child.type() == pugi::node_element && child.first_child()) {
      child = child.first_child();
      continue;
    }
    // Next in document order: the next sibling, else that of the nearest ancestor below `node`.
    while (child && !child.next_sibling()) {
      child = child.parent();
      if (child == node) return;
    }
    if (child) child = child.next_sibling();
  }
}

}  // namespace

void TXmlLoader::LoadFirst() {
  FNodeIndex = 0;
  FTriplesAdded = 0;
  FNodes.clear();
  FDocument = TXmlDocCache::GetDocument(FileName);
  pugi::xml_node root = FDocument->document_element();
  for (pugi::xml_node child : root.children())
    if (child.type() == pugi::node_element) FNodes.push_back(child);
  ReadNamespaces();
  ReadNodes(WholeFile);
  EstimatedCount = FNodeIndex == 0 ? 0
                                   : static_cast<int64_t>(std::nearbyint(static_cast<double>(FTriplesAdded) *
                                                                         (static_cast<double>(FNodes.size()) /
                                                                          static_cast<double>(FNodeIndex))));
}

void TXmlLoader::LoadNext() {
  Table->Clear();
  ReadNodes(false);
}

void TXmlLoader::Restart() {
  FNodeIndex = 0;
  FTriplesAdded = 0;
  LoadNext();
}

void TXmlLoader::ReadNodes(bool whole) {
  TRdfBulkScope bulk(*Table);
  for (int read = 0; FNodeIndex < FNodes.size() && (whole || read < ChunkNodes); ++read)
    ParseNode(FNodes[FNodeIndex++]);
}

void TXmlLoader::ReadNamespaces() {
  for (pugi::xml_attribute attribute : FDocument->document_element().attributes()) {
    std::string name = attribute.name();
    if (size_t at = name.find("xmlns:"); at != std::string::npos) name.erase(at, 6);
    Prefixes->SetValue(name, attribute.value());
  }
}

void TXmlLoader::ParseNode(const pugi::xml_node& node) {
  if (!node.first_attribute()) return;
  pugi::xml_attribute id = node.attribute("rdf:about");
  if (!id) id = node.attribute("rdf:ID");
  if (!id) id = node.first_attribute();
  const std::string subject = id.value();
  // Property name -> joined values, in order of first appearance.
  std::vector<std::pair<std::string, std::string>> properties;
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string name = child.name();
    std::string value;
    AppendText(*FDocument, child, value);
    if (value.empty() && child.first_attribute()) value = child.first_attribute().value();
    auto it = std::find_if(properties.begin(), properties.end(), [&](const auto& p) { return p.first == name; });
    if (it == properties.end())
      properties.emplace_back(std::move(name), std::move(value));
    else
      it->second += "," + value;
  }
  for (const auto& [name, value] : properties) {
    if (name == "rdf:type") AddClassType(value);
    std::string predicate;
    ExpandPrefixedName(predicate, name);
    AddTriple(subject, predicate, value, "", "");
    ++FTriplesAdded;
  }
}

}  // namespace quarlen
