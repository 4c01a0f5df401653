// RDF loader base.
#include "readers/URdfLoader.h"

#include <algorithm>

#include "readers/URdfTerms.h"

namespace quarlen {

void TRdfLoader::AddTriple(std::string_view subject, std::string_view predicate, std::string_view object,
                           std::string_view graphName, std::string_view objectDatatype) {
  Table->Append(CleanRdfTerm(subject), CleanRdfTerm(predicate), CleanRdfTerm(object), CleanRdfTerm(graphName),
                CleanRdfTerm(objectDatatype));
}

void TRdfLoader::ExpandPrefixedName(std::string& term, std::string_view name) const {
  term = std::string(name);
  if (!Prefixes || term.starts_with('<')) return;
  size_t colon = term.find(':');
  // A term with no colon, or with one at position 0 such as ":x", stays as written.
  if (colon == std::string::npos || colon == 0) return;
  std::string_view prefix = std::string_view(term).substr(0, colon);
  for (int i = 0; i < Prefixes->Count(); ++i) {
    const std::string& entry = (*Prefixes)[i];
    size_t equals = entry.find('=');
    if (equals == std::string::npos || std::string_view(entry).substr(0, equals) != prefix) continue;
    term = entry.substr(equals + 1) + term.substr(colon + 1);
    return;
  }
}

void TRdfLoader::AddClassType(std::string_view classIri) {
  if (!ClassTypes) return;
  // FClassSeen keeps ClassTypes free of duplicates, in the order the classes are first met.
  if (FClassSeen.find(classIri) != FClassSeen.end()) return;
  FClassSeen.emplace(classIri);
  ClassTypes->Add(std::string(classIri));
}

}  // namespace quarlen
