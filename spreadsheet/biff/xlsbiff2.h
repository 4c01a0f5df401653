// The reader of Excel 2.1 files (BIFF2): one plain record stream holding one worksheet, cell
// records with a 3-byte attribute block instead of an XF field, formats numbered in order.
#pragma once

#include <memory>

#include "spreadsheet/biff/xlscommon.h"

namespace quarlen {

class TsSpreadBIFF2Reader : public TsSpreadBIFFReader {
 public:
  explicit TsSpreadBIFF2Reader(TsWorkbook* workbook);

  // The stream begins with the BIFF2 BOF header 09 00 04 00; its position is kept.
  static bool CheckFileFormat(TStream& stream);
  void ReadFromStream(TStream& stream, const std::string& password = "", TsStreamParams params = 0) override;

 protected:
  THandler GlobalsHandler(uint16_t id) override { return Handler(id); }
  THandler SheetHandler(uint16_t id) override { return Handler(id); }
  THandler Handler(uint16_t id);
  void AddBuiltinNumFormats() override { FNumFormatStrings.clear(); }
  bool IsBiff2() const override { return true; }

  void ReadRowColXF(TBiffRecordCursor& r, uint32_t& row, uint32_t& col, uint32_t& xf) override;
  void ReadBlank2(TBiffRecordCursor& r);
  void ReadInteger2(TBiffRecordCursor& r);
  void ReadNumber2(TBiffRecordCursor& r);
  void ReadLabel2(TBiffRecordCursor& r);
  void ReadFormula2(TBiffRecordCursor& r);
  void ReadString2(TBiffRecordCursor& r);
  void ReadRow2(TBiffRecordCursor& r);
  void ReadBOF2(TBiffRecordCursor&) { FBOFFound = true; }
  void ReadProtect2(TBiffRecordCursor& r);
  void ReadPassword2(TBiffRecordCursor& r);
  void ReadFormat2(TBiffRecordCursor& r);
  void ReadColumnDefault(TBiffRecordCursor& r);
  void ReadColWidth(TBiffRecordCursor& r);
  void ReadDefaultRowHeight(TBiffRecordCursor& r);
  void ReadFont2(TBiffRecordCursor& r);
  void ReadWindow2_2(TBiffRecordCursor& r);
  void ReadXF2(TBiffRecordCursor& r);
  void ReadIXFE(TBiffRecordCursor& r);
  void ReadFontColor(TBiffRecordCursor& r);

  // A cell format from the font and format byte and the alignment byte of an XF or an
  // attribute block.
  TsCellFormat MakeFormat(uint32_t fontIndex, uint32_t formatIndex, uint8_t alignByte);
  void WriteNumber2(TCell* cell, uint32_t xf, double value);

  uint32_t ReadRPNFunc(TBiffRecordCursor& r) override { return r.U8(); }
  void ReadRPNAttr(TBiffRecordCursor& r, uint8_t attr) override;
  void ReadRPNSharedFormulaBase(TBiffRecordCursor& r) override { r.Skip(3); }

 private:
  uint32_t FIXFE = 0;
  TsFont* FCurrentFont = nullptr;
  bool FBOFFound = false;
};

}  // namespace quarlen
