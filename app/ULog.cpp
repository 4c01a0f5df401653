// Logger registry, appenders and the in-memory debug log.
#include "app/ULog.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>

#include "app/UExceptions.h"
#include "app/URtl.h"
#include "app/USecrets.h"

namespace quarlen {

namespace {

struct TLogRegistry {
  std::vector<std::pair<std::string, std::unique_ptr<TLogger>>> Loggers;
  TMemoryLogAppender DebugLog;
  std::set<std::string> InfoKeys;  // lower-cased keys

  TLogRegistry() {
    DebugLog.SetDebugLevel();
    DebugLog.MaxLength = 524288;
    Find("Global")->AddAppender(&DebugLog);
  }

  TLogger* Find(std::string_view name) {
    for (auto& [key, logger] : Loggers)
      if (SameText(key, name)) return logger.get();
    Loggers.emplace_back(std::string(name), std::make_unique<TLogger>());
    return Loggers.back().second.get();
  }
};

TLogRegistry& Registry() {
  static TLogRegistry registry;
  return registry;
}

// The wizard's pages read large files on a helper thread, whose readers log too: loggers and
// appenders are used under one lock (recursive: an appender may log again).
std::recursive_mutex& LogLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

TLogAppender::~TLogAppender() = default;

std::string LogFileTimeStamp() {
  TLocalTime t = NowLocal();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d.%02d.%02d.%03d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second, t.Millisecond);
  return buf;
}

void AppendLogLine(const std::string& fileName, const std::string& message) {
  AppendLogLine(fileName, message, LogFileTimeStamp());
}

void AppendLogLine(const std::string& fileName, const std::string& message, const std::string& stamp) {
  if (fileName.empty()) return;
  // Every line a log file gets passes here, so this is where secrets stay out of them.
  std::string line = "[" + stamp + "] " + MaskSecrets(message) + "\n";
  FILE* f = std::fopen(fileName.c_str(), "ab");
  if (!f) throw EInOutError("Cannot open log file " + fileName);
  size_t written = std::fwrite(line.data(), 1, line.size(), f);
  int closed = std::fclose(f);
  if (written != line.size() || closed != 0) throw EInOutError("Cannot write log file " + fileName);
}

void TFileLogAppender::Append(const std::string& message) {
  if (FileName.empty()) return;
  if (FHolding) {
    FHeld.emplace_back(LogFileTimeStamp(), message);
    return;
  }
  Write(message, LogFileTimeStamp());
}

void TFileLogAppender::Release() {
  FHolding = false;
  std::vector<std::pair<std::string, std::string>> held;
  held.swap(FHeld);
  for (const auto& [stamp, message] : held) Write(message, stamp);
}

void TFileLogAppender::Drop() {
  FHolding = false;
  FHeld.clear();
}

void TFileLogAppender::Write(const std::string& message, const std::string& stamp) {
  try {
    AppendLogLine(FileName, message, stamp);
  } catch (const std::exception& e) {
    if (!FReportedFailure) {
      FReportedFailure = true;
      std::cerr << e.what() << std::endl;
    }
  }
}

void TMemoryLogAppender::Append(const std::string& message) {
  TLocalTime t = NowLocal();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d\t", t.Year, t.Month, t.Day, t.Hour,
                t.Minute, t.Second, t.Millisecond);
  Lines.push_back(stamp + message);
  TrimText();
}

std::string TMemoryLogAppender::GetText() const {
  std::lock_guard<std::recursive_mutex> locked(LogLock());
  std::string text;
  for (const auto& line : Lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TMemoryLogAppender::TrimText() {
  if (MaxLength == 0) return;
  if (AppendCount < 1000) {
    ++AppendCount;
    return;
  }
  AppendCount = 0;
  std::string text = GetText();
  if (static_cast<int64_t>(text.size()) <= MaxLength) return;
  std::string kept = "......" + text.substr(text.size() - static_cast<size_t>(MaxLength - 6));
  // Split again into lines; the text ends with CR LF, which closes the last line.
  Lines.clear();
  size_t start = 0;
  while (start < kept.size()) {
    size_t end = kept.find("\r\n", start);
    if (end == std::string::npos) {
      Lines.push_back(kept.substr(start));
      break;
    }
    Lines.push_back(kept.substr(start, end - start));
    start = end + 2;
  }
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  FAppenders.erase(std::remove(FAppenders.begin(), FAppenders.end(), appender), FAppenders.end());
}

void TLogger::Log(int32_t level, const std::string& message) {
  std::lock_guard<std::recursive_mutex> locked(LogLock());
  std::string formatted;
  for (TLogAppender* appender : FAppenders) {
    if (appender->Level > level) continue;
    if (formatted.empty()) formatted = FormatMessage(level, message);
    appender->Append(formatted);
  }
}

std::string TLogger::FormatMessage(int32_t level, std::string_view message) {
  const char* prefix = "[debug]\t";
  switch (level) {
    case llInfo: prefix = "[info]\t"; break;
    case llWarn: prefix = "[warn]\t"; break;
    case llError: prefix = "[error]\t"; break;
    case llFatal: prefix = "[fatal]\t"; break;
    default: break;
  }
  return prefix + std::string(message);
}

TLogger* TLog::GetLogger(std::string_view name) {
  std::lock_guard<std::recursive_mutex> locked(LogLock());
  return Registry().Find(name);
}

TLogger* TLog::GlobalLogger() { return GetLogger("Global"); }

TMemoryLogAppender& TDebugHelper::DebugLog() { return Registry().DebugLog; }

// Masked as a whole when shown (Show Log, the error report), rather than line by line as
// the step logging comes in.
std::string TDebugHelper::GetLogText() { return MaskSecrets(DebugLog().GetText()); }

void TDebugHelper::Clear() {
  DebugLog().Clear();
  Registry().InfoKeys.clear();
}

void TDebugHelper::AddInfo(const std::string& key) { Registry().InfoKeys.insert(LowerCase(key)); }

bool TDebugHelper::HasInfo(const std::string& key) { return Registry().InfoKeys.count(LowerCase(key)) > 0; }

}  // namespace quarlen
