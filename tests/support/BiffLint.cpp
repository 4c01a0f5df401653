// See BiffLint.h.
#include "support/BiffLint.h"

#include <map>
#include <set>

#include "app/UExceptions.h"
#include "app/UStreams.h"
#include "spreadsheet/biff/olestorage.h"

namespace quarlen::test {

namespace {

// One record as split from the stream: Pos is the offset of its 4-byte header, and Data points
// just past that header into the byte vector given to LintBiffStream, so a TRecord is only usable
// while that vector lives.
struct TRecord {
  size_t Pos = 0;  // of the header
  uint16_t Id = 0;
  uint16_t Size = 0;
  const uint8_t* Data = nullptr;
};

// Little-endian reads; bytes 0x34 0x12 give 0x1234, and Get32 joins two such halves with the low
// half first.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }

// At least four hex digits, so 0x3C prints as "0x003C"; larger values print more, and the 16-byte
// buffer holds "0x" plus eight digits.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// The data of SST and its CONTINUE records, read string by string.
class TSstReader {
 public:
  // The parts are the data of the SST record followed by that of each CONTINUE right after it, in
  // stream order; problems is held by reference and must outlive the reader.
  TSstReader(std::vector<std::pair<const uint8_t*, size_t>> parts, std::vector<std::string>& problems)
      : FParts(std::move(parts)), FProblems(problems) {}

  // Reads the total and unique counts from the first 8 bytes, then Unique strings. A string may
  // begin exactly at a part boundary, where no option byte is read. The first failure pushes one
  // message and stops; at the end both the current part and the list of parts must be used up.
  bool Run() {
    if (FParts.empty() || FParts[0].second < 8) return Fail("SST record shorter than its counts");
    Total = Get32(FParts[0].first);
    Unique = Get32(FParts[0].first + 4);
    FPos = 8;
    for (uint32_t i = 0; i < Unique; ++i) {
      if (Left() == 0 && !Next()) return Fail("SST holds " + std::to_string(i) + " of its " + std::to_string(Unique) + " strings");
      if (!String(i)) return false;
    }
    if (Left() != 0 || FPart + 1 != FParts.size()) return Fail("SST has bytes after its last string");
    return true;
  }

  // Total is later compared with the number of LABELSST records; Unique bounds the indexes those
  // records use.
  uint32_t Total = 0;
  uint32_t Unique = 0;

 private:
  bool Fail(const std::string& text) {
    FProblems.push_back(text);
    return false;
  }
  size_t Left() const { return FParts[FPart].second - FPos; }
  // Leaves FPart and FPos unchanged when there is no further part, so callers only report and
  // return.
  bool Next() {
    if (FPart + 1 >= FParts.size()) return false;
    ++FPart;
    FPos = 0;
    return true;
  }
  const uint8_t* At() const { return FParts[FPart].first + FPos; }

  // The header is a 16-bit character count and an option byte in which only bits 0x01 (wide), 0x04
  // (extension size follows) and 0x08 (run count follows) may be set; none of its fields may be
  // split across parts.
  bool String(uint32_t index) {
    std::string where = "SST string " + std::to_string(index);
    if (Left() < 3) return Fail(where + ": header split over records");
    uint32_t chars = Get16(At());
    uint8_t options = At()[2];
    FPos += 3;
    if (options & 0xF2) return Fail(where + ": option byte " + Hex(options));
    uint32_t runs = 0, ext = 0;
    if (options & 0x08) {
      if (Left() < 2) return Fail(where + ": header split over records");
      runs = Get16(At());
      FPos += 2;
    }
    if (options & 0x04) {
      if (Left() < 4) return Fail(where + ": header split over records");
      ext = Get32(At());
      FPos += 4;
    }
    bool wide = options & 1;
    uint32_t got = 0;
    uint16_t lastUnit = 0;
    // Takes as many characters as the current part holds. With wide text avail is Left()/2, so an
    // odd leftover byte fails as a split character. For example, 5 wide characters with 6 bytes
    // left: take 3, then the next part starts with a fresh option byte whose bit 0 sets the width
    // of the remaining 2.
    while (true) {
      size_t avail = wide ? Left() / 2 : Left();
      size_t take = std::min<size_t>(avail, chars - got);
      // Remembers the last UTF-16 unit of this part, because a high surrogate (0xD800 to 0xDBFF)
      // right before a boundary means a pair is split.
      if (wide && take > 0) lastUnit = Get16(At() + 2 * (take - 1));
      FPos += wide ? 2 * take : take;
      got += static_cast<uint32_t>(take);
      if (got == chars) break;
      if (Left() != 0) return Fail(where + ": a record ends inside a character");
      if (wide && take > 0 && lastUnit >= 0xD800 && lastUnit <= 0xDBFF)
        return Fail(where + ": a surrogate pair is split over records");
      if (!Next()) return Fail(where + ": the characters run past the last record");
      uint8_t fresh = At()[0];
      if (fresh & 0xFE) return Fail(where + ": CONTINUE option byte " + Hex(fresh));
      wide = fresh & 1;
      FPos += 1;
    }
    uint32_t previous = 0;
    // Each run is 4 bytes and may start in the next part but not straddle one. Its first 16 bits
    // must lie below the character count and rise strictly from run to run; the other 16 bits are
    // not checked.
    for (uint32_t k = 0; k < runs; ++k) {
      if (Left() == 0 && !Next()) return Fail(where + ": runs run past the last record");
      if (Left() < 4) return Fail(where + ": a run is split over records");
      uint32_t first = Get16(At());
      if (first >= chars || (k > 0 && first <= previous)) return Fail(where + ": run " + std::to_string(k) + " starts at " + std::to_string(first));
      previous = first;
      FPos += 4;
    }
    // The extension block is only skipped, across as many parts as it spans, without checking its
    // content.
    while (ext > 0) {
      if (Left() == 0 && !Next()) return Fail(where + ": extension runs past the last record");
      size_t take = std::min<size_t>(Left(), ext);
      FPos += take;
      ext -= static_cast<uint32_t>(take);
    }
    return true;
  }

