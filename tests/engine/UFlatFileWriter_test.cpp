#include "engine/UFlatFileWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "app/UExceptions.h"
#include "app/UFileSystem.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

// A minimal text writer: values joined by "," and ended by CR LF.
class TLineWriter : public TFlatFileWriter {
 public:
  void BeforeWork() override { Open(); }
  void Write() override {
    FLineText.clear();
    for (int i = 0; i < FRowValues.Count(); ++i) FLineText += (i ? "," : "") + FRowValues[i];
    FLineText += "\r\n";
    WriteText(FLineText);
  }
};

void WriteRows(const std::string& file, const std::string& encoding,
               const std::vector<std::string>& rows) {
  TLineWriter writer;
  writer.SetFileName(file);
  writer.SetEncoding(encoding);
  writer.SetColumnNames({"v"});
  writer.BeforeWork();
  for (const auto& value : rows) {
    writer.NewRow();
    writer.SetValue(0, value);
    writer.Write();
  }
  writer.AfterWork();
}

class FlatFileWriter : public test::HomeTest {};

TEST_F(FlatFileWriter, EncodingsAreByteExact) {
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A e-acute euro U+1F600
  const std::string utf8 = text + "\r\n";
  struct Case { const char* encoding; std::string value; std::string bytes; };
  const Case cases[] = {
      {"UTF-8", text, utf8},
      {"utf8", text, utf8},
      {"", text, utf8},
      {"utf8bom", text, "\xEF\xBB\xBF" + utf8},
      {"UTF-8BOM", text, "\xEF\xBB\xBF" + utf8},
      {"UCS-2LE (Unicode Little Endian)", text,
       std::string("\xFF\xFE" "A\0" "\xE9\0" "\xAC\x20" "\x3D\xD8\x00\xDE" "\r\0\n\0", 16)},
      {"ucs2be", text,
       std::string("\xFE\xFF" "\0A" "\0\xE9" "\x20\xAC" "\xD8\x3D\xDE\x00" "\0\r\0\n", 16)},
      {"CP1252 (Western European)", "A\xC3\xA9\xE2\x82\xAC", "A\xE9\x80\r\n"},
      {"cp1252", "x", "x\r\n"},
      // Not an encoding of the table: no mark, the text stays UTF-8.
      {"UTF-8 + BOM", text, utf8},
  };
  for (const auto& c : cases) {
    std::string file = File("enc.txt");
    std::filesystem::remove(file);
    WriteRows(file, c.encoding, {c.value});
    EXPECT_EQ(test::ReadFile(file), c.bytes) << c.encoding;
  }
}

TEST_F(FlatFileWriter, KeepsExactlyOneBackupOfTheReplacedFile) {
  std::string file = File("out/sub/t.csv");  // missing folders are created
  WriteRows(file, "utf8", {"first"});
  EXPECT_FALSE(test::PathExists(file + ".bak"));
  WriteRows(file, "utf8", {"second"});
  WriteRows(file, "utf8", {"third"});
  EXPECT_EQ(test::ReadFile(file), "third\r\n");
  EXPECT_EQ(test::ReadFile(file + ".bak"), "second\r\n");
}

// The files of a folder by name, with their bytes.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = test::ReadFile(entry.path().string());
  return files;
}

// The rows go into a file beside the target; the target and its backup change only when
// AfterWork puts the finished file in its place.
TEST_F(FlatFileWriter, TargetIsReplacedOnlyByAFinishedOutput) {
  std::filesystem::create_directories(File("out"));
  const std::string file = File("out/t.csv");
  test::WriteFile(file, "old\r\n");
  test::WriteFile(file + ".bak", "older\r\n");
  TLineWriter writer;
  writer.SetFileName(file);
  writer.SetColumnNames({"v"});
  writer.BeforeWork();
  writer.NewRow();
  writer.SetValue(0, "new");
  writer.Write();
  writer.WriteText(std::string(100000, 'x'));  // past the stream's buffer: bytes reach the disk
  auto during = FilesIn(File("out"));
  EXPECT_EQ(during.size(), 3u);
  EXPECT_EQ(during["t.csv"], "old\r\n");
  EXPECT_EQ(during["t.csv.bak"], "older\r\n");
  writer.AfterWork();
  EXPECT_EQ(FilesIn(File("out")), (std::map<std::string, std::string>{
                                      {"t.csv", "new\r\n" + std::string(100000, 'x')}, {"t.csv.bak", "old\r\n"}}));
}

