// Routines shared by the RDF loaders, data views and source options: which RDF syntax a file
// is written in, the clean-up of a term before it is stored, the short name of an IRI used for
// columns and items, and a scanner for one N-Triples style term (IRI, blank node or literal
// with its escapes decoded).
#pragma once

#include <string>
#include <string_view>

namespace quarlen {

// The first `target` at or after `from` that stands outside "<...>" IRIs and quoted literals
// (backslash escapes honoured); npos when there is none.
size_t FindOutsideTerms(std::string_view text, char target, size_t from = 0);
// The same for the first of any of `targets`.
size_t FindOutsideTerms(std::string_view text, std::string_view targets, size_t from = 0);

// The text without the blanks and control characters around it (a view, nothing copied).
std::string_view TrimRdfLine(std::string_view text);

// "xml", "n3", "turtle", "ntriples", "trix", "rdfa", "nquads", "trig" or "jsonld": by the
// extension (letter case ignored), else by the first five lines.
std::string DetectRdfFormat(const std::string& fileName);
// "turtle" when one of the first five lines holds "@prefix" before any holds "<?xml" or
// "<rdf:RDF"; "xml" otherwise.
std::string DetectRdfFormatByContent(const std::string& fileName);

// "<iri>" loses its angle brackets; anything else stays.
std::string CleanRdfTerm(std::string_view term);
// The name a column or item gets for an IRI: its fragment, its last path segment, or a
// prefixed name with the first ":" made "_".
std::string GetRdfLocalName(std::string_view term);
// The same, appended to `out` (whose buffer callers on the record path reuse).
void AppendRdfLocalName(std::string& out, std::string_view term);
// The fragment or last path segment without any extension.
std::string GetRdfShortName(std::string_view term);
// The line without a trailing comment: the text before the first "#" that stands outside
// IRIs in angle brackets and outside quoted literals, trimmed. A line without such a "#"
// comes back unchanged.
std::string StripTurtleComment(std::string_view line);

// Decodes the ECHAR (\t \b \n \r \f \" \' \\) and UCHAR (\uXXXX, \UXXXXXXXX) escapes of a
// literal's body. Returns false (and leaves `out` partial) on a malformed escape.
bool DecodeRdfEscapes(std::string_view body, std::string& out);

// One term of a line as the N-Triples family writes it.
struct TRdfTerm {
  enum TKind { None, Iri, Blank, Literal, Name } Kind = None;
  std::string Value;     // IRI without brackets, "_:label", decoded literal text, or the name as written
  std::string Datatype;  // a literal's datatype (IRI without brackets, or a prefixed name as written)
  std::string Language;  // a literal's language tag
};

// Reads the term that starts at `pos` (blanks before it skipped) and moves `pos` past it.
// Literals may be in double or single quotes, long ("""...""") included, followed by "@tag" or
// "^^" and an IRI or prefixed name. Anything else up to a blank, ",", ";" or a final "." is a
// Name (prefixed name, number, boolean, keyword). Returns false with `error` set when the
// text is malformed (unterminated IRI or literal, bad escape).
bool ScanRdfTerm(std::string_view line, size_t& pos, TRdfTerm& term, std::string& error);
void SkipRdfBlanks(std::string_view line, size_t& pos);

}  // namespace quarlen
