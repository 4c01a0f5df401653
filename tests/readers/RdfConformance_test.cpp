// The W3C RDF 1.1 test suites for N-Triples, N-Quads, Turtle and RDF/XML
// (tests/data/conformance/rdf-tests) run through our loaders. Every file of every test loads
// without a crash or a hang; positive N-Triples and N-Quads files load without an error;
// Turtle and RDF/XML evaluation files give the expected triples in the form our tables store
// them (subject, predicate, object: Turtle predicates by short name, RDF/XML predicates as
// full IRIs). The tests our loaders do not reproduce (the line-oriented Turtle subset; the
// RDF/XML loader reads one level of resource nodes, joins repeated properties and resolves no
// relative IRIs) are listed, one reason each, in rdf-tests-differences.txt; the list is
// checked both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "app/UExceptions.h"
#include "readers/UNqLoader.h"
#include "readers/UNtLoader.h"
#include "readers/URdfTerms.h"
#include "readers/UTurtleLoader.h"
#include "readers/UXmlLoader.h"
#include "support/TestSupport.h"

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

const std::string Root = std::string(QUARLEN_TEST_DATA) + "/conformance/rdf-tests/rdf/rdf11";
const std::string ListFile = std::string(QUARLEN_TEST_DATA) + "/../readers/rdf-tests-differences.txt";

struct TManifestEntry {
  std::string Name, Type, Action, Result;
};

std::vector<TManifestEntry> ReadManifest(const std::string& folder) {
  std::string text = test::ReadFile(folder + "/manifest.ttl");
  std::vector<TManifestEntry> entries;
  std::regex head(R"(<#([^>]+)>\s+(?:rdf:type|a)\s+rdft:(\w+)\s*;)");
  std::regex action(R"(mf:action\s+<([^>]+)>)"), result(R"(mf:result\s+<([^>]+)>)");
  auto begin = std::sregex_iterator(text.begin(), text.end(), head);
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    size_t from = static_cast<size_t>(it->position());
    auto next = std::next(it);
    size_t to = next == std::sregex_iterator() ? text.size() : static_cast<size_t>(next->position());
    std::string block = text.substr(from, to - from);
    TManifestEntry entry{(*it)[1], (*it)[2], "", ""};
    std::smatch m;
    if (std::regex_search(block, m, action)) entry.Action = folder + "/" + m[1].str();
    if (std::regex_search(block, m, result)) entry.Result = folder + "/" + m[1].str();
    entries.push_back(entry);
  }
  return entries;
}

std::map<std::string, std::string> ReadDifferences() {
  std::map<std::string, std::string> list;
  std::ifstream in(ListFile);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab != std::string::npos) list[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return list;
}

struct TLoad {
  TRdfTripleTable Table;
  TStringList Prefixes, ClassTypes;
  std::string Error;
};

template <class TLoader>
std::unique_ptr<TLoad> LoadWith(const std::string& file) {
  auto load = std::make_unique<TLoad>();
  try {
    TLoader loader(file);
    loader.Prefixes = &load->Prefixes;
    loader.ClassTypes = &load->ClassTypes;
    loader.Table = &load->Table;
    loader.WholeFile = true;
    loader.LoadFirst();
  } catch (const Exception& e) {
    load->Error = e.what();
  }
  return load;
}

// subject|predicate|object of every stored row, sorted.
std::vector<std::string> StoredTriples(TRdfTripleTable& table) {
  std::vector<std::string> rows;
  TRdfQuery query(table.Db(), "select subject, predicate, object from t_spo");
  while (query.Step())
    rows.push_back(std::string(query.Column(0)) + "|" + std::string(query.Column(1)) + "|" +
                   std::string(query.Column(2)));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The expected N-Triples file in the same form: literals decoded; for Turtle predicates by
// local name with a language tag appended, for RDF/XML full predicate IRIs (no tag).
std::vector<std::string> ExpectedTriples(const std::string& file, bool fullPredicates) {
  std::vector<std::string> rows;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    size_t pos = 0;
    TRdfTerm s, p, o;
    std::string error;
    SkipRdfBlanks(line, pos);
    if (pos >= line.size() || line[pos] == '#') continue;
    if (!ScanRdfTerm(line, pos, s, error) || !ScanRdfTerm(line, pos, p, error) || !ScanRdfTerm(line, pos, o, error))
      continue;
    std::string predicate = fullPredicates ? p.Value : GetRdfLocalName(p.Value);
    if (!o.Language.empty() && !fullPredicates) predicate += "_" + o.Language;
    rows.push_back(s.Value + "|" + predicate + "|" + o.Value);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool IsPositive(const std::string& type) {
  return type.find("PositiveSyntax") != std::string::npos || type.find("Eval") != std::string::npos;
}

}  // namespace

TEST(RdfConformance, SuitesRunThroughTheLoaders) {
  ASSERT_TRUE(fs::exists(Root + "/rdf-turtle/manifest.ttl"))
      << "The W3C RDF test suites are missing: expected them in " << Root;
  std::map<std::string, std::string> differences = ReadDifferences();
  std::set<std::string> failing;
  int positive = 0, passed = 0;

  for (const std::string suite : {"rdf-n-triples", "rdf-n-quads", "rdf-turtle", "rdf-xml"}) {
    for (const TManifestEntry& entry : ReadManifest(Root + "/" + suite)) {
      if (entry.Action.empty()) continue;
      std::unique_ptr<TLoad> load;
      if (suite == "rdf-n-triples")
        load = LoadWith<TNtLoader>(entry.Action);
      else if (suite == "rdf-n-quads")
        load = LoadWith<TNqLoader>(entry.Action);
      else if (suite == "rdf-xml")
        load = LoadWith<TXmlLoader>(entry.Action);
      else
        load = LoadWith<TTurtleLoader>(entry.Action);
      if (!IsPositive(entry.Type)) continue;  // negative files only need to pass without a crash
      ++positive;
      bool ok = load->Error.empty();
      std::string why = load->Error;
      if (ok && !entry.Result.empty()) {
        ok = StoredTriples(load->Table) == ExpectedTriples(entry.Result, suite == "rdf-xml");
        if (!ok) why = "other triples than expected";
      }
      if (ok) ++passed;
      std::string key = suite + "/" + entry.Name;
      if (!ok) failing.insert(key);
      if (!ok && !differences.count(key)) ADD_FAILURE() << key << ": " << why;
    }
  }
  int xmlFiles = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Root + "/rdf-xml"))
    if (entry.path().extension() == ".rdf") {
      LoadWith<TXmlLoader>(entry.path().string());
      ++xmlFiles;
    }
  EXPECT_GT(xmlFiles, 100);
  for (const auto& [name, reason] : differences)
    EXPECT_TRUE(failing.count(name)) << name << " passes now; remove it from the list (" << reason << ")";
  std::cout << passed << " of " << positive << " positive tests pass; " << differences.size() << " listed\n";
}
