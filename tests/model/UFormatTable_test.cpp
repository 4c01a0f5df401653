// The format table: exact look-ups by type and folder type, and rows that give every reader
// of the table what it needs.
#include "model/UFormatTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "support/TestSupport.h"
#include "text/UStrUtils.h"

namespace quarlen {
namespace {

TEST(FormatTable, LookUpsAreExactAndKeepToTheirSide) {
  using Find = std::function<const TFormat*(std::string_view)>;
  const Find source = TFormatTable::FindSource, target = TFormatTable::FindTarget;
  const Find sourceSet = TFormatTable::FindSourceSet, targetSet = TFormatTable::FindTargetSet;
  const Find delimited = TFormatTable::FindDelimitedText;
  struct {
    const Find& find;
    const char* text;
    const char* type;  // nullptr: no row
  } cases[] = {
      {source, "Csv", "Csv"},         {source, "csv", nullptr},          {source, "CsvSet", nullptr},
      {source, "Html", nullptr},      {source, "", nullptr},             {target, "Html", "Html"},
      {target, "Rdf", nullptr},       {target, "Ini", nullptr},          {sourceSet, "RdfSet", "Rdf"},
      {sourceSet, "Rdf", nullptr},    {sourceSet, "RdfSetSet", nullptr}, {sourceSet, "Set", nullptr},
      {sourceSet, "rdfSet", nullptr}, {sourceSet, "HtmlSet", nullptr},   {targetSet, "SqlSet", "Sql"},
      {targetSet, "IniSet", nullptr}, {delimited, "Tsv", "Tsv"},         {delimited, "Excel", nullptr},
  };
  for (const auto& c : cases) {
    const TFormat* found = c.find(c.text);
    EXPECT_EQ(found ? found->Type : "(none)", std::string(c.type ? c.type : "(none)")) << c.text;
  }
  EXPECT_EQ(test::ErrorOf([] { TFormatTable::Get("Parquet"); }),
            "Programming error: the format table has no row for \"Parquet\".");
}

// What a new row must fill in for the factory, the type dialog and the pages to serve it.
TEST(FormatTable, EveryRowIsWhole) {
  std::set<std::string> types, shown;
  for (const TFormat& f : TFormatTable::Rows()) {
    SCOPED_TRACE(f.Type);
    EXPECT_TRUE(types.insert(f.Type).second) << "type named twice";
    EXPECT_TRUE(shown.insert(f.Shown).second) << "shown name used twice";
    // "Set" in a type name would make its single form read as a folder.
    EXPECT_FALSE(IsSetType(f.Type));
    EXPECT_TRUE(f.IsSource() || f.IsTarget());
    EXPECT_NE(std::string(f.Ext), "");
    if (f.IsSource()) {
      EXPECT_NE(std::string(f.OpenPage), "");
      EXPECT_NE(std::string(f.OpenFilter), "");
      EXPECT_NE(std::string(f.FolderMasks), "");
    }
    if (f.IsTarget()) {
      EXPECT_NE(std::string(f.SavePage), "");
      EXPECT_NE(std::string(f.SaveSetPage), "");
      EXPECT_NE(std::string(f.SaveFilter), "");
    }
  }
}

}  // namespace
}  // namespace quarlen
