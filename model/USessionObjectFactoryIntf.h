// The option makers the models call while they set themselves up. The session object factory
// implements them (it is the one place that maps type names to classes) and registers itself
// with SetModelObjectFactory when it is made.
#pragma once

#include <memory>
#include <string>

namespace quarlen {

class TSourceOptions;
class TSourceSetChoiceOptions;
class TFileExportOptions;
class TDestOptions;
class TDestSetContainOptions;
class TItemMapSourceColumnOptions;
class TItemMapDestColumnOptions;

// Every maker returns a fully set-up model (its Init already run) or raises Exception naming
// the factory method and the type it does not know.
class TModelObjectFactoryIntf {
 public:
  virtual ~TModelObjectFactoryIntf() = default;
  // Source and destination types without "Set".
  virtual std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& sourceType) = 0;
  virtual std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(
      const std::string& sourceType) = 0;
  virtual std::unique_ptr<TFileExportOptions> NewFileExportOptions(const std::string& destType) = 0;
  virtual std::unique_ptr<TDestOptions> NewDestOptions(const std::string& destType) = 0;
  virtual std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(
      const std::string& destType) = 0;
  // Set types, "Set" included.
  virtual std::unique_ptr<TItemMapSourceColumnOptions> NewItemMapSourceColumnOptions(
      const std::string& sourceSetType) = 0;
  virtual std::unique_ptr<TItemMapDestColumnOptions> NewItemMapDestColumnOptions(
      const std::string& destSetType) = 0;
};

// The registered factory (not owned); nullptr unregisters.
void SetModelObjectFactory(TModelObjectFactoryIntf* factory);
// Raises Exception("No session object factory is registered.") when none is.
TModelObjectFactoryIntf& ModelObjectFactory();

}  // namespace quarlen
