// The progress monitor's bar and label controls on Qt widgets (the run pages and the URL
// page show a monitor's progress through them).
#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>

#include <algorithm>

#include "app/ULog.h"
#include "engine/UGUIProgressMonitor.h"

namespace quarlen {

class TQtProgressBar : public TProgressBarControl {
 public:
  explicit TQtProgressBar(QProgressBar* bar) : Bar(bar) {}
  int32_t GetMax() const override { return Bar->maximum(); }
  void SetMax(int32_t max) override { Bar->setMaximum(std::max(0, max)); }
  void SetPosition(int32_t position) override { Bar->setValue(std::clamp(position, 0, Bar->maximum())); }
  void Repaint() override { Bar->update(); }
  QProgressBar* Bar;
};

class TQtLabel : public TLabelControl {
 public:
  explicit TQtLabel(QLabel* label) : Label(label) {}
  std::string GetCaption() const override { return Label->text().toStdString(); }
  // A caption or its tool tip may name a file or quote a server: shown as the dialogs show
  // messages.
  void SetCaption(const std::string& text) override { Label->setText(QString::fromStdString(ShownMessage(text))); }
  void SetHint(const std::string& text) override { Label->setToolTip(QString::fromStdString(ShownMessage(text))); }
  void SetTextColorBlue() override {
    QPalette colours = Label->palette();
    colours.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label->setPalette(colours);
  }
  void Repaint() override { Label->update(); }
  QLabel* Label;
};

}  // namespace quarlen
