// The JSON object readers over any file: the first byte chooses the one-object-per-line, the
// multiple-line or the whole-document reader (or the layout the detector sees). Only quarlen
// errors escape; every Next moves on by one object, bad or not, so reading always ends within
// the file's lines; a rewind reads the same objects again.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "readers/UJsonFormatDetector.h"
#include "readers/UJsonNodeCache.h"
#include "readers/UMultipleLineJsonObjectReader.h"
#include "readers/UOneLineJsonObjectReader.h"
#include "readers/UWholeJsonObjectReader.h"

using namespace quarlen;

namespace {

std::vector<std::string> ReadAll(TJsonObjectReader& reader, size_t limit) {
  std::vector<std::string> objects;
  reader.Reset();
  while (reader.HasNext()) {
    const int before = reader.Index;
    try {
      reader.Next();
      objects.push_back(reader.Node().ToJson());
    } catch (const EJsonException& e) {
      objects.push_back(std::string("!") + e.what());
    }
    FUZZ_CHECK(reader.Index == before + 1, "Next did not move on by one object");
    FUZZ_CHECK(objects.size() <= limit, "more objects than lines");
  }
  return objects;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int choice = data[0] % 4;
  static const std::string file = fuzz::ScratchFileName(".json");
  fuzz::WriteScratchFile(file, data + 1, size - 1);
  fuzz::ResetProcessState();
  const char* encodings[] = {"", "UTF-8", "UCS-2LE (Unicode Little Endian)", "Auto Detect"};
  const std::string encoding = encodings[(data[0] >> 2) % 4];
  size_t lines = 1;
  for (size_t i = 1; i < size; ++i) lines += data[i] == '\n' || data[i] == '\r';
  fuzz::Guarded([&] {
    std::unique_ptr<TJsonObjectReader> made;
    std::shared_ptr<TJsonObjectReader> cached;
    TJsonObjectReader* reader = nullptr;
    switch (choice) {
      case 0: made = std::make_unique<TOneLineJsonObjectReader>(file, encoding); break;
      case 1: made = std::make_unique<TMultipleLineJsonObjectReader>(file, encoding); break;
      case 2: made = std::make_unique<TWholeJsonObjectReader>(file, encoding); break;
      default:
        TJsonFormatDetector::Global().IsOneLine(file, encoding);
        cached = TJsonNodeCache::GetObjectReader(file, encoding);
        FUZZ_CHECK(TJsonNodeCache::GetObjectReader(file, encoding) == cached, "unchanged file read again");
        reader = cached.get();
        break;
    }
    if (made) {
      made->Init();
      reader = made.get();
    }
    FUZZ_CHECK(reader->Count >= 0, "negative count");
    const std::vector<std::string> first = ReadAll(*reader, lines + 1);
    const std::vector<std::string> second = ReadAll(*reader, lines + 1);
    FUZZ_CHECK(first == second, "a rewind reads other objects");
    if (!first.empty()) {
      try {
        reader->GotoObject(static_cast<int>(first.size()) - 1);
        if (first.back()[0] != '!') FUZZ_CHECK(reader->Node().ToJson() == first.back(), "GotoObject");
      } catch (const EJsonException&) {
      }
    }
  });
  return 0;
}
