// The format registry (order, look-ups, registration), the reader and writer bases (limits,
// sheet dimensions, per-cell dispatch, column and row tidying) and the writer's file handling.
#include "spreadsheet/vqmReaderWriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::ErrorOf;

// Lists the rows' technical names in their current order, so the tests can see when a look-up
// reorders the registry.
std::vector<std::string> Technical(const TsSpreadFormatRegistry& r) {
  std::vector<std::string> names;
  for (int i = 0; i < r.Count(); ++i) names.push_back(r.Item(i).TechnicalName);
  return names;
}

// A reader class is only needed as "has a reader": the built-in rows get theirs elsewhere.
class TNullReader : public TsCustomSpreadReader {
 public:
  using TsCustomSpreadReader::TsCustomSpreadReader;
};

// The built-in rows, with readers on the formats this system reads and writers on BIFF8 and
// OOXML, as they will be once every format has landed.
void FillLikeRelease(TsSpreadFormatRegistry& r) {
  // Only these four ids get a reader, so a faRead look-up returns at most these unless a test adds
  // another.
  RegisterBuiltinSpreadFormats(r);
  for (int id : {fidBIFF2, fidBIFF5, fidBIFF8, fidOOXML}) r.SetReaderClass(id, SpreadReaderClass<TNullReader>());
}

TEST(SpreadFormatRegistry, OrderMovesPriorityFormatsToTheFrontForGood) {
  TsSpreadFormatRegistry r;
  FillLikeRelease(r);
  EXPECT_EQ(Technical(r), (std::vector<std::string>{"BIFF2", "BIFF5", "BIFF8", "OOXML", "ExcelXML", "ODS", "CSV",
                                                    "HTML", "WIKITABLE_PIPES", "WIKITABLE_WIKIMEDIA"}));
  // The result holds format ids, not positions: BIFF8 first, then the other formats with a reader
  // in registry order. The call also moves BIFF8 to the front of the registry itself.
  EXPECT_EQ(r.GetFormats(faRead, {fidBIFF8}), (TsSpreadFormatIDArray{2, 0, 1, 4}));
  std::vector<std::string> after = {"BIFF8", "BIFF2", "BIFF5", "OOXML", "ExcelXML", "ODS", "CSV",
                                    "HTML", "WIKITABLE_PIPES", "WIKITABLE_WIKIMEDIA"};
  EXPECT_EQ(Technical(r), after);
  // faReadWrite without priority returns all ten rows, reader or not, and keeps the order the
  // previous call left.
  EXPECT_EQ(r.GetFormats(faReadWrite, {}).size(), 10u);
  EXPECT_EQ(Technical(r), after);
  // Several priority ids: the first ends first, the others follow in the given order.
  r.GetFormats(faRead, {fidCSV, fidOOXML});
  EXPECT_EQ(Technical(r)[0], "CSV");
  EXPECT_EQ(Technical(r)[1], "OOXML");
  // The previous front row, BIFF8, now follows the two newly moved ones.
  EXPECT_EQ(Technical(r)[2], "BIFF8");
}

TEST(SpreadFormatRegistry, FormatsFromFileName) {
  TsSpreadFormatRegistry r;
  FillLikeRelease(r);
  // Giving WIKITABLE_PIPES a reader lets it appear in the look-ups below, unlike
  // WIKITABLE_WIKIMEDIA.
  r.SetReaderClass(fidWikiTablePipes, SpreadReaderClass<TNullReader>());
  struct Case {
    const char* name;
    int priority;
    TsSpreadFormatIDArray expected;
  } initial[] = {
      {"Book.XLSX", -1, {4}},
      {"dir.x/Book.xlsm", -1, {4}},
      {"data.xls", -1, {0, 1, 2}},
      {"data.xls", fidBIFF8, {2, 1, 0}},  // BIFF8 and BIFF2 exchanged for the walk only
      {"x.wikitable_wikimedia", -1, {}},  // no reader
      {"x.wikitable_pipes", -1, {8}},
      {"dir.xls/noext", -1, {}},
      {"x.csv", -1, {}},
  };
  // The extension is matched regardless of case and only from the file name, so a dot in a
  // directory name counts for nothing. Formats without a reader drop out, and these by-name
  // look-ups leave the registry order as it was, checked after each case.
  for (const Case& c : initial) {
    EXPECT_EQ(r.GetFormatsFromFileName(faRead, c.name, c.priority), c.expected) << c.name;
    EXPECT_EQ(Technical(r)[0], "BIFF2") << "order unchanged after " << c.name;
  }
  // For faReadWrite a missing reader does not exclude CSV.
  EXPECT_EQ(r.GetFormatsFromFileName(faReadWrite, "x.CSV", -1), (TsSpreadFormatIDArray{6}));
  r.GetFormats(faRead, {fidBIFF8});
  // Once GetFormats has moved BIFF8 to the front, the by-name result follows that new order.
  EXPECT_EQ(r.GetFormatsFromFileName(faRead, "data.xls", -1), (TsSpreadFormatIDArray{2, 0, 1}));
}

