// The records of an XML file read in one pass from the file, without a tree of the document:
// the value-node path is followed as the file is read, and each record element's content
// becomes a small tree of its own (UXmlLiteTree) that lives until the next record. What lies
// outside the path and the records is only checked for being well-formed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/UXmlLiteTree.h"
#include "readers/UXmlPullParser.h"

namespace quarlen {

// A value-node path ("<root>|<container>|<record>") as steps. The first step stands for the
// root element and is never compared with it; each further step is the first child element of
// that name of the element before it.
struct TXmlDataItemPath {
  // False for a path without "|": the whole document is one record.
  bool HasRecord = false;
  // The steps after the root's to the element that holds the records (to the last step when
  // listing), each the text between "<" and ">".
  std::vector<std::string> Steps;
  // The last step: its text between "<" and ">" when it has both, else as written.
  std::string RecordName;
};

// `listing`: every step after the first leads to the container, none names records.
TXmlDataItemPath ParseXmlDataItemPath(const std::string& dataItem, bool listing);

class TXmlRecordStream {
 public:
  void Open(const std::string& fileName, const TXmlDataItemPath& path);
  // Another path through the file already open, from its start.
  void SetPath(const TXmlDataItemPath& path);
  void Rewind();
  // Reads on to the next record element. With a tree, its content is added to it and `record`
  // is its node there (for a path without "|", a document node holding the root element);
  // without one, it is only checked. False when no record is left.
  bool NextRecord(TXmlLiteTree* tree, TXmlLiteNode& record);
  // Calls `add` with the name of every child element of the element the path leads to, in
  // document order, until that element ends.
  void ListContainerChildren(const std::function<void(std::string_view)>& add);
  // Reads the rest of the document, which raises when it is not well-formed.
  void ReadToEnd();
  // Whether the path's elements exist (known once the records were read to their end).
  bool ContainerFound() const { return FContainerFound; }

  TXmlPullParser& Parser() { return FParser; }

 private:
  bool NextChildOfContainer();
  void Skip();
  int64_t Build(TXmlLiteTree& tree, int64_t parent);

  TXmlPullParser FParser;
  TXmlDataItemPath FPath;
  int FContainerLevel = 1;  // depth of the element holding the records (the root is at 1)
  int FLevel = 0;           // depth of the deepest element of the path open now
  bool FContainerFound = false;
  bool FDone = false;  // the path's elements have ended: nothing more to find
  std::vector<int64_t> FOpenNodes;
};

}  // namespace quarlen
