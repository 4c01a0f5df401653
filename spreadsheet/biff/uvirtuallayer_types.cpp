// See uvirtuallayer_types.h.
#include "spreadsheet/biff/uvirtuallayer_types.h"

namespace quarlen {

std::string TVirtualLayer_Item::Description() const {
  if (!Attributes) return "";
  std::string text = "Regular attributes: ";
  if (Attributes->ReadOnly) text += "Read Only,";
  if (Attributes->Hidden) text += "Hidden,";
  if (Attributes->SystemFile) text += "System file,";
  // Each set flag ends in a comma with no space, giving for example "Regular attributes:
  // Hidden,Last modification: " followed by the date.
  return text + "Last modification: " + Attributes->LastModification;
}

bool TVirtualLayer_FolderList::HasFolder(std::string_view name) const {
  for (const auto& item : FItems)
    if (item->IsFolder && item->Name == name) return true;
  return false;
}

bool TMaskFile::Matches(std::string_view name) const {
  size_t i = 0, j = 0;
  while (i < FMask.size() && j < name.size()) {
    char c = FMask[i];
    if (c == '?') {
      ++i;
      ++j;
    } else if (c == '*') {
      if (i + 1 == FMask.size()) return true;  // a final "*" takes the rest
      // Example: mask "a*c" on "abcbc" stops the skip at the first "c", so the name is not used up
      // and the match fails.
      char next = FMask[i + 1];
      while (j < name.size() && name[j] != next) ++j;
      ++i;
    } else if (c == name[j] || name[j] == '?') {
      ++i;
      ++j;
    } else {
      return false;
    }
  }
  // Both ends must be reached, except that a trailing "*" may match nothing: "ab*" matches "ab".
  return j == name.size() && (i == FMask.size() || (i + 1 == FMask.size() && FMask[i] == '*'));
}

}  // namespace quarlen
