// The whole-document JSON reader.
#include "readers/UWholeJsonObjectReader.h"

#include "text/UTextFile.h"

namespace quarlen {

void TWholeJsonObjectReader::Init() {
  Text = LoadTextFile(FileName, Encoding);
  try {
    FNode.Parse(Text);
  } catch (const EJsonException&) {
    Text = "[" + Text + "]";
    FNode.Parse(Text);
  }
  // The tree holds every value; the text would only double the memory of a large document.
  std::string().swap(Text);
  CountRecords();
}

void TWholeJsonObjectReader::CountRecords() { Count = 1; }

}  // namespace quarlen
