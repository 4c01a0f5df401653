/*
 * Runs the delimited-text open page: it shows the file's first lines in a memo, asks the sniffer
 * (TTxtReadParser) to guess header, delimiter, quote and column count from the controls, and
 * previews records through the bound TTxtReader into the grid. BindSource must run before the
 * other steps, since it sets TxtOptions and Reader. After a change the chain is usually
 * LoadFileHead, then SniffFile, then PreviewFile, and SaveSourceKeys writes the controls back into
 * the options. Methods that set controls themselves do it under TUpdatingGuard on FUpdating, so
 * the Guarded slots and DataFileChanged skip those changes instead of starting the chain again.
 * FStoredStartRow keeps a loaded session's start row selectable even when the file shows fewer
 * lines.
 */
#include "UOpenTxtDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <algorithm>

#include "UFormHelpers.h"
#include "UGridHelpers.h"
#include "USourceFileFilters.h"
#include "app/UExceptions.h"
#include "app/URtl.h"
#include "app/UStringList.h"
#include "engine/UFilterDataReader.h"
#include "model/UConvertSession.h"
#include "model/UFormatTable.h"
#include "model/USourceSetOptions.h"
#include "model/UTxtSourceOptions.h"
#include "text/UEncoding.h"
#include "text/ULineCount.h"
#include "text/UTextFile.h"
#include "text/UTxtDelimiter.h"
#include "text/UTxtReader.h"

