// Shared by the XML reader targets: the reader's settings chosen from the input, mostly from
// the document's own element names so that paths and "Record On" find something.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "readers/UXmlDocCache.h"
#include "readers/UXmlUtil.h"

namespace quarlen::fuzz {

struct TXmlFuzzInput {
  int Sublevel = 1;
  int GotoIndex = 0;
  bool Preview = false;
  std::string Path;
  std::string RecordOn;
  std::string Document;
};

// A child element of `node` picked by `choice`; the empty node when it has none.
inline pugi::xml_node PickChild(pugi::xml_node node, unsigned choice) {
  std::vector<pugi::xml_node> children;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) children.push_back(c);
  return children.empty() ? pugi::xml_node() : children[choice % children.size()];
}

// The settings come from the end of the input, the document is the rest. The path is the root
// and up to three steps down the document's own elements, or free text.
inline TXmlFuzzInput ReadXmlFuzzInput(FuzzedDataProvider& input) {
  TXmlFuzzInput result;
  result.Sublevel = input.ConsumeIntegralInRange<int>(-1, 5);
  const int depth = input.ConsumeIntegralInRange<int>(0, 3);
  const unsigned pathChoice = input.ConsumeIntegral<uint16_t>();
  const int recordOnMode = input.ConsumeIntegralInRange<int>(0, 4);
  const unsigned recordOnChoice = input.ConsumeIntegral<uint16_t>();
  result.GotoIndex = input.ConsumeIntegralInRange<int>(0, 3);
  result.Preview = input.ConsumeBool();
  const std::string free = input.ConsumeRandomLengthString(24);
  result.Document = input.ConsumeBytesAsString(input.remaining_bytes());
  pugi::xml_document parsed;
  if (parsed.load_buffer(result.Document.data(), result.Document.size(), TXmlDocCache::ParseOptions()) && depth > 0) {
    pugi::xml_node node = parsed.document_element();
    result.Path = "<" + std::string(node.name()) + ">";
    unsigned choice = pathChoice;
    for (int i = 0; i < depth && node; ++i, choice /= 3) {
      node = PickChild(node, choice);
      if (node) result.Path += "|<" + std::string(node.name()) + ">";
    }
    pugi::xml_node inner = PickChild(node, recordOnChoice);
    switch (recordOnMode) {
      case 1: result.RecordOn = inner ? inner.name() : ""; break;
      case 2:
        if (inner) {
          pugi::xml_node deeper = PickChild(inner, recordOnChoice / 7);
          result.RecordOn = std::string(inner.name()) + (deeper ? "/" + std::string(deeper.name()) : "");
        }
        break;
      case 3: result.RecordOn = free; break;
      default: break;
    }
  } else if (depth > 0) {
    result.Path = free;
  }
  return result;
}

}  // namespace quarlen::fuzz
