// Builds BIFF record streams byte by byte for the reader tests: records, BIFF8 and BIFF5
// workbook streams with their BOUNDSHEET positions, and compound documents around them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/UStreams.h"
#include "spreadsheet/biff/olestorage.h"

namespace quarlen::test {

class TBytes {
 public:
  TBytes& u8(uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    return *this;
  }
  TBytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  TBytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  TBytes& f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    u32(static_cast<uint32_t>(bits));
    return u32(static_cast<uint32_t>(bits >> 32));
  }
  TBytes& raw(const std::string& bytes) {
    s += bytes;
    return *this;
  }
  // UTF-16LE of an ASCII/Latin-1 text.
  TBytes& wide(const std::string& latin1) {
    for (unsigned char c : latin1) u16(c);
    return *this;
  }
  // A BIFF8 string: count (2 bytes, or 1 when shortCount), option byte 0, 8-bit characters.
  TBytes& str8(const std::string& latin1, bool shortCount = false) {
    if (shortCount) u8(static_cast<uint32_t>(latin1.size()));
    else u16(static_cast<uint32_t>(latin1.size()));
    return u8(0).raw(latin1);
  }
  operator std::string() const { return s; }
  std::string s;
};

inline std::string Record(uint16_t id, const std::string& data) {
  return TBytes().u16(id).u16(static_cast<uint32_t>(data.size())).raw(data);
}

inline std::string Bof(uint16_t version, uint16_t type) {
  return Record(0x0809, TBytes().u16(version).u16(type).u16(0).u16(0).u32(0).u32(0));
}
inline std::string Eof() { return Record(0x000A, ""); }

// A workbook stream: the globals, then one sub-stream per sheet (name, records between BOF
// and EOF). BOUNDSHEET records are made with the sheets' real positions; `positions` may
// replace them (a value of 0 keeps the real one).
inline std::string WorkbookStream(const std::string& globals, const std::vector<std::pair<std::string, std::string>>& sheets,
                                  bool biff8 = true, std::vector<uint32_t> positions = {}) {
  uint16_t version = biff8 ? 0x0600 : 0x0500;
  auto boundsheet = [&](uint32_t pos, const std::string& name) {
    TBytes b;
    b.u32(pos).u8(0).u8(0).u8(static_cast<uint32_t>(name.size()));
    if (biff8) b.u8(0);
    b.raw(name);
    return Record(0x0085, b);
  };
  size_t globalsSize = Bof(version, 5).size() + globals.size() + Eof().size();
  for (const auto& sheet : sheets) globalsSize += boundsheet(0, sheet.first).size();
  std::vector<std::string> bodies;
  for (const auto& sheet : sheets) bodies.push_back(Bof(version, 0x10) + sheet.second + Eof());
  std::string out = Bof(version, 5) + globals;
  size_t pos = globalsSize;
  for (size_t i = 0; i < sheets.size(); ++i) {
    uint32_t at = static_cast<uint32_t>(pos);
    if (i < positions.size() && positions[i] != 0) at = positions[i];
    out += boundsheet(at, sheets[i].first);
    pos += bodies[i].size();
  }
  out += Eof();
  for (const auto& body : bodies) out += body;
  return out;
}

inline TMemoryStream MemoryOf(const std::string& bytes) {
  TMemoryStream m;
  if (!bytes.empty()) m.WriteBuffer(bytes.data(), bytes.size());
  m.SetPosition(0);
  return m;
}

// A compound document holding `bytes` as the stream `name`.
inline TMemoryStream CompoundDocument(const std::string& bytes, const std::string& name) {
  TMemoryStream content = MemoryOf(bytes), container;
  TOLEStorage().WriteOLEStream(container, content, name);
  container.SetPosition(0);
  return container;
}

// Cell records of BIFF5/BIFF8.
inline std::string Number(uint32_t row, uint32_t col, uint32_t xf, double v) {
  return Record(0x0203, TBytes().u16(row).u16(col).u16(xf).f64(v));
}
inline std::string RK(uint32_t row, uint32_t col, uint32_t xf, uint32_t rk) {
  return Record(0x027E, TBytes().u16(row).u16(col).u16(xf).u32(rk));
}
inline std::string LabelSST(uint32_t row, uint32_t col, uint32_t xf, uint32_t index) {
  return Record(0x00FD, TBytes().u16(row).u16(col).u16(xf).u32(index));
}
inline std::string Label8(uint32_t row, uint32_t col, const std::string& latin1) {
  return Record(0x0204, TBytes().u16(row).u16(col).u16(0).str8(latin1));
}
inline std::string Label5(uint32_t row, uint32_t col, const std::string& bytes) {
  return Record(0x0204, TBytes().u16(row).u16(col).u16(0).u16(static_cast<uint32_t>(bytes.size())).raw(bytes));
}

// Formats: a FORMAT record (BIFF8) and a BIFF8 XF with a font and a format index.
inline std::string Format8(uint32_t index, const std::string& text) {
  return Record(0x041E, TBytes().u16(index).str8(text));
}
inline std::string Font8(const std::string& name, uint32_t height = 200, uint32_t weight = 400,
                         uint32_t options = 0) {
  return Record(0x0031, TBytes().u16(height).u16(options).u16(0x7FFF).u16(weight).u16(0).u8(0).u8(0).u8(0).u8(0).str8(
                            name, true));
}
inline std::string XF8(uint32_t font, uint32_t format) {
  return Record(0x00E0, TBytes().u16(font).u16(format).u16(1).u8(0x20).u8(0).u8(0).u8(0).u32(0).u32(0).u16(0x20C0));
}

}  // namespace quarlen::test
