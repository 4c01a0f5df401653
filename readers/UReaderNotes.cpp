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

void TSharedColumnKeys::Note(int64_t record, std::string_view column, std::string_view earlier,
                             std::string_view later) {
  if (FRecords > 0 && FLastRecord == record) return;
  FLastRecord = record;
  if (FRecords++ > 0) return;
  FFirstRecord = record;
  FColumn.assign(column);
  FEarlier.assign(earlier);
  FLater.assign(later);
}

std::string TSharedColumnKeys::Text(const std::string& fileName) const {
  const std::string why = FEarlier == FLater ? "a key holding \"/\" names the column of a nested key"
                                             : "keys that differ only in letter case name one column";
  return fileName + ": " + IntToStr(FRecords) + " record(s) hold keys that share one column, first record " +
         IntToStr(FFirstRecord) + " with \"" + FEarlier + "\" and \"" + FLater + "\" in the column \"" + FColumn +
         "\": the value of \"" + FLater + "\" is kept and the value of \"" + FEarlier + "\" is left out, since " + why;
}

}  // namespace quarlen
