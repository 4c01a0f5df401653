// Forwarding base of the decorators and the small routines beside them.
#include "engine/UFilterDataReader.h"

namespace quarlen {

// Recurses through each decorator's inner reader; the first inner reader that is not a
// TFilterDataReader ends the chain and is returned.
TDataReader* TFilterDataReader::GetOriginReader() const {
  if (auto* filter = dynamic_cast<TFilterDataReader*>(FInner)) return filter->GetOriginReader();
  return FInner;
}

std::string TFilterDataReader::GetDebugDescription() {
  return "FilterDataReader class " + ClassName() + "\r\n " + FInner->GetDebugDescription();
}

// GetOriginReader already returns a reader that is not a decorator, so the loop body runs at most
// once.
TDataReader* GetOriginDataReader(TDataReader* reader) {
  while (auto* filter = dynamic_cast<TFilterDataReader*>(reader)) reader = filter->GetOriginReader();
  return reader;
}

// The candidate order decides ties: wanted "|" with text "a;b,c" gives ",", because "," is checked
// before ";".
std::string ChooseFieldsSeparator(const std::string& wanted, std::string_view text) {
  if (text.find(wanted) != std::string_view::npos) return wanted;
  for (const char* candidate : {",", "#", "*", ";"}) {
    if (text.find(candidate) != std::string_view::npos) return candidate;
  }
  return wanted;
}

// Applying it twice restores the name: "Price" -> "Price^1" -> "Price". "A^2^3" gives "A".
std::string ToggleColumnNameSuffix(std::string_view name) {
  size_t caret = name.find('^');
  if (caret == std::string_view::npos) return std::string(name) + "^1";
  return std::string(name.substr(0, caret));
}

}  // namespace quarlen
