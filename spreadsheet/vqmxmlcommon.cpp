// See vqmxmlcommon.h.
#include "spreadsheet/vqmxmlcommon.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "app/ULongStep.h"
#include "app/URtl.h"
#include "spreadsheet/vqmStreams.h"

namespace quarlen {

namespace {

// Inflated bytes handed out per step by ReadEntry, and the smallest growth step of
// ReadEntryToString's buffer.
constexpr size_t kChunkSize = 64 * 1024;

// FArchive holds the zip_t as void*, so the header needs no libzip type; this casts it back.
zip_t* Archive(void* p) { return static_cast<zip_t*>(p); }

// Why an entry of a package that opened cannot be read. Such a package is no file of another
// format, so the reason is the one the user hears (ETarrowindReaderRefused).
[[noreturn]] void RefuseEntry(const std::string& name, zip_error_t* error) {
  const std::string entry = "The package entry \"" + name + "\" ";
  // Known damage codes get a plain reason; any other code falls back to libzip's own message for
  // it.
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC: throw ETarrowindReaderRefused(entry + "is damaged: its data do not match their checksum (CRC).");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      throw ETarrowindReaderRefused(entry + "is damaged: its compressed data cannot be inflated.");
    case ZIP_ER_EOF: throw ETarrowindReaderRefused(entry + "is cut short: the file ends inside its data.");
    case ZIP_ER_INCONS:
      throw ETarrowindReaderRefused(entry + "is damaged: it does not match the directory of entries.");
    default:
      throw ETarrowindReaderRefused("Cannot read the package entry \"" + name + "\": " + zip_error_strerror(error) +
                                    ".");
  }
}

}  // namespace

// ========================================================================= ZIP

// libzip reads the archive through this source, so any seekable stream serves and the
// compressed bytes read for an entry can be counted.
struct TStreamUnzipper::TSource {
  // Borrowed from the caller; the constructor sets it, and the input must outlive the unzipper.
  TStream* Stream = nullptr;
  // Taken once at construction and given to every STAT and SEEK, so the input must not change size
  // while the archive is open.
  int64_t Size = 0;
  // Grows with every READ and is never reset; TZipEntryStream keeps its value at opening and
  // subtracts it to get the compressed bytes read for one entry.
  uint64_t BytesRead = 0;
  // The last error the callback set; libzip fetches it through ZIP_SOURCE_ERROR.
  zip_error_t Error;
  // Entry name to index, as written and lowercased; emplace keeps the first index when a name
  // repeats.
  std::unordered_map<std::string, int> Exact, Folded;

  // Answers libzip's commands. Any exception is caught here rather than let unwind through
  // libzip's C code, and is reported as a read error with EIO.
  static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<TSource*>(userdata);
    try {
      switch (cmd) {
        // Rewinds, so the archive is read from its start wherever the caller left the stream.
        case ZIP_SOURCE_OPEN: self->Stream->SetPosition(0); return 0;
        case ZIP_SOURCE_READ: {
          // May deliver fewer than len bytes; 0 tells libzip the data ended.
          size_t n = self->Stream->Read(data, static_cast<size_t>(len));
          self->BytesRead += n;
          return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        // Only the size is filled in; libzip learns nothing else about the source from stat.
        case ZIP_SOURCE_STAT: {
          auto* st = static_cast<zip_stat_t*>(data);
          zip_stat_init(st);
          st->size = static_cast<zip_uint64_t>(self->Size);
          st->valid |= ZIP_STAT_SIZE;
          return sizeof(zip_stat_t);
        }
        // Copies Error into libzip's buffer so libzip can report the cause.
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->Error, data, len);
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SEEK: {
          // Computes the target from the whence and offset libzip packed into data; a negative
          // result means the target lies outside 0..Size, with Error already set.
          zip_int64_t target = zip_source_seek_compute_offset(
              static_cast<zip_uint64_t>(self->Stream->Position()), static_cast<zip_uint64_t>(self->Size), data, len,
              &self->Error);
          if (target < 0) return -1;
          self->Stream->SetPosition(target);
          return 0;
        }
        case ZIP_SOURCE_TELL: return self->Stream->Position();
        case ZIP_SOURCE_SUPPORTS:
          // Lists the commands answered above, with -1 ending the list; any other command reaches
          // the default case.
          return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                ZIP_SOURCE_SUPPORTS, -1);
        default: zip_error_set(&self->Error, ZIP_ER_OPNOTSUPP, 0); return -1;
      }
    } catch (const std::exception&) {
      zip_error_set(&self->Error, ZIP_ER_READ, EIO);
      return -1;
    }
  }
};

