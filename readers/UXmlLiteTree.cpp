// Record trees of the streamed XML reader.
#include "readers/UXmlLiteTree.h"

namespace quarlen {

// Copies the text onto the end of FText and returns its offset and length rather than a view, so
// spans stay valid when FText grows; keeping "ab" then "c" gives {0,2} then {2,1}.
TXmlLiteTree::TSpan TXmlLiteTree::Keep(std::string_view text) {
  TSpan span{FText.size(), text.size()};
  FText.append(text);
  return span;
}

int64_t TXmlLiteTree::Append(int64_t parent, TNodeData node) {
  const int64_t index = static_cast<int64_t>(FNodes.size());
  FNodes.push_back(node);
  if (parent >= 0) {
    // The reference is taken only after push_back, which may move FNodes; LastChild lets the new
    // node join the end of the sibling chain without walking it.
    TNodeData& owner = FNodes[static_cast<size_t>(parent)];
    if (owner.LastChild >= 0)
      FNodes[static_cast<size_t>(owner.LastChild)].NextSibling = index;
    else
      owner.FirstChild = index;
    owner.LastChild = index;
  }
  return index;
}

int64_t TXmlLiteTree::AddDocument() {
  TNodeData node;
  node.Type = pugi::node_document;
  return Append(-1, node);
}

int64_t TXmlLiteTree::AddElement(int64_t parent, std::string_view name) {
  TNodeData node;
  node.Type = pugi::node_element;
  node.Name = Keep(name);
  return Append(parent, node);
}

void TXmlLiteTree::AddAttribute(std::string_view name, std::string_view value) {
  // This is the node added last, so attributes must follow their AddElement before any other node
  // is added.
  TNodeData& element = FNodes.back();
  const int64_t index = static_cast<int64_t>(FAttributes.size());
  FAttributes.push_back({Keep(name), Keep(value), -1});
  if (element.LastAttribute >= 0)
    FAttributes[static_cast<size_t>(element.LastAttribute)].Next = index;
  else
    element.FirstAttribute = index;
  element.LastAttribute = index;
}

void TXmlLiteTree::AddText(int64_t parent, pugi::xml_node_type type, std::string_view value) {
  TNodeData node;
  node.Type = type;
  node.Value = Keep(value);
  Append(parent, node);
}

}  // namespace quarlen
