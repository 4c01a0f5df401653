// An in-repo lint of BIFF8 workbook streams (Excel 97-2003), for the tests and fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarlen::test {

// Problems of the stream, one text each; empty when it passes. Checks: every record lies
// inside the stream and holds at most 8224 data bytes; the globals and each sheet are one
// BOF..EOF sub-stream (BIFF8 BOF, no nesting, nothing after the last EOF); each BOUNDSHEET
// points at the BOF of a worksheet, one per sheet, in order; the shared string table parses
// across its CONTINUE records to exactly its string count, its total equals the LABELSST
// records and each LABELSST index is inside it; CONTINUE only after SST; XFs 0 to 14 are
// style XFs without parent, XF 15 on are cell XFs whose parent is a style XF, the used-
// attribute flags sit in bits 2 to 7, fonts and number formats exist; cell records use cell
// XFs inside the 65,536 x 256 grid; MERGEDCELLS hold at most 1026 ranges and their size fits.
std::vector<std::string> LintBiffStream(const std::vector<uint8_t>& workbookStream);
// The same for the "Workbook" stream of a compound document (a problem when there is none).
std::vector<std::string> LintBiffFile(const std::string& path);
// Both problem lists joined by new lines, for test messages.
std::string JoinProblems(const std::vector<std::string>& problems);

}  // namespace quarlen::test
