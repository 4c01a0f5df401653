// Page set-up of a worksheet and the header/footer section codes.
#include "spreadsheet/vqmPageLayout.h"

#include "spreadsheet/tarrowind.h"
#include "spreadsheet/vqmUtils.h"

namespace quarlen {

namespace {
// Header, footer and section indexes all run from 0 to 2; any other index raises ETarrowind with
// the calling method's name in the message.
void CheckIndex(int index, const char* method) {
  if (index < 0 || index > 2) throw ETarrowind(std::string("[TsPageLayout.") + method + "] Illegal index.");
}

// An image code ("&G") in a section text; "&&" is a literal ampersand.
bool HasImageCode(std::string_view text) {
  // Stepping over the character after each '&' makes "&&G" a literal ampersand and a G, while "&g"
  // counts as a code as well.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&') {
      if (text[i + 1] == 'G' || text[i + 1] == 'g') return true;
      ++i;  // skips the character after "&", so "&&G" is no code
    }
  return false;
}
}  // namespace

// Margins start from inch values; the top and bottom value, 0.787401575 inches times 25.4, is 20
// mm.
TsPageLayout::TsPageLayout(TsWorksheet* worksheet)
    : Worksheet(worksheet),
      LeftMargin(InToMM(0.7)),
      RightMargin(InToMM(0.7)),
      TopMargin(InToMM(0.787401575)),
      BottomMargin(InToMM(0.787401575)),
      HeaderMargin(InToMM(0.3)),
      FooterMargin(InToMM(0.3)) {}

void TsPageLayout::Assign(const TsPageLayout& source) {
  // The full copy would also take the source's worksheet, so restoring it keeps this layout bound
  // to its own sheet.
  TsWorksheet* own = Worksheet;
  *this = source;
  Worksheet = own;
}

std::string TsPageLayout::GetHeaders(int index) const {
  CheckIndex(index, "GetHeaders");
  return Headers[index];
}

std::string TsPageLayout::GetFooters(int index) const {
  CheckIndex(index, "GetFooters");
  return Footers[index];
}

void TsPageLayout::SetHeaders(int index, const std::string& text) {
  CheckIndex(index, "SetHeaders");
  Headers[index] = text;
}

void TsPageLayout::SetFooters(int index, const std::string& text) {
  CheckIndex(index, "SetFooters");
  Footers[index] = text;
}

bool TsPageLayout::HasHeader() const { return !Headers[0].empty() || !Headers[1].empty() || !Headers[2].empty(); }
bool TsPageLayout::HasFooter() const { return !Footers[0].empty() || !Footers[1].empty() || !Footers[2].empty(); }

TsHeaderFooterImage TsPageLayout::GetHeaderImage(int section) const {
  CheckIndex(section, "GetHeaderImage");
  return HeaderImages[section];
}

TsHeaderFooterImage TsPageLayout::GetFooterImage(int section) const {
  CheckIndex(section, "GetFooterImage");
  return FooterImages[section];
}

// Appends "&G" to one section unless it already holds an image code, then rejoins the sections:
// "&LTitle" with section 2 becomes "&LTitle&R&G". The text is rewritten only when a code was
// added.
void TsPageLayout::AddImage(std::string& text, int section) {
  std::string parts[3];
  SplitHeaderFooterText(text, parts[0], parts[1], parts[2]);
  if (!HasImageCode(parts[section])) {
    parts[section] += "&G";
    text = JoinHeaderFooterText(parts[0], parts[1], parts[2]);
  }
}

void TsPageLayout::AddHeaderImage(int headerIndex, int section, int imageIndex) {
  CheckIndex(headerIndex, "AddHeaderImage");
  CheckIndex(section, "AddHeaderImage");
  // The image slot is per section and shared by all three header texts; the header index only
  // chooses which text gets the code.
  HeaderImages[section].Index = imageIndex;
  AddImage(Headers[headerIndex], section);
}

void TsPageLayout::AddFooterImage(int footerIndex, int section, int imageIndex) {
  CheckIndex(footerIndex, "AddFooterImage");
  CheckIndex(section, "AddFooterImage");
  FooterImages[section].Index = imageIndex;
  AddImage(Footers[footerIndex], section);
}