TEST(SpreadFormatRegistry, RegistrationChecksAndUserIds) {
  TsSpreadFormatRegistry r;
  RegisterBuiltinSpreadFormats(r);
  // An id already present is refused; a user format must give at least one extension and both
  // names, either name being empty is refused.
  EXPECT_EQ(ErrorOf([&] { r.Register(fidOOXML, {}, {}, "X", "X", {".x"}); }),
            "[RegisterSpreadFormat] Spreadsheet format is already registered.");
  EXPECT_EQ(ErrorOf([&] { r.Register(fidUser, {}, {}, "X", "X", {}); }),
            "[RegisterSpreadFormat] File extensions needed for registering a file format.");
  EXPECT_EQ(ErrorOf([&] { r.Register(fidUser, {}, {}, "X", "", {".x"}); }),
            "[RegisterSpreadFormat] File format name is not specified.");
  EXPECT_EQ(ErrorOf([&] { r.Register(fidUser, {}, {}, "", "X", {".x"}); }),
            "[RegisterSpreadFormat] File format name is not specified.");
  // The refused registrations added no row.
  EXPECT_EQ(r.Count(), 10);
  std::vector<int> ids;
  // Each fidUser registration gets a fresh id, all at or below -11 and no two alike over fifteen
  // calls.
  for (int i = 0; i < 15; ++i) ids.push_back(r.Register(fidUser, {}, {}, "U", "U", {".u"}));
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_LE(ids[i], -11);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
  EXPECT_EQ(r.GetDefaultExtension(fidOOXML), ".xlsx");
  // An unknown id gives an empty extension, no reader class and no format data.
  EXPECT_EQ(r.GetDefaultExtension(1234), "");
  EXPECT_FALSE(r.GetReaderClass(1234));
  // CSV has two extensions, the second being .txt.
  EXPECT_EQ(r.GetFormatData(fidCSV)->GetFileExtension(1), ".txt");
  EXPECT_EQ(r.GetFormatData(fidCSV)->FileExtensionCount(), 2);
  EXPECT_EQ(r.GetFormatData(1234), nullptr);
  EXPECT_EQ(r.GetFormatData(fidCSV)->FormatName, "CSV");  // the cache was emptied by the miss
}

TEST(SpreadFormatRegistry, ProcessRegistryHoldsTheBuiltInRows) {
  // The process-wide registry holds the built-in rows with no setup in the test;
  // WIKITABLE_WIKIMEDIA has no writer class, and CreateSpreadReader gives null for HTML rather
  // than raising.
  EXPECT_EQ(GetSpreadFormatDefaultExt(fidBIFF5), ".xls");
  EXPECT_EQ(GetSpreadFormatDefaultExt(fidWikiTableWikiMedia), ".wikitable_wikimedia");
  EXPECT_FALSE(GetSpreadWriterClass(fidWikiTableWikiMedia));
  EXPECT_EQ(CreateSpreadReader(nullptr, fidHTML), nullptr);
}

