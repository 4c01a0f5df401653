// The JSON open page on real widgets: the top node of each file layout, long arrays bounded by
// "...", array items in the saved path, the array settings, a loaded session that comes back
// unchanged, the messages for stored values the file no longer offers and for malformed files,
// and a preview that reads as a run does.
#include "UOpenJsonDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <Qsci/qscilexerjson.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "USourceTextView.h"
#include "WizardTestSupport.h"
#include "model/UConvertSession.h"
#include "model/UJsonSourceOptions.h"
#include "model/USourceSetOptions.h"
#include "text/UEncoding.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

// One top object whose member shop holds the array orders of three objects, each with its own
// items array; in a path, "^n" picks an array item from 0, so "orders^2" is the third order.
const char* const ShopJson =
    "{\"shop\": {\"orders\": [\n"
    "  {\"id\": 1, \"items\": [{\"n\": \"a\"}, {\"n\": \"b\"}]},\n"
    "  {\"id\": 2, \"items\": [{\"n\": \"c\"}]},\n"
    "  {\"id\": 3, \"items\": [{\"n\": \"d\"}]}\n"
    "]}}\n";

// Fixture for one TOpenJsonDlg page on a Json-to-Tsv session, built the same way as the INI
// page's.
class OpenJsonDlg : public test::WizardTest {
 protected:
  OpenJsonDlg() {
    agent.ShowReport = [this](const std::string& message) { reports.push_back(message); };
  }
  std::unique_ptr<TOpenJsonDlg> NewPage() {
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = "Json";
    typeOptions->DestType = "Tsv";
    session = factory->NewConvertSession(typeOptions->Clone());
    auto page = std::unique_ptr<TOpenJsonDlg>(dynamic_cast<TOpenJsonDlg*>(MakeWizardPage("TOpenJsonDlg").release()));
    page->Session = session.get();
    page->IsFirst = true;
    page->PreparePage();
    return page;
  }
  TJsonSourceOptions& Options() { return dynamic_cast<TJsonSourceOptions&>(*session->SourceSetOptions->SourceOptions); }
  // FindChild returns the first child with the given text; with none it records a failure and
  // returns the node itself, so the test goes on.
  static QTreeWidgetItem* FindChild(QTreeWidgetItem* node, const std::string& text) {
    for (int i = 0; i < node->childCount(); ++i)
      if (node->child(i)->text(0).toStdString() == text) return node->child(i);
    ADD_FAILURE() << "no child " << text;
    return node;
  }
  // Children returns the child texts in tree order.
  static Lines Children(QTreeWidgetItem* node) {
    Lines names;
    for (int i = 0; i < node->childCount(); ++i) names.push_back(node->child(i)->text(0).toStdString());
    return names;
  }

  std::unique_ptr<TConvertSession> session;
  std::vector<std::string> reports;
};

