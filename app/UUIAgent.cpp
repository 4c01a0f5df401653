// The headless user-interface agent of batch runs.
#include "app/UUIAgent.h"

#include <iostream>

#include "app/UExceptionStat.h"

namespace quarlen {

// No window can be shown, so this only writes a line to stderr and returns at once.
void THeadlessUIAgent::RunGUI() {
  std::cerr << "Quarlen: this program has no windows; give it a session to run." << std::endl;
}

void THeadlessUIAgent::ShowError(const std::string& message) {
  std::cerr << ShownMessage(message) << std::endl;
}

// Whether a report appears at all is left to TExceptionStat::ReportIfErrors and the error lines it
// collected.
void THeadlessUIAgent::ReportErrors(const std::string& message) {
  TExceptionStat::ReportIfErrors(message);
}

}  // namespace quarlen
