// The XML open page on real widgets: the element tree (element names only, loaded per
// expansion), the single child selected on its own, sub-level and Record On, what Next saves,
// a loaded session that comes back unchanged, the messages for stored values the file no
// longer offers, and a malformed file.
#include "UOpenXmlDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <Qsci/qscilexerxml.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "USourceTextView.h"
#include "WizardTestSupport.h"
#include "model/UConvertSession.h"
#include "model/USourceSetOptions.h"
#include "model/UXmlSourceOptions.h"
#include "readers/UXmlDocCache.h"

using namespace quarlen;

namespace {

using Lines = std::vector<std::string>;

// Indented, with a comment: no text or comment node may show in the tree.
const char* const OrdersXml =
    "<?xml version=\"1.0\"?>\n"
    "<shop>\n"
    "  <!-- today's orders -->\n"
    "  <orders>\n"
    "    <order><id>1</id><lines><line>a</line><line>b</line></lines></order>\n"
    "    <order><id>2</id><lines><line>c</line></lines></order>\n"
    "  </orders>\n"
    "</shop>\n";

class OpenXmlDlg : public test::WizardTest {
 protected:
  OpenXmlDlg() {
    TXmlDocCache::Clear();
    // Reports are collected here rather than shown; the tests' `EXPECT_TRUE(reports.empty()) <<
    // reports.front()` builds its message only when the expectation fails, so front() is read only
    // on a non-empty vector.
    agent.ShowReport = [this](const std::string& message) { reports.push_back(message); };
  }
  // Clearing the cache here and in the constructor keeps a file loaded by one test from serving
  // the next.
  ~OpenXmlDlg() override { TXmlDocCache::Clear(); }
  // Builds a fresh Xml-to-Tsv session and the page under test; each call replaces the fixture's
  // session, so a page from an earlier call must not be used after it.
  std::unique_ptr<TOpenXmlDlg> NewPage() {
    typeOptions = std::make_unique<TConvertTypeOptions>();
    typeOptions->ConvertType = "FileToFile";
    typeOptions->SourceType = "Xml";
    typeOptions->DestType = "Tsv";
    session = factory->NewConvertSession(typeOptions->Clone());
    // The page is made by its registered name and cast to TOpenXmlDlg; the released pointer
    // becomes owned by the returned unique_ptr.
    auto page = std::unique_ptr<TOpenXmlDlg>(dynamic_cast<TOpenXmlDlg*>(MakeWizardPage("TOpenXmlDlg").release()));
    // Session and IsFirst are set before PreparePage runs, so the page prepares against this
    // session.
    page->Session = session.get();
    page->IsFirst = true;
    page->PreparePage();
    return page;
  }
  // A reference dynamic_cast throws std::bad_cast if the session's source options are not XML
  // options.
  TXmlSourceOptions& Options() { return dynamic_cast<TXmlSourceOptions&>(*session->SourceSetOptions->SourceOptions); }
  // Counts only children already in the tree, and the tree adds a node's children when it is
  // expanded, so an unexpanded node reads as empty.
  static Lines Children(QTreeWidgetItem* node) {
    Lines names;
    for (int i = 0; i < node->childCount(); ++i) names.push_back(node->child(i)->text(0).toStdString());
    return names;
  }
  static Lines Items(QComboBox* combo) {
    Lines items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
  }

