// Whether a target file, a target folder or a log file can be written, asked by the page
// that names it when Next is pressed: a name that cannot work is refused there, with the
// reason, instead of failing after "Start Converting?". The checks leave nothing behind but
// the folder that the target-folder page is asked to make.
#pragma once

#include <string>

namespace quarlen {

// "" when the file can be written: an existing file that may be written, or a new one in a
// folder that exists and takes new files, or whose missing folders can be made (the run
// makes them). Otherwise why not, such as "Can not create folder: /a/b (Permission denied)".
// A target is replaced by a complete file written beside it, so its folder must take new
// files also when it exists; a log file is appended to (`appended`).
std::string FileWriteProblem(const std::string& fileName, bool appended = false);

// Makes the folder with every missing folder above it; "" when it exists afterwards and
// takes new files, otherwise why not.
std::string MakeWritableFolder(const std::string& folder);

}  // namespace quarlen
