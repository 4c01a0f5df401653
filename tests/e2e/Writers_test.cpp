// quarlencmd converts a CSV file into every JSON, XML and HTML form a session can ask for:
// the files it writes and its run log are compared byte for byte with
// tests/data/e2e/writers/expected (QUARLEN_E2E_UPDATE=1 rewrites them; review the diff),
// and each target is read back by Python's parsers to the values of the source; values.csv
// holds texts that are strict JSON and texts that look like it, for three JSON layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "support/PeerRead.h"
#include "support/TestSupport.h"

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

const std::string CaseDir = std::string(QUARLEN_TEST_DATA) + "/e2e/writers";

std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

// The run log (and the per-user lists) with time stamps, elapsed times and the run folder
// ("$") masked.
std::string MaskedLog(const std::string& text, const std::string& runDir) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.rfind("[20", 0) == 0 && line.find("] ") != std::string::npos) line = "[time]" + line.substr(line.find("] ") + 1);
    const size_t elapsed = line.find("Elapsed: ");
    if (elapsed != std::string::npos) line = line.substr(0, elapsed) + "Elapsed: hh:mm:ss.zzz";
    for (size_t at; (at = line.find(runDir)) != std::string::npos;) line.replace(at, runDir.size(), "$");
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

// Reads a JSON target of values.csv with a strict parser that keeps every member of an object
// (a repeated name too) and every number's text, and no NaN or Infinity, and compares each
// record's "value" with the source's: a source value that is an array or object and strict
// JSON (RFC 8259: Python's json, strict, less its lone surrogates) must come back as that JSON;
// any other as the text itself. Prints "ok N" or the differences.
constexpr const char* StrictJsonCheck = R"PY(
import csv, json, sys
source, target, layout = sys.argv[1:4]
def constant(name):
    raise ValueError('not JSON: ' + name)
hooks = dict(object_pairs_hook=lambda pairs: ('object', pairs), parse_int=lambda t: ('number', t),
             parse_float=lambda t: ('number', t), parse_constant=constant)
def strings(v):
    if isinstance(v, str):
        yield v
    elif isinstance(v, (list, tuple)):
        for item in v:
            yield from strings(item)
def strict(text):
    if not (text[:1] == '[' and text[-1:] == ']' or text[:1] == '{' and text[-1:] == '}'):
        return None
    try:
        value = json.loads(text, **hooks)
        for s in strings(value):
            s.encode('utf-8')
        return value
    except (ValueError, UnicodeEncodeError):
        return None
text = open(target, encoding='utf-8', newline='').read()
if layout == 'lines':
    records = [json.loads(line, **hooks) for line in text.split('\r\n') if line]
elif layout == 'array':
    records = json.loads(text, **hooks)
else:
    records = json.loads('[' + text + ']', **hooks)
rows = list(csv.DictReader(open(source, encoding='utf-8', newline='')))
problems = [] if len(records) == len(rows) else ['%d records for %d rows' % (len(records), len(rows))]
for row, record in zip(rows, records):
    value = strict(row['value'])
    expected = [('id', ('number', row['id'])), ('value', row['value'] if value is None else value)]
    if record != ('object', expected):
        problems.append('%r: %r' % (row['value'], record))
print('\n'.join(problems) if problems else 'ok %d' % len(rows))
)PY";

