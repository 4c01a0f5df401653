/*
 * Checks TsPageLayout built without a worksheet: its defaults, the index checks on its header,
 * footer, image and print-range accessors, and how print ranges, repeated rows, scaling and
 * fit-to-pages interact. Header and footer texts are tested through the static join and split of
 * &L, &C and &R sections and through the image adders, which insert an &G code into one section.
 */
#include "spreadsheet/vqmPageLayout.h"

#include <gtest/gtest.h>

#include "spreadsheet/tarrowind.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

using test::ErrorOf;

TEST(TsPageLayout, DefaultsAndIndexChecks) {
  TsPageLayout layout(nullptr);
  EXPECT_NEAR(layout.LeftMargin, 17.78, 1e-9);
  EXPECT_NEAR(layout.RightMargin, 17.78, 1e-9);
  EXPECT_NEAR(layout.TopMargin, 20, 1e-6);
  EXPECT_NEAR(layout.BottomMargin, 20, 1e-6);
  EXPECT_NEAR(layout.HeaderMargin, 7.62, 1e-9);
  EXPECT_NEAR(layout.FooterMargin, 7.62, 1e-9);
  EXPECT_EQ(layout.PageWidth, 210);
  EXPECT_EQ(layout.PageHeight, 297);
  EXPECT_EQ(layout.Orientation, spoPortrait);
  EXPECT_EQ(layout.ScalingFactor, 100);
  EXPECT_EQ(layout.Options, 0u);
  EXPECT_FALSE(layout.HasHeader());
  EXPECT_FALSE(layout.HasRepeatedRows());
  EXPECT_FALSE(layout.HasHeaderFooterImages());

  // Header and footer slots run from 0 to 2, so 3, -1 and 7 are rejected with the method name in
  // brackets; GetPrintRange(0) fails because no print range exists yet.
  EXPECT_EQ(ErrorOf([&] { layout.GetHeaders(3); }), "[TsPageLayout.GetHeaders] Illegal index.");
  EXPECT_EQ(ErrorOf([&] { layout.GetFooters(-1); }), "[TsPageLayout.GetFooters] Illegal index.");
  EXPECT_EQ(ErrorOf([&] { layout.SetHeaders(3, "x"); }), "[TsPageLayout.SetHeaders] Illegal index.");
  EXPECT_EQ(ErrorOf([&] { layout.SetFooters(7, "x"); }), "[TsPageLayout.SetFooters] Illegal index.");
  EXPECT_EQ(ErrorOf([&] { layout.GetHeaderImage(3); }), "[TsPageLayout.GetHeaderImage] Illegal index.");
  EXPECT_EQ(ErrorOf([&] { layout.GetFooterImage(-1); }), "[TsPageLayout.GetFooterImage] Illegal index.");
  EXPECT_EQ(ErrorOf([&] { layout.GetPrintRange(0); }), "[TsPageLayout.GetPrintRange] Illegal index.");
  // Filling only slot 2 is enough for HasFooter to report true.
  layout.SetFooters(2, "even");
  EXPECT_TRUE(layout.HasFooter());
  EXPECT_EQ(layout.GetFooters(2), "even");
}

TEST(TsPageLayout, RangesScalingAndAssign) {
  TsPageLayout layout(nullptr);
  // AddPrintRange returns the new range's index; corners passed in reverse, (5, 4, 1, 2), are
  // stored as TsCellRange(1, 2, 5, 4).
  EXPECT_EQ(layout.AddPrintRange(5, 4, 1, 2), 0);
  TsCellRange range = layout.GetPrintRange(0);
  EXPECT_EQ(range, TsCellRange(1, 2, 5, 4));
  EXPECT_EQ(layout.AddPrintRange(0, 0, 0, 0), 1);
  // The reversed pair (4, 2) is stored as FirstIndex 2 and LastIndex 4.
  layout.SetRepeatedRows(4, 2);
  EXPECT_EQ(layout.RepeatedRows.FirstIndex, 2u);
  EXPECT_EQ(layout.RepeatedRows.LastIndex, 4u);
  EXPECT_TRUE(layout.HasRepeatedRows());
  layout.SetFitWidthToPages(1);
  EXPECT_TRUE(layout.Options & plFitPages);
  // Setting a scaling factor clears the plFitPages bit set just before, so only one of the two
  // modes is active.
  layout.SetScalingFactor(80);
  EXPECT_FALSE(layout.Options & plFitPages);
  layout.SetStartPageNumber(3);
  EXPECT_TRUE(layout.Options & plUseStartPageNumber);

  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("S");
  // Assign copies ranges and scaling, but the target keeps its own Worksheet pointer rather than
  // the source's null.
  sheet->PageLayout->Assign(layout);
  EXPECT_EQ(sheet->PageLayout->Worksheet, sheet);
  EXPECT_EQ(sheet->PageLayout->NumPrintRanges(), 2);
  EXPECT_EQ(sheet->PageLayout->ScalingFactor, 80);
}

