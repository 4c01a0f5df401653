// Reading addresses by RFC 3986, by hand: the masking runs over every log line that holds
// "://", and libcurl is loaded only when a download starts.
#include "app/UUrl.h"

#include <cctype>

#include "app/ULog.h"
#include "app/URtl.h"

namespace quarlen {

namespace {

// These are the characters a scheme may hold after its first letter.
bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The length of the scheme at the start of the text, 0 when there is none.
size_t SchemeLength(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  size_t i = 1;
  while (i < url.size() && IsSchemeChar(url[i])) ++i;
  return i < url.size() && url[i] == ':' ? i : 0;
}

// Reads the authority that starts at `start`, with its user information ending at `at`
// (npos: the last "@" inside the authority, if any), and the path, query and fragment after it.
void ReadFrom(std::string_view url, size_t start, size_t at, TUrlParts& parts) {
  parts.AuthorityStart = start;
  // When the caller names the "@", the search for the authority's end starts past it, so a "/"
  // inside the password does not cut the authority short.
  const size_t hostSearch = at == std::string_view::npos ? start : at + 1;
  size_t end = url.find_first_of("/?#", hostSearch);
  if (end == std::string_view::npos) end = url.size();
  if (at == std::string_view::npos) {
    at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string_view::npos && (at < start || at >= end)) at = std::string_view::npos;
  }
  if (at != std::string_view::npos) {
    parts.HasUserInfo = true;
    parts.UserInfo = url.substr(start, at - start);
    // The first ":" splits user from password, so a password may hold more colons. Without one,
    // User is the whole UserInfo and HasPassword stays false.
    const size_t colon = parts.UserInfo.find(':');
    parts.User = parts.UserInfo.substr(0, colon);
    if (colon != std::string_view::npos) {
      parts.HasPassword = true;
      parts.Password = parts.UserInfo.substr(colon + 1);
    }
    parts.HostStart = at + 1;
  } else {
    parts.HostStart = start;
  }
  std::string_view hostPort = url.substr(parts.HostStart, end - parts.HostStart);
  size_t hostEnd = 0;
  // The colons of a bracketed IPv6 host are not port separators. Without a "]", the rest of the
  // authority is all host.
  if (!hostPort.empty() && hostPort[0] == '[') {
    const size_t close = hostPort.find(']');
    hostEnd = close == std::string_view::npos ? hostPort.size() : close + 1;
  } else {
    // std::min turns npos into the size, so text with no ":" is all host.
    hostEnd = std::min(hostPort.find(':'), hostPort.size());
  }
  parts.Host = hostPort.substr(0, hostEnd);
  if (hostEnd < hostPort.size()) {
    // Whatever follows the host is taken as its port, "]x" behind an IPv6 address included:
    // it is no number either way.
    parts.HasPort = true;
    // "h:8080" gives Port "8080". "h:" sets HasPort with an empty Port.
    parts.Port = hostPort.substr(hostPort[hostEnd] == ':' ? hostEnd + 1 : hostEnd);
  }
  parts.AuthorityEnd = end;
}

void ReadPathQueryFragment(std::string_view url, size_t start, TUrlParts& parts) {
  // The path ends at the first "?" or "#", so a "?" after a "#" belongs to the fragment.
  size_t end = url.find_first_of("?#", start);
  if (end == std::string_view::npos) end = url.size();
  parts.Path = url.substr(start, end - start);
  if (end < url.size() && url[end] == '?') {
    size_t hash = url.find('#', end + 1);
    if (hash == std::string_view::npos) hash = url.size();
    parts.HasQuery = true;
    parts.Query = url.substr(end + 1, hash - end - 1);
    end = hash;
  }
  if (end < url.size()) {
    parts.HasFragment = true;
    parts.Fragment = url.substr(end + 1);
  }
}

TUrlParts Read(std::string_view url, bool forSecrets) {
  TUrlParts parts;
  const size_t schemeLength = SchemeLength(url);
  parts.Scheme = url.substr(0, schemeLength);
  // rest points just past the scheme's ":", or to 0 when there is no scheme.
  size_t rest = schemeLength == 0 ? 0 : schemeLength + 1;
  // Only "//" starts an authority. In "mailto:a@b" the "@" stays in Path, and the empty
  // authority's three offsets all sit where the path starts.
  if (url.substr(rest, 2) == "//") {
    parts.HasAuthority = true;
    ReadFrom(url, rest + 2, std::string_view::npos, parts);
    if (forSecrets && !parts.HasUserInfo && parts.HasPort && !parts.PortIsNumber()) {
      const size_t lastAt = url.rfind('@');
      if (lastAt != std::string_view::npos && lastAt >= parts.AuthorityEnd) {
        TUrlParts guessed;
        guessed.Scheme = parts.Scheme;
        guessed.HasAuthority = true;
        guessed.UserInfoGuessed = true;
        ReadFrom(url, rest + 2, lastAt, guessed);
        parts = guessed;
      }
    }
    // Path, query and fragment are read from where the kept reading ended its authority.
    rest = parts.AuthorityEnd;
  } else {
    parts.AuthorityStart = parts.HostStart = parts.AuthorityEnd = rest;
  }
  ReadPathQueryFragment(url, rest, parts);
  return parts;
}

}  // namespace

