// JSON-LD loader: the whole file at once, one document or one object after another (one per
// line, or each over several lines), taken from the JSON object readers' cache. Objects become subjects (their "@id", an alias of
// it, or a generated "_:bN"), members predicate-object pairs named as written, nested objects
// are linked to their parent by the member name, "@graph" arrays hold top-level resources and
// "@type" values are the classes (by short name). A "@context" supplies prefixes and aliases
// of "@id", "@value" and "@type" for its object and the objects inside it.
#pragma once

#include <memory>
#include <string>

#include "readers/JsonTools.h"
#include "readers/UJsonObjectReader.h"
#include "readers/URdfLoader.h"

namespace quarlen {

class TJsonLdLoader : public TRdfLoader {
 public:
  TJsonLdLoader(std::string fileName, std::string encodingName)
      : TRdfLoader(std::move(fileName)), FEncodingName(std::move(encodingName)) {}
  void LoadFirst() override;
  bool HasMore() override { return false; }
  void LoadNext() override;
  void Restart() override;

 private:
  struct TAliases {
    std::string Id, Value, Type;
  };
  void Walk(const std::string& subject, const std::string& key, const TJsonNode& node);
  void WalkArray(const std::string& subject, const std::string& key, const TJsonNode& node);
  void WalkObject(const std::string& subject, const std::string& key, const TJsonNode& node);
  void WalkMembers(const std::string& subject, const TJsonNode& node);
  void ReadContext(const TJsonNode& node);
  std::string SubjectIdOf(const TJsonNode& node);
  void AddValue(const std::string& subject, const std::string& key, std::string text);
  static std::string TextOf(const TJsonNode& node);

  std::string FEncodingName;
  // The cached object reader of (file, encoding): the tree is parsed once for the wizard, the
  // JSON reader and this loader alike.
  std::shared_ptr<TJsonObjectReader> FObjectReader;
  TAliases FAliases;
  int FBlankCounter = 0;
};

}  // namespace quarlen
