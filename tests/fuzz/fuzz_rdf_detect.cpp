// RDF format detection by content and the term routines over any text: detection names a
// known format; a stripped comment leaves a prefix of the line (trimmed) or the line itself;
// the term scanner always moves forward and stays inside the line; local names never grow
// beyond the term.
#include <fuzzer/FuzzedDataProvider.h>

#include <set>

#include "FuzzSupport.h"
#include "readers/URdfTerms.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  FuzzedDataProvider input(data, size);
  std::string text = input.ConsumeRemainingBytesAsString();
  static const std::string file = fuzz::ScratchFileName(".rdf");
  fuzz::WriteScratchFile(file, text.data(), text.size());
  fuzz::Guarded([&] {
    std::string format = DetectRdfFormat(file);
    FUZZ_CHECK(format == "turtle" || format == "xml", "content detection gives turtle or xml: " + format);
  });
  fuzz::Guarded([&] {
    FUZZ_CHECK(StripTurtleComment(text).size() <= text.size(), "a stripped comment never grows the line");
    FUZZ_CHECK(GetRdfLocalName(text).size() <= text.size(), "a local name never grows the term");
    FUZZ_CHECK(CleanRdfTerm(text).size() <= text.size(), "a clean term never grows");
    size_t pos = 0;
    TRdfTerm term;
    std::string error;
    for (int i = 0; i < 64 && pos < text.size(); ++i) {
      size_t before = pos;
      if (!ScanRdfTerm(text, pos, term, error)) break;
      FUZZ_CHECK(pos > before && pos <= text.size(), "the scanner moves forward inside the line");
      while (pos < text.size() && (text[pos] == ',' || text[pos] == ';' || text[pos] == '.')) ++pos;
    }
  });
  return 0;
}
