// Turtle loader.
#include "readers/UTurtleLoader.h"

#include <cmath>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "readers/URdfTerms.h"
#include "text/ULineCount.h"

namespace quarlen {

namespace {

const char* const RdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// Splits at `sep` where it stands outside quoted literals and IRIs in angle brackets.
std::vector<std::string_view> SplitOutside(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = FindOutsideTerms(text, sep); at != std::string_view::npos; at = FindOutsideTerms(text, sep, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// An IRI in angle brackets loses them and has its \u escapes decoded; other terms stay.
void DecodeIriTerm(std::string& term) {
  if (!term.starts_with('<')) return;
  size_t pos = 0;
  TRdfTerm iri;
  std::string error;
  if (ScanRdfTerm(term, pos, iri, error) && iri.Kind == TRdfTerm::Iri)
    term = std::move(iri.Value);
  else
    term = CleanRdfTerm(term);
}

}  // namespace

TTurtleLoader::TTurtleLoader(std::string fileName) : TRdfLoader(std::move(fileName)) {
  FReader.OpenFile(FileName);
  FReader.SetEncodingName("Auto Detect");
  FReader.Seek(0);
}

void TTurtleLoader::LoadFirst() {
  FLinesRead = 0;
  FTriplesAdded = 0;
  ReadLines(true, WholeFile);
  if (FLinesRead == 0) {
    EstimatedCount = 0;
  } else {
    double lines = static_cast<double>(TFileLineCountCache::GetLineCount(FileName).LineCount);
    EstimatedCount = static_cast<int64_t>(std::nearbyint(static_cast<double>(FTriplesAdded) * (lines / FLinesRead)));
  }
}

void TTurtleLoader::LoadNext() {
  Table->Clear();
  ReadLines(false, false);
}

void TTurtleLoader::Restart() {
  FReader.Reset();
  FStatement.clear();
  FBlankPrefix.clear();
  FObjectListOpen = false;
  LoadNext();
}

void TTurtleLoader::Malformed(int64_t line, const std::string& why) const {
  throw Exception("Malformed Turtle statement in " + FileName + " at line " + IntToStr(line) + ": " + why);
}

void TTurtleLoader::ReadLines(bool first, bool whole) {
  TRdfBulkScope bulk(*Table);
  int completed = 0;
  while (FReader.HasNextLine() && (whole || completed < ChunkStatements)) {
    std::string_view raw = FReader.ReadLine();
    if (FReader.LineIndex() == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    std::string line = Trim(raw);
    if (line.empty() || line.starts_with('#') || line.starts_with("@base") || line.starts_with("BASE")) continue;
    if (line.starts_with("@prefix") || line.starts_with("PREFIX")) {
      if (first) ParsePrefix(line);
      continue;
    }
    line = StripTurtleComment(line);
    if (line.empty()) continue;
    if (FStatement.empty()) FStatementLine = FReader.LineIndex();
    FStatement.push_back(line);
    if (first) ++FLinesRead;
    if (line.ends_with('.')) {
      ParseStatement();
      ++completed;
    }
  }
  if (!FReader.HasNextLine() && !FStatement.empty())
    Malformed(FStatementLine, "the statement does not end with \".\": " + FStatement.front());
}

void TTurtleLoader::ParsePrefix(std::string_view line) {
  std::string rest = Trim(line.substr(line.starts_with("@prefix") ? 7 : 6));
  size_t colon = rest.find(':');
  std::string name = Trim(std::string_view(rest).substr(0, colon == std::string::npos ? 0 : colon));
  if (name.empty()) return;
  size_t open = rest.find('<');
  size_t close = open == std::string::npos ? std::string::npos : rest.find('>', open + 1);
  if (close == std::string::npos) return;
  Prefixes->SetValue(name, rest.substr(open + 1, close - open - 1));
}

void TTurtleLoader::ParseStatement() {
  std::string firstLine = FStatement.front();
  char sep = firstLine.find('\t') != std::string::npos ? '\t' : ' ';
  size_t at = firstLine.find(sep);
  std::string subjectText = at == std::string::npos ? Trim(firstLine) : firstLine.substr(0, at);
  std::string subject;
  ExpandPrefixedName(subject, subjectText);
  DecodeIriTerm(subject);
  FObjectListOpen = false;
  FBlankPrefix.clear();
  if (at != std::string::npos) ParseLine(subject, std::string_view(firstLine).substr(at + 1));
  for (size_t i = 1; i < FStatement.size(); ++i) ParseLine(subject, FStatement[i]);
  FStatement.clear();
}

void TTurtleLoader::ParseLine(const std::string& subject, std::string_view lineText) {
  std::string_view line = TrimView(lineText);
  if (line.empty()) return;
  if (line.ends_with('[')) {
    FBlankPrefix = GetRdfLocalName(TrimView(line.substr(0, line.find('['))));
    return;
  }
  if (SplitOutside(line, ']').size() > 1 && (line.ends_with(';') || line.ends_with('.'))) {
    FBlankPrefix.clear();
    return;
  }
  // Several predicate-object pairs on one line, separated by ";".
  for (std::string_view pair : SplitOutside(line, ';')) {
    pair = TrimView(pair);
    if (!pair.empty() && pair != ".") ParsePair(subject, pair);
  }
}

bool TTurtleLoader::IsTypePredicate() const {
  if (FPredicate == "a" || GetRdfLocalName(FPredicate) == "type") return true;
  std::string expanded;
  ExpandPrefixedName(expanded, FPredicate);
  return expanded == RdfType || CleanRdfTerm(expanded) == RdfType;
}

void TTurtleLoader::ParsePair(const std::string& subject, std::string_view pair) {
  bool continuesList = FObjectListOpen;
  bool opensList = pair.ends_with(',');
  if (pair.ends_with(',') || pair.ends_with(';') || pair.ends_with('.')) pair.remove_suffix(1);
  FObjectListOpen = false;
  pair = TrimView(pair);
  std::string_view rest = pair;
  // A line that goes on with objects of the current predicate starts with an object.
  bool objectOnly = continuesList || pair.starts_with('"') || pair.starts_with('\'');
  if (!objectOnly) {
    char sep = pair.find('\t') != std::string_view::npos ? '\t' : ' ';
    size_t at = pair.find(sep);
    if (at != std::string_view::npos) {
      FPredicate = std::string(TrimView(pair.substr(0, at)));
      rest = TrimView(pair.substr(at + 1));
    }
  }
  FObjectListOpen = opensList;
  for (std::string_view object : SplitOutside(rest, ',')) {
    object = TrimView(object);
    if (!object.empty()) AddObject(subject, object);
  }
}

void TTurtleLoader::AddObject(const std::string& subject, std::string_view objectText) {
  std::string predicate = GetRdfLocalName(FPredicate);
  std::string object, datatype;
  if (objectText.starts_with('"') || objectText.starts_with('\'')) {
    size_t pos = 0;
    TRdfTerm term;
    std::string error;
    if (!ScanRdfTerm(objectText, pos, term, error)) Malformed(FStatementLine, error + ": " + std::string(objectText));
    object = std::move(term.Value);
    if (!term.Language.empty()) {
      datatype = term.Language;
      predicate += "_" + term.Language;
    } else {
      datatype = term.Datatype;
    }
  } else if (IsTypePredicate()) {
    object = CleanRdfTerm(objectText);
    AddClassType(object);
  } else {
    object = std::string(objectText);
    DecodeIriTerm(object);
  }
  if (!FBlankPrefix.empty()) predicate = FBlankPrefix + "_" + predicate;
  Table->Append(CleanRdfTerm(subject), predicate, object, "", datatype);
  ++FTriplesAdded;
}

}  // namespace quarlen
