// N-Triples and N-Quads loaders.
#include "readers/UNtLoader.h"

#include <algorithm>
#include <cstring>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "readers/UNqLoader.h"
#include "text/ULineCount.h"

namespace quarlen {

// Opens the file with its encoding detected and stands at its start; Restart goes back there
// through Reset.
TLineRdfLoader::TLineRdfLoader(std::string fileName) : TRdfLoader(std::move(fileName)) {
  FReader.OpenFile(FileName);
  FReader.SetEncodingName("Auto Detect");
  FReader.Seek(0);
}

void TLineRdfLoader::LoadFirst() {
  // The estimate counts every line, blank and comment lines included, so it can be above the
  // number of statements.
  EstimatedCount = TFileLineCountCache::GetLineCount(FileName).LineCount;
  ReadLines(WholeFile);
}

// The table is cleared first, so it holds only the statements of the latest chunk.
void TLineRdfLoader::LoadNext() {
  Table->Clear();
  ReadLines(false);
}

void TLineRdfLoader::Restart() {
  FReader.Reset();
  LoadNext();
}

void TLineRdfLoader::ReadLines(bool whole) {
  TRdfBulkScope bulk(*Table);
  int parsed = 0;
  // Only parsed statements count toward ChunkLines: blank and "#" lines are skipped without using
  // up the chunk.
  while (FReader.HasNextLine() && (whole || parsed < ChunkLines)) {
    // A view of the reader's line: nothing is copied before the terms are scanned.
    std::string_view line = TrimRdfLine(FReader.ReadLine());
    // A byte-order mark the decoder kept is no part of the first line.
    if (line.starts_with("\xEF\xBB\xBF")) line = TrimRdfLine(line.substr(3));
    if (line.empty() || line.starts_with('#')) continue;
    ParseLine(line);
    ++parsed;
  }
}

void TLineRdfLoader::Malformed(const std::string& why) const {
  throw Exception("Malformed RDF statement in " + FileName + " at line " + IntToStr(FReader.LineIndex()) + ": " +
                  why);
}

// The terms must come in order (subject, predicate, object, then a graph only when withGraph),
// then ".", and after it only blanks or a "#" comment. When withGraph is false, a fourth term
// fails at the "." check.
void TLineRdfLoader::ScanStatement(std::string_view line, bool withGraph) {
  size_t pos = 0;
  std::string error;
  if (!ScanRdfTerm(line, pos, FSubject, error)) Malformed(error);
  if (FSubject.Kind != TRdfTerm::Iri && FSubject.Kind != TRdfTerm::Blank) Malformed("the subject is no IRI or blank node");
  if (!ScanRdfTerm(line, pos, FPredicate, error)) Malformed(error);
  if (FPredicate.Kind != TRdfTerm::Iri) Malformed("the predicate is no IRI");
  if (!ScanRdfTerm(line, pos, FObject, error)) Malformed(error);
  if (FObject.Kind == TRdfTerm::Name || FObject.Kind == TRdfTerm::None) Malformed("the object is no IRI, blank node or literal");
  // Cleared on every line, so an N-Quads line without a graph term leaves an empty graph value.
  FGraph = TRdfTerm();
  SkipRdfBlanks(line, pos);
  if (withGraph && pos < line.size() && line[pos] != '.') {
    if (!ScanRdfTerm(line, pos, FGraph, error)) Malformed(error);
    if (FGraph.Kind != TRdfTerm::Iri && FGraph.Kind != TRdfTerm::Blank) Malformed("the graph is no IRI or blank node");
    SkipRdfBlanks(line, pos);
  }
  if (pos >= line.size() || line[pos] != '.') Malformed("the statement does not end with \".\"");
  ++pos;
  SkipRdfBlanks(line, pos);
  if (pos < line.size() && line[pos] != '#') Malformed("text after the final \".\"");
}

void TNtLoader::ParseLine(std::string_view line) {
  ScanStatement(line, false);
  // Views of the scanned terms (their buffers are reused line after line) or of a blank
  // node's owner, whose map entry stays where it is.
  std::string_view subject = FSubject.Value;
  FStoredPredicate.clear();
  AppendRdfLocalName(FStoredPredicate, FPredicate.Value);
  // Tested before the language suffix is added, so a tagged predicate still counts as "type". A
  // literal object returns below before AddClassType, so only an IRI or blank object registers a
  // class.
  const bool typeStatement = FStoredPredicate == "type";
  if (!FObject.Language.empty()) {
    FStoredPredicate += '_';
    FStoredPredicate += FObject.Language;
  }
  // A blank subject that has an owner is stored under the owner's subject and stored predicate,
  // and its own predicate and language suffix are dropped. Example: with _:b1 owned by (<s>,
  // "address"), the line `_:b1 <x#city> "Oslo" .` gives the row (<s>, address, Oslo).
  if (FSubject.Kind == TRdfTerm::Blank) {
    std::string_view property;
    if (FBlankNodes.Find(FSubject.Value, subject, property)) FStoredPredicate = property;
  }
  if (FObject.Kind == TRdfTerm::Literal) {
    // The language tag, when present, takes the datatype's place.
    const std::string& datatype = FObject.Language.empty() ? FObject.Datatype : FObject.Language;
    Table->Append(subject, FStoredPredicate, FObject.Value, "", datatype);
    return;
  }
  if (typeStatement) AddClassType(FObject.Value);
  // A blank object of a non-blank subject produces no row: it only records the owner. A blank
  // object of a blank subject is stored as a plain row.
  if (FObject.Kind == TRdfTerm::Blank && FSubject.Kind != TRdfTerm::Blank) {
    FBlankNodes.Add(FObject.Value, subject, FStoredPredicate);
    return;
  }
  Table->Append(subject, FStoredPredicate, FObject.Value, "", "");
}

namespace {

constexpr size_t BlankBlockSize = 1 << 20;

// Each text is written as its 4-byte length in native byte order, followed by its bytes.
void PutText(std::string& block, std::string_view text) {
  const uint32_t size = static_cast<uint32_t>(text.size());
  block.append(reinterpret_cast<const char*>(&size), sizeof size);
  block.append(text);
}

std::string_view GetText(const char*& at) {
  uint32_t size;
  std::memcpy(&size, at, sizeof size);
  std::string_view text(at + sizeof size, size);
  at += sizeof size + size;
  return text;
}

}  // namespace

// Where minus one gives the block in its high 32 bits and the offset in its low 32. Example: block
// 2, offset 100 is stored as (2<<32 | 100) + 1.
const char* TNtLoader::TBlankOwners::Entry(uint64_t where) const {
  --where;
  return FBlocks[static_cast<size_t>(where >> 32)].data() + (where & 0xFFFFFFFFu);
}

// Linear probing returns the slot holding the label or the first empty slot. Because the table is
// never more than half full, an empty slot always ends the loop. Hashes are compared before texts.
size_t TNtLoader::TBlankOwners::SlotOf(std::string_view label, uint64_t hash) const {
  const size_t mask = FSlots.size() - 1;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    const TSlot& slot = FSlots[i];
    if (slot.Where == 0) return i;
    if (slot.Hash != hash) continue;
    const char* at = Entry(slot.Where);
    if (GetText(at) == label) return i;
  }
}

