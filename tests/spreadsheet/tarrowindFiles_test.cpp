// Reading a workbook file with format detection and writing one through the registry, with
// test-only formats registered beside the built-in rows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/ULog.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::ErrorOf;

// Every read attempt of the test readers, "<name>" each, in order.
std::string gTries;

// A test format: accepts streams that start with its magic text; a file holding
// "fail:<name>" makes it fail after it has added a sheet; "final:<name>" fails for good;
// "nomem:<name>" runs out of memory.
template <char Name>
class TTestReader : public TsCustomSpreadReader {
 public:
  using TsCustomSpreadReader::TsCustomSpreadReader;
  // Set once in Ids() before the formats are registered. An empty Magic makes CheckFileFormat
  // reject every stream, so no instantiation can claim a file before its magic is assigned.
  static std::string Magic;
  // Reads at most Magic.size() bytes and then shrinks head to the count actually read, so a short
  // file is compared by its real bytes and not by zero padding. For example, a file holding "QT"
  // gives head "QT", which does not match "QTA".
  static bool CheckFileFormat(TStream& stream) {
    std::string head(Magic.size(), '\0');
    head.resize(stream.Read(head.data(), head.size()));
    return !Magic.empty() && head == Magic;
  }
  // Reads the whole stream and records its letter in gTries. It then checks that the caller has
  // handed over a freshly reset workbook in the reading state: State 1, no sheets, no number
  // formats and only the default cell format. It adds a sheet, a number format and a font before
  // looking for its failure markers, so a failing candidate leaves that debris behind for the
  // caller to clear.
  void ReadFromStream(TStream& stream, const std::string&, TsStreamParams) override {
    std::string text(static_cast<size_t>(stream.Size()), '\0');
    stream.ReadBuffer(text.data(), text.size());
    gTries += Name;
    EXPECT_EQ(FWorkbook->State, 1);
    EXPECT_EQ(FWorkbook->GetWorksheetCount(), 0) << "each try starts with an empty workbook";
    EXPECT_EQ(FWorkbook->GetNumberFormatCount(), 0);
    EXPECT_EQ(FWorkbook->GetNumCellFormats(), 1);
    TsWorksheet* sheet = FWorkbook->AddWorksheet(std::string("by ") + Name);
    FWorkbook->AddNumberFormat("0.000");
    FWorkbook->AddFont("Courier", 9, 0, 0);
    sheet->WriteTextAt(0, 0, text);
    std::string me(1, Name);
    // A "fail:" error lets detection go on to the next candidate. A "final:" error and bad_alloc
    // end the walk with their own messages, as FinalErrorsEndTheWalkWithTheirOwnMessage checks.
    if (text.find("fail:" + me) != std::string::npos) throw ETarrowindReader("cannot read " + me);
    if (text.find("final:" + me) != std::string::npos) throw ETarrowindReaderFinal("The file is protected by a password.");
    if (text.find("nomem:" + me) != std::string::npos) throw std::bad_alloc();
  }
};
template <char Name>
std::string TTestReader<Name>::Magic;

// Writes the text of A1 on the first sheet as the whole file. The text "fail" makes it write part
// of an output and then throw, which lets the tests check what remains on disk.
class TTestWriter : public TsCustomSpreadWriter {
 public:
  using TsCustomSpreadWriter::TsCustomSpreadWriter;
  // State 2 is the state the workbook is expected to hold while writing. Index 0 requires at least
  // one sheet, and every test that writes through W adds one first.
  void WriteToStream(TStream& stream, TsStreamParams) override {
    EXPECT_EQ(FWorkbook->State, 2);
    std::string text = FWorkbook->GetWorksheetByIndex(0)->ReadAsTextAt(0, 0);
    if (text == "fail") {
      stream.WriteBuffer("partial", 7);
      throw ETarrowindWriter("writer failed");
    }
    stream.WriteBuffer(text.data(), text.size());
  }

 protected:
  // The per-cell hooks stay empty because WriteToStream produces the whole output itself.
  void WriteBlank(TStream&, uint32_t, uint32_t, TCell*) override {}
  void WriteBool(TStream&, uint32_t, uint32_t, bool, TCell*) override {}
  void WriteDateTime(TStream&, uint32_t, uint32_t, double, TCell*) override {}
  void WriteError(TStream&, uint32_t, uint32_t, TsErrorValue, TCell*) override {}
  void WriteLabel(TStream&, uint32_t, uint32_t, const std::string&, TCell*) override {}
  void WriteNumber(TStream&, uint32_t, uint32_t, double, TCell*) override {}
};

