/*
 * Shows an RDF source file on its wizard page and previews it as rows: one row per statement, or,
 * in the relational view, one row per subject of a chosen class. The named file is loaded on
 * RunLongLoad's helper thread into a shared TRdfFileStruct, and the page then fills the class
 * list, the raw text and the grid. The view buttons and the class list drive ApplyDataView and
 * ApplyClassType, which set the struct's mode and class before each PreviewRows. FUpdating marks
 * changes the page makes itself, so the Guarded slots skip them and the page calls the appliers
 * directly.
 */
#include "UOpenRdfDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "UOpenIniDlg.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "engine/UFilterDataReader.h"
#include "model/UConvertSession.h"
#include "model/UFormatTable.h"
#include "model/URdfSourceOptions.h"
#include "model/USourceSetOptions.h"
#include "readers/URdfFileStruct.h"
#include "readers/URdfReader.h"

namespace quarlen {

TOpenRdfDlg::TOpenRdfDlg()
    : TOpenSourceDlg("TOpenRdfDlg", "Open an RDF file", TFormatTable::Get("Rdf")) {
  auto* row = new QHBoxLayout();
  WorkLayout->addLayout(row);
  rgDataViewAs = new QGroupBox("Data View As", pnlWork);
  rgDataViewAs->setObjectName("rgDataViewAs");
  auto* views = new QGridLayout(rgDataViewAs);
  rbSpo = new QRadioButton("S-P-O", rgDataViewAs);
  rbSpo->setObjectName("rbSpo");
  rbRelational = new QRadioButton("Relational", rgDataViewAs);
  rbRelational->setObjectName("rbRelational");
  views->addWidget(rbSpo, 0, 0);
  views->addWidget(rbRelational, 0, 1);
  FViewGroup = new QButtonGroup(this);
  FViewGroup->addButton(rbSpo, 0);
  FViewGroup->addButton(rbRelational, 1);
  rbSpo->setChecked(true);
  row->addWidget(rgDataViewAs);

  lblRdfClassType = new QLabel("RDF Class Type", pnlWork);
  lblRdfClassType->setObjectName("lblRdfClassType");
  cbbRdfClassType = new QComboBox(pnlWork);
  cbbRdfClassType->setObjectName("cbbRdfClassType");
  cbbRdfClassType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbbRdfClassType->setMinimumContentsLength(30);
  lblRdfClassType->setBuddy(cbbRdfClassType);
  row->addWidget(lblRdfClassType);
  row->addWidget(cbbRdfClassType, 1);
  // The class list shows only in the relational view; ApplyDataView switches it.
  lblRdfClassType->setVisible(false);
  cbbRdfClassType->setVisible(false);

  memFileContent = new QPlainTextEdit(pnlWork);
  memFileContent->setObjectName("memFileContent");
  memFileContent->setReadOnly(true);
  memFileContent->setLineWrapMode(QPlainTextEdit::NoWrap);
  memFileContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memFileContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memFileContent->setTabChangesFocus(true);
  WorkLayout->addWidget(memFileContent, 2);

  grdData = new TStringGrid(pnlWork);
  grdData->setObjectName("grdData");
  WorkLayout->addWidget(grdData, 2);

  // idToggled also fires for the button being unchecked, so only the checked one applies the view
  // and one click applies it once.
  connect(FViewGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) Guarded(&TOpenRdfDlg::DataViewClicked)();
  });
  connect(cbbRdfClassType, &QComboBox::currentIndexChanged, this, Guarded(&TOpenRdfDlg::ApplyClassType));
}

void TOpenRdfDlg::BindSource() {
  RdfOptions = dynamic_cast<TRdfSourceOptions*>(Session->SourceSetOptions->SourceOptions.get());
  // Throws here so later steps never use a null RdfOptions or Reader.
  if (!RdfOptions) throw Exception("The RDF page needs an RDF source.");
  FileOptions = RdfOptions;
  Reader = dynamic_cast<TRdfReader*>(GetOriginDataReader(RdfOptions->DataReader.get()));
  if (!Reader) throw Exception("The RDF source has no RDF reader.");
}

std::string TOpenRdfDlg::DataViewText() const { return rbRelational->isChecked() ? "Relational" : "S-P-O"; }

void TOpenRdfDlg::SelectDataView(const std::string& text) {
  (text == "Relational" ? rbRelational : rbSpo)->setChecked(true);
}

void TOpenRdfDlg::DataFileChanged(bool typed) {
  if (FUpdating) return;
  // A new name first clears the old file's struct, list and grid; if the load is stopped or the
  // file is missing, the page stays reset.
  if (!DataFileName().empty()) ResetView();
  TOpenSourceDlg::DataFileChanged(typed);
}