bool TNtLoader::TBlankOwners::Find(std::string_view label, std::string_view& subject,
                                   std::string_view& property) const {
  // Without entries FSlots may be empty, and the mask would underflow.
  if (FCount == 0) return false;
  const TSlot& slot = FSlots[SlotOf(label, std::hash<std::string_view>()(label))];
  if (slot.Where == 0) return false;
  const char* at = Entry(slot.Where);
  // Skips the label. The returned views point into the block and stay valid, since blocks never
  // reallocate.
  GetText(at);
  subject = GetText(at);
  property = GetText(at);
  return true;
}

void TNtLoader::TBlankOwners::Add(std::string_view label, std::string_view subject, std::string_view property) {
  // Grows before the count would exceed half the slots, starting at 1024 slots. Entries are placed
  // again from their stored hash alone, without reading their texts.
  if ((FCount + 1) * 2 > FSlots.size()) {
    // Half full at most, so a look-up passes few slots; the texts stay where they are.
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(std::max<size_t>(1024, old.size() * 2), TSlot());
    const size_t mask = FSlots.size() - 1;
    for (const TSlot& slot : old) {
      if (slot.Where == 0) continue;
      size_t i = static_cast<size_t>(slot.Hash) & mask;
      while (FSlots[i].Where != 0) i = (i + 1) & mask;
      FSlots[i] = slot;
    }
  }
  const uint64_t hash = std::hash<std::string_view>()(label);
  const size_t index = SlotOf(label, hash);
  // A label already present keeps its first owner.
  if (FSlots[index].Where != 0) return;
  const size_t size = 3 * sizeof(uint32_t) + label.size() + subject.size() + property.size();
  // A new block is started when the entry would pass the reserved capacity, so appends never move
  // earlier texts. The block is sized to hold at least this entry.
  if (FBlocks.empty() || FBlocks.back().size() + size > FBlocks.back().capacity()) {
    FBlocks.emplace_back();
    FBlocks.back().reserve(std::max(BlankBlockSize, size));
  }
  std::string& block = FBlocks.back();
  // Taken before PutText, so block.size() is the entry's start.
  FSlots[index] = {hash, ((static_cast<uint64_t>(FBlocks.size() - 1) << 32) | block.size()) + 1};
  PutText(block, label);
  PutText(block, subject);
  PutText(block, property);
  ++FCount;
}

void TNqLoader::ParseLine(std::string_view line) {
  // N-Quads keeps full IRIs and the graph, and does not fold blank nodes; "type" is still
  // recognized by the local name.
  ScanStatement(line, true);
  if (FObject.Kind == TRdfTerm::Literal) {
    const std::string& datatype = FObject.Language.empty() ? FObject.Datatype : FObject.Language;
    Table->Append(FSubject.Value, FPredicate.Value, FObject.Value, FGraph.Value, datatype);
    return;
  }
  if (GetRdfLocalName(FPredicate.Value) == "type") AddClassType(FObject.Value);
  Table->Append(FSubject.Value, FPredicate.Value, FObject.Value, FGraph.Value, "");
}

}  // namespace quarlen
