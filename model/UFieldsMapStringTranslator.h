// Applies a field-map text to an item's options: the selected source columns and the
// destination columns with their date formats and numeric marks.
#pragma once

#include <string>

namespace quarlen {

class TDestOptions;
class TSourceOptions;

class TFieldsMapStringTranslator {
 public:
  TFieldsMapStringTranslator(TSourceOptions* sourceOptions, TDestOptions* destOptions)
      : SourceOptions(sourceOptions), DestOptions(destOptions) {}

  TSourceOptions* SourceOptions;  // not owned
  TDestOptions* DestOptions;      // not owned

  // Clears both selections, then for each selected entry selects the source column at the
  // entry's position and adds its destination column. The entries must list the source
  // columns in source order.
  void Translate(const std::string& fieldsMap);
};

}  // namespace quarlen
