// The wizard pages of this program by class name, as the session object factory asks for
// them. A page module registers its maker here (one RegisterWizardPage line in
// RegisterBuiltPages); a class with no maker yet gets a stand-in page that says the step
// is not built, so every wizard chain can still be walked through.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "UWizardDlg.h"

class QLabel;

namespace quarlen {

using TWizardDlgMaker = std::function<std::unique_ptr<TWizardDlg>()>;

void RegisterWizardPage(const std::string& pageClass, TWizardDlgMaker maker);
// Registers the pages this program has and installs the factory's page maker.
void InstallWizardPages();
// The page maker itself: the registered page, else a stand-in.
std::unique_ptr<TWizardPage> MakeWizardPage(const std::string& pageClass);

// A step whose page is not part of this build: it names the page and passes Next on.
// The run pages' stand-ins have no Next, as the last page never has.
class TPendingPage : public TWizardDlg {
 public:
  explicit TPendingPage(const std::string& pageClass);
  void PreparePage() override {}
  void SavePage() override {}
  void SetFileType(const std::string& fileType) override;
  void SetFileFilters(const std::string& maskList) override;

  std::string PageClass;
  QLabel* lblPending;

 private:
  void UpdateText();
  std::string FDetail;
};

}  // namespace quarlen
