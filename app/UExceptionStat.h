// Collects the error lines logged during a GUI session, so that after a conversion the
// error report is shown once when something went wrong. Without Init (batch mode) every
// operation does nothing.
#pragma once

#include <functional>
#include <string>

namespace quarlen {

class TExceptionStat {
 public:
  // Attaches an in-memory appender at error level (text capped at 1024 characters) to
  // "Global".
  static void Init();
  static void Done();
  static void Clear();
  static bool HasErrors();
  // When error lines were collected: shows the report for the message, then forgets them.
  static void ReportIfErrors(const std::string& message);
  static std::string GetText();

  // Shows the error report; installed by the desktop program (nothing is shown without it).
  static std::function<void(const std::string&)> ShowReport;
};

}  // namespace quarlen
