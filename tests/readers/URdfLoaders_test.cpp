// The Turtle, N-Triples and N-Quads loaders: what each stores in the triple table, chunks and
// estimates, and the errors for malformed input.
#include <gtest/gtest.h>

#include "readers/UJsonLdLoader.h"
#include "readers/UNqLoader.h"
#include "readers/UNtLoader.h"
#include "readers/UTurtleLoader.h"
#include "readers/UXmlLoader.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

// Every row as "subject|predicate|object|graph_name|object_datatype".
std::vector<std::string> Rows(TRdfTripleTable& table) {
  std::vector<std::string> rows;
  // The query reads t_spo in rowid order, so rows come out in the order the loader inserted them,
  // and the expected lists below also pin insertion order.
  TRdfQuery query(table.Db(), "select * from t_spo order by rowid");
  while (query.Step()) {
    std::string row;
    // The bar goes only between columns, so an empty column leaves two bars side by side. For
    // example, a triple with no graph and no datatype reads "s|p|o||".
    for (int i = 0; i < 5; ++i) row += (i ? "|" : "") + std::string(query.Column(i));
    rows.push_back(row);
  }
  return rows;
}

// Keeps the table, both string lists and the loader together on the heap, so the pointers Load
// hands to the loader stay valid for as long as the test holds the returned object.
struct Loaded {
  TRdfTripleTable Table;
  TStringList Prefixes, ClassTypes;
  // Declared last, so it is destroyed first, before the table and lists it points at, because
  // members are destroyed in reverse order of declaration.
  std::unique_ptr<TRdfLoader> Loader;
};

// Builds a loader of the given type, points its outputs at a fresh Loaded and reads the first
// chunk. An exception from LoadFirst leaves this function, which is what the error cases catch
// through test::ErrorOf.
template <class TLoader>
std::unique_ptr<Loaded> Load(const std::string& file, bool whole = true) {
  // Allocated rather than returned by value, so the addresses taken on the next lines do not move
  // when the result is returned.
  auto loaded = std::make_unique<Loaded>();
  // The JSON-LD loader's constructor alone takes an encoding as well as the file name.
  if constexpr (std::is_same_v<TLoader, TJsonLdLoader>)
    loaded->Loader = std::make_unique<TLoader>(file, "UTF-8");
  else
    loaded->Loader = std::make_unique<TLoader>(file);
  loaded->Loader->Prefixes = &loaded->Prefixes;
  loaded->Loader->ClassTypes = &loaded->ClassTypes;
  loaded->Loader->Table = &loaded->Table;
  // With false the loader reads in chunks. The tests below show 200 triples per chunk for Turtle
  // and RDF/XML, and a thousand lines per chunk for N-Triples.
  loaded->Loader->WholeFile = whole;
  // Fills Table, Prefixes and ClassTypes with the first chunk, or with the whole file when
  // WholeFile is set.
  loaded->Loader->LoadFirst();
  return loaded;
}

class RdfLoaders : public ::testing::Test {
 protected:
  // Returns the full path of the written file, because the error messages name the file by that
  // path.
  std::string Write(const std::string& name, const std::string& text) {
    test::WriteFile(Dir.File(name), text);
    return Dir.File(name);
  }
  test::TempDir Dir;
};

}  // namespace

