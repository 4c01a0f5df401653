// Routines the XML reader and the RDF/XML loader share on top of the pugixml DOM: a filtered
// list of child elements, the XML text of a node, the search for a named child element, the
// leaf test, and a guess of the root element's name from the head of a file.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

// Text and CDATA nodes: the nodes whose value is character data.
inline bool IsXmlTextNode(pugi::xml_node node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The root element of a document node (its first child element); the node itself otherwise.
pugi::xml_node ElementOfNode(pugi::xml_node node);

// The direct child elements of a node whose name equals `name` exactly, in document order;
// all of them for "*". An empty name matches nothing. The document node stands for itself:
// its only child element is the root element.
class TSimpleDOMElementList {
 public:
  TSimpleDOMElementList() = default;
  TSimpleDOMElementList(pugi::xml_node node, std::string_view name) { Assign(node, name); }
  // Refills the list, reusing its storage.
  void Assign(pugi::xml_node node, std::string_view name);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // The empty node for an index out of range.
  pugi::xml_node Item(int index) const;

 private:
  std::vector<pugi::xml_node> FItems;
};

// XML text of a node: a text or CDATA node gives its value; an element gives its start tag
// with its attributes, the texts of its children and its end tag (<c/> gives <c></c>).
// Nothing is escaped. With `limit` above 0, attributes and children stop being added once
// their text has grown past the limit (whole items are cut, so the text may exceed it by one
// item); the end tag is always written. Works without recursion, so any depth is safe.
std::string XmlNodeToText(pugi::xml_node node, int limit);
// The same, appended to `out` (its storage is reused by callers on the record path).
void AppendXmlNodeText(std::string& out, pugi::xml_node node, int limit);

// The first child element named exactly `name`; the empty node when there is none.
pugi::xml_node FindChildElement(pugi::xml_node element, std::string_view name);
// True when the element has no child nodes, or exactly one child node that has none itself.
bool IsLeafElement(pugi::xml_node element);

// The root element's name guessed from the first 100 lines of the file without parsing it:
// the XML declaration, stylesheet instructions, comments and a document type (with an
// internal subset) are skipped. The name ends at XML white space, ">" or "/". Empty when
// the head is empty.
std::string DetectXmlRootName(const std::string& fileName);
// The same over a text already read.
std::string DetectXmlRootNameInText(std::string_view head);

}  // namespace quarlen
