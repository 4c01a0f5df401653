// Turtle and N3 loader: line-oriented, not a full grammar. A statement is the run of lines up
// to one ending in "."; its first token is the subject (prefixed names expanded); each line
// holds one predicate with its objects (or, after ",", more objects of the same predicate);
// predicates are stored as short names; "a" and rdf:type objects are the classes; one level of
// "[ ... ]" blank node is stored under the outer subject as "opening predicate_predicate".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "readers/URdfLoader.h"
#include "text/UBlockTextReader.h"

namespace quarlen {

class TTurtleLoader : public TRdfLoader {
 public:
  static constexpr int ChunkStatements = 200;

  explicit TTurtleLoader(std::string fileName);
  void LoadFirst() override;
  bool HasMore() override { return FReader.HasNextLine(); }
  void LoadNext() override;
  // Back to the start; a statement left unfinished is dropped.
  void Restart() override;

  int64_t LinesRead() const { return FLinesRead; }
  int64_t TriplesAdded() const { return FTriplesAdded; }

 private:
  void ReadLines(bool first, bool whole);
  void ParsePrefix(std::string_view line);
  void ParseStatement();
  void ParseLine(const std::string& subject, std::string_view line);
  void ParsePair(const std::string& subject, std::string_view pair);
  void AddObject(const std::string& subject, std::string_view object);
  [[noreturn]] void Malformed(int64_t line, const std::string& why) const;
  bool IsTypePredicate() const;

  TBlockTextReader FReader;
  std::string FPredicate;       // as written
  std::string FBlankPrefix;     // short name of the predicate that opened "[", else empty
  bool FObjectListOpen = false;  // the last line ended with ","
  std::vector<std::string> FStatement;
  int64_t FStatementLine = 0;  // line number where the pending statement began
  int64_t FLinesRead = 0;
  int64_t FTriplesAdded = 0;
};

}  // namespace quarlen
