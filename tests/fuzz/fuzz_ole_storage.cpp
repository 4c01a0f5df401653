// Compound documents over any bytes: opening, the detection look-ups, listing the root and
// reading "Workbook" and "Book" end in a result or one of our exceptions, and a stream read
// out is never longer than the input. The input itself, stored as a stream of a new document,
// reads back unchanged.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "spreadsheet/biff/olestorage.h"
#include "spreadsheet/biff/uvirtuallayer_ole.h"

using namespace quarlen;

namespace {

TMemoryStream MemoryOf(const uint8_t* data, size_t size) {
  TMemoryStream m;
  if (size) m.WriteBuffer(data, size);
  m.SetPosition(0);
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Guarded([&] {
    TMemoryStream source = MemoryOf(data, size);
    TVirtualLayer_OLE layer(source);
    if (!layer.Initialize()) return;
    layer.FileExists("/Workbook");
    layer.FileExists("/Book");
    auto list = layer.FindList("/", "*");
    for (int i = 0; i < list->Count(); ++i)
      if (!(*list)[i].IsFolder) layer.FileExists("/" + (*list)[i].Name);
  });
  for (const char* name : {"Workbook", "Book"}) {
    fuzz::Guarded([&] {
      TMemoryStream source = MemoryOf(data, size), out;
      TOLEStorage().ReadOLEStream(source, name, out);
      FUZZ_CHECK(static_cast<size_t>(out.Size()) <= size, "stream longer than the input");
    });
  }

  TMemoryStream content = MemoryOf(data, size), container, back;
  TOLEStorage().WriteOLEStream(container, content, "Workbook");
  TOLEStorage().ReadOLEStream(container, "Workbook", back);
  FUZZ_CHECK(back.ToString() == content.ToString(), "stream changed by a round trip");
  return 0;
}