TStreamUnzipper::TStreamUnzipper(TStream& input, const TZipLimits& limits)
    : FSource(std::make_unique<TSource>()), FLimits(limits) {
  // Set before the source is created, because zip_open_from_source already calls back to read the
  // directory.
  FSource->Stream = &input;
  FSource->Size = input.Size();
  zip_error_init(&FSource->Error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&TSource::Callback, FSource.get(), &error);
  if (source == nullptr) throw EUnzipError(std::string("Cannot read the package: ") + zip_error_strerror(&error));
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // No archive took the source over, so it is freed here.
    zip_source_free(source);
    const int code = zip_error_code_zip(&error);
    // The text and the code are copied out before zip_error_fini releases the error.
    std::string message = std::string("The file is not a valid ZIP package: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    // A file that begins as a package but whose directory of entries is missing or does not
    // match them is a package cut short or damaged, not a file of another format.
    input.SetPosition(0);
    // Checked from position 0, which the rewind above sets. Only then does a missing directory
    // (NOZIP), or an inconsistent or short one, get a refusal naming the damage; every other
    // failure stays EUnzipError.
    if (HasZipSignature(input)) {
      if (code == ZIP_ER_NOZIP)
        throw ETarrowindReaderRefused(
            "The package is cut short: the directory of its entries, which ends the file, is missing.");
      if (code == ZIP_ER_INCONS || code == ZIP_ER_EOF)
        throw ETarrowindReaderRefused(
            "The package is damaged or cut short: the directory of its entries does not match the entries.");
    }
    throw EUnzipError(message);
  }
  zip_error_fini(&error);
  FArchive = archive;
  // A negative count on error is clamped to 0 by reserve, and the loop then adds no entries.
  zip_int64_t count = zip_get_num_entries(archive, 0);
  FEntries.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    TZipEntryInfo info;
    // When stat fails, the entry keeps an empty name and zero sizes but still takes its index, so
    // indices stay aligned with libzip's.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
      if (st.valid & ZIP_STAT_NAME) info.Name = st.name;
      if (st.valid & ZIP_STAT_SIZE) info.Size = st.size;
      if (st.valid & ZIP_STAT_COMP_SIZE) info.CompressedSize = st.comp_size;
    }
    // With duplicate names, the first entry wins in both maps: "A.xml" and "a.xml" each match
    // exactly, but a lookup of "A.XML" finds the first of the two.
    FSource->Exact.emplace(info.Name, static_cast<int>(i));
    FSource->Folded.emplace(LowerCase(info.Name), static_cast<int>(i));
    FEntries.push_back(std::move(info));
  }
}

TStreamUnzipper::~TStreamUnzipper() {
  // zip_discard closes without writing and frees the source with the archive. FSource is destroyed
  // only after this body, so the callback's state stays alive while libzip shuts down.
  if (FArchive != nullptr) zip_discard(Archive(FArchive));
  zip_error_fini(&FSource->Error);
}

// Example: "XL/Workbook.xml" misses Exact, is lowercased to "xl/workbook.xml" and is found in
// Folded.
int TStreamUnzipper::FindEntry(std::string_view name) const {
  auto it = FSource->Exact.find(std::string(name));
  if (it != FSource->Exact.end()) return it->second;
  it = FSource->Folded.find(LowerCase(name));
  return it != FSource->Folded.end() ? it->second : -1;
}