namespace quarlen {

namespace {

// Converters between std::string and QString, which Qt does as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

}  // namespace

TOpenTxtDlg::TOpenTxtDlg()
    : TOpenSourceDlg("TOpenTxtDlg", "Open a File", TextFilesFilter) {
  // Created in tab order.
  auto* grid = new QGridLayout();
  WorkLayout->addLayout(grid);
  // Makes a caption whose buddy is the given control, so the caption's shortcut moves focus to it.
  auto label = [this](const char* text, QWidget* buddy) {
    auto* caption = new QLabel(text, pnlWork);
    caption->setBuddy(buddy);
    return caption;
  };

  cbbEncoding = new QComboBox(pnlWork);
  cbbEncoding->setObjectName("cbbEncoding");
  FillEncodingComboBox(cbbEncoding);
  lblFileSize = new QLabel("File Size:", pnlWork);
  lblFileSize->setObjectName("lblFileSize");
  edtStartRow = new QSpinBox(pnlWork);
  edtStartRow->setObjectName("edtStartRow");
  // With no file the only row is 1; LoadFileHead raises the maximum to the number of lines it
  // reads.
  edtStartRow->setRange(1, 1);
  edtStartRow->setValue(1);
  grid->addWidget(label("Encoding", cbbEncoding), 0, 0);
  grid->addWidget(cbbEncoding, 0, 1);
  grid->addWidget(label("Start At Row", edtStartRow), 0, 2);
  grid->addWidget(edtStartRow, 0, 3);
  grid->addWidget(lblFileSize, 0, 4);
  grid->setColumnStretch(4, 1);

  auto* lblShowTop = new QLabel("Show Top 100 Rows ", pnlWork);
  WorkLayout->addWidget(lblShowTop);
  memFileData = new QPlainTextEdit(pnlWork);
  memFileData->setObjectName("memFileData");
  memFileData->setReadOnly(true);
  memFileData->setLineWrapMode(QPlainTextEdit::NoWrap);
  memFileData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memFileData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memFileData->setTabChangesFocus(true);
  lblShowTop->setBuddy(memFileData);
  WorkLayout->addWidget(memFileData, 1);

  // Two rows, so the page keeps the wizard's width: the characters and the header, then
  // multi-line records with the column count they enable.
  auto* parse = new QHBoxLayout();
  WorkLayout->addLayout(parse);
  auto* records = new QHBoxLayout();
  WorkLayout->addLayout(records);
  cbbDelimiter = new QComboBox(pnlWork);
  cbbDelimiter->setObjectName("cbbDelimiter");
  cbbDelimiter->setEditable(true);
  cbbDelimiter->setInsertPolicy(QComboBox::NoInsert);
  // The list holds names as well as characters; DelimiterNameToChar turns "TAB" and "WHITESPACE"
  // into the character, and NoInsert keeps typed delimiters out of the list.
  cbbDelimiter->addItems({",", "|", "#", "TAB", "WHITESPACE"});
  cbbDelimiter->setCurrentText(",");
  cbbQuote = new QComboBox(pnlWork);
  cbbQuote->setObjectName("cbbQuote");
  cbbQuote->setEditable(true);
  cbbQuote->setInsertPolicy(QComboBox::NoInsert);
  cbbQuote->addItems({"\"", "'"});
  // One character at most, since the quote is stored and parsed as a single character through
  // QuoteTextToChar.
  cbbQuote->lineEdit()->setMaxLength(1);
  cbbQuote->setCurrentText("\"");
  chkHeader = new QCheckBox("Field Name In File Header", pnlWork);
  chkHeader->setObjectName("chkHeader");
  chkMultiLine = new QCheckBox("Has Multi-Line Record", pnlWork);
  chkMultiLine->setObjectName("chkMultiLine");
  edtFieldCount = new QSpinBox(pnlWork);
  edtFieldCount->setObjectName("edtFieldCount");
  edtFieldCount->setRange(0, 100000);
  // Enabled only while chkMultiLine is checked, by its toggled slot below.
  edtFieldCount->setEnabled(false);
  parse->addWidget(label("Delimiter", cbbDelimiter));
  parse->addWidget(cbbDelimiter);
  parse->addWidget(label("Quote", cbbQuote));
  parse->addWidget(cbbQuote);
  parse->addSpacing(12);
  parse->addWidget(chkHeader);
  parse->addStretch(1);
  records->addWidget(chkMultiLine);
  records->addWidget(label("Column Count", edtFieldCount));
  records->addWidget(edtFieldCount);
  records->addStretch(1);

  grdSheet = new TStringGrid(pnlWork);
  grdSheet->setObjectName("grdSheet");
  WorkLayout->addWidget(grdSheet, 2);

  connect(cbbEncoding, &QComboBox::currentIndexChanged, this, Guarded(&TOpenTxtDlg::EncodingChanged));
  connect(edtStartRow, &QSpinBox::valueChanged, this, Guarded(&TOpenTxtDlg::ParseSettingChanged));
  connect(cbbDelimiter, &QComboBox::currentTextChanged, this, Guarded(&TOpenTxtDlg::ParseSettingChanged));
  connect(cbbQuote, &QComboBox::currentTextChanged, this, Guarded(&TOpenTxtDlg::ParseSettingChanged));
  connect(edtFieldCount, &QSpinBox::valueChanged, this, Guarded(&TOpenTxtDlg::ParseSettingChanged));
  connect(chkHeader, &QCheckBox::toggled, this, Guarded(&TOpenTxtDlg::ParseSettingChanged));
  // The column count field follows the check box even while the page sets it.
  connect(chkMultiLine, &QCheckBox::toggled, this, [this](bool checked) {
    edtFieldCount->setEnabled(checked);
    Guarded(&TOpenTxtDlg::ParseSettingChanged)();
  });
}

void TOpenTxtDlg::SetFileType(const std::string& fileType) {
  const TFormat* format = TFormatTable::FindDelimitedText(fileType);
  // An unknown file type leaves every control as it is.
  if (!format) return;
  // A format whose delimiter text is empty keeps the delimiter shown.
  if (*format->Delimiter) cbbDelimiter->setCurrentText(format->Delimiter);
  SetFormat(*format);
}

void TOpenTxtDlg::BindSource() {
  // Both casts fail rather than guess: this page works only with a delimited-text source whose
  // origin reader is a TTxtReader, and each failure throws with its own message.
  TxtOptions = dynamic_cast<TTxtSourceOptions*>(Session->SourceSetOptions->SourceOptions.get());
  if (!TxtOptions) throw Exception("The delimited-text page needs a delimited-text source.");
  FileOptions = TxtOptions;
  Reader = dynamic_cast<TTxtReader*>(GetOriginDataReader(TxtOptions->DataReader.get()));
  if (!Reader) throw Exception("The delimited-text source has no delimited-text reader.");
  // The delimiter shown now, after SetFileType may have set it, is what ResetParseControls goes
  // back to.
  DefaultDelimiter = S(cbbDelimiter->currentText());
}

void TOpenTxtDlg::ApplyStoredSettings() {
  // Under the guard each stored value is set without a sniff or preview per control.
  TUpdatingGuard updating(FUpdating);
  // An encoding name the combo does not list leaves the current encoding.
  int encoding = cbbEncoding->findText(Q(TxtOptions->GetEncodingName()));
  if (encoding >= 0) cbbEncoding->setCurrentIndex(encoding);
  chkMultiLine->setChecked(TxtOptions->GetMultiLine());
  edtFieldCount->setValue(TxtOptions->GetColumnCount());
  cbbDelimiter->setCurrentText(Q(TxtOptions->GetDelimiter()));
  cbbQuote->setCurrentText(Q(TxtOptions->GetQuotedBy()));
  chkHeader->setChecked(TxtOptions->HasHeader());
  // The stored row stays selectable even when the lines shown are fewer.
  FStoredStartRow = TxtOptions->GetStartRow();
  // The maximum is raised before setting the value, which would otherwise be clamped; for example
  // a stored row of 50 with a maximum of 1 makes the maximum 50.
  edtStartRow->setMaximum(std::max(edtStartRow->maximum(), FStoredStartRow));
  edtStartRow->setValue(FStoredStartRow);
  // After restoring, the session's delimiter becomes the one resets return to.
  DefaultDelimiter = S(cbbDelimiter->currentText());
}

void TOpenTxtDlg::AfterPrepare() {
  const std::string name = DataFileName();
  if (name.empty() || !FileExists(name)) return;
  LoadFileHead();
  // A loaded session that names a source file keeps its stored settings: the sniffer is only
  // primed with them, so it guesses from later changes only; otherwise the file is sniffed afresh.
  if (Loaded && !TxtOptions->GetSourceFile().empty()) {
    // The stored settings stand; only the user's later changes are guessed from.
    TTxtParseParams params = ControlParams();
    Sniffer.Prime(params);
  } else {
    SniffFile();
  }
  PreviewFile();
}

void TOpenTxtDlg::SaveSourceKeys() {
  TxtOptions->SetEncodingName(S(cbbEncoding->currentText()));
  TxtOptions->SetStartRow(edtStartRow->value());
  // Delimiter and quote are stored as characters, the delimiter name shown being converted first.
  TxtOptions->SetDelimiter(DelimiterNameToChar(S(cbbDelimiter->currentText())));
  TxtOptions->SetQuotedBy(QuoteTextToChar(S(cbbQuote->currentText())));
  TxtOptions->SetHeader(chkHeader->isChecked());
  TxtOptions->SetMultiLine(chkMultiLine->isChecked());
  TxtOptions->SetColumnCount(edtFieldCount->value());
}

void TOpenTxtDlg::ClearFileViews() {
  memFileData->clear();
  ClearPreview();
  lblFileSize->setText("File Size:");
}

void TOpenTxtDlg::ClearPreview() {
  grdSheet->clear();
  grdSheet->SetRowCount(1);
  grdSheet->SetColCount(1);
}

// The typed flag is not used; any change of name is treated alike.
void TOpenTxtDlg::DataFileChanged(bool) {
  if (FUpdating) return;
  const std::string name = DataFileName();
  if (name.empty()) return;
  // A different file drops the loaded session's start row, so LoadFileHead sizes the row range by
  // the new file alone.
  FStoredStartRow = 0;
  // A name that is no file (yet: it may be half typed) shows nothing; Next says why.
  if (!FileExists(name)) {
    ClearFileViews();
    return;
  }
  LogOpenFile(name);
  {
    // Encoding and parse controls are reset without firing the reparse slots; the head, sniff and
    // preview below then run once.
    TUpdatingGuard updating(FUpdating);
    cbbEncoding->setCurrentIndex(0);
    ResetParseControls();
    const std::string detected = DetectTextEncoding(name);
    // When the detected name is not listed, findText gives -1 and the combo is left with no
    // current encoding.
    cbbEncoding->setCurrentIndex(cbbEncoding->findText(Q(detected)));
  }
  LoadFileHead();
  SniffFile();
  PreviewFile();
  // The folder is remembered only after the file was read, sniffed and previewed without an
  // exception.
  RememberOpenFolder(edtDataFile);
}

void TOpenTxtDlg::ResetParseControls() {
  TUpdatingGuard updating(FUpdating);
  edtStartRow->setValue(1);
  chkHeader->setChecked(false);
  chkMultiLine->setChecked(false);
  cbbDelimiter->setCurrentText(Q(DefaultDelimiter));
  cbbQuote->setCurrentIndex(0);
  // The edit text is set explicitly as well, so the editable field shows the first quote even if
  // something else was typed into it.
  cbbQuote->setCurrentText(cbbQuote->itemText(0));
  edtFieldCount->setValue(0);
}

void TOpenTxtDlg::EncodingChanged() {
  // A new encoding rereads the file from scratch: the stored start row no longer holds and the
  // parse controls return to their defaults before head, sniff and preview run.
  FStoredStartRow = 0;
  const int chosen = cbbEncoding->currentIndex();
  ResetParseControls();
  {
    TUpdatingGuard updating(FUpdating);
    // The chosen encoding is set again under the guard, so it stands when LoadFileHead reads with
    // it.
    cbbEncoding->setCurrentIndex(chosen);
  }
  LoadFileHead();
  SniffFile();
  PreviewFile();
}

void TOpenTxtDlg::ParseSettingChanged() {
  SniffFile();
  PreviewFile();
}

void TOpenTxtDlg::LoadFileHead() {
  memFileData->clear();
  const std::string name = DataFileName();
  int lines = 0;
  if (!name.empty() && FileExists(name)) {
    TWaitCursor wait;
    TStringList head;
    // Reads at most HeadLineCount (10) lines, decoded with the encoding shown.
    ReadFirstLines(name, HeadLineCount, head, S(cbbEncoding->currentText()));
    QStringList text;
    for (const std::string& line : head) text << Q(line);
    memFileData->setPlainText(text.join("\n"));
    lines = head.Count();
  }
  TUpdatingGuard updating(FUpdating);
  // The maximum is never below 1 or below a stored start row; for example 7 lines read with no
  // stored row gives 7. The guard covers the valueChanged that clamping the value would fire.
  edtStartRow->setMaximum(std::max({lines, FStoredStartRow, 1}));
}

// Shared by sniffing and by priming the sniffer for a loaded session, so both read the same
// settings.
TTxtParseParams TOpenTxtDlg::ControlParams() const {
  TTxtParseParams params;
  params.FileName = DataFileName();
  params.Encoding = S(cbbEncoding->currentText());
  params.StartRow = edtStartRow->value();
  params.Header = chkHeader->isChecked();
  params.MultiLine = chkMultiLine->isChecked();
  params.ColumnCount = edtFieldCount->value();
  params.Delimiter = DelimiterNameToChar(S(cbbDelimiter->currentText()));
  params.QuotedBy = QuoteTextToChar(S(cbbQuote->currentText()));
  return params;
}

bool TOpenTxtDlg::CountLines(const std::string& fileName) {
  // The count is only to fill the file's entry in TFileLineCountCache; the result is dropped and
  // only whether Stop ended it is returned.
  return RunLongLoad("Counting the lines of " + ExtractFileName(fileName) + " ...",
                     [fileName] { TFileLineCountCache::GetLineCount(fileName); });
}

void TOpenTxtDlg::SniffFile() {
  const TTxtParseParams params = ControlParams();
  if (params.FileName.empty() || !FileExists(params.FileName)) return;
  // A count ended by Stop leaves the controls and preview unchanged.
  if (!CountLines(params.FileName)) return;
  try {
    TWaitCursor wait;
    Sniffer.SetParseParams(params);
  } catch (...) {
    // The file can not be read so (a header line that is empty): the error box says why, and
    // the grid shows no records of settings that no longer hold.
    ClearPreview();
    throw;
  }
  // Writing the guesses under the guard keeps them from firing ParseSettingChanged, which would
  // sniff again in a loop.
  TUpdatingGuard updating(FUpdating);
  chkHeader->setChecked(Sniffer.DetectedHeader());
  cbbDelimiter->setCurrentText(Q(DelimiterCharToName(Sniffer.DetectedDelimiter())));
  cbbQuote->setCurrentText(Q(Sniffer.DetectedQuotedBy()));
  // A detected count of 0 keeps the column count shown.
  if (Sniffer.DetectedColumnCount() > 0) edtFieldCount->setValue(Sniffer.DetectedColumnCount());
}

void TOpenTxtDlg::PreviewFile() {
  const std::string name = DataFileName();
  if (name.empty()) return;
  if (!FileExists(name)) {
    ClearFileViews();
    return;
  }
  if (!CountLines(name)) return;
  TWaitCursor wait;
  // The reader takes every setting from the controls, which by now show the sniffer's guesses.
  Reader->SetFileName(name);
  Reader->SetEncoding(S(cbbEncoding->currentText()));
  Reader->SetStartRow(edtStartRow->value());
  Reader->SetDelimiter(DelimiterNameToChar(S(cbbDelimiter->currentText())));
  Reader->SetQuotedBy(QuoteTextToChar(S(cbbQuote->currentText())));
  Reader->SetHasHeader(chkHeader->isChecked());
  Reader->SetMultiLine(chkMultiLine->isChecked());
  Reader->SetColumnCount(edtFieldCount->value());
  lblFileSize->setText(Q("File Size: " + GetFileSizeText(name)));
  try {
    // A failed open leaves nothing to close; only the grid is emptied before the error goes on.
    Reader->OpenForSample(PreviewRowCount);
  } catch (...) {
    ClearPreview();
    throw;
  }
  try {
    FillGridFromReader(grdSheet, *Reader, PreviewRowCount);
  } catch (...) {
    // Once open, the reader is closed on failure as on success before the error goes on.
    Reader->Close();
    ClearPreview();
    throw;
  }
  Reader->Close();
}

}  // namespace quarlen
