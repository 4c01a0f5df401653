// The Office Open XML spreadsheet reader: turns an .xlsx or .xlsm package into the workbook
// model. Every part is parsed with expat as it inflates; nothing is held as a document tree.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmTypes.h"
#include "spreadsheet/vqmxmlcommon.h"
#include "spreadsheet/xlsxsharedstrings.h"

namespace quarlen {

// The parts of a package as the reader sees them. Names are package paths without a leading
// "/" ("xl/workbook.xml"); a lookup tries the exact name first, then without letter case.
class TXlsxPackage {
 public:
  virtual ~TXlsxPackage() = default;
  virtual bool HasPart(const std::string& name) = 0;
  // Hands the inflated bytes of the part to `sink` chunk by chunk; false when it is missing.
  virtual bool ReadPart(const std::string& name, const std::function<void(const char*, size_t)>& sink) = 0;
  virtual std::vector<std::string> PartNames() = 0;
};

// A package held as a map of part names to their bytes (tests, the part fuzz target).
class TXlsxMemoryPackage : public TXlsxPackage {
 public:
  bool HasPart(const std::string& name) override { return Find(name) != nullptr; }
  bool ReadPart(const std::string& name, const std::function<void(const char*, size_t)>& sink) override;
  std::vector<std::string> PartNames() override;
  std::map<std::string, std::string> Parts;

 private:
  const std::string* Find(const std::string& name) const;
};

// One hyperlink of a sheet part until the sheet's relationships complete it.
struct THyperlinkListData {
  std::string ID;
  std::string CellRef;
  std::string Target;
  std::string TextMark;
  std::string Display;
  std::string Tooltip;
  TsWorksheet* Worksheet = nullptr;
};

struct TSheetData {
  std::string Name;
  bool Hidden = false;
  std::string RelId;  // "r:id" of the sheet element
};

struct TFillListData {
  std::string PatternName;
  TsColor FgColor = scWhite;
  TsColor BgColor = scBlack;
};

struct TBorderListData {
  TsCellBorders Borders = 0;
  TsCellBorderStyle BorderStyles[kCellBorderCount];
};

// A colour element as written, resolved once the palette and the theme are known.
struct TXlsxColorRef {
  std::string ElementName;  // local name: "fgColor", "color", ...
  std::string Auto, Rgb, Indexed, Theme, Tint;
  bool HasAuto = false, HasRgb = false, HasIndexed = false, HasTheme = false, HasTint = false;
  bool operator==(const TXlsxColorRef&) const = default;
};

// The reader registered for fidOOXML.
class TsSpreadOOXMLReader : public TsSpreadXMLReader {
 public:
  explicit TsSpreadOOXMLReader(TsWorkbook* workbook);
  ~TsSpreadOOXMLReader() override;

  // Any ZIP archive.
  static bool CheckFileFormat(TStream& stream);
  // The package straight from the file (no copy in memory).
  void ReadFromFile(const std::string& fileName, const std::string& password = "",
                    TsStreamParams params = 0) override;
  // The package from the stream; the password and the parameters are not used.
  void ReadFromStream(TStream& stream, const std::string& password = "", TsStreamParams params = 0) override;
  // Reads every part of the package into the workbook (which the caller has cleared).
  void ReadFromPackage(TXlsxPackage& package);

  // --- used by the part handlers ---
  TsColor ReadColor(const TXlsxColorRef& color) const;
  // Maps a style index of the file ("s" of a cell, row or column) to a workbook format index;
  // an index that no "xf" has ends the read.
  int32_t MapStyleIndex(int64_t styleIndex);
  // Adds to the workbook's messages; past a thousand they are only counted.
  void AddMessage(const std::string& text);
  void SetWorksheet(TsWorksheet* sheet) { FWorksheet = sheet; }
  void FixSheet(TsWorksheet* sheet) {
    FixCols(sheet);
    FixRows(sheet);
  }

  using TsCustomSpreadReader::AddRowRecord;
  using TsCustomSpreadReader::BeginCell;
  using TsCustomSpreadReader::EndCell;
  using TsCustomSpreadReader::FCellFormatList;  // one format per "xf" of cellXfs, in file order
  using TsCustomSpreadReader::FFontList;        // the fonts of the styles part, in file order
  int32_t FDateMode = 0;
  TsSharedStringTable FSharedStrings;
  std::vector<TSheetData> FSheetList;
  std::vector<TFillListData> FFillList;
  std::vector<TBorderListData> FBorderList;
  std::vector<THyperlinkListData> FHyperlinkList;  // of the sheet being read
  std::vector<TsColor> FThemeColors;
  std::vector<TsColor> FPalette;
  // Number-format strings by id: the built-in ones (0 to 163) and the file's own, which may
  // use any id (a map, so an id of 2000000000 costs one entry).
  std::map<int64_t, std::string> FNumFormats;
  uint32_t FLastRow = 2147483647;
  uint32_t FLastCol = 2147483647;

  // What a style index gives a cell, taken once per index.
  enum TValueKind : uint8_t { vkPlain, vkDateTime, vkTimeInterval, vkText };
  struct TStyleCache {
    int32_t FormatIndex = -1;
    TValueKind Kind = vkPlain;
  };
  const TStyleCache& StyleOf(int64_t styleIndex);
  std::vector<TStyleCache> FStyleCache;  // by style index
  size_t FMessageCount = 0;
};

// --- routines of the format, public for their tests ---

// "_xHHHH_" escapes of the package's strings decoded in place ("_x000D_" is CR, "_x005F_"
// a literal "_"); an escape that is no UTF-16 character stays as written.
void DecodeXlsxEscapes(std::string& text);
// ISO 8601 "2023-01-31", "2023-01-31T10:20:30.5", "10:20:30" (a zone suffix is ignored) to
// the model's days since 1899-12-30.
bool TryIsoDateTimeToValue(std::string_view text, double& value);
// Page size in millimetres of a "paperSize" code 0 to 90; false for any other code.
bool XlsxPaperSize(int code, double& width, double& height);

}  // namespace quarlen