TEST(ReaderBase, ZipSignatureAndDefaults) {
  struct Case {
    std::string bytes;
    bool zip;
  } cases[] = {{std::string("PK\x03\x04rest", 8), true}, {"PK\x03", false}, {"", false}, {"PK\x05\x06", false}};
  // Only the full four-byte header PK\x03\x04 counts as ZIP; three bytes, an empty stream or
  // another PK record do not. In each case the stream is back at its start afterwards, and the
  // base CheckFileFormat answers the opposite of the ZIP test.
  for (const Case& c : cases) {
    TMemoryStream s;
    s.WriteBuffer(c.bytes.data(), c.bytes.size());
    s.SetPosition(0);
    EXPECT_EQ(HasZipSignature(s), c.zip) << c.bytes;
    EXPECT_EQ(TsCustomSpreadReader::CheckFileFormat(s), !c.zip);
    EXPECT_EQ(s.Position(), 0);
  }
  // Started at position 3 with nothing left, the check fails and leaves the position at 3, so it
  // reads from where the stream stands, not from its start.
  TMemoryStream s;
  s.WriteBuffer("PK\x03", 3);
  s.SetPosition(3);
  EXPECT_FALSE(HasZipSignature(s));
  EXPECT_EQ(s.Position(), 3);

  TsWorkbook book;
  TNullReader reader(&book);
  TsLimitations limits;
  // The base reader allows 65536 rows, 256 columns and sheet names up to 2147483647, the largest
  // signed 32-bit value.
  reader.GetLimitations(limits);
  EXPECT_EQ(limits.MaxRowCount, 65536u);
  EXPECT_EQ(limits.MaxColCount, 256u);
  EXPECT_EQ(limits.MaxSheetNameLength, 2147483647u);
  // The base reader has no format of its own, so reading raises this error.
  EXPECT_EQ(ErrorOf([&] { reader.ReadFromStream(s); }), "Tried to read a spreadsheet using an unsupported format");
}

// A writer that logs what the per-cell dispatch hands it.
class TLogWriter : public TsCustomSpreadWriter {
 public:
  // The limits are set after the base constructor so a test can give the writer any format's
  // limits.
  explicit TLogWriter(TsWorkbook* book, TsLimitations limits = TsLimitations()) : TsCustomSpreadWriter(book) {
    FLimitations = limits;
  }
  std::string Log;
  // Bytes written before the failure, when failAfter is set.
  size_t FailAfter = 0;
  std::string Payload = "new content";

  // With FailAfter set, the first FailAfter bytes of Payload are written before the throw, leaving
  // a partly written stream; FailAfter must not exceed Payload's size.
  void WriteToStream(TStream& stream, TsStreamParams) override {
    if (FailAfter != 0) {
      stream.WriteBuffer(Payload.data(), FailAfter);
      throw ETarrowindWriter("disk trouble");
    }
    stream.WriteBuffer(Payload.data(), Payload.size());
  }

 protected:
  // Each entry ends with a space, so the whole log ends with one.
  void Add(const std::string& what, TCell* cell) {
    Log += what + "@" + std::to_string(cell->Row) + "," + std::to_string(cell->Col) + " ";
  }
  void WriteBlank(TStream&, uint32_t, uint32_t, TCell* c) override { Add("blank", c); }
  void WriteBool(TStream&, uint32_t, uint32_t, bool v, TCell* c) override { Add(v ? "true" : "false", c); }
  void WriteComment(TStream&, TCell* c) override { Add("comment", c); }
  void WriteDateTime(TStream&, uint32_t, uint32_t, double, TCell* c) override { Add("date", c); }
  void WriteError(TStream&, uint32_t, uint32_t, TsErrorValue, TCell* c) override { Add("error", c); }
  void WriteFormula(TStream&, uint32_t, uint32_t, TCell* c) override { Add("formula", c); }
  void WriteLabel(TStream&, uint32_t, uint32_t, const std::string& v, TCell* c) override { Add("label:" + v, c); }
  void WriteNumber(TStream&, uint32_t, uint32_t, double v, TCell* c) override {
    Add("number:" + std::to_string(static_cast<int>(v)), c);
  }
};

