// An outputer bound to the convert status of the current item: the status's events
// call the outputer's handlers.
#pragma once

#include "engine/UOutputer.h"

namespace quarlen {

class TConvertOutputer : public TOutputer {
 public:
  void SetStatus(TConvertStatus* status) { Status = status; }
  TConvertStatus* GetStatus() const { return Status; }
  void AttachStatus(TConvertStatus& status) override;

  virtual void DoError() = 0;
  virtual void DoMessage() = 0;
  virtual void DoStart() = 0;
  virtual void DoFinish() = 0;
  virtual void DoProgress() = 0;

 protected:
  TConvertStatus* Status = nullptr;
};

}  // namespace quarlen
