// quarlencmd reading JSON and RDF sources that users and hostile files hand it: nesting a
// million levels deep in every tree-shaped syntax, run on the usual 8 MiB stack (a reader
// that recursed per level would die with SIGSEGV and leave no log), Turtle blank nodes
// written on one line, JSON-LD with one object per line, JSON records that hold keys the
// columns lack or hold in two letter cases, the positions of failed JSON records and of faults
// in malformed JSON documents. Each run writes a CSV that is
// compared with the rows it must hold, and a failure must be exit status 1 with its reason
// in the run log.
#include <gtest/gtest.h>

#include <string>

#include "app/URtl.h"
#include "model/UBatchOptions.h"
#include "support/TestSupport.h"
#include "text/UEncoding.h"

using namespace quarlen;

namespace {

struct Result {
  int status;
  std::string output;  // stdout and stderr
  std::string log;     // run.log
  std::string csv;     // out.csv
};

class StructuredSources : public ::testing::Test {
 protected:
  // Writes the source and a session converting it to out.csv, runs quarlencmd on an 8 MiB stack.
  Result Run(const std::string& sourceType, const std::string& source, const std::string& bytes,
             const std::string& settings = "") {
    test::WriteFile(Dir.File(source), bytes);
    std::string session = "[Convert]\r\nConvertType=FileToFile\r\nSourceType=" + sourceType +
                          "\r\nDestType=Csv\r\nSourceStoreType=\r\nColumns=\r\nSelectedColumnNames=\r\n"
                          "MapColumns=0\r\nSourceFile=" + source +
                          "\r\nSourceUrl=\r\nSourceEncodingName=UTF-8\r\n" +
                          (settings.find("DataItem=") == std::string::npos ? "DataItem=\r\n" : "") +
                          "Sublevel=1\r\nRecordOn=\r\n"
                          "ArrayDataMode=Use First Item\r\nArrayObjectValueMode=[ARRAY]/{OBJECT}\r\n"
                          "RdfDataMode=S-P-O\r\nRdfClassType=\r\n" + settings +
                          "DestFile=out.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\n"
                          "DestQuotedNumber=0\r\nDestHeader=1\r\nDestTrailing=0\r\nDestReplaceCRLF=0\r\nFields=\r\n"
                          "LoadRowsType=\r\nLoadRows=0\r\nSkipRows=0\r\nErrorsToAllow=10\r\nLogFile=\r\n";
    test::WriteFile(Dir.File("run.qsn"), session);
    std::remove(Dir.File("out.csv").c_str());
    std::remove(Dir.File("run.log").c_str());
    std::string command = test::InFolderAsHome(Dir.Path()) + "ulimit -s 8192 && exec " +
                          ShellQuote(test::ProgramPath("quarlencmd")) + " session=run.qsn logfile=run.log";
    Result result;
    result.status = test::RunCommand("(" + command + ") 2>&1", &result.output);
    result.log = test::ReadFile(Dir.File("run.log"));
    result.csv = test::ReadFile(Dir.File("out.csv"));
    return result;
  }

  static void ExpectFailure(const Result& r, const std::string& inLog) {
    EXPECT_EQ(r.status, 1) << r.output << r.log;
    EXPECT_NE(r.log.find(inLog), std::string::npos) << "expected \"" << inLog << "\" in\n" << r.log;
    EXPECT_EQ(r.log.find("Success"), std::string::npos) << r.log;
    EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
  }

  // Rows of texts separated by ",", each value quoted as the writer quotes texts.
  static std::string Csv(std::initializer_list<std::string> rows) {
    std::string text;
    for (const std::string& row : rows) {
      std::string line = "\"";
      for (char c : row) line += c == ',' ? std::string("\",\"") : std::string(1, c);
      text += line + "\"\r\n";
    }
    return text;
  }

  static std::string Repeat(const std::string& part, int times) {
    std::string text;
    text.reserve(part.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) text += part;
    return text;
  }

  test::TempDir Dir;
  static constexpr int Levels = 1000000;
};

}  // namespace

