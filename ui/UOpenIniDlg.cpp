/*
 * Backs the INI open page. BindSource ties the page to the session's INI options and reader.
 * Loading a file fills the section list and the file's preview text. Each change of section loads
 * that section's values into the reader and shows them in the grid. ApplyStoredSettings selects
 * the stored section, also matching a "$" variant of its name, and SaveSourceKeys writes the
 * list's text back.
 */
#include "UOpenIniDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "USourceTextView.h"
#include "UUIServices.h"
#include "app/UExceptions.h"
#include "engine/UFilterDataReader.h"
#include "model/UConvertSession.h"
#include "model/UFormatTable.h"
#include "model/UIniSourceOptions.h"
#include "model/USourceSetOptions.h"
#include "readers/UIniReader.h"
#include "text/UEncoding.h"
#include "text/ULineCount.h"
#include "text/UTextFile.h"

namespace quarlen {

void LoadFileContent(QPlainTextEdit* memo, const std::string& fileName) { memo->setPlainText(FilePreviewText(fileName)); }

TOpenIniDlg::TOpenIniDlg()
    : TOpenSourceDlg("TOpenIniDlg", "Open an INI file", TFormatTable::Get("Ini")) {
  auto* row = new QHBoxLayout();
  WorkLayout->addLayout(row);
  cbbSection = new QComboBox(pnlWork);
  cbbSection->setObjectName("cbbSection");
  auto* lblSection = new QLabel("Section", pnlWork);
  lblSection->setBuddy(cbbSection);
  row->addWidget(lblSection);
  row->addWidget(cbbSection, 1);
  row->addStretch(1);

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
  WorkLayout->addWidget(grdData, 1);

  // The list's index also changes when LoadDataFile clears and refills it and when SelectSection
  // picks an entry, both inside a TUpdatingGuard.
  connect(cbbSection, &QComboBox::currentIndexChanged, this, Guarded(&TOpenIniDlg::LoadSection));
}

void TOpenIniDlg::BindSource() {
  IniOptions = dynamic_cast<TIniSourceOptions*>(Session->SourceSetOptions->SourceOptions.get());
  if (!IniOptions) throw Exception("The INI page needs an INI source.");
  FileOptions = IniOptions;
  Reader = dynamic_cast<TIniReader*>(GetOriginDataReader(IniOptions->DataReader.get()));
  if (!Reader) throw Exception("The INI source has no INI reader.");
}

void TOpenIniDlg::LoadDataFile(const std::string& fileName) {
  {
    TUpdatingGuard updating(FUpdating);
    cbbSection->clear();
    // The reader is given the file before the section names are read, since ReadSectionNames takes
    // no file argument.
    Reader->SetFileName(fileName);
    Reader->ReadSectionNames();
    LoadFileContent(memFileContent, fileName);
    for (const std::string& name : Reader->GetSectionNames()) cbbSection->addItem(QString::fromStdString(name));
    // A file without sections leaves the list empty; LoadSection below still runs, and
    // PreviewSection then returns without touching the grid.
    if (cbbSection->count() > 0) cbbSection->setCurrentIndex(0);
    FitComboDropDownWidth(cbbSection);
  }
  // Called after the guard has ended, so the first section is loaded and previewed here.
  LoadSection();
}

// The reader keeps the loaded values, which PreviewSection's Open then reads.
void TOpenIniDlg::LoadSection() {
  {
    TWaitCursor wait;
    Reader->LoadSectionValues(cbbSection->currentText().toStdString());
  }
  PreviewSection();
}

// Reads at most PreviewRowCount rows of the section into the grid and closes the reader on the
// normal path and on the throwing path.
void TOpenIniDlg::PreviewSection() {
  if (cbbSection->count() == 0) return;
  Reader->SetFileName(DataFileName());
  Reader->SetSection(cbbSection->currentText().toStdString());
  Reader->Open();
  try {
    FillGridFromReader(grdData, *Reader, PreviewRowCount);
  } catch (...) {
    Reader->Close();
    throw;
  }
  Reader->Close();
}

// Example: a missing "Data" tries "Data$", and a missing "Data$" tries "Data"; erase removes only
// the first "$", so "A$B$" tries "AB$".
void TOpenIniDlg::SelectSection(const std::string& name) {
  int found = cbbSection->findText(QString::fromStdString(name), Qt::MatchExactly);
  if (found < 0) {
    const std::string::size_type dollar = name.find('$');
    const std::string other = dollar == std::string::npos ? name + "$" : std::string(name).erase(dollar, 1);
    found = cbbSection->findText(QString::fromStdString(other), Qt::MatchExactly);
  }
  if (found < 0) {
    UIServices().ShowMessage("Section: \"" + name + "\" not exists.");
    SetFocusIfPossible(cbbSection);
    return;
  }
  TUpdatingGuard updating(FUpdating);
  cbbSection->setCurrentIndex(found);
}

void TOpenIniDlg::ApplyStoredSettings() {
  // What is shown is what Next saves: the stored section and its preview.
  // An empty section reads the file's "Default" section.
  SelectSection(IniOptions->DataSection.empty() ? std::string("Default") : IniOptions->DataSection);
  // Runs even when no section matched, so the section that is current is loaded and previewed.
  LoadSection();
}

void TOpenIniDlg::SaveSourceKeys() { IniOptions->SetDataSection(cbbSection->currentText().toStdString()); }

}  // namespace quarlen
