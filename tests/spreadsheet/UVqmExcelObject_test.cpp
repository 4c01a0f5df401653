// The Excel source and target without the whole workbook in memory: the readers' virtual mode
// against a whole read, and the streamed source and target against the whole-workbook path
// over every committed workbook and the readers' fuzz corpora, which must give the same
// records and the same workbook contents.
#include "spreadsheet/UVqmExcelObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/UStreams.h"
#include "engine/UTableStruct.h"
#include "spreadsheet/UExcelReader.h"
#include "spreadsheet/UExcelWriter.h"
#include "spreadsheet/biff/xlsbiff2.h"
#include "spreadsheet/biff/xlsbiff5.h"
#include "spreadsheet/biff/xlsbiff8.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmUtils.h"
#include "support/SheetRows.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

namespace fs = std::filesystem;

// Every workbook file of the test data, sorted.
std::vector<std::string> WorkbookFiles() {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(QUARLEN_TEST_DATA)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".xls" || ext == ".xlsx" || ext == ".xlsm")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> CorpusFiles(const std::string& target) {
  std::vector<std::string> files;
  const fs::path folder = fs::path(QUARLEN_TEST_DATA) / ".." / "fuzz" / "corpus" / target;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

using TRead = std::function<void(TsWorkbook&)>;
using test::RowsText;

// The cells of a whole read as "sheet!A1 type text", in row-major order; the read's error
// instead when it fails.
std::map<std::string, std::string> WholeCells(const TRead& read, std::string& error) {
  std::map<std::string, std::string> cells;
  TsWorkbook book;
  error = test::ErrorOf([&] { read(book); });
  if (!error.empty()) return cells;
  for (int i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    for (const TCell& cell : sheet->Cells.Items()) {
      // A merge or a note makes an empty cell of its own; a link changes a cell's text later.
      if (cell.Flags & cflHyperlink) continue;
      if (cell.ValueType == cvtEmpty && (cell.Flags & (cflMerged | cflComment))) continue;
      cells[std::to_string(i) + "!" + GetCellString(cell.Row, cell.Col)] =
          std::to_string(cell.ValueType) + " " + sheet->ReadAsText(&cell);
    }
    cells[std::to_string(i) + "!rows"] = RowsText(*sheet);
  }
  return cells;
}

// The same through the read event; a later cell at an earlier cell's place replaces it, as in
// the whole read.
std::map<std::string, std::string> VirtualCells(const TRead& read, std::string& error) {
  std::map<std::string, std::string> cells;
  TsWorkbook book;
  book.Options = woVirtualMode;
  book.OnReadCellData = [&](TsWorksheet* sheet, uint32_t row, uint32_t col, const TCell* cell) {
    const TCell* kept = sheet->FindCell(row, col);
    if (kept && (kept->Flags & cflHyperlink)) return;
    cells[std::to_string(book.GetWorksheetIndex(sheet)) + "!" + GetCellString(row, col)] =
        std::to_string(cell->ValueType) + " " + sheet->ReadAsText(cell);
  };
  error = test::ErrorOf([&] { read(book); });
  if (!error.empty()) return {};
  for (int i = 0; i < book.GetWorksheetCount(); ++i)
    for (const TCell& cell : book.GetWorksheetByIndex(i)->Cells.Items()) {
      EXPECT_TRUE(cell.ValueType == cvtEmpty || (cell.Flags & cflHyperlink)) << GetCellString(cell.Row, cell.Col);
      // A linked cell's text comes from the link alone when the file gave no value there.
      if (cell.Flags & cflHyperlink) cells.erase(std::to_string(i) + "!" + GetCellString(cell.Row, cell.Col));
    }
  for (int i = 0; i < book.GetWorksheetCount(); ++i)
    cells[std::to_string(i) + "!rows"] = RowsText(*book.GetWorksheetByIndex(i));
  return cells;
}

void ExpectSameCells(const TRead& read, const std::string& what) {
  std::string wholeError, virtualError;
  auto whole = WholeCells(read, wholeError);
  auto streamed = VirtualCells(read, virtualError);
  EXPECT_EQ(wholeError, virtualError) << what;
  // Blank cells inside a merge or under a note are left out of the whole read's list.
  for (auto it = whole.begin(); it != whole.end();)
    it = streamed.count(it->first) || it->second != "0 " ? std::next(it) : whole.erase(it);
  for (auto it = streamed.begin(); it != streamed.end();)
    it = whole.count(it->first) || it->second != "0 " ? std::next(it) : streamed.erase(it);
  EXPECT_EQ(whole, streamed) << what;
}

// The cells, and each sheet's row records and default row height.
TEST(VirtualModeReading, EveryReaderHandsOnTheCellsAWholeReadKeeps) {
  for (const std::string& file : WorkbookFiles())
    ExpectSameCells([&](TsWorkbook& book) { book.ReadFromFile(file); }, file);
  auto stream = [](const std::string& file) {
    auto m = std::make_shared<TMemoryStream>();
    const std::string bytes = test::ReadFile(file);
    if (!bytes.empty()) m->WriteBuffer(bytes.data(), bytes.size());
    m->SetPosition(0);
    return m;
  };
  for (const std::string& file : CorpusFiles("fuzz_biff2"))
    ExpectSameCells([&](TsWorkbook& book) { TsSpreadBIFF2Reader r(&book); r.Init(); r.ReadFromStream(*stream(file)); }, file);
  for (const std::string& file : CorpusFiles("fuzz_biff5"))
    ExpectSameCells(
        [&](TsWorkbook& book) { TsSpreadBIFF5Reader r(&book); r.Init(); r.ReadFromWorkbookStream(*stream(file)); }, file);
  for (const std::string& file : CorpusFiles("fuzz_biff8"))
    ExpectSameCells(
        [&](TsWorkbook& book) { TsSpreadBIFF8Reader r(&book); r.Init(); r.ReadFromWorkbookStream(*stream(file)); }, file);
  for (const std::string& file : CorpusFiles("fuzz_xlsx_zip"))
    ExpectSameCells([&](TsWorkbook& book) { book.ReadFromFile(file); }, file);
}

// Rows of a sheet written by the model, read back whole and in virtual mode, in either
// format: the rows' records are tidied alike, whether the virtual read holds them as runs or
// each on its own. A second sheet keeps its records.
TEST(VirtualModeReading, RowRecordsAreThoseOfAWholeRead) {
  test::TempDir dir;
  const struct {
    const char* Name;
    std::vector<float> Heights;  // of rows 1, 2, ... in points
    uint32_t CellRows;           // rows 1 to this hold a cell
    uint32_t HiddenRow;          // 1-based, 0 for none
    const char* Rows;
  } cases[] = {
      {"alike", {20, 20, 20}, 3, 0, "default 20.00"},
      {"mixed", {20, 30, 20}, 3, 0, "default 15.00; 1 20.00 custom; 2 30.00 custom; 3 20.00 custom"},
      {"beyond the cells", {20, 20, 20}, 2, 0, "default 15.00; 1 20.00 custom; 2 20.00 custom; 3 20.00 custom"},
      {"hidden", {20, 20, 20, 20}, 4, 2, "default 20.00; 2 20.00 custom hidden"},
      {"one", {20}, 3, 0, "default 15.00; 1 20.00 custom"},
  };
  const std::string after = "default 15.00; 1 25.00 custom; 2 25.00 custom";
  for (const auto& c : cases) {
    TsWorkbook book;
    TsWorksheet* sheet = book.AddWorksheet("Rows");
    for (uint32_t r = 0; r < c.Heights.size(); ++r) {
      TsRowRecord record(r);
      record.Height = static_cast<float>(book.ConvertUnits(c.Heights[r], suPoints, book.Units));
      record.HeightType = rhtCustom;
      if (r + 1 == c.HiddenRow) record.Options = croHidden;
      sheet->WriteRowInfo(r, record);
    }
    for (uint32_t r = 0; r < c.CellRows; ++r) sheet->WriteNumberAt(r, 0, r);
    TsWorksheet* second = book.AddWorksheet("After");
    for (uint32_t r = 0; r < 2; ++r) {
      TsRowRecord record(r);
      record.Height = static_cast<float>(book.ConvertUnits(25, suPoints, book.Units));
      record.HeightType = rhtCustom;
      second->WriteRowInfo(r, record);
    }
    for (uint32_t r = 0; r < 4; ++r) second->WriteNumberAt(r, 0, r);
    for (const auto& [format, ext] : {std::pair{fidOOXML, ".xlsx"}, std::pair{fidBIFF8, ".xls"}}) {
      const std::string file = dir.File(std::string(c.Name) + ext), what = file;
      book.WriteToFile(file, format, true);
      TsWorkbook whole;
      whole.ReadFromFile(file);
      int cells = 0;
      TsWorkbook streamed;
      streamed.Options = woVirtualMode;
      streamed.OnReadCellData = [&](TsWorksheet*, uint32_t, uint32_t, const TCell*) { ++cells; };
      streamed.ReadFromFile(file);
      EXPECT_EQ(cells, static_cast<int>(c.CellRows) + 4) << what;
      ASSERT_EQ(whole.GetWorksheetCount(), 2) << what;
      ASSERT_EQ(streamed.GetWorksheetCount(), 2) << what;
      EXPECT_EQ(RowsText(*whole.GetWorksheetByIndex(0)), c.Rows) << what;
      EXPECT_EQ(RowsText(*streamed.GetWorksheetByIndex(0)), c.Rows) << what;
      EXPECT_EQ(RowsText(*whole.GetWorksheetByIndex(1)), after) << what;
      EXPECT_EQ(RowsText(*streamed.GetWorksheetByIndex(1)), after) << what;
    }
  }
}

// ----------------------------------------------------------------------------- the source

struct TRecords {
  std::string Error;
  std::vector<std::string> Lines;  // names, count, then each record's values joined by "|"
  bool Streamed = false;
};

TRecords ReadRecords(const std::string& file, const std::string& sheet, bool header, bool whole) {
  TRecords out;
  TExcelObject::ForceWholeWorkbook = whole;
  TExcelReader reader;
  out.Error = test::ErrorOf([&] {
    reader.SetFileName(file);
    reader.SetSheetName(sheet);
    reader.SetHasHeader(header);
    reader.Open();
    std::string names;
    for (int c = 0; c < reader.GetColumnCount(); ++c) names += reader.GetColumnName(c) + "|";
    out.Lines.push_back(names);
    out.Lines.push_back(std::to_string(reader.GetRecordCount()));
    if (reader.GetRecordCount() > 0) reader.GotoIndex(0);
    while (reader.HasNext()) {
      reader.Next();
      std::string line = reader.GetPositionText() + ":" + std::to_string(reader.GetRawValueCount()) + ":";
      for (int c = 0; c < reader.GetColumnCount(); ++c) line += std::string(reader.GetValue(c)) + "|";
      out.Lines.push_back(line);
    }
    // Going back reads the same records again.
    if (reader.GetRecordCount() > 1) {
      reader.GotoIndex(reader.GetRecordCount() - 1);
      reader.Next();
      out.Lines.push_back("last again: " + std::string(reader.GetValue(0)));
      reader.GotoIndex(0);
      reader.Next();
      out.Lines.push_back("first again: " + std::string(reader.GetValue(0)));
    }
  });
  out.Streamed = dynamic_cast<TVqmExcelObject&>(reader.GetExcelObject()).IsStreamed();
  TExcelObject::ForceWholeWorkbook = false;
  return out;
}

class StreamedExcelTest : public test::HomeTest {};

TEST_F(StreamedExcelTest, SourceGivesTheRecordsOfTheWholeWorkbook) {
  int streamed = 0;
  std::vector<std::string> files = WorkbookFiles();
  for (const std::string& file : CorpusFiles("fuzz_xlsx_zip")) files.push_back(file);
  // The first sheet with its header row, and every sheet without one.
  const std::pair<const char*, bool> selections[] = {{"", true}, {"ALL", false}};
  for (const std::string& file : files)
    for (const auto& [sheet, header] : selections) {
      TRecords whole = ReadRecords(file, sheet, header, true);
      TRecords part = ReadRecords(file, sheet, header, false);
      EXPECT_FALSE(whole.Streamed);
      EXPECT_EQ(whole.Error, part.Error) << file;
      EXPECT_EQ(whole.Lines, part.Lines) << file << " sheet \"" << sheet << "\"";
      streamed += part.Streamed;
      // The same with every cell in the temporary file instead of memory.
      TVqmExcelObject::SpillMemoryBound = 0;
      TRecords inFile = ReadRecords(file, sheet, header, false);
      TVqmExcelObject::SpillMemoryBound = TCellSpill::kMemoryBound;
      EXPECT_EQ(whole.Error, inFile.Error) << file;
      EXPECT_EQ(whole.Lines, inFile.Lines) << file << " sheet \"" << sheet << "\", cells in the file";
    }
  // A workbook with hyperlinks (every .xlsx built on the one base fixture has one) or cells out
  // of order is read whole; the others, more than half the files, are streamed.
  EXPECT_GT(2 * streamed, static_cast<int>(files.size()));
}

TEST_F(StreamedExcelTest, RecordsOfASheetLargerThanTheFileBuffer) {
  // Cells past two fillings of the temporary file's 1 MiB buffer: read from the file
  // and from memory, they give the records of the whole workbook.
  const std::string file = File("large.xlsx");
  {
    TsWorkbook book;
    TsWorksheet* sheet = book.AddWorksheet("S");
    for (uint32_t r = 0; r < 3000; ++r)
      for (uint32_t c = 0; c < 2; ++c) sheet->WriteTextAt(r, c, std::string(400, 'a' + c) + std::to_string(r));
    book.WriteToFile(file, fidOOXML, true);
  }
  TRecords whole = ReadRecords(file, "", true, true);
  ASSERT_EQ(whole.Lines.size(), 2 + 2999 + 2u);
  TVqmExcelObject::SpillMemoryBound = 0;
  TRecords inFile = ReadRecords(file, "", true, false);
  TVqmExcelObject::SpillMemoryBound = TCellSpill::kMemoryBound;
  TRecords inMemory = ReadRecords(file, "", true, false);
  EXPECT_TRUE(inFile.Streamed);
  EXPECT_EQ(whole.Lines, inFile.Lines);
  EXPECT_EQ(whole.Lines, inMemory.Lines);
}

TEST_F(StreamedExcelTest, CellsOutOfOrderAreReadWhole) {
  // Written row by row, the rows given in reverse order.
  const std::string file = File("reverse.xlsx");
  {
    TsWorkbook book;
    TsWorksheet* sheet = book.AddWorksheet("S");
    for (uint32_t r = 0; r < 5; ++r) sheet->WriteTextAt(r, 0, "row " + std::to_string(r));
    book.WriteToFile(file, fidOOXML, true);
  }
  TRecords ordered = ReadRecords(file, "", true, false);
  EXPECT_TRUE(ordered.Streamed);
  // The same sheet with its rows reversed inside the package.
  const std::string reversed = File("reversed.xlsx");
  ASSERT_EQ(test::RunCommand("cd '" + Home() + "' && /usr/bin/python3 -c \"import zipfile,re\n"
                             "src=zipfile.ZipFile('reverse.xlsx'); dst=zipfile.ZipFile('reversed.xlsx','w')\n"
                             "for i in src.infolist():\n"
                             "  d=src.read(i.filename)\n"
                             "  if i.filename.endswith('sheet1.xml'):\n"
                             "    s=d.decode(); rows=re.findall(r'<row .*?</row>', s)\n"
                             "    s=s.replace(''.join(rows), ''.join(reversed(rows))); d=s.encode()\n"
                             "  dst.writestr(i, d)\n"
                             "dst.close()\""),
            0);
  TRecords whole = ReadRecords(reversed, "", true, true);
  TRecords part = ReadRecords(reversed, "", true, false);
  EXPECT_FALSE(part.Streamed);
  EXPECT_EQ(whole.Lines, part.Lines);
  EXPECT_EQ(part.Lines, ordered.Lines);
}

// ----------------------------------------------------------------------------- the target

// Each sheet as its name and every cell with its place, value ("#" for a number, "=" for
// anything else) and format index: unlike the writer tests' grid, the formats count here.
std::vector<std::string> Dump(const std::string& file) {
  TsWorkbook book;
  book.ReadFromFile(file);
  std::vector<std::string> out;
  for (int i = 0; i < book.GetWorksheetCount(); ++i) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(i);
    std::string text = sheet->GetName() + ":";
    for (const TCell& cell : sheet->Cells.Items())
      text += " " + GetCellString(cell.Row, cell.Col) + (cell.ValueType == cvtNumber ? "#" : "=") +
              sheet->ReadAsText(&cell) + " f" + std::to_string(cell.FormatIndex);
    out.push_back(text);
  }
  return out;
}

