// The Office Open XML writer over a workbook built from the input: one to three sheets of any
// names, cells of any text (plain and rich), numbers (NaN, infinities, -0, subnormals, any double),
// booleans, errors, dates and blanks, comments and hyperlinks of any bytes, merges, row and column
// records, near and beyond the sheet limits. Invariants: the package passes the package lint; every
// number cell reads back as the same double and every NaN or infinity is the error #NUM!; every
// text cell's shared string, each run's text decoded on its own (entities, then _xHHHH_), is the
// text with invalid UTF-8, U+FFFE and U+FFFF replaced by U+FFFD and cut to 32767 UTF-16 units. The
// package then reads back through our reader into a workbook equal to the one written, after the
// writer's replacements: the same sheets in order (names repaired like texts; a hidden first sheet
// stays hidden beside a visible one, alone it is shown), every cell's value and type (NaN and
// infinities as #NUM!, a rich text without the CR of each CR LF), the runs of a rich text of valid
// UTF-8 (their start clamped to the text's end, their font's name, size, style and colour), no
// other value; comments repaired and cut like texts, their bare LFs read as CR LF; a hyperlink as
// its URI (a Linux path as a file:/// URI) and repaired bookmark, one that is no URI left out
// unless it has a bookmark; repaired tooltips; merged ranges clamped to the sheet, those cut down
// to one cell left out.
// Sheets near the top left (of one input in four) are also written in virtual mode, every
// cell taken from the model through the write event: the values read back the same as those
// of the whole write.
#include <fuzzer/FuzzedDataProvider.h>

#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/UStreams.h"
#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmReaderWriter.h"
#include "spreadsheet/vqmUtils.h"
#include "spreadsheet/xlsxooxml.h"
#include "spreadsheet/xlsxooxml_writer.h"
#include "support/XlsxLint.h"

using namespace quarlen;

namespace {

const double kEdgeNumbers[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               -0.0,
                               5e-324,
                               2.2250738585072014e-308,
                               std::numeric_limits<double>::max(),
                               0.1,
                               1234567890123456.0,
                               1e21};

// Each sheet lies near the top left or across a limit (the last rows or columns and the first
// ones beyond), within a few rows and columns, so that its dimension stays small: a sheet's
// part holds every row between its first and last one.
struct Corner {
  uint32_t Row, Col;
};

Corner SheetCorner(FuzzedDataProvider& in) {
  uint32_t row = in.ConsumeBool() ? 0 : TsSpreadOOXMLWriter::kMaxRowCount - 3;
  uint32_t col = in.ConsumeBool() ? 0 : TsSpreadOOXMLWriter::kMaxColCount - 3;
  return {row, col};
}

// Invalid UTF-8 (a byte at a time), U+FFFE and U+FFFF as U+FFFD; everything else kept.
std::string Repair(const std::string& s) { return fuzz::ReplaceInvalidUtf8(s, true); }

std::string AppendUtf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) s += static_cast<char>(cp);
  else if (cp < 0x800) s += static_cast<char>(0xC0 | (cp >> 6)), s += static_cast<char>(0x80 | (cp & 0x3F));
  else
    s += static_cast<char>(0xE0 | (cp >> 12)), s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
        s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

