// The step list at the left of every wizard page: the steps as boxes joined by lines, the
// first and last at the left margin and the inner ones indented, the current step in a
// highlighted box with its name in bold. A click on a step moves the highlight.
#pragma once

#include <QColor>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QPainter;

#include <functional>
#include <vector>

namespace quarlen {

class TWizardTree : public QWidget {
 public:
  explicit TWizardTree(QWidget* parent = nullptr);

  const QStringList& Items() const { return FItems; }
  void SetItems(const QStringList& items);
  int ItemIndex() const { return FItemIndex; }
  // Accepts -1 up to the item count - 1; any other value, or the current one, is ignored.
  void SetItemIndex(int index);

  QColor LineColor() const { return FLineColor; }
  void SetLineColor(const QColor& color) { SetValue(FLineColor, color); }
  QColor SelectedBoxColor() const { return FSelectedBoxColor; }
  void SetSelectedBoxColor(const QColor& color) { SetValue(FSelectedBoxColor, color); }
  QColor BoxColor() const { return FBoxColor; }
  void SetBoxColor(const QColor& color) { SetValue(FBoxColor, color); }
  int HorizontalSpace() const { return FHorizontalSpace; }
  void SetHorizontalSpace(int value) { SetValue(FHorizontalSpace, value); }
  int VerticalSpace() const { return FVerticalSpace; }
  void SetVerticalSpace(int value) { SetValue(FVerticalSpace, value); }
  int BoxHeight() const { return FBoxHeight; }
  void SetBoxHeight(int value) { SetValue(FBoxHeight, value); }
  int BoxWidth() const { return FBoxWidth; }
  void SetBoxWidth(int value) { SetValue(FBoxWidth, value); }
  int LeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(int value) { SetValue(FLeftMargin, value); }
  int TopMargin() const { return FTopMargin; }
  void SetTopMargin(int value) { SetValue(FTopMargin, value); }
  QString Version() const { return "1.0"; }
  void SetVersion(const QString&) {}  // read-only

  // The background of the panel (the pages use dark blue).
  QColor Color() const { return FColor; }
  void SetColor(const QColor& color) { SetValue(FColor, color); }
  QColor FontColor() const { return FFontColor; }
  void SetFontColor(const QColor& color) { SetValue(FFontColor, color); }

  // Asked before a click changes the step (sender, new index, allow).
  std::function<void(TWizardTree*, int, bool&)> OnChanging;
  std::function<void(TWizardTree*)> OnChange;

  // The hit area of each item (its box and text) as last painted.
  const std::vector<QRect>& ItemRects() const { return FRects; }
  // Where the item's name ends at the right when written in `font`.
  int TextRight(int index, const QFont& font) const;
  // Wide enough for every name in bold (the highlighted step's font), tall enough for every
  // step: the list never cuts a name, whichever step is current.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override { return minimumSizeHint(); }
  // How often the control asked to be repainted (for tests of the setters).
  int RepaintRequests = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  template <typename T>
  void SetValue(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Invalidate();
  }
  void Invalidate();
  int ItemLeft(int index) const;
  void DrawItem(QPainter& painter, int index, bool highlighted);

  QStringList FItems;
  int FItemIndex = 0;
  QColor FLineColor = Qt::white;
  QColor FSelectedBoxColor = QColor(0, 255, 0);
  QColor FBoxColor = QColor(128, 128, 128);
  QColor FColor;
  QColor FFontColor = Qt::white;
  int FHorizontalSpace = 4;
  int FVerticalSpace = 8;
  int FBoxHeight = 17;
  int FBoxWidth = 16;
  int FLeftMargin = 4;
  int FTopMargin = 4;
  std::vector<QRect> FRects;
};

}  // namespace quarlen
