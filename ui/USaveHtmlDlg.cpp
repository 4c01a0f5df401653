/*
 * Builds the HTML target page from the "Html" format and renames the grid's NULL IF header (row 0)
 * to "NULLIF".
 */
#include "USaveHtmlDlg.h"

#include "UFieldGrid.h"
#include "UFormHelpers.h"
#include "model/UFormatTable.h"

namespace quarlen {

TSaveHtmlDlg::TSaveHtmlDlg() : TSaveTargetDlg("TSaveHtmlDlg", TFormatTable::Get("Html")) {
  grdFieldMap->SetCell(colNullIf + 1, 0, "NULLIF");
}

}  // namespace quarlen
