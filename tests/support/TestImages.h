// Small real images made in the tests: a PNG (zlib), a BMP; the JPEG fixtures are files
// (tests/data/images, scripts/make-image-fixtures.py).
#pragma once

#include <cstdint>
#include <string>

namespace quarlen::test {

// An RGB PNG of one colour; a pHYs chunk with the resolution when dpi > 0.
std::string MakePng(uint32_t width, uint32_t height, double dpi = 0);
// A 24-bit BMP of one colour with pixelsPerMetre in its header (0: none named).
std::string MakeBmp(uint32_t width, uint32_t height, uint32_t pixelsPerMetre = 0);

}  // namespace quarlen::test
