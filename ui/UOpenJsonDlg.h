// The open page of JSON files (a document, one object per line, or objects over several
// lines): the encoding, the node tree (loaded one level per expansion) to choose the value
// node, sub-level, the array settings, Record On, the file's text and a preview of ten records.
#pragma once

#include <memory>

#include "UOpenSourceDlg.h"

class QComboBox;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarlen {

class TJsonFormatDetector;
class TJsonReader;
class TJsonSourceOptions;
class TStringGrid;

class TOpenJsonDlg : public TOpenSourceDlg {
 public:
  static constexpr int PreviewRowCount = 10;
  static constexpr int ListedItemCount = 10;  // array items listed before "..."

  TOpenJsonDlg();
  ~TOpenJsonDlg() override;

  void ReloadFile();
  void ResetReadControls();
  std::string RootNodeText();
  void LoadRootNode();
  void AutoSelectNode();
  // "{}|orders^2": the steps from the top node; an array item (or "...") is its parent's
  // path, "^" and its position.
  static std::string NodePath(QTreeWidgetItem* node);
  void LoadChildNodes(QTreeWidgetItem* node);
  void FillRecordOnList();
  void PreviewData();
  void SetValueNodePath(const std::string& path);
  void ExpandToValueNode();
  static QTreeWidgetItem* FindChildNode(QTreeWidgetItem* node, const std::string& text);
  void SelectSubLevel(int level);
  void SelectRecordOn(const std::string& text);
  void SelectArrayDataMode(const std::string& text);
  void SelectArrayObjectValue(const std::string& text);

  QComboBox* cbbEncoding;
  QComboBox* cbbShowAs;
  QTreeWidget* tvNodes;
  QPlainTextEdit* edtFileContent;
  QLabel* lblValueNode;
  QLabel* lblRows;
  QComboBox* cbbSubLevel;
  QComboBox* cbbArrayDataMode;
  QComboBox* cbbArrayObjectValue;
  QComboBox* cbbRecordOn;
  TStringGrid* grdData;

  std::string ValueNodePath;

 protected:
  void BindSource() override;
  void LoadDataFile(const std::string& fileName) override;
  void ApplyStoredSettings() override;
  void SaveSourceKeys() override;
  std::string FileChangePrefix() const override { return "Json File: "; }

 private:
  void NodeExpanded(QTreeWidgetItem* node);
  void NodeChanged(QTreeWidgetItem* node);
  void ConfigReader();

  TJsonSourceOptions* JsonOptions = nullptr;
  TJsonReader* Reader = nullptr;
  std::unique_ptr<TJsonFormatDetector> FDetector;
};

}  // namespace quarlen
