// What the JSON and XML readers name in a run's log, once per file, when they leave values
// out: records holding names that are not among the columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarlen {

// Records holding names that are no columns, since the columns come from the first records
// only: how many records, and the first record and name.
class TLateNames {
 public:
  void Clear() { *this = TLateNames(); }
  // A record is counted once, however many such names it holds.
  void Note(int64_t record, std::string_view name);
  int64_t Records() const { return FRecords; }
  int64_t FirstRecord() const { return FFirstRecord; }
  const std::string& FirstName() const { return FFirstName; }
  // "<file>: <n> record(s) hold <what> that are not columns, first record <r> with <nameKind>
  // "<name>"; their values are left out, since the columns come from the first <scanned>
  // <scannedKind>: put <advice> among them"
  std::string Text(const std::string& fileName, std::string_view what, std::string_view nameKind, int scanned,
                   std::string_view scannedKind, std::string_view advice) const;

 private:
  int64_t FRecords = 0;
  int64_t FFirstRecord = 0;
  int64_t FLastRecord = 0;
  std::string FFirstName;
};

}  // namespace quarlen
