// Base of the RDF format loaders: each parses its syntax and appends every statement to the
// triple table, the whole file at once or chunk by chunk for large files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/UStringList.h"
#include "readers/URdfTripleTable.h"

namespace quarlen {

class TRdfLoader {
 public:
  explicit TRdfLoader(std::string fileName) : FileName(std::move(fileName)) {}
  virtual ~TRdfLoader() = default;
  TRdfLoader(const TRdfLoader&) = delete;
  TRdfLoader& operator=(const TRdfLoader&) = delete;

  std::string FileName;
  TStringList* Prefixes = nullptr;   // name=namespace IRI, not owned
  TStringList* ClassTypes = nullptr;  // class IRIs met as objects of type statements, not owned
  TRdfTripleTable* Table = nullptr;  // not owned
  bool WholeFile = false;
  int64_t EstimatedCount = 0;

  // From the start of the file: all of it with WholeFile, else the first chunk.
  virtual void LoadFirst() = 0;
  virtual bool HasMore() = 0;
  // Empties the table, then parses the next chunk into it.
  virtual void LoadNext() = 0;
  // Back to the start of the file, and the first chunk again.
  virtual void Restart() = 0;

  // Appends one statement; each value loses the angle brackets around an IRI.
  void AddTriple(std::string_view subject, std::string_view predicate, std::string_view object,
                 std::string_view graphName, std::string_view objectDatatype);
  // Term := Name, with a leading declared "prefix:" replaced by its namespace IRI. A term in
  // angle brackets, or whose prefix is not declared, stays as written.
  void ExpandPrefixedName(std::string& term, std::string_view name) const;
  void AddClassType(std::string_view classIri);

 private:
  // Looked up by view, so a class met again costs no copy.
  struct TViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_set<std::string, TViewHash, std::equal_to<>> FClassSeen;
};

// Appends within one transaction while it lives.
class TRdfBulkScope {
 public:
  explicit TRdfBulkScope(TRdfTripleTable& table) : FTable(table) { FTable.BeginBulk(); }
  ~TRdfBulkScope() {
    try {
      FTable.EndBulk();
    } catch (...) {
    }
  }
  TRdfBulkScope(const TRdfBulkScope&) = delete;
  TRdfBulkScope& operator=(const TRdfBulkScope&) = delete;

 private:
  TRdfTripleTable& FTable;
};

}  // namespace quarlen