TEST(TsPageLayout, HeaderFooterSections) {
  struct {
    const char* left;
    const char* center;
    const char* right;
    const char* text;
  } joined[] = {{"", "Page", "", "Page"},
                {"a", "", "b", "&La&Rb"},
                {"a", "b", "c", "&La&Cb&Rc"},
                {"", "c", "r", "&Cc&Rr"},
                {"&&L", "", "x", "&L&&L&Rx"}};
  // Each row is checked both ways: joining gives the text and splitting restores the sections.
  // Empty sections get no code, and "&&" is a literal ampersand, so "&&L" stays text in the left
  // section.
  for (const auto& c : joined) {
    EXPECT_EQ(TsPageLayout::JoinHeaderFooterText(c.left, c.center, c.right), c.text);
    std::string l, m, r;
    TsPageLayout::SplitHeaderFooterText(c.text, l, m, r);
    EXPECT_EQ(l, c.left) << c.text;
    EXPECT_EQ(m, c.center) << c.text;
    EXPECT_EQ(r, c.right) << c.text;
  }
  std::string l, m, r;
  // A lower-case &r still starts the right section, while &P is no section code and stays in the
  // centre text.
  TsPageLayout::SplitHeaderFooterText("Page &P&rright", l, m, r);  // text before any code: centre
  EXPECT_EQ(m, "Page &P");
  EXPECT_EQ(r, "right");

  TsPageLayout layout(nullptr);
  layout.SetHeaders(1, "&LTitle");
  // The image lands in header 1's right section as &R&G; adding it again to the same section
  // leaves the text unchanged.
  layout.AddHeaderImage(1, hfsRight, 0);
  EXPECT_EQ(layout.GetHeaders(1), "&LTitle&R&G");
  layout.AddHeaderImage(1, hfsRight, 0);  // already there
  EXPECT_EQ(layout.GetHeaders(1), "&LTitle&R&G");
  layout.SetHeaders(0, "Page");
  // A left image goes before the existing text, which then needs an explicit &C to stay in the
  // centre.
  layout.AddHeaderImage(0, hfsLeft, 1);
  EXPECT_EQ(layout.GetHeaders(0), "&L&G&CPage");
  layout.SetHeaders(2, "&R&G");
  layout.SetFooters(1, "&L&&G");  // a literal "&" before G is no image
  layout.AddFooterImage(1, hfsCenter, 2);
  EXPECT_EQ(layout.GetFooters(1), "&L&&G&C&G");
  EXPECT_TRUE(layout.HasHeaderFooterImages());
  EXPECT_EQ(layout.GetHeaderImage(hfsRight).Index, 0);
  std::string headerTags, footerTags;
  // Each string has one character per section, left, centre, right; the footer's escaped &&G in
  // its left section counts for nothing, and its centre image gives C.
  layout.GetImageSections(headerTags, footerTags);
  EXPECT_EQ(headerTags, "L x");
  EXPECT_EQ(footerTags, " C ");
  EXPECT_EQ(ErrorOf([&] { layout.AddHeaderImage(3, 0, 0); }), "[TsPageLayout.AddHeaderImage] Illegal index.");
}

}  // namespace
}  // namespace quarlen
