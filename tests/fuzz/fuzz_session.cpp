// A whole session-file load through the program's session object factory, from arbitrary
// text: it loads or ends in our exception, and a loaded session saved and loaded again is
// the same session.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "app/UMemIniFile.h"
#include "engine/UDataReader.h"
#include "model/UConvertSession.h"
#include "model/UDataConvertModel.h"
#include "model/UQuarlenSessionObjectFactory.h"
#include "model/USourceOptions.h"
#include "model/USourceSetOptions.h"

using namespace quarlen;

namespace {
// Loading a folder session scans its folder, recursively when asked. A mutated input naming
// a folder that exists here ("/", "..", the build tree) would scan all of it: what such a
// session asks for, but no test of the loader, and it runs into the time limit. Skipped.
bool NamesExistingFolder(const std::string& fileName) {
  try {
    TMemIniFile ini(fileName);
    TStringList sections;
    ini.ReadSections(sections);
    for (auto& section : sections) {
      std::string folder = ini.ReadString(section, "DataFolder", "");
      std::error_code error;
      if (!folder.empty() && std::filesystem::is_directory(folder, error)) return true;
    }
  } catch (const Exception&) {
    // the load below reports it
  }
  return false;
}

std::string ReadText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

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
  if (NamesExistingFolder(file)) return 0;
  fuzz::Guarded([&] {
    std::unique_ptr<TTaskSession> session = factory->NewSession(file);
    FUZZ_CHECK(session != nullptr, "no session and no exception");
    session->GetDescription();
    session->IsEmpty();
    auto* convert = dynamic_cast<TConvertSession*>(session.get());
    FUZZ_CHECK(convert != nullptr, "not a convert session");
    FUZZ_CHECK(convert->ItemCount() >= 0, "item count negative");
    // The column selection is written position by position, so a hand-edited file whose
    // "Columns" and "SelectedColumnNames" differ in length is saved in its consistent form.
    const TSourceOptions& source = *convert->SourceSetOptions->SourceOptions;
    if (source.SelectedIndexes.Count() != source.SelectedNames.Count()) return;
    // Blanks and control characters around a value do not survive an INI file (they are
    // trimmed when read), so inputs holding control characters are only loaded.
    for (size_t i = 0; i < size; ++i)
      if (data[i] < 0x20 && data[i] != '\r' && data[i] != '\n') return;
    session->Save(saved);
    std::unique_ptr<TTaskSession> again = factory->NewSession(saved);
    if (!again->IsSame(*session)) {
      // Both sessions saved, for the report: the difference shows which key did not survive.
      static const std::string savedAgain = fuzz::ScratchFileName("-saved-again.qsn");
      again->Save(savedAgain);
      std::string models;
      auto* other = dynamic_cast<TConvertSession*>(again.get());
      for (size_t i = 0; i < convert->Models.size() && other; ++i) {
        auto& model = *convert->Models[i];
        if (!model.IsSame(*other->Models[i]))
          models += " " + ClassNameOf(typeid(model)) + "\n" + convert->Models[i]->GetDebugDescription() +
                    "\n--- read back:\n" + other->Models[i]->GetDebugDescription();
      }
      fuzz::Fail("a saved session read back differs",
                 "models:" + models + "\n--- saved:\n" + ReadText(saved) + "\n--- read back and saved:\n" + ReadText(savedAgain));
    }
  });
  return 0;
}
