/*
 * Asks a version-check web service whether a newer version exists than the running one.
 * CheckAtStart asks on first start, and afterwards only when NotNotifyUpdate is off and the stored
 * CheckUpdateDate is more than a day old. Check compares the answer field by field and then stores
 * today's date. The request runs through libcurl's multi interface, so window events keep being
 * handled until the transfer ends or TimeoutMs passes.
 */
#include "UUpdateChecker.h"

#include <curl/curl.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>

#include "UServiceSettings.h"
#include "UVersion.h"
#include "app/UAppSettings.h"
#include "app/ULog.h"

namespace quarlen {

namespace {

const char* const UserAgent = "Mozilla/5.0 (compatible; Quarlen)";
// The answer is one version text; anything longer is not an answer of the service.
constexpr size_t MaxAnswerBytes = 256;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls last. Example: 1970-01-01 gives y 1969,
  // era 4, yoe 369, doy 306 and doe 135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

struct TBody {
  std::string Text;
  bool TooLong = false;
  std::string Reason;  // the reason phrase of the last status line
};

// Returning fewer bytes than offered makes libcurl end the transfer with an error, and TooLong
// lets the caller tell that error apart. Example: after a 200-byte chunk, a second one would reach
// 400 > 256, so none of it is kept.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<TBody*>(user);
  size_t bytes = size * count;
  if (body->Text.size() + bytes > MaxAnswerBytes) {
    body->TooLong = true;
    return 0;  // ends the transfer
  }
  body->Text.append(data, bytes);
  return bytes;
}

// Keeps the reason phrase of each status line ("HTTP/1.1 501 Not Implemented"); a reason that
// holds what a status line may not hold (a control character other than TAB) or a character
// that turns the direction of text, or that is longer than any reason of the standard, is not
// kept: the status code says enough.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<TBody*>(user);
  const size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (!line.starts_with("HTTP/")) return bytes;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Cleared before parsing, so a later status line without a usable reason does not keep an
  // earlier line's reason.
  body->Reason.clear();
  const size_t code = line.find(' ');
  // The reason follows the second space: in "HTTP/1.1 404 Not Found" the first space precedes the
  // code. A line holding only a code leaves Reason empty.
  const size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
  if (reason == std::string_view::npos) return bytes;
  line = line.substr(reason + 1);
  constexpr size_t MaxReasonBytes = 64;
  if (line.size() > MaxReasonBytes) return bytes;
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] != '\t' && EscapedCharLength(line, i) != 0) return bytes;
  body->Reason = Trim(line);
  return bytes;
}

std::string Escape(CURL* curl, const std::string& text) {
  char* escaped = curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
  std::string result = escaped ? escaped : "";
  curl_free(escaped);
  return result;
}

