// Turtle loader.
#include "readers/UTurtleLoader.h"

#include <cmath>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "readers/URdfTerms.h"
#include "text/ULineCount.h"

namespace quarlen {

namespace {

// A predicate counts as rdf:type when its prefixed form expands to this IRI.
const char* const RdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// Splits at `sep` where it stands outside quoted literals and IRIs in angle brackets.
std::vector<std::string_view> SplitOutside(std::string_view text, char sep) {
  // n separators give n + 1 parts, and empty parts are kept: "a ; b ;" gives "a ", " b " and "".
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = FindOutsideTerms(text, sep); at != std::string_view::npos; at = FindOutsideTerms(text, sep, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// An IRI in angle brackets loses them and has its \u escapes decoded; other terms stay.
void DecodeIriTerm(std::string& term) {
  // When the scan fails or finds no IRI, CleanRdfTerm just drops the brackets and leaves the
  // escapes as they are.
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

// The estimate scales the triples by the file's lines over the statement lines read. For example,
// 200 triples from 100 lines of a 10,000-line file give 20,000. The line count includes comment
// and prefix lines, which FLinesRead leaves out.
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

// Each chunk replaces the one before in the table.
void TTurtleLoader::LoadNext() {
  Table->Clear();
  ReadLines(false, false);
}

// Prefixes are kept, since ReadLines parses them only on the first pass. Blank labels keep
// counting, so labels from different chunks do not clash.
void TTurtleLoader::Restart() {
  FReader.Reset();
  FStatement.clear();
  FStatementLines.clear();
  FBlankPrefix.clear();
  FBlankLevels.clear();
  FObjectListOpen = false;
  LoadNext();
}

void TTurtleLoader::Malformed(int64_t line, const std::string& why) const {
  throw Exception("Malformed Turtle statement in " + FileName + " at line " + IntToStr(line) + ": " + why);
}

// The chunk limit counts finished statements, not lines. The bulk scope puts all of a chunk's
// appends in one transaction.
void TTurtleLoader::ReadLines(bool first, bool whole) {
  TRdfBulkScope bulk(*Table);
  int completed = 0;
  while (FReader.HasNextLine() && (whole || completed < ChunkStatements)) {
    std::string_view raw = FReader.ReadLine();
    // A UTF-8 byte order mark is removed from the first line only.
    if (FReader.LineIndex() == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    std::string line = Trim(raw);
    // @base and BASE lines are skipped and not applied, so relative IRIs stay as written.
    if (line.empty() || line.starts_with('#') || line.starts_with("@base") || line.starts_with("BASE")) continue;
    if (line.starts_with("@prefix") || line.starts_with("PREFIX")) {
      if (first) ParsePrefix(line);
      continue;
    }
    line = StripTurtleComment(line);
    if (line.empty()) continue;
    if (FStatement.empty()) FStatementLine = FReader.LineIndex();
    FStatement.push_back(line);
    FStatementLines.push_back(FReader.LineIndex());
    if (first) ++FLinesRead;
    // A statement ends with the first line that ends in "." after its comment is stripped. Its
    // lines are parsed together, as one subject.
    if (line.ends_with('.')) {
      ParseStatement();
      ++completed;
    }
  }
  // Lines still pending at the end of the file mean the last statement has no closing ".".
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

// Blank-node state is reset for each statement. A tab in the first line makes the tab, rather than
// a space, end the subject.
void TTurtleLoader::ParseStatement() {
  std::string firstLine = FStatement.front();
  FObjectListOpen = false;
  FBlankPrefix.clear();
  FBlankLevels.clear();
  FParseLine = FStatementLines.front();
  std::string subject;
  std::string_view rest;
  bool hasRest = true;
  if (firstLine.starts_with('[')) {
    // A blank node as the subject: its own properties and those after "]" are all its.
    subject = NewBlankLabel();
    // A subject level produces no triple on its "]"; its prefix size of 0 leaves the column names
    // without a prefix.
    FBlankLevels.push_back({0, std::string(), FTriplesAdded, true});
    rest = std::string_view(firstLine).substr(1);
  } else {
    char sep = firstLine.find('\t') != std::string::npos ? '\t' : ' ';
    size_t at = firstLine.find(sep);
    std::string subjectText = at == std::string::npos ? Trim(firstLine) : firstLine.substr(0, at);
    ExpandPrefixedName(subject, subjectText);
    DecodeIriTerm(subject);
    hasRest = at != std::string::npos;
    if (hasRest) rest = std::string_view(firstLine).substr(at + 1);
  }
  if (hasRest) ParseLine(subject, rest);
  for (size_t i = 1; i < FStatement.size(); ++i) {
    FParseLine = FStatementLines[i];
    ParseLine(subject, FStatement[i]);
  }
  // Any "[" still open when all of the statement's lines are parsed makes the statement malformed.
  if (!FBlankLevels.empty())
    Malformed(FStatementLine, "a blank node \"[\" is not closed: " + FStatement.front());
  FStatement.clear();
  FStatementLines.clear();
}

// A line is pieces of predicate-object pairs between the brackets of blank nodes; the brackets
// are found in one pass outside literals and IRIs.
void TTurtleLoader::ParseLine(const std::string& subject, std::string_view lineText) {
  std::string_view line = TrimRdfLine(lineText);
  size_t start = 0;
  for (;;) {
    size_t at = FindOutsideTerms(line, "[]", start);
    if (at == std::string_view::npos) {
      ParsePairs(subject, line.substr(start));
      return;
    }
    std::string_view head = line.substr(start, at - start);
    if (line[at] == '[')
      OpenBlank(subject, head);
    else
      CloseBlank(subject, head);
    start = at + 1;
  }
}

// Predicate-object pairs separated by ";"; a leading "," goes on with the objects of the
// current predicate (after a blank node in an object list).
void TTurtleLoader::ParsePairs(const std::string& subject, std::string_view text) {
  text = TrimRdfLine(text);
  if (text.starts_with(',')) {
    FObjectListOpen = true;
    text = TrimRdfLine(text.substr(1));
  }
  for (std::string_view pair : SplitOutside(text, ';')) {
    pair = TrimRdfLine(pair);
    if (!pair.empty() && pair != ".") ParsePair(subject, pair);
  }
}

// "[": the pairs before it are the outer node's; the last piece names the predicate whose
// object the blank node is (none after "," or a line that ended with ",": the current one).
void TTurtleLoader::OpenBlank(const std::string& subject, std::string_view head) {
  // SplitOutside returns at least one part, so pieces.back() exists even for an empty head.
  std::vector<std::string_view> pieces = SplitOutside(TrimRdfLine(head), ';');
  std::string_view last = TrimRdfLine(pieces.back());
  pieces.pop_back();
  for (std::string_view pair : pieces) ParsePairs(subject, pair);
  if (last.starts_with(',')) {
    FObjectListOpen = true;
    last = TrimRdfLine(last.substr(1));
  }
  // A trailing "," means the blank node is one more object of this predicate. The objects before
  // it are added now, and FPredicate stays as it is.
  if (last.ends_with(',')) {
    ParsePair(subject, last);  // objects before the blank node in the same list
  } else if (!last.empty() && !FObjectListOpen) {
    FPredicate = std::string(last);
  }
  FObjectListOpen = false;
  // MaxBlankDepth caps how many brackets can be open at once, and with it the length of the column
  // prefix.
  if (FBlankLevels.size() >= MaxBlankDepth)
    Malformed(FParseLine, "nesting deeper than " + IntToStr(static_cast<int64_t>(MaxBlankDepth)) + " levels");
  // Nested predicates join their local names with "_". For example, "address [ geo [ lat" gives
  // the column "address_geo_lat". PrefixSize lets "]" cut the prefix back.
  FBlankLevels.push_back({FBlankPrefix.size(), FPredicate, FTriplesAdded, false});
  if (!FBlankPrefix.empty()) FBlankPrefix += '_';
  FBlankPrefix += GetRdfLocalName(FPredicate);
}

// "]": the pairs before it are the blank node's. A blank node with nothing inside is stored as
// its own label, so the statement is not lost.
void TTurtleLoader::CloseBlank(const std::string& subject, std::string_view head) {
  ParsePairs(subject, head);
  if (FBlankLevels.empty()) Malformed(FParseLine, "\"]\" without its \"[\"");
  TBlankLevel level = std::move(FBlankLevels.back());
  FBlankLevels.pop_back();
  FBlankPrefix.resize(level.PrefixSize);
  FObjectListOpen = false;
  if (level.Subject) return;
  FPredicate = std::move(level.Predicate);
  // When no triple was added since "[", a fresh label is stored as the object, so the predicate
  // still appears.
  if (FTriplesAdded == level.TriplesBefore) AddObject(subject, NewBlankLabel());
}

std::string TTurtleLoader::NewBlankLabel() { return "_:b" + IntToStr(FBlankLabels++); }

bool TTurtleLoader::IsTypePredicate() const {
  // Any predicate whose local name is "type" counts, whatever its namespace.
  if (FPredicate == "a" || GetRdfLocalName(FPredicate) == "type") return true;
  std::string expanded;
  ExpandPrefixedName(expanded, FPredicate);
  return expanded == RdfType || CleanRdfTerm(expanded) == RdfType;
}

void TTurtleLoader::ParsePair(const std::string& subject, std::string_view pair) {
  bool continuesList = FObjectListOpen;
  bool opensList = pair.ends_with(',');
  // Only one trailing ",", ";" or "." is removed; opensList has already recorded a ",".
  if (pair.ends_with(',') || pair.ends_with(';') || pair.ends_with('.')) pair.remove_suffix(1);
  FObjectListOpen = false;
  pair = TrimRdfLine(pair);
  std::string_view rest = pair;
  // A line that goes on with objects of the current predicate starts with an object.
  bool objectOnly = continuesList || pair.starts_with('"') || pair.starts_with('\'');
  if (!objectOnly) {
    char sep = pair.find('\t') != std::string_view::npos ? '\t' : ' ';
    size_t at = pair.find(sep);
    // Without a separator, the whole pair is an object of the current FPredicate.
    if (at != std::string_view::npos) {
      FPredicate = std::string(TrimRdfLine(pair.substr(0, at)));
      rest = TrimRdfLine(pair.substr(at + 1));
    }
  }
  FObjectListOpen = opensList;
  for (std::string_view object : SplitOutside(rest, ',')) {
    object = TrimRdfLine(object);
    if (!object.empty()) AddObject(subject, object);
  }
}

void TTurtleLoader::AddObject(const std::string& subject, std::string_view objectText) {
  std::string predicate = GetRdfLocalName(FPredicate);
  std::string object, datatype;
  // A language tag goes into the datatype column and onto the column name. For example, "chat"@fr
  // under "label" gives the column "label_fr".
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
  // The graph column stays empty, since Turtle has no graphs.
  Table->Append(CleanRdfTerm(subject), predicate, object, "", datatype);
  ++FTriplesAdded;
}

}  // namespace quarlen
