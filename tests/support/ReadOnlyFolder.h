// A folder in which no new file can be made and no name removed, while the files in it stay
// writable: for root the folder's immutable attribute (root ignores permission bits), for
// another user the permission bits. Given a file, the file can not be written (nor removed, for
// root). Undone when the object goes.
#pragma once

#include <string>

namespace quarlen::test {

class ReadOnlyFolder {
 public:
  ReadOnlyFolder() = default;
  explicit ReadOnlyFolder(const std::string& folder) { Lock(folder); }
  ~ReadOnlyFolder() { Unlock(); }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // False when this system offers neither way (the attribute needs a file system that has it).
  bool Lock(const std::string& folder);
  void Unlock();
  bool Locked() const { return !FFolder.empty(); }

 private:
  std::string FFolder;
};

}  // namespace quarlen::test
