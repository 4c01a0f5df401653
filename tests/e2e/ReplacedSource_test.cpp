// A session run as quarlencmd runs it (its command-line handler, in this process, so that the
// test can act at the moment between the run's two looks at the source): an XML or JSON source
// renamed over, or written to, after the engine read its columns and before it read its rows
// fails the item with the reason, and no target is written. Left alone, the same run succeeds;
// a JSON file renamed over once the run checked the source leaves the run on the file it
// checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/UConvertSessionCmdHandler.h"
#include "app/ULog.h"
#include "model/UQuarlenSessionObjectFactory.h"
#include "readers/UJsonReader.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

// Does `action` once, when the engine is about to open the source for the run.
class TBeforeRunOpen : public TLogAppender {
 public:
  explicit TBeforeRunOpen(std::function<void()> action) : FAction(std::move(action)) { SetDebugLevel(); }
  void Append(const std::string& message) override {
    if (!FAction || message.find("TGridDataConverter.Init DataReader.Open") == std::string::npos) return;
    auto action = std::move(FAction);
    FAction = nullptr;
    action();
  }

 private:
  std::function<void()> FAction;
};

class ReplacedSource : public test::HomeTest {
 protected:
  ReplacedSource() { Factory.Init(); }

  // Runs the session with `between` done before the run opens the source; true when it succeeded.
  bool Run(const std::string& session, const std::function<void()>& between) {
    test::WriteFile(File("run.qsn"), session);
    std::remove(File("run.log").c_str());
    std::remove(File("out.csv").c_str());
    TBeforeRunOpen hook(between);
    TLog::GlobalLogger()->AddAppender(&hook);
    TConvertSessionCmdHandler handler(&Factory);
    bool ok = false;
    const std::string error = test::ErrorOf([&] { ok = handler.Execute(File("run.qsn"), File("run.log")); });
    TLog::GlobalLogger()->RemoveAppender(&hook);
    EXPECT_EQ(error, "");
    return ok;
  }

  std::string Session(const std::string& type, const std::string& source, const std::string& dataItem) const {
    return "[Convert]\r\nConvertType=FileToFile\r\nSourceType=" + type + "\r\nDestType=Csv\r\nSourceFile=" + source +
           "\r\nSourceEncodingName=UTF-8\r\nDataItem=" + dataItem + "\r\nSublevel=1\r\nRecordOn=\r\nDestFile=" +
           File("out.csv") +
           "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=1\r\nFields=\r\nErrorsToAllow=0\r\n";
  }

  TQuarlenSessionObjectFactory Factory;
};

TEST_F(ReplacedSource, BetweenTheColumnsAndTheRowsFailsTheItem) {
  struct Case {
    const char *type, *source, *dataItem;
    std::string bytes, replacement, csv;
  } cases[] = {
      {"Xml", "orders.xml", "<orders>|<order>", "<orders><order><id>1</id></order><order><id>2</id></order></orders>",
       "<orders><order><sku>X</sku><price>9</price></order></orders>", "\"id\"\r\n\"1\"\r\n\"2\"\r\n"},
      {"Json", "orders.json", "", R"([{"id":"1"},{"id":"2"}])", R"([{"sku":"X","price":9}])",
       "\"id\"\r\n\"1\"\r\n\"2\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string source = File(c.source), replacement = File("replacement");
    const std::string refused = "File \"" + source + "\" was replaced, changed or removed after its columns were read";
    test::WriteFile(source, c.bytes);
    EXPECT_TRUE(Run(Session(c.type, source, c.dataItem), [] {}));
    EXPECT_EQ(test::ReadFile(File("out.csv")), c.csv);

    const std::function<void()> changes[] = {
        [&] {
          test::WriteFile(replacement, c.replacement);
          std::filesystem::rename(replacement, source);
        },
        [&] { std::ofstream(source, std::ios::app) << "\n"; },
    };
    for (const auto& change : changes) {
      test::WriteFile(source, c.bytes);
      EXPECT_FALSE(Run(Session(c.type, source, c.dataItem), change));
      const std::string log = test::ReadFile(File("run.log"));
      EXPECT_NE(log.find(refused), std::string::npos) << log;
      EXPECT_NE(log.find("Failed"), std::string::npos) << log;
      EXPECT_FALSE(test::PathExists(File("out.csv")));
    }
  }
}

// A JSON file renamed over the source once the run checked it, before it read a row: the run
// reads the file its columns came from, whatever the layout, and says nothing of the other.
TEST_F(ReplacedSource, RenamedOverOnceCheckedTheRunReadsTheFileOfItsColumns) {
  struct Case {
    const char *layout, *dataItem;
    std::string bytes, replacement;
  } cases[] = {
      {"a document", "", R"([{"id":"1","name":"a"},{"id":"2","name":"b"}])", R"([{"id":"7"},{"id":"8"}])"},
      {"a path into a document", "{}|rows^0", R"({"rows":[{"id":"1","name":"a"}],"n":[{"id":"2","name":"b"}]})",
       R"({"rows":[{"id":"7"}]})"},
      {"lines", "", "{\"id\":\"1\",\"name\":\"a\"}\n{\"id\":\"2\",\"name\":\"b\"}\n",
       "{\"id\":\"7\"}\n{\"id\":\"8\"}\n"},
      {"objects over several lines", "", "{\n\"id\": \"1\",\n\"name\": \"a\"\n}\n{\n\"id\": \"2\",\n\"name\": \"b\"\n}\n",
       "{\n\"id\": \"7\"\n}\n{\n\"id\": \"8\"\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string source = File("orders.json");
    test::WriteFile(source, c.bytes);
    int renamed = 0;
    TJsonReader::RunOpenHook = [&](const std::string& fileName) {
      test::WriteFile(File("replacement"), c.replacement);
      std::filesystem::rename(File("replacement"), fileName);
      ++renamed;
    };
    const bool ok = Run(Session("Json", source, c.dataItem), [] {});
    TJsonReader::RunOpenHook = nullptr;
    EXPECT_EQ(renamed, 1);
    EXPECT_TRUE(ok) << test::ReadFile(File("run.log"));
    const std::string expected = std::string(c.dataItem).empty() ? "\"id\",\"name\"\r\n\"1\",\"a\"\r\n\"2\",\"b\"\r\n"
                                                                 : "\"id\",\"name\"\r\n\"1\",\"a\"\r\n";
    EXPECT_EQ(test::ReadFile(File("out.csv")), expected);
    EXPECT_EQ(test::ReadFile(File("run.log")).find("[warn]"), std::string::npos) << test::ReadFile(File("run.log"));
  }
}

}  // namespace
