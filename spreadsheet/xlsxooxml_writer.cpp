// The Office Open XML package writer. Every part is a coroutine that appends its text to a
// small buffer and yields when the buffer holds a chunk; libzip pulls the chunks through a
// source callback into the entry's deflate stream. A part is run once to learn its size (so
// the entry needs no ZIP64 header) and once more to be stored.
#include "spreadsheet/xlsxooxml_writer.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <coroutine>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "app/ULongStep.h"
#include "app/URtl.h"
#include "spreadsheet/vqmNumFormat.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmUtils.h"
#include "spreadsheet/vqmxmlcommon.h"

namespace quarlen {

namespace {

// Once a part's buffer reaches this many bytes, TXlsxPartOut::Full turns true and the part's
// coroutine yields, so a part holds about one chunk of text at a time (plus the last piece
// appended); SpilledPart and Media also read in pieces of this size.
constexpr size_t kChunkSize = 64 * 1024;
// The deflate level TXlsxPackageWriter::Add gives every entry.
constexpr zip_uint32_t kDeflateLevel = 4;
// A constant because the virtual-mode size of the shared-strings part adds its length to the head
// and the spilled items, and SpilledPart must then write exactly this text.
const char* const kSharedStringsTail = "</sst>";
constexpr size_t kMaxLinkLength = 2079;  // the longest target Excel keeps

// Namespace URIs and the XML declaration used by the parts below; kRelTypeBase is the common
// prefix to which each relationship's type name ("worksheet", "styles", "hyperlink", ...) is
// appended.
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
const char* const kRelTypeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

// Pattern names indexed by the model's fill style: StyleSheet clamps the style to fsNoFill through
// fsThinHatchHor and uses it directly as an index, so the order here has to follow that
// enumeration.
const char* const kFillNames[] = {
    "none",         "solid",           "darkGray",      "mediumGray", "lightGray",
    "gray125",      "gray0625",        "darkHorizontal", "darkVertical", "darkUp",
    "darkDown",     "lightHorizontal", "lightVertical", "lightUp",    "lightDown",
    "darkTrellis",  "lightTrellis",    "darkGrid",      "lightGrid"};

// Border line names indexed by line style from lsThin to lsSlantDashDot; StyleSheet falls back to
// "thin" for any value outside that range.
const char* const kLineStyleNames[] = {"thin",         "medium",  "dashed",        "dotted",     "thick",
                                       "double",       "hair",    "mediumDashed",  "dashDot",    "mediumDashDot",
                                       "dashDotDot",   "mediumDashDotDot", "slantDashDot"};

// Paper sizes of the pageSetup codes 0 to 90, in millimetres (0 x 0: no size of its own).
struct TPaper {
  // Width and height in millimetres; PaperSizeCode compares both orders, so one entry stands for
  // either orientation of its size.
  double Width, Height;
};
// Millimetres per inch, for the entries given in inches.
constexpr double kIn = 25.4;
// Indexed by the paperSize code itself, so the table needs exactly 91 entries for codes 0 to 90; a
// zero entry matches only a page of zero size.
const TPaper kPaperSizes[91] = {
    {0, 0},                 {8.5 * kIn, 11 * kIn},     {8.5 * kIn, 11 * kIn},   {11 * kIn, 17 * kIn},
    {17 * kIn, 11 * kIn},   {8.5 * kIn, 14 * kIn},     {5.5 * kIn, 8.5 * kIn},  {7.25 * kIn, 10.5 * kIn},
    {297, 420},             {210, 297},                {210, 297},              {148, 210},
    {257, 364},             {182, 257},                {8.5 * kIn, 13 * kIn},   {215, 275},
    {10 * kIn, 14 * kIn},   {11 * kIn, 17 * kIn},      {8.5 * kIn, 11 * kIn},   {3.875 * kIn, 8.875 * kIn},
    {4.125 * kIn, 9.5 * kIn}, {4.5 * kIn, 10.375 * kIn}, {4.75 * kIn, 11 * kIn}, {5 * kIn, 11.5 * kIn},
    {17 * kIn, 22 * kIn},   {22 * kIn, 34 * kIn},      {34 * kIn, 44 * kIn},    {110, 220},
    {162, 229},             {324, 458},                {229, 324},              {114, 162},
    {114, 229},             {250, 353},                {176, 250},              {176, 125},
    {110, 230},             {3.875 * kIn, 7.5 * kIn},  {3.625 * kIn, 6.5 * kIn}, {14.875 * kIn, 11 * kIn},
    {8.5 * kIn, 12 * kIn},  {8.5 * kIn, 13 * kIn},     {250, 353},              {100, 148},
    {9 * kIn, 11 * kIn},    {10 * kIn, 11 * kIn},      {15 * kIn, 11 * kIn},    {220, 220},
    {0, 0},                 {0, 0},                    {9.275 * kIn, 12 * kIn}, {9.275 * kIn, 15 * kIn},
    {11.69 * kIn, 18 * kIn}, {236, 322},               {8.275 * kIn, 11 * kIn}, {210, 297},
    {9.275 * kIn, 12 * kIn}, {227, 356},               {305, 487},              {8.5 * kIn, 12.69 * kIn},
    {210, 330},             {148, 210},                {182, 257},              {322, 445},
    {174, 235},             {201, 276},                {420, 594},              {297, 420},
    {322, 445},             {200, 148},                {105, 148},              {0, 0},
    {0, 0},                 {0, 0},                    {0, 0},                  {11 * kIn, 8.5 * kIn},
    {420, 297},             {297, 210},                {210, 148},              {364, 257},
    {257, 182},             {148, 100},                {148, 200},              {148, 105},
    {0, 0},                 {0, 0},                    {0, 0},                  {0, 0},
    {128, 182},             {182, 128},                {12 * kIn, 11 * kIn}};

// Equality with a relative tolerance of 1e-12, never below an absolute 1e-12, so that sizes
// computed as inches times 25.4 still match after rounding.
bool SameSize(double a, double b) {
  double tolerance = std::max(1e-12, 1e-12 * std::max(std::fabs(a), std::fabs(b)));
  return std::fabs(a - b) <= tolerance;
}

// Returns the first code whose size matches in either orientation, or -1. A size listed more than
// once therefore maps to its lowest code, and a 0 x 0 page matches code 0.
int PaperSizeCode(double width, double height) {
  for (int i = 0; i <= 90; ++i) {
    const TPaper& p = kPaperSizes[i];
    if ((SameSize(width, p.Width) && SameSize(height, p.Height)) ||
        (SameSize(width, p.Height) && SameSize(height, p.Width)))
      return i;
  }
  // No known size: WritePageSetup then leaves out the paperSize attribute.
  return -1;
}

// --- text ---

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// True when the seven characters from i are "_x", four hex digits and "_", the form a reader
// decodes as an escape. The first test keeps all seven indices inside the text.
bool IsEscapeLiteral(std::string_view text, size_t i) {
  return i + 6 < text.size() && text[i] == '_' && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) &&
         IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_';
}

// Length of the UTF-8 sequence at i, or 0 when the bytes there are no valid sequence.
size_t Utf8Length(std::string_view s, size_t i) {
  // Lead bytes 0xC0, 0xC1 and 0xF5 and above, and any lone continuation byte, fall to the final
  // else and give 0. Example: E2 82 AC gives n = 3 and cp 0x20AC, which passes every later check.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
  else return 0;
  // A sequence cut off by the end of the text counts as invalid.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Rejects overlong forms (three bytes below U+0800, four below U+10000), code points past
  // U+10FFFF and UTF-16 surrogates. The two-byte overlongs were already excluded by the lead-byte
  // range.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// Text that needs neither escaping nor repair: printable ASCII but the characters XML escapes,
// and no literal _xHHHH_.
bool PlainText(std::string_view text) {
  // A byte that fails here sends the caller to the slower path that copies, encodes and escapes;
  // text that passes is appended byte for byte. Quote and apostrophe are excluded so that the fast
  // path also holds inside attributes.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '%' ||
        IsEscapeLiteral(text, i))
      return false;
  }
  return true;
}

// False when invalid UTF-8, U+FFFE or U+FFFF had to be replaced.
bool AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  // The fast path avoids a copy for plain text. Otherwise ValidXMLText works on a copy, since the
  // input is only a view, and the copy is appended whatever it reports.
  if (PlainText(text)) {
    out.append(text);
    return true;
  }
  std::string escaped(text);
  bool valid = ValidXMLText(escaped, true, attribute);
  out += escaped;
  return valid;
}

// --- the coroutine of one part ---

}  // namespace

// The text buffer of one run of a part. A part coroutine appends to Text and yields when Full;
// TPartSource hands Text to libzip and clears it. Messages collect notes for the workbook from
// this run. TextIndex numbers the text cells, so a sheet's cells and the shared-strings part must
// visit them in the same order.
class TXlsxPartOut {
 public:
  std::string Text;
  std::vector<std::string> Messages;
  int64_t TextIndex = 0;  // shared-string number of the next text cell

  // The coroutines check this after each step that may add much text and yield only there, so a
  // chunk may exceed kChunkSize by the last piece appended.
  bool Full() const { return Text.size() >= kChunkSize; }
  TXlsxPartOut& operator<<(std::string_view s) {
    Text.append(s);
    return *this;
  }
  TXlsxPartOut& operator<<(char c) {
    Text += c;
    return *this;
  }
  // to_chars writes no terminator and uses no locale separators; 24 bytes hold any int64_t in
  // decimal.
  TXlsxPartOut& operator<<(int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    Text.append(buf, r.ptr);
    return *this;
  }
  TXlsxPartOut& operator<<(int v) { return *this << static_cast<int64_t>(v); }
  TXlsxPartOut& operator<<(uint32_t v) { return *this << static_cast<int64_t>(v); }
  TXlsxPartOut& operator<<(size_t v) { return *this << static_cast<int64_t>(v); }
  // Text escaped (invalid UTF-8 repaired); in an attribute also LF and CR as references.
  void Xml(std::string_view text) { AppendEscaped(Text, text, false); }
  // In an attribute ValidXMLText also turns LF and CR into references. Unlike XString, this drops
  // the validity result.
  void Attr(std::string_view text) { AppendEscaped(Text, text, true); }
  // An ST_Xstring: control characters first encoded as _xHHHH_ (in an attribute TAB too,
  // which attribute normalisation would turn into a blank), then escaped. In element text a CR
  // is the reference &#13;, which every XML parser keeps as CR: a raw CR would read as LF, and
  // _x000D_ is decoded by shared-string readers only, so a comment would show it literally.
  bool XString(std::string_view text, bool attribute = false) {
    // The same fast path as AppendEscaped: plain text needs neither the _xHHHH_ encoding nor
    // escaping.
    if (PlainText(text)) {
      Text.append(text);
      return true;
    }
    // Only the text this call appends is searched and rewritten; what the buffer held before stays
    // untouched.
    const size_t start = Text.size();
    const bool valid = AppendEscaped(Text, XlsxEncodeXString(text, attribute), attribute);
    // XlsxEncodeXString leaves CR as it is in element text, so a CR can reach this point and is
    // replaced by its character reference here. Example: "a\rb" ends up as "a&#13;b".
    if (!attribute && Text.find('\r', start) != std::string::npos) {
      std::string tail = Text.substr(start);
      Text.resize(start);
      for (char c : tail) {
        if (c == '\r') Text += "&#13;";
        else Text += c;
      }
    }
    return valid;
  }
  // Writes an A1 reference: the column in bijective base 26, then the row plus one. Example: col
  // 27 gives c = 28; (28-1)%26 = 1 is 'B' and c becomes 1; (1-1)%26 = 0 is 'A'. Read backwards
  // that is "AB", so row 0, col 27 is "AB1".
  void CellRef(uint32_t row, uint32_t col) {
    char buf[16];
    char* p = buf + sizeof buf;
    uint32_t c = col + 1;
    // The letters are found last first, and the loop after this one writes them in reverse.
    char letters[4];
    int n = 0;
    while (c > 0) {
      letters[n++] = static_cast<char>('A' + (c - 1) % 26);
      c = (c - 1) / 26;
    }
    while (n > 0) Text += letters[--n];
    // The row is widened before adding one, so row 4294967295 cannot wrap to 0.
    auto r = std::to_chars(buf, p, static_cast<uint64_t>(row) + 1);
    Text.append(buf, r.ptr);
  }
  // The shortest decimal that reads back as the same double, which WriteNumber relies on. It may
  // be in exponent form, such as 1e+20.
  void Number(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    Text.append(buf, r.ptr);
  }
  // printf's %g (six significant digits) and %.2f, never the locale's.
  void General(double v) {
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    Text.append(buf, r.ptr);
  }
  // 340 bytes hold any finite double in fixed notation with two decimals, up to about 1.8e308.
  void Fixed2(double v) {
    char buf[340];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    Text.append(buf, r.ptr);
  }
};

// A move-only handle to one part's coroutine. The coroutine starts suspended, so nothing is
// written before the first Resume. It also stops before finishing, so done() can still be asked
// and the destructor can destroy the frame. The value given to co_yield is ignored: a yield only
// means "the buffer holds a chunk".
class TXlsxPartTask {
 public:
  struct promise_type {
    std::exception_ptr Error;
    TXlsxPartTask get_return_object() {
      return TXlsxPartTask(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(bool) noexcept { return {}; }
    void return_void() noexcept {}
    // An exception in the part body is stored here instead of escaping resume(); Resume rethrows
    // it into its caller.
    void unhandled_exception() noexcept { Error = std::current_exception(); }
  };

  explicit TXlsxPartTask(std::coroutine_handle<promise_type> handle) : FHandle(handle) {}
  TXlsxPartTask(TXlsxPartTask&& other) noexcept : FHandle(std::exchange(other.FHandle, {})) {}
  // Destroys the frame this task held before taking over the other's. The other task is left
  // empty, so its destructor does nothing.
  TXlsxPartTask& operator=(TXlsxPartTask&& other) noexcept {
    if (this != &other) {
      if (FHandle) FHandle.destroy();
      FHandle = std::exchange(other.FHandle, {});
    }
    return *this;
  }
  ~TXlsxPartTask() {
    if (FHandle) FHandle.destroy();
  }

  // Runs the part to its next chunk; false once it is complete. Between chunks a run's
  // window stays responsive and its Stop ends the writing.
  bool Resume() {
    // Called before every step, dry runs included, so a long part never blocks the window between
    // chunks.
    KeepResponsive();
    FHandle.resume();
    // Rethrows what the part body threw. Inside a libzip callback, TPartSource's wrapper then
    // catches it again.
    if (FHandle.promise().Error) std::rethrow_exception(FHandle.promise().Error);
    return !FHandle.done();
  }

 private:
  std::coroutine_handle<promise_type> FHandle;
};

// The sheet part as a stream, so that the per-cell operations of the writer base write into it.
class TPartTextStream : public TStream {
 public:
  // Write appends to the part's buffer, so each per-cell call of the writer base lands in the
  // sheet text at the current point. Reading gives nothing, and Seek only reports the buffer's
  // length.
  explicit TPartTextStream(TXlsxPartOut& out) : Out(out) {}
  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void* buffer, size_t count) override {
    Out.Text.append(static_cast<const char*>(buffer), count);
    return count;
  }
  int64_t Seek(int64_t, int) override { return static_cast<int64_t>(Out.Text.size()); }
  TXlsxPartOut& Out;
};

// --- libzip glue ---

namespace {

using TPartFactory = std::function<TXlsxPartTask(TXlsxPartOut&)>;

// One archive entry: libzip reads it through Callback; the part is generated on demand.
class TPartSource {
 public:
  // A part whose size is known (>= 0) skips the dry run that measures it.
  explicit TPartSource(TPartFactory make, int64_t size = -1) : FMake(std::move(make)), FSize(size) {
    // A size of -1 leaves FSize unknown until libzip asks for the entry's stat.
    zip_error_init(&FError);
  }
  ~TPartSource() { zip_error_fini(&FError); }

