/*
 * Tests the helpers around filter readers: finding the origin reader under stacked decorators, the
 * layered debug text, the choice of a field separator, and toggling the ^ suffix on column names.
 */
#include "engine/UFilterDataReader.h"

#include <gtest/gtest.h>

#include "engine/UPartColumnDataReader.h"
#include "engine/UPartRowDataReader.h"
#include "support/FakeReader.h"

namespace quarlen {
namespace {

using test::TFakeReader;

TEST(FilterDataReader, OriginReaderBehindAnyNumberOfDecorators) {
  TFakeReader file({"a"}, {{"1"}});
  TStringList indexes{"0"};
  TPartRowDataReader rows(&file, 1, 10);
  TPartColumnDataReader columns(&rows, &indexes);
  // Both the free function and the member reach the file reader through two decorator layers, and
  // a plain reader is its own origin.
  EXPECT_EQ(GetOriginDataReader(&columns), &file);
  EXPECT_EQ(columns.GetOriginReader(), &file);
  EXPECT_EQ(GetOriginDataReader(&file), &file);
}

TEST(FilterDataReader, DebugDescriptionNamesEveryLayer) {
  TFakeReader file({"a"}, {});
  file.SetFakeFileName("/in/a.csv");
  TPartRowDataReader rows(&file, 1, 10);
  EXPECT_EQ(rows.GetDebugDescription(),
            "FilterDataReader class TPartRowDataReader\r\n DataReader class TFakeReader\r\n Desc: From File: /in/a.csv");
}

TEST(FilterDataReader, ChooseFieldsSeparator) {
  struct Case { const char* wanted; const char* text; const char* expected; };
  // The wanted separator stays when the text contains it, even beside a comma. Otherwise a
  // separator found in the text wins, such as # before * in a#b*c, or ; when | was wanted. Empty
  // text or text with no separator keeps the wanted one.
  const Case cases[] = {
      {";", "a;b,c", ";"}, {";", "a,b", ","}, {";", "a#b*c", "#"}, {";", "a*b", "*"},
      {";", "ab", ";"},    {"|", "a;b", ";"}, {";", "", ";"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseFieldsSeparator(c.wanted, c.text), c.expected) << c.text;
}

TEST(FilterDataReader, ToggleColumnNameSuffix) {
  // The name gets ^1 when it has no caret. Otherwise everything from the first caret is cut, so
  // a^b^c becomes a.
  EXPECT_EQ(ToggleColumnNameSuffix("Price"), "Price^1");
  EXPECT_EQ(ToggleColumnNameSuffix("Price^1"), "Price");
  EXPECT_EQ(ToggleColumnNameSuffix("a^b^c"), "a");
  EXPECT_EQ(ToggleColumnNameSuffix(""), "^1");
}

}  // namespace
}  // namespace quarlen