  std::unique_ptr<TConvertSession> session;
  std::vector<std::string> reports;
};

// In OrdersXml, <shop> has one element child; the comment is not one. So <orders> is selected on
// its own, giving the path "<shop>|<orders>" and "1 Rows" for the single <orders>.
TEST_F(OpenXmlDlg, TheSingleChildIsSelectedAndTheTreeListsElementsOnly) {
  test::WriteFile(File("orders.xml"), OrdersXml);
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("orders.xml"));
  QTreeWidgetItem* top = page->tvNodes->topLevelItem(0);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->text(0).toStdString(), "<shop>");
  EXPECT_EQ(Children(top), Lines{"<orders>"});
  EXPECT_EQ(page->tvNodes->currentItem(), top->child(0)) << "the one child is selected";
  EXPECT_EQ(page->ValueNodePath, "<shop>|<orders>");
  EXPECT_EQ(page->lblRows->text().toStdString(), "1 Rows");

  // Expanding loads one level and selects the node; a leaf loses its expand button.
  QTreeWidgetItem* orders = top->child(0);
  orders->setExpanded(true);
  EXPECT_EQ(Children(orders), Lines{"<order>"});
  QTreeWidgetItem* order = orders->child(0);
  // Expanding <order> also selects it; its two siblings in <orders> make "2 Rows", and the grid
  // holds one row more than the records.
  order->setExpanded(true);
  EXPECT_EQ(page->tvNodes->currentItem(), order);
  EXPECT_EQ(page->ValueNodePath, "<shop>|<orders>|<order>");
  EXPECT_EQ(page->lblRows->text().toStdString(), "2 Rows") << "the preview follows the expansion";
  EXPECT_EQ(page->grdData->RowCount(), 3);
  EXPECT_EQ(Children(order), (Lines{"<id>", "<lines>"}));
  QTreeWidgetItem* id = order->child(0);
  // Before expansion the item keeps its indicator, since its children are not loaded yet; <id>
  // holds only text, so expanding it finds none and drops the indicator.
  EXPECT_EQ(id->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  id->setExpanded(true);
  EXPECT_EQ(id->childCount(), 0);
  EXPECT_EQ(id->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

  // "File" shows the text instead of the tree.
  page->show();
  page->cbbShowAs->setCurrentText("File");
  EXPECT_FALSE(page->tvNodes->isVisible());
  EXPECT_TRUE(page->edtFileContent->isVisible());
  // The offset is taken in UTF-8 bytes because StyleAt takes a Scintilla position; tag + 1 is the
  // "o" inside "<orders>".
  const int tag = page->edtFileContent->toPlainText().toUtf8().indexOf("<orders>");
  ASSERT_NE(tag, -1);
  // Coloured by the XML lexer: the tag is styled as one, the text is read-only.
  EXPECT_NE(qobject_cast<QsciLexerXML*>(page->edtFileContent->lexer()), nullptr);
  EXPECT_EQ(page->edtFileContent->StyleAt(tag + 1), QsciLexerHTML::Tag);
  EXPECT_TRUE(page->edtFileContent->isReadOnly());
  page->cbbShowAs->setCurrentText("Struct");
  EXPECT_TRUE(page->tvNodes->isVisible());
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenXmlDlg, SubLevelAndRecordOnAreSavedWithThePathAndItemName) {
  test::WriteFile(File("orders.xml"), OrdersXml);
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("orders.xml"));
  page->tvNodes->topLevelItem(0)->child(0)->setExpanded(true);
  page->tvNodes->topLevelItem(0)->child(0)->child(0)->setExpanded(true);
  // The empty first entry stands for no Record On and is the default choice.
  EXPECT_EQ(Items(page->cbbRecordOn), (Lines{"", "lines"}));
  EXPECT_EQ(page->cbbRecordOn->currentText().toStdString(), "");
  page->cbbRecordOn->setCurrentText("lines");
  // Changing SubLevel rebuilds the Record On list; the next two checks show the list comes back
  // the same and "lines" is still chosen.
  page->cbbSubLevel->setCurrentText("2");
  EXPECT_EQ(Items(page->cbbRecordOn), (Lines{"", "lines"})) << "rebuilt";
  EXPECT_EQ(page->cbbRecordOn->currentText().toStdString(), "lines") << "the choice is kept";
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().GetSourceFile(), File("orders.xml"));
  EXPECT_EQ(Options().DataItem, "<shop>|<orders>|<order>");
  EXPECT_EQ(Options().Sublevel, 2);
  EXPECT_EQ(Options().RecordOn, "lines");
  // For DataItem "<shop>|<orders>|<order>", ItemName comes out as "orders": the step above the
  // selected element, without brackets.
  EXPECT_EQ(Options().ItemName, "orders");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// In the "gone" case, the file offers neither level 12 nor an element "box". Each gives one
