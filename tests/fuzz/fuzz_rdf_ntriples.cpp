// The N-Triples or N-Quads loader (first byte) through the RDF reader over any bytes (see
// fuzz_rdf_loaders.h for the invariants).
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_rdf_loaders.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  FuzzedDataProvider input(data, size);
  bool quads = input.ConsumeBool();
  bool classFilter = input.ConsumeBool();
  std::string text = input.ConsumeRemainingBytesAsString();
  static const std::string ntFile = fuzz::ScratchFileName(".nt");
  static const std::string nqFile = fuzz::ScratchFileName(".nq");
  const std::string& file = quads ? nqFile : ntFile;
  fuzz::WriteScratchFile(file, text.data(), text.size());
  fuzz::RunRdfFile(file, classFilter);
  return 0;
}