// The format IDs returned by RegisterSpreadFormat, one per test format.
struct TIds {
  int A, B, C, D, W;
};

// Registered once per process, in this order: A (".qa"), B (".qb"), C and D (both ".qcd",
// both accepting "QCD"), W (a writer only).
const TIds& Ids() {
  // The function-local static runs this lambda once per process, so calling Ids() from every SetUp
  // never registers a format twice. Each Magic is set before registration so detection sees it. C
  // and D share both magic and extension, which lets DetectionWalk check which of two equal
  // candidates goes first. B also lists ".qa", so a ".qa" file has two extension candidates.
  static TIds ids = [] {
    TTestReader<'A'>::Magic = "QTA";
    TTestReader<'B'>::Magic = "QTB";
    TTestReader<'C'>::Magic = "QCD";
    TTestReader<'D'>::Magic = "QCD";
    TIds r;
    r.A = RegisterSpreadFormat(fidUser, SpreadReaderClass<TTestReader<'A'>>(), {}, "Test A", "TA", {".qa"});
    r.B = RegisterSpreadFormat(fidUser, SpreadReaderClass<TTestReader<'B'>>(), {}, "Test B", "TB", {".qb", ".qa"});
    r.C = RegisterSpreadFormat(fidUser, SpreadReaderClass<TTestReader<'C'>>(), {}, "Test C", "TC", {".qcd"});
    r.D = RegisterSpreadFormat(fidUser, SpreadReaderClass<TTestReader<'D'>>(), {}, "Test D", "TD", {".qcd"});
    r.W = RegisterSpreadFormat(fidUser, {}, SpreadWriterClass<TTestWriter>(), "Test W", "TW", {".qw"});
    return r;
  }();
  return ids;
}

class WorkbookFileTest : public test::HomeTest {
 protected:
  // Makes sure the formats exist before any test and empties the attempt log, so each test sees
  // only its own reads.
  void SetUp() override {
    Ids();
    gTries.clear();
  }
  // Returns "" for a book without sheets, which the DetectionWalk cases use as the mark of a
  // failed read.
  std::string Sheet0(TsWorkbook& book) {
    return book.GetWorksheetCount() > 0 ? book.GetWorksheetByIndex(0)->GetName() : "";
  }
};

// Each case writes one file, reads it with detection and compares the trace of attempts. For
// example, "c.zzz" holding "plain fail:A fail:B" matches no magic and no extension, so the readers
// run in registry order. A and B throw recoverable errors and C reads, which gives gTries "ABC"
// and sheet "by C".
TEST_F(WorkbookFileTest, DetectionWalk) {
  struct Case {
    const char* file;
    const char* content;
    const char* tries;  // order of the test readers' attempts
    const char* sheet;  // "" when the read fails
  } cases[] = {
      {"a.dat", "QTA data", "A", "by A"},                 // content picks the reader
      {"a.qb", "QTA data", "A", "by A"},                  // content beats the extension
      {"b.qb", "plain", "B", "by B"},                     // no content match: by extension
      {"b.qa", "plain fail:A", "AB", "by B"},             // extension list, A fails, B reads
      {"c.zzz", "plain fail:A fail:B", "ABC", "by C"},    // every readable format in turn
      {"d.qcd", "QCD", "D", "by D"},                      // both match ".qcd": the last goes first
      {"d.dat", "QCD", "C", "by C"},                      // no extension match: registry order
      {"d.qcd", "QCD fail:D", "DC", "by C"},
      {"e.zzz", "fail:A fail:B fail:C fail:D", "ABCD", ""},
  };
  for (const Case& c : cases) {
    // gTries is cleared for each case because SetUp runs only once for the whole loop.
    gTries.clear();
    std::string name = File(c.file);
    test::WriteFile(name, c.content);
    TsWorkbook book;
    std::string error = ErrorOf([&] { book.ReadFromFile(name); });
    EXPECT_EQ(gTries, c.tries) << c.file << " " << c.content;
    // Whether the read succeeds or not, State and NotificationLock must be back at 0, so a failed
    // read never leaves the book in the reading state or locked.
    EXPECT_EQ(book.State, 0);
    EXPECT_EQ(book.NotificationLock, 0);
    if (*c.sheet != '\0') {
      EXPECT_EQ(error, "") << c.file;
      EXPECT_EQ(Sheet0(book), c.sheet);
      EXPECT_EQ(book.GetWorksheetCount(), 1) << "a failed candidate's sheet is cleared away";
      EXPECT_EQ(book.FileName, name);
    } else {
      // When every candidate fails recoverably, the error carries only this generic message. The
      // per-reader reasons go to the debug log instead, as the next test shows.
      EXPECT_EQ(error, "\"" + name + "\" is not a valid spreadsheet file");
    }
  }
}

