// The "Set Target" page of an HTML table page: the target file, its encoding and the field
// grid, nothing of its own.
#pragma once

#include "USaveTargetDlg.h"

namespace quarlen {

class TSaveHtmlDlg : public TSaveTargetDlg {
 public:
  TSaveHtmlDlg();
};

}  // namespace quarlen
