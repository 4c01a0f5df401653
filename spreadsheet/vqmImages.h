// Images a workbook embeds (the media behind its sheets' drawings and header/footer images):
// the image types a package can carry, told apart by their first bytes, with the pixel size and
// resolution their headers give, and where an image anchored on a sheet lies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/UStreams.h"

namespace quarlen {

enum TsImageType : int32_t { itUnknown = -1, itPNG, itJPEG, itGIF, itBMP };

// What an image's header tells; a resolution of 0 where the file names none.
struct TsImageInfo {
  TsImageType Type = itUnknown;
  uint32_t Width = 0, Height = 0;  // pixels
  double DpiX = 0, DpiY = 0;
};

// False (and Type itUnknown) for data that does not start with a complete header of a known
// type with a non-zero size.
bool ReadImageInfo(std::string_view data, TsImageInfo& info);

// The extension a package gives the type's media, without its dot ("png", "jpeg", "gif",
// "bmp"); image/ and the extension is also the type's MIME type. Empty for itUnknown.
std::string GetImageTypeExt(TsImageType type);

// Image data held by the workbook; sheets and page layouts refer to it by its index.
struct TsEmbeddedObj {
  std::string FileName;  // where the image came from; its name describes the image in a file
  TsImageType ImageType = itUnknown;
  double ImageWidth = 0, ImageHeight = 0;  // millimetres at the image's own resolution (96 dpi if none)
  TMemoryStream Stream;                    // the image file's bytes
};

// Where an image lies on its sheet, in millimetres: its first and last cell with the offsets
// into them, and its position from the sheet's top-left corner with its size.
struct TsImageExtent {
  uint32_t Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
  double RowOffs1 = 0, ColOffs1 = 0, RowOffs2 = 0, ColOffs2 = 0;
  double X = 0, Y = 0, Width = 0, Height = 0;
};

}  // namespace quarlen
