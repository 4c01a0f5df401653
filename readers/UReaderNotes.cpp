// Warnings of the structured-source readers.
#include "readers/UReaderNotes.h"

#include "app/URtl.h"

namespace quarlen {

// A record counts once as long as its notes come one after another. For example, notes for records
// 4, 4 and 9 give two records, with record 4 as the first.
void TLateNames::Note(int64_t record, std::string_view name) {
  if (FRecords > 0 && FLastRecord == record) return;
  FLastRecord = record;
  // The count rises before the test, so only the very first note reaches the lines that store the
  // record and its name.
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

// Counting works as in TLateNames::Note; only the first counted record keeps its column and names.
void TSharedColumnKeys::Note(int64_t record, std::string_view column, std::string_view earlier,
                             std::string_view later) {
  if (FRecords > 0 && FLastRecord == record) {
    // A third key of the first record's column: it names every key that shares it.
    if (FFirstRecord == record && column == FColumn) FKeys.emplace_back(later);
    return;
  }
  FLastRecord = record;
  if (FRecords++ > 0) return;
  FFirstRecord = record;
  FColumn.assign(column);
  FKeys = {std::string(earlier), std::string(later)};
}

namespace {

// "a", "b" and "c", each in double quotes.
std::string QuotedList(const std::vector<std::string>& names, size_t count) {
  // Names the first `count` entries: 0 gives "", 1 gives "a", 2 gives "a" and "b", 3 gives "a",
  // "b" and "c".
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " and " : ", ";
    text += "\"" + names[i] + "\"";
  }
  return text;
}

}  // namespace

std::string TSharedColumnKeys::Text(const std::string& fileName) const {
  // Equal names come from a key holding "/" beside a nested key; others differ in letter case.
  bool equal = false, differing = false;
  // Each pair of keys is compared once, so a list holding both an equal pair and a differing pair
  // sets both flags and names both causes.
  for (size_t i = 0; i < FKeys.size(); ++i)
    for (size_t j = i + 1; j < FKeys.size(); ++j) (FKeys[i] == FKeys[j] ? equal : differing) = true;
  std::string why;
  if (differing) why = "keys that differ only in letter case name one column";
  if (equal) why += std::string(differing ? ", and " : "") + "a key holding \"/\" names the column of a nested key";
  // Every key but the last lost its value: three keys give left = 2, and the text switches to
  // "values of ... are".
  const size_t left = FKeys.empty() ? 0 : FKeys.size() - 1;
  return fileName + ": " + IntToStr(FRecords) + " record(s) hold keys that share one column, first record " +
         IntToStr(FFirstRecord) + " with " + QuotedList(FKeys, FKeys.size()) + " in the column \"" + FColumn +
         "\": the value of \"" + (FKeys.empty() ? std::string() : FKeys.back()) + "\" is kept and the " +
         (left == 1 ? "value of " : "values of ") + QuotedList(FKeys, left) + (left == 1 ? " is" : " are") +
         " left out, since " + why;
}

}  // namespace quarlen