// The reasons of the failed candidates are logged under each format's display name. The test
// checks the first and the last of the four.
TEST_F(WorkbookFileTest, CandidateReasonsAreLogged) {
  TDebugHelper::Clear();
  std::string name = File("e.zzz");
  test::WriteFile(name, "fail:A fail:B fail:C fail:D");
  TsWorkbook book;
  ErrorOf([&] { book.ReadFromFile(name); });
  std::string log = TDebugHelper::GetLogText();
  EXPECT_NE(log.find("as Test A failed: cannot read A"), std::string::npos) << log;
  EXPECT_NE(log.find("as Test D failed: cannot read D"), std::string::npos) << log;
}

// Unlike "fail:", these errors stop detection at the first reader that raises them. The "%" in an
// expected message stands for the file path, which the memory message embeds.
TEST_F(WorkbookFileTest, FinalErrorsEndTheWalkWithTheirOwnMessage) {
  struct Case {
    const char* content;
    const char* tries;
    std::string error;
  } cases[] = {
      {"QTA final:A", "A", "The file is protected by a password."},
      {"QTA nomem:A", "A", "Not enough memory to read \"%\""},
  };
  for (const Case& c : cases) {
    gTries.clear();
    std::string name = File("f.qa");
    test::WriteFile(name, c.content);
    TsWorkbook book;
    std::string expected = c.error;
    // Puts the real path into the expected text at the placeholder before comparing.
    if (size_t p = expected.find('%'); p != std::string::npos) expected.replace(p, 1, name);
    EXPECT_EQ(ErrorOf([&] { book.ReadFromFile(name); }), expected);
    EXPECT_EQ(gTries, c.tries);
    EXPECT_EQ(book.State, 0);
  }
}

TEST_F(WorkbookFileTest, MissingUnreadableAndUnsupported) {
  TsWorkbook book;
  std::string missing = File("none.qa");
  EXPECT_EQ(ErrorOf([&] { book.ReadFromFile(missing); }), "File \"" + missing + "\" not found.");
  // A missing file is reported before any reader is chosen, both with detection and with a given
  // format.
  EXPECT_EQ(ErrorOf([&] { book.ReadFromFileFormat(missing, Ids().A); }), "File \"" + missing + "\" not found.");
  std::string name = File("x.qa");
  test::WriteFile(name, "QTA");
  // This test expects fidCSV, used as a read format here, to raise the unsupported-format error.
  EXPECT_EQ(ErrorOf([&] { book.ReadFromFileFormat(name, fidCSV); }),
            "Tried to read a spreadsheet using an unsupported format");
  EXPECT_EQ(ErrorOf([&] { book.ReadFromFileFormat(name, Ids().B); }), "");  // a given reader need not match
  EXPECT_EQ(Sheet0(book), "by B");
  // FormatID records the format that actually read the file.
  EXPECT_EQ(book.FormatID, Ids().B);
  if (geteuid() != 0) {  // root reads every file
    // With mode 0 the open itself fails, and the test checks for the open error. The mode is
    // restored afterwards so the file stays usable.
    chmod(name.c_str(), 0);
    std::string error = ErrorOf([&] { book.ReadFromFile(name); });
    EXPECT_NE(error.find("Cannot open file \"" + name + "\""), std::string::npos) << error;
    chmod(name.c_str(), 0600);
  }
}

