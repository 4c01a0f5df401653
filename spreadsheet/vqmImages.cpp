// Image headers: the type from the signature, the pixel size and the resolution from the few
// header fields each format keeps them in. Every read is bounds-checked: the data comes from
// outside.
#include "spreadsheet/vqmImages.h"

#include <cstring>

namespace quarlen {

namespace {

uint32_t Be16(std::string_view d, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 8) | static_cast<unsigned char>(d[at + 1]);
}
uint32_t Be32(std::string_view d, size_t at) { return (Be16(d, at) << 16) | Be16(d, at + 2); }
uint32_t Le16(std::string_view d, size_t at) {
  return static_cast<unsigned char>(d[at]) | (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 8);
}
uint32_t Le32(std::string_view d, size_t at) { return Le16(d, at) | (Le16(d, at + 2) << 16); }

constexpr double kInchesPerMeter = 0.0254;

// Signature, IHDR first; a pHYs chunk (before the image data) gives pixels per metre.
bool ReadPng(std::string_view d, TsImageInfo& info) {
  if (d.size() < 24 || d.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || d.substr(12, 4) != "IHDR")
    return false;
  info.Width = Be32(d, 16);
  info.Height = Be32(d, 20);
  for (size_t at = 8; at + 12 <= d.size();) {
    uint32_t length = Be32(d, at);
    std::string_view type = d.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "pHYs" && length >= 9 && at + 8 + 9 <= d.size() && d[at + 16] == 1) {
      info.DpiX = Be32(d, at + 8) * kInchesPerMeter;
      info.DpiY = Be32(d, at + 12) * kInchesPerMeter;
    }
    if (length > d.size() - at - 12) break;
    at += 12 + static_cast<size_t>(length);
  }
  return true;
}

// Segments up to the frame header (SOFn); a JFIF APP0 segment gives the density.
bool ReadJpeg(std::string_view d, TsImageInfo& info) {
  if (d.size() < 4 || static_cast<unsigned char>(d[0]) != 0xFF || static_cast<unsigned char>(d[1]) != 0xD8)
    return false;
  size_t at = 2;
  while (at + 4 <= d.size()) {
    if (static_cast<unsigned char>(d[at]) != 0xFF) return false;
    unsigned char marker = static_cast<unsigned char>(d[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // end or scan data before any frame
    size_t length = Be16(d, at + 2);
    if (length < 2 || at + 2 + length > d.size()) return false;
    std::string_view body = d.substr(at + 4, length - 2);
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (body.size() < 5) return false;
      info.Height = Be16(body, 1);
      info.Width = Be16(body, 3);
      return true;
    }
    if (marker == 0xE0 && body.size() >= 12 && body.substr(0, 5) == std::string_view("JFIF\0", 5)) {
      unsigned char units = static_cast<unsigned char>(body[7]);
      double x = Be16(body, 8), y = Be16(body, 10);
      if (units == 1) info.DpiX = x, info.DpiY = y;
      else if (units == 2) info.DpiX = x * 2.54, info.DpiY = y * 2.54;
    }
    at += 2 + length;
  }
  return false;
}

bool ReadGif(std::string_view d, TsImageInfo& info) {
  if (d.size() < 10 || (d.substr(0, 6) != "GIF87a" && d.substr(0, 6) != "GIF89a")) return false;
  info.Width = Le16(d, 6);
  info.Height = Le16(d, 8);
  return true;
}

// The file header, then an OS/2 core header (12 bytes) or a Windows info header (40 or more).
bool ReadBmp(std::string_view d, TsImageInfo& info) {
  if (d.size() < 26 || d.substr(0, 2) != "BM") return false;
  uint32_t header = Le32(d, 14);
  if (header == 12) {
    info.Width = Le16(d, 18);
    info.Height = Le16(d, 20);
    return true;
  }
  if (header < 40 || d.size() < 46) return false;
  auto signedValue = [&](size_t at) { return static_cast<int32_t>(Le32(d, at)); };
  int32_t width = signedValue(18), height = signedValue(22);  // a negative height: rows top-down
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  info.Width = static_cast<uint32_t>(width);
  info.Height = static_cast<uint32_t>(height < 0 ? -height : height);
  if (signedValue(38) > 0 && signedValue(42) > 0) {
    info.DpiX = signedValue(38) * kInchesPerMeter;
    info.DpiY = signedValue(42) * kInchesPerMeter;
  }
  return true;
}

}  // namespace

bool ReadImageInfo(std::string_view data, TsImageInfo& info) {
  info = TsImageInfo();
  static bool (*const kReaders[])(std::string_view, TsImageInfo&) = {ReadPng, ReadJpeg, ReadGif, ReadBmp};
  for (int type = itPNG; type <= itBMP; ++type) {
    TsImageInfo found;
    if (kReaders[type](data, found) && found.Width > 0 && found.Height > 0) {
      found.Type = static_cast<TsImageType>(type);
      info = found;
      return true;
    }
  }
  return false;
}

std::string GetImageTypeExt(TsImageType type) {
  switch (type) {
    case itPNG: return "png";
    case itJPEG: return "jpeg";
    case itGIF: return "gif";
    case itBMP: return "bmp";
    default: return "";
  }
}

}  // namespace quarlen
