// Steps through the objects of a JSON file one at a time, whatever its layout: one object per
// line, objects written over several lines one after another, or one document. The current
// object is held as a parsed tree that the JSON reader and the loaders read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "readers/JsonTools.h"

namespace quarlen {

class TBlockTextReader;

// What reading a JSON file's text met: bytes not valid in its encoding (how many, the line of
// the first from 1, 0 when there is none, and the encoding as messages name it), escapes of
// half a surrogate pair without the other half (how many, the line of the first and the
// first as written), both read as U+FFFD, and a text holding nothing the parser reads (only
// white space or a byte order mark).
struct TJsonTextNotes {
  int64_t Replaced = 0;
  int64_t FirstReplacedLine = 0;
  std::string EncodingName;
  bool Blank = false;
  int64_t LoneSurrogates = 0;
  int64_t FirstLoneSurrogateLine = 0;
  std::string FirstLoneSurrogate;

  // Adds the lone surrogate escapes a parse met, with the line and the text of its first.
  void AddLoneSurrogates(int64_t count, int64_t firstLine, std::string_view first);
};

class TJsonObjectReader {
 public:
  TJsonObjectReader(std::string fileName, std::string encoding);
  virtual ~TJsonObjectReader();
  TJsonObjectReader(const TJsonObjectReader&) = delete;
  TJsonObjectReader& operator=(const TJsonObjectReader&) = delete;

  // A new reader of the layout the process-wide format detector sees in the file.
  static std::unique_ptr<TJsonObjectReader> CreateReader(const std::string& fileName,
                                                         const std::string& encoding);
  // The detector sees one document in the file: neither one object per line nor objects
  // written over several lines.
  static bool IsWholeDocument(const std::string& fileName, const std::string& encoding);

  // The set-up after construction: opens the file and reads as far as the layout needs.
  virtual void Init() = 0;
  // Sets Count and CountEstimated.
  virtual void CountRecords() = 0;
  // The line of the file reached, for messages.
  virtual int GetLineNumber() = 0;
  virtual bool IsMultiObject() { return false; }
  // Back to before the first object.
  virtual void Reset();
  virtual bool HasNext() { return Index < Count; }
  // Reads the next object into Text and parses it into the node; Index + 1 even when the
  // object does not parse (the parser's EJsonException is raised, its line and column those
  // of the file, and the node is left empty), so a caller can go on with the next object.
  virtual void Next() = 0;
  // Object n (0-based) becomes current.
  void GotoObject(int n);
  // The line of the file where the current object begins (from 1).
  int64_t TextLine() const { return FTextLine; }

  // The current object's tree: the same node for every object, read-only for its users.
  const TJsonNode& Node() const { return FNode; }

  std::string FileName;
  std::string Encoding;  // "" or "Auto Detect": detected from the file
  int Count = 0;
  bool CountEstimated = false;
  int Index = 0;
  std::string Text;  // source text of the current object
  // Of the whole document, or of the lines read since the start (the last Reset) by the
  // readers of lines.
  TJsonTextNotes TextNotes;
  // The readers of objects: the first object's braces do not close where the layout ends it
  // (the text ran out first, or, for objects over several lines, a second value follows), so
  // the file is rather one document, or none, whose inner objects stand on lines of their own.
  bool FirstObjectMisplaced = false;

 protected:
  // Parses Text, dropping a "," after a closing brace at its end (objects written as list
  // items); Index + 1 whatever the outcome. An error is placed in the file by FTextLine and
  // FTextIndent.
  void ParseText();
  // For the readers of lines: a new pass from the start, and each line read through here, so
  // that TextNotes counts the pass's replacements and finds the first line holding one.
  void StartLines(const TBlockTextReader& reader);
  std::string_view ReadLine(TBlockTextReader& reader);

  TJsonNode FNode;
  int64_t FTextLine = 1;   // the line of the file where Text begins
  size_t FTextIndent = 0;  // bytes of that line before Text

 private:
  int64_t FReplacedBefore = 0;  // the line reader's count of bytes when the pass began
};

// The encoding a JSON file is read in: a file that begins with the byte order mark of UTF-32
// (FF FE 00 00 or 00 00 FE FF) is "UTF-32LE" or "UTF-32BE" whatever the setting says, since no
// encoding of the list reads it and no JSON text begins so in any of them; any other file is
// read in the setting's encoding (`encoding` unchanged).
std::string JsonFileEncoding(const std::string& fileName, const std::string& encoding);

// "#...", "//..." and "/*...*/" lines; the caller trims first.
bool IsJsonCommentLine(std::string_view line);
// The file's first line, trimmed, starts with "[".
bool IsJsonArrayFile(const std::string& fileName, const std::string& encoding);
// The text as it stands (no trimming) starts with "[" and ends with "]" / "{" and "}".
bool IsJsonArrayText(std::string_view text);
bool IsJsonObjectText(std::string_view text);

// Leading and trailing bytes up to and including the blank.
std::string_view TrimJsonLine(std::string_view line);
std::string_view TrimJsonLineRight(std::string_view line);

}  // namespace quarlen
