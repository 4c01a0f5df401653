// Batch-file options and the shell script they write.
#include "model/UBatchOptions.h"

#include <cstdio>
#include <filesystem>

#include "app/UExceptions.h"
#include "app/URtl.h"

namespace quarlen {

namespace fs = std::filesystem;

std::string ShellQuote(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

bool TBatchOptions::Validate() {
  if (SessionFile.empty()) {
    ErrorText = "Please enter sessoin file name.";
    return false;
  }
  if (LogFile.empty()) {
    ErrorText = "Please enter log file name.";
    return false;
  }
  if (BatchFile.empty()) {
    ErrorText = std::string("Please enter ") + "batch" + " file name.";
    return false;
  }
  return true;
}

std::string TBatchOptions::BatchText(const std::string& programFile) const {
  // A Windows batch file starts with the drive line; a shell script has no drive and
  // names its interpreter instead. The program is started as "./name" because a shell,
  // unlike cmd, does not look for it in the current folder; so when the folder is gone the
  // script must stop rather than start whatever "./name" the current folder holds.
  std::string text = "#!/bin/sh\n";
  text += "cd " + ShellQuote(ExtractFilePath(programFile)) + " || exit 1\n";
  text += ShellQuote("./" + ExtractFileName(programFile)) + " " + ParamName + "=" + ShellQuote(SessionFile) +
          " logfile=" + ShellQuote(LogFile) + "\n";
  return text;
}

void TBatchOptions::SaveBatchFile() const {
  std::string program = ProgramFile;
  if (program.empty()) {
    std::error_code ec;
    program = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) throw EInOutError("Can not find the running program: " + ec.message());
  }
  const std::string text = BatchText(program);
  FILE* f = std::fopen(BatchFile.c_str(), "wb");
  if (!f) throw EInOutError("Can not create batch file " + BatchFile);
  size_t written = std::fwrite(text.data(), 1, text.size(), f);
  if (std::fclose(f) != 0 || written != text.size()) throw EInOutError("Can not write batch file " + BatchFile);
  // Run bit for whoever may read the script.
  std::error_code ec;
  fs::perms p = fs::status(BatchFile, ec).permissions();
  if (ec) throw EInOutError("Can not set the run bit of " + BatchFile + ": " + ec.message());
  fs::perms add = fs::perms::owner_exec;
  if ((p & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
  if ((p & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
  fs::permissions(BatchFile, add, fs::perm_options::add, ec);
  if (ec) throw EInOutError("Can not set the run bit of " + BatchFile + ": " + ec.message());
}

}  // namespace quarlen