TEST_F(RdfLoaders, TurtleStoresShortPredicatesExpandedSubjectsAndClasses) {
  // foaf: and xsd: are used without being declared. The blank node spread over several lines has
  // its inner predicates chained onto ex:addr.
  auto l = Load<TTurtleLoader>(Write("a.ttl",
                                     "@prefix ex: <http://e.org/> .\n"
                                     "PREFIX rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#>\n"
                                     "@prefix : <http://default/> .\n"
                                     "ex:alice foaf:name \"Alice\" .\n"
                                     "ex:alice a ex:Person ;   # a comment\n"
                                     "    ex:age \"42\"^^xsd:integer ;\n"
                                     "    ex:label \"bonjour\"@fr , \"salut\"@fr ;\n"
                                     "    ex:note \"a, b; c # d\" ;\n"
                                     "    ex:knows ex:bob, <http://e.org/carol> .\n"
                                     "ex:bob rdf:type ex:Person .\n"
                                     "<http://e.org/x:y> ex:p \"q\" . \n"
                                     ":local ex:p ex:Person .\n"
                                     "ex:acme ex:addr [\n"
                                     "    ex:street \"1 Main St\" ;\n"
                                     "    ex:city \"Springfield\"\n"
                                     "] .\n"));
  // Subjects with a declared prefix are expanded, while objects keep their prefixed form.
  // Predicates become prefix_local, and a language tag is appended to the predicate as well as
  // stored in the fifth column. The "#" and ";" inside a literal stay text, and ":local" is kept
  // as written.
  EXPECT_EQ(Rows(l->Table), (std::vector<std::string>{
                                "http://e.org/alice|foaf_name|Alice||",
                                "http://e.org/alice|a|ex:Person||",
                                "http://e.org/alice|ex_age|42||xsd:integer",
                                "http://e.org/alice|ex_label_fr|bonjour||fr",
                                "http://e.org/alice|ex_label_fr|salut||fr",
                                "http://e.org/alice|ex_note|a, b; c # d||",
                                "http://e.org/alice|ex_knows|ex:bob||",
                                "http://e.org/alice|ex_knows|http://e.org/carol||",
                                "http://e.org/bob|rdf_type|ex:Person||",
                                "http://e.org/x:y|ex_p|q||",
                                ":local|ex_p|ex:Person||",
                                "http://e.org/acme|ex_addr_ex_street|1 Main St||",
                                "http://e.org/acme|ex_addr_ex_city|Springfield||",
                            }));
  // ex:Person comes through both "a" and rdf:type but is listed once.
  EXPECT_EQ(l->ClassTypes.Join(" "), "ex:Person");
  // Entries are name=IRI with CRLF endings in declaration order. The default prefix ":" does not
  // appear, even though it was declared.
  EXPECT_EQ(l->Prefixes.Text(), "ex=http://e.org/\r\nrdf=http://www.w3.org/1999/02/22-rdf-syntax-ns#\r\n");
}

TEST_F(RdfLoaders, TurtleChunksEstimatesAndUnendedStatements) {
  // One prefix line plus 450 statements gives the 451 lines that the estimate reports.
  std::string text = "@prefix ex: <http://e.org/> .\n";
  for (int i = 0; i < 450; ++i) text += "ex:s" + std::to_string(i) + " ex:p \"" + std::to_string(i) + "\" .\n";
  // Passing false gives chunked reading, so only the first 200 statements are in the table here.
  auto l = Load<TTurtleLoader>(Write("big.ttl", text), false);
  EXPECT_EQ(l->Table.Count(), 200);
  // 200 triples from 200 statement lines, over the file's 451 lines.
  EXPECT_EQ(l->Loader->EstimatedCount, 451);
  ASSERT_TRUE(l->Loader->HasMore());
  // Each LoadNext replaces the table's contents rather than adding to them, so the count stays 200
  // and does not reach 400.
  l->Loader->LoadNext();
  EXPECT_EQ(l->Table.Count(), 200);
  l->Loader->LoadNext();
  // 450 statements minus the 400 already read leaves 50 in the last chunk.
  EXPECT_EQ(l->Table.Count(), 50);
  EXPECT_EQ(Rows(l->Table).back(), "http://e.org/s449|ex_p|449||");
  EXPECT_FALSE(l->Loader->HasMore());
  // Restart reads from the top of the file again, so the first chunk, starting at s0, is back in
  // the table.
  l->Loader->Restart();
  EXPECT_EQ(Rows(l->Table).front(), "http://e.org/s0|ex_p|0||");

  // A file of two comment lines gives no triples and an estimate of 0, so comment lines are not
  // counted in the estimate.
  auto comments = Load<TTurtleLoader>(Write("c.ttl", "# only\n# comments\n"), false);
  EXPECT_EQ(comments->Table.Count(), 0);
  EXPECT_EQ(comments->Loader->EstimatedCount, 0);

  // The second statement runs to the end of the file without its ".". The message names the path,
  // the line the statement starts on, the reason and the statement's text.
  EXPECT_EQ(test::ErrorOf([&] { Load<TTurtleLoader>(Write("u.ttl", "ex:a ex:p \"x\" .\nex:b ex:p \"y\"\n")); }),
            "Malformed Turtle statement in " + Dir.File("u.ttl") +
                " at line 2: the statement does not end with \".\": ex:b ex:p \"y\"");
  // An unclosed quote must fail, but this check does not pin the wording of the message.
  EXPECT_NE(test::ErrorOf([&] { Load<TTurtleLoader>(Write("q.ttl", "ex:a ex:p \"open .\n")); }), "");
}