// ST_Xstring decoding: _xHHHH_ is the character HHHH.
std::string DecodeXString(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i + 6 < s.size() && s[i] == '_' && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 3])) && std::isxdigit(static_cast<unsigned char>(s[i + 4])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 5])) && s[i + 6] == '_') {
      out += AppendUtf8(static_cast<uint32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
      i += 6;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Entry(zip_t* archive, const std::string& name) {
  zip_stat_t st;
  if (zip_stat(archive, name.c_str(), 0, &st) != 0) return "";
  std::string data(static_cast<size_t>(st.size), '\0');
  zip_file_t* f = zip_fopen(archive, name.c_str(), 0);
  if (f == nullptr) return "";
  zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  return data;
}

struct Expected {
  bool IsText = false;
  double Number = 0;
  std::string Text;
};

// What the reader must give back of the text cell of `row`, `col`: its repaired, cut text.
struct ExpectedSheet {
  std::map<std::pair<uint32_t, uint32_t>, std::string> Texts;
};

void CheckValues(const std::string& bytes, const std::vector<std::map<std::string, Expected>>& sheets) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  FUZZ_CHECK(archive != nullptr, "the package opens");
  std::vector<std::string> strings;
  pugi::xml_document sst;
  std::string sstText = Entry(archive, "xl/sharedStrings.xml");
  if (sst.load_buffer(sstText.data(), sstText.size(), pugi::parse_default | pugi::parse_ws_pcdata))
    for (pugi::xml_node si : sst.document_element().children("si")) {
      std::string text;
      // Each run's text is a string of its own: "_x0041" closing one run and "_x0004_" opening
      // the next are no escape "_x0041_".
      for (pugi::xpath_node t : si.select_nodes(".//t")) text += DecodeXString(t.node().child_value());
      strings.push_back(text);
    }
  for (size_t i = 0; i < sheets.size(); ++i) {
    std::string part = Entry(archive, "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
    pugi::xml_document doc;
    FUZZ_CHECK(doc.load_buffer(part.data(), part.size(), pugi::parse_default | pugi::parse_ws_pcdata), "sheet parses");
    std::map<std::string, pugi::xml_node> cells;
    for (pugi::xml_node row : doc.document_element().child("sheetData").children("row"))
      for (pugi::xml_node c : row.children("c")) cells[c.attribute("r").value()] = c;
    for (const auto& [ref, want] : sheets[i]) {
      auto it = cells.find(ref);
      FUZZ_CHECK(it != cells.end(), "cell " + ref + " is written");
      std::string type = it->second.attribute("t").value(), v = it->second.child_value("v");
      if (want.IsText) {
        FUZZ_CHECK(type == "s", ref + " is a shared string");
        size_t index = std::stoul(v);
        FUZZ_CHECK(index < strings.size(), ref);
        const std::string& got = strings[index];
        FUZZ_CHECK(got == want.Text, ref + ": [" + got + "] != [" + want.Text + "]");
      } else if (!std::isfinite(want.Number)) {
        FUZZ_CHECK(type == "e" && v == "#NUM!", ref + " non-finite as #NUM!");
      } else {
        double got = std::strtod(v.c_str(), nullptr);
        FUZZ_CHECK(type == "n" && std::memcmp(&got, &want.Number, sizeof got) == 0, ref + ": " + v);
      }
    }
  }
  zip_close(archive);
}

bool InLimits(uint32_t row, uint32_t col) {
  return row < TsSpreadOOXMLWriter::kMaxRowCount && col < TsSpreadOOXMLWriter::kMaxColCount;
}

// A cell the writer left without value that holds a hyperlink: reading fills in the link's text.
bool HasHyperlinkText(const TsWorksheet* sheet, const TCell* cell) {
  return sheet->HasHyperlink(cell) && cell->ValueType == cvtText;
}

// Comments keep the model's CR LF line breaks; a bare LF reads back as CR LF.
std::string BareLfToCrLf(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

// Bytes below 0x20 and above 0x7E as \xHH, so that a failure message shows what differs.
std::string Shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string Where(const TsWorksheet* sheet, uint32_t row, uint32_t col) {
  return "sheet \"" + sheet->GetName() + "\" " + GetCellString(row, col);
}

bool SameRunFont(const TsFont* a, const TsFont* b) {
  return a != nullptr && b != nullptr && a->FontName == b->FontName && a->Size == b->Size && a->Style == b->Style &&
         a->Color == b->Color;
}

// The runs of a rich text as the reader gives them back: only runs the writer gave a font, each
// starting no later than one past the (cut, CR-less) text.
std::vector<TsRichTextParam> ExpectedRuns(const TsWorkbook& book, const TCell& cell, const std::string& text) {
  std::string raw = cell.TextValue;
  XlsxCutText(raw, TsSpreadOOXMLWriter::kMaxCharsInTextCell);
  TsRichTextParams runs = cell.RichTextParams;
  RemoveCarriageReturns(raw, runs);
  int32_t length = 0;
  for (unsigned char c : text) length += (c & 0xC0) != 0x80;
  std::vector<TsRichTextParam> out;
  for (const TsRichTextParam& run : runs) {
    if (book.GetFont(run.FontIndex) == nullptr) continue;
    out.push_back({std::min(std::max(run.FirstIndex, 1), length + 1), run.FontIndex, -1});
  }
  return out;
}

// The package read back through our reader, which must take it.
std::unique_ptr<TsWorkbook> ReadBack(const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  auto back = std::make_unique<TsWorkbook>();
  TsSpreadOOXMLReader reader(back.get());
  reader.Init();
  bool read = fuzz::Guarded([&] { reader.ReadFromStream(stream); });
  FUZZ_CHECK(read, "our reader reads what our writer wrote");
  return back;
}

// The book written again in virtual mode, each cell offered from the model with its format:
// numbers, texts and booleans read back as the whole write's do (errors become blanks, which the
// event cannot carry; rich texts keep their CR LF, as plain texts do).
void CheckVirtualWrite(TsWorkbook& book, const std::string& wholeBytes) {
  for (int s = 0; s < book.GetWorksheetCount(); ++s) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(s);
    if (sheet->GetLastRowIndex() >= 64 || sheet->GetLastColIndex() >= 64) return;  // a small rectangle only
  }
  for (int s = 0; s < book.GetWorksheetCount(); ++s) {
    TsWorksheet* sheet = book.GetWorksheetByIndex(s);
    sheet->VirtualRowCount = sheet->Cells.IsEmpty() ? 0 : sheet->GetLastRowIndex() + 1;
    sheet->VirtualColCount = sheet->Cells.IsEmpty() ? 0 : sheet->GetLastColIndex() + 1;
    sheet->OnWriteCellData = [](TsWorksheet* ws, uint32_t row, uint32_t col, TsVirtualCellValue& value, TCell*& style) {
      TCell* cell = ws->FindCell(row, col);
      if (cell == nullptr) return;
      style = cell;
      if (cell->ValueType == cvtNumber) value.Kind = TsVirtualCellValue::vkNumber, value.Number = cell->NumberValue;
      else if (cell->ValueType == cvtText) value.Kind = TsVirtualCellValue::vkText, value.Text = cell->TextValue;
      else if (cell->ValueType == cvtBoolean) value.Kind = TsVirtualCellValue::vkBoolean, value.Boolean = cell->BoolValue;
    };
  }
  book.Options |= woVirtualMode;
  TMemoryStream stream;
  bool written = fuzz::Guarded([&] {
    std::unique_ptr<TsBasicSpreadWriter> writer = CreateSpreadWriter(&book, fidOOXML);
    writer->WriteToStream(stream);
  });
  book.Options &= ~woVirtualMode;
  FUZZ_CHECK(written, "a workbook is written in virtual mode too");
  std::string bytes = stream.ToString();
  std::vector<std::string> problems = test::LintXlsxData(bytes);
  FUZZ_CHECK(problems.empty(), problems.empty() ? "" : "virtual mode: " + problems[0]);
  std::unique_ptr<TsWorkbook> whole = ReadBack(wholeBytes), streamed = ReadBack(bytes);
  for (int s = 0; s < whole->GetWorksheetCount(); ++s) {
    TsWorksheet* w = whole->GetWorksheetByIndex(s);
    TsWorksheet* v = streamed->GetWorksheetByIndex(s);
    const TsWorksheet* model = book.GetWorksheetByIndex(s);
    for (const TCell& cell : w->Cells.Items()) {
      if (cell.ValueType != cvtNumber && cell.ValueType != cvtText && cell.ValueType != cvtBoolean) continue;
      const TCell* source = model->FindCell(cell.Row, cell.Col);
      if (source && !source->RichTextParams.empty()) continue;
      if (source && (source->Flags & cflHyperlink) && cell.ValueType == cvtText) continue;
      const TCell* other = v->FindCell(cell.Row, cell.Col);
      FUZZ_CHECK(other != nullptr && other->ValueType == cell.ValueType && v->ReadAsText(other) == w->ReadAsText(&cell),
                 "virtual mode: " + Where(w, cell.Row, cell.Col) + " reads back as in the whole write");
    }
  }
}

// The package read back through our reader against the workbook that was written.
void CheckReadBack(const std::string& bytes, TsWorkbook& book, const std::vector<ExpectedSheet>& texts,
                   bool firstHidden) {
  const std::unique_ptr<TsWorkbook> owned = ReadBack(bytes);
  TsWorkbook& back = *owned;
  FUZZ_CHECK(back.GetWorksheetCount() == book.GetWorksheetCount(), "one sheet per sheet written");
  for (int s = 0; s < book.GetWorksheetCount(); ++s) {
    TsWorksheet* want = book.GetWorksheetByIndex(s);
    TsWorksheet* got = back.GetWorksheetByIndex(s);
    FUZZ_CHECK(got->GetName() == Repair(want->GetName()),
               "sheet name [" + Shown(got->GetName()) + "] != [" + Shown(want->GetName()) + "]");
    bool hidden = s == 0 && firstHidden && book.GetWorksheetCount() > 1;
    FUZZ_CHECK(((got->Options & soHidden) != 0) == hidden, "hidden state of sheet " + std::to_string(s));

    // Values: every written cell as it was, no other value.
    for (const TCell& cell : want->Cells.Items()) {
      if (!InLimits(cell.Row, cell.Col)) continue;
      const TCell* other = got->FindCell(cell.Row, cell.Col);
      std::string where = Where(want, cell.Row, cell.Col);
      switch (cell.ValueType) {
        case cvtNumber:
          FUZZ_CHECK(other != nullptr, where + " is read");
          if (std::isfinite(cell.NumberValue))
            FUZZ_CHECK(other->ValueType == cvtNumber &&
                           std::memcmp(&other->NumberValue, &cell.NumberValue, sizeof(double)) == 0,
                       where + ": " + got->ReadAsText(other));
          else
            FUZZ_CHECK(other->ValueType == cvtError && other->ErrorValue == errOverflow, where + " is #NUM!");
          break;
        case cvtText: {
          const std::string& text = texts[static_cast<size_t>(s)].Texts.at({cell.Row, cell.Col});
          if (text.empty()) {  // a rich text of nothing but CRs: an empty item, which reads as no value
            FUZZ_CHECK(other == nullptr || other->ValueType == cvtEmpty || HasHyperlinkText(got, other), where);
            break;
          }
          FUZZ_CHECK(other != nullptr && other->ValueType == cvtText, where + " is a text");
          FUZZ_CHECK(other->TextValue == text, where + ": [" + other->TextValue + "] != [" + text + "]");
          if (Repair(cell.TextValue) != cell.TextValue) break;  // runs count characters of valid UTF-8 only
          std::vector<TsRichTextParam> runs = ExpectedRuns(book, cell, text);
          FUZZ_CHECK(other->RichTextParams.size() == runs.size(), where + ": run count");
          for (size_t r = 0; r < runs.size(); ++r) {
            const TsRichTextParam& run = other->RichTextParams[r];
            FUZZ_CHECK(run.FirstIndex == runs[r].FirstIndex, where + ": run start " + std::to_string(run.FirstIndex));
            FUZZ_CHECK(SameRunFont(back.GetFont(run.FontIndex), book.GetFont(runs[r].FontIndex)), where + ": run font");
          }
          break;
        }
        case cvtBoolean:
          FUZZ_CHECK(other != nullptr && other->ValueType == cvtBoolean && other->BoolValue == cell.BoolValue, where);
          break;
        case cvtError:
          FUZZ_CHECK(other != nullptr && other->ValueType == cvtError && other->ErrorValue == cell.ErrorValue, where);
          break;
        default:
          FUZZ_CHECK(other == nullptr || other->ValueType == cvtEmpty || HasHyperlinkText(got, other),
                     where + " stays empty");
          break;
      }
    }
    for (const TCell& cell : got->Cells.Items())
      if (cell.ValueType != cvtEmpty)
        FUZZ_CHECK(want->FindCell(cell.Row, cell.Col) != nullptr, Where(got, cell.Row, cell.Col) + " was not written");

    // Comments.
    size_t comments = 0;
    for (const TsComment& note : want->Comments.Items()) {
      if (!InLimits(note.Row, note.Col)) continue;
      ++comments;
      std::string text = note.Text;
      XlsxCutText(text, TsSpreadOOXMLWriter::kMaxCharsInTextCell);
      text = BareLfToCrLf(Repair(text));
      const TsComment* other = got->Comments.Find(note.Row, note.Col);
      std::string where = Where(want, note.Row, note.Col) + " comment";
      FUZZ_CHECK(other != nullptr, where + " is read");
      FUZZ_CHECK(other->Text == text, where + ": [" + other->Text + "] != [" + text + "]");
    }
    FUZZ_CHECK(got->Comments.Count() == comments, "no other comment");

    // Hyperlinks.
    size_t links = 0;
    for (const TsHyperlink& link : want->Hyperlinks.Items()) {
      if (!InLimits(link.Row, link.Col)) continue;
      std::string target, bookmark, uri;
      SplitHyperlink(link.Target, target, bookmark);
      bookmark = Repair(bookmark);
      std::string expected;
      if (!target.empty() && XlsxLinkTarget(target, uri)) expected = bookmark.empty() ? uri : uri + "#" + bookmark;
      else if (!bookmark.empty()) expected = "#" + bookmark;
      std::string where = Where(want, link.Row, link.Col) + " hyperlink";
      const TsHyperlink* other = got->Hyperlinks.Find(link.Row, link.Col);
      if (expected.empty()) {
        FUZZ_CHECK(other == nullptr, where + " is left out");
        continue;
      }
      ++links;
      FUZZ_CHECK(other != nullptr, where + " is read");
      FUZZ_CHECK(other->Target == expected, where + ": [" + other->Target + "] != [" + expected + "]");
      FUZZ_CHECK(other->Tooltip == Repair(link.Tooltip), where + " tooltip: [" + other->Tooltip + "]");
    }
    FUZZ_CHECK(got->Hyperlinks.Count() == links, "no other hyperlink");

    // Merged ranges, clamped to the sheet.
    std::vector<TsCellRange> merges, gotMerges;
    for (const TsCellRange& range : want->MergedCells.Items()) {
      TsCellRange clamped(range.Row1, range.Col1, std::min(range.Row2, TsSpreadOOXMLWriter::kMaxRowCount - 1),
                          std::min(range.Col2, TsSpreadOOXMLWriter::kMaxColCount - 1));
      if (InLimits(range.Row1, range.Col1) && (clamped.Row2 > clamped.Row1 || clamped.Col2 > clamped.Col1))
        merges.push_back(clamped);
    }
    for (const TsCellRange& range : got->MergedCells.Items()) gotMerges.push_back(range);
    auto list = [](const std::vector<TsCellRange>& ranges) {
      std::string text;
      for (const TsCellRange& r : ranges) text += " " + GetCellRangeString(r.Row1, r.Col1, r.Row2, r.Col2);
      return text;
    };
    FUZZ_CHECK(merges == gotMerges, "merged ranges" + list(merges) + " read as" + list(gotMerges));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TsWorkbook book;
  std::vector<std::map<std::string, Expected>> expected;
  std::vector<ExpectedSheet> texts;
  int sheetCount = in.ConsumeIntegralInRange(1, 3);
  std::vector<Corner> corners;
  for (int s = 0; s < sheetCount; ++s) {
    corners.push_back(SheetCorner(in));
    std::string name = in.ConsumeRandomLengthString(40);
    if (!book.ValidWorksheetName(name, true) || name.size() > 31) name = "Sheet" + std::to_string(s + 1);
    if (book.GetWorksheetByName(name) != nullptr) name += "_" + std::to_string(s);
    book.AddWorksheet(name);
    expected.emplace_back();
    texts.emplace_back();
  }
  bool firstHidden = in.ConsumeBool();
  int fonts = book.GetFontCount();
  while (in.remaining_bytes() > 0) {
    int index = in.ConsumeIntegralInRange(0, sheetCount - 1);
    TsWorksheet* sheet = book.GetWorksheetByIndex(index);
    uint32_t row = corners[static_cast<size_t>(index)].Row + in.ConsumeIntegralInRange<uint32_t>(0, 5);
    uint32_t col = corners[static_cast<size_t>(index)].Col + in.ConsumeIntegralInRange<uint32_t>(0, 5);
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0:
      case 1:
        sheet->WriteNumberAt(row, col,
                             in.ConsumeBool() ? kEdgeNumbers[in.ConsumeIntegralInRange<size_t>(0, std::size(kEdgeNumbers) - 1)]
                                              : in.ConsumeFloatingPoint<double>());
        break;
      case 2:
      case 3: {
        std::string text = in.ConsumeRandomLengthString(in.ConsumeBool() ? 64 : 33000);
        TsRichTextParams runs;
        if (in.ConsumeBool()) runs.push_back({in.ConsumeIntegralInRange(1, 10), in.ConsumeIntegralInRange(0, fonts - 1), 0});
        sheet->WriteTextAt(row, col, text, runs);
        break;
      }
      case 4: sheet->WriteBoolValue(sheet->GetCell(row, col), in.ConsumeBool()); break;
      case 5:
        sheet->WriteErrorValue(sheet->GetCell(row, col), static_cast<TsErrorValue>(in.ConsumeIntegralInRange(1, 7)));
        break;
      case 6: sheet->WriteCommentAt(row, col, in.ConsumeRandomLengthString(100)); break;
      case 7: sheet->WriteHyperlinkAt(row, col, in.ConsumeRandomLengthString(100), in.ConsumeRandomLengthString(20)); break;
      case 8:
        sheet->MergeCells(row, col, row + in.ConsumeIntegralInRange<uint32_t>(0, 2),
                          col + in.ConsumeIntegralInRange<uint32_t>(0, 2));
        break;
      default:
        if (in.ConsumeBool()) sheet->AddPageBreakToRow(row);
        else sheet->WriteColWidth(col, in.ConsumeFloatingPointInRange<float>(0, 255), suChars);
        break;
    }
  }
  // What each cell inside the limits must read back as, from the model as it now stands.
  for (int s = 0; s < sheetCount; ++s) {
    for (const TCell& cell : book.GetWorksheetByIndex(s)->Cells.Items()) {
      if (cell.Row >= TsSpreadOOXMLWriter::kMaxRowCount || cell.Col >= TsSpreadOOXMLWriter::kMaxColCount) continue;
      std::string ref = GetCellString(cell.Row, cell.Col);
      if (cell.ValueType == cvtNumber) {
        expected[static_cast<size_t>(s)][ref] = Expected{false, cell.NumberValue, ""};
      } else if (cell.ValueType == cvtText) {
        std::string want = cell.TextValue;
        XlsxCutText(want, TsSpreadOOXMLWriter::kMaxCharsInTextCell);
        if (!cell.RichTextParams.empty()) {
          TsRichTextParams runs = cell.RichTextParams;
          RemoveCarriageReturns(want, runs);
        }
        expected[static_cast<size_t>(s)][ref] = Expected{true, 0, Repair(want)};
        texts[static_cast<size_t>(s)].Texts[{cell.Row, cell.Col}] = Repair(want);
      }
    }
  }
  if (firstHidden) book.GetWorksheetByIndex(0)->Options |= soHidden;

  TMemoryStream stream;
  bool written = fuzz::Guarded([&] {
    std::unique_ptr<TsBasicSpreadWriter> writer = CreateSpreadWriter(&book, fidOOXML);
    writer->CheckLimitations();
    writer->WriteToStream(stream);
  });
  FUZZ_CHECK(written, "a workbook of valid sheets is always written");
  std::string bytes = stream.ToString();
  std::vector<std::string> problems = test::LintXlsxData(bytes);
  FUZZ_CHECK(problems.empty(), problems.empty() ? "" : problems[0]);
  CheckValues(bytes, expected);
  CheckReadBack(bytes, book, texts, firstHidden);
  // One input in four: the second write and two reads would double the regression run.
  if (size % 4 == 0) CheckVirtualWrite(book, bytes);
  return 0;
}