// A single document shows "{}" and an array "[]". Objects one per line or spread over lines are
// read as a list, "[]". An empty file still shows "{}".
TEST_F(OpenJsonDlg, TheTopNodeFollowsTheFileLayout) {
  struct {
    const char* Name;
    const char* Text;
    const char* Top;
  } cases[] = {
      {"document", "{\"a\": 1, \"b\": 2}\n", "{}"},
      {"array", "[{\"a\": 1}, {\"a\": 2}]\n", "[]"},
      {"lines", "{\"a\": 1}\n{\"a\": 2}\n{\"a\": 3}\n", "[]"},
      {"multi-line objects", "{\n  \"a\": 1\n}\n{\n  \"a\": 2\n}\n", "[]"},
      {"empty", "", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::WriteFile(File("data.json"), c.Text);
    auto page = NewPage();
    page->edtDataFile->SetFileName(File("data.json"));
    ASSERT_TRUE(page->tvNodes->topLevelItem(0));
    EXPECT_EQ(page->tvNodes->topLevelItem(0)->text(0).toStdString(), c.Top);
  }
  // This test makes no claim about reports, so whatever the cases left is dropped.
  reports.clear();
}

// "File" shows the text coloured by the JSON lexer: member names, strings and numbers apart.
TEST_F(OpenJsonDlg, TheFileViewHighlightsTheJsonText) {
  const std::string text = "{\"name\": \"Ada\", \"born\": 1815}\n";
  test::WriteFile(File("data.json"), text);
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("data.json"));
  page->show();
  page->cbbShowAs->setCurrentText("File");
  ASSERT_TRUE(page->edtFileContent->isVisible());
  EXPECT_NE(qobject_cast<QsciLexerJSON*>(page->edtFileContent->lexer()), nullptr);
  EXPECT_TRUE(page->edtFileContent->isReadOnly());
  // The text is all ASCII, so the offset find returns is the byte position StyleAt takes.
  EXPECT_EQ(page->edtFileContent->StyleAt(static_cast<int>(text.find("name"))), QsciLexerJSON::Property);
  EXPECT_EQ(page->edtFileContent->StyleAt(static_cast<int>(text.find("Ada"))), QsciLexerJSON::String);
  EXPECT_EQ(page->edtFileContent->StyleAt(static_cast<int>(text.find("1815"))), QsciLexerJSON::Number);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenJsonDlg, TwelveObjectsShowTenItemsAndAnEndNode) {
  std::string text = "[";
  // Builds "[{"a": 0},{"a": 1},…]" with twelve objects, commas between.
  for (int i = 0; i < 12; ++i) text += std::string(i ? "," : "") + "{\"a\": " + std::to_string(i) + "}";
  test::WriteFile(File("many.json"), text + "]\n");
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("many.json"));
  QTreeWidgetItem* top = page->tvNodes->topLevelItem(0);
  // Only ten items are listed, then a "..." leaf with no expand mark, while the label still counts
  // all 12 rows.
  Lines expected(10, "{}");
  expected.push_back("...");
  EXPECT_EQ(Children(top), expected);
  EXPECT_EQ(top->child(10)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  EXPECT_EQ(page->ValueNodePath, "[]");
  EXPECT_EQ(page->lblRows->text().toStdString(), "12 Rows");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenJsonDlg, AnArrayItemPathIsSavedAndTheArraySettingsWork) {
  test::WriteFile(File("shop.json"), ShopJson);
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("shop.json"));
  QTreeWidgetItem* top = page->tvNodes->topLevelItem(0);
  EXPECT_EQ(top->text(0).toStdString(), "{}");
  // shop is the top object's only member, so loading the file selects it.
  EXPECT_EQ(page->ValueNodePath, "{}|shop") << "the one member is selected";
  EXPECT_EQ(page->cbbArrayObjectValue->currentText().toStdString(), "Whole JSON String") << "reset on load";

  // Sets the tree to the third order; NodePath turns the current item back into the same path.
  page->SetValueNodePath("{}|shop|orders^2");
  EXPECT_EQ(TOpenJsonDlg::NodePath(page->tvNodes->currentItem()), "{}|shop|orders^2");
  // "Flat Array Items" disables cbbRecordOn and "Use First Item" enables it again.
  page->cbbArrayDataMode->setCurrentText("Flat Array Items");
  EXPECT_FALSE(page->cbbRecordOn->isEnabled());
  page->cbbArrayDataMode->setCurrentText("Use First Item");
  EXPECT_TRUE(page->cbbRecordOn->isEnabled());
  page->cbbArrayObjectValue->setCurrentText("[ARRAY]/{OBJECT}");
  page->cbbSubLevel->setCurrentText("2");
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().DataItem, "{}|shop|orders^2");
  EXPECT_EQ(Options().Sublevel, 2);
  EXPECT_EQ(Options().ArrayObjectValueMode, "[ARRAY]/{OBJECT}");
  EXPECT_EQ(Options().ArrayDataMode, "Use First Item");
  // The encoding was never changed, so the default UTF-8 is saved.
  EXPECT_EQ(Options().SourceEncodingName, "UTF-8");
  EXPECT_FALSE(Options().ItemName.empty());
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// Keys the page cannot offer each give one message, in the order SubLevel, Array Data,
// Array/Object Value, Record On; the stored path is still restored and saved.
TEST_F(OpenJsonDlg, ALoadedSessionComesBackUnchangedAndMissingValuesAreReported) {
  test::WriteFile(File("shop.json"), ShopJson);
  struct {
    const char* Name;
    std::string Keys;
    Lines Messages;
    std::string SavedPath;
  } cases[] = {
      {"all found",
       "DataItem={}|shop|orders^1\nSublevel=2\nArrayDataMode=Flat Array Items\nArrayObjectValueMode=[ARRAY]/{OBJECT}\n",
       {},
       "{}|shop|orders^1"},
      {"gone",
       "DataItem={}|shop|orders^1\nSublevel=11\nArrayDataMode=Deep\nArrayObjectValueMode=Text\nRecordOn=box\n",
       {"message: Can not set SubLevel to \"11\".", "message: Can not set Array Data \"Deep\".",
        "message: Can not set Array/Object Value \"Text\".", "message: Can not set Record On \"box\"."},
       "{}|shop|orders^1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    services.Calls.clear();
    test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Json\nDestType=Tsv\nSourceFile=" +
                                       File("shop.json") + "\nDestFile=" + File("out.tsv") +
                                       "\nSourceEncodingName=UTF-8\n" + c.Keys);
    auto wizard = NewWizard("Json", "Tsv");
    Run(*wizard, [&] { wizard->StartWithSessionFile(File("s.qsn")); }, [&] {
      auto* page = dynamic_cast<TOpenJsonDlg*>(Current(*wizard));
      ASSERT_TRUE(page);
      EXPECT_EQ(services.Calls, c.Messages);
      // NodePath of the current item shows that the tree opened down to the stored path.
      EXPECT_EQ(TOpenJsonDlg::NodePath(page->tvNodes->currentItem()), c.SavedPath) << "the tree shows the path";
      Next(*wizard);
      EXPECT_NE(Current(*wizard), page);
      wizard->Window->EndShowing();
    });
    auto& o = dynamic_cast<TJsonSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions);
    EXPECT_EQ(o.DataItem, c.SavedPath);
    // The stored settings are checked only when all were found; for "gone" the page's own values
    // stand.
    if (c.Messages.empty()) {
      EXPECT_EQ(o.Sublevel, 2);
      EXPECT_EQ(o.ArrayDataMode, "Flat Array Items");
      EXPECT_EQ(o.ArrayObjectValueMode, "[ARRAY]/{OBJECT}");
    }
  }
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// A stored path is followed step by step and stops at the last step found: an unknown member stays
// on {}|shop, and index 5 of three items stays on orders.
TEST_F(OpenJsonDlg, StoredPathStepsTheFileLacksAreReported) {
  test::WriteFile(File("shop.json"), ShopJson);
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("shop.json"));
  struct {
    const char* Path;
    const char* Message;
    const char* Reached;
  } cases[] = {{"{}|shop|parcels", "message: Node: \"parcels\" not exists.", "{}|shop"},
               {"{}|shop|orders^5", "message: Node \"orders\" child count is 3, index is 5", "{}|shop|orders"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    services.Calls.clear();
    page->SetValueNodePath(c.Path);
    EXPECT_EQ(services.Calls, Lines{c.Message});
    EXPECT_EQ(page->ValueNodePath, c.Reached);
  }
}