bool TUrlParts::PortIsNumber() const {
  // A port longer than five digits cannot be at most 65535, so the sum also never overflows. "",
  // "+80" and "65536" give false.
  if (Port.empty() || Port.size() > 5) return false;
  int value = 0;
  for (char c : Port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

TUrlParts ParseUrl(std::string_view url) { return Read(url, false); }

TUrlParts ParseUrlForSecrets(std::string_view url) { return Read(url, true); }

int HexPairAt(std::string_view text, size_t at) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Both hex digits must lie inside the text. The result is 0 to 255.
  if (at >= text.size() || at + 1 >= text.size()) return -1;
  const int high = digit(text[at]), low = digit(text[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it is copied as it stands: "100%" and "%4z" stay
    // unchanged, while "%2F" becomes "/".
    const int byte = text[i] == '%' ? HexPairAt(text, i + 1) : -1;
    if (byte >= 0) {
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

size_t Utf8Length(std::string_view text) {
  size_t length = 0;
  // Each byte that is not of the form 10xxxxxx starts a character.
  for (char c : text) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return length;
}

std::string UrlFormProblem(std::string_view url) {
  const size_t length = Utf8Length(url);
  // The limit is counted in characters, not bytes.
  if (length > kMaxUrlLength)
    return "it is " + IntToStr(static_cast<int64_t>(length)) + " characters long, more than the " +
           IntToStr(static_cast<int64_t>(kMaxUrlLength)) + " an address may have here";
  const TUrlParts parts = ParseUrl(url);
  const size_t hostStart = parts.HostStart, hostEnd = hostStart + parts.Host.size();
  size_t position = 0;
  for (size_t i = 0; i < url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    // Continuation bytes are skipped, so position is the 1-based character number.
    if ((c & 0xC0) == 0x80) continue;
    ++position;
    const std::string where = " at position " + IntToStr(static_cast<int64_t>(position));
    if (c == ' ') return "it holds a space" + where + "; an address holds none (a space is written %20)";
    // A nonzero length marks a control character starting at this byte; ControlCharsShown puts it
    // in words.
    if (const size_t control = ControlCharLength(url, i))
      return "it holds the control character " + ControlCharsShown(url.substr(i, control)) + where +
             "; an address holds none";
    // Only the host's bytes are checked here; non-ASCII in the path or query is not refused by
    // this test.
    if (c >= 0x80 && parts.HasAuthority && i >= hostStart && i < hostEnd) {
      // The span reaches over the continuation bytes so that the whole character is quoted.
      size_t end = i + 1;
      while (end < url.size() && (static_cast<unsigned char>(url[end]) & 0xC0) == 0x80) ++end;
      return "its host name holds \"" + std::string(url.substr(i, end - i)) + "\"" + where +
             ", a character outside ASCII; write the host name in its ASCII form (\"bücher.example\" as "
             "\"xn--bcher-kva.example\")";
    }
  }
  if (parts.HasUserInfo) {
    const size_t at = parts.UserInfo.find('@');
    if (at != std::string_view::npos) {
      const size_t offset = parts.UserInfo.data() - url.data() + at;
      return "its user information holds an \"@\" at position " +
             IntToStr(static_cast<int64_t>(Utf8Length(url.substr(0, offset)) + 1)) +
             "; an \"@\" in a user name or password is written %40";
    }
  }
  return "";
}

namespace {

// RFC 3986, 5.2.4: the path with its "." and ".." segments resolved.
std::string WithoutDotSegments(std::string_view path) {
  // The input is consumed from its front, moving finished segments to out.
  std::string out;
  while (!path.empty()) {
    // Leading "../" and "./" are dropped.
    if (path.substr(0, 3) == "../") path.remove_prefix(3);
    else if (path.substr(0, 2) == "./") path.remove_prefix(2);
    else if (path.substr(0, 3) == "/./") path.remove_prefix(2);
    else if (path == "/.") path = "/";
    else if (path.substr(0, 4) == "/../" || path == "/..") {
      // For "/a/b/../c": out is "/a/b", path becomes "/c", and out loses "/b". The result is
      // "/a/c". "/.." alone leaves "/".
      path = path.size() == 3 ? std::string_view("/") : path.substr(3);
      const size_t slash = out.rfind('/');
      // With no "/" in out, all of out goes.
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (path == "." || path == "..") {
      // A remaining lone "." or ".." adds nothing.
      path = {};
    } else {
      // The search starts at 1, so a segment moves together with its leading "/".
      const size_t next = path.find('/', 1);
      const size_t take = next == std::string_view::npos ? path.size() : next;
      out.append(path.substr(0, take));
      path.remove_prefix(take);
    }
  }
  return out;
}

std::string UpperEscapes(std::string_view text) {
  std::string out(text);
  // The two characters after each "%" are upper-cased whether or not they are hex. A "%" among the
  // last two characters is left as it is.
  for (size_t i = 0; i + 2 < out.size(); ++i)
    if (out[i] == '%') {
      out[i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i + 1])));
      out[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i + 2])));
    }
  return out;
}

}  // namespace

