// The BIFF8 writer over a workbook built from the input: one to three sheets of any names, cells
// of any text (plain and with runs, up to past the 32767 limit, CR LF and lone CR inside),
// numbers (NaN, infinities, -0, subnormals, any double), booleans, errors and merges, each sheet
// near A1 or across the row or column limit. Invariants: only our exceptions escape; the record
// stream passes the BIFF lint (tests/support/BiffLint.h); our BIFF8 reader reads back every
// sheet name, every number bit for bit (NaN and infinities as the error #NUM!), every text with
// a lone CR as LF and cut to 32767 UTF-16 units, every boolean and error, and every merged range
// that starts inside the limits, cut at them (a single cell left is no range); cells beyond the limits are left out. A text that is not UTF-8 (one input
// text in eight keeps its raw bytes) fails the write with our writer exception.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "FuzzSupport.h"
#include "app/UStreams.h"
#include "spreadsheet/biff/olestorage.h"
#include "spreadsheet/biff/xlsbiff8.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "support/BiffLint.h"

using namespace quarlen;

namespace {

constexpr uint32_t kRows = 65536;
constexpr uint32_t kCols = 256;
constexpr size_t kMaxUnits = 32767;

const double kEdgeNumbers[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               -0.0,
                               5e-324,
                               2.2250738585072014e-308,
                               std::numeric_limits<double>::max(),
                               0.1,
                               -0.01,
                               1234567890123456.0};

// Invalid UTF-8 (a byte at a time) as U+FFFD; everything else kept.
std::string Repair(const std::string& s) { return fuzz::ReplaceInvalidUtf8(s, false); }

// A CR not followed by LF becomes LF.
std::string FixCr(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) out[i] = '\n';
  return out;
}

// Valid UTF-8 cut after `limit` UTF-16 units, never inside a character.
std::string CutUnits(const std::string& s, size_t limit) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    size_t u = n == 4 ? 2 : 1;
    if (units + u > limit) return s.substr(0, i);
    units += u;
    i += n;
  }
  return s;
}

struct Expected {
  TsCellValueType Type = cvtEmpty;
  double Number = 0;
  std::string Text;
  int Extra = 0;  // boolean value or error code
};

using Key = std::pair<uint32_t, uint32_t>;

struct SheetExpect {
  std::string Name;
  std::map<Key, Expected> Cells;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> Merges;
};