std::unique_ptr<TZipEntryStream> TStreamUnzipper::OpenEntry(std::string_view name) {
  int index = FindEntry(name);
  if (index < 0) return nullptr;
  const TZipEntryInfo& info = FEntries[static_cast<size_t>(index)];
  // Refuses on the declared size before anything is inflated; Read also checks the bytes actually
  // inflated, whatever the archive declares.
  if (info.Size > FLimits.MaxEntrySize)
    throw ETarrowindReaderRefused("The package entry \"" + info.Name + "\" is larger than " +
                                  std::to_string(FLimits.MaxEntrySize) + " bytes; it is not read.");
  zip_file_t* file = zip_fopen_index(Archive(FArchive), static_cast<zip_uint64_t>(index), 0);
  // RefuseEntry never returns, so file is non-null below.
  if (file == nullptr) RefuseEntry(info.Name, zip_get_error(Archive(FArchive)));
  // The constructor is private, so make_unique cannot reach it; new inside the friend class can.
  return std::unique_ptr<TZipEntryStream>(new TZipEntryStream(*this, file, info));
}

bool TStreamUnzipper::ReadEntry(std::string_view name, const std::function<void(const char*, size_t)>& sink) {
  std::unique_ptr<TZipEntryStream> entry = OpenEntry(name);
  // The unique_ptr closes the entry on every exit, including an exception from the sink or from
  // the limits in Read.
  if (!entry) return false;
  std::vector<char> buffer(kChunkSize);
  for (;;) {
    // A large package takes seconds: a run's window answers between chunks, and its Stop ends
    // the reading.
    KeepResponsive();
    // Read loops until the buffer is full or the entry ends, so every chunk but the last holds 64
    // KiB.
    size_t n = entry->Read(buffer.data(), buffer.size());
    if (n == 0) break;
    sink(buffer.data(), n);
  }
  return true;
}

bool TStreamUnzipper::ReadEntryToString(std::string_view name, std::string& text, uint64_t maxSize) {
  std::unique_ptr<TZipEntryStream> entry = OpenEntry(name);
  // Cleared before the missing-entry check, so a false return always leaves text empty.
  text.clear();
  if (!entry) return false;
  auto tooLarge = [&] {
    return ETarrowindReaderRefused("The package entry \"" + std::string(name) + "\" is larger than " +
                                   std::to_string(maxSize) + " bytes; it is not read.");
  };
  // The message names the entry as the caller asked for it, which may differ in case from the
  // archive's name.
  if (entry->FInfo.Size > maxSize) throw tooLarge();
  text.resize(static_cast<size_t>(entry->FInfo.Size));
  size_t done = 0;
  for (;;) {
    if (done == text.size()) {
      // Growth stops at maxSize. One probe byte then tells an entry of exactly maxSize from a
      // longer one.
      if (done >= maxSize) {
        // Declared size reached: anything more is beyond what the entry may hold here.
        char probe;
        if (entry->Read(&probe, 1) != 0) throw tooLarge();
        break;
      }
      // Example: declared 10 bytes with maxSize 64 MiB. text starts at 10 bytes and, once full,
      // grows to min(64 MiB, max(20, 64 KiB)) = 64 KiB. The next Read returns 0, and text is cut
      // back to 10.
      text.resize(static_cast<size_t>(std::min<uint64_t>(maxSize, std::max<uint64_t>(done * 2, kChunkSize))));
    }
    KeepResponsive();
    size_t n = entry->Read(text.data() + done, text.size() - done);
    if (n == 0) break;
    done += n;
  }
  // Trims the unused tail of the last growth step.
  text.resize(done);
  return true;
}

bool TStreamUnzipper::UnzipFile(const std::string& entryName, TStream& output) {
  // Each chunk is written at output's current position, so output advances by the entry's size.
  return ReadEntry(entryName, [&](const char* data, size_t size) { output.WriteBuffer(data, size); });
}

