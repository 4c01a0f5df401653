// The open page of JSON files (a document, one object per line, or objects over several
// lines): the encoding, the node tree (loaded one level per expansion) to choose the value
// node, sub-level, the array settings, Record On, the file's text and a preview of ten records.
#pragma once

#include "UOpenTreeSourceDlg.h"

namespace quarlen {

class TJsonReader;
class TJsonSourceOptions;

class TOpenJsonDlg : public TOpenTreeSourceDlg {
 public:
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
  void LoadChildNodes(QTreeWidgetItem* node) override;
  void PreviewData() override;
  void ExpandToValueNode() override;
  void SelectArrayDataMode(const std::string& text);
  void SelectArrayObjectValue(const std::string& text);

  QComboBox* cbbEncoding;
  QComboBox* cbbArrayDataMode;
  QComboBox* cbbArrayObjectValue;

 protected:
  void BindSource() override;
  void LoadDataFile(const std::string& fileName) override;
  void ApplyStoredSettings() override;
  void SaveSourceKeys() override;
  std::string FileChangePrefix() const override { return "Json File: "; }
  bool FileLoadPending() const override;
  void NodeExpanded(QTreeWidgetItem* node) override;
  void NodeChanged(QTreeWidgetItem* node) override;
  const TStringList& RecordOnChoices() const override;
  // Flat array items are records of their own: Record On does not apply.
  bool RecordOnApplies() const override;

 private:
  void ConfigReader();
  // Parses the file (and counts its lines) on a helper thread, with the busy bar when it
  // takes long; false when stopped. Stopped or failed, the encoding box shows again the
  // encoding of the file shown.
  bool ParseFile(const std::string& fileName, const std::string& encoding);
  void ShowLoadedEncoding();

  TJsonSourceOptions* JsonOptions = nullptr;
  bool FStoredPending = false;  // a loaded session's settings wait for its file to load
  TJsonReader* Reader = nullptr;
  std::string FLoadedEncoding = "UTF-8";  // the encoding LoadedFile is shown in
};

}  // namespace quarlen
