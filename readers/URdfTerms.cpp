// RDF terms and format detection.
#include "readers/URdfTerms.h"

#include <cctype>
#include <cstdint>
#include <map>

#include "app/URtl.h"
#include "app/UStringList.h"
#include "text/UTextFile.h"
#include "text/UUtf8.h"

namespace quarlen {

// Bytes up to the space character, control characters included, are trimmed from both ends; the
// unsigned cast keeps UTF-8 bytes above 127 in place.
std::string_view TrimRdfLine(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

size_t FindOutsideTerms(std::string_view text, char target, size_t from) {
  return FindOutsideTerms(text, std::string_view(&target, 1), from);
}

// Skips quoted literals (a backslash hides the next character) and "<...>" IRIs: in <a#b> "x#y" #
// c, searching for "#" finds only the third one. A quote or IRI left open gives npos.
size_t FindOutsideTerms(std::string_view text, std::string_view targets, size_t from) {
  char quote = 0;
  bool inIri = false;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (inIri) {
      if (c == '>') inIri = false;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '<') {
      inIri = true;
    } else if (targets.find(c) != std::string_view::npos) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string DetectRdfFormat(const std::string& fileName) {
  static const std::map<std::string, std::string, std::less<>> byExtension = {
      {"rdfs", "xml"},    {"owl", "xml"},   {"n3", "n3"},       {"ttl", "turtle"}, {"nt", "ntriples"},
      {"ntriples", "ntriples"}, {"trix", "trix"}, {"xhtml", "rdfa"}, {"html", "rdfa"}, {"svg", "rdfa"},
      {"nq", "nquads"},   {"trig", "trig"}, {"jsonld", "jsonld"}, {"json", "jsonld"}};
  // The extension is lowercased and loses its dot: "Data.TTL" gives "ttl", hence "turtle".
  std::string ext = LowerCase(ExtractFileExt(ExtractFileName(fileName)));
  if (!ext.empty()) ext.erase(0, 1);
  // Some extensions map to formats such as "trix", "rdfa" and "trig", which CreateLoader rejects
  // as not supported.
  if (auto it = byExtension.find(ext); it != byExtension.end()) return it->second;
  return DetectRdfFormatByContent(fileName);
}

std::string DetectRdfFormatByContent(const std::string& fileName) {
  TStringList lines;
  // Only the first 5 lines are looked at; "@prefix" means Turtle, and everything else, with XML
  // markers or without, gives "xml".
  ReadFirstLines(fileName, 5, lines);
  for (const std::string& line : lines) {
    if (line.find("@prefix") != std::string::npos) return "turtle";
    if (line.find("<?xml") != std::string::npos || line.find("<rdf:RDF") != std::string::npos) return "xml";
  }
  return "xml";
}

std::string CleanRdfTerm(std::string_view term) {
  if (term.size() >= 2 && term.front() == '<' && term.back() == '>') {
    size_t close = term.find('>', 1);
    return std::string(term.substr(1, close - 1));
  }
  return std::string(term);
}

namespace {

// The local name's text inside `term` (a view, nothing copied); `colon` is the position in it
// of the ":" that the name shows as "_", or npos.
std::string_view LocalNamePart(std::string_view term, size_t& colon) {
  std::string_view s = term;
  if (s.size() >= 2 && s.front() == '<' && s.back() == '>') s = s.substr(1, s.find('>', 1) - 1);
  colon = std::string_view::npos;
  if (size_t at = s.find("http://"); at != std::string_view::npos)
    s.remove_prefix(at + 7);
  else if (size_t at2 = s.find("https://"); at2 != std::string_view::npos)
    s.remove_prefix(at2 + 8);
  // Order decides: a fragment wins ("ex.org/ns#name" gives "name"), then a leading ":" or "@" is
  // dropped, then a prefixed name is kept whole with its colon reported ("foaf:name", colon 4),
  // then the text after the last "/" is taken ("ex.org/a/b" gives "b").
  if (size_t hash = s.rfind('#'); hash != std::string_view::npos) return s.substr(hash + 1);
  if (s.starts_with(':') || s.starts_with('@')) return s.substr(1);
  if (size_t at = s.find(':'); at != std::string_view::npos) {
    colon = at;
    return s;
  }
  if (size_t slash = s.rfind('/'); slash != std::string_view::npos) return s.substr(slash + 1);
  return s;
}

}  // namespace

void AppendRdfLocalName(std::string& out, std::string_view term) {
  size_t colon;
  std::string_view part = LocalNamePart(term, colon);
  const size_t at = out.size();
  out.append(part);
  // colon counts from the part's start, so at+colon is that colon in out: "foaf:name" appends
  // "foaf_name".
  if (colon != std::string_view::npos) out[at + colon] = '_';
}

std::string GetRdfLocalName(std::string_view term) {
  std::string out;
  AppendRdfLocalName(out, term);
  return out;
}

std::string GetRdfShortName(std::string_view term) {
  // Keeps what follows the last "#", else the last "/", then hands it to ExtractFileBaseName.
  std::string s(term);
  if (size_t hash = s.rfind('#'); hash != std::string::npos)
    s.erase(0, hash + 1);
  else if (size_t slash = s.rfind('/'); slash != std::string::npos)
    s.erase(0, slash + 1);
  return ExtractFileBaseName(s);
}

namespace {

// Position of the first "#" outside "<...>" and quoted literals, npos when there is none.
size_t CommentStart(std::string_view line) { return FindOutsideTerms(line, '#'); }

bool HexValue(std::string_view hex, uint32_t& value) {
  // Each digit shifts four bits in, so 8 digits fill the 32 bits: "00E9" gives 0xE9. An empty text
  // gives 0 and true; any non-hex character gives false.
  value = 0;
  for (char c : hex) {
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value |= static_cast<uint32_t>(c - 'A' + 10);
    else
      return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decodes \uXXXX and \UXXXXXXXX (the only escapes an IRI may hold).
bool DecodeIri(std::string_view body, std::string& out) {
  out.clear();
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      // Most IRIs hold no escape: the run up to the next backslash goes in at once.
      size_t next = body.find('\\', i);
      if (next == std::string_view::npos) next = body.size();
      out.append(body.data() + i, next - i);
      // i lands just before the next backslash, and the loop's ++i puts it on that backslash.
      i = next - 1;
      continue;
    }
    if (i + 1 >= body.size()) return false;
    size_t n = body[i + 1] == 'u' ? 4 : body[i + 1] == 'U' ? 8 : 0;
    uint32_t cp;
    if (n == 0 || i + 2 + n > body.size() || !HexValue(body.substr(i + 2, n), cp) || cp > 0x10FFFF) return false;
    AppendUtf8Char(out, cp);
    // Skips the letter and the n digits; the loop's ++i then moves past the last digit.
    i += 1 + n;
  }
  return true;
}

}  // namespace

std::string StripTurtleComment(std::string_view line) {
  size_t hash = CommentStart(line);
  // Without a comment the line comes back untrimmed; with one, the text before it is trimmed: <a>
  // <b> "c#d" . # note gives <a> <b> "c#d" .
  if (hash == std::string_view::npos) return std::string(line);
  return Trim(line.substr(0, hash));
}

bool DecodeRdfEscapes(std::string_view body, std::string& out) {
  out.clear();
  // Every escape is at least as long as what it decodes to (\t is 2 bytes for 1, \U is 10 for at
  // most 4), so the output never outgrows this reservation.
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      size_t next = body.find('\\', i);
      if (next == std::string_view::npos) next = body.size();
      out.append(body.data() + i, next - i);
      i = next - 1;
      continue;
    }
    // A backslash at the very end fails the literal.
    if (++i >= body.size()) return false;
    switch (body[i]) {
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'f': out += '\f'; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case '\\': out += '\\'; break;
      case 'u':
      case 'U': {
        size_t n = body[i] == 'u' ? 4 : 8;
        uint32_t cp;
        if (i + 1 + n > body.size() || !HexValue(body.substr(i + 1, n), cp) || cp > 0x10FFFF) return false;
        AppendUtf8Char(out, cp);
        i += n;
        break;
      }
      // An unknown escape letter fails the literal instead of being kept.
      default: return false;
    }
  }
  return true;
}

void SkipRdfBlanks(std::string_view line, size_t& pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
}

namespace {

// The IRI in angle brackets at `pos`, decoded into `out`; `pos` moves past its ">".
bool ScanIri(std::string_view line, size_t& pos, std::string& out, std::string& error) {
  // pos stands on "<"; the search ignores backslashes, so the first ">" always ends the IRI.
  size_t close = line.find('>', pos + 1);
  if (close == std::string_view::npos) {
    error = "an IRI has no closing \">\"";
    return false;
  }
  if (!DecodeIri(line.substr(pos + 1, close - pos - 1), out)) {
    error = "an IRI holds a malformed escape";
    return false;
  }
  pos = close + 1;
  return true;
}

}  // namespace

bool ScanRdfTerm(std::string_view line, size_t& pos, TRdfTerm& term, std::string& error) {
  // Every field is reset, so a reused term carries nothing over from the one scanned before.
  term.Kind = TRdfTerm::None;
  term.Value.clear();
  term.Datatype.clear();
  term.Language.clear();
  SkipRdfBlanks(line, pos);
  if (pos >= line.size()) {
    error = "a term is missing";
    return false;
  }
  char c = line[pos];
  if (c == '<') {
    if (!ScanIri(line, pos, term.Value, error)) return false;
    term.Kind = TRdfTerm::Iri;
    return true;
  }
  if (c == '"' || c == '\'') {
    // Three opening quotes of the same kind start a long literal.
    bool isLong = line.substr(pos, 3) == std::string(3, c);
    size_t start = pos + (isLong ? 3 : 1);
    size_t i = start;
    size_t end = std::string_view::npos;
    for (; i < line.size(); ++i) {
      // An escaped character is passed over, so \" does not close the literal; decoding happens
      // only after the end is found.
      if (line[i] == '\\') {
        ++i;
        continue;
      }
      if (line[i] != c) continue;
      if (!isLong) {
        end = i;
        break;
      }
      if (line.substr(i, 3) == std::string(3, c)) {
        // A long literal may end in one or two quotes of its own before the closing three.
        while (i + 3 < line.size() && line[i + 3] == c) ++i;
        end = i;
        break;
      }
    }
    if (end == std::string_view::npos) {
      error = "a literal has no closing quote";
      return false;
    }
    if (!DecodeRdfEscapes(line.substr(start, end - start), term.Value)) {
      error = "a literal holds a malformed escape";
      return false;
    }
    term.Kind = TRdfTerm::Literal;
    // pos moves past the closing quote or quotes, where a language tag or a datatype may follow.
    pos = end + (isLong ? 3 : 1);
    if (pos < line.size() && line[pos] == '@') {
      size_t tagStart = ++pos;
      while (pos < line.size() && (std::isalnum(static_cast<unsigned char>(line[pos])) || line[pos] == '-')) ++pos;
      term.Language = std::string(line.substr(tagStart, pos - tagStart));
      if (term.Language.empty()) {
        error = "a language tag is empty";
        return false;
      }
    } else if (line.substr(pos, 2) == "^^") {
      pos += 2;
      // The common form, an IRI, is decoded straight into the field (its buffer is reused).
      if (pos < line.size() && line[pos] == '<') return ScanIri(line, pos, term.Datatype, error);
      TRdfTerm datatype;
      // A prefixed datatype such as xsd:string is accepted as a Name and stored unexpanded; a
      // literal or a blank node is refused.
      if (!ScanRdfTerm(line, pos, datatype, error)) return false;
      if (datatype.Kind != TRdfTerm::Iri && datatype.Kind != TRdfTerm::Name) {
        error = "a datatype is not an IRI";
        return false;
      }
      term.Datatype = std::move(datatype.Value);
    }
    return true;
  }
  // Anything else is a bare token: a prefixed name, a "_:" blank label or another word, ended by a
  // blank, ",", ";", "<" or a quote.
  size_t start = pos;
  while (pos < line.size() && !IsBlank(line[pos]) && line[pos] != ',' && line[pos] != ';' && line[pos] != '<' &&
         line[pos] != '"') {
    // A "." ends the name when what follows is no more name (the statement's full stop).
    if (line[pos] == '.' && (pos + 1 >= line.size() || IsBlank(line[pos + 1]) || line[pos + 1] == '#')) break;
    ++pos;
  }
  // pos==start means the first character is itself a stopper (",", ";" or a name-ending "."),
  // which the message quotes; pos is inside the line here because the end was checked above.
  if (pos == start) {
    error = std::string("unexpected \"") + line[pos] + "\"";
    return false;
  }
  // "ex:a." before the line's end gives "ex:a", while "3.14" keeps its dot because a name
  // character follows it.
  term.Value = std::string(line.substr(start, pos - start));
  term.Kind = term.Value.starts_with("_:") ? TRdfTerm::Blank : TRdfTerm::Name;
  return true;
}

}  // namespace quarlen
