/*
 * Tests the file reader base through TFakeReader and through real files in a temporary home. It
 * covers the optional FileName column added after the file's own columns and the bad-row file name
 * derived from the source name. It also covers the description texts and SetFileName's checks.
 * Those checks refuse missing, empty and non-regular paths by what they are, warn only once about
 * a name that is not UTF-8, and let file details reach the log only once per file.
 */
#include "engine/UFileReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/UExceptions.h"
#include "app/ULog.h"
#include "support/FakeReader.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::TFakeReader;

TEST(FileReader, FileNameColumn) {
  struct Case { const char* file; bool withoutExt; const char* expected; };
  // The column takes the part after the last slash. With withoutExt set, only the text from that
  // part's last dot is cut, so a.b.csv gives a.b and a dot in the folder is ignored. Each invalid
  // byte becomes a replacement character, so the target receives text.
  const Case cases[] = {
      {"/in/sales.csv", false, "sales.csv"},
      {"/in/sales.csv", true, "sales"},
      {"/in/v1.2/sales", true, "sales"},  // a dot in the folder is no extension
      {"/in/a.b.csv", true, "a.b"},       // only the last extension goes
      {"sales.csv.csv", true, "sales.csv"},
      {"/in/bad\xFF\xFEname.csv", false, "bad\xEF\xBF\xBD\xEF\xBF\xBDname.csv"},  // a target gets text
      {"/in/line\nbreak.csv", true, "line\nbreak"},
  };
  for (const auto& c : cases) {
    TFakeReader reader({"a", "b", "c"}, {{"1", "2", "3"}});
    reader.SetFakeFileName(c.file);
    reader.SetFileNameColumn(true);
    reader.SetFileNameWithoutExt(c.withoutExt);
    reader.Open();
    reader.Next();
    // The fake has three columns, so the FileName column is the fourth. FilteredValue(2) shows
    // that the file's own columns keep their places.
    ASSERT_EQ(reader.GetColumnCount(), 4);
    EXPECT_EQ(reader.GetColumnName(3), "FileName");
    EXPECT_EQ(reader.GetValue(3), c.expected) << c.file;
    EXPECT_EQ(reader.FilteredValue(2), "3");
  }
  // The flag may change after the value was taken.
  TFakeReader reader({"a"}, {{"1"}});
  reader.SetFakeFileName("/in/sales.csv");
  reader.SetFileNameColumn(true);
  reader.Open();
  reader.Next();
  EXPECT_EQ(reader.GetValue(1), "sales.csv");
  // The extension flag is applied when the value is read, so changing it after Next still changes
  // what GetValue(1) returns.
  reader.SetFileNameWithoutExt(true);
  EXPECT_EQ(reader.GetValue(1), "sales");
}

TEST(FileReader, WithoutFileNameColumnOnlyTheFileColumns) {
  TFakeReader reader({"a"}, {{"1"}});
  reader.Open();
  EXPECT_EQ(reader.GetColumnCount(), 1);
}

TEST(FileReader, BadFileName) {
  struct Case { const char* source; const char* expected; };
  // Only lower-case .txt, .xls and .xlsx get a _bad.csv name. Every other ending, including upper
  // case and .csv itself, gets _bad.txt. Only the last dot after the last slash counts, so
  // /in/x.b.y.b loses only its final .b.
  const Case cases[] = {
      {"/in/a.txt", "/in/a_bad.csv"},
      {"/in/data.xlsx", "/in/data_bad.csv"},
      {"/in/data.xls", "/in/data_bad.csv"},
      {"/in/data.XLSX", "/in/data_bad.txt"},
      {"/in/a.TXT", "/in/a_bad.txt"},
      {"/in/a.csv", "/in/a_bad.txt"},
      {"/in/a.json", "/in/a_bad.txt"},
      {"/in/data", "/in/data_bad.txt"},
      {"/in/v1.2/data", "/in/v1.2/data_bad.txt"},  // the folder's dot stays
      {"/in/x.b.y.b", "/in/x.b.y_bad.txt"},
  };
  for (const auto& c : cases) {
    TFakeReader reader({}, {});
    reader.SetFakeFileName(c.source);
    EXPECT_EQ(reader.GetBadFileName(), c.expected) << c.source;
  }
}

