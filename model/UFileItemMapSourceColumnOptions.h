// The source side of a many-to-many item map over files: the chosen files are kept in the
// session as a comma-delimited list.
#pragma once

#include "model/UItemMapSourceColumnOptions.h"

namespace quarlen {

class TFileItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
 public:
  // "IncludeAllSourceItems", then "SelectedFiles" (read only when not every file is included).
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The file name without folder and extension.
  std::string MapItemName(const std::string& itemName) const override;
};

// The names joined by "," with a name quoted in double quotes (inner quotes doubled) when it
// holds a blank or control character, a comma or a double quote.
std::string JoinDelimitedNames(const TStringList& names);
// The reverse: outside quotes a comma, a blank or a control character ends a name.
TStringList SplitDelimitedNames(const std::string& text);

}  // namespace quarlen
