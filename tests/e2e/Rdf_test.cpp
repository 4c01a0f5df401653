// quarlencmd converting RDF sources (Turtle, N-Triples, N-Quads) to CSV through sessions in
// both data views: each session of tests/data/e2e/rdf-to-csv/in runs in a fresh folder, and the
// CSV it writes must equal expected/<session>.csv byte for byte. A session with an unknown
// data mode fails with a message naming the setting and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/URtl.h"
#include "support/TestSupport.h"

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

const std::string CaseDir = std::string(QUARLEN_TEST_DATA) + "/e2e/rdf-to-csv";

int RunSession(const test::TempDir& dir, const std::string& session, std::string& output) {
  std::string command = "cd '" + dir.Path() + "' && HOME='" + dir.Path() + "' XDG_CONFIG_HOME='" +
                        dir.File(".config") + "' '" + test::ProgramPath("quarlencmd") + "' session=" + session +
                        " logfile=run.log 2>&1";
  return test::RunCommand(command, &output);
}

}  // namespace

TEST(RdfEndToEnd, SessionsWriteTheExpectedCsv) {
  for (const char* name : {"ttl-spo", "ttl-persons", "nt-relational", "nq-spo"}) {
    test::TempDir dir;
    fs::copy(CaseDir + "/in", dir.Path(), fs::copy_options::recursive);
    std::string output;
    EXPECT_EQ(RunSession(dir, std::string(name) + ".qsn", output), 0) << name << ": " << output;
    std::string actual = test::ReadFile(dir.File(std::string("out/") + name + ".csv"));
    if (const char* update = std::getenv("QUARLEN_E2E_UPDATE"); update && std::string(update) == "1")
      test::WriteFile(CaseDir + "/expected/" + name + ".csv", actual);
    EXPECT_EQ(actual, test::ReadFile(CaseDir + "/expected/" + name + ".csv")) << name;
  }
}

TEST(RdfEndToEnd, AnUnknownDataModeFailsNamingTheSetting) {
  test::TempDir dir;
  fs::copy(CaseDir + "/in", dir.Path(), fs::copy_options::recursive);
  std::string output;
  EXPECT_NE(RunSession(dir, "bad-mode.qsn", output), 0);
  EXPECT_NE(test::ReadFile(dir.File("run.log")).find("Unknown RDF data mode \"Bogus\": the setting RdfDataMode"),
            std::string::npos)
      << test::ReadFile(dir.File("run.log"));
  EXPECT_FALSE(test::PathExists(dir.File("out/bad-mode.csv")));
}
