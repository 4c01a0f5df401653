// Turtle and N3 loader: line-oriented, not a full grammar. A statement is the run of lines up
// to one ending in "."; its first token is the subject (prefixed names expanded); each line
// holds one predicate with its objects (or, after ",", more objects of the same predicate);
// predicates are stored as short names; "a" and rdf:type objects are the classes; a "[ ... ]"
// blank node, on one line or over several, is stored under the outer subject as "opening
// predicate_predicate" (nested ones chain their opening predicates), and a blank node that is
// the subject gets a label "_:bN" of its own. Brackets are counted with a stack, never by
// recursion; nesting deeper than MaxBlankDepth levels is refused.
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
  static constexpr size_t MaxBlankDepth = 1000;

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
  void ParsePairs(const std::string& subject, std::string_view text);
  void ParsePair(const std::string& subject, std::string_view pair);
  void OpenBlank(const std::string& subject, std::string_view head);
  void CloseBlank(const std::string& subject, std::string_view head);
  std::string NewBlankLabel();
  void AddObject(const std::string& subject, std::string_view object);
  [[noreturn]] void Malformed(int64_t line, const std::string& why) const;
  bool IsTypePredicate() const;

  TBlockTextReader FReader;
  std::string FPredicate;       // as written
  // The opening predicates' short names joined by "_" while inside "[ ... ]", else empty.
  std::string FBlankPrefix;
  // One entry per open "[": the prefix's length before it, the predicate that opened it
  // (empty for a blank subject) and the triple count when it opened.
  struct TBlankLevel {
    size_t PrefixSize;
    std::string Predicate;
    int64_t TriplesBefore;
    bool Subject;
  };
  std::vector<TBlankLevel> FBlankLevels;
  int64_t FBlankLabels = 0;
  int64_t FParseLine = 0;  // line number of the statement line being parsed
  bool FObjectListOpen = false;  // the last line ended with ","
  std::vector<std::string> FStatement;
  std::vector<int64_t> FStatementLines;  // the line number of each line of FStatement
  int64_t FStatementLine = 0;  // line number where the pending statement began
  int64_t FLinesRead = 0;
  int64_t FTriplesAdded = 0;
};

}  // namespace quarlen
