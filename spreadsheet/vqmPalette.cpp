// Colour palette.
#include "spreadsheet/vqmPalette.h"

#include <algorithm>

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

namespace {
// Indexes 8 to 63 of the default indexed colours (ECMA-376 Part 1, 18.8.27), as 0x00RRGGBB.
constexpr TsColor kExcelColorsRGB[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  // 8-15
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  // 16-23
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  // 24-31
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  // 32-39
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  // 40-47
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  // 48-55
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,  // 56-63
};
}  // namespace

// Keeps an ordered list of colours addressed by index. Values given as 0x00RRGGBB are stored with
// red and blue exchanged, and FindColor and FindClosestColorIndex compare the stored values.
// CollectFromWorkbook feeds each colour a workbook uses through AddUniqueColor, so a colour
// already in the palette keeps its index.
TsColor TsPalette::GetColor(int index) const {
  return index >= 0 && index < Count() ? FColors[static_cast<size_t>(index)] : scNotDefined;
}

void TsPalette::SetColor(int index, TsColor color) {
  // Out-of-range indexes are ignored, and the palette never grows here.
  if (index >= 0 && index < Count()) FColors[static_cast<size_t>(index)] = color;
}

int TsPalette::AddColor(TsColor color, bool asRGB) {
  FColors.push_back(asRGB ? SwapRedBlue(color) : color);
  return Count() - 1;
}

int TsPalette::AddUniqueColor(TsColor color, bool asRGB) {
  if (asRGB) color = SwapRedBlue(color);
  int index = FindColor(color);
  // The value is already in stored order, so it is added with asRGB left false; swapping it again
  // would store the wrong colour.
  return index >= 0 ? index : AddColor(color);
}

void TsPalette::Trim(int count) {
  // Only shrinks the palette. A negative count, or one not below Count, leaves it as it is.
  if (count >= 0 && count < Count()) FColors.resize(static_cast<size_t>(count));
}

void TsPalette::UseColors(const std::vector<TsColor>& colors, bool asRGB) {
  FColors.clear();
  for (TsColor c : colors) AddColor(c, asRGB);
}

void TsPalette::AddBuiltinColors(bool allColors) {
  for (int round = 0; round < (allColors ? 2 : 1); ++round)
    for (TsColor c : {scBlack, scWhite, scRed, scGreen, scBlue, scYellow, scMagenta, scCyan}) AddColor(c);
}

void TsPalette::AddExcelColors() {
  // The table holds 0x00RRGGBB values, so asRGB stores each one with red and blue exchanged.
  for (TsColor c : kExcelColorsRGB) AddColor(c, true);
}

int TsPalette::FindColor(TsColor color, int maxPaletteCount, int startIndex) const {
  // With maxPaletteCount above Count the search runs past the end, where every index reads as
  // scNotDefined. For example, Count 10 and maxPaletteCount 16 make a search for scNotDefined
  // return 10 if the palette holds no such entry.
  int n = std::max(Count(), maxPaletteCount);
  for (int i = std::max(startIndex, 0); i < n; ++i)
    if (GetColor(i) == color) return i;
  return -1;
}

int TsPalette::FindClosestColorIndex(TsColor color, int maxPaletteCount) const {
  int n = std::max(Count(), maxPaletteCount);
  int best = -1;
  // Any real distance is at most 3 × 255² = 195075, so the first index always becomes best. An
  // empty search returns -1.
  double smallest = 1e108;
  for (int i = 0; i < n; ++i) {
    TsColor c = GetColor(i);
    double distance = 0;
    // Only the three low bytes are compared; the byte above them is ignored.
    for (int shift = 0; shift < 24; shift += 8) {
      double d = static_cast<double>((c >> shift) & 0xFF) - static_cast<double>((color >> shift) & 0xFF);
      distance += d * d;
    }
    if (distance < smallest) {
      smallest = distance;
      best = i;
    }
  }
  return best;
}

void TsPalette::CollectFromWorkbook(const TsWorkbook& workbook) {
  for (const auto& sheet : workbook.Worksheets) {
    // A format's colours are added when it is first met; later cells with it add nothing new.
    std::vector<bool> seen(static_cast<size_t>(workbook.GetNumCellFormats()), false);
    for (const TCell& cell : sheet->Cells.Items()) {
      // A format index outside the workbook's range shares the flag of format 0.
      size_t key = cell.FormatIndex >= 0 && cell.FormatIndex < workbook.GetNumCellFormats()
                       ? static_cast<size_t>(cell.FormatIndex)
                       : 0;
      if (seen[key]) continue;
      seen[key] = true;
      const TsCellFormat* format = workbook.GetPointerToCellFormat(cell.FormatIndex);
      if (format->UsedFormattingFields & uffBackground) {
        AddUniqueColor(format->Background.BgColor);
        AddUniqueColor(format->Background.FgColor);
      }
      if (format->UsedFormattingFields & uffFont) {
        const TsFont* font = workbook.GetFont(format->FontIndex);
        // A missing font falls back to the workbook's default font; with neither, no font colour
        // is added.
        if (font == nullptr) font = workbook.GetDefaultFont();
        if (font != nullptr) AddUniqueColor(font->Color);
      }
      if (format->UsedFormattingFields & uffBorder)
        for (int b = 0; b < kCellBorderCount; ++b)
          if (format->Border & BorderBit(static_cast<TsCellBorder>(b))) AddUniqueColor(format->BorderStyles[b].Color);
    }
    if (sheet->TabColor != scNotDefined) AddUniqueColor(sheet->TabColor);
  }
}

}  // namespace quarlen
