// Small routines on string lists and the unique-name builder of the SQL table creator.
#pragma once

#include <string>
#include <string_view>

#include "app/UStringList.h"

namespace quarlen {

// The next candidate for a name that must be unique within `maxLength` characters with a
// counter of `counterWidth` characters ("_" and the digits): ID -> ID_001, and a name that
// already ends in "_007" at that place -> "_008" (with 30 and 4).
std::string NextUniqueName(std::string_view name, int maxLength, int counterWidth);

bool HasEmptyString(const TStringList& list);
// Every entry of `list` is found by `other.IndexOf`; true for an empty list.
bool ContainsAllStrings(const TStringList& list, const TStringList& other);
// Deletes trailing entries that are empty after trimming.
void DeleteTrailingEmptyLines(TStringList& list);
// Clears `target`, then adds each entry of `source` lower-cased.
void LowerCaseStrings(const TStringList& source, TStringList& target);
void AddIfAbsent(std::string_view text, TStringList& list);

}  // namespace quarlen
