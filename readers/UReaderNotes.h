// Warnings the JSON and XML readers leave in a run's log, once per file: where they read a
// file otherwise than it is written, or leave part of it out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarlen {

// A warning on "Global" and in the run's log ("cmdline").
void NoteInRunLog(const std::string& text);

// "<file>: reading it as <encoding> replaced <count> byte(s) that are not valid in that
// encoding by U+FFFD, first on line <line>; <advice>"
std::string ReplacedBytesNote(const std::string& fileName, const std::string& encodingName, int64_t count,
                              int64_t firstLine, std::string_view advice);

// Records holding names that are no columns, since the columns come from the first records
// only: how many records, and the first record and name.
class TLateNames {
 public:
  void Clear() { *this = TLateNames(); }
  // A record is counted once, however many such names it holds.
  void Note(int64_t record, std::string_view name);
  int64_t Records() const { return FRecords; }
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
