// The whole-document JSON reader.
#include "readers/UWholeJsonObjectReader.h"

#include "text/UBlockTextReader.h"
#include "text/UEncoding.h"
#include "text/UTextFile.h"

namespace quarlen {

namespace {

// The line (from 1) of an offset, lines ending in CR LF, LF or CR as the parser counts them.
int64_t LineOfOffset(std::string_view text, size_t offset) {
  int64_t line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
  return line;
}

// Nothing the parser reads: it passes over every byte from 1 to 32.
bool HoldsNothing(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ' || c == '\0') return false;
  return true;
}

// A file in an encoding other than UTF-8, decoded line by line with its line ends, the
// replacements counted as the readers of lines count them.
void AppendDecodedLines(const std::string& fileName, const std::string& encoding, std::string& text,
                        TJsonTextNotes& notes) {
  TBlockTextReader reader;
  reader.OpenFile(fileName);
  reader.SetEncodingName(encoding);
  reader.Seek(0);
  while (reader.HasNextLine()) {
    const std::string_view line = reader.ReadLine();
    text.append(line);
    text.append(reader.CurrentLineEnd());
    if (reader.ReplacedByteCount() > 0 && notes.FirstReplacedLine == 0 && line.find("\xEF\xBF\xBD") != std::string_view::npos)
      notes.FirstReplacedLine = reader.LineIndex();
  }
  notes.Replaced = reader.ReplacedByteCount();
}

}  // namespace

// The file as UTF-8, inside brackets when asked. A UTF-8 file is read once and used as it is,
// so a large document is held once while it is parsed: line ends need no joining (the parser
// takes every control byte as white space and counts CR LF, LF and CR alike), and only a file
// holding invalid bytes is decoded again, with replacement characters. Other encodings decode
// line by line.
std::string LoadJsonDocumentText(const std::string& fileName, const std::string& encoding, bool bracketed,
                                 TJsonTextNotes& notes) {
  const std::string named = encoding.empty() || IsAutoDetect(encoding) ? DetectFileEncoding(fileName) : encoding;
  const std::string code = NormalizeEncodingName(named);
  notes = {};
  notes.EncodingName = EncodingMessageName(named);
  const size_t open = bracketed ? 1 : 0;
  std::string text(open, '[');
  if (!code.empty() && code != "utf8" && code != "utf8bom") {
    AppendDecodedLines(fileName, encoding, text, notes);
  } else {
    {
      TInputFile file(fileName);
      text.resize(static_cast<size_t>(file.Size()) + 2 * open);
      text.resize(open + file.Read(text.data() + open, text.size() - 2 * open));
    }
    if (std::string_view(text).substr(open).starts_with("\xEF\xBB\xBF")) text.erase(open, 3);
    const std::string_view body = std::string_view(text).substr(open);
    if (const size_t valid = Utf8ValidPrefix(body.data(), body.size()); valid != body.size()) {
      notes.FirstReplacedLine = LineOfOffset(body, valid);
      TTextDecoder decoder("utf8");
      std::string repaired(open, '[');
      decoder.Decode(body.data(), body.size(), repaired);
      notes.Replaced = decoder.ReplacedBytes();
      text = std::move(repaired);
    }
  }
  notes.Blank = HoldsNothing(std::string_view(text).substr(open));
  if (bracketed) text.push_back(']');
  return text;
}

EJsonException FurtherJsonError(const EJsonException& asWritten, const EJsonException& bracketed) {
  // Cut short: the closing bracket added is all the second parse could read further.
  if (asWritten.AtEnd) return asWritten;
  const int64_t column = bracketed.Line == 1 && bracketed.Column > 1 ? bracketed.Column - 1 : bracketed.Column;
  if (asWritten.Line > bracketed.Line || (asWritten.Line == bracketed.Line && asWritten.Column >= column))
    return asWritten;
  return EJsonException(bracketed.what(), bracketed.Line, column);
}

void TWholeJsonObjectReader::Init() {
  std::string().swap(Text);  // the tree holds the text it points into
  try {
    FNode.ParseOwned(LoadJsonDocumentText(FileName, Encoding, false, TextNotes));
  } catch (const EJsonException& asWritten) {
    // A file of objects separated by commas reads as an array.
    try {
      FNode.ParseOwned(LoadJsonDocumentText(FileName, Encoding, true, TextNotes));
    } catch (const EJsonException& bracketed) {
      throw FurtherJsonError(asWritten, bracketed);
    }
  }
  TextNotes.AddLoneSurrogates(FNode.LoneSurrogates(), FNode.FirstLoneSurrogateLine(), FNode.FirstLoneSurrogate());
  CountRecords();
}

void TWholeJsonObjectReader::CountRecords() { Count = 1; }

}  // namespace quarlen
