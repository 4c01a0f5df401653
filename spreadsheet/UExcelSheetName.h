// The characters Excel takes in a sheet name, for the writer and for the options that name the
// sheet of each item before any writer exists.
#pragma once

#include <string>
#include <string_view>

namespace quarlen {

// True when Excel accepts the name for a sheet: not empty, none of []:*?/\ nor control
// characters, no apostrophe at either end.
bool IsValidExcelSheetName(std::string_view name);
// The name with every character Excel refuses replaced by "_" ("Sheet" for an empty name).
std::string MakeExcelSheetName(std::string_view name);

}  // namespace quarlen
