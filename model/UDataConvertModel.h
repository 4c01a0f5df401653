// The base of every option model: a part of a session that writes its own keys into one
// section of the session file, reads them back, compares itself with another model of its
// class and rebuilds what it derives from its settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/UExceptions.h"

namespace quarlen {

class TMemIniFile;

class TDataConvertModel {
 public:
  TDataConvertModel() = default;
  TDataConvertModel(const TDataConvertModel&) = delete;
  TDataConvertModel& operator=(const TDataConvertModel&) = delete;
  virtual ~TDataConvertModel();

  // Second phase of construction. Models whose set-up needs overridable hooks or the session
  // object factory do it here, never in a constructor; whoever constructs a model (the
  // factory, NewModel) calls Init once before any other use. Overrides call the base first.
  virtual void Init() {}

  // Each call opens the session file itself, touches only this model's keys and closes it;
  // other keys and sections stay as they are.
  virtual void SaveToFile(const std::string& fileName, const std::string& section) = 0;
  virtual void LoadFromFile(const std::string& fileName, const std::string& section) = 0;
  // True when every stored setting equals the other's. A model of another class raises
  // the invalid-cast error (see CheckedCast) instead of answering false.
  virtual bool IsSame(const TDataConvertModel& other) const = 0;
  virtual void Refresh() {}
  virtual std::string GetDebugDescription() const;

  // The class name without namespace, e.g. "TConvertTypeOptions".
  std::string ClassName() const;
};

// The checked cast of IsSame and of the set members: raises Exception("Invalid class
// typecast") when the object is not a T.
template <class T, class U>
const T& CheckedCast(const U& object) {
  if (auto* result = dynamic_cast<const T*>(&object)) return *result;
  throw Exception("Invalid class typecast");
}
template <class T, class U>
T& CheckedCast(U& object) {
  if (auto* result = dynamic_cast<T*>(&object)) return *result;
  throw Exception("Invalid class typecast");
}

// Constructs a model and runs its second phase.
template <class T, class... Args>
std::unique_ptr<T> NewModel(Args&&... args) {
  auto model = std::make_unique<T>(std::forward<Args>(args)...);
  model->Init();
  return model;
}

// Session-file conventions shared by the models.
// A text key whose older form is read only when the current key is missing or empty.
std::string ReadTextOrOlder(const TMemIniFile& ini, std::string_view section, std::string_view key,
                            std::string_view olderKey);
// The platform's strict text-to-boolean conversion: a number (non-zero is true), or "true" /
// "false" in any letter case; anything else, the empty text included, raises
// Exception("'<text>' is not a valid boolean value").
bool StrToBool(std::string_view text);

}  // namespace quarlen
