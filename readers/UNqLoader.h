// N-Quads loader: predicates stored as full IRIs and the graph name in graph_name; a line
// without a graph term belongs to the default graph (empty graph name).
#pragma once

#include "readers/UNtLoader.h"

namespace quarlen {

class TNqLoader : public TLineRdfLoader {
 public:
  explicit TNqLoader(std::string fileName) : TLineRdfLoader(std::move(fileName)) {}

 protected:
  void ParseLine(std::string_view line) override;
};

}  // namespace quarlen
