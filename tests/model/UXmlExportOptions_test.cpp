// XML and HTML export options: session keys, names from a table name, and the writer they
// configure.
#include "model/UXmlExportOptions.h"

#include <gtest/gtest.h>

#include <string>

#include "model/UHtmlExportOptions.h"
#include "support/TestSupport.h"
#include "writers/UHtmlWriter.h"
#include "writers/UXmlWriter.h"

namespace quarlen {
namespace {

class XmlExportOptionsTest : public test::HomeTest {};

TEST_F(XmlExportOptionsTest, KeysRoundTripAndConfigureTheWriter) {
  // The section already holds a DestFile key, so the save has to keep that line and add the three
  // XML keys after it rather than rewrite the section.
  test::WriteFile(File("s.qsn"), "[Convert]\r\nDestFile=x.xml\r\n");
  auto options = NewModel<TXmlExportOptions>();
  options->LoadFromFile(File("s.qsn"), "Convert");
  // A section without any of the three keys loads each as an empty string, so the joined text is
  // only the two separators.
  EXPECT_EQ(options->RootName + "|" + options->RecordName + "|" + options->FieldNodeType, "||");

  options->RootName = "Orders";
  options->RecordName = "Order";
  options->FieldNodeType = "Attribute";
  options->SaveToFile(File("s.qsn"), "Convert");
  // The keys are written in the order RootName, RecordName, FieldNodeType, after the existing
  // DestFile, each line ending in CR LF.
  EXPECT_EQ(test::ReadFile(File("s.qsn")),
            "[Convert]\r\nDestFile=x.xml\r\nRootName=Orders\r\nRecordName=Order\r\nFieldNodeType=Attribute\r\n");
  auto loaded = NewModel<TXmlExportOptions>();
  loaded->LoadFromFile(File("s.qsn"), "Convert");
  EXPECT_TRUE(loaded->IsSame(*options));
  loaded->RecordName = "Line";
  EXPECT_FALSE(loaded->IsSame(*options));
  loaded->Assign(*options);
  EXPECT_TRUE(loaded->IsSame(*options));
  // IsSame does not return false for options of another class: comparing with HTML options throws
  // Exception.
  EXPECT_THROW(loaded->IsSame(*NewModel<THtmlExportOptions>()), Exception);

  // The column names are set before the writer is created and configured, and ConfigDataWriter is
  // expected to pass them on to the XML writer.
  loaded->TableStruct->ColumnNames = TStringList{"id"};
  loaded->CreateDataWriter();
  loaded->ConfigDataWriter();
  TXmlWriter& writer = *loaded->XmlWriter();
  EXPECT_EQ(writer.GetRootName() + "|" + writer.GetRecordName() + "|" + writer.GetFieldNodeType(),
            "Orders|Order|Attribute");
  EXPECT_EQ(writer.GetColumnNames().Text(), TStringList{"id"}.Text());
  // XML export resets on the N-to-1 adjust type, while HTML export maps it.
  EXPECT_EQ(loaded->GetNTo1AdjustType(), "NTO1_ADJUST_TYPE_RESET");
  EXPECT_EQ(loaded->GetDefaultFileExt(), "xml");
}

TEST_F(XmlExportOptionsTest, NamesFromTableName) {
  // Each case is table name, expected root name, expected record name; for example "Categories"
  // gives record "category", "Status" gives "Statu", "ITEM" gives root "ITEMS", and an empty name
  // gives root "S" with an empty record.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"Categories", "Categories", "category"}, {"Orders", "Orders", "Order"}, {"Status", "Status", "Statu"},
      {"Category", "Categories", "Category"},   {"ITEM", "ITEMS", "ITEM"},     {"Item", "Items", "Item"},
      {"", "S", ""},
  };
  auto options = NewModel<TXmlExportOptions>();
  // One options object serves every case, so each SetTableName has to overwrite both names left by
  // the previous case.
  for (const auto& [name, root, record] : cases) {
    options->SetTableName(name);
    EXPECT_EQ(options->RootName, root) << name;
    EXPECT_EQ(options->RecordName, record) << name;
  }
}

// HTML options write no keys, so the other keys of the section are left as they were and two fresh
// objects compare as the same.
TEST_F(XmlExportOptionsTest, HtmlOptionsHaveNoKeys) {
  test::WriteFile(File("s.qsn"), "[Convert]\r\nA=1\r\n");
  auto options = NewModel<THtmlExportOptions>();
  options->SaveToFile(File("s.qsn"), "Convert");
  EXPECT_EQ(test::ReadFile(File("s.qsn")), "[Convert]\r\nA=1\r\n");
  EXPECT_TRUE(options->IsSame(*NewModel<THtmlExportOptions>()));
  options->CreateDataWriter();
  options->ConfigDataWriter();
  EXPECT_NE(dynamic_cast<THtmlWriter*>(options->DataWriter.get()), nullptr);
  EXPECT_EQ(options->GetNTo1AdjustType(), "NTO1_ADJUST_TYPE_MAP");
  EXPECT_EQ(options->GetDefaultFileExt(), "html");
}

}  // namespace
}  // namespace quarlen