// A blank node written on one line is ordinary Turtle: it is read as the form over several
// lines is, and a statement the loader cannot take is refused, never dropped.
TEST_F(RdfLoaders, TurtleBlankNodesOnOneLineNestedOrAsSubject) {
  auto l = Load<TTurtleLoader>(Write("b.ttl",
                                     "@prefix ex: <http://e.org/> .\n"
                                     "ex:s ex:p [ ex:q \"x\" ] .\n"
                                     "ex:s ex:a \"1\" ; ex:p [ ex:q \"y\" ; ex:r [ ex:t \"z\" ] ] ; ex:b \"2\" .\n"
                                     "ex:s ex:p [ ex:q \"u\" ] , [ ex:q \"v\" ] , \"w\" .\n"
                                     "ex:s ex:p [] .\n"
                                     "[ ex:q \"in\" ] ex:p \"out\" .\n"
                                     "ex:s ex:note \"[not a node]\" .\n"
                                     "ex:s ex:p [\n"
                                     "    ex:q \"m\" ; ex:r [ ex:t \"n\" ] ;\n"
                                     "    ex:c \"o\" ] .\n"));
  // Nested properties extend the predicate chain (ex_p_ex_r_ex_t). An empty [] becomes the
  // labelled object _:b0, and a bracketed subject takes the next label, _:b1, for its own rows and
  // the outer ones. The label counter runs across the whole file.
  EXPECT_EQ(Rows(l->Table), (std::vector<std::string>{
                                "http://e.org/s|ex_p_ex_q|x||",
                                "http://e.org/s|ex_a|1||",
                                "http://e.org/s|ex_p_ex_q|y||",
                                "http://e.org/s|ex_p_ex_r_ex_t|z||",
                                "http://e.org/s|ex_b|2||",
                                "http://e.org/s|ex_p_ex_q|u||",
                                "http://e.org/s|ex_p_ex_q|v||",
                                "http://e.org/s|ex_p|w||",
                                "http://e.org/s|ex_p|_:b0||",
                                "_:b1|ex_q|in||",
                                "_:b1|ex_p|out||",
                                "http://e.org/s|ex_note|[not a node]||",
                                "http://e.org/s|ex_p_ex_q|m||",
                                "http://e.org/s|ex_p_ex_r_ex_t|n||",
                                "http://e.org/s|ex_p_ex_c|o||",
                            }));

  struct Case {
    std::string text, why;
  } cases[] = {
      {"ex:s ex:p [ ex:q \"x\" .\n", "at line 1: a blank node \"[\" is not closed: ex:s ex:p [ ex:q \"x\" ."},
      {"ex:s ex:p \"x\" ] .\n", "at line 1: \"]\" without its \"[\""},
      {"ex:s ex:p\n" + std::string(1001, '[') + "\n" + std::string(1001, ']') + " .\n",
       "at line 2: nesting deeper than 1000 levels"},
  };
  // Each case overwrites bad.ttl, and each message repeats the path followed by the case's reason.
  for (const Case& c : cases) {
    std::string file = Write("bad.ttl", c.text);
    EXPECT_EQ(test::ErrorOf([&] { Load<TTurtleLoader>(file); }), "Malformed Turtle statement in " + file + " " + c.why);
  }
  // A thousand levels are read: one row, its predicate the chain of the opening predicates.
  std::string deep = "ex:s ex:p ";
  // Exactly 1000 levels, the deepest accepted, since 1001 was refused above.
  for (int i = 0; i < 1000; ++i) deep += "[ ex:p ";
  deep += "\"x\"" + std::string(1000, ']') + " .\n";
  auto d = Load<TTurtleLoader>(Write("deep.ttl", deep));
  ASSERT_EQ(Rows(d->Table).size(), 1u);
  // No prefix is declared here, so the subject stays "ex:s". The predicate is 1001 copies of
  // "ex_p" joined by "_", giving 1001*4 + 1000 = 5004 characters. With the 5 characters of "ex:s|"
  // and the 4 of "|x||", the row is 5013 long.
  EXPECT_EQ(Rows(d->Table)[0].size(), std::string("ex:s|").size() + 1001 * 5 - 1 + std::string("|x||").size());
}

