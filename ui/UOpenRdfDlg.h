// The open page of RDF files (Turtle, N3, N-Triples, N-Quads, RDF/XML, JSON-LD): the file,
// its data view ("S-P-O": a row per statement; "Relational": a row per subject, optionally
// of one class), the file's preview text and a preview of the view's rows.
#pragma once

#include <memory>

#include "UOpenSourceDlg.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QRadioButton;

namespace quarlen {

class TRdfFileStruct;
class TRdfReader;
class TRdfSourceOptions;
class TStringGrid;

class TOpenRdfDlg : public TOpenSourceDlg {
 public:
  TOpenRdfDlg();

  void ResetView();
  void ApplyDataView();
  void ApplyClassType();
  void PreviewRows();
  // The text of the chosen data view.
  std::string DataViewText() const;
  void SelectDataView(const std::string& text);

  QGroupBox* rgDataViewAs;
  QRadioButton* rbSpo;
  QRadioButton* rbRelational;
  QLabel* lblRdfClassType;
  QComboBox* cbbRdfClassType;
  QPlainTextEdit* memFileContent;
  TStringGrid* grdData;

  std::shared_ptr<TRdfFileStruct> FileStruct;
  int PreviewRowLimit = 100;

 protected:
  void BindSource() override;
  void LoadDataFile(const std::string& fileName) override;
  void ApplyStoredSettings() override;
  void SaveSourceKeys() override;
  void DataFileChanged(bool typed) override;
  std::string FileChangePrefix() const override { return "Rdf File: "; }

 private:
  void DataViewClicked();

  TRdfSourceOptions* RdfOptions = nullptr;
  TRdfReader* Reader = nullptr;
  QButtonGroup* FViewGroup;
};

}  // namespace quarlen
