// The one reading of an address that the download, the masking of secrets and the proposed
// local file name share, so that all three agree on where the host, the password and the
// path are.
#pragma once

#include <string>
#include <string_view>

namespace quarlen {

// The parts of an address as RFC 3986 reads them: the authority follows "//" and ends at the
// first "/", "?" or "#"; its user information is what stands before the last "@" inside it.
// Every part is a view into the text that was read, without its delimiters.
struct TUrlParts {
  std::string_view Scheme;    // "" when the text starts with none
  bool HasAuthority = false;  // "//" follows the scheme
  bool HasUserInfo = false;
  std::string_view UserInfo;  // "user" or "user:password", still percent-encoded
  std::string_view User, Password;
  bool HasPassword = false;
  std::string_view Host;  // an IPv6 address keeps its brackets
  bool HasPort = false;
  std::string_view Port;  // may be empty ("host:") or no number at all
  std::string_view Path;
  bool HasQuery = false;
  std::string_view Query;
  bool HasFragment = false;
  std::string_view Fragment;
  size_t AuthorityStart = 0;  // where the user information (or else the host) starts
  size_t HostStart = 0;       // after the "@" of the user information
  size_t AuthorityEnd = 0;    // where the path starts
  // The reading for secrets took the text up to a later "@" as user information (see
  // ParseUrlForSecrets).
  bool UserInfoGuessed = false;

  bool PortIsNumber() const;
};

// The address read as RFC 3986 does.
TUrlParts ParseUrl(std::string_view url);

// The reading for what is shown, logged or named after an address. It differs from ParseUrl
// only for an address whose port is not a number while an "@" follows the authority: such an
// address is refused, but most likely holds a password with an unencoded "/", "?", "#" or
// "@" ("http://ann:se/cret@host/x"), so everything up to the last "@" counts as user
// information and is never shown.
TUrlParts ParseUrlForSecrets(std::string_view url);

// The most characters an address may have here: far more than servers take (most stop at
// 8 KiB), far fewer than would flood the log that names it.
constexpr size_t kMaxUrlLength = 65536;

// The byte that the two hexadecimal digits at `text[at]` stand for; -1 when no two stand there.
int HexPairAt(std::string_view text, size_t at);
// The text with each "%" and two hexadecimal digits replaced by the byte they stand for.
std::string PercentDecoded(std::string_view text);

// The characters of a UTF-8 text (its bytes that begin one).
size_t Utf8Length(std::string_view text);

// Why the address cannot be sent as it is written, in words for its user ("" when it can):
// longer than kMaxUrlLength; a space or a control character, or a host name outside ASCII
// (each named with its position, 1-based in characters); or a second "@" in the user
// information. The text completes "The address ... is refused: ".
std::string UrlFormProblem(std::string_view url);

// The address as two addresses of one resource read alike: scheme and host in lower case, a
// port that is the scheme's own left out, an empty path as "/", "." and ".." segments
// resolved, percent escapes in upper case; without user information and fragment, which are
// no part of what is requested.
std::string ComparableUrl(std::string_view url);

// The local file name an address proposes, without folder and extension: the last part of
// its path (or, without a path, the host), never its user information, the parameters of a
// path segment (";jsessionid=..."), its query or fragment; "a" when that is empty.
std::string UrlFileBaseName(std::string_view url);

}  // namespace quarlen
