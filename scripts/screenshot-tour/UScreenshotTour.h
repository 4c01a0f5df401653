// A walk through the main windows that saves a picture of each, for the documentation
// (scripts/screenshots runs it): the folder is named in QUARLEN_SCREENSHOTS.
// With QUARLEN_SCREENSHOT_SET=main only the main window is taken, named with the suffix in
// QUARLEN_SCREENSHOT_SUFFIX. The program ends when the walk is done.
#pragma once

namespace quarlen {

class TMainForm;

// True when a walk was asked for and has been scheduled on the main window.
bool StartScreenshotTour(TMainForm* mainForm);

}  // namespace quarlen
