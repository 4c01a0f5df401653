// Any bytes as an XML part streamed twice: by expat alone, and with the fast scanner of bulk
// content asked for at the first element of a depth (1 to 3, from the first byte), fed in
// chunks of 1 to 7 bytes or whole (the second byte), the same for both. Both end in the same
// error message (line included) or both succeed with the same events: element names, every
// attribute in order, and the text between them.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "spreadsheet/vqmSheetScanner.h"

using namespace quarlen;

namespace {

class TLog : public TXMLStreamHandler {
 public:
  explicit TLog(int scanDepth) : FScanDepth(scanDepth) {}
  std::string Log;
  void StartElement(const char* name, const char** attributes) override {
    Log += std::string("\x01<") + name;
    for (const char** a = attributes; *a != nullptr; a += 2) Log += std::string("\x02") + a[0] + "\x03" + a[1];
    Log += "\x01";
    if (++FDepth == FScanDepth && !FAsked) {
      FAsked = true;
      ScanContentFast();
    }
  }
  void EndElement(const char* name) override {
    --FDepth;
    Log += std::string("\x01</") + name + "\x01";
  }
  void CharacterData(const char* data, size_t n) override { Log.append(data, n); }

 private:
  int FScanDepth, FDepth = 0;
  bool FAsked = false;
};

struct TResult {
  std::string Log, Error;
};

TResult Parse(const std::string& text, int scanDepth, bool fast, size_t chunk) {
  TResult result;
  TLog log(scanDepth);
  fuzz::Guarded([&] {
    try {
      TXMLStreamParser parser(log, "part");
      parser.SetFastScan(fast);
      for (size_t at = 0; at < text.size(); at += chunk)
        parser.Feed(text.data() + at, std::min(chunk, text.size() - at), false);
      parser.Feed("", 0, true);
    } catch (const Exception& e) {
      result.Error = e.what();
      throw;
    }
  });
  result.Log = std::move(log.Log);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int scanDepth = data[0] % 3 + 1;
  const size_t chunkChoice = data[1] % 8;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t chunk = chunkChoice == 0 ? text.size() + 1 : chunkChoice;
  // expat's message for some malformed texts depends on where its chunks end, so both get
  // the same chunks.
  TResult expected = Parse(text, scanDepth, false, chunk);
  TResult actual = Parse(text, scanDepth, true, chunk);
  FUZZ_CHECK(actual.Error == expected.Error, "expat: \"" + expected.Error + "\", scanner: \"" + actual.Error + "\"");
  if (expected.Error.empty()) FUZZ_CHECK(actual.Log == expected.Log, "the events differ");
  return 0;
}
