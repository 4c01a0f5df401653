// What the JSON and XML readers name in a run's log, once per file, when they leave values
// out: records holding names that are not among the columns, or two names of one column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Records in which two or more names gave one column, so that the last value took the place
// of the ones before: how many records, and the first record with the names of its column.
class TSharedColumnKeys {
 public:
  void Clear() { *this = TSharedColumnKeys(); }
  // A record is counted once, however many columns it fills twice. `earlier` is the name the
  // record gave the column before, `later` the one whose value now stands; a further name of
  // the first record's column joins them.
  void Note(int64_t record, std::string_view column, std::string_view earlier, std::string_view later);
  int64_t Records() const { return FRecords; }
  // "<file>: <n> record(s) hold keys that share one column, first record <r> with "<a>", "<b>"
  // and "<c>" in the column "<column>": the value of "<c>" is kept and the values of "<a>" and
  // "<b>" are left out, since keys that differ only in letter case name one column" (one
  // earlier name: "the value of ... is left out"; equal names: "since a key holding "/" names
  // the column of a nested key")
  std::string Text(const std::string& fileName) const;

 private:
  int64_t FRecords = 0;
  int64_t FFirstRecord = 0;
  int64_t FLastRecord = 0;
  std::string FColumn;
  std::vector<std::string> FKeys;  // of the first record, in order; the last one's value stands
};

}  // namespace quarlen
