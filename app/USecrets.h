// Keeps secrets out of what the program shows and writes: the user information of
// addresses, query parameters named like secrets and password-like "key=value" pairs.
// The run log, the debug log and the error dialog all pass through MaskSecrets.
#pragma once

#include <string>
#include <string_view>

namespace quarlen {

// Where the user information ("user:password") of an address begins and ends (the "@"
// after it); false when the address has none. A password that holds an unencoded "/",
// "#", "?" or "@" still counts as part of it: an address whose host part has a ":" that
// is no port number, and an "@" further on, is taken to carry a password up to its last
// "@".
bool FindUrlUserInfo(std::string_view url, size_t& start, size_t& at);

// The text with every address's user information replaced by "***" ("***:***" when it
// holds a password), the values of query parameters whose names say they are secrets
// (token, key, secret, password, sig, signature, auth, access_token, ...) and of
// password-like "name=value" or "name: value" pairs replaced by "***". Text without such
// parts comes back unchanged.
std::string MaskSecrets(std::string_view text);

// The address with its user information masked (MaskSecrets of a single address).
std::string MaskUrlCredentials(const std::string& url);
// The address without the password of its user information ("user:secret@host" ->
// "user@host"), as session files keep it: a saved session's download takes the password
// from ~/.netrc.
std::string UrlWithoutPassword(const std::string& url);
// The address without any user information ("user:secret@host" -> "host").
std::string UrlWithoutUserInfo(const std::string& url);

}  // namespace quarlen