void TOpenRdfDlg::ResetView() {
  // Under FUpdating the button and list changes below run none of the page's slots.
  TUpdatingGuard updating(FUpdating);
  FileStruct.reset();
  rbSpo->setChecked(true);
  rgDataViewAs->setEnabled(true);
  lblRdfClassType->setVisible(false);
  cbbRdfClassType->setVisible(false);
  cbbRdfClassType->clear();
  grdData->clear();
  grdData->SetRowCount(1);
  grdData->SetColCount(1);
}

void TOpenRdfDlg::LoadDataFile(const std::string& fileName) {
  // A large file takes a while: the busy bar offers Stop, which leaves the view reset.
  auto loaded = std::make_shared<std::shared_ptr<TRdfFileStruct>>();
  // The holder is shared with the helper thread, so a stopped load can still write into it after
  // this returns. False means Stop, and the view stays reset. An exception from the cache is
  // raised again by RunLongLoad and leaves here.
  if (!RunLongLoad("Loading " + ExtractFileName(fileName) + " ...",
                   [loaded, fileName] { *loaded = TRdfFileStructCache::GetFileStruct(fileName); }))
    return;
  FileStruct = *loaded;
  // JSON-LD previews 20 rows and every other format 100. The same limit caps the grid fill.
  PreviewRowLimit = FileStruct->Format() == "jsonld" ? 20 : 100;
  LoadFileContent(memFileContent, fileName);
  {
    TUpdatingGuard updating(FUpdating);
    // Filling under FUpdating keeps currentIndexChanged from running ApplyClassType for each added
    // item.
    for (const std::string& name : FileStruct->ClassTypes()) cbbRdfClassType->addItem(QString::fromStdString(name));
    FitComboDropDownWidth(cbbRdfClassType);
    cbbRdfClassType->setCurrentIndex(-1);  // a class is chosen in the relational view only
    rbSpo->setChecked(true);
    // Files loaded in chunks offer only the statement view.
    rgDataViewAs->setEnabled(FileStruct->SmallFile());
  }
  // With the guard released, the S-P-O view is applied once here.
  ApplyDataView();
}

void TOpenRdfDlg::DataViewClicked() {
  // With no file name there is nothing to apply the view to.
  if (!DataFileName().empty()) ApplyDataView();
}

void TOpenRdfDlg::ApplyDataView() {
  if (FUpdating || !FileStruct) return;
  FileStruct->SetDataMode(DataViewText());
  const bool relational = rbRelational->isChecked();
  lblRdfClassType->setVisible(relational);
  cbbRdfClassType->setVisible(relational);
  if (!relational) {
    PreviewRows();
    return;
  }
  // Selecting under the guard skips the slot, so ApplyClassType runs once below. An empty list
  // makes it run with an empty class name.
  if (cbbRdfClassType->count() > 0) {
    TUpdatingGuard updating(FUpdating);
    cbbRdfClassType->setCurrentIndex(0);
  }
  ApplyClassType();
}

void TOpenRdfDlg::ApplyClassType() {
  if (!FileStruct) return;
  // The grid drops to one cell before the new class is set, so the old class's rows don't linger
  // under the wait cursor.
  grdData->clear();
  grdData->SetRowCount(1);
  grdData->SetColCount(1);
  {
    TWaitCursor wait;
    FileStruct->SetClassType(cbbRdfClassType->currentText().toStdString());
  }
  PreviewRows();
}

void TOpenRdfDlg::PreviewRows() {
  if (!FileStruct) return;
  FileStruct->LoadPreviewRows(PreviewRowLimit);
  FillGridFromSampleRows(grdData, FileStruct->ColumnCaptions(), FileStruct->PreviewRows(), PreviewRowLimit);
}

void TOpenRdfDlg::ApplyStoredSettings() {
  if (!FileStruct) return;
  // The stored view and class are applied once, so the preview shows what Next saves.
  {
    TUpdatingGuard updating(FUpdating);
    // A disabled group (a file loaded in chunks) keeps S-P-O, whatever the session stored.
    if (rgDataViewAs->isEnabled()) SelectDataView(RdfOptions->RdfDataMode);
  }
  ApplyDataView();
  if (rbRelational->isChecked()) {
    // ApplyDataView already applied index 0, so only a later match is set. A stored class the list
    // lacks leaves the first class chosen.
    const int found = cbbRdfClassType->findText(QString::fromStdString(RdfOptions->RdfClassType), Qt::MatchExactly);
    if (found > 0) cbbRdfClassType->setCurrentIndex(found);  // runs ApplyClassType
  }
}

void TOpenRdfDlg::SaveSourceKeys() {
  RdfOptions->RdfDataMode = DataViewText();
  // The list's current text is saved whatever the view. It stays empty until the relational view
  // first picks a class.
  RdfOptions->SetRdfClassType(cbbRdfClassType->currentText().toStdString());
}

}  // namespace quarlen
