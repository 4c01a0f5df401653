// Records of an XML file, streamed.
#include "readers/UXmlRecordStream.h"

#include "app/UStringList.h"
#include "text/UStrUtils.h"

namespace quarlen {

TXmlDataItemPath ParseXmlDataItemPath(const std::string& dataItem, bool listing) {
  TXmlDataItemPath path;
  if (dataItem.find('|') == std::string::npos) return path;
  TStringList steps;
  SplitString(dataItem, "|", steps);
  const int last = listing ? steps.Count() - 1 : steps.Count() - 2;
  for (int i = 1; i <= last; ++i) path.Steps.push_back(StrBetween(steps[i], "<", ">"));
  if (listing) return path;
  path.HasRecord = true;
  const std::string& step = steps[steps.Count() - 1];
  path.RecordName = step.find('<') != std::string::npos && step.find('>') != std::string::npos
                        ? StrBetween(step, "<", ">")
                        : step;
  return path;
}

void TXmlRecordStream::Open(const std::string& fileName, const TXmlDataItemPath& path) {
  FParser.Open(fileName);
  FParser.SetOneRoot(true);
  SetPath(path);
}

void TXmlRecordStream::SetPath(const TXmlDataItemPath& path) {
  FPath = path;
  FContainerLevel = static_cast<int>(path.Steps.size()) + 1;
  Rewind();
}

void TXmlRecordStream::Rewind() {
  FParser.Rewind();
  FParser.SetDecoding(false);
  FLevel = 0;
  FContainerFound = false;
  FDone = false;
}

void TXmlRecordStream::Skip() {
  const int depth = FParser.Depth();
  while (FParser.Next())
    if (FParser.Token() == TXmlPullParser::tkEnd && FParser.Depth() == depth) return;
}

// Follows the path down from the root element: a start tag at the next depth that bears the
// next step's name is the path's next element when it is the first of that name, which it is
// whenever it comes before that level closed. Every other element is passed over whole.
bool TXmlRecordStream::NextChildOfContainer() {
  if (FDone) return false;
  while (FParser.Next()) {
    const TXmlPullParser::TToken token = FParser.Token();
    if (token == TXmlPullParser::tkStart) {
      const int depth = FParser.Depth();
      if (depth == 1) {  // the root: the parser refuses a second one
        FLevel = 1;
        if (FContainerLevel == 1) FContainerFound = true;
        continue;
      }
      if (FContainerFound && depth == FContainerLevel + 1) return true;
      if (!FContainerFound && depth == FLevel + 1 && FParser.Name() == FPath.Steps[static_cast<size_t>(FLevel - 1)]) {
        if (++FLevel == FContainerLevel) FContainerFound = true;
        continue;
      }
      Skip();
    } else if (token == TXmlPullParser::tkEnd && FParser.Depth() <= FLevel) {
      // An element of the path ended: the container has ended, or it is not in the file.
      FDone = true;
      return false;
    }
  }
  FDone = true;
  return false;
}

int64_t TXmlRecordStream::Build(TXmlLiteTree& tree, int64_t parent) {
  const int64_t invalidBefore = FParser.InvalidReferences();
  FParser.SetDecoding(true);
  FParser.DecodeAttributes();
  auto addElement = [&](int64_t owner) {
    const int64_t index = tree.AddElement(owner, FParser.Name());
    for (size_t i = 0; i < FParser.AttributeCount(); ++i)
      tree.AddAttribute(FParser.AttributeName(i), FParser.AttributeValue(i));
    return index;
  };
  const int64_t root = addElement(parent);
  FOpenNodes.assign(1, root);
  while (!FOpenNodes.empty() && FParser.Next()) {
    switch (FParser.Token()) {
      case TXmlPullParser::tkStart:
        FOpenNodes.push_back(addElement(FOpenNodes.back()));
        break;
      case TXmlPullParser::tkEnd:
        FOpenNodes.pop_back();
        break;
      case TXmlPullParser::tkText:
        tree.AddText(FOpenNodes.back(), pugi::node_pcdata, FParser.Text());
        break;
      case TXmlPullParser::tkCData:
        tree.AddText(FOpenNodes.back(), pugi::node_cdata, FParser.Text());
        break;
      default:
        break;
    }
  }
  FParser.SetDecoding(false);
  if (FParser.InvalidReferences() != invalidBefore) tree.HasInvalidText = true;
  return root;
}

bool TXmlRecordStream::NextRecord(TXmlLiteTree* tree, TXmlLiteNode& record) {
  if (!FPath.HasRecord) {
    // The whole document is the record: its root element under a document node.
    if (FDone) return false;
    FDone = true;
    while (FParser.Next()) {
      if (FParser.Token() != TXmlPullParser::tkStart) continue;
      FContainerFound = true;
      if (tree) {
        const int64_t document = tree->AddDocument();
        Build(*tree, document);
        record = tree->Node(document);
      } else {
        Skip();
      }
      return true;
    }
    return false;
  }
  while (NextChildOfContainer()) {
    if (FParser.Name() != FPath.RecordName) {
      Skip();
      continue;
    }
    if (tree)
      record = tree->Node(Build(*tree, -1));
    else
      Skip();
    return true;
  }
  return false;
}

void TXmlRecordStream::ListContainerChildren(const std::function<void(std::string_view)>& add) {
  while (NextChildOfContainer()) {
    add(FParser.Name());
    Skip();
  }
}

void TXmlRecordStream::ReadToEnd() {
  FParser.SetDecoding(false);
  while (FParser.Next()) {
  }
}

}  // namespace quarlen
