// Steps through the objects of a JSON file one at a time, whatever its layout: one object per
// line, objects written over several lines one after another, or one document. The current
// object is held as a parsed tree that the JSON reader and the loaders read.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "readers/JsonTools.h"

namespace quarlen {

class TBlockTextReader;

// What reading a JSON file's text met: bytes not valid in its encoding, read as U+FFFD (how
// many, the line of the first from 1, 0 when there is none, and the encoding as messages name
// it), and a text holding nothing the parser reads (only white space or a byte order mark).
struct TJsonTextNotes {
  int64_t Replaced = 0;
  int64_t FirstReplacedLine = 0;
  std::string EncodingName;
  bool Blank = false;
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
  // object does not parse (the parser's EJsonException is raised, the node is left empty),
  // so a caller can go on with the next object.
  virtual void Next() = 0;
  // Object n (0-based) becomes current.
  void GotoObject(int n);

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

 protected:
  // Parses Text, dropping a "," after a closing brace at its end (objects written as list
  // items); Index + 1 whatever the outcome.
  void ParseText();
  // For the readers of lines: a new pass from the start, and each line read through here, so
  // that TextNotes counts the pass's replacements and finds the first line holding one.
  void StartLines(const TBlockTextReader& reader);
  std::string_view ReadLine(TBlockTextReader& reader);

  TJsonNode FNode;

 private:
  int64_t FReplacedBefore = 0;  // the line reader's count when the pass began
};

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
