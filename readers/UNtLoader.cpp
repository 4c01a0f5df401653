// N-Triples and N-Quads loaders.
#include "readers/UNtLoader.h"

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "readers/UNqLoader.h"
#include "text/ULineCount.h"

namespace quarlen {

TLineRdfLoader::TLineRdfLoader(std::string fileName) : TRdfLoader(std::move(fileName)) {
  FReader.OpenFile(FileName);
  FReader.SetEncodingName("Auto Detect");
  FReader.Seek(0);
}

void TLineRdfLoader::LoadFirst() {
  EstimatedCount = TFileLineCountCache::GetLineCount(FileName).LineCount;
  ReadLines(WholeFile);
}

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
  while (FReader.HasNextLine() && (whole || parsed < ChunkLines)) {
    std::string line = Trim(FReader.ReadLine());
    // A byte-order mark the decoder kept is no part of the first line.
    if (line.starts_with("\xEF\xBB\xBF")) line = Trim(std::string_view(line).substr(3));
    if (line.empty() || line.starts_with('#')) continue;
    ParseLine(line);
    ++parsed;
  }
}

void TLineRdfLoader::Malformed(const std::string& why) const {
  throw Exception("Malformed RDF statement in " + FileName + " at line " + IntToStr(FReader.LineIndex()) + ": " +
                  why);
}

void TLineRdfLoader::ScanStatement(std::string_view line, bool withGraph) {
  size_t pos = 0;
  std::string error;
  if (!ScanRdfTerm(line, pos, FSubject, error)) Malformed(error);
  if (FSubject.Kind != TRdfTerm::Iri && FSubject.Kind != TRdfTerm::Blank) Malformed("the subject is no IRI or blank node");
  if (!ScanRdfTerm(line, pos, FPredicate, error)) Malformed(error);
  if (FPredicate.Kind != TRdfTerm::Iri) Malformed("the predicate is no IRI");
  if (!ScanRdfTerm(line, pos, FObject, error)) Malformed(error);
  if (FObject.Kind == TRdfTerm::Name || FObject.Kind == TRdfTerm::None) Malformed("the object is no IRI, blank node or literal");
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
  std::string subject = std::move(FSubject.Value);
  FStoredPredicate = GetRdfLocalName(FPredicate.Value);
  if (!FObject.Language.empty()) FStoredPredicate += "_" + FObject.Language;
  if (FSubject.Kind == TRdfTerm::Blank) {
    if (auto it = FBlankNodes.find(subject); it != FBlankNodes.end()) {
      subject = it->second.Subject;
      FStoredPredicate = it->second.Property;
    }
  }
  if (FObject.Kind == TRdfTerm::Literal) {
    const std::string& datatype = FObject.Language.empty() ? FObject.Datatype : FObject.Language;
    Table->Append(subject, FStoredPredicate, FObject.Value, "", datatype);
    return;
  }
  if (GetRdfLocalName(FPredicate.Value) == "type") AddClassType(FObject.Value);
  if (FObject.Kind == TRdfTerm::Blank && FSubject.Kind != TRdfTerm::Blank) {
    FBlankNodes.try_emplace(FObject.Value, TBlankOwner{subject, FStoredPredicate});
    return;
  }
  Table->Append(subject, FStoredPredicate, FObject.Value, "", "");
}

void TNqLoader::ParseLine(std::string_view line) {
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