  std::vector<std::pair<const uint8_t*, size_t>> FParts;
  std::vector<std::string>& FProblems;
  size_t FPart = 0;
  size_t FPos = 0;
};

}  // namespace

// Works in passes: split the stream into records, group them into BOF/EOF sub-streams, check the
// globals (fonts, formats, XFs, SST), then each sheet's records, then cross-check the SST total.
// Problems accumulate as text; an empty result means nothing was found.
std::vector<std::string> LintBiffStream(const std::vector<uint8_t>& s) {
  std::vector<std::string> problems;
  auto problem = [&](const std::string& text) { problems.push_back(text); };

  // Records.
  std::vector<TRecord> records;
  // A record whose data exceeds 8224 bytes is reported but still walked; a truncated header or
  // body ends the split.
  for (size_t pos = 0; pos < s.size();) {
    if (s.size() - pos < 4) {
      problem("stream ends inside a record header at " + std::to_string(pos));
      break;
    }
    TRecord r{pos, Get16(&s[pos]), Get16(&s[pos + 2]), &s[pos] + 4};
    if (r.Size > 8224) problem("record " + Hex(r.Id) + " at " + std::to_string(pos) + " holds " + std::to_string(r.Size) + " bytes");
    // pos + 4 fits in the stream here, so this subtraction cannot wrap.
    if (s.size() - pos - 4 < r.Size) {
      problem("record " + Hex(r.Id) + " at " + std::to_string(pos) + " runs past the stream");
      break;
    }
    records.push_back(r);
    pos += 4 + r.Size;
  }
  if (records.empty()) {
    problem("empty stream");
    return problems;
  }

  // Sub-streams.
  struct TSub {
    size_t First, Last;  // record indexes of BOF and EOF
    uint16_t Type;
  };
  std::vector<TSub> subs;
  // A BOF inside an open sub-stream is reported and starts a new one, so the outer BOF is dropped.
  // The type word sits right after the 0x0600 version word.
  bool open = false;
  size_t bofIndex = 0;
  uint16_t type = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const TRecord& r = records[i];
    if (r.Id == 0x0809) {
      if (open) problem("BOF at " + std::to_string(r.Pos) + " inside another sub-stream");
      if (r.Size < 16 || Get16(r.Data) != 0x0600) problem("BOF at " + std::to_string(r.Pos) + " is no BIFF8 BOF");
      type = r.Size >= 4 ? Get16(r.Data + 2) : 0;
      open = true;
      bofIndex = i;
    } else if (r.Id == 0x000A) {
      if (!open) problem("EOF at " + std::to_string(r.Pos) + " without BOF");
      else subs.push_back({bofIndex, i, type});
      open = false;
    } else if (!open) {
      problem("record " + Hex(r.Id) + " at " + std::to_string(r.Pos) + " outside a sub-stream");
    }
  }
  if (open) problem("the stream ends inside a sub-stream");
  // Later passes index subs[0], so a missing or misplaced globals sub-stream (type 0x0005) ends
  // the check here.
  if (subs.empty() || subs[0].First != 0 || subs[0].Type != 0x0005) {
    problem("the stream does not start with the workbook globals");
    return problems;
  }