// FCompressedStart marks the source's bytes read at this point; what libzip read while opening the
// entry falls before the mark.
TZipEntryStream::TZipEntryStream(TStreamUnzipper& owner, void* file, const TZipEntryInfo& info)
    : FOwner(owner), FFile(file), FInfo(info), FCompressedStart(owner.FSource->BytesRead) {}

// The handle reads through the unzipper's archive, so the entry must be destroyed first.
TZipEntryStream::~TZipEntryStream() { zip_fclose(static_cast<zip_file_t*>(FFile)); }

size_t TZipEntryStream::Read(void* buffer, size_t count) {
  auto* file = static_cast<zip_file_t*>(FFile);
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  const TZipLimits& limits = FOwner.FLimits;
  while (done < count) {
    // Repeated because zip_fread may return less than asked; a negative result becomes the entry's
    // reason.
    zip_int64_t n = zip_fread(file, out + done, count - done);
    if (n < 0) RefuseEntry(FInfo.Name, zip_file_get_error(file));
    if (n == 0) break;
    done += static_cast<size_t>(n);
    FInflated += static_cast<uint64_t>(n);
    FOwner.FTotalInflated += static_cast<uint64_t>(n);
    // Zip bombs: inflating stays in constant memory, so these bounds only cap the time spent.
    uint64_t compressed = std::max<uint64_t>(FOwner.FSource->BytesRead - FCompressedStart, 1);
    // Checked after the chunk is counted, so the bytes that cross a bound are already in buffer
    // when the exception leaves.
    if (FInflated > limits.MaxEntrySize)
      throw ETarrowindReaderRefused("The package entry \"" + FInfo.Name + "\" inflates beyond " +
                                    std::to_string(limits.MaxEntrySize) + " bytes; it is not read.");
    // Example with the defaults: 200 MiB inflated from 100 KiB of source bytes is a ratio of about
    // 2048, past 1000, so the entry is refused. Below 100 MiB, no ratio is checked.
    if (FInflated > limits.RatioFloor && FInflated / compressed > limits.MaxRatio)
      throw ETarrowindReaderRefused("The package entry \"" + FInfo.Name + "\" inflates to more than " +
                                    std::to_string(limits.MaxRatio) + " times its compressed size; it is not read.");
    // Counts every entry read through this unzipper, so it can trip during a later, small entry.
    if (FOwner.FTotalInflated > limits.MaxPackageSize)
      throw ETarrowindReaderRefused("The package inflates beyond " + std::to_string(limits.MaxPackageSize) +
                                    " bytes; it is not read.");
  }
  return done;
}

size_t TZipEntryStream::Write(const void*, size_t) { throw EStreamError("Stream write error: a package entry is read-only"); }

int64_t TZipEntryStream::Seek(int64_t offset, int origin) {
  // Only position queries pass: after 500 bytes read, Seek(0, soCurrent) and Seek(500,
  // soBeginning) both give 500. Any other move throws.
  if ((origin == soCurrent && offset == 0) || (origin == soBeginning && offset == static_cast<int64_t>(FInflated)))
    return static_cast<int64_t>(FInflated);
  throw EStreamError("A package entry is read forward only");
}

bool UnzipToStream(TStream& zipStream, const std::string& entryName, TStream& destStream) {
  // Saved before writing, so destStream can be put back where the entry's bytes start.
  int64_t position = destStream.Position();
  TStreamUnzipper unzipper(zipStream);
  if (!unzipper.UnzipFile(entryName, destStream)) return false;
  // Reached only after the whole entry was written; a missing entry returns before anything is
  // written.
  destStream.SetPosition(position);
  return true;
}