TEST_F(FlatFileWriter, OldTargetThatCannotBeBackedUpIsLeftAlone) {
  std::string file = File("t.csv");
  test::WriteFile(file, "precious");
  // A non-empty folder where the backup belongs: it can be neither replaced nor written.
  std::filesystem::create_directories(file + ".bak/keep");
  TLineWriter writer;
  writer.SetFileName(file);
  writer.SetEncoding("utf8");
  writer.BeforeWork();
  writer.WriteText("new");
  try {
    writer.AfterWork();
    FAIL();
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find(file + ".bak"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(FilesIn(Home()), (std::map<std::string, std::string>{{"t.csv", "precious"}}));
  EXPECT_FALSE(writer.IsOpen());
}

// An output that is not finished (a failed or stopped item) is dropped: the old target stays,
// a new one never appears, and nothing is left beside them.
TEST_F(FlatFileWriter, CloseOutputDropsAnUnfinishedOutput) {
  for (bool existing : {true, false}) {
    std::filesystem::remove_all(File("out"));
    std::filesystem::create_directories(File("out"));
    const std::string file = File("out/t.csv");
    if (existing) test::WriteFile(file, "old");
    TLineWriter writer;
    writer.SetFileName(file);
    writer.SetEncoding("utf8bom");
    writer.BeforeWork();
    writer.WriteText(std::string(100000, 'x'));
    writer.CloseOutput();
    EXPECT_FALSE(writer.IsOpen());
    std::map<std::string, std::string> expected;
    if (existing) expected["t.csv"] = "old";
    EXPECT_EQ(FilesIn(File("out")), expected);
    writer.CloseOutput();  // twice is harmless
    EXPECT_THROW(writer.WriteText("late"), EInOutError);
  }
}

TEST(FileOutputStream, WriteFailuresRaise) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  {
    TFileOutputStream small("/dev/full");
    small.Write("a few bytes");  // buffered: the failure shows when they leave the buffer
    try {
      small.Close();
      FAIL();
    } catch (const EInOutError& e) {
      EXPECT_NE(e.Message().find("/dev/full"), std::string::npos);
    }
  }
  TFileOutputStream large("/dev/full");
  EXPECT_THROW(large.Write(std::string(1 << 20, 'x')), EInOutError);
}

// A pipe whose reader reads a part and closes it: the write that meets the closed pipe raises
// and says why (the programs make it fail rather than end them by SIGPIPE), and the records
// counted as delivered are the whole ones the reader read, not those it left in the pipe.
TEST(FileOutputStream, APipeWhoseReaderLeavesRaisesAndCountsWhatItRead) {
  FailWritesToClosedPipes();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  TFileOutputStream stream(::fdopen(ends[1], "wb"), "the pipe");
  const std::string record = "record\r\n";
  for (int i = 0; i < 10; ++i) {
    stream.Write(record);
    stream.EndRecord();
  }
  stream.Flush();
  EXPECT_EQ(stream.DeliveredRecords(), 10);
  char read[3 * 8 + 4];  // three records and a half
  ASSERT_EQ(::read(ends[0], read, sizeof read), static_cast<ssize_t>(sizeof read));
  ::close(ends[0]);
  stream.Write(record);
  stream.EndRecord();
  EXPECT_EQ(test::ErrorOf([&] { stream.Flush(); }), "Can not write file: the pipe (the program reading it closed it)");
  EXPECT_EQ(stream.DeliveredRecords(), 3);
}

TEST_F(FlatFileWriter, UnwritableTargetRaises) {
  test::WriteFile(File("plain"), "x");  // a file where a folder of the target should be
  TLineWriter writer;
  writer.SetFileName(File("plain/t.csv"));
  EXPECT_THROW(writer.BeforeWork(), EInOutError);
}

}  // namespace
}  // namespace quarlen
