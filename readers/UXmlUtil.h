// Routines the XML reader and the RDF/XML loader share over a document's nodes: a filtered
// list of child elements, the XML text of a node, the search for a named child element, the
// leaf test, and a guess of the root element's name from the head of a file.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

// The routines below serve pugixml's nodes and the streamed reader's record trees alike
// (UXmlLiteTree): any node type with type(), name(), value(), first_child(), next_sibling()
// and first_attribute().

// Text and CDATA nodes: the nodes whose value is character data.
template <class TNode>
bool IsXmlTextNode(TNode node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The root element of a document node (its first child element); the node itself otherwise.
template <class TNode>
TNode ElementOfNode(TNode node) {
  if (node.type() != pugi::node_document) return node;
  for (TNode child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) return child;
  return TNode();
}

// The direct child elements of a node whose name equals `name` exactly, in document order;
// all of them for "*". An empty name matches nothing. The document node stands for itself:
// its only child element is the root element.
template <class TNode>
class TXmlElementList {
 public:
  TXmlElementList() = default;
  TXmlElementList(TNode node, std::string_view name) { Assign(node, name); }
  // Refills the list, reusing its storage.
  void Assign(TNode node, std::string_view name) {
    FItems.clear();
    if (name.empty()) return;
    const bool all = name == "*";
    for (TNode child = node.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element && (all || name == child.name())) FItems.push_back(child);
  }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // The empty node for an index out of range.
  TNode Item(int index) const { return index < 0 || index >= Count() ? TNode() : FItems[static_cast<size_t>(index)]; }

 private:
  std::vector<TNode> FItems;
};
using TSimpleDOMElementList = TXmlElementList<pugi::xml_node>;

// XML text of a node: a text or CDATA node gives its value; an element gives its start tag
// with its attributes, the texts of its children and its end tag (<c/> gives <c></c>).
// Nothing is escaped. With `limit` above 0, attributes and children stop being added once
// their text has grown past the limit (whole items are cut, so the text may exceed it by one
// item); the end tag is always written. Works without recursion, so any depth is safe. The
// second form appends to `out` (its storage is reused by callers on the record path).
template <class TNode>
void AppendXmlNodeText(std::string& out, TNode node, int limit);
template <class TNode>
std::string XmlNodeToText(TNode node, int limit) {
  std::string text;
  AppendXmlNodeText(text, node, limit);
  return text;
}

// The first child element named exactly `name`; the empty node when there is none.
template <class TNode>
TNode FindChildElement(TNode element, std::string_view name) {
  for (TNode child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && name == child.name()) return child;
  return TNode();
}

// True when the element has no child nodes, exactly one child node that has none itself and
// no attributes either (a text, or an empty element), or only character data: a comment, an
// instruction or a CDATA section inside a text leaves it in pieces (texts and CDATA nodes side
// by side), which together are the element's text. A lone empty child with attributes holds
// values of its own (<order><flag on="1"/></order>), so its parent is no leaf and the child is
// read as it is beside other children.
template <class TNode>
bool IsLeafElement(TNode element) {
  TNode first = element.first_child();
  if (!first) return true;
  if (!first.next_sibling()) return !first.first_child() && !first.first_attribute();
  for (TNode child = first; child; child = child.next_sibling())
    if (!IsXmlTextNode(child)) return false;
  return true;
}

// ---- AppendXmlNodeText ------------------------------------------------------------------

namespace xml_text {

// Writes the start tag of an element, its attributes cut by the limit.
template <class TNode>
void AppendStartTag(std::string& out, TNode element, int limit) {
  out += '<';
  out += element.name();
  const size_t attributesStart = out.size();
  for (auto a = element.first_attribute(); a; a = a.next_attribute()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    out += a.value();
    out += '"';
    if (limit > 0 && out.size() - attributesStart > static_cast<size_t>(limit)) break;
  }
  out += '>';
}

template <class TNode>
void AppendEndTag(std::string& out, TNode element) {
  out += "</";
  out += element.name();
  out += '>';
}

}  // namespace xml_text

template <class TNode>
void AppendXmlNodeText(std::string& out, TNode node, int limit) {
  if (!node) return;
  if (IsXmlTextNode(node)) {
    out += node.value();
    return;
  }
  // Depth-first walk with an explicit stack of the positions where each open element's
  // children text began, so the limit can be checked after each child.
  struct TOpen {
    TNode Element;
    size_t ChildrenStart;
  };
  std::vector<TOpen> open;
  TNode current = node;
  while (true) {
    // Enter `current`.
    bool descended = false;
    if (IsXmlTextNode(current)) {
      out += current.value();
    } else if (current.type() != pugi::node_null) {
      xml_text::AppendStartTag(out, current, limit);
      open.push_back({current, out.size()});
      if (TNode child = current.first_child()) {
        current = child;
        descended = true;
      }
    }
    if (descended) continue;
    // Leave elements until one has a next child to visit.
    while (true) {
      // `current` is done; if it was an element, it is on top of the stack.
      if (!open.empty() && open.back().Element == current) {
        xml_text::AppendEndTag(out, current);
        open.pop_back();
      }
      if (open.empty()) return;
      TOpen& parent = open.back();
      const bool full = limit > 0 && out.size() - parent.ChildrenStart > static_cast<size_t>(limit);
      TNode next = full ? TNode() : current.next_sibling();
      if (next) {
        current = next;
        break;
      }
      current = parent.Element;
    }
  }
}

// The root element's name guessed from the first 100 lines of the file (within its first MiB,
// read in the encoding the file declares) without parsing it:
// the XML declaration, stylesheet instructions, comments and a document type (with an
// internal subset) are skipped. The name ends at XML white space, ">" or "/". Empty when
// the head is empty.
std::string DetectXmlRootName(const std::string& fileName);
// The same over a text already read.
std::string DetectXmlRootNameInText(std::string_view head);

}  // namespace quarlen