std::string ResolvePartName(std::string_view sourcePart, std::string_view target) {
  std::string decoded;
  // Percent escapes are decoded before splitting, so "%2F" acts as a separator and "%20" becomes a
  // space. A "%" without two hex digits after it is kept, and a backslash becomes "/".
  for (size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    auto hex = [](char h) {
      return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
    };
    if (c == '%' && i + 2 < target.size() + 0 && hex(target[i + 1]) >= 0 && hex(target[i + 2]) >= 0) {
      decoded += static_cast<char>(hex(target[i + 1]) * 16 + hex(target[i + 2]));
      i += 2;
    } else {
      decoded += c == '\\' ? '/' : c;
    }
  }
  // The fragment is cut after decoding, so an escaped "%23" cuts too.
  size_t fragment = decoded.find('#');
  if (fragment != std::string::npos) decoded.resize(fragment);
  if (decoded.empty()) return "";
  size_t colon = decoded.find(':');
  // Example: "mailto:x" has its colon before any slash and gives "", while "a/b:c" goes on as a
  // relative path.
  if (colon != std::string::npos && decoded.find('/') > colon) return "";  // has a scheme: not a part
  std::string path;
  if (decoded[0] == '/') {
    path = decoded;
  } else {
    size_t slash = sourcePart.rfind('/');
    // A relative target joins the folder of the source part; a source without a slash is at the
    // package root.
    path = slash == std::string_view::npos ? std::string() : std::string(sourcePart.substr(0, slash + 1));
    path += decoded;
  }
  std::vector<std::string> segments;
  size_t start = 0;
  // The <= lets the last segment be read; start = end + 1 then ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    // Example: from "xl/worksheets/sheet1.xml", "../media/image1.png" gives
    // "xl/worksheets/../media/image1.png". The ".." drops "worksheets", leaving
    // "xl/media/image1.png". Empty and "." segments, such as the one before a leading "/", are
    // skipped.
    if (segment == "..") {
      if (segments.empty()) return "";  // leaves the package
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& s : segments) {
    if (!result.empty()) result += '/';
    result += s;
  }
  // The result never starts or ends with "/"; a target that reduces to nothing, such as ".", gives
  // "".
  return result;
}

std::string RelsPartName(std::string_view part) {
  size_t slash = part.rfind('/');
  // Example: "workbook.xml", which has no slash, gives "_rels/workbook.xml.rels".
  std::string folder = slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
  std::string file(slash == std::string_view::npos ? part : part.substr(slash + 1));
  return folder + "_rels/" + file + ".rels";
}

// ========================================================================= XML

void ParseXMLDocument(pugi::xml_document& doc, const char* data, size_t size, std::string_view what) {
  // parse_doctype keeps the DOCTYPE as a node so the loop below can find it; without that flag,
  // pugixml skips it. parse_ws_pcdata keeps text made only of whitespace.
  unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype;
  // load_buffer copies the data, so the caller's buffer may be freed after the call.
  pugi::xml_parse_result result = doc.load_buffer(data, size, options, pugi::encoding_auto);
  if (!result)
    throw EXMLReadError("The XML part \"" + std::string(what) + "\" is not well-formed: " + result.description() +
                        " at offset " + std::to_string(result.offset) + ".");
  // Only top-level children are checked, where a DOCTYPE stands. reset empties doc before the
  // refusal is thrown, so the caller never gets the tree.
  for (pugi::xml_node node : doc.children())
    if (node.type() == pugi::node_doctype) {
      doc.reset();
      throw ETarrowindReaderRefused("The XML part \"" + std::string(what) +
                                    "\" declares a document type, which a package part must not.");
    }
}

bool ReadXMLPart(TStreamUnzipper& zip, std::string_view partName, pugi::xml_document& doc) {
  std::string text;
  // Inflating stops past kMaxDomPartSize, which bounds the text held for the DOM.
  if (!zip.ReadEntryToString(partName, text, kMaxDomPartSize)) return false;
  ParseXMLDocument(doc, text.data(), text.size(), partName);
  return true;
}

