/*
 * Tests for the convert-type model. They check which section of a session file is read, how a
 * ConvertType string splits into source and destination types, and how older destination-type keys
 * are mapped. They also cover the 1-to-1, N-to-1 and N-to-N kinds, and the save, load, compare and
 * clone round trip. Each test writes a small INI text into the home folder with test::WriteFile
 * and reads it back through the functions under test.
 */
#include "model/UConvertTypeOptions.h"

#include <gtest/gtest.h>

#include "app/UMemIniFile.h"
#include "support/TestSupport.h"

namespace quarlen {
namespace {

class ConvertTypeOptionsTest : public test::HomeTest {};

// The chosen section follows a fixed priority, not the order in the file: "[Convert]" before
// "[UNLOAD]" still gives "Unload", and "[Export]" before "[Import]" gives "Import". Headers match
// case-insensitively ("[convert]" gives "Convert"), a key merely named convert does not count, and
// a missing file gives "".
TEST_F(ConvertTypeOptionsTest, DetectsSectionByFixedOrderNotFileOrder) {
  struct Case { const char* text; const char* section; } cases[] = {
      {"[Convert]\nA=1\n[UNLOAD]\n", "Unload"},
      {"[LOAD]\n", "Load"},
      {"[Export]\n[Import]\n", "Import"},
      {"[convert]\n", "Convert"},
      {"[Other]\nconvert=1\n", ""},
  };
  for (auto& c : cases) {
    test::WriteFile(File("s.qsn"), c.text);
    EXPECT_EQ(DetectSessionSection(File("s.qsn")), c.section) << c.text;
  }
  EXPECT_EQ(DetectSessionSection(File("missing.qsn")), "");
}

// "FileToFile" is cut at "To" into "File" and "File". A string with no "To", such as "Convert",
// leaves both types empty, and SourceStoreType is never filled here.
TEST_F(ConvertTypeOptionsTest, CreateFromConvertTypeSplitsAtFirstTo) {
  auto o = TConvertTypeOptions::CreateFromConvertType("FileToFile");
  EXPECT_EQ(o->SourceType, "File");
  EXPECT_EQ(o->DestType, "File");
  EXPECT_EQ(o->SourceStoreType, "");
  auto none = TConvertTypeOptions::CreateFromConvertType("Convert");
  EXPECT_EQ(none->SourceType, "");
  EXPECT_EQ(none->DestType, "");
}

// CreateFromFile returns null when DestType is absent or when no session section exists. Otherwise
// AsText prints all four fields in a fixed order, with an empty SourceStoreType still listed.
TEST_F(ConvertTypeOptionsTest, CreateFromFileNeedsSectionAndBothTypes) {
  test::WriteFile(File("a.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=CsvSet\nDestType=Json\n");
  auto o = TConvertTypeOptions::CreateFromFile(File("a.qsn"));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->AsText(), "ConvertType: FileToFile, SourceType: CsvSet, DestType: Json, SourceStoreType: ");
  test::WriteFile(File("b.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Csv\n");
  EXPECT_FALSE(TConvertTypeOptions::CreateFromFile(File("b.qsn")));
  test::WriteFile(File("c.qsn"), "[Other]\nSourceType=Csv\nDestType=Json\n");
  EXPECT_FALSE(TConvertTypeOptions::CreateFromFile(File("c.qsn")));
}

// Only an [Unload] section is read. "csv" or "Csv", and SelectFile with FileType=CSV, become
// "Txt". An empty DestType falls back to FileType, any other DestType such as Json passes through,
// and a [Convert] section yields "".
TEST_F(ConvertTypeOptionsTest, LegacyDestType) {
  struct Case { const char* text; const char* type; } cases[] = {
      {"[Unload]\nDestType=csv\n", "Txt"},
      {"[Unload]\nDestType=Csv\n", "Txt"},
      {"[Unload]\nDestType=SelectFile\nFileType=CSV\n", "Txt"},
      {"[Unload]\nDestType=\nFileType=Excel\n", "Excel"},
      {"[Unload]\nDestType=Json\nFileType=Excel\n", "Json"},
      {"[Convert]\nDestType=Json\n", ""},
  };
  for (auto& c : cases) {
    test::WriteFile(File("s.qsn"), c.text);
    EXPECT_EQ(TConvertTypeOptions::ReadLegacyDestType(File("s.qsn")), c.type) << c.text;
  }
}

// Txt to ExcelSet matches none of the three kinds, so SetKind returns "".
TEST_F(ConvertTypeOptionsTest, SetKinds) {
  struct Case { const char* source; const char* dest; bool k1to1, kNto1, kNtoN; const char* kind; } cases[] = {
      {"Txt", "Excel", true, false, false, "SetType1To1"},
      {"TxtSet", "Excel", false, true, false, "SetTypeNTo1"},
      {"TxtSet", "ExcelSet", false, false, true, "SetTypeNToN"},
      {"Txt", "ExcelSet", false, false, false, ""},
  };
  for (auto& c : cases) {
    TConvertTypeOptions o;
    o.SourceType = c.source;
    o.DestType = c.dest;
    EXPECT_EQ(o.Is1To1(), c.k1to1) << c.source << c.dest;
    EXPECT_EQ(o.IsNTo1(), c.kNto1) << c.source << c.dest;
    EXPECT_EQ(o.IsNToN(), c.kNtoN) << c.source << c.dest;
    EXPECT_EQ(o.SetKind(), c.kind);
  }
}

// An existing key is rewritten in place, matched case-insensitively: "desttype" keeps its spelling
// but gets the new value. Foreign keys and other sections stay, new keys are appended after them,
// and the output uses CR LF although the input used LF.
TEST_F(ConvertTypeOptionsTest, SaveWritesInOrderInPlaceAndKeepsForeignKeys) {
  test::WriteFile(File("s.qsn"), "[Other]\nx=1\n[Convert]\ndesttype=Old\nForeign=keep\n");
  TConvertTypeOptions o;
  o.ConvertType = "FileToFile";
  o.SourceType = "Csv";
  o.DestType = "Json";
  o.SaveToFile(File("s.qsn"), "Convert");
  EXPECT_EQ(test::ReadFile(File("s.qsn")),
            "[Other]\r\nx=1\r\n[Convert]\r\ndesttype=Json\r\nForeign=keep\r\nConvertType=FileToFile\r\n"
            "SourceType=Csv\r\nSourceStoreType=\r\n");
  TConvertTypeOptions back;
  back.LoadFromFile(File("s.qsn"), "convert");
  EXPECT_TRUE(back.IsSame(o));
}

// A with only ConvertType set clones into B with both types filled from it ("File" and "File").
// The loop uses pointers to members, so each of the four fields is changed on its own, and each
// change alone must break IsSame.
TEST_F(ConvertTypeOptionsTest, IsSameComparesEachFieldExactlyAndCloneFillsTypes) {
  TConvertTypeOptions a;
  a.ConvertType = "FileToFile";
  auto b = a.Clone();
  EXPECT_EQ(b->SourceType, "File");
  EXPECT_EQ(b->DestType, "File");
  for (auto field : {&TConvertTypeOptions::ConvertType, &TConvertTypeOptions::SourceType,
                     &TConvertTypeOptions::DestType, &TConvertTypeOptions::SourceStoreType}) {
    auto c = b->Clone();
    EXPECT_TRUE(c->IsSame(*b));
    (*c).*field += "x";
    EXPECT_FALSE(c->IsSame(*b));
  }
  // The comparison is case-sensitive: "file" differs from "File".
  auto lower = b->Clone();
  lower->SourceType = "file";
  EXPECT_FALSE(lower->IsSame(*b));
}

// Comparing with another TDataConvertModel subclass throws instead of returning false.
// GetDebugDescription prefixes the class name with "DataConvertModel class".
TEST_F(ConvertTypeOptionsTest, IsSameWithAnotherClassIsAnInvalidCast) {
  struct TOther : TDataConvertModel {
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool IsSame(const TDataConvertModel&) const override { return true; }
  } other;
  TConvertTypeOptions o;
  EXPECT_THROW(o.IsSame(other), Exception);
  EXPECT_EQ(o.GetDebugDescription(), "DataConvertModel class TConvertTypeOptions");
}

}  // namespace
}  // namespace quarlen
