// The listing of a run's source folder.
#include "engine/URunFileNames.h"

#include "app/URtl.h"
#include "text/UFolderScanner.h"

namespace quarlen {

const std::vector<std::string>& TSourceFolder::Files() const {
  if (!Listed) {
    Listed.emplace();
    if (Folder.empty()) return *Listed;
    // As the folder chooser lists it: the same scanner, mask and names.
    TFolderScanner scanner;
    scanner.SetFolder(IncludeTrailingPathDelimiter(Folder));
    scanner.SetMask(Mask);
    scanner.SetRecursive(Recursive);
    scanner.Scan();
    Listed->assign(scanner.Files.begin(), scanner.Files.end());
  }
  return *Listed;
}

}  // namespace quarlen
