// The RDF/XML loader (through the XML document cache) and the RDF reader over any bytes (see
// fuzz_rdf_loaders.h for the invariants); the first byte chooses whether the relational view
// filters by a class.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_rdf_loaders.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  FuzzedDataProvider input(data, size);
  bool classFilter = input.ConsumeBool();
  std::string text = input.ConsumeRemainingBytesAsString();
  static const std::string file = fuzz::ScratchFileName(".rdf");
  fuzz::WriteScratchFile(file, text.data(), text.size());
  fuzz::RunRdfFile(file, classFilter);
  return 0;
}
