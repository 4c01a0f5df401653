// List routines and the unique-name builder.
#include "text/UDataStructUtil.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/URtl.h"
#include "text/UStrUtils.h"

namespace quarlen {

// The head keeps maxLength - counterWidth characters (at least 0), and a counter is taken over
// only from what follows the head. With 30 and 4, a 30-character name ending in "_007" keeps its
// first 26 characters and gets counter 8, while any longer name without such a tail is cut to 26
// and gets "_001".
std::string NextUniqueName(std::string_view name, int maxLength, int counterWidth) {
  size_t headLength = static_cast<size_t>(std::max(0, maxLength - counterWidth));
  std::string_view head = name.substr(0, std::min(headLength, name.size()));
  int64_t counter = 1;
  if (name.size() > headLength) {
    std::string_view rest = name.substr(headLength);
    // Everything after the underscore must be digits, so "_00x" or "_" alone leaves the counter at
    // 1.
    std::string_view digits = rest.substr(1);
    // Only a plain digit run counts; 18 digits keep the increment inside 64 bits.
    bool isCounter = rest[0] == '_' && !digits.empty() && digits.size() <= 18 &&
                     std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // The digits were checked above, so the default 0 is not used here.
    if (isCounter) counter = StrToInt64Def(digits, 0) + 1;
  }
  return std::string(head) + "_" + PadLeft(std::to_string(counter), counterWidth - 1, '0');
}

bool HasEmptyString(const TStringList& list) {
  for (const auto& item : list)
    if (item.empty()) return true;
  return false;
}

bool ContainsAllStrings(const TStringList& list, const TStringList& other) {
  for (const auto& item : list)
    if (other.IndexOf(item) < 0) return false;
  return true;
}

void DeleteTrailingEmptyLines(TStringList& list) {
  while (!list.Empty() && Trim(list[list.Count() - 1]).empty()) list.Delete(list.Count() - 1);
}

void LowerCaseStrings(const TStringList& source, TStringList& target) {
  TStringList lowered;  // source and target may be the same list
  for (const auto& item : source) lowered.Add(LowerCase(item));
  target.Items() = std::move(lowered.Items());
}

void AddIfAbsent(std::string_view text, TStringList& list) {
  if (list.IndexOf(text) < 0) list.Add(std::string(text));
}

}  // namespace quarlen
