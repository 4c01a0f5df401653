// Shows a written target to the user.
#pragma once

namespace quarlen {

class TDestOptions;

class TDestDataViewer {
 public:
  virtual ~TDestDataViewer() = default;
  virtual void ShowDest(TDestOptions& destOptions) = 0;
};

}  // namespace quarlen
