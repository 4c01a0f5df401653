// The reader of Excel 5/95 workbooks (BIFF5, the "Book" stream of a compound document): byte
// strings in the workbook's code page, cell text inside the cell records, and the link lists
// through which 3-D references name sheets.
#pragma once

#include "spreadsheet/biff/xlscommon.h"

namespace quarlen {

class TsSpreadBIFF5Reader : public TsSpreadBIFFReader {
 public:
  explicit TsSpreadBIFF5Reader(TsWorkbook* workbook);

  static bool CheckFileFormat(TStream& stream) { return CheckOLEFileFormat(stream, "/Book"); }
  // Reads the "Book" stream; a BIFF8 body under that name (globals BOF version 0x0600) is
  // read as BIFF8.
  void ReadFromStream(TStream& stream, const std::string& password = "", TsStreamParams params = 0) override;
  void ReadFromWorkbookStream(TStream& stream);

 protected:
  THandler GlobalsHandler(uint16_t id) override;
  THandler SheetHandler(uint16_t id) override;
  void PopulatePalette() override;

  void ReadBOUNDSHEET(TBiffRecordCursor& r);
  void ReadFONT(TBiffRecordCursor& r);
  void ReadFORMAT(TBiffRecordCursor& r);
  void ReadXF(TBiffRecordCursor& r);
  void ReadNAME(TBiffRecordCursor& r);
  void ReadEXTERNCOUNT(TBiffRecordCursor& r);
  void ReadEXTERNSHEET(TBiffRecordCursor& r);
  void ReadStandardWidth(TBiffRecordCursor& r);
  using TsSpreadBIFFReader::ReadLabel;
  void ReadLabel(TBiffRecordCursor& r);
  void ReadRString(TBiffRecordCursor& r);
  void ReadStringRecord(TBiffRecordCursor& r);

  void ReadRPNSheetIndex(TBiffRecordCursor& r, std::string& document, int32_t& sheet1, int32_t& sheet2) override;
};

}  // namespace quarlen
