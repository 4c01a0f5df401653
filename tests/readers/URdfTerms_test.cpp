// RDF terms: format detection, term clean-up, local names, comments and the term scanner.
#include "readers/URdfTerms.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace quarlen;

TEST(RdfTerms, FormatByExtensionThenByTheFirstFiveLines) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* text;
    const char* format;
  } cases[] = {
      {"a.TTL", "", "turtle"},
      {"a.nt", "", "ntriples"},
      {"a.nq", "", "nquads"},
      {"a.jsonld", "", "jsonld"},
      {"a.trig", "", "trig"},
      {"a.html", "", "rdfa"},
      {"a.owl", "", "xml"},
      {"noext", "# one\n# two\n@prefix ex: <http://e/> .\n", "turtle"},
      {"a.rdf", "<?xml version=\"1.0\"?>\n@prefix\n", "xml"},
      {"both.rdf", "@prefix <?xml\n", "turtle"},
      {"late.rdf", "1\n2\n3\n4\n5\n@prefix ex: <http://e/> .\n", "xml"},
      {"plain.xml", "nothing here\n", "xml"},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir.File(c.name), c.text);
    EXPECT_EQ(DetectRdfFormat(dir.File(c.name)), c.format) << c.name;
  }
}

// CleanRdfTerm removes only the angle brackets of an IRI; prefixed names and quoted literals come
// back unchanged.
TEST(RdfTerms, CleanAndLocalNames) {
  EXPECT_EQ(CleanRdfTerm("<http://e/a>"), "http://e/a");
  EXPECT_EQ(CleanRdfTerm("ex:a"), "ex:a");
  EXPECT_EQ(CleanRdfTerm("\"<b>\""), "\"<b>\"");
  struct Case {
    const char* term;
    const char* local;
  } cases[] = {
      {"<http://xmlns.com/foaf/0.1/name>", "name"},
      {"http://www.w3.org/1999/02/22-rdf-syntax-ns#type", "type"},
      {"https://e.org/a/b", "b"},
      {"foaf:name", "foaf_name"},
      {"a:b:c", "a_b:c"},
      {":local", "local"},
      {"@en", "en"},
      {"plain", "plain"},
      {"", ""},
  };
  // The local name is the text after the last "/" or "#". A prefixed name has its first colon
  // turned into "_" ("a:b:c" gives "a_b:c"), a leading ":" or "@" is dropped, and empty input
  // stays empty.
  for (const Case& c : cases) EXPECT_EQ(GetRdfLocalName(c.term), c.local) << c.term;
  EXPECT_EQ(GetRdfShortName("http://schema.org/Person"), "Person");
  // The short name also stops at the first "." after the local name, so "Thing.v2" gives "Thing".
  EXPECT_EQ(GetRdfShortName("http://e.org/v#Thing.v2"), "Thing");
}

// "#" starts a comment only outside IRIs and literals, including literals with escaped quotes. The
// white space before the comment is trimmed.
TEST(RdfTerms, CommentsOnlyOutsideIrisAndLiterals) {
  struct Case {
    const char* line;
    const char* result;
  } cases[] = {
      {"ex:a ex:p ex:o . # done", "ex:a ex:p ex:o ."},
      {"<http://e/a#frag> ex:p \"x\" .", "<http://e/a#frag> ex:p \"x\" ."},
      {"ex:a ex:p \"colour #red\" .", "ex:a ex:p \"colour #red\" ."},
      {"ex:a ex:p \"say \\\"#\\\"\" . #c", "ex:a ex:p \"say \\\"#\\\"\" ."},
      {"ex:p ex:o # no full stop", "ex:p ex:o"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripTurtleComment(c.line), c.result) << c.line;
}

TEST(RdfTerms, ScannerDecodesLiteralsAndRejectsMalformedTerms) {
  struct Case {
    const char* text;
    TRdfTerm::TKind kind;
    std::string value, datatype, language;
  } cases[] = {
      {"<http://e/a> x", TRdfTerm::Iri, "http://e/a", "", ""},
      {"<http://e/\\u00E9>", TRdfTerm::Iri, "http://e/\xC3\xA9", "", ""},
      {"_:b1 .", TRdfTerm::Blank, "_:b1", "", ""},
      {"\"a\\tb\\\"c\\\\\"", TRdfTerm::Literal, "a\tb\"c\\", "", ""},
      {"\"\\U0001F600\"@en-GB .", TRdfTerm::Literal, "\xF0\x9F\x98\x80", "", "en-GB"},
      {"\"42\"^^<http://www.w3.org/2001/XMLSchema#integer>", TRdfTerm::Literal, "42",
       "http://www.w3.org/2001/XMLSchema#integer", ""},
      {"'single'^^xsd:string ;", TRdfTerm::Literal, "single", "xsd:string", ""},
      {"\"\"\"long \"quoted\" text\"\"\"", TRdfTerm::Literal, "long \"quoted\" text", "", ""},
      {"ex:name.", TRdfTerm::Name, "ex:name", "", ""},
      {"3.14 .", TRdfTerm::Name, "3.14", "", ""},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    TRdfTerm term;
    std::string error;
    ASSERT_TRUE(ScanRdfTerm(c.text, pos, term, error)) << c.text << ": " << error;
    EXPECT_EQ(term.Kind, c.kind) << c.text;
    EXPECT_EQ(term.Value, c.value) << c.text;
    EXPECT_EQ(term.Datatype, c.datatype) << c.text;
    EXPECT_EQ(term.Language, c.language) << c.text;
  }
  for (const char* bad : {"<http://e/a", "\"open", "\"bad \\q escape\"", "\"x\"@", "\"\\u12\"", ""}) {
    size_t pos = 0;
    TRdfTerm term;
    std::string error;
    EXPECT_FALSE(ScanRdfTerm(bad, pos, term, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}
