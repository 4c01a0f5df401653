/*
 * Builds the delimited-text controls (delimiter, quote, header line, line-break replacement) once,
 * for the Set Target page and the Set Target Set page alike, and moves their values to and from
 * TTxtExportOptions. The page forwards PrepareFormat and SaveFormat to the shared
 * TTxtFormatControls. SetFileType passes the chosen type's format table row on to SetFormat.
 */
#include "USaveTxtDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "UFormHelpers.h"
#include "model/UFileDestOptions.h"
#include "model/UFormatTable.h"
#include "model/UTxtExportOptions.h"

namespace quarlen {

namespace {

// Editable with NoInsert: a typed text such as ";" stays the combo's current text, and Save reads
// it through currentText, but it is never added to the list. The initial selection is given by
// index into `items`.
QComboBox* FreeTextCombo(QWidget* parent, const char* name, const QStringList& items, int selected) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->addItems(items);
  combo->setCurrentIndex(selected);
  return combo;
}

// Every box starts ticked; the caption is also the visible label.
QCheckBox* CheckBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(true);
  return box;
}

}  // namespace

// Index 1 selects "|" as the delimiter and "'" as the quote, so a new session starts with a bar
// and a single quote. The checkbox rows take an empty label so they line up under the field
// column.
void TTxtFormatControls::Create(QWidget* parent, QFormLayout* layout) {
  cbbDelimiter = FreeTextCombo(parent, "cbbDelimiter", {",", "|", "#", "TAB", "WHITESPACE"}, 1);
  cbbQuote = FreeTextCombo(parent, "cbbQuote", {"\"", "'", "None"}, 1);
  chkHeader = CheckBox(parent, "chkHeader", "Field Name In File Header");
  chkReplaceCRLF = CheckBox(parent, "chkReplaceCRLF", "Replace CRLF With Space");
  layout->addRow("Delimiter:", cbbDelimiter);
  layout->addRow("Quoted By:", cbbQuote);
  layout->addRow(QString(), chkHeader);
  layout->addRow(QString(), chkReplaceCRLF);
}

// CSV and TSV files start with the double quote of RFC 4180, which every other program
// reads: a single quote around every value splits 'Grace, H.' in two there. A TXT file keeps
// the form's bar and single quote.
const TFormat* TTxtFormatControls::ApplyFileType(const std::string& type) {
  const TFormat* format = TFormatTable::FindDelimitedText(type);
  // A row with an empty Delimiter is still returned, so the caller changes the extension and
  // filter while the user's delimiter and quote stay. Index 0 of cbbQuote is the double quote.
  if (format && *format->Delimiter) {
    cbbDelimiter->setCurrentText(format->Delimiter);
    cbbQuote->setCurrentIndex(0);
  }
  return format;
}

// Both combos are editable, so setCurrentText puts the stored text in the edit line even when the
// list lacks it, for example a stored ";".
void TTxtFormatControls::Load(const TTxtExportOptions& options) {
  cbbDelimiter->setCurrentText(QString::fromStdString(options.DestDelimiter));
  cbbQuote->setCurrentText(QString::fromStdString(options.DestQuotedBy));
  chkHeader->setChecked(options.Header);
  chkReplaceCRLF->setChecked(options.ReplaceCRLF);
}

void TTxtFormatControls::Save(TTxtExportOptions& options) const {
  options.DestDelimiter = cbbDelimiter->currentText().toStdString();
  options.DestQuotedBy = cbbQuote->currentText().toStdString();
  options.Header = chkHeader->isChecked();
  options.ReplaceCRLF = chkReplaceCRLF->isChecked();
  options.QuotedNumber = true;
  options.Trailing = false;
}

// The controls go into FormatLayout after the base's file name and encoding rows. The public
// pointers alias those owned through FFormat.
TSaveTxtDlg::TSaveTxtDlg() : TSaveTargetDlg("TSaveTxtDlg", TFormatTable::Get("Txt")) {
  FFormat.Create(pnlWork, FormatLayout);
  cbbDelimiter = FFormat.cbbDelimiter;
  cbbQuote = FFormat.cbbQuote;
  chkHeader = FFormat.chkHeader;
  chkReplaceCRLF = FFormat.chkReplaceCRLF;
}

// An unknown type leaves both the controls and the page's extension and filter as they were.
void TSaveTxtDlg::SetFileType(const std::string& fileType) {
  const TFormat* format = FFormat.ApplyFileType(fileType);
  if (!format) return;
  SetFormat(*format);
}

void TSaveTxtDlg::PrepareFormat() {
  // Without loaded options the controls keep the defaults from Create: "|", "'" and both boxes
  // ticked.
  if (Loaded) FFormat.Load(OptionsAs<TTxtExportOptions>(ExportOptions));
}

void TSaveTxtDlg::SaveFormat() { FFormat.Save(OptionsAs<TTxtExportOptions>(ExportOptions)); }

}  // namespace quarlen
