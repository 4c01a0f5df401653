// The update check: asks the maker's version-check service for the latest version, at
// start-up once a day unless the user turned the reminder off, and from the Help menu.
// Only https is contacted, only the documented query and User-Agent are sent, and only a
// short version text is read back: nothing is downloaded or run.
#pragma once

#include <functional>
#include <string>

#include "app/URtl.h"

namespace quarlen {

class TUpdateChecker {
 public:
  static TUpdateChecker& Instance();

  bool UpdateAvailable = false;
  bool NotNotify = false;
  bool FirstTime = false;
  std::string CurrentVersion;  // "4.9"
  std::string LatestVersion;   // the service's answer, trimmed
  // Why the last check got no usable answer; empty when it got one.
  std::string ErrorText;

  // When ShouldCheck, Check. Nothing at all when no service is configured.
  void CheckAtStart();
  bool ShouldCheck();
  void ReadNotNotify();
  // True when the day of the last check began more than one day ago, or it is unknown.
  bool CheckDateElapsed();
  void Check();
  void QueryLatest();
  void SaveCheckDate();
  bool Checking() const { return FChecking; }

  // The address the check asks, or empty when the configured one is not https.
  std::string QueryUrl() const;

  // Replaceable for tests: the local clock, the message pump run while the request waits,
  // and the time limit of a request.
  std::function<TLocalTime()> Now = NowLocal;
  std::function<void()> ProcessMessages;
  int TimeoutMs = 10000;

 private:
  bool FChecking = false;
};

// "-1", "True" (any letter case) and other non-zero numbers are true; anything else false.
bool ReadSettingBool(const std::string& text);
// Digits in parts joined by single dots ("4.9", "10.0.2").
bool IsVersionText(const std::string& text);
// True only when `latest` is a dotted number (digits and single dots) greater than
// `current`, part by part as numbers (missing parts count 0).
bool IsNewerVersion(const std::string& latest, const std::string& current);

}  // namespace quarlen
