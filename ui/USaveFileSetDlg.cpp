/*
 * Builds and drives the wizard page that sends each source item to its own file inside one folder.
 * The constructor lays out the folder row, an optional encoding row and a field grid that is
 * visible only while column mapping is on; subclasses add their rows to FormatLayout. PreparePage
 * binds the session's source, set and file-destination options, takes the container through
 * virtual TakeContainer, then fills the page from stored values when Loaded or from the source
 * otherwise. btnNextClick commits the grid edit and validates before GoNext, and SavePage writes
 * everything back.
 */
#include "USaveFileSetDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "UTargetCheck.h"
#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "app/URtl.h"
#include "model/UConvertSession.h"
#include "model/UFileDestOptions.h"
#include "model/UFolderContainOptions.h"
#include "model/UNItemDestSetOptions.h"
#include "model/USourceSetOptions.h"
#include "text/UDateFormatMatcher.h"

namespace quarlen {

TSaveFileSetDlg::TSaveFileSetDlg(const char* className, bool hasEncoding) {
  setObjectName(className);
  auto* layout = new QVBoxLayout(pnlWork);
  FormatLayout = new QFormLayout();
  layout->addLayout(FormatLayout);

  lblDataFolder = new QLabel("Data Folder:", pnlWork);
  edtDataFolder = new TFolderEdit(pnlWork);
  edtDataFolder->setObjectName("edtDataFolder");
  edtDataFolder->DialogTitle = "Data Folder";
  // The proposed folder is "export_tables" appended to the documents folder. A loaded session
  // replaces it in PreparePage.
  edtDataFolder->SetFolder(GetDocumentsFolder() + "export_tables");
  lblDataFolder->setBuddy(edtDataFolder->Edit());
  FormatLayout->addRow(lblDataFolder, edtDataFolder);
  if (hasEncoding) {
    lblEncoding = new QLabel("Encoding:", pnlWork);
    cbbEncoding = new QComboBox(pnlWork);
    cbbEncoding->setObjectName("cbbEncoding");
    FillEncodingComboBox(cbbEncoding);
    lblEncoding->setBuddy(cbbEncoding);
    FormatLayout->addRow(lblEncoding, cbbEncoding);
  }

  cbMapColumns = new QCheckBox("Map Columns For Similar Files", pnlWork);
  cbMapColumns->setObjectName("cbMapColumns");
  layout->addWidget(cbMapColumns);
  grdFields = AddFieldGrid(pnlWork, layout, "grdFields",
                           {{"Include", 60, TFieldGrid::ckCheck},
                            {"Source Column", 140, TFieldGrid::ckReadOnly},
                            {"Destination Column", 160, TFieldGrid::ckText},
                            {"Date Format", 120, TFieldGrid::ckPickList},
                            {"Is Numeric", 80, TFieldGrid::ckCheck},
                            {"NullIf", 80, TFieldGrid::ckText}},
                           colInclude, btnSelectAll, btnSelectNone);
  layout->addStretch(0);
  // Run once here so that the grid and its buttons start in step with the checkbox's initial
  // state.
  cbMapColumnsClick();

  // The handler is skipped while Updating, because PreparePage sets the box inside a guard and
  // then calls cbMapColumnsClick itself after LoadFormat.
  connect(cbMapColumns, &QCheckBox::toggled, this, [this] {
    if (!Updating) cbMapColumnsClick();
  });
}

void TSaveFileSetDlg::cbMapColumnsClick() {
  const bool map = cbMapColumns->isChecked();
  for (QWidget* control : {static_cast<QWidget*>(grdFields), static_cast<QWidget*>(btnSelectAll),
                           static_cast<QWidget*>(btnSelectNone)})
    control->setVisible(map);
}

void TSaveFileSetDlg::TakeContainer() {
  Container = &OptionsAs<TFolderContainOptions>(SetOptions->SetContainer.get());
  ExportOptions = Container->ExportOptions.get();
}

std::string TSaveFileSetDlg::ContainerFolder() const { return Container->GetDestFolder(); }
void TSaveFileSetDlg::SetContainerFolder(const std::string& folder) { Container->SetDestFolder(folder); }

void TSaveFileSetDlg::PreparePage() {
  SourceOptions = Session->SourceSetOptions->SourceOptions.get();
  SetOptions = &OptionsAs<TNItemDestSetOptions>(Session->DestSetOptions);
  DestOptions = &OptionsAs<TFileDestOptions>(SetOptions->DestOptions.get());
  TakeContainer();
  // Sets the date-format column back to 120 each time the page is prepared.
  grdFields->SetColWidth(colDateFormat + 1, 120);
  if (Loaded) {
    {
      // The guard keeps change handlers quiet while stored values are shown.
      TUpdatingGuard guard(Updating);
      edtDataFolder->SetFolder(ContainerFolder());
      // Both pointers are checked: cbbEncoding is null on pages built without encoding, and
      // Container is null on the Excel page.
      if (cbbEncoding && Container) ShowComboText(cbbEncoding, Container->GetEncoding());
      cbMapColumns->setChecked(SourceOptions->MapColumns);
    }
    LoadFormat();
    cbMapColumnsClick();
    // A loaded session fills the grid from its stored destination items, including the Is Numeric
    // column. A new one fills it from the source columns.
    FillFieldGridFromDestItems(grdFields, *Session, colInclude, colSource, colDest, colDateFormat, colNumeric);
  } else {
    FillFieldGridFromSource(grdFields, *Session, colInclude, colSource, colDest, colDateFormat, colNumeric);
  }
  // The NULL IF cells are filled after the rows exist. Stored values are used only when Loaded.
  FillNullIfCells(grdFields, *Session, colNullIf, Loaded);
}

// The folder is made (as the file-target pages' folders are at the run) only once the rest
// of the page is right, and refused with the reason when it cannot be made or written into.
bool TSaveFileSetDlg::ValidatePage() {
  const std::string folder = edtDataFolder->Folder();
  if (folder.empty()) {
    UIServices().ShowMessage("Please choice data file folder.");
    SetFocusIfPossible(edtDataFolder->Edit());
    return false;
  }
  // The grid is checked only while the map is on, since SavePage ignores it otherwise.
  // IsNotCleared counts any Include cell other than "0", including an empty one, as included.
  if (cbMapColumns->isChecked()) {
    if (!ValidateFieldGrid(grdFields, colInclude, colDest)) return false;
    if (!CheckFieldTexts(grdFields, colInclude, {colDest, colDateFormat, colNullIf}, IsNotCleared)) return false;
  }
  // A non-empty result is the reason the folder cannot be used.
  const std::string problem = MakeWritableFolder(folder);
  if (!problem.empty()) {
    UIServices().ShowMessage("The target folder can not be used: " + problem);
    SetFocusIfPossible(edtDataFolder->Edit());
    return false;
  }
  return true;
}

void TSaveFileSetDlg::btnNextClick() {
  // Committing first makes a cell still being edited count in both validation and SavePage.
  grdFields->CommitEdit();
  if (ValidatePage()) GoNext();
}

void TSaveFileSetDlg::SavePage() {
  // The folder is stored through the virtual setter so that the Excel page writes its own
  // container.
  SetContainerFolder(edtDataFolder->Folder());
  if (cbbEncoding && Container) Container->SetEncoding(cbbEncoding->currentText().toStdString());
  SaveFormat();
  SourceOptions->MapColumns = cbMapColumns->isChecked();
  // With the map off, the stored column selection and destination items are left as they were.
  if (!SourceOptions->MapColumns) return;
  // Only "0" leaves a column out here.
  SaveFieldGrid(grdFields, *SourceOptions, *DestOptions, IsNotCleared,
                {colInclude, colSource, colDest, colDateFormat, colNumeric, colNullIf});
}

}  // namespace quarlen
