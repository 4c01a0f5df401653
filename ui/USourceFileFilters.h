// The filters of the source pages' open-file dialogs, per source type, in one table: what a
// new source format adds here is all its dialog needs. Filters are "Description|*.a;*.b"
// pairs joined by "|".
#pragma once

#include <string>

namespace quarlen {

// The TXT page's own filter before its type ("Txt", "Csv", "Tsv") is set.
extern const char* const TextFilesFilter;

// The filter of the open page of `sourceType` ("Csv", "Xml", ..., without "Set"); "" for a
// type without one.
std::string SourceFileFilter(const std::string& sourceType);

}  // namespace quarlen
