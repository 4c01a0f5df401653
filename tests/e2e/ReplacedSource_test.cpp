// A session run as quarlencmd runs it (its command-line handler, in this process, so that the
// test can act at the moment between the run's two looks at the source): an XML or JSON source
// renamed over, or written to, after the engine read its columns and before it read its rows
// fails the item with the reason, and no target is written. Left alone, the same run succeeds;
// a file renamed over once the run checked the source leaves the run on the file it checked,
// and an XML file renamed over at any of the run's openings of it is never mixed in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/UConvertSessionCmdHandler.h"
#include "app/ULog.h"
#include "model/UQuarlenSessionObjectFactory.h"
#include "readers/UJsonReader.h"
#include "readers/UXmlReader.h"
#include "readers/UXmlTextSource.h"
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

// The warnings of the run's log ("cmdline"), as they would reach its file, one per line.
class TRunWarnings : public TLogAppender {
 public:
  TRunWarnings() { Level = llWarn; }
  void Append(const std::string& message) override { Text += message + "\n"; }
  std::string Text;
};

class ReplacedSource : public test::HomeTest {
 protected:
  ReplacedSource() { Factory.Init(); }

  // Runs the session with `between` done before the run opens the source; true when it succeeded.
  // What escapes the handler goes to `thrown`, which must be empty without one; the warnings
  // of the run's log to Warnings.
  bool Run(const std::string& session, const std::function<void()>& between, std::string* thrown = nullptr) {
    test::WriteFile(File("run.qsn"), session);
    std::remove(File("run.log").c_str());
    std::remove(File("out.csv").c_str());
    TBeforeRunOpen hook(between);
    TRunWarnings warnings;
    TLog::GlobalLogger()->AddAppender(&hook);
    TLog::GetLogger("cmdline")->AddAppender(&warnings);
    TConvertSessionCmdHandler handler(&Factory);
    bool ok = false;
    const std::string error = test::ErrorOf([&] { ok = handler.Execute(File("run.qsn"), File("run.log")); });
    TLog::GlobalLogger()->RemoveAppender(&hook);
    TLog::GetLogger("cmdline")->RemoveAppender(&warnings);
    Warnings = warnings.Text;
    if (thrown)
      *thrown = error;
    else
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
  std::string Warnings;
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

// A JSON or XML file renamed over the source once the run checked it, before it read a row:
// the run reads the file its columns came from, whatever the layout, and says nothing of the
// other (what it notes, it notes of the file it read).
TEST_F(ReplacedSource, RenamedOverOnceCheckedTheRunReadsTheFileOfItsColumns) {
  const std::string both = "\"id\",\"name\"\r\n\"1\",\"a\"\r\n\"2\",\"b\"\r\n";
  struct Case {
    const char *type, *layout, *dataItem;
    std::string bytes, replacement, csv, warning = "";  // the warning after "[warn]\t" and the name
  } cases[] = {
      {"Json", "a document", "", R"([{"id":"1","name":"a"},{"id":"2","name":"b"}])", R"([{"id":"7"},{"id":"8"}])",
       both},
      {"Json", "a path into a document", "{}|rows^0", R"({"rows":[{"id":"1","name":"a"}],"n":[{"id":"2","name":"b"}]})",
       R"({"rows":[{"id":"7"}]})", "\"id\",\"name\"\r\n\"1\",\"a\"\r\n"},
      {"Json", "lines", "", "{\"id\":\"1\",\"name\":\"a\"}\n{\"id\":\"2\",\"name\":\"b\"}\n",
       "{\"id\":\"7\"}\n{\"id\":\"8\"}\n", both},
      {"Json", "objects over several lines", "",
       "{\n\"id\": \"1\",\n\"name\": \"a\"\n}\n{\n\"id\": \"2\",\n\"name\": \"b\"\n}\n",
       "{\n\"id\": \"7\"\n}\n{\n\"id\": \"8\"\n}\n", both},
      {"Xml", "records", "<rows>|<row>", "<rows><row><id>1</id><name>a</name></row><row><id>2</id><name>b</name></row></rows>",
       "<rows><row><name>B</name><zz>7</zz></row><row><name>C</name><zz>8</zz></row></rows>", both},
      {"Xml", "the whole document", "<rows>", "<rows id=\"1\" name=\"a\"/>", "<rows><zz>7</zz></rows>",
       "\"id\",\"name\"\r\n\"1\",\"a\"\r\n"},
      {"Xml", "records with a byte that is no UTF-8 on line 3", "<rows>|<row>",
       "<rows>\n<row><id>1</id><name>a</name></row>\n<row><id>2</id><name>\xFF</name></row>\n</rows>\n",
       "<rows><row><name>B</name><zz>7</zz></row><row><name>C</name><zz>8</zz></row></rows>",
       "\"id\",\"name\"\r\n\"1\",\"a\"\r\n\"2\",\"\xEF\xBF\xBD\"\r\n",
       ": reading it as UTF-8 replaced 1 byte(s) that are not valid in that encoding by U+FFFD, first on line 3; "
       "declare the file's encoding in its XML declaration if it is another one\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + ": " + c.layout);
    const std::string source = File(std::string("orders.") + (c.type == std::string("Xml") ? "xml" : "json"));
    test::WriteFile(source, c.bytes);
    int renamed = 0;
    auto renameOver = [&](const std::string& fileName) {
      test::WriteFile(File("replacement"), c.replacement);
      std::filesystem::rename(File("replacement"), fileName);
      ++renamed;
    };
    TJsonReader::RunOpenHook = renameOver;
    TXmlReader::RunOpenHook = renameOver;
    const bool ok = Run(Session(c.type, source, c.dataItem), [] {});
    TJsonReader::RunOpenHook = nullptr;
    TXmlReader::RunOpenHook = nullptr;
    EXPECT_EQ(renamed, 1);
    EXPECT_TRUE(ok) << test::ReadFile(File("run.log"));
    EXPECT_EQ(test::ReadFile(File("out.csv")), c.csv);
    EXPECT_EQ(Warnings, c.warning.empty() ? "" : "[warn]\t" + source + c.warning);
  }
}

// An XML file renamed over the source just after the run opened the source by its name, at
// each such opening in turn (the samples, the run, a fault's place read again): the run
// converts one file wholly, the columns and rows of the file it opened for its columns, or
// fails the item as replaced; never the columns of one file with the rows of the other, nor a
// fault placed by the other file's lines.
TEST_F(ReplacedSource, XmlRenamedOverAtAnyOpeningIsNeverMixedIn) {
  auto rows = [](int count, const std::string& row) {
    std::string xml = "<rows>";
    for (int i = 0; i < count; ++i) {
      std::string r = row;
      for (size_t at; (at = r.find('#')) != std::string::npos;) r.replace(at, 1, std::to_string(i));
      xml += r;
    }
    return xml + "</rows>";
  };
  const std::string a = rows(5, "<row><id>a#</id><name>n#</name></row>");
  const std::string b = rows(5, "<row><name>B#</name><zz>b#</zz></row>");
  struct Case {
    const char* what;
    std::string bytes, replacement, own;  // `own`: what the run left alone gives, in part
  } cases[] = {
      {"records over as many of other columns", a, b, "\"id\",\"name\"\r\n\"a0\",\"n0\""},
      {"records over fewer", a, rows(4, "<row><name>B#</name><zz>b#</zz></row>"), "\"a4\",\"n4\""},
      {"a fault on line 3 over a document of one line",
       "<rows>\n<row><id>a0</id><name>n0</name></row>\n<row><id>a1</id></bad>\n</rows>\n", b,
       "Start-end tags mismatch at line 3, column 19."},
      {"a byte that is no UTF-8 on line 3 over a document of one line",
       "<rows>\n<row><id>a0</id><name>n0</name></row>\n<row><id>a1</id><name>\xFF</name></row>\n</rows>\n", b,
       "by U+FFFD, first on line 3;"},
  };
  const std::string source = File("rows.xml");
  const std::string refused = "File \"" + source + "\" was replaced, changed or removed after its columns were read";
  const std::string fault = "File \"" + source + "\" is not valid XML: ";
  // What the run ends with: the target it wrote and the warnings of the run's log, or the
  // reason it failed (an item's, or one that ended the run before its items, as the loading of
  // a session that reads no sample).
  auto outcome = [&]() {
    std::string thrown;
    const bool ok = Run(Session("Xml", source, "<rows>|<row>"), [] {}, &thrown);
    if (!thrown.empty()) return thrown;
    const std::string log = test::ReadFile(File("run.log"));
    if (ok) return test::ReadFile(File("out.csv")) + Warnings;
    EXPECT_FALSE(test::PathExists(File("out.csv")));
    for (const std::string& reason : {refused, fault}) {
      const size_t at = log.find(reason);
      if (at != std::string::npos) return log.substr(at, log.find('\n', at) - at);
    }
    return "failed: " + log;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(source, c.replacement);
    const std::string replaced = outcome();
    int opens = 0;
    TXmlTextSource::OpenHook = [&](const std::string& name) { opens += name == source; };
    test::WriteFile(source, c.bytes);
    const std::string own = outcome();
    EXPECT_NE(own.find(c.own), std::string::npos) << own;
    ASSERT_GT(opens, 0);
    for (int k = 1; k <= opens; ++k) {
      SCOPED_TRACE("renamed over at opening " + std::to_string(k) + " of " + std::to_string(opens));
      test::WriteFile(source, c.bytes);
      int seen = 0;
      TXmlTextSource::OpenHook = [&](const std::string& name) {
        if (name != source || ++seen != k) return;
        test::WriteFile(File("replacement"), c.replacement);
        std::filesystem::rename(File("replacement"), source);
      };
      const std::string got = outcome();
      EXPECT_TRUE(got == own || got == replaced || got.starts_with(refused)) << got << "\nown: " << own
                                                                           << "\nreplacement: " << replaced;
    }
    TXmlTextSource::OpenHook = nullptr;
  }
}

}  // namespace
