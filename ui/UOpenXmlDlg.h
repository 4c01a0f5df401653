// The open page of XML files: the element tree (loaded one level per expansion) to choose the
// value node whose children are the records, how many levels below it become columns, the
// element that starts a record, the file's text and a preview of ten records.
#pragma once

#include "UOpenTreeSourceDlg.h"

namespace quarlen {

class TXmlReader;
class TXmlSourceOptions;

class TOpenXmlDlg : public TOpenTreeSourceDlg {
 public:
  TOpenXmlDlg();

  void LoadRootNode();
  void AutoSelectNode();
  // "<root>|<orders>|<order>": the element names from the top node to `node`.
  static std::string NodePath(QTreeWidgetItem* node);
  void LoadChildNodes(QTreeWidgetItem* node) override;
  void PreviewData() override;
  void ExpandToValueNode() override;

  int LastRecordCount = 0;  // of the last preview

 protected:
  void BindSource() override;
  void LoadDataFile(const std::string& fileName) override;
  void ApplyStoredSettings() override;
  void SaveSourceKeys() override;
  std::string FileChangePrefix() const override { return "XML File: "; }
  bool FileLoadPending() const override { return LoadedFileDiffers(); }
  void NodeChanged(QTreeWidgetItem* node) override;
  const TStringList& RecordOnChoices() const override;

 private:
  TXmlSourceOptions* XmlOptions = nullptr;
  bool FStoredPending = false;  // a loaded session's settings wait for its file to load
  TXmlReader* Reader = nullptr;
};

}  // namespace quarlen
