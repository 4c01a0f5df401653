// JSON export options: session keys with their defaults, the comparison, and the writer they
// configure.
#include "model/UJsonExportOptions.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "writers/UJsonWriter.h"

namespace quarlen {
namespace {

// A fixture that supplies only the home folder and its File helper.
class JsonExportOptionsTest : public test::HomeTest {};

// The values set before loading do not survive. An empty "[Convert]" section resets JsonFormat to
// "Array With Name" and ArrayName to an empty string.
TEST_F(JsonExportOptionsTest, KeysDefaultsAndWriter) {
  test::WriteFile(File("s.qsn"), "[Convert]\r\n");
  auto options = NewModel<TJsonExportOptions>();
  options->JsonFormat = "JSON Lines";
  options->ArrayName = "x";
  options->LoadFromFile(File("s.qsn"), "Convert");
  EXPECT_EQ(options->JsonFormat, "Array With Name");
  EXPECT_EQ(options->ArrayName, "");

  // SetTableName stores "orders" as ArrayName, so the saved file holds exactly these two keys in
  // this order.
  options->JsonFormat = "Unknown Layout";  // stored as it is
  options->SetTableName("orders");
  options->SaveToFile(File("s.qsn"), "Convert");
  EXPECT_EQ(test::ReadFile(File("s.qsn")), "[Convert]\r\nJsonFormat=Unknown Layout\r\nArrayName=orders\r\n");
  auto loaded = NewModel<TJsonExportOptions>();
  loaded->LoadFromFile(File("s.qsn"), "Convert");
  EXPECT_EQ(loaded->JsonFormat + "|" + loaded->ArrayName, "Unknown Layout|orders");

  loaded->ArrayName = "other";
  // IsSame ignores ArrayName, so only a change of JsonFormat makes the models differ. Assign
  // copies both fields.
  EXPECT_TRUE(loaded->IsSame(*options));  // only the layout counts
  loaded->JsonFormat = "One By One";
  EXPECT_FALSE(loaded->IsSame(*options));
  loaded->Assign(*options);
  EXPECT_EQ(loaded->JsonFormat + "|" + loaded->ArrayName, "Unknown Layout|orders");

  // ConfigDataWriter passes the format and the array name to the writer made by CreateDataWriter,
  // so the writer must be created first.
  loaded->CreateDataWriter();
  loaded->ConfigDataWriter();
  TJsonWriter& writer = *loaded->JsonWriter();
  EXPECT_EQ(writer.GetJsonFormat() + "|" + writer.GetArrayName(), "Unknown Layout|orders");
  EXPECT_EQ(loaded->GetNTo1AdjustType(), "NTO1_ADJUST_TYPE_RESET");
  EXPECT_EQ(loaded->GetDefaultFileExt(), "json");
}

}  // namespace
}  // namespace quarlen
