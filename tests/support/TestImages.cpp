// The images of TestImages.h, byte by byte as their formats lay them out.
#include "support/TestImages.h"

#include <zlib.h>

#include <cmath>
#include <vector>

namespace quarlen::test {

namespace {

// Appends v as four bytes, most significant first, which is how PNG stores its integers.
void Be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Appends the low `bytes` bytes of v, least significant first, as BMP headers store them: Le(out,
// 54, 2) adds 0x36 then 0x00.
void Le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One PNG chunk: the data length, then the four-byte type and the data, then the CRC-32 computed
// over type and data but not over the length.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Be32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  Be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string MakePng(uint32_t width, uint32_t height, double dpi) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  Be32(header, width);
  Be32(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(png, "IHDR", header);
  if (dpi > 0) {
    std::string phys;
    // pHYs counts pixels per metre: 96 dpi gives 96 / 0.0254 = 3779.5, rounded to 3780, the same
    // for both axes; the trailing unit byte 1 means metres.
    uint32_t perMetre = static_cast<uint32_t>(std::lround(dpi / 0.0254));
    Be32(phys, perMetre);
    Be32(phys, perMetre);
    phys += '\x01';
    Chunk(png, "pHYs", phys);
  }
  std::string raw;
  // Each scanline begins with its filter byte, followed by three bytes per pixel, every pixel the
  // same colour; zlib then packs all scanlines into a single IDAT.
  for (uint32_t y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    for (uint32_t x = 0; x < width; ++x) raw += std::string("\x20\x80\xC0", 3);
  }
  // compress lowers `size` from this upper bound to the packed length, which is then the length of
  // the IDAT data.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<Bytef> packed(size);
  compress(packed.data(), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  Chunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), size));
  Chunk(png, "IEND", "");
  return png;
}

std::string MakeBmp(uint32_t width, uint32_t height, uint32_t pixelsPerMetre) {
  // BMP rows are padded to a multiple of four bytes: width 5 gives 15 bytes of pixels, rounded up
  // to 16.
  uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
  std::string bmp = "BM";
  // File size: the 14-byte file header plus the 40-byte info header (54, which is also the pixel
  // data offset written two fields later) plus the padded rows.
  Le(bmp, 54 + rowBytes * height, 4);
  Le(bmp, 0, 4);
  Le(bmp, 54, 4);
  Le(bmp, 40, 4);  // BITMAPINFOHEADER
  Le(bmp, width, 4);
  Le(bmp, height, 4);
  Le(bmp, 1, 2);   // planes
  Le(bmp, 24, 2);  // bits per pixel
  Le(bmp, 0, 4);   // no compression
  Le(bmp, rowBytes * height, 4);
  Le(bmp, pixelsPerMetre, 4);
  Le(bmp, pixelsPerMetre, 4);
  Le(bmp, 0, 4);
  Le(bmp, 0, 4);
  for (uint32_t y = 0; y < height; ++y) {
    // The same three colour bytes as MakePng uses, here in BMP's blue, green, red order.
    for (uint32_t x = 0; x < width; ++x) bmp += std::string("\xC0\x80\x20", 3);
    bmp.append(rowBytes - width * 3, '\0');
  }
  return bmp;
}

}  // namespace quarlen::test
