// The built-in rows of the spreadsheet format registry, in registration order, and the
// classes that read and write them. Each format module attaches its class on its own line
// below (with its include in its own slot), so the formats land independently.
#include "spreadsheet/vqmReaderWriter.h"

// Format modules (one include per slot):

// BIFF readers:
#include "spreadsheet/biff/xlsbiff2.h"
#include "spreadsheet/biff/xlsbiff5.h"
#include "spreadsheet/biff/xlsbiff8.h"

// BIFF8 writer:
#include "spreadsheet/biff/xlsbiff8_writer.h"

// OOXML reader:
#include "spreadsheet/xlsxooxml.h"

// OOXML writer:
#include "spreadsheet/xlsxooxml_writer.h"

namespace quarlen {

void RegisterBuiltinSpreadFormats(TsSpreadFormatRegistry& registry) {
  // Rows first: the order is the detection's fallback order.
  registry.Register(fidBIFF2, {}, {}, "Excel 2.1", "BIFF2", {".xls"});
  registry.Register(fidBIFF5, {}, {}, "Excel 5", "BIFF5", {".xls"});
  registry.Register(fidBIFF8, {}, {}, "Excel 97-2003", "BIFF8", {".xls"});
  registry.Register(fidOOXML, {}, {}, "Excel 2007+ XML", "OOXML", {".xlsx", ".xlsm"});
  // Formats without classes: only the last fallbacks of the detection.
  registry.Register(fidExcelXML, {}, {}, "Excel XP/2003 XML", "ExcelXML", {".xml"});
  registry.Register(fidOpenDocument, {}, {}, "OpenDocument", "ODS", {".ods"});
  registry.Register(fidCSV, {}, {}, "CSV", "CSV", {".csv", ".txt"});
  registry.Register(fidHTML, {}, {}, "HTML", "HTML", {".html", ".htm"});
  registry.Register(fidWikiTablePipes, {}, {}, "WikiTable (Pipes)", "WIKITABLE_PIPES", {".wikitable_pipes"});
  registry.Register(fidWikiTableWikiMedia, {}, {}, "WikiTable (WikiMedia)", "WIKITABLE_WIKIMEDIA",
                    {".wikitable_wikimedia"});

  // Classes, one line each (registry.SetReaderClass(fidX, SpreadReaderClass<TReader>());):

  // BIFF2 reader:
  registry.SetReaderClass(fidBIFF2, SpreadReaderClass<TsSpreadBIFF2Reader>());

  // BIFF5 reader:
  registry.SetReaderClass(fidBIFF5, SpreadReaderClass<TsSpreadBIFF5Reader>());

  // BIFF8 reader:
  registry.SetReaderClass(fidBIFF8, SpreadReaderClass<TsSpreadBIFF8Reader>());

  // BIFF8 writer:
  registry.SetWriterClass(fidBIFF8, SpreadWriterClass<TsSpreadBIFF8Writer>());

  // OOXML reader:
  registry.SetReaderClass(fidOOXML, SpreadReaderClass<TsSpreadOOXMLReader>());

  // OOXML writer:
  registry.SetWriterClass(fidOOXML, SpreadWriterClass<TsSpreadOOXMLWriter>());
}

}  // namespace quarlen