TEST_F(RdfLoaders, NTriplesFoldsBlankNodesAndTagsPredicates) {
  auto l = Load<TNtLoader>(Write("a.nt",
                                 "# comment\n"
                                 "<http://e/s> <http://e/addr> _:b1 .\n"
                                 "_:b1 <http://e/street> \"1 Main St\" .\n"
                                 "_:b1\t<http://e/city>\t\"Springfield\" . # trailing comment\n"
                                 "<http://e/s> <http://e/label> \"hi # there\"@en .\n"
                                 "<http://e/s> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/P> .\n"
                                 "<http://e/s> <http://e/mail> \"a@b.org\" .\n"
                                 "_:b9 <http://e/p> \"tab\\there\\u0021\" .\n"
                                 "<http://e/s> <http://e/n> \"7\"^^<http://www.w3.org/2001/XMLSchema#int> .\n"));
  EXPECT_EQ(Rows(l->Table), (std::vector<std::string>{
                                "http://e/s|addr|1 Main St||",
                                "http://e/s|addr|Springfield||",
                                "http://e/s|label_en|hi # there||en",
                                "http://e/s|type|http://e/P||",
                                "http://e/s|mail|a@b.org||",
                                "_:b9|p|tab\there!||",
                                "http://e/s|n|7||http://www.w3.org/2001/XMLSchema#int",
                            }));
  // The object of the full rdf:type IRI is recorded as a class in full.
  EXPECT_EQ(l->ClassTypes.Join(" "), "http://e/P");
}

TEST_F(RdfLoaders, NQuadsKeepIrisAndGraphsAndLiteralsAsNTriplesDo) {
  // The input covers a quad with an IRI graph, a language literal with escaped quotes, a triple
  // without a graph, and a blank-node graph.
  auto l = Load<TNqLoader>(Write("a.nq",
                                 "<http://e/s> <http://e/p> <http://e/o> <http://e/g> .\n"
                                 "<http://e/s> <http://e/label> \"hi \\\"x\\\"\"@en <http://e/g> .\n"
                                 "_:b1 <http://e/p> \"plain\" .\n"
                                 "<http://e/s> <http://e/p> \"x\" _:g1 .\n"));
  // Unlike N-Triples, predicates and objects keep their full IRIs and the language tag is not
  // added to the predicate. The graph fills the fourth column and is empty when absent, and a
  // blank-node graph label is kept as written.
  EXPECT_EQ(Rows(l->Table), (std::vector<std::string>{
                                "http://e/s|http://e/p|http://e/o|http://e/g|",
                                "http://e/s|http://e/label|hi \"x\"|http://e/g|en",
                                "_:b1|http://e/p|plain||",
                                "http://e/s|http://e/p|x|_:g1|",
                            }));
}

TEST_F(RdfLoaders, LineFormatsLoadInChunksOfAThousandLinesAndRefuseMalformedLines) {
  std::string text;
  // 2500 statements, one per line, so the chunks of a thousand lines come out as 1000, 1000 and
  // 500.
  for (int i = 0; i < 2500; ++i) text += "<http://e/s" + std::to_string(i) + "> <http://e/p> \"v\" .\n";
  auto l = Load<TNtLoader>(Write("big.nt", text), false);
  // Every line is a statement here, so the estimate equals the line count.
  EXPECT_EQ(l->Loader->EstimatedCount, 2500);
  // Starts with the first chunk's count, then adds one entry per LoadNext until HasMore turns
  // false.
  std::vector<int64_t> chunks{l->Table.Count()};
  while (l->Loader->HasMore()) {
    l->Loader->LoadNext();
    chunks.push_back(l->Table.Count());
  }
  EXPECT_EQ(chunks, (std::vector<int64_t>{1000, 1000, 500}));

  struct Case {
    const char* line;
    const char* why;
  } cases[] = {
      {"<http://e/s> <http://e/p> \"open .", "a literal has no closing quote"},
      {"<http://e/s> <http://e/p> <http://e/o>", "the statement does not end with \".\""},
      {"\"lit\" <http://e/p> <http://e/o> .", "the subject is no IRI or blank node"},
      {"<http://e/s> _:p <http://e/o> .", "the predicate is no IRI"},
      {"<http://e/s> <http://e/p> \"a\\qb\" .", "a literal holds a malformed escape"},
      {"<http://e/s> <http://e/p> <http://e/o> . extra", "text after the final \".\""},
  };
  for (const Case& c : cases) {
    // A valid first line puts each bad line on the second line, so the expected message also
    // checks the line count. The message begins "Malformed RDF statement", not the Turtle wording.
    std::string file = Write("bad.nt", std::string("<http://e/a> <http://e/b> \"ok\" .\n") + c.line + "\n");
    // The streamed line names the failing case when the check does not hold.
    EXPECT_EQ(test::ErrorOf([&] { Load<TNtLoader>(file); }),
              "Malformed RDF statement in " + file + " at line 2: " + c.why)
        << c.line;
  }
}

