// A small read-only tree of the elements, attributes and texts of one record (or of a few),
// built from the streaming parser and cleared for the next record without giving its storage
// back. Its node and attribute handles answer the calls the XML reader makes of pugixml's
// nodes (type, name, value, first child, next sibling, attributes), so the same walks serve a
// record streamed from the file and a record of a parsed document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace quarlen {

class TXmlLiteTree;

class TXmlLiteAttribute {
 public:
  TXmlLiteAttribute() = default;
  TXmlLiteAttribute(const TXmlLiteTree* tree, int64_t index) : FTree(tree), FIndex(index) {}
  explicit operator bool() const { return FTree != nullptr; }
  std::string_view name() const;
  std::string_view value() const;
  TXmlLiteAttribute next_attribute() const;

 private:
  const TXmlLiteTree* FTree = nullptr;
  int64_t FIndex = -1;
};

class TXmlLiteNode {
 public:
  TXmlLiteNode() = default;
  TXmlLiteNode(const TXmlLiteTree* tree, int64_t index) : FTree(tree), FIndex(index) {}
  explicit operator bool() const { return FTree != nullptr; }
  bool operator==(const TXmlLiteNode& other) const { return FTree == other.FTree && FIndex == other.FIndex; }
  pugi::xml_node_type type() const;
  // Empty for the nodes that have none, as for pugixml's.
  std::string_view name() const;
  std::string_view value() const;
  TXmlLiteNode first_child() const;
  TXmlLiteNode next_sibling() const;
  TXmlLiteAttribute first_attribute() const;
  const TXmlLiteTree* Tree() const { return FTree; }

 private:
  const TXmlLiteTree* FTree = nullptr;
  int64_t FIndex = -1;
};

class TXmlLiteTree {
 public:
  void Clear() {
    FText.clear();
    FNodes.clear();
    FAttributes.clear();
    HasInvalidText = false;
  }
  // Set by the builder when a name or value may hold bytes that are no UTF-8.
  bool HasInvalidText = false;
  // A document node (for a record that is the whole document), a root of its own; its index.
  int64_t AddDocument();
  // An element with no attributes yet, the last child of `parent` (-1: a root); its index.
  int64_t AddElement(int64_t parent, std::string_view name);
  // An attribute of the element added last.
  void AddAttribute(std::string_view name, std::string_view value);
  // A text or CDATA node, the last child of `parent`.
  void AddText(int64_t parent, pugi::xml_node_type type, std::string_view value);
  int64_t NodeCount() const { return static_cast<int64_t>(FNodes.size()); }
  TXmlLiteNode Node(int64_t index) const { return TXmlLiteNode(this, index); }

 private:
  friend class TXmlLiteNode;
  friend class TXmlLiteAttribute;
  struct TSpan {
    uint64_t Start = 0;
    uint64_t Length = 0;
  };
  struct TNodeData {
    pugi::xml_node_type Type = pugi::node_null;
    TSpan Name, Value;
    int64_t FirstChild = -1, LastChild = -1, NextSibling = -1;
    int64_t FirstAttribute = -1, LastAttribute = -1;
  };
  struct TAttributeData {
    TSpan Name, Value;
    int64_t Next = -1;
  };
  TSpan Keep(std::string_view text);
  std::string_view View(TSpan span) const { return std::string_view(FText).substr(span.Start, span.Length); }
  int64_t Append(int64_t parent, TNodeData node);

  std::string FText;  // every name and value, back to back
  std::vector<TNodeData> FNodes;
  std::vector<TAttributeData> FAttributes;
};

// ---- inline --------------------------------------------------------------------------------

inline std::string_view TXmlLiteAttribute::name() const { return FTree->View(FTree->FAttributes[FIndex].Name); }
inline std::string_view TXmlLiteAttribute::value() const { return FTree->View(FTree->FAttributes[FIndex].Value); }

inline pugi::xml_node_type TXmlLiteNode::type() const { return FTree ? FTree->FNodes[FIndex].Type : pugi::node_null; }
inline std::string_view TXmlLiteNode::name() const { return FTree ? FTree->View(FTree->FNodes[FIndex].Name) : std::string_view(); }
inline std::string_view TXmlLiteNode::value() const {
  return FTree ? FTree->View(FTree->FNodes[FIndex].Value) : std::string_view();
}
inline TXmlLiteNode TXmlLiteNode::first_child() const {
  if (!FTree) return {};
  const int64_t child = FTree->FNodes[FIndex].FirstChild;
  return child < 0 ? TXmlLiteNode() : TXmlLiteNode(FTree, child);
}
inline TXmlLiteNode TXmlLiteNode::next_sibling() const {
  if (!FTree) return {};
  const int64_t next = FTree->FNodes[FIndex].NextSibling;
  return next < 0 ? TXmlLiteNode() : TXmlLiteNode(FTree, next);
}
inline TXmlLiteAttribute TXmlLiteNode::first_attribute() const {
  if (!FTree) return {};
  const int64_t first = FTree->FNodes[FIndex].FirstAttribute;
  return first < 0 ? TXmlLiteAttribute() : TXmlLiteAttribute(FTree, first);
}
inline TXmlLiteAttribute TXmlLiteAttribute::next_attribute() const {
  const int64_t next = FTree->FAttributes[FIndex].Next;
  return next < 0 ? TXmlLiteAttribute() : TXmlLiteAttribute(FTree, next);
}

}  // namespace quarlen
