// Warnings of the structured-source readers.
#include "readers/UReaderNotes.h"

#include "app/URtl.h"

namespace quarlen {

void TLateNames::Note(int64_t record, std::string_view name) {
  if (FRecords > 0 && FLastRecord == record) return;
  FLastRecord = record;
  if (FRecords++ > 0) return;
  FFirstRecord = record;
  FFirstName.assign(name);
}

std::string TLateNames::Text(const std::string& fileName, std::string_view what, std::string_view nameKind,
                             int scanned, std::string_view scannedKind, std::string_view advice) const {
  return fileName + ": " + IntToStr(FRecords) + " record(s) hold " + std::string(what) +
         " that are not columns, first record " + IntToStr(FFirstRecord) + " with " + std::string(nameKind) + " \"" +
         FFirstName + "\"; their values are left out, since the columns come from the first " + IntToStr(scanned) +
         " " + std::string(scannedKind) + ": put " + std::string(advice) + " among them";
}

}  // namespace quarlen
