// Run-time routines shared by every module.
#include "app/URtl.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/UExceptions.h"

namespace quarlen {

namespace {
// Only 'A' to 'Z' move, by 32 ('Q', 81, becomes 'q', 113), so bytes above 127 and the process
// locale never change the result.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// Compared as unsigned so that bytes from 0x80 up, as in UTF-8 letters, are kept; as signed char
// they would be negative and count as blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiLower(c);
  return result;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool StartsText(std::string_view prefix, std::string_view text) {
  // The length check makes a prefix longer than the text false before any letters are compared.
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view text) {
  // The length check must come first: with a suffix longer than the text the start position would
  // wrap around and substr would throw.
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

// Bytes are compared as unsigned after lowering, so "a" sorts before "B" (97 < 98) and bytes above
// 127 sort after all ASCII; on a common start the shorter text is first ("ab" before "abc" gives
// -1).
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
    unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsTrimmed(text[i])) ++i;
  return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsTrimmed(text[n - 1])) --n;
  return std::string(text.substr(0, n));
}

std::string Trim(std::string_view text) {
  size_t i = 0;
  size_t n = text.size();
  while (i < n && IsTrimmed(text[i])) ++i;
  while (n > i && IsTrimmed(text[n - 1])) --n;
  return std::string(text.substr(i, n - i));
}

std::string StringReplace(std::string_view text, std::string_view from, std::string_view to,
                          bool ignoreCase) {
  // An empty `from` would match at every position without ever advancing i.
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // Matches are taken left to right and skipped whole, so they never overlap and inserted text
    // is never scanned again: "aaa" with "aa" to "b" gives "ba".
    bool hit = i + from.size() <= text.size() &&
               (ignoreCase ? SameText(text.substr(i, from.size()), from) : text.substr(i, from.size()) == from);
    if (hit) {
      result += to;
      i += from.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

bool TryStrToInt64(std::string_view text, int64_t& value) {
  std::string t = Trim(text);
  std::string_view v = t;
  // from_chars accepts a leading '-' but no '+', so the '+' is removed here; a lone "+" then fails
  // at the empty check.
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return false;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  // ec catches overflow ("9223372036854775808" is out of range) and the pointer check rejects
  // trailing characters ("12x").
  return ec == std::errc() && ptr == v.data() + v.size();
}

int64_t StrToInt64Def(std::string_view text, int64_t fallback) {
  int64_t value;
  return TryStrToInt64(text, value) ? value : fallback;
}

bool TryStrToInt(std::string_view text, int& value) {
  int64_t v;
  // A value that fits int64 but not int, such as "3000000000", fails rather than being cut down.
  if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToIntDef(std::string_view text, int fallback) {
  int value;
  return TryStrToInt(text, value) ? value : fallback;
}

int StrToInt(std::string_view text) {
  int value;
  // The message quotes the text as given, blanks included.
  if (!TryStrToInt(text, value)) throw Exception("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::string t = Trim(text);
  std::string_view v = t;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return false;
  // from_chars reads "." as the separator whatever the locale and accepts exponents: " 2.5e1 "
  // gives 25.
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  return ec == std::errc() && ptr == v.data() + v.size();
}

std::string ExtractFileName(std::string_view path) {
  // Only '/' separates folders; with none the whole path is the name.
  size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtractFilePath(std::string_view path) {
  size_t slash = path.find_last_of('/');
  // The folder keeps its slash: "a/b.csv" gives "a/", a bare name gives "".
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileDir(std::string_view path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return std::string();
  // A file in the root would otherwise give an empty folder: "/x" gives "/".
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string ExtractFileExt(std::string_view path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.d/file" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string();
  return std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  std::string current = ExtractFileExt(path);
  // The current extension's length is cut from the end: "a/b.csv" with ".txt" gives "a/b.txt";
  // without one `ext` is appended.
  return std::string(path.substr(0, path.size() - current.size())) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

std::string ExpandFileName(std::string_view path) {
  if (path.empty()) return std::string();
  std::error_code ec;
  // The error_code overload reports failure instead of throwing; the path is then returned as
  // given.
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(std::string(path)), ec);
  if (ec) return std::string(path);
  // lexically_normal folds "." and ".." on the text alone, without following links or looking at
  // the disk.
  return p.lexically_normal().string();
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links; folders, pipes and devices fail S_ISREG.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool GetFileStamp(const std::string& path, int64_t& size, int64_t& modified) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<int64_t>(st.st_size);
  // Seconds times 10^9 plus nanoseconds: 2 s and 500 ns give 2000000500.
  modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool GetFileId(const std::string& path, uint64_t& device, uint64_t& number) {
  struct stat st;
  // Unlike GetFileStamp, any kind of entry gets an id, a folder included.
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  device = static_cast<uint64_t>(st.st_dev);
  number = static_cast<uint64_t>(st.st_ino);
  return true;
}

std::string NonRegularFileKind(const std::string& path) {
  struct stat st;
  // A regular file and a path that cannot be looked at both give "".
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "no regular file";
}

namespace {

// What a link that leads to no file is; "" for anything else.
std::string BrokenLinkKind(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // symlink_status looks at the link itself, so anything but a link returns "" here.
  if (path.empty() || !fs::is_symlink(fs::symlink_status(path, error)) || error) return "";
  const fs::file_status target = fs::status(path, error);
  // status follows the link; a cycle fails with ELOOP, mapped to this code.
  if (error == std::errc::too_many_symbolic_link_levels) return "a loop of links";
  return target.type() == fs::file_type::not_found ? "a link to nothing" : "";
}

}  // namespace

std::string NoFileText(const std::string& path, bool namingLinks) {
  std::string kind = NonRegularFileKind(path);
  // Links are asked about only when stat named no other kind: a link to a folder is already "a
  // folder".
  if (kind.empty() && namingLinks) kind = BrokenLinkKind(path);
  return kind.empty() ? "Can not find file: " + path : "Not a regular file: " + path + " is " + kind;
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TLocalTime NowLocal() {
  auto now = std::chrono::system_clock::now();
  // The time is read once and split, so the second fields and Millisecond agree: 1500 ms gives
  // second 1, millisecond 500.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  // localtime_r fills the caller's tm instead of a shared buffer.
  localtime_r(&seconds, &tm);
  return TLocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min,         tm.tm_sec,     static_cast<int>(ms % 1000)};
}

int64_t GetTickCount64() {
  // The steady clock never moves back when the wall clock is set; its start is unspecified, so
  // only differences mean something.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace quarlen
