#include "USaveHtmlDlg.h"

#include "UFieldGrid.h"
#include "UFormHelpers.h"

namespace quarlen {

TSaveHtmlDlg::TSaveHtmlDlg() : TSaveTargetDlg("TSaveHtmlDlg", "html") {
  edtDataFile->Filter = "HTML files (*.html)|*.html";
  grdFieldMap->SetCell(colNullIf + 1, 0, "NULLIF");
}

}  // namespace quarlen
