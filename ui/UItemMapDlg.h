// The "Map Items" step of the N-to-N wizard: the files of the source folder and which of
// them the session converts. Every N-to-N target of this program is a folder of files, so
// the page shows the row numbers and the source items; the hidden "Include" cells still
// carry the selection (a loaded session's choice, or every file of a new one).
#pragma once

#include "UWizardDlg.h"

class QPushButton;

namespace quarlen {

class TNItemSourceSetOptions;
class TNToNItemMapOptions;
class TStringGrid;

class TItemMapDlg : public TWizardDlg {
 public:
  // Data columns of grdItems.
  enum { colInclude, colSourceItem, colDestItem, colFields, colResult, colRows };

  TItemMapDlg();
  void PreparePage() override;
  void SavePage() override;

  TStringGrid* grdItems;
  QWidget* pnlWorkBottom;
  QPushButton* btnSelectAll;
  QPushButton* btnSelectNone;

 protected:
  void btnNextClick() override;

 private:
  bool FileDestination() const;
  TNToNItemMapOptions* ItemMapOptions = nullptr;
  TNItemSourceSetOptions* SourceSetOptions = nullptr;
};

}  // namespace quarlen
