// The wizard pages of this program by class name, as the session object factory asks for
// them. A page module registers its maker here (one RegisterWizardPage line in
// RegisterBuiltPages); a chain naming a class without a maker is a programming error.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "UWizardDlg.h"

namespace quarlen {

using TWizardDlgMaker = std::function<std::unique_ptr<TWizardDlg>()>;

void RegisterWizardPage(const std::string& pageClass, TWizardDlgMaker maker);
// Registers the pages this program has and installs the factory's page maker; raises a
// programming error when a page class that the format table names has no maker.
void InstallWizardPages();
// The page maker itself: the registered page; an unknown class raises.
std::unique_ptr<TWizardPage> MakeWizardPage(const std::string& pageClass);

}  // namespace quarlen
