// Image headers: type, pixel size and resolution of real images, and data that is no image.
#include "spreadsheet/vqmImages.h"

#include <gtest/gtest.h>

#include "support/TestImages.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

// Reads the named file from the images folder under the QUARLEN_TEST_DATA directory.
std::string Fixture(const std::string& name) { return test::ReadFile(std::string(QUARLEN_TEST_DATA) + "/images/" + name); }

// A BMP whose height field says the rows run top-down (a negative height).
std::string TopDownBmp() {
  std::string bmp = test::MakeBmp(4, 3);
  int32_t height = -3;
  // Writes -3 in little-endian order into the four bytes at offset 22, which hold the BMP info
  // header's height. The reader must still report a height of 3.
  for (int i = 0; i < 4; ++i) bmp[22 + i] = static_cast<char>((static_cast<uint32_t>(height) >> (8 * i)) & 0xFF);
  return bmp;
}

TEST(ImageHeaders, GiveTypeSizeAndResolution) {
  struct Case {
    const char* Name;
    std::string Data;
    TsImageType Type;
    uint32_t Width, Height;
    double Dpi;  // 0: none named
  };
  // The expected dpi follows each format's unit. PNG pHYs stores whole pixels per metre, and 5906
  // × 0.0254 ≈ 150.01. The progressive JPEG stores dots per cm, so 118 × 2.54 = 299.72. The BMP
  // stores 3780 pixels per metre, which gives about 96.01.
  const Case cases[] = {
      {"png", test::MakePng(3, 2), itPNG, 3, 2, 0},
      {"png with pHYs", test::MakePng(30, 20, 150), itPNG, 30, 20, 5906 * 0.0254},  // 150 dpi in whole pixels per metre
      {"baseline jpeg, dpi", Fixture("photo.jpg"), itJPEG, 48, 32, 72},
      {"progressive jpeg, dots per cm", Fixture("progressive.jpg"), itJPEG, 40, 20, 118 * 2.54},
      {"gif", std::string("GIF89a\x05\x00\x07\x00\x80\x00\x00", 13), itGIF, 5, 7, 0},
      {"bmp", test::MakeBmp(4, 3, 3780), itBMP, 4, 3, 3780 * 0.0254},
      {"bmp top-down", TopDownBmp(), itBMP, 4, 3, 0},
      {"bmp core header", std::string("BM\0\0\0\0\0\0\0\0\x1A\0\0\0\x0C\0\0\0\x09\0\x02\0\x01\0\x18\0", 26), itBMP, 9, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TsImageInfo info;
    // ASSERT ends the whole test on a failed read, because the field checks after it would be
    // meaningless.
    ASSERT_TRUE(ReadImageInfo(c.Data, info));
    EXPECT_EQ(info.Type, c.Type);
    EXPECT_EQ(info.Width, c.Width);
    EXPECT_EQ(info.Height, c.Height);
    // A tolerance is used because conversions from per-metre or per-cm units do not land on whole
    // dpi values.
    EXPECT_NEAR(info.DpiX, c.Dpi, 0.01);
    EXPECT_NEAR(info.DpiY, c.Dpi, 0.01);
  }
}

TEST(ImageHeaders, RefuseWhatIsNoCompleteImageHeader) {
  std::string png = test::MakePng(3, 2);
  std::string zeroWidth = png;
  // Bytes 16 to 19 of a PNG are the IHDR width, after the 8-byte signature and the chunk's length
  // and type. Zeroing them gives width 0, which must be refused.
  zeroWidth[16] = zeroWidth[17] = zeroWidth[18] = zeroWidth[19] = '\0';
  std::string jpeg = Fixture("photo.jpg");
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "id,name\n1,x\n"},
      {"png signature only", png.substr(0, 8)},
      {"png cut inside IHDR", png.substr(0, 20)},
      {"png of width 0", zeroWidth},
      {"jpeg start only", jpeg.substr(0, 2)},
      {"jpeg cut before its frame", jpeg.substr(0, 30)},
      {"jpeg scan before any frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6)},
      {"jpeg segment longer than the data", std::string("\xFF\xD8\xFF\xE0\xFF\xFF\x00", 7)},
      {"gif cut", "GIF89a\x05"},
      {"bmp of width 0", test::MakeBmp(0, 3)},
      {"bmp cut", test::MakeBmp(4, 3).substr(0, 30)},
  };
  for (const auto& [name, data] : cases) {
    TsImageInfo info;
    EXPECT_FALSE(ReadImageInfo(data, info)) << name;
    // A failed read must leave the type as itUnknown, not a partly filled header.
    EXPECT_EQ(info.Type, itUnknown) << name;
  }
}

}  // namespace
}  // namespace quarlen
