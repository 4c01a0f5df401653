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
  Invalidate();
}

void TWizardTree::SetItemIndex(int index) {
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
  FRects.resize(count);
  QPainter painter(this);
  painter.fillRect(rect(), FColor);
  int y = FTopMargin + V;
  for (int i = 0; i < count; ++i) {
    bool outer = i == 0 || i == count - 1;
    int x = outer ? FLeftMargin + Hs : FLeftMargin + W + 2 * Hs;
    QFontMetrics metrics(font());
    FRects[i] = QRect(x, y, W + Hs + metrics.horizontalAdvance(FItems[i]), H);
    DrawItem(painter, i, i == FItemIndex);
    y += H + 2 * V;
    painter.setPen(FLineColor);
    const QRect& r = FRects[i];
    const int top = r.top(), left = r.left();
    if (i == 0) {
      int across = x + W + Hs + W / 2;
      painter.drawLine(left + W, top + V, across, top + V);
      painter.drawLine(across, top + V, across, y + V);
    } else if (i == count - 2) {
      int centre = left + W / 2;
      int lastTop = y;  // the last row starts where this loop's y now stands
      painter.drawLine(centre, top + H, centre, lastTop + V);
      painter.drawLine(centre, lastTop + V, x - W - 1, lastTop + V);
    } else if (i < count - 1) {
      int centre = left + W / 2;
      painter.drawLine(centre, top + H, centre, y);
    }
  }
  if (count > 0) {
    int x = FLeftMargin + Hs + W / 2;
    int lastTop = FTopMargin + V + (count - 1) * (H + 2 * V);
    painter.setPen(FLineColor);
    painter.drawLine(x, FTopMargin + V + H, x, lastTop);
  }
}

void TWizardTree::DrawItem(QPainter& painter, int index, bool highlighted) {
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
  painter.fillRect(QRect(textX, r.top(), std::max(0, r.right() + 1 - textX), H), FColor);
  painter.setPen(FFontColor);
  int textTop = r.top() + (H - metrics.height()) / 2;
  painter.drawText(textX, textTop + metrics.ascent(), FItems[index]);
  r.setRight(r.left() + W + Hs + metrics.horizontalAdvance(FItems[index]) - 1);
}

void TWizardTree::mousePressEvent(QMouseEvent* event) {
  QPoint point = event->position().toPoint();
  int candidate = -1;
  for (int i = 0; i < static_cast<int>(FRects.size()); ++i)
    if (FRects[i].contains(point)) {
      candidate = i;
      break;
    }
  if (candidate < 0 || candidate == FItemIndex) return;
  bool allow = true;
  if (OnChanging) OnChanging(this, candidate, allow);
  if (!allow) return;
  SetItemIndex(candidate);
  if (OnChange) OnChange(this);
}

}  // namespace quarlen