  // The function libzip calls for every command on this entry. No C++ exception may cross into
  // libzip: the first one is kept in Failure for TXlsxPackageWriter::Close to rethrow, and libzip
  // is told of an internal error.
  static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<TPartSource*>(userdata);
    try {
      return self->Handle(data, len, cmd);
    } catch (...) {
      if (!self->Failure) self->Failure = std::current_exception();
      zip_error_set(&self->FError, ZIP_ER_INTERNAL, 0);
      return -1;
    }
  }

  // Set by Callback; only the first exception is kept and later ones are dropped.
  std::exception_ptr Failure;
  // Set only when a run started by OPEN reaches its end in READ. The dry run of CountSize never
  // sets it, so a part's messages are not reported twice.
  std::vector<std::string> Messages;  // of the last complete run

 private:
  // libzip drives the entry through STAT (its size), OPEN, READ until 0 bytes, CLOSE and FREE.
  // STAT reports the size so that libzip can write the entry without a ZIP64 header.
  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &FError);
        if (st == nullptr) return -1;
        // The dry run happens at most once per entry, the first time the size is asked for.
        if (FSize < 0) FSize = CountSize();
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(FSize);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_OPEN:
        // Each open starts a fresh run of the part from an empty buffer; the task is made here,
        // and READ resumes it for the first time.
        FOut = TXlsxPartOut();
        FTask.emplace(FMake(FOut));
        FPos = 0;
        FRunning = true;
        return 0;
      case ZIP_SOURCE_READ: {
        auto* dest = static_cast<char*>(data);
        zip_uint64_t done = 0;
        while (done < len) {
          // Once the buffer is used up, it is cleared and the part runs to its next chunk. When
          // the task is done, the loop still copies the last text it left before stopping.
          if (FPos == FOut.Text.size()) {
            FOut.Text.clear();
            FPos = 0;
            // With the part finished and all its text handed over, fewer than len bytes are
            // returned; a return of 0 tells libzip the entry has ended.
            if (!FRunning) break;
            FRunning = FTask->Resume();
            if (!FRunning) Messages = FOut.Messages;
            continue;
          }
          // Copies as much as both the request and the unread text allow; FPos marks where the
          // next READ continues.
          size_t n = static_cast<size_t>(std::min<zip_uint64_t>(len - done, FOut.Text.size() - FPos));
          std::memcpy(dest + done, FOut.Text.data() + FPos, n);
          FPos += n;
          done += n;
        }
        return static_cast<zip_int64_t>(done);
      }
      case ZIP_SOURCE_CLOSE:
        // The task is destroyed before the buffer it writes into is replaced.
        FTask.reset();
        FOut = TXlsxPartOut();
        return 0;
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&FError, data, len);
      case ZIP_SOURCE_FREE: return 0;
      // Any command not listed, such as seeking, is refused, so libzip can only read the entry
      // front to back.
      default: zip_error_set(&FError, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  // A dry run of the part: its size in bytes, without keeping the text.
  int64_t CountSize() {
    // Runs the part to its end with a buffer of its own, so the real run opened later starts anew;
    // the text is dropped chunk by chunk. The part is therefore generated twice and must produce
    // the same bytes both times, or the stated size will not match.
    TXlsxPartOut out;
    TXlsxPartTask task = FMake(out);
    int64_t size = 0;
    bool more = true;
    while (more) {
      more = task.Resume();
      size += static_cast<int64_t>(out.Text.size());
      out.Text.clear();
    }
    return size;
  }

  // Makes a new coroutine for each run: the dry run and every OPEN.
  TPartFactory FMake;
  zip_error_t FError;
  int64_t FSize;
  TXlsxPartOut FOut;
  std::optional<TXlsxPartTask> FTask;
  // Bytes of FOut.Text already copied to libzip.
  size_t FPos = 0;
  // False once the task has returned, so READ stops resuming it.
  bool FRunning = false;
};

// The archive itself, written through libzip into the caller's stream.
class TStreamTarget {
 public:
  // The archive's write target. libzip writes and seeks through it, and every offset libzip uses
  // counts from FBase, the stream position at which writing began.
  explicit TStreamTarget(TStream& stream) : FStream(stream) { zip_error_init(&FError); }
  ~TStreamTarget() { zip_error_fini(&FError); }

  // Like TPartSource::Callback, it keeps the first exception for Close and reports a write error
  // to libzip instead.
  static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* self = static_cast<TStreamTarget*>(userdata);
    try {
      return self->Handle(data, len, cmd);
    } catch (...) {
      if (!self->Failure) self->Failure = std::current_exception();
      zip_error_set(&self->FError, ZIP_ER_WRITE, EIO);
      return -1;
    }
  }

  std::exception_ptr Failure;

 private:
  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
      // Failing STAT with ENOENT tells libzip that no archive exists yet, so with ZIP_CREATE it
      // starts an empty one.
      case ZIP_SOURCE_STAT:  // a new archive: there is nothing to read yet
        zip_error_set(&FError, ZIP_ER_READ, ENOENT);
        return -1;
      // Remembers where the archive begins in the caller's stream, so the archive can follow data
      // already in it.
      case ZIP_SOURCE_BEGIN_WRITE: FBase = FStream.Position(); return 0;
      case ZIP_SOURCE_WRITE: FStream.WriteBuffer(data, static_cast<size_t>(len)); return static_cast<zip_int64_t>(len);
      case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &FError);
        if (args == nullptr) return -1;
        int64_t target = args->offset;
        // SEEK_SET offsets count from the archive's start, so FBase is added. SEEK_CUR counts from
        // the current position, and any other whence from the end of the stream.
        if (args->whence == SEEK_SET) target += FBase;
        else if (args->whence == SEEK_CUR) target += FStream.Position();
        else target += FStream.Size();
        FStream.Seek(target, soBeginning);
        return 0;
      }
      // The position libzip sees is relative to the archive's start.
      case ZIP_SOURCE_TELL_WRITE: return FStream.Position() - FBase;
      case ZIP_SOURCE_COMMIT_WRITE:
      // Bytes go straight to the stream, so committing, rolling back, removing and freeing have
      // nothing to do.
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&FError, data, len);
      default: zip_error_set(&FError, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
  }

  TStream& FStream;
  zip_error_t FError;
  int64_t FBase = 0;
};