TEST(WriterTargets, CsvToJsonXmlAndHtml) {
  test::TempDir dir;
  fs::copy(CaseDir + "/in", dir.Path(), fs::copy_options::recursive);
  const std::set<std::string> before = FilesBelow(dir.Path());
  std::string output;
  const int status = test::RunCommand("cd '" + dir.Path() + "' && HOME='" + dir.Path() + "' XDG_CONFIG_HOME='" +
                                          dir.File(".config") + "' '" + test::ProgramPath("quarlencmd") +
                                          "' workspace=all.txt logfile=run.log 2>&1",
                                      &output);
  std::map<std::string, std::string> actual;
  for (const std::string& name : FilesBelow(dir.Path())) {
    if (before.count(name)) continue;
    const std::string bytes = test::ReadFile(dir.File(name));
    const bool masked = name == "run.log" || name.rfind(".config/Quarlen/saved_tasks", 0) == 0;
    actual[name] = masked ? MaskedLog(bytes, dir.Path()) : bytes;
  }
  const std::string expectedDir = CaseDir + "/expected";
  if (const char* update = std::getenv("QUARLEN_E2E_UPDATE"); update && std::string(update) == "1") {
    fs::remove_all(expectedDir);
    for (const auto& [name, bytes] : actual) {
      fs::create_directories(fs::path(expectedDir + "/" + name).parent_path());
      test::WriteFile(expectedDir + "/" + name, bytes);
    }
  }
  // The fourth record's date does not exist: the JSON targets refuse that record.
  EXPECT_EQ(status, 1) << output;
  std::set<std::string> actualNames;
  for (const auto& entry : actual) actualNames.insert(entry.first);
  EXPECT_EQ(actualNames, FilesBelow(expectedDir));
  for (const auto& [name, bytes] : actual) EXPECT_EQ(bytes, test::ReadFile(expectedDir + "/" + name)) << name;

  // The source's values as each parser gives them back.
  const std::vector<std::vector<std::string>> rows = {
      {"1", "Ann & Bob", "12.5", "2020-05-17", "say \"hi\""},
      {"2", "<script>alert(1)</script>", "7", "1999-12-31", "\xC3\xA9t\xC3\xA9"},
      {"3", "Zo\xC3\xAB", "", "2000-01-01", "two\r\nlines"},
      {"4", "Dee", "1e3", "2020-02-30", "x"},
  };
  const std::vector<std::string> names = {"id", "name", "unit price", "when", "note"};
  std::vector<test::PeerRecord> json, xml, xmlAttributes, html = {test::StringRecord({"", "", "", "", ""}, names)};
  for (const auto& row : rows) {
    if (row[0] != "4") {
      json.push_back({{"id", "n" + row[0]},
                      {"name", "s" + row[1]},
                      {"unit price", row[2].empty() ? "z" : "n" + row[2]},
                      {"when", "s" + row[3] + "T00:00:00.000Z"},
                      {"note", "s" + row[4]}});
    }
    xml.push_back(test::StringRecord({"id", "name", "unit_price", "when", "note"}, row));
    xmlAttributes.push_back(xml.back());
    html.push_back(test::StringRecord({"", "", "", "", ""}, row));
  }
  struct Target {
    std::string format, file, encoding;
    const std::vector<test::PeerRecord>& records;
  };
  const std::vector<Target> targets = {
      {"json-named", "out/orders.json", "utf-8", json},
      {"json-lines", "out/orders.jsonl", "utf-8-sig", json},
      {"xml", "out/orders.xml", "", xml},
      {"xml", "out/orders.attr.xml", "", xmlAttributes},
      {"html", "out/orders.html", "utf-8", html},
  };
  for (const Target& target : targets) {
    SCOPED_TRACE(target.file);
    test::PeerResult peer = test::PeerRead(target.format, dir.File(target.file), target.encoding);
    ASSERT_EQ(peer.Error, "");
    EXPECT_EQ(peer.Records, target.records);
  }
  EXPECT_EQ(test::PeerRead("json-named", dir.File("out/orders.json")).Root, "orders");
  EXPECT_EQ(test::PeerRead("xml", dir.File("out/orders.attr.xml")).Root, "Orders");

  // values.csv: JSON written bare only where it is strict JSON, every member kept.
  test::WriteFile(dir.File("strict.py"), StrictJsonCheck);
  for (const auto& [file, layout] : {std::pair{"out/values.jsonl", "lines"}, std::pair{"out/values.json", "array"},
                                     std::pair{"out/values.objects.json", "objects"}}) {
    SCOPED_TRACE(file);
    std::string verdict;
    test::RunCommand("/usr/bin/python3 '" + dir.File("strict.py") + "' '" + dir.File("values.csv") + "' '" +
                         dir.File(file) + "' " + layout + " 2>&1",
                     &verdict);
    EXPECT_EQ(verdict, "ok 21\n");
  }
}

}  // namespace
