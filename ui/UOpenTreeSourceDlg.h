// What the open pages of tree-shaped files (XML, JSON) share: the node tree (or the file's
// text) to choose the value node whose children are the records, the sub-level, Record On
// and a preview of ten records. Each page walks its own reader's nodes.
#pragma once

#include <functional>

#include "UOpenSourceDlg.h"
#include "USourceTextView.h"

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarlen {

class TStringGrid;
class TStringList;

class TOpenTreeSourceDlg : public TOpenSourceDlg {
 public:
  static constexpr int PreviewRowCount = 10;

  using TOpenSourceDlg::TOpenSourceDlg;

  virtual void LoadChildNodes(QTreeWidgetItem* node) = 0;
  // The reader's preview of the value node with the page's settings, into the grid.
  virtual void PreviewData() = 0;
  // Opens the tree down to ValueNodePath; a step the file lacks is named in a message and
  // the page goes on with the node it reached.
  virtual void ExpandToValueNode() = 0;
  // Previews, then lists the reader's Record On choices, keeping the chosen one if listed.
  void FillRecordOnList();
  void SetValueNodePath(const std::string& path);
  static QTreeWidgetItem* FindChildNode(QTreeWidgetItem* node, const std::string& text);
  void SelectSubLevel(int level);
  void SelectRecordOn(const std::string& text);

  QComboBox* cbbShowAs;
  QTreeWidget* tvNodes;
  TSourceTextView* edtFileContent;
  QLabel* lblValueNode;
  QLabel* lblRows;
  QComboBox* cbbSubLevel;
  QComboBox* cbbRecordOn;
  TStringGrid* grdData;

  std::string ValueNodePath;

 protected:
  using TAddRow = std::function<void(const char* caption, QWidget* control)>;
  // Lays out, below the page's controls so far, the Struct/File switch over the tree and the
  // file's text (coloured as `syntax`) on the left; Value Node, Records, To Sublevel, the rows `addRows` makes and
  // Record On on the right; the preview below. Called once by the page's constructor.
  void CreateNodeControls(TSourceTextView::TSyntax syntax,
                          const std::function<void(const TAddRow&)>& addRows = {});
  // A slot that does nothing while the page sets its controls or before a file is loaded.
  std::function<void()> WithFile(std::function<void()> handler);

  virtual void NodeExpanded(QTreeWidgetItem* node);
  virtual void NodeChanged(QTreeWidgetItem* node) = 0;
  virtual const TStringList& RecordOnChoices() const = 0;
  // Whether Record On applies to the page's settings (shown disabled otherwise).
  virtual bool RecordOnApplies() const { return true; }
  // An empty preview grid before a new file's first preview.
  void ClearPreview();
};

}  // namespace quarlen
