// Keeps secrets out of what the program shows and writes: the user information of
// addresses, query parameters named like secrets and password-like "key=value" pairs.
// The run log, the debug log and the error dialog all pass through MaskSecrets.
#pragma once

#include <string>
#include <string_view>

namespace quarlen {

// The text with every address's user information replaced by "***" ("***:***" when it
// holds a password; read as ParseUrlForSecrets does), the values of query, fragment and path
// segment parameters whose names say they are secrets (token, key, secret, password, sig, code,
// session, the session ids PHPSESSID and JSESSIONID, ..., and every name ending in key, token,
// secret, password, passphrase or signature, each also as a list, an indexed or a nested field:
// "accessKey[]", "privateKey.0", "s3[accessKey]", "code[]", "x[sid]"), each up to the "&" or "#"
// that ends it (a ";" inside it included: "access_token=***"; in a path, up to the segment's
// end: ";jsessionid=***"), and of password-like "name=value" or "name: value" pairs replaced by
// "***"; an address inside a query value, as written or percent-encoded
// ("?next=http://ann:pw@host/"), shows its user name only ("http://ann:***@host/") and has its
// own parameters masked by the same rule ("?next=http://h/x?key=***").
// Text without such parts comes back unchanged.
std::string MaskSecrets(std::string_view text);

// The address with its user information masked (MaskSecrets of a single address).
std::string MaskUrlCredentials(const std::string& url);
// An address as messages and logs name it: masked as MaskUrlCredentials does, its control
// characters shown (ControlCharsShown); one longer than kMaxUrlLength as its first
// kShownTextStart bytes, "..." and its length (TextStartShown).
std::string ShownUrl(std::string_view url);
// An address a server sent (where it redirected to) as messages and logs name it: as ShownUrl,
// but bounded as other text from outside is (BoundedTextShown): one of more than
// kMaxShownTextLength characters as its first kShownTextStart bytes, "..." and its length.
std::string ShownServerUrl(std::string_view url);
// The address without the password of its user information ("user:secret@host" ->
// "user@host"), as session files keep it: a saved session's download takes the password
// from ~/.netrc.
std::string UrlWithoutPassword(const std::string& url);
// The address without any user information ("user:secret@host" -> "host").
std::string UrlWithoutUserInfo(const std::string& url);

}  // namespace quarlen
