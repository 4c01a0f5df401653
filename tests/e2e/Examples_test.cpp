// The example session files are exactly what the option models write: each one, loaded
// through the session object factory from the repository root's layout and saved into a
// new file, gives the same bytes. A key misspelt or missing in an example fails here.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/UExceptions.h"
#include "model/UConvertSession.h"
#include "model/UQuarlenSessionObjectFactory.h"
#include "support/TestSupport.h"

using namespace quarlen;
namespace fs = std::filesystem;

namespace {

class ExampleSessions : public test::HomeTest {};

TEST_F(ExampleSessions, SaveBackToTheSameBytes) {
  const fs::path examples = fs::path(QUARLEN_TEST_DATA) / ".." / ".." / "examples";
  fs::copy(examples, File("examples"), fs::copy_options::recursive);
  fs::remove_all(File("examples/output"));
  const fs::path oldDir = fs::current_path();
  fs::current_path(Home());  // the paths inside are relative to the repository root
  auto factory = NewQuarlenSessionObjectFactory();
  for (const char* name : {"examples/orders-to-tsv.qsn", "examples/folder-to-one.qsn", "examples/catalog-to-csv.qsn"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TTaskSession> session;
    try {
      session = factory->NewSession(name);
    } catch (const Exception& e) {
      if (std::string(e.what()).find("not supported in this build") == std::string::npos) throw;
      fs::current_path(oldDir);
      GTEST_SKIP() << e.what();
    }
    session->SaveModels(File("saved.qsn"));
    EXPECT_EQ(test::ReadFile(File("saved.qsn")), test::ReadFile(File(name)));
    fs::remove(File("saved.qsn"));
  }
  fs::current_path(oldDir);
}

}  // namespace