TEST_F(OpenJsonDlg, AMalformedFileIsReportedOnceAndThePageStaysUsable) {
  test::WriteFile(File("bad.json"), "{\"a\": [1, 2}\n");
  test::WriteFile(File("shop.json"), ShopJson);
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("bad.json"));
  // A malformed file gives exactly one error and leaves no override cursor behind; the page then
  // loads a good file as usual.
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(reports.empty()) << "a plain error box, not the error report";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  services.Calls.clear();
  page->edtDataFile->SetFileName(File("shop.json"));
  EXPECT_EQ(page->ValueNodePath, "{}|shop");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// The box gives the parser's reason and where it stopped, as a run's log does: the line and
// the column (in bytes) of the token it could not take, also deep into a long one-line file.
TEST_F(OpenJsonDlg, AMalformedFileIsReportedWithItsLineAndColumn) {
  std::string longLine = "[";
  // Each object holds non-ASCII text, so the byte column runs ahead of the character count.
  for (int i = 0; i < 2000; ++i) longLine += "{\"n\": \"\u00e9t\u00e9 \xC3\xA9t\xC3\xA9 " + std::to_string(i) + "\"},";
  // In "{"n": 1 2}" the "2" sits at offset 8, and columns count from 1, so the expected column is
  // badAt + 1.
  const size_t badAt = longLine.size() + 8;  // the "2" after "1 "
  longLine += "{\"n\": 1 2}]";
  const struct {
    const char* What;
    std::string Text;
    std::string Where;
  } cases[] = {
      {"one line", "{\"a\": [1, 2}\n", "at line 1, column 12"},
      {"a word cut short", "{\n  \"a\": 1,\n  \"b\": tru\n}\n", "at line 3, column 8"},
      {"objects separated by commas", "{\"a\": 1}, {\"b\": x}", "at line 1, column 17"},
      {"CR LF lines", "{\r\n\"a\": 1,\r\n\"b\" 2\r\n}", "at line 3, column 5"},
      {"a long line", longLine, "at line 1, column " + std::to_string(badAt + 1)},
      // Lines that look like objects of their own, in a document: the document's own fault.
      {"inner objects on lines of their own", "{\n\"rows\": [\n{\n\"a\": 1\n},\n{\n\"a\": tru\n}\n]\n}\n",
       "at line 7, column 6"},
      {"an object on each line, cut short", "{\"rows\":[{\"a\":1},\n{\"a\":2},\n", "at line 3, column 1"},
      // Objects on lines or over lines, the first one bad: the item the page opens.
      {"objects on lines, the first with a bad word", "{\"rows\":[{\"a\":tru}]}\n{\"rows\":[{\"a\":1}]}\n",
       "at line 1, column 15"},
      {"objects over lines, the first missing a comma", "{\n\"rows\": []\n\"n\": 1\n}\n{\n\"rows\": []\n}\n",
       "at line 3, column 1"},
  };
  auto page = NewPage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    test::WriteFile(File("bad.json"), c.Text);
    services.Calls.clear();
    // All cases reuse bad.json, so the name is cleared first and each case then sets a name that
    // differs from the one before.
    page->edtDataFile->SetFileName("");
    page->edtDataFile->SetFileName(File("bad.json"));
    EXPECT_EQ(Errors(), Lines{"Error while parsing text\r\nCan not parse JSON file: " + File("bad.json") + " " + c.Where});
  }
  EXPECT_TRUE(reports.empty());
}

