// Masking of secrets in texts that are shown or written. Hand-written scanners rather than
// regular expressions: every run-log line passes through here.
#include "app/USecrets.h"

#include <algorithm>
#include <cctype>

namespace quarlen {

namespace {

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string LowerText(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = Lower(c);
  return lower;
}

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Where an address written inside a text ends.
bool EndsUrl(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>';
}

// A query parameter whose name says that its value is a secret.
bool IsSecretName(std::string_view name) {
  static const char* const words[] = {"token", "key", "secret", "password", "passwd", "pwd", "sig", "signature",
                                      "auth", "authorization", "access_token", "apikey", "credential",
                                      "credentials"};
  static const char* const parts[] = {"token", "secret", "password", "passwd", "apikey", "signature"};
  const std::string lower = LowerText(name);
  for (const char* part : parts)
    if (lower.find(part) != std::string::npos) return true;
  auto isWord = [](std::string_view w) {
    return std::any_of(std::begin(words), std::end(words), [&](const char* s) { return w == s; });
  };
  if (isWord(lower)) return true;
  for (size_t start = 0; start < lower.size();) {
    size_t end = start;
    while (end < lower.size() && std::isalnum(static_cast<unsigned char>(lower[end]))) ++end;
    if (end > start && isWord(std::string_view(lower).substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// One address: its user information and its secret query values masked.
std::string MaskUrl(std::string_view url) {
  std::string out;
  size_t start, at, rest = 0;
  if (FindUrlUserInfo(url, start, at)) {
    std::string_view userInfo = url.substr(start, at - start);
    out.append(url.substr(0, start));
    out += userInfo.find(':') == std::string_view::npos ? "***" : "***:***";
    rest = at;
  } else {
    size_t scheme = url.find("://");
    rest = scheme == std::string_view::npos ? 0 : scheme + 3;
    out.append(url.substr(0, rest));
  }
  size_t query = url.find('?', rest);
  if (query == std::string_view::npos) {
    out.append(url.substr(rest));
    return out;
  }
  out.append(url.substr(rest, query + 1 - rest));
  size_t end = std::min(url.find('#', query), url.size());
  for (size_t param = query + 1; param < end;) {
    size_t next = url.find_first_of("&;", param);
    if (next == std::string_view::npos || next > end) next = end;
    std::string_view pair = url.substr(param, next - param);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && eq + 1 < pair.size() && IsSecretName(pair.substr(0, eq))) {
      out.append(pair.substr(0, eq + 1));
      out += "***";
    } else {
      out.append(pair);
    }
    if (next < end) out += url[next];
    param = next + 1;
  }
  out.append(url.substr(end));
  return out;
}

// Every address in the text (a scheme followed by "://") through MaskUrl.
std::string MaskUrls(std::string_view text) {
  std::string out;
  size_t copied = 0;
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
    size_t begin = mark;
    while (begin > copied && IsSchemeChar(text[begin - 1])) --begin;
    if (begin == mark || !std::isalpha(static_cast<unsigned char>(text[begin]))) continue;
    size_t end = mark + 3;
    while (end < text.size() && !EndsUrl(text[end])) ++end;
    out.append(text.substr(copied, begin - copied));
    out += MaskUrl(text.substr(begin, end - begin));
    copied = end;
    if (end >= text.size()) break;
    mark = end - 2;  // the next search starts at `end`
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

// Values of password-like keys: "Password=...", "pwd: ...", "token = '...'".
std::string MaskKeyValues(std::string_view text) {
  static const std::string_view keys[] = {"password", "passwd", "pwd", "token", "secret", "connectionstring",
                                          "connection string", "connection_string"};
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Every key opens with one of these letters: most positions are passed at once (every
    // run-log line comes here).
    const char first = Lower(text[i]);
    if (first != 'p' && first != 't' && first != 's' && first != 'c') continue;
    size_t keyEnd = 0;
    for (std::string_view key : keys) {
      if (i + key.size() > text.size()) continue;
      bool same = true;
      for (size_t k = 0; k < key.size() && same; ++k) same = Lower(text[i + k]) == key[k];
      if (same) {
        keyEnd = i + key.size();
        break;
      }
    }
    if (keyEnd == 0) continue;
    size_t j = keyEnd;
    while (j < text.size() && (std::isalpha(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j >= text.size() || (text[j] != '=' && text[j] != ':')) continue;
    ++j;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    size_t valueEnd = j;
    if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
      size_t close = text.find(text[j], j + 1);
      valueEnd = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      while (valueEnd < text.size() && !std::isspace(static_cast<unsigned char>(text[valueEnd])) &&
             text[valueEnd] != ';' && text[valueEnd] != '&' && text[valueEnd] != ',')
        ++valueEnd;
    }
    if (text.substr(j, valueEnd - j) == "***" || valueEnd == j) {
      i = valueEnd > i ? valueEnd - 1 : i;
      continue;
    }
    out.append(text.substr(copied, j - copied));
    out += "***";
    copied = valueEnd;
    i = valueEnd - 1;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace

bool FindUrlUserInfo(std::string_view url, size_t& start, size_t& at) {
  size_t scheme = url.find("://");
  start = scheme == std::string_view::npos ? 0 : scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  at = url.rfind('@', end == 0 ? 0 : end - 1);
  if (at != std::string_view::npos && at >= start && at < end) return true;
  // No "@" in the host part: a password may hold the character that ended it.
  size_t colon = url.find(':', start);
  size_t lastAt = url.rfind('@');
  if (colon >= end || lastAt == std::string_view::npos || lastAt < end) return false;
  if (IsDigits(url.substr(colon + 1, end - colon - 1))) {
    // A port number, unless the "@" follows within the first path segment ("u:1234/x@host").
    size_t segmentEnd = url.find_first_of("/?#", end + 1);
    if (url.find('@', end) >= segmentEnd) return false;
  }
  at = lastAt;
  return true;
}

std::string MaskSecrets(std::string_view text) {
  std::string masked = text.find("://") == std::string_view::npos ? std::string(text) : MaskUrls(text);
  if (masked.find_first_of("=:") == std::string::npos) return masked;
  return MaskKeyValues(masked);
}

std::string MaskUrlCredentials(const std::string& url) { return MaskUrl(url); }

std::string UrlWithoutPassword(const std::string& url) {
  size_t start, at;
  if (!FindUrlUserInfo(url, start, at)) return url;
  size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + url.substr(at);
}

std::string UrlWithoutUserInfo(const std::string& url) {
  size_t start, at;
  if (!FindUrlUserInfo(url, start, at)) return url;
  return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace quarlen