void CheckReadBack(const TsWorkbook& back, const std::vector<SheetExpect>& sheets) {
  FUZZ_CHECK(back.GetWorksheetCount() == static_cast<int>(sheets.size()), "sheet count");
  for (size_t s = 0; s < sheets.size(); ++s) {
    const TsWorksheet* sheet = back.GetWorksheetByIndex(static_cast<int>(s));
    FUZZ_CHECK(sheet->GetName() == sheets[s].Name, "sheet name [" + sheet->GetName() + "] != [" + sheets[s].Name + "]");
    std::map<Key, const TCell*> got;
    for (const TCell& cell : sheet->Cells.Items())
      if (cell.ValueType != cvtEmpty) got[{cell.Row, cell.Col}] = &cell;
    for (const auto& [key, want] : sheets[s].Cells) {
      std::string where = sheets[s].Name + " R" + std::to_string(key.first) + "C" + std::to_string(key.second);
      auto it = got.find(key);
      if (want.Type == cvtEmpty) {
        FUZZ_CHECK(it == got.end(), where + " stays empty");
        continue;
      }
      FUZZ_CHECK(it != got.end(), where + " is read back");
      const TCell& cell = *it->second;
      got.erase(it);
      FUZZ_CHECK(cell.ValueType == want.Type, where + " type " + std::to_string(cell.ValueType));
      switch (want.Type) {
        case cvtNumber:
          FUZZ_CHECK(std::memcmp(&cell.NumberValue, &want.Number, sizeof(double)) == 0, where + " number");
          break;
        case cvtText: FUZZ_CHECK(cell.TextValue == want.Text, where + " text [" + cell.TextValue + "]"); break;
        case cvtBoolean: FUZZ_CHECK(cell.BoolValue == want.Extra, where + " boolean"); break;
        case cvtError: FUZZ_CHECK(static_cast<int>(cell.ErrorValue) == want.Extra, where + " error"); break;
        default: break;
      }
    }
    FUZZ_CHECK(got.empty(), sheets[s].Name + ": a cell read back that was not written");
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> merges;
    for (const TsCellRange& r : sheet->MergedCells.Items()) merges.emplace_back(r.Row1, r.Col1, r.Row2, r.Col2);
    std::sort(merges.begin(), merges.end());
    auto want = sheets[s].Merges;
    std::sort(want.begin(), want.end());
    auto text = [](const auto& ranges) {
      std::string out;
      for (const auto& [r1, c1, r2, c2] : ranges)
        out += " " + std::to_string(r1) + "," + std::to_string(c1) + ":" + std::to_string(r2) + "," + std::to_string(c2);
      return out;
    };
    FUZZ_CHECK(merges == want, "sheet " + std::to_string(s) + " merged ranges" + text(merges) + " !=" + text(want));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TsWorkbook book;
  int sheetCount = in.ConsumeIntegralInRange(1, 3);
  std::vector<std::pair<uint32_t, uint32_t>> corners;
  for (int s = 0; s < sheetCount; ++s) {
    corners.emplace_back(in.ConsumeBool() ? 0 : kRows - 3, in.ConsumeBool() ? 0 : kCols - 3);
    std::string name = Repair(in.ConsumeRandomLengthString(40));
    if (!book.ValidWorksheetName(name, true) || name.size() > 31) name = "Sheet" + std::to_string(s + 1);
    if (book.GetWorksheetByName(name) != nullptr) name += "_" + std::to_string(s);
    book.AddWorksheet(name);
  }
  const int fonts = book.GetFontCount();
  while (in.remaining_bytes() > 0) {
    const int index = in.ConsumeIntegralInRange(0, sheetCount - 1);
    TsWorksheet* sheet = book.GetWorksheetByIndex(index);
    const uint32_t row = corners[static_cast<size_t>(index)].first + in.ConsumeIntegralInRange<uint32_t>(0, 5);
    const uint32_t col = corners[static_cast<size_t>(index)].second + in.ConsumeIntegralInRange<uint32_t>(0, 5);
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
      case 1:
        sheet->WriteNumberAt(row, col,
                             in.ConsumeBool() ? kEdgeNumbers[in.ConsumeIntegralInRange<size_t>(0, std::size(kEdgeNumbers) - 1)]
                                              : in.ConsumeFloatingPoint<double>());
        break;
      case 2:
      case 3: {
        std::string text = in.ConsumeRandomLengthString(in.ConsumeBool() ? 64 : 33000);
        // Mostly valid UTF-8, so that most inputs get written; now and then any bytes.
        if (in.ConsumeIntegralInRange(0, 7) != 0) text = Repair(text);
        TsRichTextParams runs;
        if (in.ConsumeBool())
          runs.push_back({in.ConsumeIntegralInRange(0, 40), in.ConsumeIntegralInRange(0, fonts - 1), 0});
        sheet->WriteTextAt(row, col, text, runs);
        break;
      }
      case 4: sheet->WriteBoolValue(sheet->GetCell(row, col), in.ConsumeBool()); break;
      case 5:
        sheet->WriteErrorValue(sheet->GetCell(row, col), static_cast<TsErrorValue>(in.ConsumeIntegralInRange(1, 7)));
        break;
      default:
        sheet->MergeCells(row, col, row + in.ConsumeIntegralInRange<uint32_t>(0, 2),
                          col + in.ConsumeIntegralInRange<uint32_t>(0, 2));
        break;
    }
  }

  // What each sheet must read back as, from the model as it now stands.
  std::vector<SheetExpect> expected;
  bool invalidText = false;  // a text that is not UTF-8 fails the write
  for (int s = 0; s < sheetCount; ++s) {
    const TsWorksheet* sheet = book.GetWorksheetByIndex(s);
    SheetExpect& e = expected.emplace_back();
    e.Name = sheet->GetName();
    for (const TCell& cell : sheet->Cells.Items()) {
      if (cell.Row >= kRows || cell.Col >= kCols) continue;
      Expected want;
      switch (cell.ValueType) {
        case cvtNumber:
          if (std::isfinite(cell.NumberValue)) {
            want.Type = cvtNumber;
            want.Number = cell.NumberValue;
          } else {
            want.Type = cvtError;
            want.Extra = static_cast<int>(errOverflow);
          }
          break;
        case cvtText:
          invalidText = invalidText || Repair(cell.TextValue) != cell.TextValue;
          want.Text = CutUnits(FixCr(cell.TextValue), kMaxUnits);
          want.Type = want.Text.empty() ? cvtEmpty : cvtText;
          break;
        case cvtBoolean:
          want.Type = cvtBoolean;
          want.Extra = cell.BoolValue;
          break;
        case cvtError:
          want.Type = cvtError;
          want.Extra = static_cast<int>(cell.ErrorValue);
          break;
        default: continue;
      }
      e.Cells[{cell.Row, cell.Col}] = want;
    }
    // A merged range that starts inside the limits is cut at them; one cell is no range.
    for (const TsCellRange& r : sheet->MergedCells.Items()) {
      const uint32_t row2 = std::min(r.Row2, kRows - 1), col2 = std::min(r.Col2, kCols - 1);
      if (r.Row1 < kRows && r.Col1 < kCols && (row2 > r.Row1 || col2 > r.Col1))
        e.Merges.emplace_back(r.Row1, r.Col1, row2, col2);
    }
  }

  TMemoryStream file;
  bool written = fuzz::Guarded([&] {
    std::unique_ptr<TsBasicSpreadWriter> writer = CreateSpreadWriter(&book, fidBIFF8);
    writer->CheckLimitations();
    writer->WriteToStream(file);
  });
  FUZZ_CHECK(written != invalidText, written ? "a text that is not UTF-8 was written" : "a valid workbook was not written");
  if (!written) {
    fuzz::ResetProcessState();
    return 0;
  }

  file.SetPosition(0);
  std::unique_ptr<TMemoryStream> stream = TOLEStorage().ReadOLEStream(file, "Workbook");
  FUZZ_CHECK(stream != nullptr, "the compound document holds the stream \"Workbook\"");
  const std::string bytes = stream->ToString();
  std::vector<std::string> problems = test::LintBiffStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  FUZZ_CHECK(problems.empty(), problems.empty() ? "" : problems[0]);

  TsWorkbook back;
  bool read = fuzz::Guarded([&] {
    TsSpreadBIFF8Reader reader(&back);
    reader.Init();
    stream->SetPosition(0);
    reader.ReadFromWorkbookStream(*stream);
  });
  FUZZ_CHECK(read, "our reader reads what our writer wrote");
  CheckReadBack(back, expected);
  fuzz::ResetProcessState();
  return 0;
}