// A file of white space alone is refused as a run refuses it, in a plain error box.
TEST_F(OpenJsonDlg, AFileOfWhiteSpaceIsReportedAsEmpty) {
  // Spaces, tabs and line ends only, with no JSON token.
  test::WriteFile(File("blank.json"), " \r\n\t\n");
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("blank.json"));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("The file is empty: " + File("blank.json")), std::string::npos) << Errors()[0];
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// One object per line, three in all; the second record's lines array has two items.
const char* const LinesJson =
    "{\"id\": 1, \"lines\": [{\"x\": \"a\"}]}\n"
    "{\"id\": 2, \"lines\": [{\"x\": \"b\"}, {\"x\": \"c\"}]}\n"
    "{\"id\": 3, \"lines\": [{\"x\": \"d\"}]}\n";

// The same three records in three layouts must browse, preview and save alike.
TEST_F(OpenJsonDlg, TheItemsOfATopLevelListAreBrowsedSavedAndRestored) {
  struct {
    const char* Name;
    const char* Text;
  } cases[] = {{"document array", "[{\"id\": 1, \"lines\": [{\"x\": \"a\"}]},\n"
                                  " {\"id\": 2, \"lines\": [{\"x\": \"b\"}, {\"x\": \"c\"}]},\n"
                                  " {\"id\": 3, \"lines\": [{\"x\": \"d\"}]}]\n"},
               {"one object per line", LinesJson},
               {"objects over several lines", "{\n  \"id\": 1, \"lines\": [{\"x\": \"a\"}]\n}\n"
                                              "{\n  \"id\": 2, \"lines\": [{\"x\": \"b\"}, {\"x\": \"c\"}]\n}\n"
                                              "{\n  \"id\": 3, \"lines\": [{\"x\": \"d\"}]\n}\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::WriteFile(File("list.json"), c.Text);
    auto page = NewPage();
    page->edtDataFile->SetFileName(File("list.json"));
    QTreeWidgetItem* top = page->tvNodes->topLevelItem(0);
    ASSERT_EQ(Children(top), (Lines{"{}", "{}", "{}"}));
    EXPECT_TRUE(top->child(0)->isExpanded()) << "the first item shows what a record holds";
    EXPECT_EQ(Children(top->child(0)), (Lines{"id", "lines"}));
    EXPECT_EQ(page->ValueNodePath, "[]") << "the list stays selected";
    // Four grid rows are the key row plus one per list item; Cell(1,1) is the first item's id.
    EXPECT_EQ(page->grdData->RowCount(), 4);
    EXPECT_EQ(page->grdData->Cell(1, 1), "1") << "the preview starts at the first item";

    // Opening the second item makes it current, so the path is "[]^1" and the preview shows id 2.
    top->child(1)->setExpanded(true);
    EXPECT_EQ(page->ValueNodePath, "[]^1");
    // Objects over several lines are counted by estimate, whatever the path.
    EXPECT_TRUE(page->lblRows->text().startsWith("1 Rows")) << page->lblRows->text().toStdString();
    EXPECT_EQ(page->grdData->Cell(1, 1), "2");
    // The second record's lines has two items, so two rows, "c" in the second.
    page->tvNodes->setCurrentItem(FindChild(top->child(1), "lines"));
    EXPECT_EQ(page->ValueNodePath, "[]^1|lines");
    EXPECT_TRUE(page->lblRows->text().startsWith("2 Rows")) << page->lblRows->text().toStdString();
    EXPECT_EQ(page->grdData->Cell(1, 2), "c");
    EXPECT_TRUE(PressNext(*page));
    EXPECT_EQ(Options().DataItem, "[]^1|lines");
    // ItemName takes the last step of the path, "lines".
    EXPECT_EQ(Options().ItemName, "lines");

    // A stored item path opens the tree down to it.
    auto again = NewPage();
    again->edtDataFile->SetFileName(File("list.json"));
    services.Calls.clear();
    again->SetValueNodePath("[]^2|lines");
    EXPECT_EQ(services.Calls, Lines{});
    EXPECT_EQ(TOpenJsonDlg::NodePath(again->tvNodes->currentItem()), "[]^2|lines");
    EXPECT_TRUE(reports.empty()) << reports.front();
  }
}

TEST_F(OpenJsonDlg, AnEstimatedRecordCountSaysSo) {
  struct {
    const char* Name;
    const char* Text;
    const char* RecordOn;
    const char* Rows;
  } cases[] = {
      {"counted lines", LinesJson, "", "3 Rows"},
      {"one row per line of each record", LinesJson, "lines", "3 Rows (estimated)"},
      {"objects over several lines", "{\n  \"a\": 1\n}\n{\n  \"a\": 2\n}\n", "", " Rows (estimated)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::WriteFile(File("data.json"), c.Text);
    auto page = NewPage();
    page->edtDataFile->SetFileName(File("data.json"));
    if (*c.RecordOn) {
      page->cbbSubLevel->setCurrentText("2");  // the record's arrays are offered from level 2
      const int index = page->cbbRecordOn->findText(c.RecordOn);
      ASSERT_GE(index, 0);
      page->cbbRecordOn->setCurrentIndex(index);
    }
    EXPECT_TRUE(page->lblRows->text().toStdString().ends_with(c.Rows)) << page->lblRows->text().toStdString();
  }
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenJsonDlg, TabWalksThePageArrowsBrowseTheTreeAndEnterIsNext) {
  test::WriteFile(File("lines.json"), LinesJson);
  auto wizard = NewWizard("Json", "Tsv");
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    wizard->Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard->Window.get()));
    auto* page = dynamic_cast<TOpenJsonDlg*>(Current(*wizard));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->edtDataFile->Edit()->hasFocus());
    ExpectTabOrder({page->edtDataFile->Button(), page->cbbEncoding, page->cbbShowAs, page->tvNodes,
                    page->cbbSubLevel, page->cbbArrayDataMode, page->cbbArrayObjectValue, page->cbbRecordOn,
                    page->grdData, page->btnNext, page->btnCancel});
    page->edtDataFile->Edit()->setFocus();
    QTest::keyClicks(page->edtDataFile->Edit(), QString::fromStdString(File("lines.json")));
    page->tvNodes->setFocus();
    QTreeWidgetItem* top = page->tvNodes->topLevelItem(0);
    // After the file loads, the list node is the current item.
    ASSERT_EQ(page->tvNodes->currentItem(), top);
    // Down walks the open first item, then on to the second, which Right opens and enters.
    for (const char* path : {"[]^0", "[]^0|id", "[]^0|lines", "[]^1"}) {
      QTest::keyClick(page->tvNodes, Qt::Key_Down);
      EXPECT_EQ(page->ValueNodePath, path);
    }
    QTest::keyClick(page->tvNodes, Qt::Key_Right);
    EXPECT_TRUE(top->child(1)->isExpanded());
    EXPECT_EQ(Children(top->child(1)), (Lines{"id", "lines"}));
    // Right on an opened item enters its first child, and Left on a child goes back to the parent.
    QTest::keyClick(page->tvNodes, Qt::Key_Right);
    EXPECT_EQ(page->ValueNodePath, "[]^1|id");
    QTest::keyClick(page->tvNodes, Qt::Key_Left);
    EXPECT_EQ(page->ValueNodePath, "[]^1");
    QTest::keyClick(page->edtDataFile->Edit(), Qt::Key_Return);
    EXPECT_NE(Current(*wizard), page) << "Enter moved on";
    wizard->Window->EndShowing();
  });
  // Enter saved the item that was current, the second record.
  EXPECT_EQ(dynamic_cast<TJsonSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions).DataItem, "[]^1");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenJsonDlg, ALongParseShowsTheBusyBarAndStopLeavesThePageAsItWas) {
  test::WriteFile(File("shop.json"), ShopJson);
  test::WriteFile(File("lines.json"), LinesJson);
  auto page = NewPage();
  page->show();
  page->edtDataFile->SetFileName(File("shop.json"));
  ASSERT_EQ(page->ValueNodePath, "{}|shop");
  const std::string rows = page->lblRows->text().toStdString();

  // Long loads are held from here; the release flag set later lets them finish.
  auto release = test::HoldLongLoads(page.get());
  // A new file and a new encoding each parse again; Stop leaves the page as it was.
  struct {
    const char* Name;
    std::function<void()> Change;
  } cases[] = {
      {"file", [&] { page->edtDataFile->SetFileName(File("lines.json")); }},
      {"encoding", [&] { page->cbbEncoding->setCurrentIndex(page->cbbEncoding->currentIndex() + 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    bool busyShown = false, controlsWaited = false;
    // The delayed callback runs while the held parse waits: it records that the busy bar shows and
    // that the work panel and Next are disabled, then presses Stop.
    test::Later(
        [&] {
          busyShown = page->pnlBusy->isVisible() && page->lblBusy->text().startsWith("Reading ");
          controlsWaited = !page->pnlWork->isEnabled() && !page->btnNext->isEnabled();
          page->btnStopBusy->click();
        },
        700);
    // Change returns only after the parse has ended, here by Stop, so the checks below see the
    // page as it was restored.
    c.Change();
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(controlsWaited);
    EXPECT_TRUE(page->pnlWork->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The encoding case moved the combo one step, yet after Stop it reads UTF-8 again.
    EXPECT_EQ(page->cbbEncoding->currentText().toStdString(), "UTF-8");
    EXPECT_EQ(page->tvNodes->topLevelItem(0)->text(0).toStdString(), "{}");
    EXPECT_EQ(page->ValueNodePath, "{}|shop");
    EXPECT_EQ(page->lblRows->text().toStdString(), rows);
  }
  // The tree goes on working on the file it shows.
  page->SetValueNodePath("{}|shop|orders^2");
  EXPECT_EQ(TOpenJsonDlg::NodePath(page->tvNodes->currentItem()), "{}|shop|orders^2");

  // Next loads the file named first and stays; the next Next saves it.
  *release = true;
  // With loads released, the first Next loads lines.json, named in the edit before the stop, and
  // stays; the second saves "[]".
  EXPECT_FALSE(PressNext(*page));
  EXPECT_EQ(page->tvNodes->topLevelItem(0)->text(0).toStdString(), "[]");
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().GetSourceFile(), File("lines.json"));
  EXPECT_EQ(Options().DataItem, "[]");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenJsonDlg, ALoadedSessionWhoseParseWasStoppedAppliesItsSettingsWhenNextLoadsTheFile) {
  test::WriteFile(File("shop.json"), ShopJson);
  typeOptions = std::make_unique<TConvertTypeOptions>();
  typeOptions->ConvertType = "FileToFile";
  typeOptions->SourceType = "Json";
  typeOptions->DestType = "Tsv";
  session = factory->NewConvertSession(typeOptions->Clone());
  Options().SetSourceFile(File("shop.json"));
  Options().SourceEncodingName = "UTF-8";
  Options().SetDataItem("{}|shop|orders^1");
  Options().Sublevel = 2;
  auto page = std::unique_ptr<TOpenJsonDlg>(dynamic_cast<TOpenJsonDlg*>(MakeWizardPage("TOpenJsonDlg").release()));
  page->Session = session.get();
  page->IsFirst = true;
  page->Loaded = true;
  page->show();
  auto release = test::HoldLongLoads(page.get());
  // The Stop is scheduled before PreparePage, because PreparePage starts the held load and returns
  // only once it ends.
  test::Later([&] { page->btnStopBusy->click(); }, 700);
  page->PreparePage();
  EXPECT_EQ(page->tvNodes->topLevelItem(0), nullptr) << "nothing of the file shown yet";
  EXPECT_EQ(services.Calls, Lines{}) << "no messages for settings not applied yet";
  *release = true;
  // Next loads the file first and then applies the stored path and sublevel, with no message,
  // since all are found.
  EXPECT_FALSE(PressNext(*page)) << "Next loads the file first";
  EXPECT_EQ(TOpenJsonDlg::NodePath(page->tvNodes->currentItem()), "{}|shop|orders^1");
  EXPECT_EQ(page->cbbSubLevel->currentText().toStdString(), "2");
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().DataItem, "{}|shop|orders^1");
  EXPECT_EQ(Options().Sublevel, 2);
  EXPECT_TRUE(reports.empty()) << reports.front();
}

}  // namespace

// Keys that differ only in letter case share a column in the preview as in a run, the later
// value standing; a document whose inner objects begin and end lines shows as the document.
TEST_F(OpenJsonDlg, ThePreviewReadsAsARunReads) {
  // Keys "A" and "a" share one column headed by the first spelling. Item one, A:1 then a:2, shows
  // 2; item two, a:3 then A:4, shows 4.
  test::WriteFile(File("case.json"), R"([{"A":1,"a":2},{"a":3,"A":4}])");
  // Every inner object opens and closes on lines of its own, yet the file reads as one document
  // whose rows member holds two records.
  test::WriteFile(File("rows.json"), "{\n\"rows\": [\n{\n\"a\": 1\n},\n{\n\"a\": 2\n}\n]\n}\n");
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("case.json"));
  EXPECT_EQ(Errors(), Lines{});
  ASSERT_EQ(page->grdData->ColCount(), 2);
  EXPECT_EQ(page->grdData->Cell(1, 0), "A");
  EXPECT_EQ(page->grdData->RowCount(), 3);
  EXPECT_EQ(page->grdData->Cell(1, 1), "2");
  EXPECT_EQ(page->grdData->Cell(1, 2), "4");

  page->edtDataFile->SetFileName(File("rows.json"));
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(page->tvNodes->topLevelItem(0)->text(0).toStdString(), "{}");
  EXPECT_EQ(page->ValueNodePath, "{}|rows");
  EXPECT_EQ(page->grdData->RowCount(), 3);
  EXPECT_EQ(page->grdData->Cell(1, 2), "2");
}

