// The RDF file structure, its cache, both data views and the RDF reader, with the RDF source
// options that configure it.
#include "readers/URdfReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/URdfSourceOptions.h"
#include "readers/URdfFileStruct.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

// Fixture for tests that write files through File() and read them back with TRdfReader. Each test
// starts and ends with an empty structure cache, so a structure cached under a path in one test is
// never reused by another, and cache counts such as the 21 below do not depend on test order.
class RdfReaderTest : public test::HomeTest {
 protected:
  void SetUp() override { TRdfFileStructCache::Clear(); }
  void TearDown() override { TRdfFileStructCache::Clear(); }

  // Returns the path it wrote, so callers can pass Write straight into ReadAll or SetFileName.
  std::string Write(const std::string& name, const std::string& text) {
    test::WriteFile(File(name), text);
    return File(name);
  }

  // Header line, then one line per row, values joined by "|".
  std::vector<std::string> ReadAll(const std::string& file, const std::string& mode, const std::string& cls = "") {
    TRdfReader reader;
    reader.SetFileName(file);
    reader.DataMode = mode;
    reader.ClassType = cls;
    // File name, mode and class are all set before Open, because Open is where the data mode is
    // checked (see the error test below).
    reader.Open();
    std::vector<std::string> rows;
    std::string header;
    // The ternary puts "|" before every name but the first, so three columns give
    // "subject|predicate|object".
    for (int i = 0; i < reader.GetColumnCount(); ++i) header += (i ? "|" : "") + reader.GetColumnName(i);
    rows.push_back(header);
    // HasNext is asked before each Next, and values are read only after Next has moved onto a
    // record.
    while (reader.HasNext()) {
      reader.Next();
      std::string row;
      for (int i = 0; i < reader.GetColumnCount(); ++i) row += (i ? "|" : "") + std::string(reader.GetValue(i));
      rows.push_back(row);
    }
    // The header is the one extra entry in rows, so the count must equal rows read minus one; file
    // and mode are added to the failure message.
    EXPECT_EQ(reader.GetRecordCount(), static_cast<int>(rows.size()) - 1) << file << " " << mode;
    reader.Close();
    return rows;
  }
};

// Nine triples, so nine S-P-O records. alice has two nick values and a typed age, bob has an
// untyped age and a name in another namespace, and acme has no rdf:type. That makes three subjects
// in the relational view, and the class filter drops only acme.
const char* const People =
    "<http://e/alice> <http://e/name> \"Alice\" .\n"
    "<http://e/alice> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/Person> .\n"
    "<http://e/alice> <http://e/nick> \"Al\" .\n"
    "<http://e/alice> <http://e/nick> \"Ali\" .\n"
    "<http://e/alice> <http://e/age> \"30\"^^<http://www.w3.org/2001/XMLSchema#int> .\n"
    "<http://e/bob> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/Person> .\n"
    "<http://e/bob> <http://e/age> \"thirty\" .\n"
    "<http://e/bob> <http://other/name> \"Bob\" .\n"
    "<http://e/acme> <http://e/name> \"Acme\" .\n";

}  // namespace

// The N-Quads file gains a fourth column from its graph term. In the values, the IRI angle
// brackets and the literal quotes are removed.
TEST_F(RdfReaderTest, SpoRowsHaveThreeColumnsAndFourForNQuads) {
  EXPECT_EQ(ReadAll(Write("p.nt", People), "S-P-O")[0], "subject|predicate|object");
  auto rows = ReadAll(Write("g.nq", "<http://e/s> <http://e/p> \"v\" <http://e/g> .\n"), "S-P-O");
  EXPECT_EQ(rows, (std::vector<std::string>{"subject|predicate|object|graph_name", "http://e/s|http://e/p|v|http://e/g"}));
}

TEST_F(RdfReaderTest, RelationalRowsOnePerSubjectOptionallyOfOneClass) {
  std::string file = Write("p.nt", People);
  // Two values of one predicate share a cell; two datatypes of one predicate make no second
  // row; N-Triples stores predicates by local name, so both "name" predicates are one column.
  EXPECT_EQ(ReadAll(file, "Relational"), (std::vector<std::string>{
                                             "subject|name|type|nick|age",
                                             "http://e/alice|Alice|http://e/Person|Al,Ali|30",
                                             "http://e/bob|Bob|http://e/Person||thirty",
                                             "http://e/acme|Acme|||",
                                         }));
  // The filter keeps subjects whose rdf:type is the given IRI. The header stays the same, so the
  // columns come from the whole file rather than from the kept subjects.
  EXPECT_EQ(ReadAll(file, "Relational", "http://e/Person"), (std::vector<std::string>{
                                                                "subject|name|type|nick|age",
                                                                "http://e/alice|Alice|http://e/Person|Al,Ali|30",
                                                                "http://e/bob|Bob|http://e/Person||thirty",
                                                            }));
  // Texts from the file and the session never become SQL.
  EXPECT_EQ(ReadAll(file, "Relational", "x' or '1'='1").size(), 1u);
  // Predicates whose local names are SQL keywords, one with an escaped quote (decoded to a plain
  // double quote), one with an apostrophe, and a literal with an escaped NUL.
  std::string tricky = Write("t.nt",
                             "<http://e/s> <http://e/order> \"1\" .\n"
                             "<http://e/s> <http://e/select> \"2\" .\n"
                             "<http://e/s> <http://e/a\\u0022b> \"3\" .\n"
                             "<http://e/s> <http://e/from> \"4\" .\n"
                             "<http://e/s> <http://e/it's> \"nul\\u0000inside\" .\n");
  auto rows = ReadAll(tricky, "Relational");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "subject|order|select|a\"b|from|it's");
  EXPECT_EQ(rows[1], std::string("http://e/s|1|2|3|4|nul\0inside", 29));
}