// Cells are written in a scattered order, yet the writer visits them by row, then column. The
// formula flag sends the cell to WriteFormula instead of WriteNumber, and a cell's comment comes
// right after its value. The empty comment at 2,2 leaves only a blank cell.
TEST(WriterBase, PerCellDispatchInRowMajorOrder) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  sheet->WriteTextAt(1, 0, "b");
  sheet->WriteNumberAt(0, 1, 7);
  TCell* formula = sheet->WriteNumberAt(0, 0, 3);
  formula->Flags |= cflFormula;  // a formula with its cached number
  sheet->WriteCommentAt(0, 0, "note");
  sheet->WriteCommentAt(2, 2, "");  // an empty comment is not written
  sheet->WriteDateTimeAt(1, 1, 45000);
  sheet->WriteBoolValue(sheet->GetCell(1, 2), true);
  sheet->WriteErrorValue(sheet->GetCell(1, 3), static_cast<TsErrorValue>(1));
  TLogWriter writer(&book);
  TMemoryStream out;
  writer.WriteCellsToStream(out, sheet->Cells);
  EXPECT_EQ(writer.Log,
            "formula@0,0 comment@0,0 number:7@0,1 label:b@1,0 date@1,1 true@1,2 error@1,3 blank@2,2 ");
}

TEST(WriterBase, LimitsAndSheetDimensions) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet");
  sheet->WriteNumberAt(65536, 300, 1);
  sheet->WriteNumberAt(3, 2, 1);
  TLogWriter writer(&book);
  // Row and column overruns go into the workbook's ErrorMessages rather than being thrown; row
  // index 65536 means 65537 rows and column index 300 means 301 columns.
  writer.CheckLimitations();
  ASSERT_EQ(book.ErrorMessages.size(), 2u);
  EXPECT_EQ(book.ErrorMessages[0],
            "This workbook contains 65537 rows, but the selected file format does not support more than 65536 rows.");
  EXPECT_EQ(book.ErrorMessages[1],
            "This workbook contains 301 columns, but the selected file format does not support more than 256 "
            "columns.");
  uint32_t r1, r2, c1, c2;
  // The first row and column come from the cell at 3,2; the last ones are clipped to the limits
  // minus one, 65535 and 255.
  writer.GetSheetDimensions(sheet, r1, r2, c1, c2);
  EXPECT_EQ((std::vector<uint32_t>{r1, r2, c1, c2}), (std::vector<uint32_t>{3, 65535, 2, 255}));
  TsWorksheet* empty = book.AddWorksheet("Empty");
  // A sheet with no cells reports zero for all four values.
  writer.GetSheetDimensions(empty, r1, r2, c1, c2);
  EXPECT_EQ((std::vector<uint32_t>{r1, r2, c1, c2}), (std::vector<uint32_t>{0, 0, 0, 0}));

  TsLimitations limits;
  limits.MaxSheetNameLength = 5;
  limits.MaxRowCount = 1048576;
  limits.MaxColCount = 16384;
  TsWorkbook book2;
  book2.AddWorksheet("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4");  // five characters, ten bytes
  TLogWriter ok(&book2, limits);
  // Name length counts characters, so five two-byte characters fit a limit of five; a
  // six-character name throws instead of adding a message.
  EXPECT_EQ(ErrorOf([&] { ok.CheckLimitations(); }), "");
  book2.AddWorksheet("Sixsix");
  EXPECT_EQ(ErrorOf([&] { ok.CheckLimitations(); }),
            "File cannot be written because the name of worksheet \"Sixsix\" is too long (max 5 characters).");
}

TEST(WriterBase, NumberFormatList) {
  TsWorkbook book;
  book.AddNumberFormat("0.00");
  book.AddNumberFormat("yyyy-mm-dd");
  TLogWriter writer(&book);
  // The second listing adds nothing. The look-up ignores case and needs the whole format, so 0.0
  // does not match 0.00.
  writer.ListAllNumFormats();
  writer.ListAllNumFormats();
  ASSERT_EQ(writer.NumFormatList().Count(), 2);
  EXPECT_EQ(writer.FindNumFormatInList("YYYY-MM-DD"), 1);
  EXPECT_EQ(writer.FindNumFormatInList("0.0"), -1);
}

