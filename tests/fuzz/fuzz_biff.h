// The body of the BIFF reader targets (fuzz_biff8, fuzz_biff5, fuzz_biff2): any bytes as the
// record stream of one reader and, for one input in eight, as the stream of a compound
// document read through format detection. Only our exceptions escape; every text that enters
// the workbook (cells, sheet names, comments, hyperlinks) is valid UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app/UStreams.h"
#include "spreadsheet/biff/olestorage.h"
#include "spreadsheet/tarrowind.h"
#include "text/UEncoding.h"

namespace quarlen::fuzz {

inline void CheckWorkbookText(const TsWorkbook& wb) {
  for (int i = 0; i < wb.GetWorksheetCount(); ++i) {
    const TsWorksheet* sheet = wb.GetWorksheetByIndex(i);
    FUZZ_CHECK(IsValidUtf8(sheet->GetName()), "sheet name");
    for (const TCell& c : sheet->Cells.Items()) FUZZ_CHECK(IsValidUtf8(c.TextValue), "cell text");
    for (const TsComment& c : sheet->Comments.Items()) FUZZ_CHECK(IsValidUtf8(c.Text), "comment");
    for (const TsHyperlink& h : sheet->Hyperlinks.Items())
      FUZZ_CHECK(IsValidUtf8(h.Target) && IsValidUtf8(h.Tooltip), "hyperlink");
  }
}

// `read` reads a memory stream holding the bytes into a workbook; `streamName` names the
// compound-document stream of the format ("" for BIFF2, whose files are plain streams).
template <class Read>
void FuzzBiff(const uint8_t* data, size_t size, Read read, const char* streamName) {
  Guarded([&] {
    TsWorkbook wb;
    TMemoryStream m;
    if (size) m.WriteBuffer(data, size);
    m.SetPosition(0);
    try {
      read(wb, m);
    } catch (...) {
      CheckWorkbookText(wb);
      throw;
    }
    CheckWorkbookText(wb);
  });
  if (size == 0 || (data[0] & 7) != 0) return;
  static const std::string file = ScratchFileName(".xls");
  Guarded([&] {
    TMemoryStream content;
    content.WriteBuffer(data, size);
    content.SetPosition(0);
    if (*streamName) {
      TMemoryStream container;
      TOLEStorage().WriteOLEStream(container, content, streamName);
      WriteScratchFile(file, container.Memory(), static_cast<size_t>(container.Size()));
    } else {
      WriteScratchFile(file, data, size);
    }
    TsWorkbook wb;
    try {
      wb.ReadFromFile(file);
    } catch (...) {
      CheckWorkbookText(wb);
      throw;
    }
    CheckWorkbookText(wb);
  });
  ResetProcessState();
}

}  // namespace quarlen::fuzz
