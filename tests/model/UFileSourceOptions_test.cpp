// File source options: the file keys, the download of URL sources, look-up by name and the
// comparison of one-to-one sources and folder members.
#include "model/UFileSourceOptions.h"

#include <gtest/gtest.h>

#include "app/UAppGlobals.h"
#include "app/ULog.h"
#include "model/ModelTestFakes.h"
#include "model/USourceDownload.h"

namespace quarlen {
namespace {

using test::TFakeSourceOptions;

// Keeps every message sent to the logger it is attached to, so tests can check the exact log
// lines.
struct TCaptureAppender : TLogAppender {
  std::vector<std::string> Lines;
  void Append(const std::string& message) override { Lines.push_back(message); }
};

class FileSourceOptionsTest : public test::ModelTest {
 protected:
  // Attached to the cmdline logger and removed in the destructor, since the appender is a member
  // that dies with the fixture. The downloader hook and the GUIRunning global are reset there too,
  // so later tests start from the defaults.
  FileSourceOptionsTest() { TLog::GetLogger("cmdline")->AddAppender(&FLog); }
  ~FileSourceOptionsTest() override {
    TLog::GetLogger("cmdline")->RemoveAppender(&FLog);
    SetSourceDownloader(nullptr);
    GUIRunning = false;
  }
  std::unique_ptr<TFakeSourceOptions> Load(const std::string& keys) {
    test::WriteFile(File("s.qsn"), "[Convert]\n" + keys);
    auto o = NewModel<TFakeSourceOptions>();
    o->LoadFromFile(File("s.qsn"), "Convert");
    return o;
  }
  TCaptureAppender FLog;
};

TEST_F(FileSourceOptionsTest, SourceFileFallsBackToDataFileOnlyWhenMissingOrEmpty) {
  // DataFile is read only when SourceFile is missing or empty. ItemName follows whichever file was
  // loaded, and is empty when neither key is there.
  struct Case { const char* keys; const char* file; } cases[] = {
      {"SourceFile=/in/a.csv\n", "/in/a.csv"},
      {"DataFile=/in/b.csv\n", "/in/b.csv"},
      {"SourceFile=/in/a.csv\nDataFile=/in/b.csv\n", "/in/a.csv"},
      {"SourceFile=\nDataFile=/in/b.csv\n", "/in/b.csv"},
      {"", ""},
  };
  for (auto& c : cases) {
    auto o = Load(c.keys);
    EXPECT_EQ(o->SourceFile, c.file) << c.keys;
    EXPECT_EQ(o->ItemName, FileBaseName(c.file));
  }
}

TEST_F(FileSourceOptionsTest, SavesTheCurrentKeysAfterTheColumnKeys) {
  test::WriteFile(File("s.qsn"), "[Convert]\nDataFile=/old.csv\n");
  auto o = NewModel<TFakeSourceOptions>();
  o->SetSourceFile("/in/a.csv");
  o->SourceUrl = "http://h/a.csv";
  o->SaveToFile(File("s.qsn"), "Convert");
  // Saving leaves the existing DataFile key in place. It writes the column keys first, then
  // SourceFile and SourceUrl, with CRLF endings.
  EXPECT_EQ(test::ReadFile(File("s.qsn")),
            "[Convert]\r\nDataFile=/old.csv\r\nColumns=\r\nSelectedColumnNames=\r\nMapColumns=0\r\n"
            "SourceFile=/in/a.csv\r\nSourceUrl=http://h/a.csv\r\n");
}

// The session file is plain text: a password in the URL stays out of it, and the session
// still counts as saved.
TEST_F(FileSourceOptionsTest, APasswordInTheUrlIsNotSaved) {
  auto o = NewModel<TFakeSourceOptions>();
  o->SetSourceFile("/in/a.csv");
  o->SourceUrl = "https://reader:s3cret@h/a.csv";
  o->SaveToFile(File("s.qsn"), "Convert");
  std::string saved = test::ReadFile(File("s.qsn"));
  // Only the password is dropped from the URL; the user name stays, so reader:s3cret@ becomes
  // reader@.
  EXPECT_NE(saved.find("SourceUrl=https://reader@h/a.csv\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("s3cret"), std::string::npos);
  auto back = NewModel<TFakeSourceOptions>();
  back->SetSourceFile("/in/a.csv");
  back->SourceUrl = "https://reader@h/a.csv";
  // A source whose URL has the password compares equal to one holding the saved form.
  EXPECT_TRUE(o->IsSame(*back));
}

TEST_F(FileSourceOptionsTest, UrlSourceIsDownloadedInBatchModeOrWhenTheFileIsMissing) {
  std::vector<std::string> calls;
  SetSourceDownloader([&](const std::string& url, const std::string& file) {
    calls.push_back(url + " -> " + file);
    test::WriteFile(file, "a\n1\n");
  });
  std::string keys = "SourceFile=" + File("d.csv") + "\nSourceUrl=http://h/d.csv\n";
  // A load downloads in batch mode whether or not the local copy exists. Under the GUI it
  // downloads only when the file is missing.
  struct Case { bool gui; bool exists; size_t downloads; } cases[] = {
      {false, true, 1}, {false, false, 1}, {true, false, 1}, {true, true, 0},
  };
  for (auto& c : cases) {
    calls.clear();
    GUIRunning = c.gui;
    // The local copy is removed on each pass and rewritten only for the cases where it should
    // exist.
    std::remove(File("d.csv").c_str());
    if (c.exists) test::WriteFile(File("d.csv"), "old\n");
    Load(keys);
    EXPECT_EQ(calls.size(), c.downloads) << c.gui << c.exists;
  }
  GUIRunning = false;
  FLog.Lines.clear();
  // The download is logged to cmdline as four lines; in the From line both the user and the
  // password are masked with ***.
  Load("SourceFile=" + File("d.csv") + "\nSourceUrl=http://user:secret@h/d.csv\n");
  ASSERT_EQ(FLog.Lines.size(), 4u);
  EXPECT_EQ(FLog.Lines[0], "[info]\tStart download");
  EXPECT_EQ(FLog.Lines[1], "[info]\tFrom http://***:***@h/d.csv");
  EXPECT_EQ(FLog.Lines[2], "[info]\tTo " + File("d.csv"));
  EXPECT_EQ(FLog.Lines[3], "[info]\tEnd download");
}

TEST_F(FileSourceOptionsTest, FailedDownloadStopsTheLoadAfterEndDownload) {
  // The downloader's error message is prefixed with "Download exception: " and stops the load.
  SetSourceDownloader([](const std::string&, const std::string&) { throw Exception("HTTP 404"); });
  try {
    Load("SourceFile=" + File("d.csv") + "\nSourceUrl=http://h/d.csv\n");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Download exception: HTTP 404");
  }
  // "End download" is still logged after a failure.
  EXPECT_EQ(FLog.Lines.back(), "[info]\tEnd download");
  SetSourceDownloader(nullptr);
  // With the hook cleared, loading a URL source still fails with an exception.
  EXPECT_THROW(Load("SourceFile=" + File("d.csv") + "\nSourceUrl=http://h/d.csv\n"), Exception);
}

TEST_F(FileSourceOptionsTest, ValueByName) {
  auto o = NewModel<TFakeSourceOptions>();
  o->SetSourceFile("/in/a.csv");
  // URL sets the source URL. DataFile can be read through this interface but not set, so the file
  // set above stays.
  o->SetValueByName("URL", "http://h/x");
  o->SetValueByName("DataFile", "/ignored");
  // Names are matched without regard to letter case. Unknown names, including SourceFile, read as
  // empty.
  struct Case { const char* name; const char* value; } cases[] = {
      {"URL", "http://h/x"}, {"url", "http://h/x"}, {"DataFile", "/in/a.csv"},
      {"urlx", ""}, {"SourceFile", ""},
  };
  for (auto& c : cases) EXPECT_EQ(o->GetValueByName(c.name), c.value) << c.name;
  // The description shows the URL when there is one, while the name comes from the file.
  EXPECT_EQ(o->GetSourceDesc(), "http://h/x");
  EXPECT_EQ(o->GetSourceName(), "a.csv");
}

TEST_F(FileSourceOptionsTest, OneToOneSourcesCompareTheirFileOrUrlFolderMembersDoNot) {
  auto a = NewModel<TFakeSourceOptions>(), b = NewModel<TFakeSourceOptions>();
  a->SetSourceFile("/in/a.csv");
  b->SetSourceFile("/in/b.csv");
  EXPECT_FALSE(a->IsSame(*b));
  a->SourceUrl = b->SourceUrl = "http://h/x";
  // The local copy of a URL source is compared as well, so the same URL with different files
  // differs.
  EXPECT_FALSE(a->IsSame(*b));  // the local copy of a URL source is saved too
  b->SetSourceFile("/in/a.csv");
  EXPECT_TRUE(a->IsSame(*b));
  b->SourceUrl = "http://h/y";
  EXPECT_FALSE(a->IsSame(*b));
  b->SourceUrl = "http://h/x";
  // As members of a many-to-one set, the file and URL are no longer compared, but the selected
  // columns still are.
  a->SetType = b->SetType = SetTypeNTo1;
  b->SetSourceFile("/in/b.csv");
  EXPECT_TRUE(a->IsSame(*b));
  b->AddSelectedColumn(0, "a");
  EXPECT_FALSE(a->IsSame(*b));
}

TEST_F(FileSourceOptionsTest, ReaderGetsTheFileNameColumnFlags) {
  auto o = NewModel<TFakeSourceOptions>();
  o->SetSourceFile(Data("sales.csv", "a,b\n1,2\n"));
  o->FileNameColumn = true;
  o->FileNameWithoutExt = true;
  o->PrepareConvert();
  // With FileNameColumn set, PrepareConvert appends a FileName column after the file's own
  // columns.
  EXPECT_EQ(o->OriginNames.Join("|"), "a|b|FileName");
  TDataReader* reader = o->GetDataReader();
  reader->Open();
  reader->Next();
  // FileNameWithoutExt makes the reader give "sales" rather than sales.csv.
  EXPECT_EQ(reader->GetValue(2), "sales");
}

}  // namespace
}  // namespace quarlen
