#include "USourceFileFilters.h"

#include <map>

namespace quarlen {

const char* const TextFilesFilter =
    "Text files (*.txt;*.csv;*.tsv)|*.txt;*.csv;*.tsv|Txt files (*.txt)|*.txt|Csv files (*.csv)|*.csv|"
    "Tsv files (*.tsv)|*.tsv|All files (*.*)|*.*";

std::string SourceFileFilter(const std::string& sourceType) {
  // Every extension a reader takes is offered before "All files": a .conf, .rdf, .owl or .dat
  // file must not hide from the first view of the dialog.
  static const std::map<std::string, std::string> filters = {
      {"Txt", "Text file (*.txt)|*.txt|All files (*.*)|*.*"},
      {"Csv", "CSV file (*.csv)|*.csv|All files (*.*)|*.*"},
      {"Tsv", "TSV file (*.tsv)|*.tsv|All files (*.*)|*.*"},
      {"Excel", "Excel files (*.xls,*.xlsx,*.xlsb,*.xlsm)|*.xls;*.xlsx;*.xlsb;*.xlsm|All files (*.*)|*.*"},
      {"Xml", "XML format files (*.xml;*.rdf;*.owl;*.config)|*.xml;*.rdf;*.owl;*.config|All files (*.*)|*.*"},
      {"Json",
       "JSON files (*.json)|*.json|JSON Lines files (*.jsonl;*.ndjson)|*.jsonl;*.ndjson|Data files (*.dat)|*.dat|"
       "All files (*.*)|*.*"},
      {"Ini", "Ini files (*.ini,*.cfg,*.conf,*.properties)|*.ini;*.cfg;*.conf;*.properties|All files (*.*)|*.*"},
      {"Rdf",
       "RDF files (*.ttl;*.n3;*.ntriples;*.nt;*.nq;*.rdf;*.owl;*.jsonld;*.json)|"
       "*.ttl;*.n3;*.ntriples;*.nt;*.nq;*.rdf;*.owl;*.jsonld;*.json|All files (*.*)|*.*"},
  };
  auto found = filters.find(sourceType);
  return found == filters.end() ? std::string() : found->second;
}

}  // namespace quarlen
