/*
 * Checks IsExcelFile: lowercase .xls, .xlsx, .xlsb and .xlsm names pass, while other letter cases
 * and look-alike names fail.
 */
#include "spreadsheet/UExcelFile.h"

#include <gtest/gtest.h>

namespace quarlen {
namespace {

TEST(ExcelFile, ExtensionDecidesWithLetterCase) {
  for (const char* name : {"a.xls", "/d/a.xlsx", "a.xlsb", "a.xlsm"}) EXPECT_TRUE(IsExcelFile(name)) << name;
  // An ".xls" in a directory name or followed by ".bak" does not count; only the name's final
  // extension decides.
  for (const char* name : {"a.XLS", "a.Xlsx", "a.csv", "a", "/d.xls/a", "a.xls.bak", "a.xl"})
    EXPECT_FALSE(IsExcelFile(name)) << name;
}

}  // namespace
}  // namespace quarlen
