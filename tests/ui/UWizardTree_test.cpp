// The step list: geometry and colours as painted, the ItemIndex rules and clicks.
#include "UWizardTree.h"

#include <QImage>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

using namespace quarlen;

namespace {

const QColor Background(0, 64, 128);

class WizardTree : public test::UiTest {
 protected:
  WizardTree() {
    tree.SetColor(Background);
    tree.resize(160, 200);
    tree.SetItems({"Open Source", "Set Target", "Summary", "Convert Data"});
    tree.SetItemIndex(1);
  }
  QImage Paint() { return tree.grab().toImage(); }
  TWizardTree tree;
};

}  // namespace

TEST_F(WizardTree, FourStepsAreDrawnWithOuterStepsAtTheMarginAndInnerIndented) {
  QImage image = Paint();
  const auto& rects = tree.ItemRects();
  ASSERT_EQ(rects.size(), 4u);
  // x: margin 4 + space 4 for the first and the last; 4 + 16 + 2 * 4 for the inner ones.
  // y: margin 4 + 8, then one row of 17 + 2 * 8 per item.
  const int expectedLeft[] = {8, 28, 28, 8};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rects[i].left(), expectedLeft[i]);
    EXPECT_EQ(rects[i].top(), 12 + i * 33);
    EXPECT_EQ(rects[i].height(), 17);
    // The box: lime for the current step, gray for the others.
    QColor box = image.pixelColor(rects[i].left() + 8, rects[i].top() + 8);
    EXPECT_EQ(box, i == 1 ? QColor(0, 255, 0) : QColor(128, 128, 128));
  }
  // The connector of the first step: right from its box at top + 8 to the centre of the
  // indented boxes (x = 36), then down into the second box.
  EXPECT_EQ(image.pixelColor(30, 20), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(36, 30), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(40, 30), Background);
  // From the third step down to the last row and left into the last box.
  EXPECT_EQ(image.pixelColor(36, 105), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(26, 119), QColor(Qt::white));
  // Between the two inner steps: down from the bottom centre of the second box.
  EXPECT_EQ(image.pixelColor(36, 12 + 33 + 17 + 5), QColor(Qt::white));
  // The left vertical line from the first box's bottom centre to the last row.
  EXPECT_EQ(image.pixelColor(16, 60), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(16, 100), QColor(Qt::white));
  // Away from every box and line only the background.
  EXPECT_EQ(image.pixelColor(2, 150), Background);
  EXPECT_EQ(image.pixelColor(150, 195), Background);
  // The text of the current step lies right of its box, within the item's area.
  EXPECT_GT(rects[1].width(), 16 + 4);
}

TEST_F(WizardTree, ItemIndexAcceptsMinusOneToLastAndIgnoresTheRest) {
  Paint();
  struct Case {
    int value, expected;
    bool repaint;
  };
  const Case cases[] = {{1, 1, false}, {-2, 1, false}, {4, 1, false}, {99, 1, false},
                        {3, 3, true},  {-1, -1, true}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    int before = tree.RepaintRequests;
    tree.SetItemIndex(c.value);
    EXPECT_EQ(tree.ItemIndex(), c.expected);
    EXPECT_EQ(tree.RepaintRequests - before, c.repaint ? 1 : 0);
  }
  int before = tree.RepaintRequests;
  tree.SetBoxWidth(16);  // unchanged: no repaint
  tree.SetBoxColor(QColor(128, 128, 128));
  EXPECT_EQ(tree.RepaintRequests, before);
  tree.SetBoxWidth(20);
  EXPECT_EQ(tree.RepaintRequests, before + 1);
  tree.SetVersion("2.0");
  EXPECT_EQ(tree.Version(), "1.0");
  EXPECT_EQ(TWizardTree().Items(), QStringList({"Start", "First Page", "Second Page", "Finish"}));
}

TEST_F(WizardTree, ClickMovesTheHighlightUnlessRefused) {
  tree.show();
  Paint();
  std::vector<int> changing;
  int changes = 0;
  bool allow = true;
  tree.OnChanging = [&](TWizardTree*, int index, bool& allowed) {
    changing.push_back(index);
    allowed = allow;
  };
  tree.OnChange = [&](TWizardTree*) { ++changes; };
  auto click = [&](QPoint point) { QTest::mouseClick(&tree, Qt::LeftButton, Qt::NoModifier, point); };

  click(tree.ItemRects()[1].center());  // the current step
  click(QPoint(20, 190));               // below the last step
  EXPECT_TRUE(changing.empty());
  allow = false;
  click(tree.ItemRects()[3].center());
  EXPECT_EQ(tree.ItemIndex(), 1);
  allow = true;
  click(tree.ItemRects()[3].center());
  EXPECT_EQ(tree.ItemIndex(), 3);
  EXPECT_EQ(changing, (std::vector<int>{3, 3}));
  EXPECT_EQ(changes, 1);
  QImage image = Paint();
  EXPECT_EQ(image.pixelColor(tree.ItemRects()[3].left() + 8, tree.ItemRects()[3].top() + 8), QColor(0, 255, 0));
  EXPECT_EQ(image.pixelColor(tree.ItemRects()[1].left() + 8, tree.ItemRects()[1].top() + 8), QColor(128, 128, 128));
}
