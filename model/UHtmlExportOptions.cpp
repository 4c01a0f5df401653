// HTML export options.
#include "model/UHtmlExportOptions.h"

#include "writers/UHtmlWriter.h"

namespace quarlen {

// There are no settings to compare, so once the other passes CheckedCast as HTML options the
// result is true.
bool THtmlExportOptions::IsSame(const TDataConvertModel& other) const {
  CheckedCast<THtmlExportOptions>(other);
  return true;
}

void THtmlExportOptions::CreateDataWriter() { DataWriter = std::make_unique<THtmlWriter>(); }

// Runs after CreateDataWriter. The writer's only setting is the table structure, passed as a raw
// pointer that TableStruct still owns.
void THtmlExportOptions::ConfigDataWriter() { FileWriter().SetTableStruct(TableStruct.get()); }

}  // namespace quarlen