bool TsPageLayout::HasHeaderFooterImages() const {
  // An Index of zero or more counts as an image in any header or footer section.
  for (int i = 0; i < 3; ++i)
    if (HeaderImages[i].Index >= 0 || FooterImages[i].Index >= 0) return true;
  return false;
}

void TsPageLayout::GetImageSections(std::string& headerTags, std::string& footerTags) const {
  // Scans all three texts: the first text with a code in a section writes that section's letter,
  // and a second one turns it into 'x'. For example, left images in both the first-page and
  // odd-page headers give "x  ".
  auto tags = [](const std::string (&texts)[3]) {
    static const char kLetters[] = "LCR";
    std::string result = "   ";
    for (const std::string& text : texts) {
      std::string parts[3];
      SplitHeaderFooterText(text, parts[0], parts[1], parts[2]);
      for (int s = 0; s < 3; ++s)
        if (HasImageCode(parts[s])) result[s] = result[s] == ' ' ? kLetters[s] : 'x';
    }
    return result;
  };
  headerTags = tags(Headers);
  footerTags = tags(Footers);
}

int TsPageLayout::AddPrintRange(uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2) {
  EnsureOrder(row1, row2);
  EnsureOrder(col1, col2);
  PrintRanges.emplace_back(row1, col1, row2, col2);
  // The returned index counts from 0 and is the index GetPrintRange takes.
  return NumPrintRanges() - 1;
}

TsCellRange TsPageLayout::GetPrintRange(int index) const {
  if (index < 0 || index >= NumPrintRanges()) throw ETarrowind("[TsPageLayout.GetPrintRange] Illegal index.");
  return PrintRanges[static_cast<size_t>(index)];
}

void TsPageLayout::SetRepeatedCols(uint32_t first, uint32_t last) {
  EnsureOrder(first, last);
  RepeatedCols = {first, last};
}

void TsPageLayout::SetRepeatedRows(uint32_t first, uint32_t last) {
  EnsureOrder(first, last);
  RepeatedRows = {first, last};
}

void TsPageLayout::SetFitWidthToPages(int32_t n) {
  FitWidthToPages = n;
  // Fitting to pages and a scaling factor share the plFitPages bit, so whichever of these setters
  // is called last decides which one applies.
  Options |= plFitPages;
}

void TsPageLayout::SetFitHeightToPages(int32_t n) {
  FitHeightToPages = n;
  Options |= plFitPages;
}

void TsPageLayout::SetScalingFactor(int32_t percent) {
  ScalingFactor = percent;
  Options &= ~plFitPages;
}

void TsPageLayout::SetStartPageNumber(int32_t n) {
  StartPageNumber = n;
  // Setting a start page number also turns on its use.
  Options |= plUseStartPageNumber;
}

std::string TsPageLayout::JoinHeaderFooterText(std::string_view left, std::string_view center,
                                               std::string_view right) {
  // A centre-only text is written without a code, so "Page" joins to "Page". Otherwise each
  // non-empty section gets its code, as in "&LA&RB".
  if (left.empty() && right.empty()) return std::string(center);
  std::string text;
  if (!left.empty()) text += "&L" + std::string(left);
  if (!center.empty()) text += "&C" + std::string(center);
  if (!right.empty()) text += "&R" + std::string(right);
  return text;
}

void TsPageLayout::SplitHeaderFooterText(std::string_view text, std::string& left, std::string& center,
                                         std::string& right) {
  left.clear();
  center.clear();
  right.clear();
  // Text before any section code goes to the centre section.
  std::string* section = &center;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      // Clearing bit 0x20 folds lower-case ASCII letters to upper case, so "&l" also starts the
      // left section.
      char code = static_cast<char>(text[i + 1] & ~0x20);
      std::string* next = code == 'L' ? &left : code == 'C' ? &center : code == 'R' ? &right : nullptr;
      if (next != nullptr) {
        section = next;
        section->clear();  // a repeated code: its last occurrence counts
      } else {
        *section += text.substr(i, 2);  // another code, or "&&"
      }
      // Skips the character after '&', so "&&L" stays a literal ampersand followed by L. A lone
      // '&' at the very end is kept as plain text.
      ++i;
      continue;
    }
    *section += text[i];
  }
}

}  // namespace quarlen
