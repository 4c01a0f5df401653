// INI source options: the section key, the item name after the section, the description and
// the section handed to the reader.
#include "model/UIniSourceOptions.h"

#include <gtest/gtest.h>

#include "model/SessionTestFactory.h"
#include "readers/UIniReader.h"

namespace quarlen {
namespace {

// The test needs nothing beyond the session fixture's helpers.
class IniSourceTest : public test::SessionTest {};

TEST_F(IniSourceTest, SectionNamesTheItem) {
  Data("app.ini", "[b]\nx=1\n");
  struct Case {
    const char* section;
    const char* item;
    const char* desc;
  } cases[] = {
      {"b", "b", "/app.ini Section: b"}, {"Default", "app", "/app.ini Section: Default"}, {"", "app", "/app.ini"}};
  for (const Case& c : cases) {
    Data("s.qsn", std::string("[Convert]\r\nSourceFile=") + File("app.ini") + "\r\nDataSection=" + c.section + "\r\n");
    auto options = NewModel<TIniSourceOptions>();
    options->LoadFromFile(File("s.qsn"), "Convert");
    EXPECT_EQ(options->DataSection, c.section);
    EXPECT_EQ(options->ItemName, c.item) << c.section;
    EXPECT_EQ(options->GetSourceDesc(), Home() + c.desc);
    // ConfigDataReader passes the section to the INI reader unchanged and leaves ItemName as it
    // was after loading.
    options->ConfigDataReader();
    EXPECT_EQ(options->IniReader()->GetSection(), c.section);
    EXPECT_EQ(options->ItemName, c.item) << c.section;

    // A save and load must give an equal model. Changing only the section must break that
    // equality.
    options->SaveToFile(File("out.qsn"), "Convert");
    auto again = NewModel<TIniSourceOptions>();
    again->LoadFromFile(File("out.qsn"), "Convert");
    EXPECT_TRUE(again->IsSame(*options));
    again->SetDataSection("other");
    EXPECT_FALSE(again->IsSame(*options));
  }
}

}  // namespace
}  // namespace quarlen
