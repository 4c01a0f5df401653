// The whole-document JSON reader.
#include "readers/UWholeJsonObjectReader.h"

#include "text/UEncoding.h"
#include "text/UTextFile.h"

namespace quarlen {

// The file as UTF-8, inside brackets when asked. A UTF-8 file is read once and used as it is,
// so a large document is held once while it is parsed: line ends need no joining (the parser
// takes every control byte as white space and counts CR LF, LF and CR alike), and only a file
// holding invalid bytes is decoded again, with replacement characters. Other encodings decode
// as any text does.
std::string LoadJsonDocumentText(const std::string& fileName, const std::string& encoding, bool bracketed) {
  const std::string code = NormalizeEncodingName(
      encoding.empty() || IsAutoDetect(encoding) ? DetectFileEncoding(fileName) : encoding);
  if (!code.empty() && code != "utf8" && code != "utf8bom") {
    return bracketed ? "[" + LoadTextFile(fileName, encoding) + "]" : LoadTextFile(fileName, encoding);
  }
  const size_t open = bracketed ? 1 : 0;
  std::string text;
  {
    TInputFile file(fileName);
    text.resize(static_cast<size_t>(file.Size()) + 2 * open);
    text.resize(open + file.Read(text.data() + open, text.size() - 2 * open));
  }
  if (std::string_view(text).substr(open).starts_with("\xEF\xBB\xBF")) text.erase(open, 3);
  if (!IsValidUtf8(std::string_view(text).substr(open))) {
    text = std::string(open, '[') + DecodeBytesToUtf8(std::string_view(text).substr(open), "utf8");
  }
  if (bracketed) {
    text[0] = '[';
    text.push_back(']');
  }
  return text;
}

EJsonException FurtherJsonError(const EJsonException& asWritten, const EJsonException& bracketed) {
  const int64_t column = bracketed.Line == 1 && bracketed.Column > 1 ? bracketed.Column - 1 : bracketed.Column;
  if (asWritten.Line > bracketed.Line || (asWritten.Line == bracketed.Line && asWritten.Column >= column))
    return asWritten;
  return EJsonException(bracketed.what(), bracketed.Line, column);
}

void TWholeJsonObjectReader::Init() {
  std::string().swap(Text);  // the tree holds the text it points into
  try {
    FNode.ParseOwned(LoadJsonDocumentText(FileName, Encoding, false));
  } catch (const EJsonException& asWritten) {
    // A file of objects separated by commas reads as an array.
    try {
      FNode.ParseOwned(LoadJsonDocumentText(FileName, Encoding, true));
    } catch (const EJsonException& bracketed) {
      throw FurtherJsonError(asWritten, bracketed);
    }
  }
  CountRecords();
}

void TWholeJsonObjectReader::CountRecords() { Count = 1; }

}  // namespace quarlen