TEST_F(RdfReaderTest, RdfXmlCaptionsOfTwoNamespacesEndingInName) {
  std::string file = Write("p.rdf",
                           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                           "xmlns:a=\"http://a.org/\" xmlns:b=\"http://b.org/\">"
                           "<rdf:Description rdf:about=\"http://e/s\"><a:name>A</a:name><b:name>B</b:name>"
                           "</rdf:Description></rdf:RDF>");
  // Both predicates have the local name "name". In RDF/XML the second one becomes "name_1",
  // whereas the N-Triples file above merged them into one column.
  EXPECT_EQ(ReadAll(file, "Relational"), (std::vector<std::string>{"subject|name|name_1", "http://e/s|A|B"}));
}

// A full-IRI predicate becomes its local name "name", while the prefixed ex:age keeps its prefix
// as "ex_age". Mode and class are set before captions and preview rows are asked for. The limit of
// 5 yields one row because there is only one subject.
TEST_F(RdfReaderTest, TurtlePreviewRowsOfTheRelationalView) {
  TRdfFileStruct fs;
  fs.LoadFromFile(Write("p.ttl",
                        "@prefix ex: <http://e.org/> .\n"
                        "ex:a <http://e.org/name> \"A\" .\n"
                        "ex:a ex:age \"3\" .\n"));
  fs.SetDataMode("Relational");
  fs.SetClassType("");
  EXPECT_EQ(fs.ColumnCaptions().Join(","), "subject,name,ex_age");
  fs.LoadPreviewRows(5);
  ASSERT_EQ(fs.PreviewRows().size(), 1u);
  EXPECT_EQ(fs.PreviewRows()[0].Join(","), "http://e.org/a,A,3");
}

TEST_F(RdfReaderTest, ReaderPositionsErrorsAndModes) {
  std::string file = Write("p.nt", People);
  TRdfReader reader;
  reader.SetFileName(file);
  reader.DataMode = "S-P-O";
  reader.Open();
  EXPECT_EQ(reader.GetRecordCount(), 9);
  EXPECT_FALSE(reader.IsRecordCountEstimated());
  reader.Next();
  EXPECT_EQ(reader.GetValue(2), "Alice");
  reader.Next();
  // GotoIndex makes the following Next read that index, so index 0 gives the first triple again.
  reader.GotoIndex(0);
  reader.Next();
  EXPECT_EQ(reader.GetValue(2), "Alice");
  // Messages name the record just read, counted from 1.
  EXPECT_EQ(reader.GetPositionText(), " Row 1");
  reader.GotoIndex(8);
  reader.Next();
  EXPECT_EQ(reader.GetValue(2), "Acme");
  EXPECT_EQ(reader.GetPositionText(), " Row 9");
  EXPECT_FALSE(reader.HasNext());
  // Valid indexes run from 0 to 8 for 9 records, so 9 is rejected.
  EXPECT_EQ(test::ErrorOf([&] { reader.GotoIndex(9); }), "Index out range. Index: 9, Total: 9");
  reader.DataMode = "";
  EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }),
            "Unknown RDF data mode \"\": the setting RdfDataMode must be \"S-P-O\" or \"Relational\".");
  reader.DataMode = "S-P-O";
  // These files are recognised by extension (trig and html appear in the terms test), but the
  // reader rejects them at Open whatever their content.
  for (const char* name : {"a.trig", "a.html", "a.trix"}) {
    reader.SetFileName(Write(name, "x\n"));
    EXPECT_EQ(test::ErrorOf([&] { reader.Open(); }), "Not supported RDF format") << name;
  }
}

