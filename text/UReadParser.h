// The common base of the layout sniffers of the source pages (only the delimited-text one
// exists); it carries no behaviour of its own.
#pragma once

namespace quarlen {

class TReadParser {
 public:
  virtual ~TReadParser() = default;
};

}  // namespace quarlen