// A second read must clear everything the first read and the caller added: sheets, cells, extra
// fonts, number and cell formats, and error messages. The font count is fontsBefore + 1 again only
// because reader B adds one font of its own after the reset.
TEST_F(WorkbookFileTest, ASecondReadLeavesNothingOfTheFirst) {
  std::string first = File("1.qa"), second = File("2.qb");
  test::WriteFile(first, "QTA one");
  test::WriteFile(second, "QTB two");
  TsWorkbook book;
  int fontsBefore = book.GetFontCount();
  book.ReadFromFile(first);
  EXPECT_EQ(book.GetFontCount(), fontsBefore + 1);
  book.GetWorksheetByIndex(0)->WriteNumberAt(5, 5, 1);
  TsCellFormat format;
  format.FontIndex = 4;
  book.AddCellFormat(format);
  book.ErrorMessages.push_back("left over");
  book.ReadFromFile(second);
  EXPECT_EQ(book.GetWorksheetCount(), 1);
  EXPECT_EQ(Sheet0(book), "by B");
  EXPECT_EQ(book.GetFontCount(), fontsBefore + 1);
  EXPECT_EQ(book.GetNumberFormatCount(), 1);
  EXPECT_EQ(book.GetNumCellFormats(), 1);
  EXPECT_TRUE(book.ErrorMessages.empty());
  // After the reset, ActiveWorksheet points at the newly read first sheet and not at a sheet of
  // the earlier read.
  EXPECT_EQ(book.ActiveWorksheet, book.GetWorksheetByIndex(0));
}

// OnOpenWorkbook fires once per successful read; the failed read of a missing file does not fire
// it. In virtual mode, reading without an OnReadCellData handler and writing without a sheet that
// has an OnWriteCellData handler are both refused. The refused read still leaves State and
// NotificationLock at 0.
TEST_F(WorkbookFileTest, OpenEventAndVirtualModeChecks) {
  std::string name = File("1.qa");
  test::WriteFile(name, "QTA one");
  TsWorkbook book;
  int opened = 0;
  book.OnOpenWorkbook = [&](TsWorkbook*) { ++opened; };
  book.ReadFromFile(name);
  EXPECT_EQ(opened, 1);
  EXPECT_NE(ErrorOf([&] { book.ReadFromFileFormat(File("2.qa"), Ids().A); }), "");
  EXPECT_EQ(opened, 1);

  book.Options = woVirtualMode;
  EXPECT_EQ(ErrorOf([&] { book.ReadFromFileFormat(name, Ids().A); }),
            "[TsWorkbook.PrepareBeforeReading] Event handler \"OnReadCellData\" required for virtual mode.");
  EXPECT_EQ(book.State, 0);
  EXPECT_EQ(book.NotificationLock, 0);
  book.AddWorksheet("S");
  EXPECT_EQ(ErrorOf([&] { book.WriteToFile(File("o.qw"), Ids().W); }),
            "[TsWorkbook.PrepareBeforeWriting] At least one sheet must have an event handler \"OnWriteCellData\" "
            "for virtual mode.");
}

TEST_F(WorkbookFileTest, WriteThroughTheRegistry) {
  TsWorkbook book;
  book.AddWorksheet("S")->WriteTextAt(0, 0, "hello");
  std::string target = File("out.qw");
  // fidUser is the generic ID that formats are registered under. Writing needs the ID that
  // registration returned.
  EXPECT_EQ(ErrorOf([&] { book.WriteToFile(target, fidUser); }),
            "[TsWorkbook.WriteToFile] Don't call this method for user-provided file formats.");
  // Format A has only a reader, so it cannot be used to write.
  EXPECT_EQ(ErrorOf([&] { book.WriteToFile(target, Ids().A); }),
            "Tried to write a spreadsheet using an unsupported format");
  book.WriteToFile(target, Ids().W);
  EXPECT_EQ(test::ReadFile(target), "hello");
  EXPECT_EQ(book.FormatID, Ids().W);
  EXPECT_EQ(book.State, 0);
  // Passing false as the third argument forbids overwriting, so an existing target is an error.
  EXPECT_EQ(ErrorOf([&] { book.WriteToFile(target, Ids().W, false); }), "File \"" + target + "\" already exists.");

  // A writer that fails half-way: the old target stays byte for byte, nothing else is left.
  book.GetWorksheetByIndex(0)->WriteTextAt(0, 0, "fail");
  EXPECT_EQ(ErrorOf([&] { book.WriteToFile(target, Ids().W, true); }), "writer failed");
  EXPECT_EQ(book.State, 0);
  EXPECT_EQ(test::ReadFile(target), "hello");
  int files = 0;
  // Counts the entries in the test home directory. Only out.qw may remain, so no partial or
  // temporary file from the failed write is left beside the target.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Home())) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace quarlen
