// The formats of the program, one row each: the type name sessions store, the name the wizard
// shows, the option models that make its reader or writer, the wizard pages that set it up and
// the file masks and extensions of its files. The session object factory, the wizard's type
// dialog and its pages read their lists from here, so a new format is its own modules plus
// one row (and, for a page class of its own, the page's line in ui/UWizardPages.cpp).
//
// Page classes are named, not linked: the core never links the user-interface toolkit, and
// the desktop program registers a maker per page class name.
#pragma once

#include <memory>
#include <span>
#include <string_view>

namespace quarlen {

class TSourceOptions;
class TFileExportOptions;
class TDestSetContainOptions;

struct TFormat {
  using TNewSourceOptions = std::unique_ptr<TSourceOptions> (*)();
  using TNewExportOptions = std::unique_ptr<TFileExportOptions> (*)();
  using TNewDestSetContainOptions = std::unique_ptr<TDestSetContainOptions> (*)();

  const char* Type = "";   // "Csv" in a session; a folder of such files is "CsvSet"
  const char* Shown = "";  // "CSV" in the Select Convert Type dialog
  const char* Ext = "";    // "csv": the extension proposed for its target files and downloads
  // Delimited text shares its pages between types: the factory passes the type to them
  // (SetFileType), and they propose this delimiter ("" keeps the page's own).
  bool DelimitedText = false;
  const char* Delimiter = "";

  // Read as a source when NewSourceOptions is set; the options make the reader.
  TNewSourceOptions NewSourceOptions = nullptr;
  const char* OpenPage = "";     // the page that opens one source file
  const char* OpenFilter = "";   // its file dialog's filter, "Description|*.a;*.b|..."
  const char* OpenExt = "";      // its file dialog's default extension ("" for none)
  const char* FolderMasks = "";  // the folder page's file masks, first one chosen

  // Written as a target when NewExportOptions is set; the options make the writer.
  TNewExportOptions NewExportOptions = nullptr;
  // The options of a target folder; nullptr gives TFolderContainOptions for the type.
  TNewDestSetContainOptions NewDestSetContainOptions = nullptr;
  const char* SavePage = "";     // one target file
  const char* SaveSetPage = "";  // a target folder, one file per source file
  const char* SaveFilter = "";   // the target file dialog's filter

  bool IsSource() const { return NewSourceOptions != nullptr; }
  bool IsTarget() const { return NewExportOptions != nullptr; }
};

class TFormatTable {
 public:
  // Every format; sources and targets each in the order the wizard offers them.
  static std::span<const TFormat> Rows();
  // The row of a type name without "Set", compared exactly; nullptr when there is none.
  static const TFormat* Find(std::string_view type);
  static const TFormat* FindSource(std::string_view type);
  static const TFormat* FindTarget(std::string_view type);
  // The row of a folder type: "CsvSet" exactly (no other text before or after "Set").
  static const TFormat* FindSourceSet(std::string_view setType);
  static const TFormat* FindTargetSet(std::string_view setType);
  // The row of a delimited-text type; nullptr for any other type.
  static const TFormat* FindDelimitedText(std::string_view type);
  // The row of a type the caller knows is in the table; raises a programming error otherwise.
  static const TFormat& Get(std::string_view type);
};

}  // namespace quarlen
