/*
 * Provides the desktop services in two forms. The Qt form uses message boxes, file dialogs, the
 * desktop's URL handler and detached processes. The recording form writes each call as a text line
 * and answers from queues. UIServices() returns the installed services when a pointer is set,
 * otherwise a function-local Qt instance, and SetUIServices only swaps that pointer without owning
 * it. QtFileFilter turns the bar-separated filter pairs into Qt's name-filter form.
 */
#include "UUIServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "app/URtl.h"

namespace quarlen {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
// Dialogs are parented to whichever window is active at the moment of the call, which may be none.
QWidget* Parent() { return QApplication::activeWindow(); }
QString Title() { return QGuiApplication::applicationDisplayName(); }

class TQtUIServices : public TUIServices {
 public:
  void ShowMessage(const std::string& text) override {
    QMessageBox::information(Parent(), Title(), Q(text));
  }
  void ShowError(const std::string& text) override { QMessageBox::critical(Parent(), Title(), Q(text)); }
  bool AskYesNo(const std::string& text) override {
    return QMessageBox::question(Parent(), Title(), Q(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
  }
  bool AskOkCancel(const std::string& text) override {
    return QMessageBox::question(Parent(), Title(), Q(text), QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
  }
  std::string OpenFileName(const TFileDialogOptions& options) override { return Run(options, false); }
  std::string SaveFileName(const TFileDialogOptions& options) override { return Run(options, true); }
  std::string SelectFolder(const std::string& title, const std::string& initialDir) override {
    return QFileDialog::getExistingDirectory(Parent(), Q(title), Q(initialDir)).toStdString();
  }
  void OpenUrl(const std::string& url) override {
    QUrl address(Q(url));
    // A text without a scheme, such as a plain file path, is taken as a local file and turned into
    // a file URL.
    if (address.scheme().isEmpty()) address = QUrl::fromLocalFile(Q(url));
    QDesktopServices::openUrl(address);
  }
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                    std::string& error) override {
    QStringList list;
    for (const std::string& argument : arguments) list << Q(argument);
    // startDetached looks the program up in PATH and runs it without a shell.
    if (QProcess::startDetached(Q(program), list)) return true;
    error = "The program " + program + " could not be started.";
    return false;
  }

 private:
  // Shared by the open and save dialogs. Save accepts a name that need not exist, while open
  // accepts only an existing file. A cancelled dialog or an empty selection gives an empty string.
  std::string Run(const TFileDialogOptions& options, bool save) {
    QFileDialog dialog(Parent(), Q(options.Title), Q(options.InitialDir), Q(QtFileFilter(options.Filter)));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!options.DefaultExt.empty()) dialog.setDefaultSuffix(Q(options.DefaultExt));
    if (!options.FileName.empty()) dialog.selectFile(Q(options.FileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
  }
};

// The pointer sits behind a function so that it is initialised before its first use, whatever the
// order of static initialisation.
TUIServices*& Installed() {
  static TUIServices* services = nullptr;
  return services;
}

}  // namespace

TUIServices& UIServices() {
  static TQtUIServices qtServices;
  return Installed() ? *Installed() : qtServices;
}

void SetUIServices(TUIServices* services) { Installed() = services; }

std::string QtFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits on every bar and keeps empty pieces, so the pieces pair up as description and mask
  // list. A lone trailing piece with no partner is skipped by the pairing loop.
  while (true) {
    size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::string result;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string description = Trim(parts[i]);
    std::string masks;
    size_t from = 0;
    const std::string& list = parts[i + 1];
    // The condition lets from equal the size, so a trailing semicolon still yields an empty mask,
    // which is then dropped.
    while (from <= list.size()) {
      size_t semicolon = list.find(';', from);
      std::string mask = Trim(list.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from));
      if (mask == "*.*") mask = "*";
      if (!mask.empty()) masks += (masks.empty() ? "" : " ") + mask;
      if (semicolon == std::string::npos) break;
      from = semicolon + 1;
    }
    // Qt reads the masks from the last bracketed part, so the description's own list goes.
    size_t open = description.rfind('(');
    // Example: "Text (*.txt)|*.txt;*.*" gives masks "*.txt *". The bracketed part is cut from the
    // description, so the result is "Text (*.txt *)".
    if (open != std::string::npos && description.back() == ')') description = TrimRight(description.substr(0, open));
    if (!result.empty()) result += ";;";
    result += description + " (" + masks + ")";
  }
  return result;
}

void TRecordingUIServices::ShowMessage(const std::string& text) { Calls.push_back("message: " + text); }
void TRecordingUIServices::ShowError(const std::string& text) { Calls.push_back("error: " + text); }

// An empty queue answers false, which callers read as No or Cancel.
bool TRecordingUIServices::NextAnswer() {
  if (Answers.empty()) return false;
  bool answer = Answers.front();
  Answers.pop_front();
  return answer;
}

// SelectFolder draws from this same queue, so tests queue folder and file names in the order the
// calls happen.
std::string TRecordingUIServices::NextFileName() {
  if (FileNames.empty()) return {};
  std::string name = FileNames.front();
  FileNames.pop_front();
  return name;
}

bool TRecordingUIServices::AskYesNo(const std::string& text) {
  Calls.push_back("yes/no: " + text);
  return NextAnswer();
}

bool TRecordingUIServices::AskOkCancel(const std::string& text) {
  Calls.push_back("ok/cancel: " + text);
  return NextAnswer();
}

std::string TRecordingUIServices::OpenFileName(const TFileDialogOptions& options) {
  Calls.push_back("open file: " + options.Filter);
  LastFileDialog = options;
  return NextFileName();
}

std::string TRecordingUIServices::SaveFileName(const TFileDialogOptions& options) {
  Calls.push_back("save file: " + options.Filter);
  LastFileDialog = options;
  return NextFileName();
}

std::string TRecordingUIServices::SelectFolder(const std::string& title, const std::string& initialDir) {
  Calls.push_back("folder: " + title + " in " + initialDir);
  return NextFileName();
}

void TRecordingUIServices::OpenUrl(const std::string& url) { Calls.push_back("url: " + url); }

bool TRecordingUIServices::StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                                        std::string& error) {
  std::string line = "start: " + program;
  for (const std::string& argument : arguments) line += " " + argument;
  Calls.push_back(line);
  // The call succeeds exactly when StartError is empty, and the caller's error text is overwritten
  // either way.
  error = StartError;
  return StartError.empty();
}

}  // namespace quarlen
