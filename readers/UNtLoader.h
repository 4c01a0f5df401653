// Loaders of the line-based RDF syntaxes: N-Triples (TNtLoader) and N-Quads (TNqLoader), one
// statement per line, in chunks of 1000 lines unless the whole file is loaded. The file's
// line count is the estimate of the statement count.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "readers/URdfLoader.h"
#include "readers/URdfTerms.h"
#include "text/UBlockTextReader.h"

namespace quarlen {

class TLineRdfLoader : public TRdfLoader {
 public:
  static constexpr int ChunkLines = 1000;

  explicit TLineRdfLoader(std::string fileName);
  void LoadFirst() override;
  bool HasMore() override { return FReader.HasNextLine(); }
  void LoadNext() override;
  void Restart() override;

 protected:
  // Parses one line without its blanks; raises an error naming the line when it is malformed.
  virtual void ParseLine(std::string_view line) = 0;
  [[noreturn]] void Malformed(const std::string& why) const;
  // The statement's terms: subject, predicate, object and (N-Quads) graph, then the final ".".
  void ScanStatement(std::string_view line, bool withGraph);

  TRdfTerm FSubject, FPredicate, FObject, FGraph;

 private:
  void ReadLines(bool whole);

  TBlockTextReader FReader;
  std::string FFormatName;
};

// N-Triples: predicates stored as their local names (a language tag appended as "_tag"), and a
// blank node that is the object of one statement folded into it: the blank node's own
// statements are stored under that statement's subject and predicate.
class TNtLoader : public TLineRdfLoader {
 public:
  explicit TNtLoader(std::string fileName) : TLineRdfLoader(std::move(fileName)) {}

 protected:
  void ParseLine(std::string_view line) override;

 private:
  // Blank-node label -> the subject and stored predicate of the first statement that has it as
  // its object; spans chunks, so it grows with the file's blank nodes. The texts sit in blocks
  // of one arena and a table of slots finds them (open addressing): no allocation per node.
  class TBlankOwners {
   public:
    bool Find(std::string_view label, std::string_view& subject, std::string_view& property) const;
    // Keeps the first owner of a label.
    void Add(std::string_view label, std::string_view subject, std::string_view property);

   private:
    struct TSlot {
      uint64_t Hash = 0;
      uint64_t Where = 0;  // block << 32 | position, plus one; 0 for an empty slot
    };
    const char* Entry(uint64_t where) const;
    size_t SlotOf(std::string_view label, uint64_t hash) const;
    std::vector<TSlot> FSlots;
    size_t FCount = 0;
    std::vector<std::string> FBlocks;
  };
  TBlankOwners FBlankNodes;
  std::string FStoredPredicate;
};

}  // namespace quarlen
