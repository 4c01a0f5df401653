/*
 * Backs the folder step of a wizard. TFolderEdit pairs a line edit with a "..." browse button.
 * TOpenFolderDlg fills its controls from the session's folder choice, scans the folder for the
 * preview and for the Next check, and writes the controls back. PreparePage binds the
 * folder-choice and file-source options of the session's set, so it must run before SavePage,
 * which uses both pointers. ScanFolder records the folder, mask and recursion it scanned, so
 * CheckFolderInputs can spot a scan made for other inputs and scan again before Next.
 */
#include "UOpenFolderDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "UFormHelpers.h"
#include "UUIServices.h"
#include "app/UAppSettings.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "model/UConvertSession.h"
#include "model/UFileSourceOptions.h"
#include "model/UFolderChoiceOptions.h"
#include "model/UNItemSourceSetOptions.h"
#include "text/UStrUtils.h"

namespace quarlen {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Makes a folder comparable: made absolute, links and existing parts resolved by weakly_canonical,
// then "." and ".." removed. The error_code overloads are used, so a path that cannot be resolved
// does not throw here.
std::string CanonicalFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
  std::string text = path.lexically_normal().string();
  // lexically_normal keeps a trailing separator, so "/data/" would differ from "/data"; it is
  // dropped for any text longer than one character, so a root "/" stays as it is.
  return text.size() > 1 ? ExcludeTrailingPathDelimiter(text) : text;
}

}  // namespace

// Used by CheckFolderInputs to refuse a Move To folder that is the data folder under another
// spelling.
bool SameFolder(const std::string& a, const std::string& b) { return CanonicalFolder(a) == CanonicalFolder(b); }

// The edit and the button are created in the initializer list, so both exist before the layout
// adds them; focus given to the widget goes on to the edit through the focus proxy.
TFolderEdit::TFolderEdit(QWidget* parent) : QWidget(parent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FButton);
  FButton->setText("...");
  // Tab focus only: clicking the button does not take focus from the edit.
  FButton->setFocusPolicy(Qt::TabFocus);
  setFocusProxy(FEdit);
  connect(FButton, &QToolButton::clicked, this, [this] { Browse(); });
}

std::string TFolderEdit::Folder() const { return Trim(FEdit->text().toStdString()); }
void TFolderEdit::SetFolder(const std::string& folder) { FEdit->setText(Q(folder)); }

// Starts the dialog at the typed folder when it exists, else at the last open folder; an empty
// choice leaves the edit as it was.
void TFolderEdit::Browse() {
  std::string start = Folder();
  if (start.empty() || !DirectoryExists(start)) start = GetLastOpenFolder();
  std::string chosen = UIServices().SelectFolder(DialogTitle, start);
  if (!chosen.empty()) SetFolder(chosen);
}