// Keeps empty pieces: "1..2" gives "1", "", "2", and "" gives one empty piece, so IsVersionText
// rejects both.
std::vector<std::string> SplitDots(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

// Compares two digit strings as numbers of any length.
int CompareNumberText(std::string a, std::string b) {
  // Leading zeros are stripped first, and an all-zero text becomes empty, so "007" equals "7" and
  // "00" equals "0". After that the longer text is the larger number: "10" beats "9".
  a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
  b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

TUpdateChecker& TUpdateChecker::Instance() {
  static TUpdateChecker checker;
  return checker;
}

// "true" and "false" are accepted in any case. An integer with an optional sign is true when it is
// not zero, so "-01" is true and "+0" false. Any other text, such as "yes", reads as false.
bool ReadSettingBool(const std::string& text) {
  std::string value = LowerCase(Trim(text));
  if (value == "true") return true;
  if (value == "false") return false;
  std::string digits = !value.empty() && (value[0] == '-' || value[0] == '+') ? value.substr(1) : value;
  if (!AllDigits(digits)) return false;
  return digits.find_first_not_of('0') != std::string::npos;
}

bool IsVersionText(const std::string& text) {
  for (const std::string& part : SplitDots(Trim(text)))
    if (!AllDigits(part)) return false;
  return true;
}

bool IsNewerVersion(const std::string& latest, const std::string& current) {
  if (!IsVersionText(latest) || !IsVersionText(current)) return false;
  std::vector<std::string> a = SplitDots(Trim(latest));
  std::vector<std::string> b = SplitDots(Trim(current));
  // A missing field counts as zero, so "1.2" is not newer than "1.2.0". The first differing field
  // decides, so "1.10" is newer than "1.9".
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    int order = CompareNumberText(i < a.size() ? a[i] : "0", i < b.size() ? b[i] : "0");
    if (order != 0) return order > 0;
  }
  return false;
}

void TUpdateChecker::CheckAtStart() {
  UpdateAvailable = false;
  if (QueryUrl().empty()) return;  // no service to ask
  if (ShouldCheck()) Check();
}

bool TUpdateChecker::ShouldCheck() {
  ReadNotNotify();
  if (FirstTime) return true;
  if (NotNotify) return false;
  return CheckDateElapsed();
}

void TUpdateChecker::ReadNotNotify() {
  std::string value = Trim(ReadAppSetting("NotNotifyUpdate"));
  if (value.empty()) {
    WriteAppSetting("NotNotifyUpdate", "False");
    NotNotify = false;
    FirstTime = true;
    return;
  }
  FirstTime = false;
  NotNotify = ReadSettingBool(value);
}

bool TUpdateChecker::CheckDateElapsed() {
  std::string value = Trim(ReadAppSetting("CheckUpdateDate"));
  if (value.size() != 8 || !AllDigits(value)) return true;  // never checked, or unreadable
  int year = std::stoi(value.substr(0, 4)), month = std::stoi(value.substr(4, 2)), day = std::stoi(value.substr(6, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31) return true;
  TLocalTime now = Now();
  double nowDays = static_cast<double>(DaysFromCivil(now.Year, now.Month, now.Day)) +
                   (now.Hour * 3600000.0 + now.Minute * 60000.0 + now.Second * 1000.0 + now.Millisecond) / 86400000.0;
  double checked = static_cast<double>(DaysFromCivil(year, month, day));
  // The stored date counts from its midnight, while now includes the time of day. A check saved at
  // any hour of one day is therefore due again at any moment after midnight of the next day, since
  // 1 day plus 1 minute is more than 1.0.
  return nowDays - checked > 1.0;
}

void TUpdateChecker::Check() {
  // Guards against re-entry: the request handles window events while it waits, and such an event
  // may call Check again.
  if (FChecking) return;
  FChecking = true;
  CurrentVersion = ShortVersion();
  try {
    QueryLatest();
  } catch (...) {
    LatestVersion = CurrentVersion;
  }
  UpdateAvailable = IsNewerVersion(LatestVersion, CurrentVersion);
  // An empty or non-numeric answer with no earlier error gets its own message. The date below is
  // saved in every case, so a failed check also waits a day.
  if (ErrorText.empty() && !IsVersionText(LatestVersion)) ErrorText = "The answer of the service is not a version.";
  try {
    SaveCheckDate();
  } catch (const std::exception& e) {
    LogDebug(std::string("Check update: ") + e.what());
  }
  FChecking = false;
}

std::string TUpdateChecker::QueryUrl() const {
  std::string base = Trim(ServiceSettings().ServiceUrl);
  // Only an https address with something after the scheme is used. Otherwise the empty result
  // tells CheckAtStart that there is no service to ask.
  if (LowerCase(base.substr(0, 8)) != "https://" || base.size() <= 8) return {};
  if (base.back() != '/') base += '/';
  CURL* curl = curl_easy_init();
  if (!curl) return {};
  std::string url = base + "versioncheck.php?product=" + Escape(curl, "Quarlen") + "&os=" + Escape(curl, GetAppArch()) +
                    "&version=" + Escape(curl, AppVersion());
  curl_easy_cleanup(curl);
  return url;
}

void TUpdateChecker::QueryLatest() {
  LatestVersion = CurrentVersion;
  ErrorText.clear();
  std::string url = QueryUrl();
  if (url.empty()) {
    ErrorText = "No https address of the version-check service is configured.";
    return;
  }
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!curl || !multi) {
    ErrorText = "The HTTP client could not be started.";
    return;
  }
  TBody body;
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  CURL* easy = curl.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Only https is allowed and redirects are not followed, with peer and host certificate checks
  // on. A CA file from the settings, when one is given, is used in place of the default.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, UserAgent);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string& caFile = ServiceSettings().CAFile;
  if (!caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeoutMs));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &body);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_multi_add_handle(multi.get(), easy);

  // The window stays responsive while the request waits: events are handled between polls.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  int running = 1;
  CURLcode result = CURLE_OK;
  bool timedOut = false;
  // Each round lets libcurl work and stops when the transfer has ended or the deadline has passed.
  // It then waits up to 50 ms for socket activity and pumps events, through ProcessMessages when
  // that is set.
  while (running) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (!running) break;
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      break;
    }
    curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    if (ProcessMessages)
      ProcessMessages();
    else if (QCoreApplication::instance())
      QCoreApplication::processEvents();
  }
  int pending = 0;
  // The transfer's own result comes from the multi handle's messages. When the loop broke on the
  // deadline first, result may still be CURLE_OK, and timedOut covers that case.
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending))
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  curl_multi_remove_handle(multi.get(), easy);

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // A status other than 200 is what the service said, whatever its page weighs or however
  // the transfer of that page ended.
  if (status != 0 && status != 200) {
    LatestVersion.clear();
    // Example: a 503 with the reason "Service Unavailable" gives "The update service answered 503
    // Service Unavailable.", and an empty reason leaves just the code.
    ErrorText = "The update service answered " + std::to_string(status) + (body.Reason.empty() ? "" : " ") +
                ControlCharsShown(body.Reason) + ".";
  } else if (timedOut || result == CURLE_OPERATION_TIMEDOUT) {
    ErrorText = "The version-check service did not answer in time.";
  } else if (result != CURLE_OK) {
    // The library's words may quote the server (the names of its certificate).
    ErrorText = body.TooLong ? "The answer of the service is too long."
                             : ControlCharsShown(*errorBuffer ? errorBuffer : curl_easy_strerror(result));
  } else {
    // Only this branch sets the latest version from the answer. Every failure keeps the current
    // version, or after a bad status an empty one, so no update is reported.
    LatestVersion = Trim(body.Text);
    return;
  }
  LogDebug("Check update failed: " + ErrorText);
}

void TUpdateChecker::SaveCheckDate() {
  TLocalTime now = Now();
  // Stored as eight digits with month and day padded, the form CheckDateElapsed reads back: month
  // 3, day 7 end in "0307".
  WriteAppSetting("CheckUpdateDate", std::to_string(now.Year) + TwoDigits(now.Month) + TwoDigits(now.Day));
}

}  // namespace quarlen
