// String routines used all over the program: splitting, quoting, searching, padding,
// regular expressions on a shared cache of compiled expressions, the elapsed/remaining time
// texts, date macros in file names and the names of convert types that denote sets.
// Lengths and counts are bytes of the UTF-8 text; returned positions are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/URtl.h"
#include "app/UStringList.h"

namespace quarlen {

// Clears `list`, trims `text`, then adds every part between delimiters (parts not trimmed).
// An empty text gives one empty item; "a,b," gives "a", "b" and "".
void SplitString(std::string_view text, std::string_view delimiter, TStringList& list);
// Undoes quoting by `quote` (doubled quotes inside stand for one) and drops a lone quote at
// either end; "" and '' become the empty text.
std::string DequoteString(std::string_view value, char quote);
// Non-overlapping occurrences, searched left to right; 0 for an empty part.
int CountOccurrences(std::string_view part, std::string_view text);
// 1-based position of the last `c`; -1 when absent.
int LastCharPos(char c, std::string_view text);
bool StrContains(std::string_view text, std::string_view part);
std::string StrAfterLastChar(std::string_view text, char c);  // whole text when absent
std::string StrAfter(std::string_view text, std::string_view part);   // "" when absent
std::string StrBefore(std::string_view text, std::string_view part);  // "" when absent
std::string StrBetween(std::string_view text, std::string_view start, std::string_view end);
std::string PadLeft(std::string_view text, int width, char c);
// Every CR and every LF becomes one blank (CR LF gives two).
std::string ReplaceLineBreaks(std::string_view text);
std::string StrRight(std::string_view text, int count);
std::string StrDropRight(std::string_view text, int count);
std::string RemoveTrailingChar(std::string_view text, char c);

// Regular expressions. Each distinct expression is compiled once and kept in a per-thread
// cache; an expression that does not compile raises Exception. An empty text never matches.
bool RegexMatch(std::string_view text, std::string_view expression);
std::string RegexFirstMatch(std::string_view text, std::string_view expression);
// Clears the list, then adds every match from left to right.
void RegexAllMatches(std::string_view text, std::string_view expression, TStringList& list);
// Clears the list, then adds groups 1..n of the first match (nothing when there is none).
void RegexGroups(std::string_view text, std::string_view expression, TStringList& list);
bool IsEmail(std::string_view text);

// "hh:mm:ss" or "hh:mm:ss.zzz" of a duration in milliseconds; hours above 99 take more digits.
std::string FormatElapsedTime(double milliseconds, bool withMilliseconds);
// elapsed / (done / total) - elapsed, in the unit of `elapsed`; 0 when done or total is 0.
double EstimateRemainingTime(double elapsed, int32_t done, int32_t total);
// Replaces #yyyy#, #mm#, #dd#, #hh#, #mi#, #ss# (any letter case) by the current local time.
std::string ExpandDateMacros(std::string_view name);
std::string ExpandDateMacros(std::string_view name, const TLocalTime& now);

// Convert-type names: "TxtSet" is a set of "Txt" items.
bool IsSetType(std::string_view typeName);
std::string RemoveSetSuffix(std::string_view typeName);
std::string GetSetItemNoun(std::string_view typeName);  // "tables", "collections" or "files"
bool IsFileSetType(std::string_view typeName);

}  // namespace quarlen
