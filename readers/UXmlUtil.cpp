// XML DOM helpers shared by the XML reader and the RDF/XML loader.
#include "readers/UXmlUtil.h"

#include "app/URtl.h"
#include "text/UEncoding.h"
#include "text/UStrUtils.h"
#include "text/UTextFile.h"

namespace quarlen {

pugi::xml_node ElementOfNode(pugi::xml_node node) {
  if (node.type() != pugi::node_document) return node;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) return child;
  return {};
}

void TSimpleDOMElementList::Assign(pugi::xml_node node, std::string_view name) {
  FItems.clear();
  if (name.empty()) return;
  const bool all = name == "*";
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && (all || name == child.name())) FItems.push_back(child);
}

pugi::xml_node TSimpleDOMElementList::Item(int index) const {
  if (index < 0 || index >= Count()) return {};
  return FItems[static_cast<size_t>(index)];
}

std::string XmlNodeToText(pugi::xml_node node, int limit) {
  std::string text;
  AppendXmlNodeText(text, node, limit);
  return text;
}

namespace {

// Writes the start tag of an element, its attributes cut by the limit.
void AppendStartTag(std::string& out, pugi::xml_node element, int limit) {
  out += '<';
  out += element.name();
  const size_t attributesStart = out.size();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    out += a.value();
    out += '"';
    if (limit > 0 && out.size() - attributesStart > static_cast<size_t>(limit)) break;
  }
  out += '>';
}

void AppendEndTag(std::string& out, pugi::xml_node element) {
  out += "</";
  out += element.name();
  out += '>';
}

bool IsElementLike(pugi::xml_node node) { return !IsXmlTextNode(node) && node.type() != pugi::node_null; }

}  // namespace

void AppendXmlNodeText(std::string& out, pugi::xml_node node, int limit) {
  if (!node) return;
  if (IsXmlTextNode(node)) {
    out += node.value();
    return;
  }
  // Depth-first walk with an explicit stack of the positions where each open element's
  // children text began, so the limit can be checked after each child.
  struct TOpen {
    pugi::xml_node Element;
    size_t ChildrenStart;
  };
  std::vector<TOpen> open;
  pugi::xml_node current = node;
  while (true) {
    // Enter `current`.
    bool descended = false;
    if (IsXmlTextNode(current)) {
      out += current.value();
    } else if (IsElementLike(current)) {
      AppendStartTag(out, current, limit);
      open.push_back({current, out.size()});
      if (pugi::xml_node child = current.first_child()) {
        current = child;
        descended = true;
      }
    }
    if (descended) continue;
    // Leave elements until one has a next child to visit.
    while (true) {
      // `current` is done; if it was an element, it is on top of the stack.
      if (!open.empty() && open.back().Element == current) {
        AppendEndTag(out, current);
        open.pop_back();
      }
      if (open.empty()) return;
      TOpen& parent = open.back();
      bool full = limit > 0 && out.size() - parent.ChildrenStart > static_cast<size_t>(limit);
      pugi::xml_node next = full ? pugi::xml_node() : current.next_sibling();
      if (next) {
        current = next;
        break;
      }
      current = parent.Element;
    }
  }
}

pugi::xml_node FindChildElement(pugi::xml_node element, std::string_view name) {
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && name == child.name()) return child;
  return {};
}

bool IsLeafElement(pugi::xml_node element) {
  pugi::xml_node first = element.first_child();
  if (!first) return true;
  return !first.next_sibling() && !first.first_child();
}

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// s := the text after the first occurrence of the marker (empty when absent), trimmed.
std::string TakeAfter(std::string_view s, std::string_view marker) { return Trim(StrAfter(s, marker)); }

}  // namespace

std::string DetectXmlRootNameInText(std::string_view head) {
  std::string s = Trim(head);
  if (s.empty()) return "";
  if (s.starts_with("<?xml ")) s = TakeAfter(s, "?>");
  if (s.starts_with("<?xml-stylesheet ")) s = TakeAfter(s, "?>");
  while (s.starts_with("<!--")) s = TakeAfter(s, "-->");
  if (s.starts_with("<?xml-stylesheet ")) s = TakeAfter(s, "?>");
  if (s.starts_with("<!DOCTYPE")) {
    size_t close = s.find('>');
    std::string_view before = std::string_view(s).substr(0, close == std::string::npos ? s.size() : close);
    if (before.find('[') != std::string_view::npos) s = StrAfter(s, "]");
    s = TakeAfter(s, ">");
  }
  while (s.starts_with("<!--")) s = TakeAfter(s, "-->");
  s = StrAfter(s, "<");
  size_t end = 0;
  while (end < s.size() && s[end] != '>' && s[end] != '/' && !IsXmlSpace(s[end])) ++end;
  return s.substr(0, end);
}

std::string DetectXmlRootName(const std::string& fileName) {
  std::string encoding = DetectFileEncoding(fileName);
  return DetectXmlRootNameInText(ReadFirstLinesText(fileName, encoding, 100));
}

}  // namespace quarlen