class WriterFileTest : public test::HomeTest {
 protected:
  // Returns the file names in the test's home folder, sorted, to show that no temporary file was
  // left beside the target.
  std::vector<std::string> Folder() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Home())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(WriterFileTest, FailedWriteLeavesTheOldTargetAndNoTemporaryFile) {
  std::string target = File("book.x");
  std::string old(100000, 'o');
  test::WriteFile(target, old);
  TsWorkbook book;
  TLogWriter writer(&book);
  writer.Payload = std::string(50000, 'n');
  writer.FailAfter = 20000;
  // The write fails after 20000 of 50000 bytes, yet the 100000-byte target keeps its old content
  // and no other file is left in the folder.
  EXPECT_EQ(ErrorOf([&] { writer.WriteToFile(target, true); }), "disk trouble");
  EXPECT_EQ(test::ReadFile(target), old);
  EXPECT_EQ(Folder(), (std::vector<std::string>{"book.x"}));

  // Without the overwrite flag an existing target is refused.
  EXPECT_EQ(ErrorOf([&] { writer.WriteToFile(target, false); }), "File \"" + target + "\" already exists.");
  writer.FailAfter = 0;
  // A successful write replaces the content and again leaves no other file.
  writer.WriteToFile(target, true);
  EXPECT_EQ(test::ReadFile(target), writer.Payload);
  EXPECT_EQ(Folder(), (std::vector<std::string>{"book.x"}));
}

