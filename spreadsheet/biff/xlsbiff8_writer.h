// Writes a workbook as an Excel 97-2003 file: the BIFF8 record stream, built in memory, stored
// as the stream "Workbook" of a new compound document. Long texts go once into the shared
// string table, split over CONTINUE records; no record holds more than 8224 data bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spreadsheet/biff/xlsbiff8.h"
#include "spreadsheet/biff/xlscommon_writer.h"

namespace quarlen {

class TsSpreadBIFF8Writer : public TsSpreadBIFFWriter {
 public:
  explicit TsSpreadBIFF8Writer(TsWorkbook* workbook);
  ~TsSpreadBIFF8Writer() override;

  void Init() override;  // the base set-up, then the shared string table

  // The record stream in memory, then a new compound document holding it as "Workbook".
  void WriteToFile(const std::string& fileName, bool overwrite = false, TsStreamParams params = 0) override;
  void WriteToStream(TStream& stream, TsStreamParams params = 0) override;
  // The bare BIFF8 workbook stream (no compound document around it).
  void InternalWriteToStream(TStream& stream);

  // The shared string table: cells that refer to it, and its distinct strings.
  uint32_t SharedStringTotal() const { return FSSTTotal; }
  size_t SharedStringCount() const { return FSSTKeys.size(); }

  // Texts of at least this many bytes (UTF-8) go through the shared string table.
  static constexpr size_t kSharedStringMinBytes = 256;

 protected:
  uint16_t GetPrintOptions(const TsPageLayout& layout) const override;
  void PopulatePalette() override;
  void WriteFORMAT(TStream& stream, const std::string& formatString, int index) override;
  void WriteHeaderFooter(TStream& stream, TsWorksheet* sheet, bool header) override;
  void WriteXF(TStream& stream, const TsCellFormat* format, uint16_t styleFlags) override;
  void WriteLabel(TStream& stream, uint32_t row, uint32_t col, const std::string& value, TCell* cell) override;
  // Cell comments are not stored in the files this writer makes.
  void WriteComment(TStream&, TCell*) override {}

 private:
  struct TKey {
    std::string Text;
    TsRichTextParams Runs;
  };
  struct TKeyView {
    std::string_view Text;
    const TsRichTextParams* Runs;
  };
  struct TKeyHash {
    using is_transparent = void;
    size_t operator()(const TKey& k) const { return Hash(k.Text, k.Runs); }
    size_t operator()(const TKeyView& k) const { return Hash(k.Text, *k.Runs); }
    static size_t Hash(std::string_view text, const TsRichTextParams& runs);
  };
  struct TKeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return TextOf(a) == TextOf(b) && RunsOf(a) == RunsOf(b);
    }
    static std::string_view TextOf(const TKey& k) { return k.Text; }
    static std::string_view TextOf(const TKeyView& k) { return k.Text; }
    static const TsRichTextParams& RunsOf(const TKey& k) { return k.Runs; }
    static const TsRichTextParams& RunsOf(const TKeyView& k) { return *k.Runs; }
  };

  void CollectSharedStrings();
  void CollectExternData();
  uint32_t FontRef(int32_t fontIndex) const;
  // The runs a record can hold for a text of `units` UTF-16 units: in order, inside the text.
  std::vector<std::pair<uint16_t, uint16_t>> FileRuns(const TsRichTextParams& runs, size_t units) const;

  void WriteBOF(TStream& stream, uint16_t type);
  void WriteEOF(TStream& stream);
  void WriteFonts(TStream& stream);
  void WriteNumFormats(TStream& stream);
  void WriteStyle(TStream& stream);
  void WriteBoundSheet(TStream& stream, int index, std::vector<int64_t>& positions);
  void WriteExternData(TStream& stream);
  void WriteDefinedNames(TStream& stream);
  void WriteSST(TStream& stream);
  void WriteIndex(TStream& stream);
  void WriteDimensions(TStream& stream, TsWorksheet* sheet);
  void WriteWindow2(TStream& stream, TsWorksheet* sheet, int index);
  void WriteHyperlinks(TStream& stream, TsWorksheet* sheet);
  void WriteMergedCells(TStream& stream, TsWorksheet* sheet);
  void WriteSheetExt(TStream& stream, TsWorksheet* sheet);
  void WriteWorksheet(TStream& stream, TsWorksheet* sheet, int index);

  std::unordered_map<TKey, uint32_t, TKeyHash, TKeyEqual> FSST;
  std::vector<const TKey*> FSSTKeys;  // in table order
  uint32_t FSSTTotal = 0;
  std::unique_ptr<TsBIFF8ExternBookList> FExternBooks;
  std::unique_ptr<TsBIFF8ExternSheetList> FExternSheets;
  bool FExternCollected = false;
  std::u16string FWide;  // reused conversion buffer
};

}  // namespace quarlen