bool ParseXMLPart(TStreamUnzipper& zip, std::string_view partName, TXMLStreamHandler& handler) {
  TXMLStreamParser parser(handler, std::string(partName));
  // Chunks are fed as they inflate, never held whole. The final empty Feed marks the end of input
  // and runs only when the entry exists.
  if (!zip.ReadEntry(partName, [&](const char* data, size_t size) { parser.Feed(data, size, false); })) return false;
  parser.Feed("", 0, true);
  return true;
}

const char* FindXMLAttr(const char** attributes, const char* name) {
  if (attributes == nullptr) return nullptr;
  // Expat passes names and values alternately and ends the list with a null name; a[1] is the
  // value of *a.
  for (const char** a = attributes; *a != nullptr; a += 2)
    if (std::strcmp(*a, name) == 0) return a[1];
  return nullptr;
}

std::string GetAttrValue(const pugi::xml_node& node, const char* attributeName) {
  // A missing attribute gives pugixml's empty value, so both cases read as "".
  if (!node) return "";
  return node.attribute(attributeName).value();
}

std::string GetNodeValue(const pugi::xml_node& node) {
  std::string text;
  // Only direct text children count: for <t>a<b>x</b>c</t> the result is "ac".
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return text;
}

void TsSpreadXMLReader::ReadXMLStream(std::unique_ptr<pugi::xml_document>& document, TStream& stream) {
  std::string text;
  // Reads from the current position to the end, clamped at 0 when the position lies past the end.
  int64_t rest = std::max<int64_t>(stream.Size() - stream.Position(), 0);
  text.resize(static_cast<size_t>(rest));
  // Read may return fewer bytes, so the text is cut to what arrived.
  text.resize(stream.Read(text.data(), text.size()));
  auto doc = std::make_unique<pugi::xml_document>();
  ParseXMLDocument(*doc, text.data(), text.size(), "stream");
  // Replaced only after a successful parse; on an exception, document keeps its old value.
  document = std::move(doc);
}

// ========================================================================= text

std::string LineEndingToBR(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // Example: "a\r\nb\rc\nd" gives "a<br />b<br />c<br />d", with CR LF counted once.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      result += "<br />";
    } else if (c == '\n') {
      result += "<br />";
    } else {
      result += c;
    }
  }
  return result;
}

std::string UTF8TextToXMLText(std::string_view text, bool processLineEndings) {
  std::string result;
  // One eighth extra room for escapes before the string has to grow.
  result.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      case '"': result += "&quot;"; break;
      case '\'': result += "&apos;"; break;
      case '%': result += "&#37;"; break;
      // Always escaped: text that merely looks escaped ("AT&amp;T") must read back as written.
      case '&': result += "&amp;"; break;
      // As character references, line breaks survive the attribute-value normalization of XML
      // parsers, which turns literal ones into spaces.
      case '\n': result += processLineEndings ? "&#10;" : "\n"; break;
      case '\r': result += processLineEndings ? "&#13;" : "\r"; break;
      default: result += c; break;
    }
  }
  return result;
}