TEST_F(WriterFileTest, FileSizeLimitLeavesTheOldTarget) {
  // The write runs in a child under a file-size limit of 64 KiB (as `ulimit -f` would set).
  std::string target = File("book.x");
  std::string old(1000, 'o');
  test::WriteFile(target, old);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
    // child, so WriteToFile can raise its exception.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    TsWorkbook book;
    TLogWriter writer(&book);
    writer.Payload = std::string(200000, 'n');
    // The child exits with 3 only if WriteToFile raised; _exit skips the exit handlers the forked
    // copy inherited.
    int code = 0;
    try {
      writer.WriteToFile(target, true);
    } catch (const Exception&) {
      code = 3;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The 200000-byte payload passes the 65536-byte limit, so the parent expects code 3 and the old
  // 1000-byte target intact.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(test::ReadFile(target), old);
  EXPECT_EQ(Folder(), (std::vector<std::string>{"book.x"}));
}

// --- tidying after a read ---

class TTidyReader : public TsCustomSpreadReader {
 public:
  // Sets the column limit that FixCols compares the sheet's column records with.
  TTidyReader(TsWorkbook* book, uint32_t maxCols) : TsCustomSpreadReader(book) { FLimitations.MaxColCount = maxCols; }
};

TEST(ReaderBase, FixRows) {
  struct Case {
    std::vector<float> heights;
    bool lastRowHasCell;  // the last used row is the row of the last record
    float defaultHeight;
    bool dropped;
  } cases[] = {
      {{15, 15, 15.0005f}, true, 12, true},
      {{15, 15, 16}, true, 12, false},
      {{15, 15, 15}, false, 12, false},  // the records end before the cells: the default must agree
      {{15, 15, 15}, false, 15, true},
      {{15}, true, 12, false},  // a single record is left alone
  };
  // Row records of one height, 15.0005 counting as 15, are dropped and their height becomes the
  // default when the records reach the last used row; when the cell lies past them at row 10, they
  // go only if the default already has their height. The single record is left.
  for (const Case& c : cases) {
    TsWorkbook book;
    TsWorksheet* sheet = book.AddWorksheet("S");
    sheet->WriteDefaultRowHeight(c.defaultHeight, book.Units);
    for (size_t i = 0; i < c.heights.size(); ++i) {
      TsRowRecord rec(static_cast<uint32_t>(i));
      rec.Height = c.heights[i];
      rec.HeightType = rhtCustom;
      sheet->WriteRowInfo(static_cast<uint32_t>(i), rec);
    }
    sheet->WriteNumberAt(c.lastRowHasCell ? static_cast<uint32_t>(c.heights.size() - 1) : 10, 0, 1);
    TTidyReader reader(&book, 256);
    reader.FixRows(sheet);
    EXPECT_EQ(sheet->Rows.empty(), c.dropped) << c.heights.back();
    if (c.dropped) EXPECT_NEAR(sheet->ReadDefaultRowHeight(book.Units), 15, 0.001);
  }
  // Records with a format, hidden or a page break stay.
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  for (uint32_t i = 0; i < 3; ++i) {
    TsRowRecord rec(i);
    rec.Height = 20;
    if (i == 1) rec.Options = croHidden;
    sheet->WriteRowInfo(i, rec);
  }
  sheet->WriteNumberAt(2, 0, 1);
  // Rows 0 and 2 of plain height 20 go while hidden row 1 stays, though the records reach the cell
  // on row 2.
  TTidyReader(&book, 256).FixRows(sheet);
  ASSERT_EQ(sheet->Rows.size(), 1u);
  EXPECT_EQ(sheet->Rows.begin()->first, 1u);
}

TEST(ReaderBase, FixColsDropsTheTailOfAFullColumnListAndCommonWidths) {
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  // A file that described all 8 columns: 0..1 wide, 2..7 like the last.
  for (uint32_t c = 0; c < 8; ++c) sheet->WriteColWidth(c, c < 2 ? 30 : 10, suMillimeters);
  sheet->WriteNumberAt(0, 6, 1);  // the header row does not keep a column
  sheet->WriteNumberAt(3, 4, 1);  // a cell further down does
  TTidyReader reader(&book, 8);
  // The eight records cover all MaxColCount columns, so the trailing records with the last
  // column's width are dropped back to column 4, the last holding a cell below row 0; columns 2
  // and 3 stay because they come before it.
  reader.FixCols(sheet);
  std::vector<uint32_t> kept;
  for (const auto& [col, rec] : sheet->Cols) kept.push_back(col);
  EXPECT_EQ(kept, (std::vector<uint32_t>{0, 1, 2, 3, 4}));

  // All remaining records of one width: that becomes the default, the plain records go.
  TsWorkbook book2;
  TsWorksheet* s2 = book2.AddWorksheet("S");
  s2->WriteColWidth(0, 25, suMillimeters);
  s2->WriteColWidth(3, 25.001f, suMillimeters);
  s2->WriteColWidth(5, 25, suMillimeters);
  s2->GetCol(5)->FormatIndex = 1;
  // 25 and 25.001 count as one width, which becomes the default; only column 5, with its format,
  // keeps its record.
  TTidyReader(&book2, 256).FixCols(s2);
  EXPECT_NEAR(s2->ReadDefaultColWidth(suMillimeters), 25, 0.001);
  ASSERT_EQ(s2->Cols.size(), 1u);
  EXPECT_EQ(s2->Cols.begin()->first, 5u);

  // Default-width records count with the sheet's default width (in the same units).
  TsWorkbook book3;
  TsWorksheet* s3 = book3.AddWorksheet("S");
  float defaultMM = s3->ReadDefaultColWidth(suMillimeters);
  s3->WriteColWidth(0, defaultMM, suMillimeters);
  s3->GetCol(1);  // a record of default width type
  // A record at the sheet's default width and a record of default width type both go, and the
  // default stays as it was.
  TTidyReader(&book3, 256).FixCols(s3);
  EXPECT_TRUE(s3->Cols.empty());
  EXPECT_NEAR(s3->ReadDefaultColWidth(suMillimeters), defaultMM, 0.001);

  TsWorkbook book4;
  TsWorksheet* s4 = book4.AddWorksheet("S");
  s4->WriteColWidth(0, 25, suMillimeters);
  s4->WriteColWidth(1, 40, suMillimeters);
  // Two different widths leave both records in place.
  TTidyReader(&book4, 256).FixCols(s4);
  EXPECT_EQ(s4->Cols.size(), 2u);
}

}  // namespace
}  // namespace quarlen