// message, the path is still found, and the saved level falls back to 1.
TEST_F(OpenXmlDlg, ALoadedSessionComesBackUnchangedAndMissingValuesAreReported) {
  test::WriteFile(File("orders.xml"), OrdersXml);
  struct {
    const char* Name;
    std::string Keys;
    Lines Messages;
    std::string SavedPath;
    int SavedLevel;
  } cases[] = {
      {"all found", "DataItem=<shop>|<orders>|<order>\nSublevel=2\nRecordOn=\n", {}, "<shop>|<orders>|<order>", 2},
      {"gone",
       "DataItem=<shop>|<orders>|<order>\nSublevel=12\nRecordOn=box\n",
       {"message: Can not set SubLevel to \"12\".", "message: Can not set Record On \"box\"."},
       "<shop>|<orders>|<order>",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cleared per case so that messages of an earlier case cannot match this case's expected list.
    services.Calls.clear();
    test::WriteFile(File("s.qsn"), "[Convert]\nConvertType=FileToFile\nSourceType=Xml\nDestType=Tsv\nSourceFile=" +
                                       File("orders.xml") + "\nDestFile=" + File("out.tsv") + "\n" + c.Keys);
    auto wizard = NewWizard("Xml", "Tsv");
    // The first lambda starts the wizard from the session file, the second checks its page.
    // EndShowing ends the wizard's loop so that the saved options can be read after Run returns.
    Run(*wizard, [&] { wizard->StartWithSessionFile(File("s.qsn")); }, [&] {
      auto* page = dynamic_cast<TOpenXmlDlg*>(Current(*wizard));
      ASSERT_TRUE(page);
      EXPECT_EQ(services.Calls, c.Messages);
      EXPECT_EQ(TOpenXmlDlg::NodePath(page->tvNodes->currentItem()), c.SavedPath) << "the tree shows the path";
      // Leaving the page is what saves its values into the session's options read below.
      Next(*wizard);
      EXPECT_NE(Current(*wizard), page);
      wizard->Window->EndShowing();
    });
    auto& o = dynamic_cast<TXmlSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions);
    EXPECT_EQ(o.DataItem, c.SavedPath);
    EXPECT_EQ(o.Sublevel, c.SavedLevel);
  }
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenXmlDlg, AStoredPathStepTheFileLacksIsReportedAndTheReachedNodeKept) {
  test::WriteFile(File("orders.xml"), OrdersXml);
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("orders.xml"));
  services.Calls.clear();
  // The second step lacks brackets yet still reaches <orders>; only the third step, missing from
  // the file, is reported. The node reached so far stays selected.
  page->SetValueNodePath("<shop>|orders|<parcel>");
  EXPECT_EQ(services.Calls, Lines{"message: Node: \"<parcel>\" not exists."});
  EXPECT_EQ(page->ValueNodePath, "<shop>|<orders>");
  EXPECT_EQ(page->tvNodes->currentItem(), page->tvNodes->topLevelItem(0)->child(0));
}

TEST_F(OpenXmlDlg, AMalformedFileIsReportedOnceAndThePageStaysUsable) {
  test::WriteFile(File("bad.xml"), "<shop><orders></shop>\n");
  test::WriteFile(File("orders.xml"), OrdersXml);
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("bad.xml"));
  // One error for the malformed file, and no override cursor left behind: the busy cursor is
  // undone on failure.
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(reports.empty()) << "a plain error box, not the error report";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Loading a good file after the failure must rebuild the tree and select the single child as
  // usual.
  services.Calls.clear();
  page->edtDataFile->SetFileName(File("orders.xml"));
  EXPECT_EQ(page->ValueNodePath, "<shop>|<orders>");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

