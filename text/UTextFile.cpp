// Text-file routines (see UTextFile.h).
#include "text/UTextFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/UExceptions.h"
#include "app/UFileSystem.h"
#include "app/URtl.h"
#include "text/UBlockTextReader.h"

namespace quarlen {

namespace {

// Clamps the request to what the file holds, so no offset or count can reach past its end: for a
// 10-byte file, offset 8 and count 5 become a 2-byte read, and a negative offset reads from 0.
std::string ReadBytes(const std::string& fileName, int64_t offset, int64_t count) {
  TInputFile file(fileName);
  int64_t size = file.Size();
  offset = std::clamp<int64_t>(offset, 0, size);
  count = std::clamp<int64_t>(count, 0, size - offset);
  std::string bytes(static_cast<size_t>(count), '\0');
  if (offset > 0) file.Seek(offset);
  // Read stops early at end of file, so the buffer is cut to the bytes actually read.
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
}

// INT64_MAX is clamped to the file's size in ReadBytes, so this reads the whole file in one
// buffer.
std::string ReadAllBytes(const std::string& fileName) { return ReadBytes(fileName, 0, INT64_MAX); }

// "" and "Auto Detect": the file's byte-order mark tells; "UTF-16" and "UTF-32" read in the
// order the mark at the file's start shows, so a part from its middle reads in it too.
std::string ResolveEncoding(const std::string& fileName, const std::string& encoding) {
  return TBlockTextReader::ReadingEncoding(fileName, encoding);
}

// Lines of the text joined again, each followed by CR LF.
std::string JoinLines(std::string_view text) {
  TStringList lines;
  lines.SetText(text);
  return lines.Text();
}

// An existing folder is reported before fopen so the message says "Is a directory" rather than the
// system's error text.
void WriteText(std::string_view text, const std::string& fileName, const char* mode) {
  if (fileName.empty()) return;
  std::error_code ec;
  if (std::filesystem::is_directory(fileName, ec))
    throw EInOutError("Cannot create file \"" + fileName + "\". Is a directory");
  std::FILE* file = std::fopen(fileName.c_str(), mode);
  if (!file) throw EInOutError("Cannot create file \"" + fileName + "\". " + SystemErrorText(errno));
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
            std::fwrite("\r\n", 1, 2, file) == 2;
  // errno is saved before fclose, which could overwrite the write's error; a close failure is only
  // reported when both writes went through.
  int err = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) throw EInOutError("Cannot write file \"" + fileName + "\". " + SystemErrorText(err));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {
// Only counted, never used to order other memory, hence the relaxed loads and adds.
std::atomic<int64_t> InputFileOpens{0};
}

int64_t TInputFile::OpenCount() { return InputFileOpens.load(std::memory_order_relaxed); }

// Closes any handle already held, so reopening one object does not leak a descriptor. The count is
// raised before the open, so failed opens are counted too.
void TInputFile::Open(const std::string& fileName) {
  Close();
  InputFileOpens.fetch_add(1, std::memory_order_relaxed);
  FFileName = fileName;
  FPosition = 0;
  int handle;
  do {
    // open interrupted by a signal is retried rather than reported.
    handle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) throw EInOutError("Cannot open file \"" + fileName + "\". " + SystemErrorText(errno));
  struct stat info {};
  // When fstat fails, the zeroed info reads as no folder and size 0.
  if (::fstat(handle, &info) != 0) info = {};
  if (S_ISDIR(info.st_mode)) {
    ::close(handle);
    throw EInOutError("Cannot open file \"" + fileName + "\". Is a directory");
  }
  FHandle = handle;
  // A negative st_size is taken as 0, so the clamps in ReadBytes never see a negative size.
  FSize = info.st_size < 0 ? 0 : static_cast<int64_t>(info.st_size);
}

// Sets the handle to -1, so a second Close (such as the destructor's after an explicit one) does
// nothing.
void TInputFile::Close() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  FSize = 0;
}

void TInputFile::Seek(int64_t position) {
  if (FHandle < 0 || position == FPosition) return;  // a seek to where reading stands costs a call
  if (::lseek(FHandle, static_cast<off_t>(position), SEEK_SET) < 0)
    throw EInOutError("Cannot read file \"" + FFileName + "\". " + SystemErrorText(errno));
  // FPosition must track the descriptor's offset; Read advances it by the bytes it got, which
  // keeps the skip above correct.
  FPosition = position;
}

namespace {

// Reads until `count` bytes are in or the file ends: `step` (buffer, count, bytes read so far)
// is one read or pread call.
template <class TStep>
size_t ReadFully(const std::string& fileName, char* buffer, size_t count, TStep step) {
  // Loops because one read or pread may return fewer bytes than asked. EINTR retries the same
  // step, and 0 means end of file, giving a short count.
  size_t got = 0;
  while (got < count) {
    const ssize_t n = step(buffer + got, count - got, got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError("Cannot read file \"" + fileName + "\". " + SystemErrorText(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

size_t TInputFile::Read(char* buffer, size_t count) {
  if (FHandle < 0 || count == 0) return 0;
  const size_t got =
      ReadFully(FFileName, buffer, count, [&](char* into, size_t n, size_t) { return ::read(FHandle, into, n); });
  FPosition += static_cast<int64_t>(got);
  return got;
}

// The offset is position plus the bytes already read, so a partial pread resumes where the last
// stopped. pread leaves the descriptor's offset alone, so FPosition and Seek stay valid.
size_t TInputFile::ReadAt(int64_t position, char* buffer, size_t count) const {
  if (FHandle < 0 || count == 0) return 0;
  return ReadFully(FFileName, buffer, count, [&](char* into, size_t n, size_t done) {
    return ::pread(FHandle, into, n, static_cast<off_t>(position + static_cast<int64_t>(done)));
  });
}

// ---------------------------------------------------------------------------------------------

void ReadFirstLines(const std::string& fileName, int count, TStringList& list,
                    const std::string& encoding) {
  // A count of 0 or less leaves the list empty; the reader is still opened, so a missing file
  // raises.
  list.Clear();
  TBlockTextReader reader;
  reader.OpenFile(fileName);
  reader.SetEncodingName(encoding);
  reader.Seek(0);
  while (list.Count() < count && reader.HasNextLine()) list.Add(std::string(reader.ReadLine()));
}

std::string ReadFirstLine(const std::string& fileName, const std::string& encoding) {
  TStringList lines;
  ReadFirstLines(fileName, 1, lines, encoding);
  // An empty file yields the empty text.
  return lines.Empty() ? std::string() : lines[0];
}

std::string ReadFirstLinesText(const std::string& fileName, const std::string& encoding, int count) {
  TStringList lines;
  ReadFirstLines(fileName, count, lines, encoding);
  return lines.Text();
}

std::string ReadFileHead(const std::string& fileName, const std::string& encoding, int64_t count) {
  std::string enc = ResolveEncoding(fileName, encoding);
  return DecodeBytesToUtf8(ReadBytes(fileName, 0, count), enc);
}

// The encoding is resolved on the whole file first, so a tail cut off from the file's byte-order
// mark still decodes in that mark's order.
std::string ReadFileTail(const std::string& fileName, const std::string& encoding, int64_t count) {
  std::string enc = ResolveEncoding(fileName, encoding);
  int64_t size;
  {
    // The file is opened only for its size and closed at the end of the block, before ReadBytes
    // opens it again.
    TInputFile file(fileName);
    size = file.Size();
  }
  // A negative count counts as 0, giving an offset at the end and an empty text.
  int64_t offset = std::max<int64_t>(0, size - std::max<int64_t>(count, 0));
  // UTF-16 and UTF-32 text must start at a unit's first byte or every character is misread.
  const int64_t unit = std::max(TTextDecoder(enc).LineEndCodes().Width, 1);
  // Rounds up, so no more than `count` bytes are read: for size 1001, count 100 and a 2-byte unit,
  // 901 becomes 902 and 99 bytes are decoded.
  offset = (offset + unit - 1) / unit * unit;
  return DecodeBytesToUtf8(ReadBytes(fileName, offset, size - offset), enc);
}

std::string LastLines(std::string_view text, int count) {
  TStringList lines;
  lines.SetText(text);
  if (count <= 0 || lines.Count() <= count) return std::string(text);
  std::string result;
  for (int i = lines.Count() - count; i < lines.Count(); ++i) {
    result += lines[i];
    result += "\r\n";
  }
  return result;
}

std::string ReadLastLinesText(const std::string& fileName, const std::string& encoding, int count) {
  // Only the last 1048576 bytes are decoded, so the first line counted here may be the tail end of
  // a longer line.
  return LastLines(ReadFileTail(fileName, encoding, 1048576), count);
}

// The encoding is resolved once and handed down, so the head and the tail reads use the same one.
std::string GetFilePreviewText(const std::string& fileName, const std::string& encoding,
                               int64_t lineCount) {
  std::string enc = ResolveEncoding(fileName, encoding);
  int64_t size;
  {
    TInputFile file(fileName);
    size = file.Size();
  }
  const std::string gap = "\r\n\r\n...\r\n\r\n\r\n";
  // Files of up to 100000 bytes show whole lines: with more than 100 lines, the first 80 and the
  // last 20 around the gap, else the first 100. Larger files show their first 100000 bytes
  // decoded, then the gap.
  if (size <= 100000) {
    if (lineCount > 100) return ReadFirstLinesText(fileName, enc, 80) + gap + ReadLastLinesText(fileName, enc, 20);
    return ReadFirstLinesText(fileName, enc, 100);
  }
  return ReadFileHead(fileName, enc, 100000) + gap;
}

std::string LoadFileText(const std::string& fileName) {
  std::string bytes = ReadAllBytes(fileName);
  TTextEncoding encoding = teUtf8;
  // Only the two UTF-16 marks are checked; any other start, a UTF-8 mark included, goes on as
  // UTF-8.
  if (bytes.starts_with("\xFF\xFE"))
    encoding = teUtf16LE;
  else if (bytes.starts_with("\xFE\xFF"))
    encoding = teUtf16BE;
  return LoadWithEncoding(fileName, encoding);
}

// Each encoding names its decoder code and its byte-order mark. ANSI has no mark, so nothing is
// cut from its start. JoinLines then ends every line with CR LF.
std::string LoadWithEncoding(const std::string& fileName, TTextEncoding encoding) {
  std::string bytes = ReadAllBytes(fileName);
  std::string_view code = "utf8";
  std::string_view mark = "\xEF\xBB\xBF";
  switch (encoding) {
    case teUtf8: break;
    case teUtf16LE: code = "ucs2le", mark = "\xFF\xFE"; break;
    case teUtf16BE: code = "ucs2be", mark = "\xFE\xFF"; break;
    case teAnsi: code = AnsiCodePage, mark = ""; break;
  }
  std::string_view body = bytes;
  // The mark is skipped only at the very start; one elsewhere is decoded as text.
  if (!mark.empty() && body.starts_with(mark)) body.remove_prefix(mark.size());
  return JoinLines(DecodeBytesToUtf8(body, code));
}

std::string LoadTextFile(const std::string& fileName, const std::string& encoding) {
  // Callers hand over the source setting; "" and "Auto Detect" both mean: look at the file.
  std::string enc = encoding.empty() || IsAutoDetect(encoding) ? DetectFileEncoding(fileName) : encoding;
  // The normalized code picks the path, but other encodings are decoded with `enc` as given.
  std::string code = NormalizeEncodingName(enc);
  if (code.empty() || code == "utf8" || code == "utf8bom") return LoadWithEncoding(fileName, teUtf8);
  if (code == "ucs2le") return LoadWithEncoding(fileName, teUtf16LE);
  if (code == "ucs2be") return LoadWithEncoding(fileName, teUtf16BE);
  if (code == "ansi") return LoadWithEncoding(fileName, teAnsi);
  const std::string bytes = ReadAllBytes(fileName);
  std::string text = DecodeBytesToUtf8(bytes, enc);
  // The mark of UTF-16 or UTF-32 named so (or detected) is no text, as for the four above.
  if (text.starts_with("\xEF\xBB\xBF") && !bytes.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

// "wb" truncates an existing file; "ab" below adds after its end.
void SaveTextToFile(std::string_view text, const std::string& fileName) { WriteText(text, fileName, "wb"); }

void AppendTextToFile(std::string_view text, const std::string& fileName) { WriteText(text, fileName, "ab"); }

// Writes the empty text, so an existing file is truncated to a single CR LF. Any exception's
// message becomes the result.
std::string TryCreateFile(const std::string& fileName) {
  try {
    SaveTextToFile("", fileName);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

bool IsFileWritable(const std::string& fileName) { return FileWriteProblem(fileName).empty(); }

std::string FileWriteProblem(const std::string& fileName) {
  const TFileFacts facts = FileFacts(fileName, true);
  if (!facts.Exists()) return std::string();
  if (facts.Kind == fkFolder) return "a folder of that name is in its place";
  // A pipe opened and closed again would end the stream of the program reading it; a device
  // may act on being opened.
  if (facts.Kind != fkRegular) return WriteAccessProblem(fileName);
  // "r+b" asks for read and write access without creating or truncating the file, so the test
  // leaves its content as it was.
  std::FILE* file = std::fopen(fileName.c_str(), "r+b");
  if (!file) return SystemErrorText(errno);
  std::fclose(file);
  return std::string();
}

void ForceFolders(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);  // a folder that cannot be made fails its first use
}

std::string GetFileSizeText(const std::string& fileName) {
  std::error_code ec;
  auto size = std::filesystem::file_size(fileName, ec);
  // The error_code form of file_size keeps a failure from throwing filesystem_error; it is raised
  // as EInOutError with the system's text instead.
  if (ec) throw EInOutError("Cannot open file \"" + fileName + "\". " + ec.message());
  return FileSizeText(static_cast<int64_t>(size));
}

std::string FileSizeText(int64_t size) {
  // Values of 1 KB or more print as at least "1.000", so width 3 never pads; width 8 pads GB
  // values, so 3.0 becomes "   3.000". A failed to_chars gives blanks only.
  auto fixed3 = [](double value, size_t width) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 3);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
  };
  if (size < 1024) return IntToStr(size) + " Bytes";
  // 1536 bytes: 1536 / 1024 = 1.5, printed as "1.500 KB".
  if (size < 1048576) return fixed3(size / 1024.0, 3) + " KB";
  if (size < 1073741824) return fixed3(size / 1048576.0, 3) + " MB";
  return fixed3(size / 1073741824.0, 8) + " GB";
}

std::string ExtractFileBaseName(std::string_view path) { return RemoveFileExt(ExtractFileName(path)); }

std::string RemoveFileExt(std::string_view name) {
  std::string ext = ExtractFileExt(name);
  // The extension is taken as a suffix of the name, so its length is cut from the end.
  return std::string(name.substr(0, name.size() - ext.size()));
}

}  // namespace quarlen
