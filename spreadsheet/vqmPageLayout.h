// The page set-up of one worksheet: paper, margins, scaling, print options, header and footer
// texts with their images, repeated rows and columns, and print ranges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/vqmTypes.h"

namespace quarlen {

// Print options, by bit.
using TsPrintOptions = uint32_t;
constexpr TsPrintOptions plGridLines = 1u << 0;
constexpr TsPrintOptions plHeadings = 1u << 1;
constexpr TsPrintOptions plOverThenDown = 1u << 2;
constexpr TsPrintOptions plBlackAndWhite = 1u << 3;
constexpr TsPrintOptions plDraft = 1u << 4;
constexpr TsPrintOptions plCommentsInPlace = 1u << 5;
constexpr TsPrintOptions plUseStartPageNumber = 1u << 7;
constexpr TsPrintOptions plCommentsAtEnd = 1u << 8;
constexpr TsPrintOptions plCenterHorizontally = 1u << 9;
constexpr TsPrintOptions plCenterVertically = 1u << 10;
constexpr TsPrintOptions plDifferentOddEven = 1u << 11;
constexpr TsPrintOptions plDifferentFirst = 1u << 12;
constexpr TsPrintOptions plFitPages = 1u << 13;

enum TsPageOrientation : int32_t { spoPortrait = 0, spoLandscape = 1 };

// A repeated run of rows or columns; 0xFFFFFFFF (-1) in both means none.
struct TsRowColRange {
  uint32_t FirstIndex = 0xFFFFFFFF;
  uint32_t LastIndex = 0xFFFFFFFF;
};

class TsPageLayout {
 public:
  explicit TsPageLayout(TsWorksheet* worksheet);

  // Every field but the owning worksheet.
  void Assign(const TsPageLayout& source);

  // Header and footer texts: 0 first page, 1 odd (or all) pages, 2 even pages. Any other
  // index raises ETarrowind "[TsPageLayout.<method>] Illegal index.".
  std::string GetHeaders(int index) const;
  std::string GetFooters(int index) const;
  void SetHeaders(int index, const std::string& text);
  void SetFooters(int index, const std::string& text);
  bool HasHeader() const;
  bool HasFooter() const;

  // Images by section (TsHeaderFooterSectionIndex 0 to 2).
  TsHeaderFooterImage GetHeaderImage(int section) const;
  TsHeaderFooterImage GetFooterImage(int section) const;
  void AddHeaderImage(int headerIndex, int section, int imageIndex);
  void AddFooterImage(int footerIndex, int section, int imageIndex);
  bool HasHeaderFooterImages() const;
  // Three characters each: L, C or R where a header (footer) text places an image in that
  // section, x where more than one does, a blank where none does.
  void GetImageSections(std::string& headerTags, std::string& footerTags) const;

  int AddPrintRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2);
  TsCellRange GetPrintRange(int index) const;
  int NumPrintRanges() const { return static_cast<int>(PrintRanges.size()); }

  void SetRepeatedCols(uint32_t first, uint32_t last);
  void SetRepeatedRows(uint32_t first, uint32_t last);
  bool HasRepeatedCols() const { return RepeatedCols.FirstIndex != 0xFFFFFFFF; }
  bool HasRepeatedRows() const { return RepeatedRows.FirstIndex != 0xFFFFFFFF; }

  void SetFitWidthToPages(int32_t n);
  void SetFitHeightToPages(int32_t n);
  void SetScalingFactor(int32_t percent);
  void SetStartPageNumber(int32_t n);

  // "&L", "&C" and "&R" start the sections; text before the first of them, or a text without
  // them, is the centre section; "&&" is a literal ampersand.
  static std::string JoinHeaderFooterText(std::string_view left, std::string_view center, std::string_view right);
  static void SplitHeaderFooterText(std::string_view text, std::string& left, std::string& center, std::string& right);

  TsWorksheet* Worksheet;
  TsPageOrientation Orientation = spoPortrait;
  double PageWidth = 210;
  double PageHeight = 297;
  double LeftMargin, RightMargin, TopMargin, BottomMargin, HeaderMargin, FooterMargin;
  int32_t StartPageNumber = 1;
  int32_t ScalingFactor = 100;
  int32_t FitWidthToPages = 0;
  int32_t FitHeightToPages = 0;
  int32_t Copies = 1;
  TsPrintOptions Options = 0;
  std::string Headers[3];
  std::string Footers[3];
  TsHeaderFooterImage HeaderImages[3];
  TsHeaderFooterImage FooterImages[3];
  TsRowColRange RepeatedCols;
  TsRowColRange RepeatedRows;
  std::vector<TsCellRange> PrintRanges;

 private:
  static void AddImage(std::string& text, int section);
};

}  // namespace quarlen
