// A walk through the main windows that saves a picture of each, for the documentation:
// started when the environment names a folder in QUARLEN_SCREENSHOTS (scripts/screenshots).
// With QUARLEN_SCREENSHOT_SET=main only the main window is taken, named with the suffix in
// QUARLEN_SCREENSHOT_SUFFIX. The program ends when the walk is done.
#pragma once

namespace quarlen {

class TMainForm;

// True when a walk was asked for and has been scheduled on the main window.
bool StartScreenshotTour(TMainForm* mainForm);

}  // namespace quarlen
