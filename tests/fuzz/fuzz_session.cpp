// A whole session-file load through the program's session object factory, from arbitrary
// text: it loads or ends in our exception, and a loaded session saved and loaded again is
// the same session.
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "model/UConvertSession.h"
#include "model/UQuarlenSessionObjectFactory.h"

using namespace quarlen;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Saving touches per-user files (recent lists): keep them in the scratch folder.
  std::string home = fuzz::ScratchFileName(".home");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ResetProcessState();
  static std::shared_ptr<TQuarlenSessionObjectFactory> factory = NewQuarlenSessionObjectFactory();
  static const std::string file = fuzz::ScratchFileName(".qsn");
  static const std::string saved = fuzz::ScratchFileName("-saved.qsn");
  fuzz::WriteScratchFile(file, data, size);
  std::remove(saved.c_str());
  fuzz::Guarded([&] {
    std::unique_ptr<TTaskSession> session = factory->NewSession(file);
    FUZZ_CHECK(session != nullptr, "no session and no exception");
    session->GetDescription();
    session->IsEmpty();
    auto* convert = dynamic_cast<TConvertSession*>(session.get());
    FUZZ_CHECK(convert != nullptr, "not a convert session");
    FUZZ_CHECK(convert->ItemCount() >= 0, "item count negative");
    session->Save(saved);
    std::unique_ptr<TTaskSession> again = factory->NewSession(saved);
    FUZZ_CHECK(again->IsSame(*session), "a saved session read back differs");
  });
  return 0;
}