TEST(FileReader, Description) {
  TFakeReader reader({}, {});
  reader.SetFakeFileName("/in/a.csv");
  EXPECT_EQ(reader.GetDescription(), "From File: /in/a.csv");
  EXPECT_EQ(reader.GetDebugDescription(), "DataReader class TFakeReader\r\n Desc: From File: /in/a.csv");
}

class FileReaderFiles : public test::HomeTest {};

TEST_F(FileReaderFiles, SetFileNameChecksTheFile) {
  TFakeReader reader({}, {});
  // Each refused SetFileName must leave the name unset, so GetFileName is still empty after both
  // attempts.
  std::string missing = File("missing.csv"), empty = File("empty.csv");
  test::WriteFile(empty, "");
  try {
    reader.SetFileName(missing);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find file: " + missing);
  }
  try {
    reader.SetFileName(empty);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The file is empty: " + empty);
  }
  EXPECT_EQ(reader.GetFileName(), "");
}

// A pipe, a device or a folder is refused by what it is, without being opened: a pipe would
// wait for a writer for ever.
TEST_F(FileReaderFiles, NamesOfNoRegularFileAreRefusedByWhatTheyAre) {
  // The link points at the pipe and is reported as a pipe, so the check follows the link. A path
  // under the regular file data.csv is reported as not found.
  ASSERT_EQ(mkfifo(File("pipe.csv").c_str(), 0600), 0);
  test::WriteFile(File("data.csv"), "a\n1\n");
  std::filesystem::create_symlink("pipe.csv", File("link.csv"));
  const struct {
    std::string name, message;
  } cases[] = {
      {File("pipe.csv"), "Not a regular file: " + File("pipe.csv") + " is a named pipe (FIFO)"},
      {File("link.csv"), "Not a regular file: " + File("link.csv") + " is a named pipe (FIFO)"},
      {Home(), "Not a regular file: " + Home() + " is a folder"},
      {"/dev/null", "Not a regular file: /dev/null is a character device"},
      {File("data.csv/x"), "Can not find file: " + File("data.csv/x")},
  };
  for (const auto& c : cases) {
    TFakeReader reader({}, {});
    EXPECT_EQ(test::ErrorOf([&] { reader.SetFileName(c.name); }), c.message);
  }
}

// A name that is not UTF-8 is named once, as the log shows it, however often the options set it.
TEST_F(FileReaderFiles, ANameThatIsNoUtf8IsNamedOnce) {
  // The bad name is set three times, with a good name set in between. The warning must still
  // appear once, naming the file as the log shows it.
  const std::string bad = File("bad\xFFname.csv"), shown = File("bad\xEF\xBF\xBDname.csv");
  test::WriteFile(bad, "a\n1\n");
  test::WriteFile(File("good.csv"), "a\n1\n");
  TDebugHelper::Clear();
  TFakeReader reader({}, {});
  for (const std::string& name : {bad, bad, File("good.csv"), bad}) reader.SetFileName(name);
  const std::string log = TDebugHelper::GetLogText();
  const std::string warning = "[warn]\t" + shown + ": the file name is not valid UTF-8; in the log and in the "
                              "FileName column each invalid byte sequence of it reads as U+FFFD";
  const size_t first = log.find(warning);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
}

TEST_F(FileReaderFiles, FileInfoIsLoggedOncePerFile) {
  std::string name = File("once.csv");
  test::WriteFile(name, "a,b\r\n1,2\r\n");
  TFakeReader first({}, {}), second({}, {});
  first.SetFileName(name);
  second.SetFileName(name);
  // Counts every place the path appears in the whole log. The first LogFileInfo must add some, and
  // later calls, even from a second reader of the same file, must add none.
  auto occurrences = [&] {
    std::string log = TDebugHelper::GetLogText();
    int count = 0;
    for (size_t at = log.find(name); at != std::string::npos; at = log.find(name, at + 1)) ++count;
    return count;
  };
  int before = occurrences();
  first.LogFileInfo();
  int afterFirst = occurrences();
  EXPECT_GT(afterFirst, before);
  first.LogFileInfo();
  second.LogFileInfo();
  EXPECT_EQ(occurrences(), afterFirst);
}

}  // namespace
}  // namespace quarlen