TEST_F(RdfReaderTest, CacheReusesReloadsAndDropsTheFirstAdded) {
  std::string file = Write("p.nt", People);
  auto first = TRdfFileStructCache::GetFileStruct(file);
  // While the file is unchanged, the same structure pointer is returned.
  EXPECT_EQ(TRdfFileStructCache::GetFileStruct(file), first);
  // A later modification time makes the next lookup load a new structure.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  auto reloaded = TRdfFileStructCache::GetFileStruct(file);
  EXPECT_NE(reloaded, first);
  EXPECT_EQ(first->Table().Count(), 9);  // a dropped structure stays valid for its holders
  // With the reloaded p.nt plus 21 new files there would be 22 entries. The count stays at 21
  // because the first one added is dropped, so looking up p.nt again loads yet another structure.
  for (int i = 0; i < 21; ++i) TRdfFileStructCache::GetFileStruct(Write("f" + std::to_string(i) + ".nt", People));
  EXPECT_EQ(TRdfFileStructCache::Count(), 21);
  EXPECT_NE(TRdfFileStructCache::GetFileStruct(file), reloaded);

  // Names differ by letter case as the files do: two files of one size and time are two entries.
  const std::string lower = Write("q.nt", "<http://e/a> <http://e/p> \"1\" .\n");
  const std::string upper = Write("Q.nt", "<http://e/a> <http://e/p> \"2\" .\n");
  // Both texts have the same length, and now the same time as well, so only the name in letter
  // case tells the two files apart.
  std::filesystem::last_write_time(upper, std::filesystem::last_write_time(lower));
  EXPECT_EQ(TRdfFileStructCache::GetFileStruct(lower)->Table().Count(), 1);
  EXPECT_NE(TRdfFileStructCache::GetFileStruct(upper), TRdfFileStructCache::GetFileStruct(lower));
}

TEST_F(RdfReaderTest, LargeFilesStreamEveryTripleOnceAndRelationalReadsThemWhole) {
  // Just over 20 MiB: loaded in chunks of 1000 lines.
  const std::string pad(8000, 'x');
  std::string text;
  int lines = 0;
  // The loop stops once the text is strictly larger than WholeFileLimit. Each line is over 8000
  // bytes because of pad, and the subject cycles through s0, s1 and s2.
  while (text.size() <= static_cast<size_t>(TRdfFileStruct::WholeFileLimit)) {
    text += "<http://e/s" + std::to_string(lines % 3) + "> <http://e/p> \"" + std::to_string(lines) + pad + "\" .\n";
    ++lines;
  }
  std::string file = Write("big.nt", text);
  TRdfReader reader;
  reader.SetFileName(file);
  reader.DataMode = "S-P-O";
  reader.Open();
  EXPECT_TRUE(reader.IsRecordCountEstimated());
  // Although flagged as estimated, the count here equals the number of lines written.
  EXPECT_EQ(reader.GetRecordCount(), lines);
  int seen = 0;
  while (reader.HasNext()) {
    reader.Next();
    // Each value starts with its line number, so this checks that every triple comes once and in
    // file order across chunk boundaries.
    ASSERT_EQ(std::string(reader.GetValue(2)), std::to_string(seen) + pad);
    ++seen;
  }
  EXPECT_EQ(seen, lines);
  // After the full pass, index 2500 is reached again, well past the first chunk of 1000 lines.
  reader.GotoIndex(2500);
  reader.Next();
  EXPECT_EQ(std::string(reader.GetValue(2)), "2500" + pad);
  reader.Close();

  // The same reader reopened in relational mode reads the whole file, and its count of three
  // subjects is exact.
  reader.DataMode = "Relational";
  reader.Open();
  EXPECT_FALSE(reader.IsRecordCountEstimated());
  EXPECT_EQ(reader.GetRecordCount(), 3);
  int rows = 0;
  while (reader.HasNext()) {
    reader.Next();
    ++rows;
  }
  EXPECT_EQ(rows, 3);
}

TEST_F(RdfReaderTest, SourceOptionsNameTheItemAfterTheClassAndCompareByMode) {
  TRdfSourceOptions options;
  options.SourceFile = Write("p.nt", People);
  options.RdfDataMode = "Relational";
  options.SetRdfClassType("http://e/vocab#Person");
  // ItemName is the part of the class IRI after "#".
  EXPECT_EQ(options.ItemName, "Person");
  EXPECT_EQ(options.GetSourceDesc(), options.SourceFile + " DataMode: Relational ClassType: http://e/vocab#Person");
  options.SaveToFile(File("s.qsn"), "Convert");
  TRdfSourceOptions loaded;
  loaded.LoadFromFile(File("s.qsn"), "Convert");
  EXPECT_EQ(loaded.RdfDataMode, "Relational");
  EXPECT_EQ(loaded.ItemName, "Person");
  // Save and load are given the same second argument. The loaded options then equal the saved ones
  // in mode and class.
  EXPECT_TRUE(loaded.IsSame(options));
  loaded.RdfClassType = "http://e/vocab#Company";
  EXPECT_FALSE(loaded.IsSame(options));
  // In S-P-O mode the differing class no longer counts, and the description omits ClassType.
  loaded.RdfDataMode = options.RdfDataMode = "S-P-O";
  EXPECT_TRUE(loaded.IsSame(options));
  EXPECT_EQ(options.GetSourceDesc(), options.SourceFile + " DataMode: S-P-O");
}