TEST_F(RdfLoaders, RdfXmlNodesPropertiesAndClasses) {
  // The input mixes a comment, a typed node with rdf:ID, text between properties, a CDATA section,
  // and a Description with neither rdf:about nor rdf:ID.
  auto l = Load<TXmlLoader>(Write("a.rdf",
                                  "<?xml version=\"1.0\"?>\n"
                                  "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
                                  "         xmlns:foaf=\"http://xmlns.com/foaf/0.1/\">\n"
                                  "  <!-- people -->\n"
                                  "  <rdf:Description rdf:about=\"http://e/alice\">\n"
                                  "    <foaf:name>Alice</foaf:name>\n"
                                  "    <rdf:type rdf:resource=\"http://e/Person\"/>\n"
                                  "    <foaf:nick>Al</foaf:nick> text between <foaf:nick><![CDATA[A&i]]></foaf:nick>\n"
                                  "  </rdf:Description>\n"
                                  "  <foaf:Person rdf:ID=\"bob\"><foaf:name>Bob</foaf:name>"
                                  "<rdf:type rdf:resource=\"http://e/Person\"/></foaf:Person>\n"
                                  "  <rdf:Description><foaf:name>nobody</foaf:name></rdf:Description>\n"
                                  "</rdf:RDF>\n"));
  // Predicates are the namespace IRI joined to the local name. Two values of one property on one
  // node are joined with a comma, CDATA contents are taken as they stand, and the loose text
  // between them is dropped. rdf:ID gives the bare "bob", and the node without an identifier
  // yields no rows.
  EXPECT_EQ(Rows(l->Table), (std::vector<std::string>{
                                "http://e/alice|http://xmlns.com/foaf/0.1/name|Alice||",
                                "http://e/alice|http://www.w3.org/1999/02/22-rdf-syntax-ns#type|http://e/Person||",
                                "http://e/alice|http://xmlns.com/foaf/0.1/nick|Al,A&i||",
                                "bob|http://xmlns.com/foaf/0.1/name|Bob||",
                                "bob|http://www.w3.org/1999/02/22-rdf-syntax-ns#type|http://e/Person||",
                            }));
  // Only the rdf:type resource is recorded. The foaf:Person element name adds neither a class nor
  // a row.
  EXPECT_EQ(l->ClassTypes.Join(" "), "http://e/Person");

  // The namespace prefix here is "r", not "rdf", and the property "p" has no namespace, so its
  // predicate is just "p".
  std::string nodes = "<r:RDF xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
  for (int i = 0; i < 450; ++i) nodes += "<r:D r:about=\"s" + std::to_string(i) + "\"><p>v</p></r:D>";
  auto chunked = Load<TXmlLoader>(Write("big.rdf", nodes + "</r:RDF>"), false);
  std::vector<int64_t> chunks{chunked->Table.Count()};
  while (chunked->Loader->HasMore()) {
    chunked->Loader->LoadNext();
    chunks.push_back(chunked->Table.Count());
  }
  // 450 nodes with one property each come out in chunks of 200, 200 and 50.
  EXPECT_EQ(chunks, (std::vector<int64_t>{200, 200, 50}));
  // The estimate equals the node count, 450.
  EXPECT_EQ(chunked->Loader->EstimatedCount, 450);
  // Only requires that an unclosed element is refused, whatever the message says.
  EXPECT_NE(test::ErrorOf([&] { Load<TXmlLoader>(Write("bad.rdf", "<rdf:RDF><unclosed></rdf:RDF>")); }), "");
}

