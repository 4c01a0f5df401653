// Tests on one column of the sample rows a source read for its preview (up to 10 rows): does
// it hold numbers, 32-bit or 64-bit integers, floating-point numbers, or a value longer than
// 255 characters. The table structure derives the column's field type from them.
//
// With no rows, or a first row without the column, the answer is false. Empty values and
// "N/A" (any letter case) are skipped by the number tests, and a column whose values are all
// skipped is not a number column. A later row shorter than the first raises the list-index error.
#pragma once

#include <string_view>
#include <vector>

#include "app/UStringList.h"

namespace quarlen {

// A decimal number with "." as separator and an optional exponent; blanks around allowed.
// Texts of 256 characters or more are false.
bool IsFloatText(std::string_view text);

bool IsNumericColumn(const std::vector<TStringList>& rows, int column);   // every value IsFloatText
// Every value is a 32-bit (64-bit) integer written exactly as its decimal text: 007, +5 and " 5" fail.
bool IsIntegerColumn(const std::vector<TStringList>& rows, int column);
bool IsLargeIntColumn(const std::vector<TStringList>& rows, int column);
// Every value is a floating-point number or a 64-bit integer.
bool IsFloatColumn(const std::vector<TStringList>& rows, int column);
// Any value (empty and "N/A" included) longer than 255 characters.
bool HasLongValue(const std::vector<TStringList>& rows, int column);

}  // namespace quarlen