TEST_F(StructuredSources, AMillionLevelsDeepAreReadOrRefusedWithTheirReason) {
  // RDF/XML: the property's text is gathered through every level.
  Result xml = Run("Rdf", "deep.rdf",
                   "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:e=\"http://e/\">"
                   "<rdf:Description rdf:about=\"http://e/s\"><e:p>" +
                       Repeat("<a>", Levels) + "deep" + Repeat("</a>", Levels) +
                       "</e:p></rdf:Description></rdf:RDF>");
  EXPECT_EQ(xml.status, 0) << xml.output << xml.log;
  EXPECT_EQ(xml.csv, Csv({"subject,predicate,object", "http://e/s,http://e/p,deep"}));

  struct Case {
    const char *type, *file;
    std::string bytes, inLog;
  } cases[] = {
      {"Json", "deep.json", "{\"a\":\n" + std::string(Levels, '[') + std::string(Levels, ']') + "}",
       "Error while parsing text: nesting deeper than 1000 levels\r\nCan not parse JSON file: deep.json at line 2"},
      {"Json", "deep-lines.json", "{\"a\":1}\n{\"a\":" + Repeat("{\"a\":", Levels) + "1" + std::string(Levels + 1, '}') + "\n",
       "Can not parse JSON on line 2"},
      {"Rdf", "deep.jsonld", std::string(Levels, '[') + std::string(Levels, ']'),
       "Can not parse JSON-LD file deep.jsonld at line 1: Error while parsing text: nesting deeper than 1000 levels"},
      {"Rdf", "deep.ttl", "@prefix ex: <http://e/> .\nex:s ex:p\n" + std::string(Levels, '[') + std::string(Levels, ']') + " .\n",
       "Malformed Turtle statement in deep.ttl at line 3: nesting deeper than 1000 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectFailure(Run(c.type, c.file, c.bytes), c.inLog);
  }
}

TEST_F(StructuredSources, TurtleBlankNodesOnOneLineGiveTheirRows) {
  Result r = Run("Rdf", "b.ttl",
                 "@prefix ex: <http://e/> .\n"
                 "ex:s ex:p [ ex:q \"x\" ] .\n"
                 "ex:s ex:p [ ex:q \"y\" ; ex:r [ ex:t \"z\" ] ] , [] .\n");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_EQ(r.csv, Csv({"subject,predicate,object", "http://e/s,ex_p_ex_q,x", "http://e/s,ex_p_ex_q,y",
                        "http://e/s,ex_p_ex_r_ex_t,z", "http://e/s,ex_p,_:b0"}));
}

TEST_F(StructuredSources, JsonLdWithOneObjectPerLine) {
  Result r = Run("Rdf", "people.jsonld",
                 "{\"@id\": \"http://e/a\", \"name\": \"Ann\"}\n"
                 "{\"@id\": \"http://e/b\", \"name\": \"Bob\", \"knows\": {\"@id\": \"http://e/a\"}}\n");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_EQ(r.csv, Csv({"subject,predicate,object", "http://e/a,name,Ann", "http://e/b,name,Bob",
                        "http://e/b,knows,http://e/a"}));
}

// The columns come from the first 50 objects; a later key is named once per file, with the
// number of records that hold such keys and the first of them, for lines and for objects
// written over several lines alike.
TEST_F(StructuredSources, KeysPastTheFirstFiftyObjectsAreNamedOnce) {
  std::string lines, multi;
  for (int i = 1; i <= 80; ++i) {
    std::string extra = i == 60 || i == 61 || i == 75 ? ",\"late\":" + std::to_string(i) : "";
    lines += "{\"id\":" + std::to_string(i) + extra + "}\n";
    multi += "{\n  \"id\": " + std::to_string(i) + extra + "\n}\n";
  }
  const std::string warning =
      " record(s) hold keys that are not columns, first record 60 with the key \"late\"; their values are left out";
  for (const auto& [file, bytes] : {std::pair{"lines.json", lines}, std::pair{"multi.json", multi}}) {
    SCOPED_TRACE(file);
    Result r = Run("Json", file, bytes);
    EXPECT_EQ(r.status, 0) << r.output << r.log;
    EXPECT_NE(r.log.find(std::string("[warn]\t") + file + ": 3" + warning), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[warn]"), r.log.rfind("[warn]")) << r.log;  // once
    EXPECT_EQ(r.csv.substr(0, 12), "\"id\"\r\n1\r\n2\r\n");
    EXPECT_NE(r.csv.find("\r\n80\r\n"), std::string::npos);
  }
  // Keys that are all columns: no warning.
  Result quiet = Run("Json", "quiet.json", "{\"id\":1}\n{\"id\":2,\"x\":3}\n");
  EXPECT_EQ(quiet.log.find("[warn]"), std::string::npos) << quiet.log;
}

// A failed record is named by its own position: the second object is "Row 2".
TEST_F(StructuredSources, AFailedJsonRecordIsNamedByItsPosition) {
  Result r = Run("Json", "bad.json", "{\"id\":1}\n{\"id\":2,,}\n{\"id\":3}\n");
  EXPECT_EQ(r.status, 1) << r.output << r.log;
  EXPECT_NE(r.log.find("Read Data Error, at:  Row 2\nError while parsing text\r\nCan not parse JSON on line 2"),
            std::string::npos)
      << r.log;
  EXPECT_EQ(r.csv, "\"id\"\r\n1\r\n3\r\n");
}

// A malformed document fails the run with the parser's reason, the file, the line and the
// column, in one entry of the log, whatever the fault and whatever layout its first lines
// suggest; the page says the same (tests/ui/UOpenJsonDlg_test.cpp).
TEST_F(StructuredSources, AMalformedJsonDocumentIsNamedWithItsLineAndColumn) {
  const struct {
    const char* what;
    std::string bytes, where;
  } cases[] = {
      {"a bad word", "{\"rows\":[{\"a\":tru}]}", "at line 1, column 15"},
      {"cut short", "{\"rows\":[{\"a\":1},{\"a\":2}", "at line 1, column 25"},
      {"a missing comma", "{\"rows\":[{\"a\":1} {\"a\":2}]}", "at line 1, column 18"},
      {"inner objects on lines of their own, a bad word", "{\n\"rows\": [\n{\n\"a\": 1\n},\n{\n\"a\": tru\n}\n]\n}\n",
       "at line 7, column 6"},
      {"inner objects on lines of their own, cut short", "{\n\"rows\": [\n{\n\"a\": 1\n},\n{\n\"a\": 2\n",
       "at line 8, column 1"},
      {"an object on each line, cut short", "{\"rows\":[{\"a\":1},\n{\"a\":2},\n", "at line 3, column 1"},
      {"objects over lines, the first missing a comma", "{\n\"rows\": []\n\"n\": 1\n}\n{\n\"rows\": []\n}\n",
       "at line 3, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Run("Json", "bad.json", c.bytes, "DataItem={}|rows\r\n");
    const std::string message = "[error]\tError while parsing text\r\nCan not parse JSON file: bad.json " + c.where + "\n";
    ExpectFailure(r, message);
    EXPECT_EQ(r.log.find("[error]"), r.log.rfind("[error]")) << r.log;
  }
  // Objects on lines read with a path into each: the one that does not parse is one bad
  // record, named by its line and column, and the others are read.
  Result lines = Run("Json", "bad.json", "{\"rows\":[{\"a\":tru}]}\n{\"rows\":[{\"a\":1}]}\n", "DataItem={}|rows\r\n");
  EXPECT_EQ(lines.status, 1) << lines.output << lines.log;
  EXPECT_NE(lines.log.find("Read Data Error, at:  Row 1\nError while parsing text\r\nCan not parse JSON on line 1, column 15"),
            std::string::npos)
      << lines.log;
  EXPECT_EQ(lines.csv, "\"a\"\r\n1\r\n");
  // The same document written right reads as the document it is.
  Result good = Run("Json", "good.json", "{\n\"rows\": [\n{\n\"a\": 1\n},\n{\n\"a\": 2\n}\n]\n}\n", "DataItem={}|rows\r\n");
  EXPECT_EQ(good.status, 0) << good.output << good.log;
  EXPECT_EQ(good.csv, "\"a\"\r\n1\r\n2\r\n");
}

// Keys that differ only in letter case share one column; the run keeps the last value and
// names the keys once, every one of them, with the first record that held them.
TEST_F(StructuredSources, KeysInTwoLetterCasesAreNamedOnce) {
  Result r = Run("Json", "case.json", "[{\"A\":1,\"a\":2},{\"a\":3,\"A\":4}]");
  EXPECT_EQ(r.status, 0) << r.output << r.log;
  EXPECT_EQ(r.csv, "\"A\"\r\n2\r\n4\r\n");
  EXPECT_NE(r.log.find("[warn]\tcase.json: 2 record(s) hold keys that share one column, first record 1 with \"A\" "
                       "and \"a\" in the column \"A\": the value of \"a\" is kept and the value of \"A\" is left out"),
            std::string::npos)
      << r.log;
  EXPECT_EQ(r.log.find("[warn]"), r.log.rfind("[warn]")) << r.log;

  // Three keys of one column: each is named, and the one whose value stands.
  Result three = Run("Json", "three.json", R"([{"Name":"x","NAME":"y","name":"z"}])");
  EXPECT_EQ(three.status, 0) << three.output << three.log;
  EXPECT_EQ(three.csv, "\"Name\"\r\n\"z\"\r\n");
  EXPECT_NE(three.log.find("[warn]\tthree.json: 1 record(s) hold keys that share one column, first record 1 with \"Name\", "
                           "\"NAME\" and \"name\" in the column \"Name\": the value of \"name\" is kept and the values of "
                           "\"Name\" and \"NAME\" are left out"),
            std::string::npos)
      << three.log;
}

namespace {

// Reads a JSON file as Python's json does (the encoding from its first bytes, numbers as
// written) in the way the case names: "whole" (one document), "lines" (one per line) or
// "documents" (one after another). Prints "refused <line> <column>" when Python refuses it;
// else compares the records the value-node path finds in each document (the elements of an
// array of objects, or the object itself) with the CSV written, column by column (names met
// first first, nested values as "{OBJECT}" and "[ARRAY]"), and prints "ok" or the difference.
constexpr const char* PythonJsonCheck = R"(
import csv, json, sys
source, target, item, mode = sys.argv[1:5]
data = open(source, 'rb').read()
text = data.decode(json.detect_encoding(data))
if text.startswith('\ufeff'):
    text = text[1:]
keep = dict(parse_int=str, parse_float=str)
try:
    if mode == 'whole':
        docs = [json.loads(text, **keep)]
    elif mode == 'lines':
        docs = [json.loads(line, **keep) for line in text.split('\n') if line.strip()]
    else:
        decoder, docs, at = json.JSONDecoder(**keep), [], 0
        while True:
            while at < len(text) and text[at] in ' \t\r\n':
                at += 1
            if at == len(text):
                break
            doc, at = decoder.raw_decode(text, at)
            docs.append(doc)
except json.JSONDecodeError as e:
    print('refused', e.lineno, e.colno)
    sys.exit()
records = []
for doc in docs:
    for step in [s for s in item.split('|') if s not in ('', '{}', '[]')]:
        doc = doc.get(step) if isinstance(doc, dict) else None
    if isinstance(doc, list) and all(isinstance(e, dict) for e in doc):
        records += doc
    elif isinstance(doc, dict):
        records.append(doc)
def shown(value):
    if isinstance(value, dict):
        return '{OBJECT}'
    if isinstance(value, list):
        return '[ARRAY]'
    return {True: 'true', False: 'false', None: 'null'}.get(value, value) if not isinstance(value, str) else value
columns = []
for record in records:
    columns += [name for name in record if name not in columns]
expected = [columns] + [[shown(r.get(c, '')) for c in columns] for r in records]
written = list(csv.reader(open(target, encoding='utf-8', newline='')))
print('ok' if written == expected else 'expected %r, written %r' % (expected, written))
)";

// The UTF-8 text in UTF-32 with its byte order mark.
std::string Utf32(std::string_view text, bool bigEndian) {
  return (bigEndian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4)) +
         EncodeUtf8ToBytes(text, bigEndian ? "UTF-32BE" : "UTF-32LE");
}

}  // namespace

// Every document of a file is read, in each layout and encoding, as Python's json reads it, or
// refused where Python refuses it, with the same line and column: documents on lines or over
// lines give every document's records under a value-node path too, and UTF-32 with its byte
// order mark reads whatever encoding the session names.
TEST_F(StructuredSources, JsonFilesAreReadAsPythonReadsThemOrRefusedWhereItRefuses) {
  const std::string twoOnLines = "{\"rows\":[{\"a\":1}]}\n{\"rows\":[{\"a\":2},{\"a\":3,\"b\":\"x\"}]}\n";
  const struct {
    const char* what;
    std::string bytes;
    const char *dataItem, *python;
  } cases[] = {
      {"two documents on lines, with a record path", twoOnLines, "{}|rows", "lines"},
      {"two documents on lines, a record each", twoOnLines, "", "lines"},
      {"two documents over lines, with a record path",
       "{\n  \"rows\": [\n    {\"a\": 1}\n  ]\n}\n{\n  \"rows\": [{\"a\": 2}]\n}\n", "{}|rows", "documents"},
      {"a line without the path among them", "{\"rows\":[{\"a\":1}]}\n{\"n\":[{\"a\":9}]}\n{\"rows\":[{\"a\":2}]}\n",
       "{}|rows", "lines"},
      {"two documents on one line", "{\"rows\":[{\"a\":1}]} {\"rows\":[{\"a\":2}]}\n", "{}|rows", "whole"},
      {"objects over lines without lines of their braces",
       test::ReadFile(std::string(QUARLEN_TEST_DATA) + "/e2e/json-documents/silent_empty.json"), "", "whole"},
      {"UTF-32 LE, a document", Utf32("[{\"a\":\"\xC3\xA9\",\"b\":1.50e3},\n{\"a\":\"x\xF0\x9F\x98\x80\",\"b\":true}]\n", false),
       "", "whole"},
      {"UTF-32 BE, lines", Utf32("{\"a\":\"\xC3\xA9\"}\r\n{\"a\":\"\xC5\xBC\",\"b\":[1]}\r\n", true), "", "lines"},
      {"UTF-32 LE, documents over lines with a record path",
       Utf32("{\n\"rows\": [{\"a\": 1}]\n}\n{\n\"rows\": [{\"a\": \"\xC3\xA9\"}]\n}\n", false), "{}|rows", "documents"},
      {"UTF-32 BE, a record path", Utf32("{\"rows\":[{\"a\":1},{\"a\":2}]}", true), "{}|rows", "whole"},
      {"UTF-32 LE, malformed", Utf32("[{\"a\":1},\n{\"a\":tru}]", false), "", "whole"},
  };
  test::WriteFile(Dir.File("check.py"), PythonJsonCheck);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Run("Json", "doc.json", c.bytes, std::string("DataItem=") + c.dataItem + "\r\n");
    std::string verdict;
    test::RunCommand("/usr/bin/python3 " + ShellQuote(Dir.File("check.py")) + " " + ShellQuote(Dir.File("doc.json")) +
                         " " + ShellQuote(Dir.File("out.csv")) + " " + ShellQuote(c.dataItem) + " " + c.python + " 2>&1",
                     &verdict);
    if (verdict.starts_with("refused ")) {
      int line = 0, column = 0;
      ASSERT_EQ(std::sscanf(verdict.c_str(), "refused %d %d", &line, &column), 2) << verdict;
      ExpectFailure(r, "Can not parse JSON file: doc.json at line " + std::to_string(line) + ", column " +
                           std::to_string(column) + "\n");
    } else {
      EXPECT_EQ(r.status, 0) << r.output << r.log;
      EXPECT_EQ(verdict, "ok\n");
    }
  }
}
