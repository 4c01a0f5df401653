// What a folder listing of the virtual file-system layer holds, and its wildcard matcher.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarlen {

struct TVirtualLayer_ItemAttributes {
  bool ReadOnly = false, Hidden = false, SystemFile = false;
  std::string LastModification;
};

class TVirtualLayer_Item {
 public:
  TVirtualLayer_Item(std::string name, int64_t size, bool isFolder)
      : Name(std::move(name)), Size(size), IsFolder(isFolder) {}
  // Empty unless the item has attributes (compound-document items have none).
  std::string Description() const;

  std::string Name;  // UTF-8
  int64_t Size = 0;
  bool IsFolder = false;
  std::unique_ptr<TVirtualLayer_ItemAttributes> Attributes;
};

// Owns its items.
class TVirtualLayer_FolderList {
 public:
  void Add(std::unique_ptr<TVirtualLayer_Item> item) { FItems.push_back(std::move(item)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TVirtualLayer_Item& operator[](int index) const { return *FItems[index]; }
  bool HasFolder(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TVirtualLayer_Item>> FItems;
};

// File-name masks with "?" and "*", letter case counting. A "*" inside the mask skips to the
// first name character equal to the mask character after it, without trying later ones.
class TMaskFile {
 public:
  explicit TMaskFile(std::string mask) : FMask(std::move(mask)) {}
  bool Matches(std::string_view name) const;

 private:
  std::string FMask;
};

}  // namespace quarlen
