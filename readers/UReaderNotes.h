// What the JSON and XML readers name in a run's log, once per file, when they leave values
// out: records holding names that are not among the columns, or two names of one column.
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

// Records in which two names gave one column, so that the later value took the earlier one's
// place: how many records, and the first record with its names.
class TSharedColumnKeys {
 public:
  void Clear() { *this = TSharedColumnKeys(); }
  // A record is counted once, however many columns it fills twice.
  void Note(int64_t record, std::string_view column, std::string_view earlier, std::string_view later);
  int64_t Records() const { return FRecords; }
  // "<file>: <n> record(s) hold keys that share one column, first record <r> with "<earlier>"
  // and "<later>" in the column "<column>": the value of "<later>" is kept and the value of
  // "<earlier>" is left out, since keys that differ only in letter case name one column" (or,
  // for two equal names, "since a key holding "/" names the column of a nested key")
  std::string Text(const std::string& fileName) const;

 private:
  int64_t FRecords = 0;
  int64_t FFirstRecord = 0;
  int64_t FLastRecord = 0;
  std::string FColumn, FEarlier, FLater;
};

}  // namespace quarlen