std::string ComparableUrl(std::string_view url) {
  const TUrlParts parts = ParseUrl(url);
  std::string out = LowerCase(parts.Scheme);
  if (!parts.Scheme.empty()) out += ':';
  if (parts.HasAuthority) {
    out += "//" + LowerCase(parts.Host);
    const bool ownPort = parts.Port.empty() || (out.rfind("http:", 0) == 0 && parts.Port == "80") ||
                         (out.rfind("https:", 0) == 0 && parts.Port == "443");
    if (!ownPort) out += ":" + std::string(parts.Port);
  }
  std::string path = WithoutDotSegments(parts.Path);
  if (path.empty() && parts.HasAuthority) path = "/";
  out += UpperEscapes(path);
  if (parts.HasQuery) out += "?" + UpperEscapes(parts.Query);
  return out;
}

std::string UrlFileBaseName(std::string_view url) {
  const TUrlParts parts = ParseUrlForSecrets(url);
  // The host (and port) stand in for the name of an address without a path.
  std::string_view named = url.substr(parts.HostStart, parts.Path.data() + parts.Path.size() - url.data() - parts.HostStart);
  const size_t slash = named.rfind('/');
  if (slash != std::string_view::npos) named = named.substr(slash + 1);
  // A segment's parameters are no part of its name, and may hold the session ("x.csv;jsessionid=...").
  if (slash != std::string_view::npos) named = named.substr(0, named.find(';'));
  std::string name = ChangeFileExt(named, "");
  // "." and ".." would name folders, not files, so they also fall back to "a".
  if (name.empty() || name == "." || name == "..") return "a";
  return name;
}

}  // namespace quarlen