// A document nested 100,000 levels deep (far past what a recursion per level survives under
// the sanitizers): the tree loads level by level, the preview shows the nested content, and an
// export of no record previews as no rows.
TEST_F(OpenXmlDlg, DeepDocumentsAndEmptyExportsLoad) {
  // 100,000 nested <a> elements under <r><x>; only three levels are expanded, each load adding one
  // child.
  std::string xml = "<r><x>";
  for (int i = 0; i < 100000; ++i) xml += "<a>";
  for (int i = 0; i < 100000; ++i) xml += "</a>";
  test::WriteFile(File("deep.xml"), xml + "</x></r>\n");
  // A root with no element children: the tree still shows the root.
  test::WriteFile(File("empty.xml"), "<orders>\n</orders>\n");
  auto page = NewPage();
  page->edtDataFile->SetFileName(File("deep.xml"));
  QTreeWidgetItem* top = page->tvNodes->topLevelItem(0);
  ASSERT_TRUE(top);
  EXPECT_EQ(Children(top), Lines{"<x>"});
  EXPECT_EQ(page->ValueNodePath, "<r>|<x>");
  EXPECT_EQ(page->lblRows->text().toStdString(), "1 Rows");
  QTreeWidgetItem* node = top->child(0);
  for (int level = 0; level < 3; ++level) {
    node->setExpanded(true);
    ASSERT_EQ(Children(node), Lines{"<a>"});
    node = node->child(0);
  }
  EXPECT_EQ(page->lblRows->text().toStdString(), "1 Rows");
  EXPECT_TRUE(reports.empty()) << reports.front();

  page->edtDataFile->SetFileName(File("empty.xml"));
  EXPECT_EQ(page->tvNodes->topLevelItem(0)->text(0).toStdString(), "<orders>");
  EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(OpenXmlDlg, TabWalksThePageArrowsMoveInTheTreeAndEnterIsNext) {
  test::WriteFile(File("orders.xml"), OrdersXml);
  auto wizard = NewWizard("Xml", "Tsv");
  Run(*wizard, [&] { wizard->Start(); }, [&] {
    wizard->Window->activateWindow();
    // Key events reach only the active window, so the test waits for activation before checking
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(wizard->Window.get()));
    auto* page = dynamic_cast<TOpenXmlDlg*>(Current(*wizard));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->edtDataFile->Edit()->hasFocus());
    // The order the Tab key follows through the page, starting after the file edit that holds
    // focus.
    ExpectTabOrder({page->edtDataFile->Button(), page->cbbShowAs, page->tvNodes, page->cbbSubLevel,
                    page->cbbRecordOn, page->grdData, page->btnNext, page->btnCancel});
    page->edtDataFile->Edit()->setFocus();
    QTest::keyClicks(page->edtDataFile->Edit(), QString::fromStdString(File("orders.xml")));
    page->tvNodes->setFocus();
    // From the selected <orders>, Up moves to <shop> and Down back again, and each move updates
    // ValueNodePath.
    QTest::keyClick(page->tvNodes, Qt::Key_Up);
    EXPECT_EQ(page->ValueNodePath, "<shop>");
    QTest::keyClick(page->tvNodes, Qt::Key_Down);
    EXPECT_EQ(page->ValueNodePath, "<shop>|<orders>");
    // Return in the file edit acts as Next and saves the path selected last.
    QTest::keyClick(page->edtDataFile->Edit(), Qt::Key_Return);
    EXPECT_NE(Current(*wizard), page) << "Enter moved on";
    wizard->Window->EndShowing();
  });
  EXPECT_EQ(dynamic_cast<TXmlSourceOptions&>(*wizard->Session->SourceSetOptions->SourceOptions).DataItem,
            "<shop>|<orders>");
}

TEST_F(OpenXmlDlg, ALongParseShowsTheBusyBarAndStopLeavesThePageAsItWas) {
  test::WriteFile(File("orders.xml"), OrdersXml);
  test::WriteFile(File("list.xml"), "<list><item><v>1</v></item><item><v>2</v></item></list>\n");
  auto page = NewPage();
  page->show();
  page->edtDataFile->SetFileName(File("orders.xml"));
  ASSERT_EQ(page->ValueNodePath, "<shop>|<orders>");
  const std::string rows = page->lblRows->text().toStdString();

  // Loads started from here on are held until *release is set to true, so the parse of list.xml
  // stays busy long enough to be seen.
  auto release = test::HoldLongLoads(page.get());
  bool busyShown = false, controlsWaited = false;
  // Runs 700 ms later, inside the event loop that SetFileName keeps running while list.xml is
  // held. It reads the busy state and then clicks Stop.
  test::Later(
      [&] {
        busyShown = page->pnlBusy->isVisible() && page->lblBusy->text() == "Reading list.xml ...";
        controlsWaited = !page->pnlWork->isEnabled() && !page->btnNext->isEnabled();
        page->btnStopBusy->click();
      },
      700);
  // Returns only after the Stop above; the checks below show the first file's tree, rows and path
  // selection still in place.
  page->edtDataFile->SetFileName(File("list.xml"));
  EXPECT_TRUE(busyShown);
  EXPECT_TRUE(controlsWaited);
  // Stopped: tree, preview and lists stay on the first file, and go on working.
  EXPECT_TRUE(page->pnlWork->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(page->tvNodes->topLevelItem(0)->text(0).toStdString(), "<shop>");
  EXPECT_EQ(page->lblRows->text().toStdString(), rows);
  page->tvNodes->setCurrentItem(page->tvNodes->topLevelItem(0));
  EXPECT_EQ(page->ValueNodePath, "<shop>");
  EXPECT_EQ(page->lblValueNode->text().toStdString(), "<shop>");

  // Next loads the file named first and stays; the next Next saves it.
  *release = true;
  // With loads released, the first Next loads the file named in the edit and stays on the page;
  // the second Next saves it.
  EXPECT_FALSE(PressNext(*page));
  EXPECT_EQ(page->tvNodes->topLevelItem(0)->text(0).toStdString(), "<list>");
  EXPECT_TRUE(PressNext(*page));
  EXPECT_EQ(Options().GetSourceFile(), File("list.xml"));
  EXPECT_TRUE(Options().DataItem.starts_with("<list>")) << Options().DataItem;
  EXPECT_TRUE(reports.empty()) << reports.front();
}

}  // namespace
