// One-line splitting for the sniffer and previews.
#include "text/ULineTextParser.h"

namespace quarlen {

void TLineTextParser::Parse() {
  FParser.Begin(FLine);
  FFields.Clear();
  for (int i = 0; i < FParser.FieldCount(); ++i) FFields.Add(std::string(FParser.Field(i)));
}

}  // namespace quarlen
