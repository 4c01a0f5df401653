// The rows of the format table.
#include "model/UFormatTable.h"

#include "app/UExceptions.h"
#include "model/UExcelDestSetContainOptions.h"
#include "model/UExcelExportOptions.h"
#include "model/UExcelSourceOptions.h"
#include "model/UHtmlExportOptions.h"
#include "model/UIniSourceOptions.h"
#include "model/UJsonExportOptions.h"
#include "model/UJsonSourceOptions.h"
#include "model/URdfSourceOptions.h"
#include "model/USqlExportOptions.h"
#include "model/UTxtExportOptions.h"
#include "model/UTxtSourceOptions.h"
#include "model/UXmlExportOptions.h"
#include "model/UXmlSourceOptions.h"

namespace quarlen {

namespace {

// Each template gives a table row a plain function that makes the concrete model and returns it as
// the base pointer the row's field holds.
template <class T>
std::unique_ptr<TSourceOptions> Source() {
  return NewModel<T>();
}
template <class T>
std::unique_ptr<TFileExportOptions> Export() {
  return NewModel<T>();
}
template <class T>
std::unique_ptr<TDestSetContainOptions> Folder() {
  return NewModel<T>();
}

// The order of the rows is the order of the wizard's choices: targets begin with SQL,
// sources with TXT. Every extension a reader takes is in its open filter before "All files":
// a .conf, .rdf, .owl or .dat file must not hide from the first view of the dialog.
const TFormat Table[] = {
    {.Type = "Sql", .Shown = "SQL", .Ext = "sql",
     .NewExportOptions = Export<TSqlExportOptions>, .SavePage = "TSaveSqlDlg", .SaveSetPage = "TSaveSqlSetDlg",
     .SaveFilter = "SQL files (*.sql)|*.sql"},
    {.Type = "Txt", .Shown = "TXT", .Ext = "txt", .DelimitedText = true,
     .NewSourceOptions = Source<TTxtSourceOptions>, .OpenPage = "TOpenTxtDlg",
     .OpenFilter = "Text file (*.txt)|*.txt|All files (*.*)|*.*", .OpenExt = "txt", .FolderMasks = "*.txt;*.dat;*.*",
     .NewExportOptions = Export<TTxtExportOptions>, .SavePage = "TSaveTxtDlg", .SaveSetPage = "TSaveTxtSetDlg",
     .SaveFilter = "Text file (*.txt)|*.txt"},
    {.Type = "Csv", .Shown = "CSV", .Ext = "csv", .DelimitedText = true, .Delimiter = ",",
     .NewSourceOptions = Source<TTxtSourceOptions>, .OpenPage = "TOpenTxtDlg",
     .OpenFilter = "CSV file (*.csv)|*.csv|All files (*.*)|*.*", .OpenExt = "csv", .FolderMasks = "*.csv;*.*",
     .NewExportOptions = Export<TTxtExportOptions>, .SavePage = "TSaveTxtDlg", .SaveSetPage = "TSaveTxtSetDlg",
     .SaveFilter = "CSV file (*.csv)|*.csv"},
    {.Type = "Tsv", .Shown = "TSV", .Ext = "tsv", .DelimitedText = true, .Delimiter = "TAB",
     .NewSourceOptions = Source<TTxtSourceOptions>, .OpenPage = "TOpenTxtDlg",
     .OpenFilter = "TSV file (*.tsv)|*.tsv|All files (*.*)|*.*", .OpenExt = "tsv", .FolderMasks = "*.tsv;*.*",
     .NewExportOptions = Export<TTxtExportOptions>, .SavePage = "TSaveTxtDlg", .SaveSetPage = "TSaveTxtSetDlg",
     .SaveFilter = "TSV file (*.tsv)|*.tsv"},
    {.Type = "Ini", .Shown = "INI", .Ext = "ini",
     .NewSourceOptions = Source<TIniSourceOptions>, .OpenPage = "TOpenIniDlg",
     .OpenFilter = "Ini files (*.ini,*.cfg,*.conf,*.properties)|*.ini;*.cfg;*.conf;*.properties|All files (*.*)|*.*",
     .FolderMasks = "*.ini;*.cfg;*.conf;*.txt;*.properties;*.*"},
    {.Type = "Excel", .Shown = "Excel", .Ext = "xls",
     .NewSourceOptions = Source<TExcelSourceOptions>, .OpenPage = "TOpenExcelDlg",
     .OpenFilter = "Excel files (*.xls,*.xlsx,*.xlsb,*.xlsm)|*.xls;*.xlsx;*.xlsb;*.xlsm|All files (*.*)|*.*",
     .OpenExt = "xlsx", .FolderMasks = "*.xls;*.xlsx;*.xlsb;*.xlsm;*.*",
     .NewExportOptions = Export<TExcelExportOptions>, .NewDestSetContainOptions = Folder<TExcelDestSetContainOptions>,
     .SavePage = "TSaveExcelDlg", .SaveSetPage = "TSaveExcelSetDlg",
     .SaveFilter = "Excel files (*.xls,*.xlsx)|*.xls;*.xlsx"},
    {.Type = "Xml", .Shown = "XML", .Ext = "xml",
     .NewSourceOptions = Source<TXmlSourceOptions>, .OpenPage = "TOpenXmlDlg",
     .OpenFilter = "XML format files (*.xml;*.rdf;*.owl;*.config)|*.xml;*.rdf;*.owl;*.config|All files (*.*)|*.*", .FolderMasks = "*.xml;*.*",
     .NewExportOptions = Export<TXmlExportOptions>, .SavePage = "TSaveXmlDlg", .SaveSetPage = "TSaveXmlSetDlg",
     .SaveFilter = "XML files (*.xml)|*.xml"},
    {.Type = "Json", .Shown = "JSON", .Ext = "json",
     .NewSourceOptions = Source<TJsonSourceOptions>, .OpenPage = "TOpenJsonDlg",
     .OpenFilter = "JSON files (*.json)|*.json|JSON Lines files (*.jsonl;*.ndjson)|*.jsonl;*.ndjson|"
                   "Data files (*.dat)|*.dat|All files (*.*)|*.*",
     .FolderMasks = "*.json;*.jsonld;*.dat;*.*",
     .NewExportOptions = Export<TJsonExportOptions>, .SavePage = "TSaveJsonDlg", .SaveSetPage = "TSaveJsonSetDlg",
     .SaveFilter = "Json files (*.json)|*.json"},
    {.Type = "Rdf", .Shown = "RDF", .Ext = "rdf",
     .NewSourceOptions = Source<TRdfSourceOptions>, .OpenPage = "TOpenRdfDlg",
     .OpenFilter = "RDF files (*.ttl;*.n3;*.ntriples;*.nt;*.nq;*.rdf;*.owl;*.jsonld;*.json)|"
                   "*.ttl;*.n3;*.ntriples;*.nt;*.nq;*.rdf;*.owl;*.jsonld;*.json|All files (*.*)|*.*",
     .FolderMasks = "*.ttl;*.nt;*.ntriples;*.rdf;*.*"},
    {.Type = "Html", .Shown = "Html", .Ext = "html",
     .NewExportOptions = Export<THtmlExportOptions>, .SavePage = "TSaveHtmlDlg", .SaveSetPage = "TSaveFileSetDlg",
     .SaveFilter = "HTML files (*.html)|*.html"},
};

// "CsvSet" to "Csv"; empty for a text that does not end in "Set".
std::string_view SetItemType(std::string_view setType) {
  // "CsvSet" gives "Csv". "Set" alone, or any text not ending in "Set", gives "", which Find turns
  // into null.
  constexpr std::string_view suffix = "Set";
  return setType.ends_with(suffix) ? setType.substr(0, setType.size() - suffix.size()) : std::string_view();
}

}  // namespace

// The whole table in the order of its rows, which is the order of the wizard's choices.
std::span<const TFormat> TFormatTable::Rows() { return Table; }

// Types are compared exactly, so "csv" finds no row. The first matching row is returned, and an
// empty type returns null before the loop.
const TFormat* TFormatTable::Find(std::string_view type) {
  if (type.empty()) return nullptr;
  for (const TFormat& format : Table)
    if (type == format.Type) return &format;
  return nullptr;
}

// A row that exists but is not a source gives null, the same as an unknown type.
const TFormat* TFormatTable::FindSource(std::string_view type) {
  const TFormat* format = Find(type);
  return format && format->IsSource() ? format : nullptr;
}

const TFormat* TFormatTable::FindTarget(std::string_view type) {
  const TFormat* format = Find(type);
  return format && format->IsTarget() ? format : nullptr;
}

// "TxtSet" looks up "Txt" as a source.
const TFormat* TFormatTable::FindSourceSet(std::string_view setType) { return FindSource(SetItemType(setType)); }

// "SqlSet" looks up "Sql" as a target, and a name without "Set" gives null.
const TFormat* TFormatTable::FindTargetSet(std::string_view setType) { return FindTarget(SetItemType(setType)); }

// Among the rows shown only Txt, Csv and Tsv set DelimitedText.
const TFormat* TFormatTable::FindDelimitedText(std::string_view type) {
  const TFormat* format = Find(type);
  return format && format->DelimitedText ? format : nullptr;
}

// Raises for any type Find misses, the empty one included, instead of returning null.
const TFormat& TFormatTable::Get(std::string_view type) {
  const TFormat* format = Find(type);
  if (!format) throw Exception("Programming error: the format table has no row for \"" + std::string(type) + "\".");
  return *format;
}

}  // namespace quarlen
