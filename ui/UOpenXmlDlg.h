// The open page of XML files: the element tree (loaded one level per expansion) to choose the
// value node whose children are the records, how many levels below it become columns, the
// element that starts a record, the file's text and a preview of ten records.
#pragma once

#include "UOpenSourceDlg.h"

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarlen {

class TSourceTextView;
class TStringGrid;
class TXmlReader;
class TXmlSourceOptions;

class TOpenXmlDlg : public TOpenSourceDlg {
 public:
  static constexpr int PreviewRowCount = 10;

  TOpenXmlDlg();

  void LoadRootNode();
  void AutoSelectNode();
  // "<root>|<orders>|<order>": the element names from the top node to `node`.
  static std::string NodePath(QTreeWidgetItem* node);
  void LoadChildNodes(QTreeWidgetItem* node);
  void FillRecordOnList();
  void PreviewData();
  void SetValueNodePath(const std::string& path);
  void ExpandToValueNode();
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
  int LastRecordCount = 0;  // of the last preview

 protected:
  void BindSource() override;
  void LoadDataFile(const std::string& fileName) override;
  void ApplyStoredSettings() override;
  void SaveSourceKeys() override;
  std::string FileChangePrefix() const override { return "XML File: "; }
  bool FileLoadPending() const override { return LoadedFileDiffers(); }

 private:
  void NodeExpanded(QTreeWidgetItem* node);
  void NodeChanged(QTreeWidgetItem* node);

  TXmlSourceOptions* XmlOptions = nullptr;
  bool FStoredPending = false;  // a loaded session's settings wait for its file to load
  TXmlReader* Reader = nullptr;
};

}  // namespace quarlen
