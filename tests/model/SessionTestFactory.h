// The program's session object factory with the test stand-ins of ModelTestFakes.h registered
// for the type "Csv" (the other delimited types keep the real models), so sessions can be
// made, loaded, saved and run in tests without depending on the delimited formats' details.
#pragma once

#include <memory>
#include <string>

#include "model/ModelTestFakes.h"
#include "model/UConvertSession.h"
#include "model/UQuarlenSessionObjectFactory.h"

namespace quarlen::test {

class TTestSessionFactory : public TQuarlenSessionObjectFactory {
 public:
  void RegisterFormats() override {
    TQuarlenSessionObjectFactory::RegisterFormats();
    RegisterSourceOptions("Csv", [] { return NewModel<TFakeSourceOptions>(); });
    RegisterFileExportOptions("Csv", [] { return NewModel<TFakeExportOptions>(); });
  }
};

// A HomeTest with that factory made and registered for the models.
class SessionTest : public HomeTest {
 protected:
  SessionTest() : Factory(std::make_unique<TTestSessionFactory>()) { Factory->Init(); }

  std::string Data(const std::string& name, const std::string& text) {
    std::string path = File(name);
    WriteFile(path, text);
    return path;
  }
  // Loads a session file through the factory.
  std::unique_ptr<TConvertSession> Open(const std::string& file) {
    auto session = Factory->NewSession(file);
    auto* convert = dynamic_cast<TConvertSession*>(session.get());
    if (!convert) throw Exception("not a convert session");
    session.release();
    return std::unique_ptr<TConvertSession>(convert);
  }

  std::unique_ptr<TTestSessionFactory> Factory;
};

}  // namespace quarlen::test