  // Globals.
  std::vector<uint32_t> sheetPositions;
  std::vector<std::pair<const uint8_t*, size_t>> sstParts;
  uint32_t fonts = 0;
  std::set<uint32_t> formats;
  std::vector<std::pair<uint16_t, size_t>> xfs;  // type/protection word, record position
  std::vector<uint32_t> xfFonts;
  uint16_t previousId = 0;
  // True only while the records since the SST are CONTINUEs; any other record clears it, so a
  // CONTINUE further on is reported.
  bool inSst = false;
  for (size_t i = subs[0].First; i <= subs[0].Last; ++i) {
    const TRecord& r = records[i];
    if (r.Id == 0x003C) {
      if (!inSst) problem("CONTINUE at " + std::to_string(r.Pos) + " after " + Hex(previousId));
      else sstParts.emplace_back(r.Data, r.Size);
      continue;
    }
    inSst = false;
    previousId = r.Id;
    switch (r.Id) {
      case 0x0085:
        if (r.Size >= 4) sheetPositions.push_back(Get32(r.Data));
        break;
      case 0x0031: ++fonts; break;
      case 0x041E:
        if (r.Size >= 2) formats.insert(Get16(r.Data));
        break;
      // An XF must hold 20 bytes, with font at offset 0, format at 2 and the type/protection word
      // at 4. A format of 164 or more must already have appeared as a FORMAT, which is why this
      // check runs in record order.
      case 0x00E0: {
        if (r.Size != 20) {
          problem("XF at " + std::to_string(r.Pos) + " holds " + std::to_string(r.Size) + " bytes");
          break;
        }
        uint32_t font = Get16(r.Data), format = Get16(r.Data + 2);
        std::string where = "XF " + std::to_string(xfs.size());
        xfs.emplace_back(Get16(r.Data + 4), r.Pos);
        xfFonts.push_back(font);
        if (font == 4) problem(where + " uses font 4");
        if (format >= 164 && formats.count(format) == 0) problem(where + " uses number format " + std::to_string(format) + " before or without its FORMAT");
        if (r.Data[9] & 0x03) problem(where + ": used-attribute byte " + Hex(r.Data[9]));
        break;
      }
      case 0x00FC:
        if (!sstParts.empty()) problem("second SST at " + std::to_string(r.Pos));
        sstParts.clear();
        sstParts.emplace_back(r.Data, r.Size);
        inSst = true;
        break;
      default: break;
    }
  }
  // Font references are checked once every FONT is known.
  for (size_t k = 0; k < xfFonts.size(); ++k)
    if (xfFonts[k] > fonts) problem("XF " + std::to_string(k) + " uses font " + std::to_string(xfFonts[k]) + " of " + std::to_string(fonts));
  // The first 15 XFs must be style XFs (bit 0x04) whose parent field, the top 12 bits, is 0xFFF;
  // every later XF must be a cell XF whose parent is a style XF.
  if (xfs.size() < 16) problem("only " + std::to_string(xfs.size()) + " XF records");
  for (size_t k = 0; k < xfs.size(); ++k) {
    uint16_t word = xfs[k].first;
    bool style = word & 0x04;
    uint32_t parent = word >> 4;
    std::string where = "XF " + std::to_string(k);
    if (k < 15) {
      if (!style || parent != 0xFFF) problem(where + " should be a style XF without parent, type word " + Hex(word));
    } else if (style) {
      problem(where + " is a style XF among the cell XFs");
    } else if (parent >= xfs.size() || !(xfs[parent].first & 0x04)) {
      problem(where + " has parent " + std::to_string(parent) + ", which is no style XF");
    }
  }

  uint32_t sstTotal = 0, sstUnique = 0;
  bool sstOk = false;
  // The SST is parsed only after the whole globals pass, since its CONTINUE data is gathered along
  // the way.
  if (!sstParts.empty()) {
    TSstReader reader(sstParts, problems);
    sstOk = reader.Run();
    sstTotal = reader.Total;
    sstUnique = reader.Unique;
  }

