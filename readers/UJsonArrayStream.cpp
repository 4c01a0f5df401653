// The JSON array stream.
#include "readers/UJsonArrayStream.h"

#include <climits>

#include "readers/UWholeJsonObjectReader.h"

namespace quarlen {

bool TJsonArrayStream::Open(const std::string& fileName, const std::string& encoding,
                            const std::vector<std::string>& path) {
  // The stamp names the file as it is on disk; when it cannot be taken, nothing is remembered
  // below, so the next Open reads the file again.
  TFileIdentity stamp;
  const bool stamped = TFileIdentity::Of(fileName, stamp);
  const bool same = stamped && fileName == FFileName && encoding == FEncoding && path == FPath && stamp == FStamp;
  // Rewinds before the sameness test, so a reopened, unchanged file also starts before its first
  // element.
  Rewind();
  if (same) return FFound;
  // Cleared before the load, so a load that raises leaves no name that could match a later Open.
  FFileName.clear();
  FCount = 0;
  FNode.Clear();
  // Swapping with an empty string gives back the text's memory before the second, larger load.
  std::string().swap(FText);
  const std::string readIn = JsonFileEncoding(fileName, encoding);
  try {
    FText = LoadJsonDocumentText(fileName, readIn, false, FTextNotes);
    FFound = Scan(path);
  } catch (const EJsonException& asWritten) {
    // A file of objects separated by commas reads as an array.
    std::string().swap(FText);
    try {
      FText = LoadJsonDocumentText(fileName, readIn, true, FTextNotes);
      FFound = Scan(path);
    } catch (const EJsonException& bracketed) {
      throw FurtherJsonError(asWritten, bracketed);
    }
  }
  if (stamped) {
    FFileName = fileName;
    FEncoding = encoding;
    FPath = path;
    FStamp = stamp;
  }
  return FFound;
}

void TJsonArrayStream::Rewind() {
  FIndex = -1;
  FPos = FStart;
}

bool TJsonArrayStream::Scan(const std::vector<std::string>& path) {
  const TJsonArraySpan span = ScanJsonArray(FText, path);
  // FCount is an int, so a count past INT_MAX is refused rather than cut down.
  if (!span.Found || !span.AllObjects || span.Count > INT_MAX) return false;
  FTextNotes.AddLoneSurrogates(span.LoneSurrogates, span.FirstLoneSurrogateLine, span.FirstLoneSurrogate);
  FStart = span.Start;
  FEnd = span.End;
  FPos = FStart;
  FCount = static_cast<int>(span.Count);
  return true;
}

const TJsonNode& TJsonArrayStream::Element(int index) {
  // The element already parsed is returned as it stands, with no new parse.
  if (index == FIndex) return FNode;
  if (index < FIndex) {
    FIndex = -1;
    FPos = FStart;
  }
  // The text was read through once: between elements there is only white space and a comma.
  const std::string_view text(FText.data(), FEnd);
  while (FIndex < index) {
    while (static_cast<unsigned char>(text[FPos]) <= ' ' || text[FPos] == ',') ++FPos;
    // FPos moves on by what ParseFirst returns, so it stands just past the element now in FNode;
    // from element 0, index 2 takes two parses.
    FPos += FNode.ParseFirst(text.substr(FPos));
    ++FIndex;
  }
  return FNode;
}

}  // namespace quarlen