// The entry time of every part: 1980-01-01 00:00 as the local clock reads it, so that the
// DOS time libzip stores is the same on every machine and a workbook always gives the same bytes.
time_t FixedEntryTime() {
  // mktime reads tm as local time. tm_isdst = -1 lets it decide whether daylight saving applies,
  // so the result is that day's local midnight.
  std::tm tm{};
  tm.tm_year = 80;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

// Owns the libzip archive written into a TStream. Add registers each part with its factory, but
// libzip calls the part sources only during Close. Every factory, and all writer state it reads,
// must therefore still be valid then. Entries are stored in the order they were added.
class TXlsxPackageWriter {
 public:
  explicit TXlsxPackageWriter(TStream& stream) : FTarget(stream) {
    zip_error_t error;
    zip_error_init(&error);
    // The function source wraps FTarget. zip_open_from_source takes it over on success; on failure
    // it is freed here.
    zip_source_t* source = zip_source_function_create(&TStreamTarget::Callback, &FTarget, &error);
    if (source != nullptr) {
      FArchive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
      if (FArchive == nullptr) zip_source_free(source);
    }
    // The message is taken before zip_error_fini releases the error.
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (FArchive == nullptr) throw ETarrowindWriter("Cannot create the ZIP archive: " + message);
  }
  ~TXlsxPackageWriter() {
    // An archive that Close did not complete is discarded: zip_discard frees it without writing
    // the pending entries.
    if (FArchive != nullptr) zip_discard(FArchive);
  }

  // Each TPartSource lives in its own heap allocation, so the pointer libzip holds as userdata
  // stays valid when FParts grows.
  void Add(const std::string& name, TPartFactory make, int64_t size = -1) {
    FParts.push_back(std::make_unique<TPartSource>(std::move(make), size));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&TPartSource::Callback, FParts.back().get(), &error);
    zip_error_fini(&error);
    // Fail throws, with libzip's last error for the archive appended to the text.
    if (source == nullptr) Fail("Cannot add " + name);
    zip_int64_t index = zip_file_add(FArchive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // libzip takes ownership of a source only when zip_file_add succeeds, so it is freed here on
      // failure.
      zip_source_free(source);
      Fail("Cannot add " + name);
    }
    // The entry's index, used to set its compression and its fixed modification time.
    auto i = static_cast<zip_uint64_t>(index);
    // Level 4: on sheet XML it deflates about three times faster than 6 for some 6 % more bytes.
    if (zip_set_file_compression(FArchive, i, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
        zip_file_set_mtime(FArchive, i, FEntryTime, 0) != 0)
      Fail("Cannot add " + name);
  }

  // Writes the archive; the messages of the parts, in entry order.
  std::vector<std::string> Close() {
    // Every part runs inside zip_close. On failure the first stored part exception is rethrown, in
    // entry order, then the target's; libzip's own error is reported only when no callback failed.
    if (zip_close(FArchive) != 0) {
      for (const auto& part : FParts)
        if (part->Failure) std::rethrow_exception(part->Failure);
      if (FTarget.Failure) std::rethrow_exception(FTarget.Failure);
      Fail("Cannot write the ZIP archive");
    }
    // The archive is closed and freed now, so the destructor must not discard it.
    FArchive = nullptr;
    std::vector<std::string> messages;
    // The messages come from each part's last complete run, joined in entry order.
    for (const auto& part : FParts) messages.insert(messages.end(), part->Messages.begin(), part->Messages.end());
    return messages;
  }

 private:
  // Adds libzip's last error for the archive to the text and throws; callers rely on it never
  // returning after a failed libzip call.
  [[noreturn]] void Fail(const std::string& what) {
    throw ETarrowindWriter(what + ": " + zip_strerror(FArchive));
  }

  TStreamTarget FTarget;
  zip_t* FArchive = nullptr;
  std::vector<std::unique_ptr<TPartSource>> FParts;
  time_t FEntryTime = FixedEntryTime();
};

// --- shared helpers ---

std::string XlsxNumberText(double value) {
  // The shortest text that reads back as the same double, as TXlsxPartOut::Number writes it.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Encodes control characters as _xHHHH_ and protects text that would otherwise read as such an
// escape. Example: "a\x01_x0041_" becomes "a_x0001__x005F_x0041_": the control byte is encoded,
// and the literal's underscore becomes _x005F_, with "x0041_" following unchanged.
std::string XlsxEncodeXString(std::string_view text, bool attribute) {
  auto encoded = [attribute](unsigned char c) {
    // LF is kept in both cases, TAB and CR in element text only; every other byte below 0x20, and
    // DEL, is encoded.
    return (c < 0x20 && c != '\n' && ((c != '\t' && c != '\r') || attribute)) || c == 0x7F;
  };
  // "_x0041" before a character that is encoded reads as an escape too: the encoding's "_"
  // closes it.
  auto literal = [&](size_t i) {
    return IsEscapeLiteral(text, i) ||
           (i + 6 < text.size() && text[i] == '_' && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) &&
            IsHex(text[i + 4]) && IsHex(text[i + 5]) && encoded(static_cast<unsigned char>(text[i + 6])));
  };
  std::string out;
  out.reserve(text.size() + 8);
  // Works byte by byte. Bytes of 0x80 and above, the UTF-8 of other characters, are copied as they
  // are.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (encoded(c)) {
      char buf[8];
      // The byte as uppercase hex, such as _x001F_; buf holds the seven characters and the
      // terminator.
      std::snprintf(buf, sizeof buf, "_x%04X_", c);
      out += buf;
    } else if (literal(i)) {
      // Only the underscore is replaced; the following iterations copy the rest of the would-be
      // escape.
      out += "_x005F_";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Cuts text to at most maxUnits UTF-16 code units and returns true if it had to cut. A four-byte
// sequence counts two units (a surrogate pair) and every other character one. An invalid byte
// counts as a one-byte character of one unit, so a cut never splits a valid sequence. Example:
// maxUnits 3 and "ab" plus a four-byte character: units reach 2, then 2 + 2 > 3, so the text
// becomes "ab".
bool XlsxCutText(std::string& text, size_t maxUnits) {
  size_t units = 0, i = 0;
  while (i < text.size()) {
    size_t n = Utf8Length(text, i);
    size_t u = n == 4 ? 2 : 1;
    if (n == 0) n = 1;
    if (units + u > maxUnits) {
      text.resize(i);
      return true;
    }
    units += u;
    i += n;
  }
  return false;
}

namespace {

// The unreserved and reserved characters of RFC 3986. "%" is left out of the list because callers
// handle it separately.
bool IsUriChar(unsigned char c) {
  // strchr finds the terminating NUL too: NUL is no URI character.
  return std::isalnum(c) || (c != 0 && std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr);
}

// A scheme is a letter followed by letters, digits, "+", "-" or "." up to the first ":". At least
// two characters are required, so a drive letter such as "C:" is no scheme.
bool HasScheme(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Characters a URI does not allow, percent-encoded; a "%" that starts no escape as well.
std::string PercentEncode(std::string_view s) {
  // Example: "a b%41%z" gives "a%20b%41%25z": the blank is encoded, "%41" stays as an escape, and
  // the "%" before "z" becomes "%25". A "%" with fewer than two characters after it is encoded
  // too.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool escape = c == '%' && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2]);
    if (IsUriChar(c) || escape) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Every "%" must start a two-hex-digit escape and every other byte must be a URI character. The
// empty string passes here, but XlsxLinkTarget rejects it separately.
bool IsValidUri(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
    } else if (!IsUriChar(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool XlsxLinkTarget(std::string_view target, std::string& uri) {
  bool windowsPath = target.size() >= 3 && std::isalpha(static_cast<unsigned char>(target[0])) && target[1] == ':' &&
                     (target[2] == '\\' || target[2] == '/');
  bool uncPath = target.size() >= 2 && (target[0] == '\\' || target[0] == '/') && target[1] == target[0];
  // A target containing "file:" anywhere is left to the scheme test and not converted again.
  if (target.find("file:") == std::string_view::npos && (windowsPath || uncPath || (!target.empty() && target[0] == '/'))) {
    std::string path(target);
    // Backslashes become slashes before encoding, so they are never percent-encoded.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (windowsPath) uri = "file:///" + PercentEncode(path);
    else if (uncPath) uri = "file:" + PercentEncode(path);
    else uri = "file://" + PercentEncode(path);
  } else if (HasScheme(target)) {
    uri = std::string(target);
  } else {
    uri = PercentEncode(target);  // a relative reference, such as another file beside this one
  }
  return !uri.empty() && uri.size() <= kMaxLinkLength && IsValidUri(uri);
}

// --- the writer ---

struct TsSpreadOOXMLWriter::TLinkPlan {
  // Points into the sheet's hyperlink list, which the worksheet part reads again during Close.
  const TsHyperlink* Link;
  std::string Uri;       // relationship target, empty for none
  std::string Bookmark;  // location
  // The rId number in the sheet's relationships, given only when the target became a valid URI.
  int RelId = 0;         // 0: no relationship
};

// An image of the sheet's drawing; the relationship ids are the drawing's own.
struct TsSpreadOOXMLWriter::TPicturePlan {
  // Used in the messages and for the drawing's shape id and name.
  int Number;  // the image's index in the sheet's list
  const TsImage* Image;
  // The anchor cells and the offsets and size from CalcImageExtent; Drawing reads the lengths as
  // millimetres.
  TsImageExtent Extent;
  std::string LinkUri;  // relationship target of its hyperlink, empty for none
  // rId numbers in the drawing's own relationships; 0 means no hyperlink.
  int LinkRelId = 0;
  int BlipRelId = 0;
};

// An image of a header or footer section; the relationship id is the VML drawing's own.
struct TsSpreadOOXMLWriter::THeaderImagePlan {
  // True for a footer image, false for a header image.
  bool Footer;
  int Section;  // 0 left, 1 centre, 2 right
  // The embedded object's index in the workbook, as MediaName takes it.
  int Object;   // embedded object
  // The rId number in the VML drawing's relationships; it is also the shape's z-index.
  int RelId;
};

// Everything worked out for one sheet before any part is written, so that parts which refer to one
// another (sheet, relationships, drawings, comments) agree on numbers and ids.
struct TsSpreadOOXMLWriter::TSheetPlan {
  TsWorksheet* Sheet = nullptr;
  bool Hidden = false;
  // The cell range that both the worksheet part and the shared-strings part walk.
  uint32_t Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;  // clamped dimensions
  uint32_t LastCol = 0;                            // of the column records
  // Pointers into the sheet's comment list, kept only for notes within the row and column limits.
  std::vector<const TsComment*> Notes;
  std::vector<TLinkPlan> Links;
  std::vector<TPicturePlan> Pictures;          // drawing%d.xml
  std::vector<THeaderImagePlan> HeaderImages;  // the header/footer VML drawing
  // Given to the workbook after the package is closed, following the parts' own messages.
  std::vector<std::string> Messages;
  int VmlNumber = 0;          // vmlDrawing%d of the notes
  uint32_t FirstIdBlock = 0;  // shape-id blocks of the notes
  uint32_t IdBlockCount = 0;
  int HeaderVmlNumber = 0;     // vmlDrawing%d of the header/footer images
  uint32_t HeaderIdBlock = 0;  // their shape-id block
  int DrawingRelId = 0;        // of drawing%d.xml in the sheet's relationships
  int HeaderDrawingRelId = 0;  // of the header/footer VML drawing
  // TextIndex starts here when the sheet part runs, so the v values of its text cells are the
  // numbers of the items the shared-strings part writes for them.
  int64_t FirstTextIndex = 0;  // shared-string number of the sheet's first text cell
  // A sheet needs a relationships part for notes, drawings and any hyperlink with an external
  // target; a link to a location alone needs none.
  bool NeedsRels() const {
    return !Notes.empty() || !Pictures.empty() || !HeaderImages.empty() ||
           std::any_of(Links.begin(), Links.end(), [](auto& l) { return l.RelId > 0; });
  }
};

// The limits the writer base checks the workbook against before writing, taken from the class's
// own row, column, sheet-name and text constants.
TsSpreadOOXMLWriter::TsSpreadOOXMLWriter(TsWorkbook* workbook) : TsCustomSpreadWriter(workbook) {
  FLimitations.MaxRowCount = kMaxRowCount;
  FLimitations.MaxColCount = kMaxColCount;
  FLimitations.MaxSheetNameLength = kMaxSheetNameLength;
  FLimitations.MaxCharsInTextCell = kMaxCharsInTextCell;
}

TsSpreadOOXMLWriter::~TsSpreadOOXMLWriter() = default;

// Fills the number-format list so that each position equals its numFmtId. The built-ins come
// first, padded with empty strings up to kFirstCustomNumFmtId; custom formats then take the ids
// from there on, as StyleSheet writes them.
void TsSpreadOOXMLWriter::AddBuiltinNumFormats() {
  std::vector<std::string> builtins;
  AddBuiltinExcelNumFormats(builtins, FWorkbook->FormatSettings, kFirstCustomNumFmtId - 1);
  builtins.resize(kFirstCustomNumFmtId);
  FNumFormatList.Clear();
  for (std::string& text : builtins) FNumFormatList.Add(std::move(text));
}

// Keeps the file name so that WriteToStream can tell an .xlsm target, then lets the base open the
// file and write the stream.
void TsSpreadOOXMLWriter::WriteToFile(const std::string& fileName, bool overwrite, TsStreamParams params) {
  FFileName = fileName;
  TsCustomSpreadWriter::WriteToFile(fileName, overwrite, params);
}

namespace {

bool InLimits(uint32_t row, uint32_t col) {
  return row < TsSpreadOOXMLWriter::kMaxRowCount && col < TsSpreadOOXMLWriter::kMaxColCount;
}

// Prefixes the opaque alpha "FF" to the colour's hex text without its first character, which gives
// the ARGB form used by the rgb attributes.
std::string EightDigitColor(TsColor color) {
  return "FF" + ColorToHexText(color, false).substr(1);
}

// Lowers the text byte by byte.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The suffix must be given in lower case, since only s is lowered.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && LowerAscii(s.substr(s.size() - suffix.size())) == suffix;
}

}  // namespace

// The numFmtId of a format, looked up in the table Prepare builds; an index outside the table
// gives 0, General.
int TsSpreadOOXMLWriter::NumFmtIdOf(const TsCellFormat& format) const {
  if (format.NumberFormatIndex < 0 || format.NumberFormatIndex >= static_cast<int>(FNumFmtIdOfFormat.size())) return 0;
  return FNumFmtIdOfFormat[static_cast<size_t>(format.NumberFormatIndex)];
}

// Returns 0 for a format without a background. Otherwise it returns the first listed fill with the
// same style and colours, or -1 when none is listed yet. Slots 0 and 1 hold nullptr, so real fills
// are found at 2 and above.
int TsSpreadOOXMLWriter::FindFillIndex(const TsCellFormat* format) const {
  if (format == nullptr || (format->UsedFormattingFields & uffBackground) == 0) return 0;
  for (size_t i = 1; i < FFillFormats.size(); ++i) {
    const TsCellFormat* f = FFillFormats[i];
    if (f != nullptr && (f->UsedFormattingFields & uffBackground) != 0 &&
        f->Background.Style == format->Background.Style && f->Background.FgColor == format->Background.FgColor &&
        f->Background.BgColor == format->Background.BgColor)
      return static_cast<int>(i);
  }
  return -1;
}

// Returns 0 for a format without borders. Otherwise it returns the first listed format whose
// borders SameCellBorders finds equal, or -1.
int TsSpreadOOXMLWriter::FindBorderIndex(const TsCellFormat* format) const {
  if (format == nullptr || (format->UsedFormattingFields & uffBorder) == 0) return 0;
  for (size_t i = 0; i < FBorderFormats.size(); ++i)
    if (SameCellBorders(FBorderFormats[i], format)) return static_cast<int>(i);
  return -1;
}

// Slots 0 and 1 stand for the two fills StyleSheet always writes first ("none" and "gray125").
// Each format whose background is not yet listed is appended, so equal backgrounds share one fill,
// and a fill's id is its index here.
void TsSpreadOOXMLWriter::ListFills() {
  FFillFormats.assign(2, nullptr);
  for (int i = 0; i < FWorkbook->GetNumCellFormats(); ++i) {
    const TsCellFormat* format = FWorkbook->GetPointerToCellFormat(i);
    if (FindFillIndex(format) == -1) FFillFormats.push_back(format);
  }
}

// Slot 0 stands for the empty border StyleSheet writes first; each distinct border set follows
// once.
void TsSpreadOOXMLWriter::ListBorders() {
  FBorderFormats.assign(1, nullptr);
  for (int i = 0; i < FWorkbook->GetNumCellFormats(); ++i) {
    const TsCellFormat* format = FWorkbook->GetPointerToCellFormat(i);
    if (FindBorderIndex(format) == -1) FBorderFormats.push_back(format);
  }
}

// Plans go through this wrapper, so every link target is converted in one place.
bool TsSpreadOOXMLWriter::LinkUri(std::string_view target, std::string& uri) const {
  return XlsxLinkTarget(target, uri);
}

// Plans one sheet: its clamped dimensions, the notes, images and hyperlinks the format can hold,
// and the rId numbers of its relationships part, which the later parts read back.
void TsSpreadOOXMLWriter::PlanSheet(size_t index) {
  TSheetPlan& plan = FSheets[index];
  TsWorksheet* sheet = plan.Sheet;
  GetSheetDimensions(sheet, plan.Row1, plan.Row2, plan.Col1, plan.Col2);
  // Column records are written for columns 0 to LastCol, one each.
  plan.LastCol = plan.Col2;

  for (const TsComment& note : sheet->Comments.Items())
    if (InLimits(note.Row, note.Col)) plan.Notes.push_back(&note);

  // Relationship ids: the notes' drawing and comments first, then the image drawing, the
  // header/footer drawing and the hyperlinks.
  PlanPictures(plan);
  PlanHeaderImages(plan);
  // Notes take rId1 (their VML drawing) and rId2 (the comments part), as SheetRels writes them.
  // Example: notes, images and two valid links give the drawing rId3 and the links rId4 and rId5.
  int nextId = plan.Notes.empty() ? 1 : 3;
  if (!plan.Pictures.empty()) plan.DrawingRelId = nextId++;
  if (!plan.HeaderImages.empty()) plan.HeaderDrawingRelId = nextId++;
  for (const TsHyperlink& link : sheet->Hyperlinks.Items()) {
    if (!InLimits(link.Row, link.Col)) continue;
    // Starts with no URI and no relationship; a location-only link keeps RelId 0.
    TLinkPlan lp{&link, {}, {}, 0};
    std::string target;
    SplitHyperlink(link.Target, target, lp.Bookmark);
    if (!target.empty()) {
      // An invalid target is dropped with a message, but a location given with it still makes a
      // link of its own.
      if (LinkUri(target, lp.Uri)) {
        lp.RelId = nextId++;
      } else {
        lp.Uri.clear();
        plan.Messages.push_back("The hyperlink of cell " + GetCellString(link.Row, link.Col) +
                                " is no valid URI and has been left out.");
      }
    }
    // A link with neither a valid target nor a location is not written at all.
    if (lp.RelId > 0 || !lp.Bookmark.empty()) plan.Links.push_back(std::move(lp));
  }
}

// An image needs an existing embedded object with a known file extension, since the extension
// names its media part and its content type.
bool TsSpreadOOXMLWriter::KnownImage(int object) const {
  const TsEmbeddedObj* found = FWorkbook->GetEmbeddedObj(object);
  return found != nullptr && !GetImageTypeExt(found->ImageType).empty();
}

// Every image of the sheet is drawn or named in a message: one whose embedded object is missing
// or whose cell lies beyond the format's limits is left out, and so is a hyperlink that is no URI.
void TsSpreadOOXMLWriter::PlanPictures(TSheetPlan& plan) {
  // Relationship ids count within the drawing's own relationships, in image order, with a link's
  // id before its image's. Example: image 1 with a link takes rId1 and rId2; image 2 without one
  // takes rId3.
  TsWorksheet* sheet = plan.Sheet;
  auto message = [&](int i, const std::string& what) {
    plan.Messages.push_back("Image " + std::to_string(i + 1) + " of worksheet \"" + sheet->GetName() + "\" " + what);
  };
  int relId = 1;
  for (int i = 0; i < sheet->GetImageCount(); ++i) {
    const TsImage& image = sheet->GetImage(i);
    // The fields follow TPicturePlan's order: number, image, extent, link URI and both ids.
    TPicturePlan picture{i, &image, {}, {}, 0, 0};
    if (!InLimits(image.Row, image.Col)) {
      message(i, "lies beyond the last row or column and has been left out.");
      continue;
    }
    // A failing CalcImageExtent also drops the image, with the same message.
    if (!KnownImage(image.Index) || !sheet->CalcImageExtent(i, picture.Extent)) {
      message(i, "refers to no embedded image of a known type and has been left out.");
      continue;
    }
    // The target is written as a cell's is. Readers resolve a drawing's external target
    // against the workbook's folder, as they do a sheet's (LibreOffice and openpyxl alike), so
    // "other.xlsx" names the file beside the workbook, and a "../" put before it would name one
    // in the folder above.
    std::string target, bookmark;
    SplitHyperlink(image.HyperlinkTarget, target, bookmark);
    if (!target.empty() && !LinkUri(target, picture.LinkUri)) {
      picture.LinkUri.clear();
      message(i, "has a hyperlink that is no valid URI; the link has been left out.");
    } else if (!bookmark.empty()) {
      // A place in this or the linked workbook: the drawing has no location of its own.
      picture.LinkUri += "#" + bookmark;
    }
    // A location-only link gives a URI of just "#" and the location, which still needs a
    // relationship.
    if (!picture.LinkUri.empty()) picture.LinkRelId = relId++;
    picture.BlipRelId = relId++;
    plan.Pictures.push_back(std::move(picture));
  }
}

// One image per section, placed by an image code: when more than one of the three header
// (footer) texts places one in the section, or none does, the section's image gets a message
// instead of a shape, and no relationship either, so that the ids of the others still agree.
void TsSpreadOOXMLWriter::PlanHeaderImages(TSheetPlan& plan) {
  // The two strings hold one tag per section (left, centre, right), one string for the header and
  // one for the footer. Only images that are written get ids, in the order header left to right,
  // then footer, so that VmlHeaderImages and VmlHeaderImageRels agree.
  const TsPageLayout& layout = *plan.Sheet->PageLayout;
  std::string tags[2];
  layout.GetImageSections(tags[0], tags[1]);
  int relId = 1;
  for (int footer = 0; footer < 2; ++footer) {
    const char* name = footer ? "Footer" : "Header";
    for (int section = 0; section < 3; ++section) {
      int object = footer ? layout.FooterImages[section].Index : layout.HeaderImages[section].Index;
      // A negative index means the section has no image.
      if (object < 0) continue;
      char tag = tags[footer][static_cast<size_t>(section)];
      if (tag == 'x') {
        plan.Messages.push_back(std::string("Only one image per ") + name + " section allowed.");
      } else if (tag == ' ') {
        plan.Messages.push_back(std::string("Incorrect position of %G code in ") + name);
      } else if (!KnownImage(object)) {
        plan.Messages.push_back(std::string("A ") + (footer ? "footer" : "header") + " image of worksheet \"" +
                                plan.Sheet->GetName() +
                                "\" refers to no embedded image of a known type and has been left out.");
      } else {
        plan.HeaderImages.push_back({footer != 0, section, object, relId++});
      }
    }
  }
}

// Works out everything the parts need before any of them runs: number-format ids, the fill and
// border lists, each sheet's plan, VML numbers and shape-id blocks, the active sheet and, outside
// virtual mode, the number of shared strings.
void TsSpreadOOXMLWriter::Prepare() {
  // A writer made without Init has an empty list, and the built-ins must hold their ids before the
  // file's formats are added.
  if (FNumFormatList.Count() < kFirstCustomNumFmtId) AddBuiltinNumFormats();  // made without Init()
  ListAllNumFormats();
  FNumFmtIdOfFormat.assign(static_cast<size_t>(FWorkbook->GetNumberFormatCount()), 0);
  for (int i = 0; i < FWorkbook->GetNumberFormatCount(); ++i)
    if (const TsNumFormatParams* params = FWorkbook->GetNumberFormat(i))
      FNumFmtIdOfFormat[static_cast<size_t>(i)] = std::max(0, FindNumFormatInList(params->GetNumFormatStr()));
  ListFills();
  ListBorders();
  FSheets.clear();
  FSheets.resize(FWorkbook->Worksheets.size());
  // VML drawings are numbered across the workbook, a sheet's notes drawing before its
  // header/footer drawing.
  int nextVml = 1;
  uint32_t nextBlock = 1;
  for (size_t i = 0; i < FSheets.size(); ++i) {
    FSheets[i].Sheet = FWorkbook->Worksheets[i].get();
    FSheets[i].Hidden = (FSheets[i].Sheet->Options & soHidden) != 0;
    PlanSheet(i);
    if (!FSheets[i].Notes.empty()) {
      FSheets[i].VmlNumber = nextVml++;
      // A sheet's notes take the shape-id blocks from its own number on (block n holds the
      // ids n*1024+1 to n*1024+1023); a sheet with more notes than one block takes more.
      FSheets[i].FirstIdBlock = std::max<uint32_t>(nextBlock, static_cast<uint32_t>(i) + 1);
      // Example: 1500 notes give (1500 + 1022) / 1023 = 2 blocks. If sheet 0 takes blocks 1 and 2,
      // sheet 1 starts at max(3, 2) = 3.
      FSheets[i].IdBlockCount = static_cast<uint32_t>((FSheets[i].Notes.size() + 1022) / 1023);
      nextBlock = FSheets[i].FirstIdBlock + FSheets[i].IdBlockCount;
    }
    // The header/footer drawing comes after the sheet's notes, with a block of its own.
    if (!FSheets[i].HeaderImages.empty()) {
      FSheets[i].HeaderVmlNumber = nextVml++;
      // Example: a header image of sheet 0 whose notes use blocks 1 and 2 takes block 3.
      FSheets[i].HeaderIdBlock = std::max<uint32_t>(nextBlock, static_cast<uint32_t>(i) + 1);
      nextBlock = FSheets[i].HeaderIdBlock + 1;
    }
  }

  // The active sheet is never a hidden one: the first visible sheet takes its place, and
  // with every sheet hidden the active one is shown.
  FActiveIndex = FWorkbook->ActiveWorksheet != nullptr ? FWorkbook->GetWorksheetIndex(FWorkbook->ActiveWorksheet) : -1;
  if (FActiveIndex >= 0 && FSheets[static_cast<size_t>(FActiveIndex)].Hidden) {
    auto visible = std::find_if(FSheets.begin(), FSheets.end(), [](const TSheetPlan& p) { return !p.Hidden; });
    if (visible != FSheets.end()) {
      FActiveIndex = static_cast<int>(visible - FSheets.begin());
    } else {
      FSheets[static_cast<size_t>(FActiveIndex)].Hidden = false;
      FWorkbook->AddErrorMsg("Every worksheet is hidden; worksheet \"" + FSheets[static_cast<size_t>(FActiveIndex)].Sheet->GetName() +
                             "\" is shown.");
    }
  } else if (FActiveIndex < 0 && !FSheets.empty() &&
             std::all_of(FSheets.begin(), FSheets.end(), [](const TSheetPlan& p) { return p.Hidden; })) {
    FSheets[0].Hidden = false;
    FWorkbook->AddErrorMsg("Every worksheet is hidden; worksheet \"" + FSheets[0].Sheet->GetName() + "\" is shown.");
  }

  // In virtual mode the count stays 0 here, and SpillVirtualSheets finds it.
  FSharedStringCount = 0;
  if (FWorkbook->Options & woVirtualMode) return;  // counted while the sheets are spilled
  for (TSheetPlan& plan : FSheets) {
    plan.FirstTextIndex = FSharedStringCount;
    // Counts exactly the cells SharedStrings writes: text cells without a formula inside the
    // plan's range, since formula text is written inline. Every cell counts on its own, so equal
    // texts are not shared.
    for (const TCell& cell : plan.Sheet->Cells.Items())
      if (cell.ValueType == cvtText && (cell.Flags & cflFormula) == 0 && cell.Row <= plan.Row2 &&
          cell.Col >= plan.Col1 && cell.Col <= plan.Col2)
        ++FSharedStringCount;
  }
}

namespace {

// The file std::tmpfile makes is removed when it is closed or the program ends.
std::FILE* NewTempFile() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throw ETarrowindWriter("Cannot create a temporary file for the worksheet data.");
  return file;
}

// A short write ends the whole writing with an exception.
void WriteAll(std::FILE* file, const std::string& text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())
    throw ETarrowindWriter("Cannot write the worksheet data to a temporary file (disk full?).");
}

}  // namespace

// Prepares the plan, writes every sheet to temporary files in virtual mode, then registers the
// parts in entry order. Nothing is generated until package.Close runs each part through libzip;
// the parts' messages, then the plans', go to the workbook.
void TsSpreadOOXMLWriter::WriteToStream(TStream& stream, TsStreamParams /*params*/) {
  if (FWorkbook->Worksheets.empty()) throw ETarrowindWriter("The workbook has no worksheet.");
  Prepare();
  // Either MacroEnabled set by the caller or a target name ending in ".xlsm", in any case, makes
  // the main part macro-enabled.
  MacroEnabled = MacroEnabled || EndsWithNoCase(FFileName.empty() ? FWorkbook->FileName : FFileName, ".xlsm");
  const bool isVirtual = (FWorkbook->Options & woVirtualMode) != 0;
  // Must come before the package is created: the sizes of the spilled parts, and the count in the
  // shared-strings head, are known only afterwards.
  if (isVirtual) SpillVirtualSheets();

  TXlsxPackageWriter package(stream);
  package.Add("[Content_Types].xml", [this](TXlsxPartOut& o) { return ContentTypes(o); });
  package.Add("_rels/.rels", [this](TXlsxPartOut& o) { return PackageRels(o); });
  package.Add("xl/_rels/workbook.xml.rels", [this](TXlsxPartOut& o) { return WorkbookRels(o); });
  package.Add("xl/workbook.xml", [this](TXlsxPartOut& o) { return WorkbookPart(o); });
  package.Add("xl/styles.xml", [this](TXlsxPartOut& o) { return StyleSheet(o); });
  // The items file has been flushed and its position is at its end, so ftell gives the byte count
  // of all the items.
  if (FSharedStringCount > 0 && isVirtual) {
    // The part's size: the items and the head and tail that SpilledPart writes around them.
    package.Add(
        "xl/sharedStrings.xml", [this](TXlsxPartOut& o) { return SpilledPart(o, -1); },
        static_cast<int64_t>(SharedStringsHead().size() + std::strlen(kSharedStringsTail)) +
            std::ftell(FVirtualItems.get()));
  } else if (FSharedStringCount > 0) {
    package.Add("xl/sharedStrings.xml", [this](TXlsxPartOut& o) { return SharedStrings(o); });
  }
  // Media entries come before the sheets in the archive.
  WriteMedia(package);
  for (size_t i = 0; i < FSheets.size(); ++i) {
    std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    // Virtual sheets pass the size found while spilling, so no dry run calls the cell event again.
    if (isVirtual)
      package.Add(
          name, [this, i](TXlsxPartOut& o) { return SpilledPart(o, static_cast<int>(i)); },
          FVirtualSheetSizes[i]);
    else
      package.Add(name, [this, i](TXlsxPartOut& o) { return Worksheet(o, i); });
  }
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (!FSheets[i].Notes.empty())
      package.Add("xl/comments" + std::to_string(i + 1) + ".xml", [this, i](TXlsxPartOut& o) { return Comments(o, i); });
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (FSheets[i].NeedsRels())
      package.Add("xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels",
                  [this, i](TXlsxPartOut& o) { return SheetRels(o, i); });
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (!FSheets[i].Pictures.empty())
      package.Add("xl/drawings/drawing" + std::to_string(i + 1) + ".xml", [this, i](TXlsxPartOut& o) { return Drawing(o, i); });
  for (size_t i = 0; i < FSheets.size(); ++i) {
    if (!FSheets[i].Notes.empty())
      package.Add("xl/drawings/vmlDrawing" + std::to_string(FSheets[i].VmlNumber) + ".vml",
                  [this, i](TXlsxPartOut& o) { return VmlNotes(o, i); });
    if (!FSheets[i].HeaderImages.empty())
      package.Add("xl/drawings/vmlDrawing" + std::to_string(FSheets[i].HeaderVmlNumber) + ".vml",
                  [this, i](TXlsxPartOut& o) { return VmlHeaderImages(o, i); });
  }
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (!FSheets[i].Pictures.empty())
      package.Add("xl/drawings/_rels/drawing" + std::to_string(i + 1) + ".xml.rels",
                  [this, i](TXlsxPartOut& o) { return DrawingRels(o, i); });
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (!FSheets[i].HeaderImages.empty())
      package.Add("xl/drawings/_rels/vmlDrawing" + std::to_string(FSheets[i].HeaderVmlNumber) + ".vml.rels",
                  [this, i](TXlsxPartOut& o) { return VmlHeaderImageRels(o, i); });
  // Close generates and writes every part; an exception from a part or from the stream leaves the
  // writer here.
  for (const std::string& message : package.Close()) FWorkbook->AddErrorMsg(message);
  for (const TSheetPlan& plan : FSheets)
    for (const std::string& message : plan.Messages) FWorkbook->AddErrorMsg(message);
  // The temporary files are released only after Close has read them.
  FVirtualSheets.clear();
  FVirtualItems.reset();
}


// The part as head, the whole content of a temporary file, tail.
TXlsxPartTask TsSpreadOOXMLWriter::SpilledPart(TXlsxPartOut& out, int sheet) {
  // Sheet -1 selects the shared-strings items, written between their head and tail; a sheet number
  // selects that sheet's file, written as it is.
  std::FILE* file = sheet < 0 ? FVirtualItems.get() : FVirtualSheets[static_cast<size_t>(sheet)].get();
  if (sheet < 0) out << SharedStringsHead();
  // Writing left the file at its end, so it is read back from the start.
  if (std::fseek(file, 0, SEEK_SET) != 0) throw ETarrowindWriter("Cannot read back a temporary file.");
  std::vector<char> buffer(kChunkSize);
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    if (n == 0) break;
    out << std::string_view(buffer.data(), n);
    // A full read fills the buffer to kChunkSize, so each such read yields.
    if (out.Full()) co_yield true;
  }
  if (std::ferror(file)) throw ETarrowindWriter("Cannot read back a temporary file.");
  if (sheet < 0) out << kSharedStringsTail;
}

// count and uniqueCount are both the number of text cells, one item each. This head's length
// enters the size computed in WriteToStream, so it must be built from the final count.
std::string TsSpreadOOXMLWriter::SharedStringsHead() const {
  return std::string(kXmlHead) + "<sst xmlns=\"" + kMainNs + "\" count=\"" + std::to_string(FSharedStringCount) +
         "\" uniqueCount=\"" + std::to_string(FSharedStringCount) + "\">";
}

// Appends the buffered items to their file and empties the buffer.
void TsSpreadOOXMLWriter::FlushVirtualItems() {
  WriteAll(FVirtualItems.get(), FVirtualItemsOut->Text);
  FVirtualItemsOut->Text.clear();
}

// Runs each sheet part once to its end, writing its text to a temporary file and keeping its size;
// meanwhile WriteLabel writes the shared-string items of its text cells. FSharedStringCount
// carries the numbering from sheet to sheet, so each sheet's FirstTextIndex is the count before
// it.
void TsSpreadOOXMLWriter::SpillVirtualSheets() {
  FVirtualItems.reset(NewTempFile());
  FVirtualItemsOut = std::make_unique<TXlsxPartOut>();
  FVirtualSheets.clear();
  FVirtualSheetSizes.clear();
  for (size_t i = 0; i < FSheets.size(); ++i) {
    FSheets[i].FirstTextIndex = FSharedStringCount;
    TTempFile file(NewTempFile());
    TXlsxPartOut out;
    TXlsxPartTask task = Worksheet(out, i);
    int64_t size = 0;
    for (bool more = true; more;) {
      more = task.Resume();
      WriteAll(file.get(), out.Text);
      size += static_cast<int64_t>(out.Text.size());
      out.Text.clear();
    }
    FSharedStringCount = out.TextIndex;
    // These messages go straight to the workbook, because the spilled part later only replays the
    // file and has none of its own.
    for (std::string& message : out.Messages) FWorkbook->AddErrorMsg(message);
    FVirtualSheets.push_back(std::move(file));
    FVirtualSheetSizes.push_back(size);
  }
  // The last items, less than a chunk, are still in the buffer.
  FlushVirtualItems();
  for (std::string& message : FVirtualItemsOut->Messages) FWorkbook->AddErrorMsg(message);
  // fflush puts everything written into the file before its size is taken and it is read back.
  if (std::fflush(FVirtualItems.get()) != 0) throw ETarrowindWriter("Cannot write the shared strings to a temporary file.");
}

// --- package parts ---

TXlsxPartTask TsSpreadOOXMLWriter::ContentTypes(TXlsxPartOut& out) {
  // The common prefix of the spreadsheet parts' content types.
  const char* ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  out << kXmlHead << "\r\n<Types xmlns=\"" << kTypesNs << "\">\r\n";
  out << "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />\r\n";
  out << "<Default Extension=\"xml\" ContentType=\"application/xml\" />\r\n";
  out << "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\" />\r\n";
  // One Default element per image extension, however many images share it.
  std::vector<std::string> extensions;
  for (const auto& object : FWorkbook->EmbeddedObjects) {
    std::string ext = GetImageTypeExt(object->ImageType);
    if (ext.empty() || std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) continue;
    extensions.push_back(ext);
    out << "<Default Extension=\"" << ext << "\" ContentType=\"image/" << ext << "\" />\r\n";
  }
  // The main part's type depends on MacroEnabled, which WriteToStream sets before Close runs this
  // part.
  out << "<Override PartName=\"/xl/workbook.xml\" ContentType=\""
      << (MacroEnabled ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml" : std::string(ct) + "sheet.main+xml")
      << "\" />\r\n";
  for (size_t i = 0; i < FSheets.size(); ++i) {
    out << "<Override PartName=\"/xl/worksheets/sheet" << i + 1 << ".xml\" ContentType=\"" << ct
        << "worksheet+xml\" />\r\n";
    if (!FSheets[i].Pictures.empty())
      out << "<Override PartName=\"/xl/drawings/drawing" << i + 1
          << ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>\r\n";
  }
  for (size_t i = 0; i < FSheets.size(); ++i)
    if (!FSheets[i].Notes.empty())
      out << "<Override PartName=\"/xl/comments" << i + 1 << ".xml\" ContentType=\"" << ct << "comments+xml\" />\r\n";
  out << "<Override PartName=\"/xl/styles.xml\" ContentType=\"" << ct << "styles+xml\" />\r\n";
  // In virtual mode this reads the count set by spilling, which is known because parts run only
  // during Close.
  if (FSharedStringCount > 0)
    out << "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" << ct << "sharedStrings+xml\" />\r\n";
  out << "</Types>";
  co_return;
}

// The package's single relationship, to the workbook part.
TXlsxPartTask TsSpreadOOXMLWriter::PackageRels(TXlsxPartOut& out) {
  out << kXmlHead << "\r\n<Relationships xmlns=\"" << kPkgRelNs << "\">\r\n";
  out << "  <Relationship Id=\"rId1\" Target=\"xl/workbook.xml\" Type=\"" << kRelTypeBase << "officeDocument\" />\r\n";
  out << "</Relationships>";
  co_return;
}

// The ids follow a fixed scheme: rId1 to rIdN are the sheets in order, as WorkbookPart's r:id
// attributes name them; rIdN+1 is the styles and rIdN+2 the shared strings, when there are any.
TXlsxPartTask TsSpreadOOXMLWriter::WorkbookRels(TXlsxPartOut& out) {
  out << kXmlHead << "\r\n<Relationships xmlns=\"" << kPkgRelNs << "\">\r\n";
  size_t n = FSheets.size();
  for (size_t i = 1; i <= n; ++i)
    out << "  <Relationship Id=\"rId" << i << "\" Target=\"worksheets/sheet" << i << ".xml\" Type=\"" << kRelTypeBase
        << "worksheet\" />\r\n";
  out << "  <Relationship Id=\"rId" << n + 1 << "\" Target=\"styles.xml\" Type=\"" << kRelTypeBase << "styles\" />\r\n";
  if (FSharedStringCount > 0)
    out << "  <Relationship Id=\"rId" << n + 2 << "\" Target=\"sharedStrings.xml\" Type=\"" << kRelTypeBase
        << "sharedStrings\" />\r\n";
  out << "</Relationships>";
  co_return;
}

namespace {

// A sheet name as it stands in a formula: in apostrophes, its own apostrophes doubled.
std::string QuotedSheetRef(const std::string& name) {
  // Example: It's becomes 'It''s'.
  std::string q = "'";
  for (char c : name) {
    q += c;
    if (c == '\'') q += '\'';
  }
  return q + "'";
}

// Adds the password attributes of a protection element when there is a hash. The caExcel algorithm
// gets only the legacyName attribute; any other gets the hash, the algorithm name when it is a
// known one, the salt and the spin count.
void AddHashAttributes(std::string& attrs, const TsCryptoInfo& info, const char* legacyName, const char* hashName,
                       const char* algName, const char* saltName, const char* spinName) {
  if (info.PasswordHash.empty()) return;
  std::string value;
  if (info.Algorithm == caExcel) {
    attrs += std::string(" ") + legacyName + "=\"";
    AppendEscaped(attrs, info.PasswordHash, true);
    attrs += "\"";
    return;
  }
  // Indexed by Algorithm, so this order must follow that enumeration from caUnknown on.
  static const char* const kAlgNames[] = {"",           "EXCEL",      "MD2",     "MD4",     "MD5",     "RIPEMD-128",
                                          "RIPEMD-160", "SHA-1",      "SHA-256", "SHA-384", "SHA-512", "WHIRLPOOL"};
  attrs += std::string(" ") + hashName + "=\"";
  AppendEscaped(attrs, info.PasswordHash, true);
  attrs += "\"";
  if (info.Algorithm > caUnknown && info.Algorithm <= caWHIRLPOOL)
    attrs += std::string(" ") + algName + "=\"" + kAlgNames[info.Algorithm] + "\"";
  if (!info.SaltValue.empty()) {
    attrs += std::string(" ") + saltName + "=\"";
    AppendEscaped(attrs, info.SaltValue, true);
    attrs += "\"";
  }
  if (info.SpinCount != 0) attrs += std::string(" ") + spinName + "=\"" + std::to_string(info.SpinCount) + "\"";
}

}  // namespace

// Sheets are listed in workbook order, each with a sheetId and rId taken from its position. Print
// areas, print titles and the other defined names follow, all gathered in one string first.
TXlsxPartTask TsSpreadOOXMLWriter::WorkbookPart(TXlsxPartOut& out) {
  out << kXmlHead << "<workbook xmlns=\"" << kMainNs << "\" xmlns:r=\"" << kRelNs << "\">";
  out << "<fileVersion appName=\"tarrowind\" />";
  out << "<workbookPr defaultThemeVersion=\"124226\" />";
  std::string protection;
  AddHashAttributes(protection, FWorkbook->CryptoInfo, "workbookPassword", "workbookHashVal", "workbookAlgorithmName",
                    "workbookSaltValue", "workbookSpinCount");
  // Bits of the workbook's Protection: bit 1 locks the structure, bit 2 the windows and bit 0 the
  // revision.
  if (FWorkbook->Protection & (1u << 1)) protection += " lockStructure=\"1\"";
  if (FWorkbook->Protection & (1u << 2)) protection += " lockWindows=\"1\"";
  if (FWorkbook->Protection & (1u << 0)) protection += " lockRevision=\"1\"";
  if (!protection.empty()) out << "<workbookProtection" << protection << " />";
  out << "<bookViews><workbookView xWindow=\"480\" yWindow=\"90\" windowWidth=\"15195\" windowHeight=\"12525\"";
  // Written only when there is an active sheet; Prepare makes sure it is not a hidden one.
  if (FActiveIndex >= 0) out << " activeTab=\"" << FActiveIndex << "\"";
  out << "/></bookViews>";
  out << "<sheets>";
  for (size_t i = 0; i < FSheets.size(); ++i) {
    out << "<sheet name=\"";
    out.XString(FSheets[i].Sheet->GetName(), true);
    out << "\" sheetId=\"" << i + 1 << "\" r:id=\"rId" << i + 1 << "\"" << (FSheets[i].Hidden ? " state=\"hidden\"" : "")
        << " />";
    if (out.Full()) co_yield true;
  }
  out << "</sheets>";
  std::string names;
  for (size_t j = 0; j < FSheets.size(); ++j) {
    TsWorksheet* sheet = FSheets[j].Sheet;
    const TsPageLayout& layout = *sheet->PageLayout;
    TXlsxPartOut ref;
    // The quoted name goes through XString into a scratch buffer, so it is escaped as element text
    // before it is put into the formulas.
    ref.XString(QuotedSheetRef(sheet->GetName()));
    const std::string& q = ref.Text;
    std::string list;
    for (const TsCellRange& r : layout.PrintRanges) {
      // A range that starts beyond the limits is left out; one that ends beyond them is cut to the
      // last row and column.
      if (!InLimits(r.Row1, r.Col1)) continue;
      list += "," + q + "!" +
              GetCellRangeString(r.Row1, r.Col1, std::min(r.Row2, kMaxRowCount - 1), std::min(r.Col2, kMaxColCount - 1),
                                 0, false);
    }
    if (!list.empty())
      names += "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"" + std::to_string(j) + "\">" + list.substr(1) +
               "</definedName>";
    list.clear();
    if (layout.RepeatedCols.FirstIndex != kUnsetIndex && layout.RepeatedCols.FirstIndex < kMaxColCount) {
      // Without a last index, the repeated range is its first column alone. Example: columns 0 to
      // 1 give 'Sheet'!$A:$B.
      uint32_t last = layout.RepeatedCols.LastIndex == kUnsetIndex ? layout.RepeatedCols.FirstIndex
                                                                    : std::min(layout.RepeatedCols.LastIndex, kMaxColCount - 1);
      list += "," + q + "!$" + GetColString(layout.RepeatedCols.FirstIndex) + ":$" + GetColString(last);
    }
    if (layout.RepeatedRows.FirstIndex != kUnsetIndex && layout.RepeatedRows.FirstIndex < kMaxRowCount) {
      uint32_t last = layout.RepeatedRows.LastIndex == kUnsetIndex ? layout.RepeatedRows.FirstIndex
                                                                    : std::min(layout.RepeatedRows.LastIndex, kMaxRowCount - 1);
      // Rows are 1-based in the formula. Example: rows 0 to 1 give 'Sheet'!$1:$2.
      list += "," + q + "!$" + std::to_string(layout.RepeatedRows.FirstIndex + 1) + ":$" + std::to_string(last + 1);
    }
    if (!list.empty())
      names += "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"" + std::to_string(j) + "\">" + list.substr(1) +
               "</definedName>";
  }
  // The workbook's other names; a local one goes with its sheet, and is left out when that sheet
  // is gone.
  for (const TsDefinedName& defined : FWorkbook->DefinedNames) {
    std::string scope;
    if (!defined.Scope.empty()) {
      // The first sheet whose name SameText finds equal to the scope gives the localSheetId.
      for (size_t j = 0; j < FSheets.size() && scope.empty(); ++j)
        if (SameText(FSheets[j].Sheet->GetName(), defined.Scope)) scope = std::to_string(j);
      if (scope.empty()) {
        out.Messages.push_back("The name \"" + defined.Name + "\" of the sheet \"" + defined.Scope +
                               "\", which is gone, was left out.");
        continue;
      }
    }
    names += "<definedName name=\"";
    AppendEscaped(names, defined.Name, true);
    names += "\"";
    if (!scope.empty()) names += " localSheetId=\"" + scope + "\"";
    if (defined.Hidden) names += " hidden=\"1\"";
    names += ">";
    AppendEscaped(names, defined.Formula, false);
    names += "</definedName>";
  }
  if (!names.empty()) out << "<definedNames>" << names << "</definedNames>";
  out << "<calcPr calcId=\"114210\" />";
  out << "</workbook>";
  co_return;
}

// --- style sheet ---

void TsSpreadOOXMLWriter::WriteFont(TXlsxPartOut& out, const TsFont* font, bool inStyleSheet) const {
  // In the style sheet a font is a font element with a name; in a rich-text run it is an rPr with
  // an rFont.
  const char* tag = inStyleSheet ? "font" : "rPr";
  out << "<" << tag << ">";
  if (font->Style & fssBold) out << "<b />";
  if (font->Style & fssItalic) out << "<i />";
  if (font->Style & fssStrikeOut) out << "<strike />";
  if (font->Style & fssUnderline) out << "<u />";
  if (font->Position == fpSuperscript) out << "<vertAlign val=\"superscript\" />";
  if (font->Position == fpSubscript) out << "<vertAlign val=\"subscript\" />";
  out << "<sz val=\"";
  // The size with six significant digits, independent of the locale.
  out.General(font->Size);
  out << "\" />";
  // Black is not written, so a black font gets no color element.
  if (font->Color != scBlack) out << "<color rgb=\"" << EightDigitColor(font->Color) << "\" />";
  out << "<" << (inStyleSheet ? "name" : "rFont") << " val=\"";
  out.Attr(font->FontName);
  out << "\" />";
  out << "</" << tag << ">";
}

// Fonts, fills, borders and cellXfs are written in the order the workbook and Prepare's lists hold
// them, so a format's index is its xf index and each id inside an xf is a list position.
TXlsxPartTask TsSpreadOOXMLWriter::StyleSheet(TXlsxPartOut& out) {
  out << kXmlHead << "<styleSheet xmlns=\"" << kMainNs << "\">";
  // Only custom formats are written; the built-in ids need no numFmt element.
  if (FNumFormatList.Count() > kFirstCustomNumFmtId) {
    out << "<numFmts count=\"" << FNumFormatList.Count() - kFirstCustomNumFmtId << "\">";
    for (int i = kFirstCustomNumFmtId; i < FNumFormatList.Count(); ++i) {
      TsExcelNumFormatParser parser(FNumFormatList[i], FWorkbook->FormatSettings);
      // The parser's form of the code is used when it parses; otherwise the stored text is written
      // as it is.
      std::string code = parser.Status() == pstOK ? parser.GetFormatString() : FNumFormatList[i];
      out << "<numFmt numFmtId=\"" << i << "\" formatCode=\"";
      out.Attr(code);
      out << "\" />";
    }
    out << "</numFmts>";
  }
  out << "<fonts count=\"" << FWorkbook->GetFontCount() << "\">";
  for (int i = 0; i < FWorkbook->GetFontCount(); ++i) WriteFont(out, FWorkbook->GetFont(i), true);
  out << "</fonts>";

  out << "<fills count=\"" << FFillFormats.size() << "\">";
  // The two fills every list begins with, matching slots 0 and 1 of FFillFormats.
  out << "<fill><patternFill patternType=\"none\" /></fill><fill><patternFill patternType=\"gray125\" /></fill>";
  // A transparent colour is written as auto="1", any other as ARGB.
  auto colorAttr = [](TsColor c) { return c == scTransparent ? std::string("auto=\"1\"") : "rgb=\"" + EightDigitColor(c) + "\""; };
  for (size_t i = 2; i < FFillFormats.size(); ++i) {
    const TsFillPattern& fill = FFillFormats[i]->Background;
    int style = fill.Style >= fsNoFill && fill.Style <= fsThinHatchHor ? fill.Style : fsSolidFill;
    out << "<fill><patternFill patternType=\"" << kFillNames[style] << "\"><fgColor " << colorAttr(fill.FgColor)
        << " /><bgColor " << colorAttr(fill.BgColor) << " /></patternFill></fill>";
  }
  out << "</fills>";

  out << "<borders count=\"" << FBorderFormats.size() << "\">";
  out << "<border><left /><right /><top /><bottom /><diagonal /></border>";
  for (size_t i = 1; i < FBorderFormats.size(); ++i) {
    const TsCellFormat* f = FBorderFormats[i];
    out << "<border";
    if (f->Border & BorderBit(cbDiagUp)) out << " diagonalUp=\"1\"";
    if (f->Border & BorderBit(cbDiagDown)) out << " diagonalDown=\"1\"";
    out << ">";
    // The diagonal element follows cbDiagUp alone: its bit decides whether a style is written, and
    // its style and colour are the ones used.
    static const std::pair<const char*, TsCellBorder> kSides[] = {
        {"left", cbWest}, {"right", cbEast}, {"top", cbNorth}, {"bottom", cbSouth}, {"diagonal", cbDiagUp}};
    for (const auto& [name, border] : kSides) {
      if (f->Border & BorderBit(border)) {
        const TsCellBorderStyle& bs = f->BorderStyles[border];
        int ls = bs.LineStyle >= lsThin && bs.LineStyle <= lsSlantDashDot ? bs.LineStyle : lsThin;
        out << "<" << name << " style=\"" << kLineStyleNames[ls] << "\"><color rgb=\"" << EightDigitColor(bs.Color)
            << "\" /></" << name << ">";
      } else {
        out << "<" << name << " />";
      }
    }
    out << "</border>";
  }
  out << "</borders>";

  out << "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" /></cellStyleXfs>";
  // One xf per workbook format, in order, so a cell's s attribute is its FormatIndex unchanged.
  out << "<cellXfs count=\"" << FWorkbook->GetNumCellFormats() << "\">";
  for (int i = 0; i < FWorkbook->GetNumCellFormats(); ++i) {
    const TsCellFormat& f = *FWorkbook->GetPointerToCellFormat(i);
    std::string x, a, p;
    if (f.UsedFormattingFields & uffNumberFormat) x += "numFmtId=\"" + std::to_string(NumFmtIdOf(f)) + "\" applyNumberFormat=\"1\" ";
    else x += "numFmtId=\"0\" ";
    int font = (f.UsedFormattingFields & uffFont) ? f.FontIndex : 0;
    // A font index outside the workbook's fonts falls back to font 0.
    if (font < 0 || font >= FWorkbook->GetFontCount()) font = 0;
    x += "fontId=\"" + std::to_string(font) + "\" ";
    if (font > 0) x += "applyFont=\"1\" ";
    x += "xfId=\"0\" ";
    if (f.UsedFormattingFields & uffTextRotation) {
      // Clockwise rotation is written as 180, counter-clockwise as 90 and stacked text as 255, the
      // values of the format's textRotation attribute.
      if (f.TextRotation == rt90DegreeClockwiseRotation) a += "textRotation=\"180\" ";
      else if (f.TextRotation == rt90DegreeCounterClockwiseRotation) a += "textRotation=\"90\" ";
      else if (f.TextRotation == rtStacked) a += "textRotation=\"255\" ";
    }
    if (f.UsedFormattingFields & uffHorAlign) {
      if (f.HorAlignment == haLeft) a += "horizontal=\"left\" ";
      else if (f.HorAlignment == haCenter) a += "horizontal=\"center\" ";
      else if (f.HorAlignment == haRight) a += "horizontal=\"right\" ";
    }
    if (f.UsedFormattingFields & uffVertAlign) {
      if (f.VertAlignment == vaTop) a += "vertical=\"top\" ";
      else if (f.VertAlignment == vaCenter) a += "vertical=\"center\" ";
      else if (f.VertAlignment == vaBottom) a += "vertical=\"bottom\" ";
    }
    if (f.UsedFormattingFields & uffWordWrap) a += "wrapText=\"1\" ";
    if ((f.UsedFormattingFields & uffBiDi) && f.BiDiMode != bdDefault)
      a += "readingOrder=\"" + std::to_string(static_cast<int>(f.BiDiMode)) + "\" ";
    if (!a.empty()) {
      x += "applyAlignment=\"1\" ";
      a = "<alignment " + a + "/>";
    }
    if (f.UsedFormattingFields & uffBackground)
      x += "fillId=\"" + std::to_string(std::max(0, FindFillIndex(&f))) + "\" applyFill=\"1\" ";
    if (f.UsedFormattingFields & uffBorder)
      x += "borderId=\"" + std::to_string(std::max(0, FindBorderIndex(&f))) + "\" applyBorder=\"1\" ";
    // Locking is the default, so only an unlocked cell needs an attribute.
    if ((f.Protection & cpLockCell) == 0) p += "locked=\"0\" ";
    if (f.Protection & cpHideFormulas) p += "hidden=\"1\" ";
    if (!p.empty()) {
      x += "applyProtection=\"1\" ";
      p = "<protection " + p + "/>";
    }
    if (!a.empty() || !p.empty()) out << "<xf " << x << ">" << a << p << "</xf>";
    else out << "<xf " << x << "/>";
    if (out.Full()) co_yield true;
  }
  out << "</cellXfs>";
  out << "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\" /></cellStyles>";
  out << "<dxfs count=\"0\" />";
  out << "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\" />";
  out << "</styleSheet>";
}

// --- shared strings ---

void TsSpreadOOXMLWriter::WriteSharedStringItem(TXlsxPartOut& out, const TCell& cell) const {
  // Writes one shared-string item: plain text as a single t element, rich text as runs. Text over
  // the limit is cut first, with a message.
  std::string text = cell.TextValue;
  if (XlsxCutText(text, kMaxCharsInTextCell))
    out.Messages.push_back("Text value exceeds the " + std::to_string(kMaxCharsInTextCell) + " character limit in cell " +
                           GetCellString(cell.Row, cell.Col) + " and has been truncated.");
  auto invalid = [&] { out.Messages.push_back("Invalid character(s) in cell " + GetCellString(cell.Row, cell.Col) + "."); };
  if (cell.RichTextParams.empty()) {
    out << "<si><t xml:space=\"preserve\">";
    if (!out.XString(text)) invalid();
    out << "</t></si>";
    return;
  }
  TsRichTextParams runs = cell.RichTextParams;
  // The runs are passed along with the text, since their character positions refer to it.
  RemoveCarriageReturns(text, runs);
  // Character positions (1-based) -> byte offsets. A stray continuation byte belongs to the
  // character before it, as the model counts; at the very start it makes a character itself,
  // so that the runs always cover every byte.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if (i == 0 || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  // Example: "aéb" has bytes a(0), é(1-2) and b(3), so starts is {0, 1, 3} and n is 3. Position 2
  // gives byte 1, and any position above 3 gives the text's end.
  int64_t n = static_cast<int64_t>(starts.size());
  auto byteAt = [&](int64_t pos) { return pos < 1 ? 0 : pos > n ? text.size() : starts[static_cast<size_t>(pos - 1)]; };
  out << "<si>";
  bool valid = true;
  // Text before the first run's position goes into a run of its own without formatting.
  if (runs[0].FirstIndex > 1) {
    out << "<r><t xml:space=\"preserve\">";
    valid &= out.XString(std::string_view(text).substr(0, byteAt(runs[0].FirstIndex)));
    out << "</t></r>";
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    int64_t first = std::max<int64_t>(1, runs[r].FirstIndex);
    int64_t next = r + 1 < runs.size() ? runs[r + 1].FirstIndex : n + 1;
    // A run ends where the next begins. to is never below from, so positions out of order give an
    // empty run rather than a negative length.
    size_t from = byteAt(first), to = std::max(from, byteAt(std::max(first, next)));
    out << "<r>";
    // A font index the workbook does not have gives a run without rPr.
    const TsFont* font = FWorkbook->GetFont(runs[r].FontIndex);
    if (font != nullptr) WriteFont(out, font, false);
    out << "<t xml:space=\"preserve\">";
    valid &= out.XString(std::string_view(text).substr(from, to - from));
    out << "</t></r>";
  }
  out << "</si>";
  if (!valid) invalid();
}

// Visits the same cells in the same order as Worksheet (rows, then columns within the plan's
// range), so item n is the text of the cell whose v is n.
TXlsxPartTask TsSpreadOOXMLWriter::SharedStrings(TXlsxPartOut& out) {
  out << SharedStringsHead();
  for (const TSheetPlan& plan : FSheets) {
    const auto& cells = plan.Sheet->Cells.Items();
    for (auto it = cells.lower_bound(RowColKey(plan.Row1, 0)); it != cells.end() && it->Row <= plan.Row2; ++it) {
      const TCell& cell = *it;
      if (cell.ValueType != cvtText || (cell.Flags & cflFormula) != 0 || cell.Col < plan.Col1 || cell.Col > plan.Col2)
        continue;
      WriteSharedStringItem(out, cell);
      if (out.Full()) co_yield true;
    }
  }
  out << kSharedStringsTail;
}

// --- worksheets ---

TXlsxPartOut& TsSpreadOOXMLWriter::PartOf(TStream& stream) { return dynamic_cast<TPartTextStream&>(stream).Out; }

// Opens a c element with its reference, its xf index (0 without a cell) and the type attribute
// passed as ready text, such as " t=\"s\"".
void TsSpreadOOXMLWriter::OpenCell(TXlsxPartOut& out, const TCell* cell, uint32_t row, uint32_t col,
                                   const char* type) const {
  out << "<c r=\"";
  out.CellRef(row, col);
  out << "\" s=\"" << (cell != nullptr ? cell->FormatIndex : 0) << "\"" << type << ">";
}

// An empty v keeps the cell, and with it its format, in the part.
void TsSpreadOOXMLWriter::WriteBlank(TStream& stream, uint32_t row, uint32_t col, TCell* cell) {
  TXlsxPartOut& out = PartOf(stream);
  OpenCell(out, cell, row, col, "");
  out << "<v></v></c>";
}

void TsSpreadOOXMLWriter::WriteBool(TStream& stream, uint32_t row, uint32_t col, bool value, TCell* cell) {
  TXlsxPartOut& out = PartOf(stream);
  OpenCell(out, cell, row, col, " t=\"b\"");
  out << "<v>" << (value ? "1" : "0") << "</v></c>";
}

// ErrorValueText gives the value of the t="e" cell.
void TsSpreadOOXMLWriter::WriteError(TStream& stream, uint32_t row, uint32_t col, TsErrorValue value, TCell* cell) {
  TXlsxPartOut& out = PartOf(stream);
  OpenCell(out, cell, row, col, " t=\"e\"");
  out << "<v>" << ErrorValueText(value) << "</v></c>";
}

// The shortest text that reads back as the same double; NaN and infinities, which no number
// text can carry, become the error #NUM!.
void TsSpreadOOXMLWriter::WriteNumber(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) {
  // Dates come here after conversion, so a non-finite date also becomes #NUM!.
  TXlsxPartOut& out = PartOf(stream);
  if (!std::isfinite(value)) {
    OpenCell(out, cell, row, col, " t=\"e\"");
    out << "<v>#NUM!</v></c>";
    out.Messages.push_back("Cell " + GetCellString(row, col) + " holds no finite number and has been written as #NUM!.");
    return;
  }
  OpenCell(out, cell, row, col, " t=\"n\"");
  out << "<v>";
  out.Number(value);
  out << "</v></c>";
}

// Date serials count in the workbook's date system (FDateSystem). A non-finite value is passed on
// unchanged, so WriteNumber turns it into #NUM!.
void TsSpreadOOXMLWriter::WriteDateTime(TStream& stream, uint32_t row, uint32_t col, double value, TCell* cell) {
  WriteNumber(stream, row, col, std::isfinite(value) ? ConvertDateTimeToExcelDateTime(value, FDateSystem) : value, cell);
}

// The value goes unused: the cell holds the number of its shared-string item and TextIndex counts
// on, so every call must match one item of the shared-strings part.
void TsSpreadOOXMLWriter::WriteLabel(TStream& stream, uint32_t row, uint32_t col, const std::string& /*value*/,
                                     TCell* cell) {
  TXlsxPartOut& out = PartOf(stream);
  OpenCell(out, cell, row, col, " t=\"s\"");
  out << "<v>" << out.TextIndex++ << "</v></c>";
  // Virtual cells are gone once written: their items are kept in a file until the
  // shared-strings part takes them.
  if (FVirtualItems) {
    // While spilling, the item is written now, while the event's cell still exists; the buffer
    // goes to the items file whenever it is full.
    WriteSharedStringItem(*FVirtualItemsOut, *cell);
    if (FVirtualItemsOut->Full()) FlushVirtualItems();
  }
}

// The formula comes from the sheet's formula list without its leading "=". The cached result
// follows, with a type that matches the cell's value type.
void TsSpreadOOXMLWriter::WriteFormula(TStream& stream, uint32_t row, uint32_t col, TCell* cell) {
  TXlsxPartOut& out = PartOf(stream);
  const TsFormula* formula = cell->Worksheet != nullptr ? cell->Worksheet->Formulas.FindFormula(row, col) : nullptr;
  std::string_view text = formula != nullptr ? std::string_view(formula->Text) : std::string_view();
  if (!text.empty() && text[0] == '=') text.remove_prefix(1);
  bool number = cell->ValueType == cvtNumber || cell->ValueType == cvtDateTime;
  const char* type = "";
  // A number result that is not finite makes the cell an error, written as #NUM! below.
  if (number && !std::isfinite(cell->NumberValue)) type = " t=\"e\"";
  else if (cell->ValueType == cvtText) type = " t=\"str\"";
  else if (cell->ValueType == cvtBoolean) type = " t=\"b\"";
  else if (cell->ValueType == cvtError) type = " t=\"e\"";
  OpenCell(out, cell, row, col, type);
  out << "<f>";
  // Formula text is escaped but not _xHHHH_-encoded; text results go through XString.
  out.Xml(text);
  out << "</f>";
  if (number) {
    out << "<v>";
    if (std::isfinite(cell->NumberValue)) out.Number(cell->NumberValue);  // the stored value, no serial date
    else out << "#NUM!";
    out << "</v>";
  } else if (cell->ValueType == cvtText) {
    out << "<v>";
    out.XString(cell->TextValue);
    out << "</v>";
  } else if (cell->ValueType == cvtBoolean) {
    out << "<v>" << (cell->BoolValue ? "1" : "0") << "</v>";
  } else if (cell->ValueType == cvtError) {
    out << "<v>" << ErrorValueText(cell->ErrorValue) << "</v>";
  }
  out << "</c>";
}

// Builds the sheetView attributes first, then writes the selection; frozen panes also get the pane
// element and one selection per pane. Without an active cell, the selection defaults to A1 or to
// the first unfrozen cell.
void TsSpreadOOXMLWriter::WriteSheetViews(TXlsxPartOut& out, TsWorksheet* sheet, size_t index) const {
  std::string a;
  if ((sheet->Options & soWindowProtection) && FWorkbook->IsProtected()) a += " windowProtection=\"1\"";
  if (!(sheet->Options & soGridLines)) a += " showGridLines=\"0\"";
  if (!(sheet->Options & soRowColHeaders)) a += " showRowColHeaders=\"0\"";
  if (static_cast<int>(index) == FActiveIndex) a += " tabSelected=\"1\"";
  if ((FWorkbook->Options & woWriteZoomFactor) && std::fabs(sheet->ZoomFactor - 1) > 0.001) {
    char buf[32];
    // The zoom factor as a rounded percentage: 1.25 gives 125.
    std::snprintf(buf, sizeof buf, " zoomScale=\"%.0f\"", sheet->ZoomFactor * 100);
    a += buf;
  }
  if (sheet->BiDiMode == bdLTR) a += " rightToLeft=\"0\"";
  if (sheet->BiDiMode == bdRTL) a += " rightToLeft=\"1\"";
  std::string c;
  if (sheet->ActiveCellRow >= 0 && sheet->ActiveCellCol >= 0 &&
      InLimits(static_cast<uint32_t>(sheet->ActiveCellRow), static_cast<uint32_t>(sheet->ActiveCellCol)))
    c = GetCellString(static_cast<uint32_t>(sheet->ActiveCellRow), static_cast<uint32_t>(sheet->ActiveCellCol));
  // w counts frozen columns and h frozen rows; panes that reach the limits are written as not
  // frozen.
  int32_t w = sheet->FrozenCols, h = sheet->FrozenRows;
  bool frozen = (sheet->Options & soFrozenPanes) && !(w == 0 && h == 0);
  if (frozen && (w >= static_cast<int32_t>(kMaxColCount) || h >= static_cast<int32_t>(kMaxRowCount))) frozen = false;
  if (!frozen) {
    if (c.empty()) c = "A1";
    out << "<sheetViews><sheetView workbookViewId=\"0\"" << a << "><selection activeCell=\"" << c << "\" sqref=\"" << c
        << "\" /></sheetView></sheetViews>";
    return;
  }
  // Example: w = 2 and h = 1 give tr = "C1", bl = "A2" and br = "C2", the first unfrozen cell of
  // each pane.
  std::string tr = w > 0 ? GetCellString(0, static_cast<uint32_t>(w)) : "";
  std::string bl = h > 0 ? GetCellString(static_cast<uint32_t>(h), 0) : "";
  std::string br = w > 0 && h > 0 ? GetCellString(static_cast<uint32_t>(h), static_cast<uint32_t>(w)) : "";
  if (w > 0 && h > 0) {
    if (c.empty()) c = br;
    out << "<sheetViews><sheetView workbookViewId=\"0\"" << a << "><pane xSplit=\"" << w << "\" ySplit=\"" << h
        << "\" topLeftCell=\"" << br << "\" activePane=\"bottomRight\" state=\"frozen\" /><selection pane=\"topRight\" activeCell=\""
        << tr << "\" sqref=\"" << tr << "\" /><selection pane=\"bottomLeft\" activeCell=\"" << bl << "\" sqref=\"" << bl
        << "\" /><selection pane=\"bottomRight\" activeCell=\"" << c << "\" sqref=\"" << c << "\" /></sheetView></sheetViews>";
  } else if (w > 0) {
    if (c.empty()) c = tr;
    out << "<sheetViews><sheetView workbookViewId=\"0\"" << a << "><pane xSplit=\"" << w << "\" topLeftCell=\"" << tr
        << "\" activePane=\"topRight\" state=\"frozen\" /><selection pane=\"topRight\" activeCell=\"" << c << "\" sqref=\""
        << c << "\" /></sheetView></sheetViews>";
  } else if (h > 0) {
    if (c.empty()) c = bl;
    out << "<sheetViews><sheetView workbookViewId=\"0\"" << a << "><pane ySplit=\"" << h << "\" topLeftCell=\"" << bl
        << "\" activePane=\"bottomLeft\" state=\"frozen\" /><selection pane=\"bottomLeft\" activeCell=\"" << c
        << "\" sqref=\"" << c << "\" /></sheetView></sheetViews>";
  }
}

// Print options, margins and page setup. Margins are held in millimetres and written in inches:
// 25.4 mm becomes 1.
void TsSpreadOOXMLWriter::WritePageSetup(TXlsxPartOut& out, TsWorksheet* sheet) const {
  const TsPageLayout& layout = *sheet->PageLayout;
  if (layout.Options & (plGridLines | plHeadings)) {
    out << "<printOptions";
    if (layout.Options & plGridLines) out << " gridLines=\"1\"";
    if (layout.Options & plHeadings) out << " headings=\"1\"";
    out << " />";
  }
  out << "<pageMargins left=\"";
  out.General(layout.LeftMargin / 25.4);
  out << "\" right=\"";
  out.General(layout.RightMargin / 25.4);
  out << "\" top=\"";
  out.General(layout.TopMargin / 25.4);
  out << "\" bottom=\"";
  out.General(layout.BottomMargin / 25.4);
  out << "\" header=\"";
  out.General(layout.HeaderMargin / 25.4);
  out << "\" footer=\"";
  out.General(layout.FooterMargin / 25.4);
  out << "\" />";
  out << "<pageSetup";
  // Only a size found in the table gets a code.
  int paper = PaperSizeCode(layout.PageWidth, layout.PageHeight);
  if (paper >= 0) out << " paperSize=\"" << paper << "\"";
  // With fit-to-pages the two fitTo values are written; otherwise the scale.
  if (layout.Options & plFitPages)
    out << " fitToWidth=\"" << layout.FitWidthToPages << "\" fitToHeight=\"" << layout.FitHeightToPages << "\"";
  else
    out << " scale=\"" << layout.ScalingFactor << "\"";
  out << " orientation=\"" << (layout.Orientation == spoLandscape ? "landscape" : "portrait") << "\"";
  if (layout.Options & plUseStartPageNumber) out << " useFirstPageNumber=\"1\"";
  out << " firstPageNumber=\"" << layout.StartPageNumber << "\"";
  if (layout.Options & plOverThenDown) out << " pageOrder=\"overThenDown\"";
  if (layout.Options & plBlackAndWhite) out << " blackAndWhite=\"1\"";
  if (layout.Options & plDraft) out << " draft=\"1\"";
  out << " />";
}

// Header and footer texts are indexed 0 for the first page, 1 for odd pages and 2 for even pages.
// Empty texts are left out, except the even ones when odd and even pages differ.
void TsSpreadOOXMLWriter::WriteHeaderFooter(TXlsxPartOut& out, TsWorksheet* sheet) const {
  const TsPageLayout& layout = *sheet->PageLayout;
  if (!layout.HasHeader() && !layout.HasFooter()) return;
  bool first = (layout.Options & plDifferentFirst) != 0, oddEven = (layout.Options & plDifferentOddEven) != 0;
  out << "<headerFooter" << (first ? " differentFirst=\"1\"" : "") << (oddEven ? " differentOddEven=\"1\"" : "") << ">";
  auto element = [&](const char* name, const std::string& text, bool always) {
    if (text.empty() && !always) return;
    out << "<" << name << ">";
    out.XString(text);
    out << "</" << name << ">";
  };
  element("oddHeader", layout.Headers[1], false);
  element("oddFooter", layout.Footers[1], false);
  if (oddEven) {
    element("evenHeader", layout.Headers[2], true);
    element("evenFooter", layout.Footers[2], true);
  }
  if (first) {
    element("firstHeader", layout.Headers[0], false);
    element("firstFooter", layout.Footers[0], false);
  }
  out << "</headerFooter>";
}

// Writes attributes only for an existing row record; a row without one is written bare.
void TsSpreadOOXMLWriter::WriteRowAttributes(TXlsxPartOut& out, TsWorksheet* sheet, uint32_t row) const {
  const TsRowRecord* rec = sheet->FindRow(row);
  if (rec == nullptr) return;
  // A record made only for a page break or a format has no height of its own.
  if (rec->HeightType != rhtDefault || rec->Height > 0) {
    out << " ht=\"";
    // The height is held in the workbook's units and written in points with two decimals.
    out.Fixed2(FWorkbook->ConvertUnits(rec->Height, FWorkbook->Units, suPoints));
    out << "\"";
  }
  if (rec->HeightType == rhtCustom) out << " customHeight=\"1\"";
  if (rec->FormatIndex > 0) out << " s=\"" << rec->FormatIndex << "\" customFormat=\"1\"";
  if (rec->Options & croHidden) out << " hidden=\"1\"";
}

// Fills FVirtualCell for one position from the sheet's write event; false means nothing is written
// there. A style cell handed back by the event gives the format and the rest of the cell, but the
// position stays this one.
bool TsSpreadOOXMLWriter::VirtualCell(TsWorksheet* sheet, uint32_t row, uint32_t col) {
  InitCellAt(sheet, row, col, FVirtualCell);
  FVirtualValue.Kind = TsVirtualCellValue::vkNull;
  FVirtualValue.Text.clear();
  TCell* styleCell = nullptr;
  sheet->OnWriteCellData(sheet, row, col, FVirtualValue, styleCell);
  if (styleCell != nullptr) {
    FVirtualCell = *styleCell;
    FVirtualCell.Row = row;
    FVirtualCell.Col = col;
    FVirtualCell.Worksheet = sheet;
  }
  switch (FVirtualValue.Kind) {
    case TsVirtualCellValue::vkNull:
      // No value and no style cell: the position is skipped.
      if (styleCell == nullptr) return false;
      FVirtualCell.ValueType = cvtEmpty;
      break;
    case TsVirtualCellValue::vkNumber:
      FVirtualCell.ValueType = cvtNumber;
      FVirtualCell.NumberValue = FVirtualValue.Number;
      break;
    case TsVirtualCellValue::vkDateText: {
      double value;
      TsNumberFormat kind;
      if (TryTextToDateTimeKind(FVirtualValue.Text, value, kind, FWorkbook->FormatSettings)) {
        FVirtualCell.ValueType = cvtDateTime;
        FVirtualCell.DateTimeValue = value;
      } else {
        // A date the settings cannot read is kept as the text it came as.
        FVirtualCell.ValueType = cvtText;
        FVirtualCell.TextValue = FVirtualValue.Text;
        FVirtualCell.RichTextParams.clear();
      }
      break;
    }
    case TsVirtualCellValue::vkText:
      FVirtualCell.ValueType = cvtText;
      FVirtualCell.TextValue = FVirtualValue.Text;
      FVirtualCell.RichTextParams.clear();
      break;
    case TsVirtualCellValue::vkBoolean:
      FVirtualCell.ValueType = cvtBoolean;
      FVirtualCell.BoolValue = FVirtualValue.Boolean ? 1 : 0;
      break;
  }
  // The event supplies values only: no formula of the sheet belongs to this cell.
  FVirtualCell.Flags &= ~(cflFormula | cflFormula3D);
  return true;
}

// Writes one sheet part: properties, dimension, views, column records, then every row of the range
// with its cells written through the base's per-cell methods. Protection, merges, hyperlinks, page
// layout, breaks and drawings follow, in that order.
TXlsxPartTask TsSpreadOOXMLWriter::Worksheet(TXlsxPartOut& out, size_t index) {
  const TSheetPlan& plan = FSheets[index];
  TsWorksheet* sheet = plan.Sheet;
  out << kXmlHead << "<worksheet xmlns=\"" << kMainNs << "\" xmlns:r=\"" << kRelNs << "\">";

  const TsPageLayout& layout = *sheet->PageLayout;
  std::string pr;
  // A tab colour is written only when one is defined.
  if (sheet->TabColor != scNotDefined) pr += "<tabColor rgb=\"" + EightDigitColor(sheet->TabColor) + "\" />";
  if (layout.FitWidthToPages > 0 || layout.FitHeightToPages > 0) pr += "<pageSetUpPr fitToPage=\"1\" />";
  if (!pr.empty()) out << "<sheetPr>" << pr << "</sheetPr>";

  out << "<dimension ref=\"";
  out.CellRef(plan.Row1, plan.Col1);
  // A one-cell sheet's dimension is a single reference, such as "A1".
  if (plan.Row1 != plan.Row2 || plan.Col1 != plan.Col2) {
    out << ":";
    out.CellRef(plan.Row2, plan.Col2);
  }
  out << "\" />";
  WriteSheetViews(out, sheet, index);

  double defaultWidth = sheet->ReadDefaultColWidth(suChars);
  out << "<sheetFormatPr baseColWidth=\"10\" defaultColWidth=\"";
  out.Fixed2(defaultWidth);
  out << "\" defaultRowHeight=\"";
  out.Fixed2(sheet->ReadDefaultRowHeight(suPoints));
  out << "\" customHeight=\"true\" />";

  out << "<cols>";
  // Each column from 0 to LastCol gets its own col element, with the default width unless it has a
  // custom one.
  for (uint32_t c = 0; c <= plan.LastCol; ++c) {
    double w = defaultWidth;
    std::string cw, st, hd;
    if (const TsColRecord* rec = sheet->FindCol(c)) {
      if (rec->WidthType == cwtCustom) {
        w = FWorkbook->ConvertUnits(rec->Width, FWorkbook->Units, suChars);
        cw = "customWidth=\"1\" ";
      }
      if (rec->FormatIndex > 0) st = "style=\"" + std::to_string(rec->FormatIndex) + "\" ";
      if (rec->Options & croHidden) hd = " hidden=\"1\"";
    }
    out << "<col min=\"" << c + 1 << "\" max=\"" << c + 1 << "\" width=\"";
    out.Fixed2(w);
    out << "\" " << cw << st << hd << " />";
    if (out.Full()) co_yield true;
  }
  out << "</cols>";

  // Sheet data: every row of the dimension, with the row's own cells only.
  out << "<sheetData>";
  // Text cells continue the numbering the plan took from Prepare or from spilling.
  out.TextIndex = plan.FirstTextIndex;
  TPartTextStream cellStream(out);
  if (FWorkbook->Options & woVirtualMode) {
    // Every cell of the virtual rectangle comes from the sheet's write event.
    if (sheet->OnWriteCellData && sheet->VirtualRowCount > 0 && sheet->VirtualColCount > 0) {
      // The loops break after Row2 and Col2 instead of testing r <= Row2, so they also end when
      // the last index is the largest uint32_t.
      for (uint32_t r = 0;; ++r) {
        // spans runs from 1 to the virtual column count.
        out << "<row r=\"" << static_cast<int64_t>(r) + 1 << "\" spans=\"1:" << int64_t{sheet->VirtualColCount} << "\"";
        WriteRowAttributes(out, sheet, r);
        out << ">";
        for (uint32_t c = 0;; ++c) {
          if (VirtualCell(sheet, r, c)) {
            WriteCellToStream(cellStream, &FVirtualCell);
            if (out.Full()) co_yield true;
          }
          if (c == plan.Col2) break;
        }
        out << "</row>";
        if (out.Full()) co_yield true;
        if (r == plan.Row2) break;
      }
    }
  } else {
    const auto& cells = sheet->Cells.Items();
    // Cells are visited in row and then column order. `it` only moves forward, and each row takes
    // just its own cells.
    auto it = cells.lower_bound(RowColKey(plan.Row1, 0));
    for (uint32_t r = plan.Row1;; ++r) {
      // Rows without cells are written too, with their attributes.
      out << "<row r=\"" << static_cast<int64_t>(r) + 1 << "\" spans=\"" << plan.Col1 + 1 << ":" << plan.Col2 + 1 << "\"";
      WriteRowAttributes(out, sheet, r);
      out << ">";
      for (; it != cells.end() && it->Row == r; ++it) {
        // Cells left or right of the plan's column range are skipped, as in SharedStrings and
        // Prepare.
        if (it->Col < plan.Col1 || it->Col > plan.Col2) continue;
        WriteCellToStream(cellStream, TsRowColAVLTree<TCell>::Mutable(it));
        if (out.Full()) co_yield true;
      }
      out << "</row>";
      if (out.Full()) co_yield true;
      if (r == plan.Row2) break;
    }
  }
  out << "</sheetData>";

  if (sheet->Options & soProtected) {
    std::string attrs = " sheet=\"1\" scenarios=\"1\"";
    AddHashAttributes(attrs, sheet->CryptoInfo, "password", "hashValue", "algorithmName", "saltValue", "spinCount");
    uint32_t p = sheet->Protection;
    // Reads bit n of the sheet's protection word. Bits 10 to 12 add an attribute when set; the
    // others write an attribute as "0" when clear.
    auto bit = [p](int n) { return (p >> n) & 1u; };
    if (bit(10)) attrs += " objects=\"1\"";
    if (bit(11)) attrs += " selectLockedCells=\"1\"";
    if (bit(12)) attrs += " selectUnlockedCells=\"1\"";
    if (!bit(3)) attrs += " deleteColumns=\"0\"";
    if (!bit(4)) attrs += " deleteRows=\"0\"";
    if (!bit(0)) attrs += " formatCells=\"0\"";
    if (!bit(1)) attrs += " formatColumns=\"0\"";
    if (!bit(2)) attrs += " formatRows=\"0\"";
    if (!bit(5)) attrs += " insertColumns=\"0\"";
    if (!bit(7)) attrs += " insertHyperlinks=\"0\"";
    if (!bit(6)) attrs += " insertRows=\"0\"";
    if (!bit(9)) attrs += " sort=\"0\"";
    out << "<sheetProtection" << attrs << " />";
  }

  // A range that the limits cut down to its first cell is no merge any more.
  std::vector<const TsCellRange*> merges;
  // Kept only when the start lies within the limits and the clamped range still covers more than
  // one cell.
  for (const TsCellRange& range : sheet->MergedCells.Items())
    if (InLimits(range.Row1, range.Col1) && (std::min(range.Row2, kMaxRowCount - 1) > range.Row1 ||
                                             std::min(range.Col2, kMaxColCount - 1) > range.Col1))
      merges.push_back(&range);
  if (!merges.empty()) {
    out << "<mergeCells count=\"" << merges.size() << "\">";
    for (const TsCellRange* range : merges) {
      out << "<mergeCell ref=\"";
      out.CellRef(range->Row1, range->Col1);
      out << ":";
      out.CellRef(std::min(range->Row2, kMaxRowCount - 1), std::min(range->Col2, kMaxColCount - 1));
      out << "\" />";
      if (out.Full()) co_yield true;
    }
    out << "</mergeCells>";
  }

  if (!plan.Links.empty()) {
    out << "<hyperlinks>";
    for (const TLinkPlan& link : plan.Links) {
      out << "<hyperlink ref=\"";
      out.CellRef(link.Link->Row, link.Link->Col);
      out << "\"";
      if (link.RelId > 0) out << " r:id=\"rId" << link.RelId << "\"";
      if (!link.Bookmark.empty()) {
        out << " location=\"";
        out.XString(link.Bookmark, true);
        out << "\"";
      }
      // The cell's text is written as display text only when it is not empty and differs from the
      // link's target.
      std::string display = sheet->ReadAsTextAt(link.Link->Row, link.Link->Col);
      if (!display.empty() && display != link.Link->Target) {
        out << " display=\"";
        out.XString(display, true);
        out << "\"";
      }
      if (!link.Link->Tooltip.empty()) {
        out << " tooltip=\"";
        out.XString(link.Link->Tooltip, true);
        out << "\"";
      }
      out << " />";
      if (out.Full()) co_yield true;
    }
    out << "</hyperlinks>";
  }

  WritePageSetup(out, sheet);
  WriteHeaderFooter(out, sheet);

  std::vector<uint32_t> breaks;
  // Page breaks come from the row and column records; a brk id is the 0-based index of the row or
  // column.
  for (const auto& [row, rec] : sheet->Rows)
    if ((rec.Options & croPageBreak) && row < kMaxRowCount) breaks.push_back(row);
  if (!breaks.empty()) {
    out << "<rowBreaks count=\"" << breaks.size() << "\" manualBreakCount=\"" << breaks.size() << "\">";
    for (uint32_t row : breaks) out << "<brk id=\"" << row << "\" max=\"16383\" man=\"1\" />";
    out << "</rowBreaks>";
  }
  breaks.clear();
  for (const auto& [col, rec] : sheet->Cols)
    if ((rec.Options & croPageBreak) && col < kMaxColCount) breaks.push_back(col);
  if (!breaks.empty()) {
    out << "<colBreaks count=\"" << breaks.size() << "\" manualBreakCount=\"" << breaks.size() << "\">";
    for (uint32_t col : breaks) out << "<brk id=\"" << col << "\" max=\"1048575\" man=\"1\" />";
    out << "</colBreaks>";
  }
  if (!plan.Pictures.empty()) out << "<drawing r:id=\"rId" << plan.DrawingRelId << "\" />";
  // The notes' VML drawing is always rId1 of the sheet's relationships, as PlanSheet reserves it.
  if (!plan.Notes.empty()) out << "<legacyDrawing r:id=\"rId1\" />";
  if (!plan.HeaderImages.empty()) out << "<legacyDrawingHF r:id=\"rId" << plan.HeaderDrawingRelId << "\" />";
  out << "</worksheet>";
}

// --- comments, notes and relationships ---

TXlsxPartTask TsSpreadOOXMLWriter::Comments(TXlsxPartOut& out, size_t index) {
  // One empty author, to whom every comment refers as author 0. Each comment's text is one run in
  // a fixed 9-point format, cut without a message to the text-cell limit.
  out << kXmlHead << "<comments xmlns=\"" << kMainNs << "\"><authors><author /></authors><commentList>";
  for (const TsComment* note : FSheets[index].Notes) {
    out << "<comment ref=\"";
    out.CellRef(note->Row, note->Col);
    out << "\" authorId=\"0\"><text><r><rPr><sz val=\"9\"/><color rgb=\"FF000000\" /><rFont val=\"Arial\" />"
           "<charset val=\"1\" /></rPr><t xml:space=\"preserve\">";
    std::string text = note->Text;
    XlsxCutText(text, kMaxCharsInTextCell);
    out.XString(text);
    out << "</t></r></text></comment>";
    if (out.Full()) co_yield true;
  }
  out << "</commentList></comments>";
}

// The notes' VML drawing: one hidden shape per note, tied to the note's cell, with ids taken from
// the sheet's blocks.
TXlsxPartTask TsSpreadOOXMLWriter::VmlNotes(TXlsxPartOut& out, size_t index) {
  const TSheetPlan& plan = FSheets[index];
  out << "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
         "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\r\n";
  out << "  <o:shapelayout v:ext=\"edit\">\r\n";
  out << "    <o:idmap v:ext=\"edit\" data=\"";
  // Lists the blocks in use, such as "1,2" for two blocks starting at 1.
  for (uint32_t b = 0; b < plan.IdBlockCount; ++b) out << (b > 0 ? "," : "") << plan.FirstIdBlock + b;
  out << "\" />\r\n";
  out << "  </o:shapelayout>\r\n";
  out << "  <v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">\r\n";
  out << "    <v:stroke joinstyle=\"miter\"/>\r\n";
  out << "    <v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/>\r\n";
  out << "  </v:shapetype>\r\n";
  size_t k = 0;
  for (const TsComment* note : plan.Notes) {
    ++k;
    // Each block holds 1023 shapes. Example: with FirstIdBlock 1, note 1 gets id 1025 and note
    // 1023 gets 2047; note 1024 moves to block 2 as 2049.
    int64_t block = plan.FirstIdBlock + static_cast<int64_t>((k - 1) / 1023);
    int64_t shapeId = block * 1024 + static_cast<int64_t>((k - 1) % 1023) + 1;
    out << "\r\n";
    out << "  <v:shape id=\"_x0000_s" << shapeId << "\" type=\"#_x0000_t202\" \r\n";
    out << "       style=\"position:absolute; width:108pt; height:52.5pt; z-index:" << k << "; visibility:hidden\" \r\n";
    out << "       fillcolor=\"#ffffe1\" o:insetmode=\"auto\"> \r\n";
    out << "    <v:fill color2=\"#ffffe1\" />\r\n";
    out << "    <v:shadow on=\"t\" color=\"black\" obscured=\"t\" />\r\n";
    out << "    <v:path o:connecttype=\"none\" />\r\n";
    out << "    <v:textbox style=\"mso-direction-alt:auto\">\r\n";
    out << "      <div style=\"text-align:left\"></div>\r\n";
    out << "    </v:textbox>\r\n";
    out << "    <x:ClientData ObjectType=\"Note\">\r\n";
    out << "      <x:MoveWithCells />\r\n";
    out << "      <x:SizeWithCells />\r\n";
    out << "      <x:Anchor> 1, 15, 0, 2, 2, 79, 4, 4</x:Anchor>\r\n";
    out << "      <x:AutoFill>False</x:AutoFill>\r\n";
    // Row and column are 0-based here.
    out << "      <x:Row>" << note->Row << "</x:Row>\r\n";
    out << "      <x:Column>" << note->Col << "</x:Column>\r\n";
    out << "    </x:ClientData>\r\n";
    out << "  </v:shape>\r\n";
    if (out.Full()) co_yield true;
  }
  out << "</xml>";
}

// rId1 and rId2 go to the notes, then come the valid links, the image drawing and the
// header/footer drawing, with the ids PlanSheet planned.
TXlsxPartTask TsSpreadOOXMLWriter::SheetRels(TXlsxPartOut& out, size_t index) {
  const TSheetPlan& plan = FSheets[index];
  out << kXmlHead << "\r\n<Relationships xmlns=\"" << kPkgRelNs << "\">\r\n";
  if (!plan.Notes.empty()) {
    out << "  <Relationship Id=\"rId2\" Target=\"../comments" << index + 1 << ".xml\" Type=\"" << kRelTypeBase
        << "comments\" />\r\n";
    out << "  <Relationship Id=\"rId1\" Target=\"../drawings/vmlDrawing" << plan.VmlNumber << ".vml\" Type=\""
        << kRelTypeBase << "vmlDrawing\" />\r\n";
  }
  for (const TLinkPlan& link : plan.Links) {
    if (link.RelId == 0) continue;
    out << "  <Relationship Id=\"rId" << link.RelId << "\" Target=\"";
    out.Attr(link.Uri);
    // Link targets lie outside the package.
    out << "\" TargetMode=\"External\" Type=\"" << kRelTypeBase << "hyperlink\" />\r\n";
    if (out.Full()) co_yield true;
  }
  if (!plan.Pictures.empty())
    out << "  <Relationship Id=\"rId" << plan.DrawingRelId << "\" Target=\"../drawings/drawing" << index + 1
        << ".xml\" Type=\"" << kRelTypeBase << "drawing\" />\r\n";
  if (!plan.HeaderImages.empty())
    out << "  <Relationship Id=\"rId" << plan.HeaderDrawingRelId << "\" Target=\"../drawings/vmlDrawing"
        << plan.HeaderVmlNumber << ".vml\" Type=\"" << kRelTypeBase << "vmlDrawing\" />\r\n";
  out << "</Relationships>";
}

// --- images ---

std::string TsSpreadOOXMLWriter::MediaName(int object) const {
  // Derived from the object's index, so the media part, the drawing relationships and the header
  // relationships all name the same file. Example: object 2 holding a png image is "image3.png".
  return "image" + std::to_string(object + 1) + "." + GetImageTypeExt(FWorkbook->GetEmbeddedObj(object)->ImageType);
}

// Every embedded image goes into the package, also one no sheet shows: the workbook holds it.
void TsSpreadOOXMLWriter::WriteMedia(TXlsxPackageWriter& package) {
  // Only objects with a known image type are added; the size passed is the stream's byte count.
  for (size_t j = 0; j < FWorkbook->EmbeddedObjects.size(); ++j)
    if (KnownImage(static_cast<int>(j)))
      // The data goes in as it is: its size is known, so no dry run measures it.
      package.Add(
          "xl/media/" + MediaName(static_cast<int>(j)), [this, j](TXlsxPartOut& o) { return Media(o, j); },
          FWorkbook->EmbeddedObjects[j]->Stream.Size());
}

// Copies the object's bytes in chunks of kChunkSize and yields after each; an empty object yields
// nothing.
TXlsxPartTask TsSpreadOOXMLWriter::Media(TXlsxPartOut& out, size_t index) {
  TMemoryStream& data = FWorkbook->EmbeddedObjects[index]->Stream;
  const char* bytes = reinterpret_cast<const char*>(data.Memory());
  for (size_t at = 0, size = static_cast<size_t>(data.Size()); at < size; at += kChunkSize) {
    out << std::string_view(bytes + at, std::min(kChunkSize, size - at));
    co_yield true;
  }
}

namespace {

// Millimetres in EMU, the unit of DrawingML lengths.
int64_t Emu(double mm) { return RoundHalfAway(mm * 36000); }

// Millimetres as points for a VML style: two decimals at most, never an exponent.
std::string VmlPoints(double mm) {
  // Example: 25.4 mm is 72 points, formatted "72.00" and trimmed to "72"; 10 mm gives "28.35".
  char buf[340];
  auto r = std::to_chars(buf, buf + sizeof buf, MMToPts(mm), std::chars_format::fixed, 2);
  std::string text(buf, r.ptr);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// One anchor per planned image, with its from and to cells, the offsets and the picture; a
// hyperlink goes into the picture's properties.
TXlsxPartTask TsSpreadOOXMLWriter::Drawing(TXlsxPartOut& out, size_t index) {
  out << kXmlHead << "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                     "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  for (const TPicturePlan& picture : FSheets[index].Pictures) {
    const TsImageExtent& e = picture.Extent;
    std::string descr = ExtractFileName(FWorkbook->GetEmbeddedObj(picture.Image->Index)->FileName);
    std::string attrs = "id=\"" + std::to_string(picture.Number + 3) + "\" name=\"Graphic " +
                        std::to_string(picture.Number + 2) + "\" descr=\"";
    // The embedded object's file name is used, or "image" when it has none.
    AppendEscaped(attrs, descr.empty() ? "image" : descr, true);
    attrs += "\"";
    out << "<xdr:twoCellAnchor editAs=\"oneCell\">";
    // Offsets are millimetres written as EMU, 36000 per millimetre, so 10 mm becomes 360000.
    out << "<xdr:from><xdr:col>" << e.Col1 << "</xdr:col><xdr:colOff>" << Emu(e.ColOffs1) << "</xdr:colOff><xdr:row>"
        << e.Row1 << "</xdr:row><xdr:rowOff>" << Emu(e.RowOffs1) << "</xdr:rowOff></xdr:from>";
    out << "<xdr:to><xdr:col>" << e.Col2 << "</xdr:col><xdr:colOff>" << Emu(e.ColOffs2) << "</xdr:colOff><xdr:row>"
        << e.Row2 << "</xdr:row><xdr:rowOff>" << Emu(e.RowOffs2) << "</xdr:rowOff></xdr:to>";
    out << "<xdr:pic><xdr:nvPicPr><xdr:cNvPr " << attrs;
    if (picture.LinkRelId > 0) {
      out << "><a:hlinkClick xmlns:r=\"" << kRelNs << "\" r:id=\"rId" << picture.LinkRelId << "\" ";
      if (!picture.Image->HyperlinkToolTip.empty()) {
        out << "tooltip=\"";
        out.Attr(picture.Image->HyperlinkToolTip);
        out << "\" ";
      }
      out << "/></xdr:cNvPr>";
    } else {
      out << " />";
    }
    out << "<xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill>"
           "<a:blip xmlns:r=\"" << kRelNs << "\" r:embed=\"rId" << picture.BlipRelId
        << "\" cstate=\"print\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\""
        << Emu(e.X) << "\" y=\"" << Emu(e.Y) << "\"/><a:ext cx=\"" << Emu(e.Width) << "\" cy=\"" << Emu(e.Height)
        << "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>";
    out << "</xdr:twoCellAnchor>";
    if (out.Full()) co_yield true;
  }
  out << "</xdr:wsDr>";
}

// One image relationship per picture, preceded by its external hyperlink when it has one; the ids
// are those PlanPictures gave.
TXlsxPartTask TsSpreadOOXMLWriter::DrawingRels(TXlsxPartOut& out, size_t index) {
  out << kXmlHead << "\r\n<Relationships xmlns=\"" << kPkgRelNs << "\">\r\n";
  for (const TPicturePlan& picture : FSheets[index].Pictures) {
    if (picture.LinkRelId > 0) {
      out << "  <Relationship Id=\"rId" << picture.LinkRelId << "\" Type=\"" << kRelTypeBase << "hyperlink\" Target=\"";
      out.Attr(picture.LinkUri);
      out << "\" TargetMode=\"External\"/>\r\n";
    }
    out << "  <Relationship Id=\"rId" << picture.BlipRelId << "\" Type=\"" << kRelTypeBase
        << "image\" Target=\"../media/" << MediaName(picture.Image->Index) << "\"/>\r\n";
    if (out.Full()) co_yield true;
  }
  out << "</Relationships>";
}

// Header/footer images as VML shapes, all in the sheet's single id block.
TXlsxPartTask TsSpreadOOXMLWriter::VmlHeaderImages(TXlsxPartOut& out, size_t index) {
  const TSheetPlan& plan = FSheets[index];
  out << "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" \r\n"
         "     xmlns:o=\"urn:schemas-microsoft-com:office:office\" \r\n"
         "     xmlns:x=\"urn:schemas-microsoft-com:office:excel\"> \r\n"
         "  <o:shapelayout v:ext=\"edit\">\r\n"
         "    <o:idmap v:ext=\"edit\" data=\"" << plan.HeaderIdBlock << "\"/>\r\n"
         "  </o:shapelayout>\r\n"
         "  <v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" \r\n"
         "               o:spt=\"75\" o:preferrelative=\"t\" \r\n"
         "               path=\"m@4@5l@4@11@9@11@9@5xe\" filled=\"f\" stroked=\"f\">\r\n"
         "    <v:stroke joinstyle=\"miter\"/>\r\n"
         "    <v:formulas>\r\n"
         "      <v:f eqn=\"if lineDrawn pixelLineWidth 0\"/>\r\n"
         "      <v:f eqn=\"sum @0 1 0\"/>\r\n"
         "      <v:f eqn=\"sum 0 0 @1\"/>\r\n"
         "      <v:f eqn=\"prod @2 1 2\"/>\r\n"
         "      <v:f eqn=\"prod @3 21600 pixelWidth\"/>\r\n"
         "      <v:f eqn=\"prod @3 21600 pixelHeight\"/>\r\n"
         "      <v:f eqn=\"sum @0 0 1\"/>\r\n"
         "      <v:f eqn=\"prod @6 1 2\"/>\r\n"
         "      <v:f eqn=\"prod @7 21600 pixelWidth\"/>\r\n"
         "      <v:f eqn=\"sum @8 21600 0\"/>\r\n"
         "      <v:f eqn=\"prod @7 21600 pixelHeight\"/>\r\n"
         "      <v:f eqn=\"sum @10 21600 0\"/>\r\n"
         "    </v:formulas>\r\n"
         "    <v:path o:extrusionok=\"f\" gradientshapeok=\"t\" o:connecttype=\"rect\"/>\r\n"
         "    <o:lock v:ext=\"edit\" aspectratio=\"t\"/>\r\n"
         " </v:shapetype>\r\n";
  // Shape ids count up from the first id of the block.
  int64_t shapeId = static_cast<int64_t>(plan.HeaderIdBlock) * 1024 + 1;
  for (const THeaderImagePlan& image : plan.HeaderImages) {
    const TsEmbeddedObj* object = FWorkbook->GetEmbeddedObj(image.Object);
    std::string title = ChangeFileExt(ExtractFileName(object->FileName), "");
    // The shape id names the section: "LCR" picks left, centre or right, and H or F the header or
    // footer, so a centre footer image is "CF".
    out << " <v:shape id=\"" << "LCR"[image.Section] << (image.Footer ? 'F' : 'H') << "\" o:spid=\"_x0000_s" << shapeId
        << "\" type=\"#_x0000_t75\"\r\n   style='position:absolute;margin-left:0;margin-top:0;width:";
    // Width and height come from the embedded object and are written in points.
    out << VmlPoints(object->ImageWidth) << "pt;height:" << VmlPoints(object->ImageHeight) << "pt;z-index:" << image.RelId << "'>\r\n   <v:imagedata o:relid=\"rId" << image.RelId << "\" o:title=\"";
    out.Attr(title.empty() ? "image" : title);
    out << "\"/>\r\n   <o:lock v:ext=\"edit\" rotation=\"t\" />\r\n </v:shape>\r\n";
    ++shapeId;
  }
  out << "</xml>";
  co_return;
}

// One image relationship per header/footer image, with the ids PlanHeaderImages gave.
TXlsxPartTask TsSpreadOOXMLWriter::VmlHeaderImageRels(TXlsxPartOut& out, size_t index) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships xmlns=\"" << kPkgRelNs
      << "\">\r\n";
  for (const THeaderImagePlan& image : FSheets[index].HeaderImages) {
    out << "<Relationship Id=\"rId" << image.RelId << "\" Target=\"../media/" << MediaName(image.Object) << "\" Type=\""
        << kRelTypeBase << "image\" />";
    if (!image.Footer) out << "\r\n";
  }
  out << "</Relationships>";
  co_return;
}

}  // namespace quarlen
