// Masking of secrets in texts that are shown or written. Hand-written scanners rather than
// regular expressions: every run-log line passes through here.
#include "app/USecrets.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/ULog.h"
#include "app/UUrl.h"

namespace quarlen {

namespace {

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

// A character that, at the end of an address inside a text, belongs to the sentence around
// it ("redirected to http://h/y.csv?token=..., and"): it stays after a masked value.
bool IsSentencePunctuation(char c) { return std::strchr(",.;:!?)", c) != nullptr; }

// A name percent-decoded until nothing is left to decode: as the server reads it, and as the
// server an address nested in a value leads to reads it ("%2574oken" is "token" there).
std::string FullyDecoded(std::string_view written) {
  std::string name(written);
  for (int depth = 0; depth < 8 && name.find('%') != std::string::npos; ++depth) {
    std::string decoded = PercentDecoded(name);
    if (decoded == name) break;
    name = std::move(decoded);
  }
  return name;
}

// Whether a part of a name (in lower case) passes `test`, read as the frameworks read names of
// lists and nested fields: each part between "[", "]" and "." counts as a name of its own,
// without an index at its end ("accessKey[]", "s3[accessKey]", "privateKey.0", "accessKey_1",
// "oauth[code]", "sid[0]").
template <typename Test>
bool AnyNamePart(std::string_view lower, Test test) {
  for (size_t start = 0; start <= lower.size();) {
    const size_t end = std::min(lower.find_first_of("[].", start), lower.size());
    std::string_view part = lower.substr(start, end - start);
    while (!part.empty() && std::isdigit(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
    if (!part.empty() && (part.back() == '_' || part.back() == '-')) part.remove_suffix(1);
    if (!part.empty() && test(part)) return true;
    start = end + 1;
  }
  return false;
}

// A query parameter whose name says that its value is a secret: the name, or a word of it
// ("X-Amz-Signature", "session_id"), is one of the words; or it holds one of the parts
// ("client_passphrase", the session ids PHPSESSID, JSESSIONID, ASPSESSIONIDQQGG and
// ASP.NET_SessionId) or a part of it ends in "key" ("accessKey", "ACCESSKEY", "s3[accessKey]");
// or a part of it is one of the short names, which as words of longer names mostly mean
// something else ("zip_code", "passage"), but not as a list or a field ("code[]", "s3[pass]",
// "sid.0"). A name is read percent-decoded and in any letter case ("%74oken" is "token",
// "accessKey%5B%5D" is "accessKey[]").
bool IsSecretName(std::string_view written) {
  const std::string name = FullyDecoded(written);
  static const char* const words[] = {"token", "key", "secret", "password", "passwd", "pwd", "sig", "signature",
                                      "auth", "authorization", "access_token", "apikey", "credential",
                                      "credentials", "jwt", "bearer", "session", "sessionid", "otp"};
  static const char* const names[] = {"code", "pass", "sid"};
  static const char* const parts[] = {"token",     "secret",    "password", "passwd", "passphrase",
                                      "apikey",    "signature", "sessid",   "sessionid"};
  const std::string lower = LowerText(name);
  for (const char* part : parts)
    if (lower.find(part) != std::string::npos) return true;
  if (AnyNamePart(lower, [](std::string_view part) {
        return part.ends_with("key") ||
               std::any_of(std::begin(names), std::end(names), [&](const char* s) { return part == s; });
      }))
    return true;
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

// A delimiter of an address or of its query at `text[i]`, written as it is or percent-encoded
// once or more ("%2F", "%252F" for "/").
struct TDelimiter {
  char Char = 0;      // 0: another character
  size_t Length = 1;  // the bytes it takes (a whole escape, also one of another character)
  int Depth = 0;      // how often it was percent-encoded
};

TDelimiter DelimiterAt(std::string_view text, size_t i) {
  static const char delimiters[] = ":/?#@=&;";
  if (text[i] != '%') return {text[i] != '\0' && std::strchr(delimiters, text[i]) ? text[i] : '\0', 1, 0};
  // Each "25" after the "%" is one more layer of encoding of the "%" itself.
  size_t code = i + 1;
  while (HexPairAt(text, code) == '%' && HexPairAt(text, code + 2) >= 0) code += 2;
  const int byte = HexPairAt(text, code);
  if (byte < 0) return {'\0', 1, 0};
  const char c = static_cast<char>(byte);
  return {c != '\0' && std::strchr(delimiters, c) ? c : '\0', code + 2 - i, static_cast<int>(code - i + 1) / 2};
}

// A query value that holds an address of its own ("?next=http://ann:pw@host/", also
// percent-encoded): the password of that address masked, the user name kept.
std::string MaskInnerPasswords(std::string_view value) {
  if (value.find("://") == std::string_view::npos && value.find('%') == std::string_view::npos)
    return std::string(value);
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    // "://" as written or encoded, then the authority up to its end.
    const TDelimiter schemeEnd = DelimiterAt(value, i);
    if (schemeEnd.Char != ':') continue;
    size_t j = i + schemeEnd.Length, slashes = 0;
    for (TDelimiter slash; slashes < 2 && j < value.size() && (slash = DelimiterAt(value, j)).Char == '/';) {
      j += slash.Length;
      ++slashes;
    }
    if (slashes < 2) continue;
    size_t colon = std::string_view::npos, colonLength = 0, at = std::string_view::npos, end = j;
    for (TDelimiter delimiter; end < value.size(); end += delimiter.Length) {
      delimiter = DelimiterAt(value, end);
      if (delimiter.Char == '/' || delimiter.Char == '?' || delimiter.Char == '#') break;
      if (delimiter.Char == '@') at = end;
      if (delimiter.Char == ':' && at == std::string_view::npos && colon == std::string_view::npos) {
        colon = end;
        colonLength = delimiter.Length;
      }
    }
    end = std::min(end, value.size());  // a "%" at the very end
    if (at != std::string_view::npos && colon != std::string_view::npos && colon < at) {
      out.append(value.substr(copied, colon + colonLength - copied));
      out += "***";
      copied = at;
    }
    i = end - 1;
  }
  if (copied == 0) return std::string(value);
  out.append(value.substr(copied));
  return out;
}

// A ";" starts a parameter (of a query written with ";" between its pairs, or of a path
// segment: ";jsessionid=...") but ends no secret: a value may hold one ("token=A;B"), and what
// the server reads as the value is masked whole.
bool StartsParam(char delimiter) { return delimiter == '?' || delimiter == '&' || delimiter == ';' || delimiter == '#'; }
bool EndsParam(char delimiter) { return delimiter == '&' || delimiter == '#'; }

// A query value that holds addresses of its own, as written or percent-encoded
// ("next=http://h/x?key=S1", "back=http%3A%2F%2Fh%2F%3Ftoken%3DS2"): their parameters are
// masked by the rule of the address's own. Every "name=value" after a "?", "&", ";" or "#"
// (as written or encoded) counts as such a parameter; a secret one's value is masked up to
// the next "&" or "#" encoded no deeper than its "=" (one encoded deeper belongs to the
// value), a ";" inside it included.
std::string MaskNestedParams(std::string_view value) {
  std::string out;
  size_t copied = 0;
  size_t name = std::string_view::npos;  // where the name of the current parameter starts
  for (size_t i = 0; i < value.size();) {
    const TDelimiter delimiter = DelimiterAt(value, i);
    size_t next = i + delimiter.Length;
    if (StartsParam(delimiter.Char)) {
      name = next;
    } else if (delimiter.Char == '=' && name != std::string_view::npos) {
      const bool secret = IsSecretName(value.substr(name, i - name));
      name = std::string_view::npos;
      if (secret) {
        size_t end = next;
        for (TDelimiter after; end < value.size(); end += after.Length) {
          after = DelimiterAt(value, end);
          if (EndsParam(after.Char) && after.Depth <= delimiter.Depth) break;
        }
        end = std::min(end, value.size());
        if (end > next) {
          out.append(value.substr(copied, next - copied));
          out += "***";
          copied = end;
        }
        next = end;
      }
    }
    i = next;
  }
  if (copied == 0) return std::string(value);
  out.append(value.substr(copied));
  return out;
}

// The "name=value" pairs of a query or fragment, the values of secret names masked up to the
// "&" that ends them (a ";" in a value is part of it: "access_token=A;B"), and in other values
// the passwords and secret parameters of the addresses they hold and the pairs after a ";"
// ("page=1;token=..."). A "&" written as it is ends a pair even inside an address nested in a
// value, although it may belong to that address ("next=http://h/x?key=S1&back=..."): either
// way the pair after it is masked by the same rule, so no reading shows a secret, and what the
// other reading would keep stays as readable.
void AppendMaskedParams(std::string_view params, std::string& out) {
  for (size_t param = 0; param <= params.size();) {
    size_t next = params.find('&', param);
    if (next == std::string_view::npos) next = params.size();
    std::string_view pair = params.substr(param, next - param);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && eq + 1 < pair.size() && IsSecretName(pair.substr(0, eq))) {
      out.append(pair.substr(0, eq + 1));
      out += "***";
    } else {
      out += MaskNestedParams(MaskInnerPasswords(pair));
    }
    if (next < params.size()) out += params[next];
    param = next + 1;
  }
}

// A path with the values of its secret segment parameters masked (";jsessionid=...", as
// servlet containers put the session into an address), each up to the end of its segment.
void AppendMaskedPath(std::string_view path, std::string& out) {
  size_t copied = 0;
  for (size_t semicolon = path.find(';'); semicolon != std::string_view::npos;) {
    const size_t segmentEnd = std::min(path.find('/', semicolon), path.size());
    const size_t eq = path.find('=', semicolon);
    size_t next = semicolon + 1;
    if (eq < segmentEnd - 1 && IsSecretName(path.substr(semicolon + 1, eq - semicolon - 1))) {
      out.append(path.substr(copied, eq + 1 - copied));
      out += "***";
      copied = next = segmentEnd;
    }
    semicolon = path.find(';', next);
  }
  out.append(path.substr(copied));
}

// One address: its user information and its secret query and fragment values masked.
std::string MaskUrl(std::string_view url) {
  const TUrlParts parts = ParseUrlForSecrets(url);
  std::string out;
  if (parts.HasUserInfo) {
    out.append(url.substr(0, parts.AuthorityStart));
    out += parts.HasPassword ? "***:***" : "***";
    out += '@';
  } else {
    out.append(url.substr(0, parts.HostStart));
  }
  // Host and port as written.
  out.append(url.substr(parts.HostStart, parts.Path.data() - url.data() - parts.HostStart));
  AppendMaskedPath(parts.Path, out);
  if (parts.HasQuery) {
    out += '?';
    AppendMaskedParams(parts.Query, out);
  }
  if (parts.HasFragment) {
    // Sign-in services hand tokens over in the fragment ("#access_token=...").
    out += '#';
    AppendMaskedParams(parts.Fragment, out);
  }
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
    while (end > mark + 3 && IsSentencePunctuation(text[end - 1])) --end;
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

std::string MaskSecrets(std::string_view text) {
  std::string masked = text.find("://") == std::string_view::npos ? std::string(text) : MaskUrls(text);
  if (masked.find_first_of("=:") == std::string::npos) return masked;
  return MaskKeyValues(masked);
}

std::string MaskUrlCredentials(const std::string& url) { return MaskUrl(url); }

namespace {

// The address masked, with its control characters shown, and by its start and length when it
// has more than `maxLength` characters.
std::string BoundedUrlShown(std::string_view url, size_t maxLength) {
  const std::string masked = MaskUrl(url);
  const size_t length = Utf8Length(url);
  return length <= maxLength ? ControlCharsShown(masked) : TextStartShown(masked, length);
}

}  // namespace

std::string ShownUrl(std::string_view url) { return BoundedUrlShown(url, kMaxUrlLength); }

std::string ShownServerUrl(std::string_view url) { return BoundedUrlShown(url, kMaxShownTextLength); }

std::string UrlWithoutPassword(const std::string& url) {
  const TUrlParts parts = ParseUrlForSecrets(url);
  if (!parts.HasPassword) return url;
  return url.substr(0, parts.AuthorityStart) + std::string(parts.User) + url.substr(parts.HostStart - 1);
}

std::string UrlWithoutUserInfo(const std::string& url) {
  const TUrlParts parts = ParseUrlForSecrets(url);
  if (!parts.HasUserInfo) return url;
  return url.substr(0, parts.AuthorityStart) + url.substr(parts.HostStart);
}

}  // namespace quarlen