  // Sheets.
  std::map<size_t, size_t> subAt;  // stream position of a BOF -> sub-stream
  // Maps each sheet BOF's stream offset to its sub-stream index, so BOUNDSHEET k must land on
  // sub-stream k + 1 and that BOF must have type 0x0010.
  for (size_t k = 1; k < subs.size(); ++k) subAt[records[subs[k].First].Pos] = k;
  if (sheetPositions.size() != subs.size() - 1)
    problem(std::to_string(sheetPositions.size()) + " BOUNDSHEET records for " + std::to_string(subs.size() - 1) + " sheets");
  for (size_t k = 0; k < sheetPositions.size(); ++k) {
    auto it = subAt.find(sheetPositions[k]);
    if (it == subAt.end()) problem("BOUNDSHEET " + std::to_string(k) + " points at " + std::to_string(sheetPositions[k]) + ", no BOF");
    else if (it->second != k + 1) problem("BOUNDSHEET " + std::to_string(k) + " points at sheet " + std::to_string(it->second));
    else if (subs[it->second].Type != 0x0010) problem("BOUNDSHEET " + std::to_string(k) + " points at a BOF of type " + Hex(subs[it->second].Type));
  }
  uint32_t labelSst = 0;
  for (size_t k = 1; k < subs.size(); ++k) {
    for (size_t i = subs[k].First + 1; i < subs[k].Last; ++i) {
      const TRecord& r = records[i];
      std::string where = "sheet " + std::to_string(k - 1) + " record " + Hex(r.Id) + " at " + std::to_string(r.Pos);
      switch (r.Id) {
        // These records start with row, column and XF. The XF must be a cell XF, at least 15 and
        // below the XF count; a LABELSST must hold 10 bytes and index a string below Unique. A
        // LABEL holds 9 bytes plus its text: 3 wide characters give 15.
        case 0x0201: case 0x0203: case 0x0204: case 0x0205: case 0x00FD: case 0x00D6: case 0x027E: case 0x0006: {
          if (r.Size < 6) {
            problem(where + " too short");
            break;
          }
          // Rows are 16-bit, so only the column can leave the grid.
          uint32_t col = Get16(r.Data + 2), xf = Get16(r.Data + 4);
          if (col > 255) problem(where + ": column " + std::to_string(col));
          if (xf >= xfs.size() || xf < 15) problem(where + ": XF " + std::to_string(xf));
          if (r.Id == 0x00FD) {
            ++labelSst;
            if (r.Size != 10) problem(where + " holds " + std::to_string(r.Size) + " bytes");
            else if (!sstOk || Get32(r.Data + 6) >= sstUnique) problem(where + ": string " + std::to_string(Get32(r.Data + 6)) + " of " + std::to_string(sstUnique));
          }
          if (r.Id == 0x0203 && r.Size != 14) problem(where + " holds " + std::to_string(r.Size) + " bytes");
          if (r.Id == 0x0204 && (r.Size < 9 || r.Size != 9 + Get16(r.Data + 6) * ((r.Data[8] & 1) ? 2 : 1)))
            problem(where + ": LABEL size does not match its text");
          break;
        }
        // The first 16 bits are the range count, at most 1026, and each range takes 8 bytes, so 3
        // ranges need exactly 26.
        case 0x00E5: {
          uint32_t count = r.Size >= 2 ? Get16(r.Data) : 0;
          if (count > 1026) problem(where + ": " + std::to_string(count) + " merged ranges");
          if (r.Size != 2 + 8 * count) problem(where + ": size " + std::to_string(r.Size) + " for " + std::to_string(count) + " ranges");
          break;
        }
        case 0x003C: problem(where + ": CONTINUE in a sheet"); break;
        case 0x0809: break;
        default: break;
      }
    }
  }
  // Compared only when the SST parsed fully, because otherwise Total may not be trustworthy.
  if (sstOk && sstTotal != labelSst)
    problem("SST total " + std::to_string(sstTotal) + " but " + std::to_string(labelSst) + " LABELSST records");
  if (sstParts.empty() && labelSst > 0) problem(std::to_string(labelSst) + " LABELSST records without SST");
  return problems;
}

// Reads the OLE stream named "Workbook" into memory; any Exception on the way becomes the single
// problem returned.
std::vector<std::string> LintBiffFile(const std::string& path) {
  try {
    TFileStream file(path, TFileStream::fmOpenRead);
    TMemoryStream memory;
    TOLEStorage().ReadOLEStream(file, "Workbook", memory);
    std::vector<uint8_t> bytes(memory.Memory(), memory.Memory() + memory.Size());
    return LintBiffStream(bytes);
  } catch (const Exception& e) {
    return {std::string("cannot read the Workbook stream: ") + e.what()};
  }
}

// Each problem is followed by a newline; no problems give an empty string.
std::string JoinProblems(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

}  // namespace quarlen::test