bool ValidXMLText(std::string& text, bool replaceSpecialChars, bool processLineEndings) {
  bool valid = true;
  std::string result;
  result.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) {
      // TAB, LF and CR are the only controls below 0x20 that XML allows.
      if (c < 0x20 && c != 9 && c != 10 && c != 13) {
        result += "\xE2\x8E\x95";  // U+2395
        valid = false;
      } else {
        result += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // Lead bytes C2-DF start 2 bytes, E0-EF 3 and F0-F4 4. Bytes 80-C1 and F5-FF start none, so
    // overlong 2-byte forms are rejected here.
    size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? (c <= 0xEF ? 3 : 0) : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    uint32_t code = 0;
    bool ok = len != 0 && i + len <= n;
    if (ok) {
      // The mask keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3 and 0x07
      // for 4.
      code = c & (0xFF >> (len + 1));
      for (size_t k = 1; k < len && ok; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) ok = false;
        code = (code << 6) | (p[i + k] & 0x3F);
      }
      // Rejects overlong 3- and 4-byte forms, values past U+10FFFF and the surrogates D800-DFFF.
      if (ok && ((len == 3 && code < 0x800) || (len == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
                 (code >= 0xD800 && code <= 0xDFFF)))
        ok = false;
    }
    if (!ok) {
      // Only the lead byte is consumed, so its continuation bytes are judged one by one: a cut-off
      // "\xE4\xB8" at the end becomes two U+FFFD.
      result += "\xEF\xBF\xBD";  // U+FFFD for the byte that starts no valid character
      valid = false;
      ++i;
      continue;
    }
    // Well-formed UTF-8, but not characters XML allows.
    if (code == 0xFFFE || code == 0xFFFF) {
      result += "\xEF\xBF\xBD";
      valid = false;
    } else {
      result.append(text, i, len);
    }
    i += len;
  }
  // Escaping runs on the cleaned text, so replacements are never split by an escape.
  text = replaceSpecialChars ? UTF8TextToXMLText(result, processLineEndings) : std::move(result);
  return valid;
}

namespace {

// Indexed directly by the TsCryptoAlgorithm value, so its order must follow that enum.
const char* const kAlgorithmNames[] = {"",           "EXCEL",   "MD2",     "MD4",     "MD5",     "RIPEMD-128",
                                       "RIPEMD-160", "SHA-1",   "SHA-256", "SHA-384", "SHA-512", "WHIRLPOOL"};
constexpr const char* kXmlDsig = "http://www.w3.org/2000/09/xmldsig#";

}  // namespace

std::string AlgorithmToStr(TsCryptoAlgorithm algorithm, int form) {
  // Range-checked before kAlgorithmNames is indexed.
  if (algorithm < caUnknown || algorithm > caWHIRLPOOL) return "";
  if (form == 0) return kAlgorithmNames[algorithm];
  // Form 1 has names only for SHA-1 and SHA-256; other algorithms and other forms give "".
  if (form == 1) {
    if (algorithm == caSHA1) return std::string(kXmlDsig) + "sha1";
    if (algorithm == caSHA256) return std::string(kXmlDsig) + "sha256";
  }
  return "";
}

TsCryptoAlgorithm StrToAlgorithm(std::string_view text) {
  // Table names from caMD2 on match exactly and with case. Failing that, any text containing
  // "sha1" or "sha256", such as a form-1 name, maps to that algorithm.
  for (int a = caMD2; a <= caWHIRLPOOL; ++a)
    if (text == kAlgorithmNames[a]) return static_cast<TsCryptoAlgorithm>(a);
  if (text.find("sha1") != std::string_view::npos) return caSHA1;
  if (text.find("sha256") != std::string_view::npos) return caSHA256;
  return caUnknown;
}

// ========================================================================= part streams

std::unique_ptr<TStream> CreateTempStream(TsWorkbook* workbook, const std::string& namePrefix) {
  // A null workbook counts as having no options, which gives a memory stream.
  TsWorkbookOptions options = workbook != nullptr ? workbook->Options : 0;
  // woFileStream wins when both options are set.
  if (options & woFileStream)
    return std::make_unique<TFileStream>(CreateTempFileName(namePrefix, ".tmp"), TFileStream::fmCreate);
  if (options & woBufStream) return TBufStream::CreateTemp(-1, namePrefix);
  return std::make_unique<TMemoryStream>();
}

void DestroyTempStream(std::unique_ptr<TStream>& stream) {
  // The name is copied before reset destroys the stream, and the file is removed only after that.
  if (auto* file = dynamic_cast<TFileStream*>(stream.get())) {
    std::string name = file->FileName();
    stream.reset();
    std::error_code ec;
    // This error_code overload does not throw, so a file that cannot be removed is left behind
    // without notice.
    std::filesystem::remove(name, ec);
    return;
  }
  stream.reset();
}

}  // namespace quarlen
