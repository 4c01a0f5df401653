// Small run-time routines every module shares: letter case, trimming, number texts,
// file-name parts and the local clock. ASCII letter case only, so results never depend
// on the process locale.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarlen {

std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view text);  // letter case ignored
bool EndsText(std::string_view suffix, std::string_view text);    // letter case ignored
int CompareText(std::string_view a, std::string_view b);          // <0, 0, >0; case ignored

// Blanks and control characters (bytes up to 0x20) removed.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Every occurrence of `from` replaced; `ignoreCase` compares ASCII letters without case.
std::string StringReplace(std::string_view text, std::string_view from, std::string_view to,
                          bool ignoreCase = false);

std::string IntToStr(int64_t value);
// Whole decimal text with an optional sign, blanks around allowed; `fallback` otherwise.
int StrToIntDef(std::string_view text, int fallback);
int64_t StrToInt64Def(std::string_view text, int64_t fallback);
// As above but raises Exception("'text' is not a valid integer value").
int StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
// Decimal number with "." as the separator (never the process locale).
bool TryStrToFloat(std::string_view text, double& value);

// File names: the folder part keeps its trailing "/", the extension keeps its ".".
std::string ExtractFileName(std::string_view path);
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileDir(std::string_view path);  // without the trailing "/"
std::string ExtractFileExt(std::string_view path);  // "" when the name has no "."
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
std::string ExpandFileName(std::string_view path);  // absolute, "." and ".." folded
bool FileExists(const std::string& path);           // a regular file (or link to one)
// The size and the modification time (nanoseconds since 1970) of a regular file (or a link to
// one), from one look at it; false when there is none.
bool GetFileStamp(const std::string& path, int64_t& size, int64_t& modified);
// The device and the file number of what the path names (a link followed): two paths with the
// same pair name one file. False when nothing of that name exists.
bool GetFileId(const std::string& path, uint64_t& device, uint64_t& number);
bool DirectoryExists(const std::string& path);
// What the path names (a link followed) when that is no regular file: "a folder", "a named
// pipe (FIFO)", "a character device", "a block device" or "a socket"; "" for a regular file
// and for a path that names nothing. It only looks: a pipe is never opened.
std::string NonRegularFileKind(const std::string& path);
// Why no file can be read under the name: "Not a regular file: <path> is a named pipe (FIFO)"
// (a folder, a device, ...; with `namingLinks` also "a link to nothing" and "a loop of links")
// or "Can not find file: <path>".
std::string NoFileText(const std::string& path, bool namingLinks = false);

// Local wall-clock time broken into fields, milliseconds included.
struct TLocalTime {
  int Year, Month, Day, Hour, Minute, Second, Millisecond;
};
TLocalTime NowLocal();

// Milliseconds of a monotonic clock, for elapsed times.
int64_t GetTickCount64();

}  // namespace quarlen