TOpenFolderDlg::TOpenFolderDlg() {
  setObjectName("TOpenFolderDlg");
  btnBack->setVisible(false);
  auto* layout = new QVBoxLayout(pnlWork);
  auto* grid = new QGridLayout();
  layout->addLayout(grid);
  auto caption = [this](const char* text, QWidget* buddy) {
    auto* label = new QLabel(text, pnlWork);
    label->setBuddy(buddy);
    return label;
  };

  edtDataFolder = new TFolderEdit(pnlWork);
  edtDataFolder->setObjectName("edtDataFolder");
  edtDataFolder->DialogTitle = "Data Folder";
  cbbFilter = new QComboBox(pnlWork);
  cbbFilter->setObjectName("cbbFilter");
  cbbFilter->setEditable(true);
  cbbFilter->setInsertPolicy(QComboBox::NoInsert);
  // Default masks; SetFileFilters replaces them with the source type's own list.
  cbbFilter->addItems({"*.*", "*.txt", "*.csv", "*.tsv", "*.dat"});
  chkRecursive = new QCheckBox("Recursive Folders", pnlWork);
  chkRecursive->setObjectName("chkRecursive");
  btnPreview = new QPushButton("Preview", pnlWork);
  btnPreview->setObjectName("btnPreview");
  btnPreview->setAutoDefault(false);
  grid->addWidget(caption("Data Folder", edtDataFolder), 0, 0);
  // The folder field spans columns 1 to 3, above the filter, the recursion box and Preview; only
  // column 1 stretches.
  grid->addWidget(edtDataFolder, 0, 1, 1, 3);
  grid->addWidget(caption("Filter", cbbFilter), 1, 0);
  grid->addWidget(cbbFilter, 1, 1);
  grid->addWidget(chkRecursive, 1, 2);
  grid->addWidget(btnPreview, 1, 3);
  grid->setColumnStretch(1, 1);

  lblFileCount = new QLabel("Files:", pnlWork);
  lblFileCount->setObjectName("lblFileCount");
  lblFirstFile = new QLabel("First File:", pnlWork);
  lblFirstFile->setObjectName("lblFirstFile");
  lblFirstFile->setTextFormat(Qt::PlainText);
  lblFirstFile->setWordWrap(true);
  layout->addWidget(lblFileCount);
  layout->addWidget(lblFirstFile);
  layout->addSpacing(12);

  chkFileNameAsColumn = new QCheckBox("FileName As Column", pnlWork);
  chkFileNameAsColumn->setObjectName("chkFileNameAsColumn");
  chkWithoutExt = new QCheckBox("Without File Ext", pnlWork);
  chkWithoutExt->setObjectName("chkWithoutExt");
  // Without File Ext matters only with the file-name column, so it starts disabled and follows
  // chkFileNameAsColumn's toggles, connected below.
  chkWithoutExt->setEnabled(false);
  auto* nameRow = new QHBoxLayout();
  nameRow->addWidget(chkFileNameAsColumn);
  nameRow->addWidget(chkWithoutExt);
  nameRow->addStretch(1);
  layout->addLayout(nameRow);

  chkMoveFiles = new QCheckBox("After Converting, move successful files", pnlWork);
  chkMoveFiles->setObjectName("chkMoveFiles");
  layout->addWidget(chkMoveFiles);
  edtMoveToFolder = new TFolderEdit(pnlWork);
  edtMoveToFolder->setObjectName("edtMoveToFolder");
  edtMoveToFolder->DialogTitle = "To Folder";
  // Disabled until moving is checked, by the same kind of toggle link.
  edtMoveToFolder->setEnabled(false);
  lblMoveToFolder = caption("To Folder", edtMoveToFolder);
  lblMoveToFolder->setObjectName("lblMoveToFolder");
  auto* moveRow = new QHBoxLayout();
  moveRow->addWidget(lblMoveToFolder);
  moveRow->addWidget(edtMoveToFolder, 1);
  layout->addLayout(moveRow);
  layout->addStretch(1);

  connect(chkFileNameAsColumn, &QCheckBox::toggled, this, [this](bool on) { chkWithoutExt->setEnabled(on); });
  connect(chkMoveFiles, &QCheckBox::toggled, this, [this](bool on) { edtMoveToFolder->setEnabled(on); });
  connect(btnPreview, &QPushButton::clicked, this, [this] { PreviewFolder(); });
}

// Empty pieces from the split are skipped, and the first remaining mask becomes current; a list of
// only empty pieces leaves the box without items.
void TOpenFolderDlg::SetFileFilters(const std::string& maskList) {
  TStringList masks;
  SplitString(maskList, ";", masks);
  cbbFilter->clear();
  for (const std::string& mask : masks)
    if (!mask.empty()) cbbFilter->addItem(Q(mask));
  if (cbbFilter->count() > 0) cbbFilter->setCurrentIndex(0);
}

std::string TOpenFolderDlg::FilterText() const { return cbbFilter->currentText().toStdString(); }

// The options are bound first, so a session without a folder choice and a file source fails before
// any control changes; only a loaded session fills the controls.
void TOpenFolderDlg::PreparePage() {
  auto* set = dynamic_cast<TNItemSourceSetOptions*>(Session->SourceSetOptions);
  FolderOptions = set ? dynamic_cast<TFolderChoiceOptions*>(set->SetChooser.get()) : nullptr;
  SourceOptions = set ? dynamic_cast<TFileSourceOptions*>(set->SourceOptions.get()) : nullptr;
  if (!FolderOptions || !SourceOptions) throw Exception("The Open Source Set step needs a folder of files.");
  if (!Loaded) return;
  edtDataFolder->SetFolder(FolderOptions->DataFolder);
  cbbFilter->setCurrentText(Q(FolderOptions->Filter));
  chkRecursive->setChecked(FolderOptions->Recursive);
  // Setting these boxes fires their toggled handlers, so the dependent fields are enabled to match
  // the stored flags.
  chkFileNameAsColumn->setChecked(FolderOptions->FileNameAsColumn);
  chkWithoutExt->setChecked(FolderOptions->WithoutFileExt);
  chkMoveFiles->setChecked(FolderOptions->MoveFiles);
  edtMoveToFolder->SetFolder(FolderOptions->MoveToFolder);
  // Fills the file count and first file and records the scan, or shows a message when the stored
  // folder is gone.
  PreviewFolder();
}

