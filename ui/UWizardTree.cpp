/*
 * Paints the step list and turns clicks into step changes. ItemLeft places the first and last
 * items at the margin and inner ones a box and a space further in; TextRight, minimumSizeHint and
 * paintEvent measure from the same spacing fields. paintEvent records each item's hit rectangle in
 * FRects, which mousePressEvent searches. The property setters go through SetValue, which repaints
 * only on a real change; SetItems always does.
 */
#include "UWizardTree.h"

#include <QMouseEvent>
#include <QPainter>

namespace quarlen {

TWizardTree::TWizardTree(QWidget* parent)
    : QWidget(parent), FItems({"Start", "First Page", "Second Page", "Finish"}) {
  FColor = palette().color(QPalette::Window);
  setObjectName("WizardTree");
}

void TWizardTree::SetItems(const QStringList& items) {
  FItems = items;
  // The size hint depends on the names, so the layout is told to ask again.
  updateGeometry();
  Invalidate();
}

int TWizardTree::ItemLeft(int index) const {
  const bool outer = index == 0 || index == FItems.size() - 1;
  // With the defaults (margin 4, space 4, box 16) outer items start at 8 and inner ones at 4 + 16
  // + 8 = 28.
  return outer ? FLeftMargin + FHorizontalSpace : FLeftMargin + FBoxWidth + 2 * FHorizontalSpace;
}

int TWizardTree::TextRight(int index, const QFont& font) const {
  if (index < 0 || index >= FItems.size()) return 0;
  int textX = ItemLeft(index) + FBoxWidth + FHorizontalSpace;
  // Outer names sit further right to clear the connector column: for item 0 the text starts at 8 +
  // 16 + 4 + 4 + 8 = 40.
  if (index == 0 || index == FItems.size() - 1) textX += FHorizontalSpace + FBoxWidth / 2;
  return textX + QFontMetrics(font).horizontalAdvance(FItems[index]);
}

QSize TWizardTree::minimumSizeHint() const {
  QFont bold = font();
  bold.setBold(true);
  int width = 0;
  for (int i = 0; i < FItems.size(); ++i) width = std::max(width, TextRight(i, bold));
  const int count = static_cast<int>(FItems.size());
  // With the defaults and four steps: 4 + 8 + 4 × (17 + 16) = 144.
  const int height = FTopMargin + FVerticalSpace + count * (FBoxHeight + 2 * FVerticalSpace);
  return QSize(width + FLeftMargin + FHorizontalSpace, height);
}

void TWizardTree::SetItemIndex(int index) {
  // -1 clears the highlight; anything out of range, or the current index, changes nothing.
  if (index < -1 || index >= FItems.size() || index == FItemIndex) return;
  FItemIndex = index;
  Invalidate();
}

void TWizardTree::Invalidate() {
  ++RepaintRequests;
  update();
}

// Each item is drawn before its connectors, so the box drawn for the next item covers the
// end of the line that reaches into it.
void TWizardTree::paintEvent(QPaintEvent*) {
  const int W = FBoxWidth, H = FBoxHeight, Hs = FHorizontalSpace, V = FVerticalSpace;
  const int count = static_cast<int>(FItems.size());
  // FRects is rebuilt on every paint, so hit-testing follows the latest layout.
  FRects.resize(count);
  QPainter painter(this);
  painter.fillRect(rect(), FColor);
  int y = FTopMargin + V;
  for (int i = 0; i < count; ++i) {
    int x = ItemLeft(i);
    QFontMetrics metrics(font());
    // Measured in the normal font here; DrawItem trims the right edge to the font it actually
    // uses.
    FRects[i] = QRect(x, y, W + Hs + metrics.horizontalAdvance(FItems[i]), H);
    DrawItem(painter, i, i == FItemIndex);
    y += H + 2 * V;
    painter.setPen(FLineColor);
    const QRect& r = FRects[i];
    const int top = r.top(), left = r.left();
    if (i == 0) {
      // For item 0 the connector turns down at 8 + 16 + 4 + 8 = 36, the centre of an inner box at
      // 28, and ends inside the next box, which covers it.
      int across = x + W + Hs + W / 2;
      painter.drawLine(left + W, top + V, across, top + V);
      painter.drawLine(across, top + V, across, y + V);
    } else if (i == count - 2) {
      int centre = left + W / 2;
      int lastTop = y;  // the last row starts where this loop's y now stands
      painter.drawLine(centre, top + H, centre, lastTop + V);
      // The horizontal line ends at x - W - 1, inside the last item's box, which is drawn next and
      // covers that end.
      painter.drawLine(centre, lastTop + V, x - W - 1, lastTop + V);
    } else if (i < count - 1) {
      int centre = left + W / 2;
      painter.drawLine(centre, top + H, centre, y);
    }
  }
  if (count > 0) {
    // The spine joins the first and last boxes at their centre column, 4 + 4 + 8 = 16 with the
    // defaults, from the first box's bottom to the last row's top.
    int x = FLeftMargin + Hs + W / 2;
    int lastTop = FTopMargin + V + (count - 1) * (H + 2 * V);
    painter.setPen(FLineColor);
    painter.drawLine(x, FTopMargin + V + H, x, lastTop);
  }
}

void TWizardTree::DrawItem(QPainter& painter, int index, bool highlighted) {
  // Guards against an index outside the items or outside FRects.
  if (index < 0 || index >= FItems.size() || index >= static_cast<int>(FRects.size())) return;
  const int W = FBoxWidth, H = FBoxHeight, Hs = FHorizontalSpace;
  QRect& r = FRects[index];
  painter.fillRect(QRect(r.left(), r.top(), W, H), highlighted ? FSelectedBoxColor : FBoxColor);
  int textX = r.left() + W + Hs;
  if (index == 0 || index == FItems.size() - 1) textX += Hs + W / 2;
  QFont itemFont = font();
  itemFont.setBold(highlighted);
  painter.setFont(itemFont);
  QFontMetrics metrics(itemFont);
  // Clears the text area first, so a name repainted narrower or no longer bold leaves no trace.
  painter.fillRect(QRect(textX, r.top(), std::max(0, r.right() + 1 - textX), H), FColor);
  painter.setPen(FFontColor);
  int textTop = r.top() + (H - metrics.height()) / 2;
  painter.drawText(textX, textTop + metrics.ascent(), FItems[index]);
  // The hit area now ends where the name ends in the font just drawn, bold or not.
  r.setRight(r.left() + W + Hs + metrics.horizontalAdvance(FItems[index]) - 1);
}

void TWizardTree::mousePressEvent(QMouseEvent* event) {
  QPoint point = event->position().toPoint();
  int candidate = -1;
  // The first rectangle holding the point wins; clicks on empty space are ignored.
  for (int i = 0; i < static_cast<int>(FRects.size()); ++i)
    if (FRects[i].contains(point)) {
      candidate = i;
      break;
    }
  if (candidate < 0 || candidate == FItemIndex) return;
  bool allow = true;
  // OnChanging may veto the change by clearing allow; OnChange fires only after the index has
  // moved.
  if (OnChanging) OnChanging(this, candidate, allow);
  if (!allow) return;
  SetItemIndex(candidate);
  if (OnChange) OnChange(this);
}

}  // namespace quarlen
