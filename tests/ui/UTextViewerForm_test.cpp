// The text viewer's caption and text at its line limit, the log viewer and the about box.
#include "UTextViewerForm.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "UAboutBoxDialog.h"
#include "UFormHelpers.h"
#include "UServiceSettings.h"
#include "UUIServices.h"
#include "UiTestSupport.h"
#include "app/ULog.h"

using namespace quarlen;

namespace {

// Fixture for the viewer tests; it builds on the UI home fixture, and each test writes its files
// and settings into that home.
class Viewers : public test::UiHomeTest {
 protected:
  std::string Lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
  }
};

}  // namespace

TEST_F(Viewers, TextViewerShowsTheFirstLinesOfALongFileOnly) {
  std::string file = File("target.txt");
  struct Case {
    int lines, limit;
    bool cut;
  };
  // Limit 0 means no cut, and a file of exactly the limit (1000 of 1000) is not cut either.
  const Case cases[] = {{2500, 1000, true}, {1000, 1000, false}, {2500, 0, false}, {3, 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, limit " + std::to_string(c.limit));
    test::WriteFile(file, Lines(c.lines));
    TTextViewerForm viewer;
    viewer.LoadFile(file, "UTF-8", c.limit);
    QStringList shown = viewer.memLog->toPlainText().split('\n');
    if (c.cut) {
      EXPECT_EQ(viewer.windowTitle().toStdString(), "The first 1000 lines of " + file);
      // The cut text splits into 1003 parts: 1000 lines, an empty line, "..." and the empty part
      // after the final newline. The ASSERT stops the indexing below if the count is off.
      ASSERT_EQ(shown.size(), 1000 + 3);
      EXPECT_EQ(shown[999], "line 1000");
      EXPECT_EQ(shown[1000], "");
      EXPECT_EQ(shown[1001], "...");
    } else {
      EXPECT_EQ(viewer.windowTitle().toStdString(), file);
      // The last line is present, and counting "line " shows that no line was dropped or doubled.
      EXPECT_EQ(shown[c.lines - 1], QString::fromStdString("line " + std::to_string(c.lines)));
      EXPECT_EQ(viewer.memLog->toPlainText().count("line "), c.lines);
    }
    EXPECT_TRUE(viewer.memLog->isReadOnly());
  }
  // A UTF-16 file with its byte-order mark, read in the encoding it is named in.
  std::string utf16 = "\xFF\xFE";
  // Writes each UTF-16 code unit low byte first after the FF FE mark; '€' (U+20AC), for example,
  // becomes AC 20.
  for (char16_t c : std::u16string(u"Zürich €\r\nzweite")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  test::WriteFile(file, utf16);
  TTextViewerForm viewer;
  viewer.LoadFile(file, "UCS-2LE (Unicode Little Endian)", 1000);
  // The CRLF comes back as LF, and a newline is added after the last line.
  EXPECT_EQ(viewer.memLog->toPlainText(), QString::fromUtf8("Zürich €\nzweite\n"));
}

TEST_F(Viewers, ShowLogShowsTheDebugLog) {
  TDebugHelper::Clear();
  LogDebug("wizard step one");
  QString shown;
  // The hook takes the modal dialog in place of showing it, reads its memLog text and returns 0 as
  // the result.
  ModalHook = [&](QDialog& dialog) {
    shown = dialog.findChild<QPlainTextEdit*>("memLog")->toPlainText();
    return 0;
  };
  TLogViewerForm::ShowLog(nullptr);
  // The hook is cleared so later tests show their dialogs normally.
  ModalHook = nullptr;
  EXPECT_TRUE(shown.contains("[debug]\twizard step one")) << shown.toStdString();
}

TEST_F(Viewers, AboutBoxShowsTheVersionAndTheConfiguredHomePage) {
  {
    TAboutBoxDialog about;
    EXPECT_EQ(about.VersionLabel->text(), "Version 4.9.1 Build 221008");
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_FALSE(about.HyperLink->isVisibleTo(&about));  // no home page configured
  }
  // The HomePage setting only takes effect after ReloadServiceSettings.
  test::WriteFile(AppDataFolder() + "config.ini", "[Service]\nHomePage=https://quarlen.example/\n");
  ReloadServiceSettings();
  TRecordingUIServices services;
  // The recording services log the URL that the click asks for, which is checked at the end.
  SetUIServices(&services);
  {
    TAboutBoxDialog about;
    EXPECT_TRUE(about.HyperLink->isVisibleTo(&about));
    about.HyperLinkClick();
  }
  // The services and the empty config are restored so that later tests see no home page.
  SetUIServices(nullptr);
  test::WriteFile(AppDataFolder() + "config.ini", "");
  ReloadServiceSettings();
  EXPECT_EQ(services.Calls, std::vector<std::string>{"url: https://quarlen.example/"});
}
