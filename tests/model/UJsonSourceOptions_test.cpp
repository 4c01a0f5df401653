// JSON source options: their keys and defaults, the item name a path gives, and the reader
// they configure (a folder's files detected one by one, a path missing from a folder item).
#include "model/UJsonSourceOptions.h"

#include <gtest/gtest.h>

#include "app/UMemIniFile.h"
#include "model/SessionTestFactory.h"
#include "readers/UJsonNodeCache.h"
#include "readers/UJsonReader.h"

namespace quarlen {
namespace {

// TearDown clears the JSON node cache. Without it, parsed files could carry over into the next
// test.
class JsonSourceTest : public test::SessionTest {
 protected:
  void TearDown() override { TJsonNodeCache::Clear(); }
  // SetType is set before loading because loading depends on it. For one-to-one the encoding is
  // detected during the load, while many-to-many keeps "Auto Detect".
  std::unique_ptr<TJsonSourceOptions> Load(const std::string& keys, const std::string& setType = SetType1To1) {
    std::string file = Data("s.qsn", "[Convert]\r\n" + keys);
    auto options = NewModel<TJsonSourceOptions>();
    options->SetType = setType;
    options->LoadFromFile(file, "Convert");
    return options;
  }
};

TEST_F(JsonSourceTest, ItemNameOfPath) {
  // The name comes from the last '|' segment. A "^n" index suffix drops the index and makes the
  // name singular: "Categories" gives "category", "orders" gives "order" and "status" gives
  // "statu". Without an index the segment stays plural ("orders"). A path with neither '|' nor '^'
  // is kept whole, as "a/b".
  const std::pair<const char*, const char*> cases[] = {
      {"{}|orders", "orders"},      {"{}|orders^0", "order"}, {"{}|Categories^0", "category"},
      {"{}|data|items^2^1", "item"}, {"{}|status^0", "statu"}, {"records^1", "record"},
      {"a/b", "a/b"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(JsonItemName(path), name) << path;
}

TEST_F(JsonSourceTest, KeysRoundTripAndDefaults) {
  // The file starts with the UTF-8 BOM bytes, so a one-to-one load reports "UTF-8BOM".
  std::string json = Data("a.json", "\xEF\xBB\xBF[{\"a\":1}]");
  auto loaded = Load("SourceFile=" + json + "\r\n");
  EXPECT_EQ(loaded->SourceEncodingName, "UTF-8BOM");  // detected at once for one file
  EXPECT_EQ(loaded->Sublevel, 1);
  EXPECT_EQ(loaded->ArrayDataMode, "Use First Item");
  EXPECT_EQ(loaded->ArrayObjectValueMode, "[ARRAY]/{OBJECT}");
  EXPECT_EQ(loaded->DataItem, "");
  EXPECT_EQ(loaded->RecordOn, "");
  // With no DataItem, the item is named after the file stem.
  EXPECT_EQ(loaded->ItemName, "a");

  auto options = NewModel<TJsonSourceOptions>();
  options->SetSourceFile(json);
  options->SourceEncodingName = "UTF-8";
  // SetDataItem recomputes ItemName at once.
  options->SetDataItem("{}|Categories^0");
  options->Sublevel = 3;
  options->RecordOn = "lines/parts";
  options->ArrayDataMode = "Flat Array Items";
  options->ArrayObjectValueMode = "Whole JSON String";
  EXPECT_EQ(options->ItemName, "category");
  // An item of a top-level list keeps the name it had; a member below it names the source.
  for (const auto& [path, name] : {std::pair{"[]^2", "category"}, {"{}^0", "category"}, {"[]^2|lines", "lines"}}) {
    options->SetDataItem(path);
    EXPECT_EQ(options->ItemName, name) << path;
  }
  options->SetDataItem("{}|Categories^0");
  std::string file = File("k.qsn");
  options->SaveToFile(file, "Convert");
  // The saved file is read directly. The "?" default would show that a key was never written.
  TMemIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Convert", "DataItem", "?"), "{}|Categories^0");
  EXPECT_EQ(ini.ReadString("Convert", "Sublevel", "?"), "3");
  auto back = NewModel<TJsonSourceOptions>();
  back->LoadFromFile(file, "Convert");
  // Loading recomputes ItemName from DataItem. RecordOn is part of the comparison.
  EXPECT_TRUE(back->IsSame(*options));
  EXPECT_EQ(back->ItemName, "category");
  back->RecordOn = "lines";
  EXPECT_FALSE(back->IsSame(*options));
}

TEST_F(JsonSourceTest, FolderItemsAreDetectedAndFallBackOneByOne) {
  // The value is "é" written as the UTF-8 bytes C3 A9.
  std::string utf8 = Data("u.json", "{\"orders\":[{\"n\":\"\xC3\xA9\"}]}");
  std::string utf16 = "\xFF\xFE";
  // The bytes FF FE, then each ASCII character followed by a zero byte, make a UTF-16LE file.
  for (char c : std::string("{\"meta\":[{\"n\":\"x\"}]}")) utf16 += std::string(1, c) + '\0';
  std::string wide = Data("w.json", utf16);
  // In many-to-many, "Auto Detect" stays on the options. Init runs before any item is set.
  auto options = Load("SourceFile=" + utf8 + "\r\nDataItem={}|orders\r\n", SetTypeNToN);
  EXPECT_EQ(options->SourceEncodingName, "Auto Detect");  // kept for the folder
  options->Init();
  for (const auto& [file, encoding, item, value] :
       {std::tuple{utf8, "UTF-8", "orders", "\xC3\xA9"}, std::tuple{wide, "UCS-2LE (Unicode Little Endian)", "meta", "x"}}) {
    SCOPED_TRACE(file);
    // For each item, SetSourceItem and then ConfigDataReader detect that file's encoding. w.json
    // has no "orders" member, yet the reader ends on "meta" and reads "x", and ItemName follows
    // it.
    options->SetSourceItem(file);
    options->ConfigDataReader();
    TJsonReader& reader = *options->JsonReader();
    EXPECT_EQ(reader.Encoding, encoding);
    EXPECT_EQ(options->ItemName, item);
    // Open, GotoIndex(0) and Next must come before FilteredValue(0), which then reads the first
    // column of the first record.
    reader.Open();
    reader.GotoIndex(0);
    reader.Next();
    EXPECT_EQ(reader.FilteredValue(0), value);
  }
  EXPECT_EQ(options->DataItem, "{}|orders");  // the setting itself stays
}

}  // namespace
}  // namespace quarlen