// A file in UTF-32 with its byte order mark, little- or big-endian, a document or a line per
// object: the page's tree, its preview and its view of the file read it, whatever the
// encoding box shows (it offers no UTF-32).
TEST_F(OpenJsonDlg, AUtf32FileIsPreviewedAndShown) {
  const struct {
    const char* name;
    std::string text, top;
    bool bigEndian;
  } cases[] = {
      {"document, little-endian", "[{\"a\": \"\xC3\xA9\"}, {\"a\": \"x\xF0\x9F\x98\x80\"}]\n", "[]", false},
      {"document, big-endian", "[{\"a\": \"\xC3\xA9\"}, {\"a\": \"x\xF0\x9F\x98\x80\"}]\n", "[]", true},
      {"lines, little-endian", "{\"a\": \"\xC3\xA9\"}\n{\"a\": \"x\xF0\x9F\x98\x80\"}\n", "[]", false},
      {"lines, big-endian", "{\"a\": \"\xC3\xA9\"}\r\n{\"a\": \"x\xF0\x9F\x98\x80\"}\r\n", "[]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The byte order and the text size give each case a file name of its own.
    const std::string file = File(std::string(c.bigEndian ? "be" : "le") + std::to_string(c.text.size()) + ".json");
    // The UTF-32 byte order mark comes first, FF FE 00 00 for little-endian or 00 00 FE FF for
    // big-endian, then the text encoded to match.
    test::WriteFile(file, (c.bigEndian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4)) +
                              EncodeUtf8ToBytes(c.text, c.bigEndian ? "UTF-32BE" : "UTF-32LE"));
    auto page = NewPage();
    page->edtDataFile->SetFileName(file);
    EXPECT_EQ(Errors(), Lines{});
    ASSERT_TRUE(page->tvNodes->topLevelItem(0));
    EXPECT_EQ(page->tvNodes->topLevelItem(0)->text(0).toStdString(), c.top);
    // Three rows: the key row and one per object.
    ASSERT_EQ(page->grdData->RowCount(), 3);
    EXPECT_EQ(page->grdData->Cell(1, 0), "a");
    EXPECT_EQ(page->grdData->Cell(1, 1), "\xC3\xA9");
    EXPECT_EQ(page->grdData->Cell(1, 2), "x\xF0\x9F\x98\x80");
    // CR is dropped from both texts and the last character is not compared, so only the content is
    // checked, not the line ends.
    std::string shown = page->edtFileContent->text().toStdString();
    std::erase(shown, '\r');
    std::string text = c.text;
    std::erase(text, '\r');
    EXPECT_EQ(shown.substr(0, text.size() - 1), text.substr(0, text.size() - 1));
  }
  // This test makes no claim about reports, so they are dropped.
  reports.clear();
}