// An RDF/XML value is the text of its property as before: white space that comments, an
// instruction or a CDATA section leave alone before the first or after the last piece of the
// text is left out (the XML source keeps it), white space between pieces and around a text
// in one piece stays.
TEST_F(RdfLoaders, RdfXmlValuesLeaveOutWhiteSpaceAtTheEndsOfATextInPieces) {
  // a has white space around a single CDATA piece. b has pieces "y " and " z" separated by an
  // instruction. c has one plain text. d reaches its value through a nested element.
  auto l = Load<TXmlLoader>(Write("w.rdf",
                                  "<r:RDF xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><r:D r:about=\"s\">"
                                  "<a>  <![CDATA[x]]>  </a><b> <!--c-->y <?p?> z<!--c--> </b><c>  w  </c>"
                                  "<d>\n <e>  <![CDATA[v]]></e>\n</d></r:D></r:RDF>"));
  // a drops the outer spaces; b keeps both inner spaces ("y  z"); c, a single piece, keeps all its
  // spaces; d takes the nested CDATA text without the new lines.
  EXPECT_EQ(Rows(l->Table), (std::vector<std::string>{"s|a|x||", "s|b|y  z||", "s|c|  w  ||", "s|d|v||"}));
}

TEST_F(RdfLoaders, JsonLdSubjectsLinksClassesAndScopedAliases) {
  // Passing true reads the whole file in one go, which is why HasMore is false afterwards.
  auto l = Load<TJsonLdLoader>(Write("a.jsonld", R"({
  "@graph": [
    {"@id": "http://e/x", "@type": "http://e/vocab#Person", "name": "Alice", "age": 42, "ok": true,
     "nick": ["A", "Al", "Ali"],
     "address": {"@id": "http://e/y", "city": "Paris"}},
    {"name": "anonymous"},
    {"@context": {"uid": "@id", "ex": "http://e/"}, "uid": "http://e/z", "knows": {"name": "inner"}},
    {"uid": "not an id here", "name": "second anonymous"}
  ]
})"),
                               true);
  // The document object itself, holding "@graph", takes the first label _:b0.
  EXPECT_EQ(Rows(l->Table), (std::vector<std::string>{
                                "http://e/x|type|Person||",
                                "http://e/x|name|Alice||",
                                "http://e/x|age|42||",
                                "http://e/x|ok|true||",
                                "http://e/x|nick|A||",
                                "http://e/x|nick|Al||",
                                "http://e/x|nick|Ali||",
                                "http://e/y|city|Paris||",
                                "http://e/x|address|http://e/y||",
                                "_:b1|name|anonymous||",
                                "_:b2|name|inner||",
                                "http://e/z|knows|_:b2||",
                                "_:b3|uid|not an id here||",
                                "_:b3|name|second anonymous||",
                            }));
  // Classes are recorded by the same shortened name as the type row.
  EXPECT_EQ(l->ClassTypes.Join(" "), "Person");
  EXPECT_FALSE(l->Loader->HasMore());
  // The estimate matches the 14 rows of the whole document.
  EXPECT_EQ(l->Loader->EstimatedCount, 14);
  // Truncated JSON must be refused, with any message.
  EXPECT_NE(test::ErrorOf([&] { Load<TJsonLdLoader>(Write("bad.jsonld", "{\"a\": ")); }), "");
}

