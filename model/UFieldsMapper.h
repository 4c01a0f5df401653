// Builds the first field map of an item from its source and destination options, and checks
// a field map before the dialog accepts it.
#pragma once

#include <string>

namespace quarlen {

class TDestOptions;
class TSourceOptions;

class TFieldsMapper {
 public:
  TFieldsMapper(TSourceOptions* sourceOptions, TDestOptions* destOptions)
      : SourceOptions(sourceOptions), DestOptions(destOptions) {}

  TSourceOptions* SourceOptions;  // not owned
  TDestOptions* DestOptions;      // not owned
  std::string FieldsMap;          // the result of the last build

  // One entry per source column, in source order: mapped to the destination column of the
  // same name (letter case ignored) with the date format matched for it, else unselected
  // (or mapped to its own name when the destination may create columns and has none).
  void BuildFieldsMap();
  // The empty text when the field map is acceptable, else the message of the first problem.
  std::string CheckFieldsMap(const std::string& fieldsMap) const;
};

}  // namespace quarlen
