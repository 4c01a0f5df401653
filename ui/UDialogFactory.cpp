/*
 * Opens the About box modally and passes both update checks on to TNotifyUpdateDlg.
 */
#include "UDialogFactory.h"

#include "UAboutBoxDialog.h"
#include "UFormHelpers.h"
#include "UNotifyUpdateDlg.h"

namespace quarlen {

void TDialogFactory::ShowAbout(QWidget* owner) {
  // Lives on the stack until ExecModal returns.
  TAboutBoxDialog dialog(owner);
  ExecModal(dialog);
}

void TDialogFactory::CheckUpdateNow(QWidget* owner) { TNotifyUpdateDlg::CheckUpdateNow(owner); }

void TDialogFactory::CheckUpdateAtStart(QWidget* owner) { TNotifyUpdateDlg::CheckUpdateAtStart(owner); }

}  // namespace quarlen
