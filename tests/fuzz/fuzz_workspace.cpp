// The workspace file reader over arbitrary bytes: the lines it gives are the file's lines
// exactly, split at CR LF, LF or a lone CR, without a leading UTF-8 byte-order mark.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/UDBConvertCmdLineProcessor.h"

using namespace quarlen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzz::ScratchFileName(".qwk");
  fuzz::WriteScratchFile(file, data, size);
  fuzz::Guarded([&] {
    std::vector<std::string> lines = ReadWorkspaceLines(file);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string expected;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        expected += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        expected += text[i];
      }
    }
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      FUZZ_CHECK(lines[i].find_first_of("\r\n") == std::string::npos, "line end inside line " + std::to_string(i));
      if (i) joined += '\n';
      joined += lines[i];
    }
    // An empty text and a single empty line are the same lines.
    FUZZ_CHECK(joined == expected || (lines.size() == 1 && lines[0].empty() && expected.empty()),
               "lines differ from the file");
  });
  return 0;
}