// Refresh runs after the folder fields are written, so GetFirstItem reflects the saved folder,
// mask and recursion; the file source then gets that item and the name flags.
void TOpenFolderDlg::SavePage() {
  FolderOptions->DataFolder = edtDataFolder->Folder();
  FolderOptions->Filter = FilterText();
  FolderOptions->Recursive = chkRecursive->isChecked();
  FolderOptions->FileNameAsColumn = chkFileNameAsColumn->isChecked();
  FolderOptions->WithoutFileExt = chkWithoutExt->isChecked();
  FolderOptions->MoveFiles = chkMoveFiles->isChecked();
  FolderOptions->MoveToFolder = edtMoveToFolder->Folder();
  FolderOptions->Refresh();
  SourceOptions->SetSourceFile(FolderOptions->GetFirstItem());
  SourceOptions->FileNameColumn = chkFileNameAsColumn->isChecked();
  // Without File Ext is stored as set only together with the file-name column, whatever
  // chkWithoutExt shows.
  SourceOptions->FileNameWithoutExt = chkFileNameAsColumn->isChecked() && chkWithoutExt->isChecked();
}

// The inputs are recorded before scanning, for ScanIsCurrent to compare against; the scanner gets
// the folder with a trailing delimiter.
void TOpenFolderDlg::ScanFolder() {
  Scanner.Clear();
  FScannedFolder = edtDataFolder->Folder();
  FScannedMask = FilterText();
  FScannedRecursive = chkRecursive->isChecked();
  Scanner.SetFolder(IncludeTrailingPathDelimiter(FScannedFolder));
  Scanner.SetMask(FScannedMask);
  Scanner.SetRecursive(FScannedRecursive);
  Scanner.Scan();
  FScanned = true;
}

// The folder is compared as trimmed text, so another spelling of the same folder counts as a new
// input and causes a rescan.
bool TOpenFolderDlg::ScanIsCurrent() const {
  return FScanned && FScannedFolder == edtDataFolder->Folder() && FScannedMask == FilterText() &&
         FScannedRecursive == chkRecursive->isChecked();
}

void TOpenFolderDlg::PreviewFolder() {
  const std::string folder = edtDataFolder->Folder();
  // A missing folder is reported before any scan, and the labels keep what they showed.
  if (!DirectoryExists(folder)) {
    UIServices().ShowMessage("Folder " + folder + " not exits.");
    return;
  }
  {
    TWaitCursor wait;
    ScanFolder();
  }
  // The labels are updated even for zero files, before the message about it.
  lblFileCount->setText(Q("Files : " + std::to_string(Scanner.FileCount)));
  lblFirstFile->setText(Q("First File : " + Scanner.FirstFile));
  if (Scanner.FileCount == 0) UIServices().ShowMessage("No " + FilterText() + " file in this folder.");
}

// Checks in order: a folder is given, it exists, then, only when moving, the Move To folder is
// given, exists and differs. Each failure shows one message, focuses the field where there is one,
// and returns false.
bool TOpenFolderDlg::CheckFolderInputs() {
  const std::string folder = edtDataFolder->Folder();
  if (folder.empty()) {
    UIServices().ShowMessage("Please select data folder.");
    SetFocusIfPossible(edtDataFolder->Edit());
    return false;
  }
  if (!DirectoryExists(folder)) {
    UIServices().ShowMessage("Folder " + folder + " not exits.");
    return false;
  }
  if (chkMoveFiles->isChecked()) {
    const std::string moveTo = edtMoveToFolder->Folder();
    std::string problem;
    if (moveTo.empty())
      problem = "Please select Move To Folder.";
    else if (!DirectoryExists(moveTo))
      problem = "The Move To Folder \"" + moveTo + "\" not exists.";
    else if (SameFolder(moveTo, folder))
      problem = "The Move To Folder can not same to Data Folder.";
    if (!problem.empty()) {
      UIServices().ShowMessage(problem);
      SetFocusIfPossible(edtMoveToFolder->Edit());
      return false;
    }
  }
  // A scan of another folder, mask or depth than the fields now show is done again.
  if (!ScanIsCurrent() || Scanner.FileCount == 0) {
    TWaitCursor wait;
    ScanFolder();
  }
  if (Scanner.FileCount == 0) {
    UIServices().ShowMessage("No " + FilterText() + " files in " + folder);
    SetFocusIfPossible(edtDataFolder->Edit());
    return false;
  }
  return true;
}

// GoNext runs only when every input check passes.
void TOpenFolderDlg::btnNextClick() {
  if (CheckFolderInputs()) GoNext();
}

}  // namespace quarlen