// The records of every committed workbook written as a new .xlsx, streamed and whole, with
// the record limit cutting them into further sheets.
TEST_F(StreamedExcelTest, TargetWritesTheWorkbookOfTheWholePath) {
  int compared = 0;
  for (const std::string& source : WorkbookFiles()) {
    TRecords records;
    TExcelReader reader;
    std::vector<std::vector<std::string>> rows;
    TTableStruct table;
    if (!test::ErrorOf([&] {
          reader.SetFileName(source);
          reader.SetSheetName("");
          reader.SetHasHeader(true);
          reader.Open();
          for (int c = 0; c < reader.GetColumnCount(); ++c) {
            table.ColumnNames.Add(reader.GetColumnName(c).empty() ? "c" + std::to_string(c) : reader.GetColumnName(c));
            // Every other column numeric: numbers where they convert, texts elsewhere.
            if (c % 2 == 0) table.FieldTypes[table.ColumnNames[c]] = ftFloat;
          }
          while (reader.HasNext()) {
            reader.Next();
            rows.emplace_back();
            for (int c = 0; c < reader.GetColumnCount(); ++c) rows.back().emplace_back(reader.GetValue(c));
          }
        }).empty())
      continue;
    std::vector<std::string> dumps[2];
    for (int whole = 0; whole < 2; ++whole) {
      TExcelObject::ForceWholeWorkbook = whole;
      // A fresh target each time: an existing one would be appended to, on the whole path.
      const std::string target = File("out" + std::to_string(whole) + ".xlsx");
      fs::remove(target);
      TExcelWriter writer;
      writer.SetFileName(target);
      writer.SetSheetName("Data");
      writer.SetRecordLimit(4);
      writer.SetTableStruct(&table);
      writer.InitBySourceTableStruct(table);
      writer.BeforeWork();
      for (const auto& row : rows) {
        writer.NewRow();
        for (size_t c = 0; c < row.size(); ++c) writer.SetValue(static_cast<int>(c), row[c]);
        writer.Write();
      }
      writer.AfterWork();
      writer.SetTableStruct(nullptr);
      TExcelObject::ForceWholeWorkbook = false;
      dumps[whole] = Dump(target);
    }
    EXPECT_EQ(dumps[0], dumps[1]) << source;
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace quarlen
