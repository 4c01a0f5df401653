// The reader of Excel 97-2003 workbooks (BIFF8, the "Workbook" stream of a compound document):
// Unicode strings across CONTINUE records, the shared string table, comments, hyperlinks,
// merged cells and the external sheet tables of defined names.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/biff/xlscommon.h"

namespace quarlen {

// One comment text of a sheet, by the object id its NOTE record names.
struct TBIFF8Comment {
  int32_t ObjectID = 0;
  std::string Text;
};

class TsBIFF8ExternBook {
 public:
  int32_t Kind = 0;  // 0 another workbook, 1 this workbook, 2 add-in functions, 3 DDE or OLE link
  std::string DocumentURL;
  std::string SheetNames;  // joined with the character 0x01
};

class TsBIFF8ExternBookList {
 public:
  // The index of the book of that document (empty: this workbook), appended when new.
  int AddBook(const std::string& name, const std::vector<std::string>& sheetNames = {});
  int IndexOfBook(const std::string& name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TsBIFF8ExternBook* Items(int i) const { return FItems[static_cast<size_t>(i)].get(); }
  void Add(std::unique_ptr<TsBIFF8ExternBook> book) { FItems.push_back(std::move(book)); }

 private:
  std::vector<std::unique_ptr<TsBIFF8ExternBook>> FItems;
};

struct TsBIFF8ExternSheet {
  uint16_t ExternBookIndex = 0;
  uint16_t FirstSheetIndex = 0;
  uint16_t LastSheetIndex = 0;
};

// The writer's external sheet entries over a book list: each entry a book and a sheet range.
class TsBIFF8ExternSheetList {
 public:
  explicit TsBIFF8ExternSheetList(TsBIFF8ExternBookList* books) : FBooks(books) {}
  // The index of the entry of that book and sheet range (first and last put in order; a last
  // sheet of -1 means the first), added with its book when there is none.
  int AddSheets(const std::string& bookName, const std::vector<std::string>& sheetNames, int first, int last);
  // The same for this workbook.
  int AddSheet(int first, int last) { return AddSheets("", {}, first, last); }
  int IndexOfSheets(const std::string& bookName, int first, int last) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const TsBIFF8ExternSheet& Items(int i) const { return FItems[static_cast<size_t>(i)]; }

 private:
  TsBIFF8ExternBookList* FBooks;
  std::vector<TsBIFF8ExternSheet> FItems;
};

class TsSpreadBIFF8Reader : public TsSpreadBIFFReader {
 public:
  explicit TsSpreadBIFF8Reader(TsWorkbook* workbook);
  ~TsSpreadBIFF8Reader() override;

  static bool CheckFileFormat(TStream& stream) { return CheckOLEFileFormat(stream, "/Workbook"); }
  // Reads the "Workbook" stream of the compound document; a BIFF5 body under that name
  // (globals BOF version 0x0500) is read as BIFF5.
  void ReadFromStream(TStream& stream, const std::string& password = "", TsStreamParams params = 0) override;
  // The same straight from the file: only the workbook stream is read into memory.
  void ReadFromFile(const std::string& fileName, const std::string& password = "",
                    TsStreamParams params = 0) override;
  // Reads a workbook stream held in memory (no compound document around it).
  void ReadFromWorkbookStream(TStream& stream);
  void ReadFromWorkbookBytes(const uint8_t* data, size_t size);

  // The strings of the shared string table (UTF-8).
  size_t SharedStringCount() const { return FSharedStrings.size(); }

 protected:
  THandler GlobalsHandler(uint16_t id) override;
  THandler SheetHandler(uint16_t id) override;
  void PopulatePalette() override;
  bool IsBiff8() const override { return true; }
  void BeforeSheet() override;

  // A string body of `count` characters (option byte, runs, extension, characters), following
  // CONTINUE records; runs come back with their first index plus one and file font indexes.
  // widthOnly (RSTRING): only bit 0 of the option bytes counts.
  void ReadStringBody(TBiffRecordCursor& r, size_t count, std::string& text, TsRichTextParams* runs,
                      bool widthOnly = false);
  // A 1- or 2-byte character count, then the body.
  std::string ReadWideString(TBiffRecordCursor& r, bool shortLength);
  TsRichTextParams WorkbookRuns(const TsRichTextParams& fileRuns);

  void ReadBOUNDSHEET(TBiffRecordCursor& r);
  void ReadFONT(TBiffRecordCursor& r);
  void ReadFORMAT(TBiffRecordCursor& r);
  void ReadXF(TBiffRecordCursor& r);
  void ReadSST(TBiffRecordCursor& r);
  void ReadSUPBOOK(TBiffRecordCursor& r);
  void ReadEXTERNSHEET(TBiffRecordCursor& r);
  void ReadNAME(TBiffRecordCursor& r);
  void ReadUserName(TBiffRecordCursor& r, const std::string& name, uint16_t formulaSize, int32_t sheetIndex,
                    bool hidden);
  void ResolveUserNames();
  void ReadLabelSST(TBiffRecordCursor& r);
  using TsSpreadBIFFReader::ReadLabel;
  void ReadLabel(TBiffRecordCursor& r);
  void ReadRString(TBiffRecordCursor& r);
  void ReadStringRecord(TBiffRecordCursor& r);
  void ReadHeaderFooter8(TBiffRecordCursor& r);
  void ReadOBJ(TBiffRecordCursor& r);
  void ReadTXO(TBiffRecordCursor& r);
  void ReadContinue(TBiffRecordCursor& r);
  void ReadNote8(TBiffRecordCursor& r);
  void ReadHyperlink(TBiffRecordCursor& r);
  void ReadHyperlinkToolTip(TBiffRecordCursor& r);
  void ReadSheetExt(TBiffRecordCursor& r);
  // Records of content that the model drops, only counted (TsWorkbook::NoteUnheld).
  void ReadUnheldGlobals(TBiffRecordCursor& r);
  void ReadUnheldSheetRecord(TBiffRecordCursor& r);

  void ReadRPNCellAddress(TBiffRecordCursor& r, int32_t& row, int32_t& col, TsRelFlags& flags) override;
  void ReadRPNCellAddressOffset(TBiffRecordCursor& r, int32_t& rowOffset, int32_t& colOffset,
                                TsRelFlags& flags) override;
  void ReadRPNCellRangeAddress(TBiffRecordCursor& r, int32_t& row1, int32_t& col1, int32_t& row2, int32_t& col2,
                               TsRelFlags& flags) override;
  void ReadRPNSheetIndex(TBiffRecordCursor& r, std::string& document, int32_t& sheet1, int32_t& sheet2) override;
  std::string ReadRPNString(TBiffRecordCursor& r) override { return ReadWideString(r, true); }

 private:
  struct TSharedString {
    std::string Text;
    TsRichTextParams Runs;  // file font indexes
  };
  std::vector<TSharedString> FSharedStrings;
  bool FSSTRead = false;
  std::vector<TBIFF8Comment> FComments;
  bool FCommentPending = false;
  int32_t FCommentObjectID = 0;
  size_t FCommentTextLength = 0;
  TsBIFF8ExternBookList FExternBooks;
  std::vector<TsBIFF8ExternSheet> FExternSheets;
  // The user's names as read, waiting for the sheet names.
  struct TUserName {
    std::string Name;
    int32_t Scope;  // sheet index of a local name, -1 for the workbook
    int32_t Sheet;  // the sheet the reference is on, -1 when it is no single-sheet reference
    std::string Cells;
    bool Hidden;
  };
  std::vector<TUserName> FUserNames;
};

}  // namespace quarlen
