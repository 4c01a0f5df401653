// The error report shown when something failed in the GUI.
#pragma once

#include <string>

namespace quarlen {

// Shows the message modally over the active window.
void ShowExceptionReport(const std::string& message);

}  // namespace quarlen
