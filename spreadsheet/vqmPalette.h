// The colour palette of the Excel formats: an ordered list of colours with Excel's default
// colours, exact and closest-colour lookup, and the colours a workbook uses.
#pragma once

#include <vector>

#include "spreadsheet/vqmTypes.h"

namespace quarlen {

class TsPalette {
 public:
  TsPalette() = default;
  virtual ~TsPalette() = default;

  int Count() const { return static_cast<int>(FColors.size()); }
  // 0x40000000 (not defined) outside the palette.
  TsColor GetColor(int index) const;
  void SetColor(int index, TsColor color);
  // asRGB: the given value is 0x00RRGGBB and is stored with red and blue exchanged.
  int AddColor(TsColor color, bool asRGB = false);
  int AddUniqueColor(TsColor color, bool asRGB = false);
  void Clear() { FColors.clear(); }
  void Trim(int count);
  void UseColors(const std::vector<TsColor>& colors, bool asRGB = false);
  // Black, white, red, green, blue, yellow, magenta, cyan; allColors: the eight twice.
  virtual void AddBuiltinColors(bool allColors = true);
  // The 56 colours of Excel's default palette (indexes 8 to 63 of the default indexed colours).
  void AddExcelColors();
  // Indexes up to the larger of Count and maxPaletteCount, minus one; those beyond the
  // palette read as 0x40000000.
  int FindColor(TsColor color, int maxPaletteCount = -1, int startIndex = 0) const;
  // Least squared distance of the three colour bytes; ties go to the lower index.
  int FindClosestColorIndex(TsColor color, int maxPaletteCount = -1) const;
  // Every colour the workbook's cell formats and sheet tabs use, each once, in the order met.
  void CollectFromWorkbook(const TsWorkbook& workbook);

 private:
  std::vector<TsColor> FColors;
};

}  // namespace quarlen