// JSON-LD comes from the JSON object readers' cache, so every layout of JSON reads: one object
// per line, objects over several lines, or one document. Texts are dequoted.
TEST_F(RdfLoaders, JsonLdOneObjectPerLineAndDequotedTexts) {
  auto lines = Load<TJsonLdLoader>(Write("lines.jsonld",
                                         "{\"@id\": \"http://e/a\", \"name\": \"Ann\", \"age\": 7}\n"
                                         "{\"@id\": \"http://e/b\", \"name\": \"\\\"Bob\\\"\", \"nick\": \"say \\\"hi\\\"\"}\n"
                                         "{\"name\": \"no id\", \"@type\": \"http://e/v#Person\"}\n"));
  // Rows follow key order, so the third object's name row comes before its type row. An object
  // without "@id" is labelled _:b0, because a file with no enclosing document object does not use
  // that label up.
  EXPECT_EQ(Rows(lines->Table), (std::vector<std::string>{
                                    "http://e/a|name|Ann||",
                                    "http://e/a|age|7||",
                                    "http://e/b|name|Bob||",
                                    "http://e/b|nick|say \"hi||",
                                    "_:b0|name|no id||",
                                    "_:b0|type|Person||",
                                }));
  EXPECT_EQ(lines->Loader->EstimatedCount, 6);
  // After Restart the table again holds the same 6 rows, not twice as many.
  lines->Loader->Restart();
  EXPECT_EQ(lines->Table.Count(), 6);

  auto multi = Load<TJsonLdLoader>(Write("multi.jsonld", "{\n  \"@id\": \"http://e/a\",\n  \"p\": 1\n}\n"
                                                         "{\n  \"@id\": \"http://e/b\",\n  \"p\": 2\n}\n"));
  EXPECT_EQ(Rows(multi->Table), (std::vector<std::string>{"http://e/a|p|1||", "http://e/b|p|2||"}));

  // The second object has no value after its key. The error names the line the object is on,
  // followed by the JSON parser's own text.
  std::string bad = Write("bad.jsonld", "{\"@id\": \"http://e/a\"}\n{\"@id\": }\n");
  EXPECT_EQ(test::ErrorOf([&] { Load<TJsonLdLoader>(bad); }),
            "Can not parse JSON-LD file " + bad + " at line 2: Error while parsing text");
}

// A million levels of nesting in every syntax: read without recursion (a property's text
// gathered through every level, a chain of blank nodes), or refused with a message naming the
// file and the depth. The test runs on the sanitizers' larger frames within the usual stack.
TEST_F(RdfLoaders, AMillionLevelsAreReadOrRefusedWithoutRecursion) {
  const int levels = 1000000;
  std::string xml = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:e=\"http://e/\">"
                    "<rdf:Description rdf:about=\"http://e/s\"><e:p>";
  // Each level adds 7 characters ("<a>" and "</a>"), so 9 per level plus 100 reserves enough for
  // the whole string to be built without reallocating.
  xml.reserve(xml.size() + static_cast<size_t>(levels) * 9 + 100);
  for (int i = 0; i < levels; ++i) xml += "<a>";
  xml += "deep";
  for (int i = 0; i < levels; ++i) xml += "</a>";
  xml += "</e:p><e:q>flat</e:q></rdf:Description></rdf:RDF>";
  auto x = Load<TXmlLoader>(Write("deep.rdf", xml));
  // The text under a million nested elements is gathered as the value of e:p, and the sibling e:q
  // that follows is still read.
  EXPECT_EQ(Rows(x->Table), (std::vector<std::string>{"http://e/s|http://e/p|deep||", "http://e/s|http://e/q|flat||"}));

  std::string ttl = "ex:s ex:p " + std::string(levels, '[') + "\n";
  std::string ttlFile = Write("deep.ttl", ttl + std::string(levels, ']') + " .\n");
  EXPECT_EQ(test::ErrorOf([&] { Load<TTurtleLoader>(ttlFile); }),
            "Malformed Turtle statement in " + ttlFile + " at line 1: nesting deeper than 1000 levels");

  // N-Triples has no nesting; a chain of blank nodes is its nearest form, folded line by line.
  std::string nt = "<http://e/s> <http://e/p> _:b0 .\n";
  // Each line links blank node i to i+1, giving 10001 statements in the file.
  for (int i = 0; i < 10000; ++i)
    nt += "_:b" + std::to_string(i) + " <http://e/p> _:b" + std::to_string(i + 1) + " .\n";
  auto n = Load<TNtLoader>(Write("deep.nt", nt));
  // 10001 statements go in and 10000 rows come out, so the count checks how the chain is folded
  // rather than one row per line.
  EXPECT_EQ(n->Table.Count(), 10000);

  // A million nested empty arrays and no objects at all, which is enough to reach the JSON depth
  // check.
  std::string jsonld = std::string(levels, '[') + std::string(levels, ']');
  std::string jsonFile = Write("deep.jsonld", jsonld);
  // Checks only that the message contains the depth phrase, not the whole message.
  EXPECT_NE(test::ErrorOf([&] { Load<TJsonLdLoader>(jsonFile); }).find("nesting deeper than 1000 levels"),
            std::string::npos);
}
