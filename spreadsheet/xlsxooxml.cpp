// The Office Open XML spreadsheet reader. Parts are found through the package's relationships
// and parsed with expat as they inflate; each part has a handler that keeps only what the
// model needs (the sheet handler turns every cell into a model cell as soon as it closes).
#include "spreadsheet/xlsxooxml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <span>
#include <tuple>
#include <unordered_map>

#include "app/URtl.h"
#include "text/UDateTime.h"
#include "text/UUtf8.h"
#include "spreadsheet/biff/xlscommon.h"
#include "spreadsheet/vqmNumFormat.h"
#include "spreadsheet/vqmPageLayout.h"
#include "spreadsheet/vqmPalette.h"
#include "spreadsheet/vqmUtils.h"
#include "spreadsheet/vqmxmlcommon.h"

namespace quarlen {

namespace {

constexpr uint32_t kMaxRows = 1048576;
constexpr uint32_t kMaxCols = 16384;
// A hyperlink range of more cells than this is not spread over cells (as merged ranges).
constexpr uint64_t kMaxHyperlinkCells = 1048576;
// Messages kept per read; the rest are only counted, so a damaged file cannot fill memory.
constexpr size_t kMaxMessages = 1000;

// Builds only message texts: the text is wrapped in double quotes as it stands, with nothing
// inside it escaped.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Booleans of the package are "1"/"0" or "true"/"false" in any letter case. Anything else, the
// empty text of an absent attribute included, is neither true nor false. So callers can keep a
// default when the attribute is missing: IsFalse("") is false, and SheetView keeps the grid lines.
bool IsTrue(std::string_view v) { return v == "1" || SameText(v, "true"); }
bool IsFalse(std::string_view v) { return v == "0" || SameText(v, "false"); }

// Trims bytes up to the space from both ends, drops one leading '+' and then needs from_chars to
// take every remaining byte. " +12 " gives 12; "12a", "", "+" and values beyond int64 give false.
bool ParseInt64(std::string_view t, int64_t& value) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  // from_chars takes no '+', hence this step. A '-' stays, so negative numbers still read.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  return error == std::errc() && end == t.data() + t.size();
}

// Numbers of a package always use "." (never the user's separators).
bool ParseNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() != '+' && text.front() > ' ' && text.back() > ' ') {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return true;
  }
  // Texts that from_chars refused, or took only in part (such as "1e"), are left to TryStrToFloat
  // with the default format settings.
  return TryStrToFloat(text, value, DefaultFormatSettings());
}

// The model's line break in comments, headers and footers is CR LF; a CR LF that the package
// already holds (written as _x000D_ and LF) stays one.
std::string LfToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The i == 0 test keeps text[i - 1] from reading before the first byte.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The last segment of a relationship type: ".../relationships/worksheet" -> "worksheet".
std::string_view TypeName(std::string_view type) {
  // A type without any slash is returned whole. Two types whose last segments match compare equal,
  // whatever URI prefix they carry.
  size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

// ===================================================================== streamed parts

// Elements are known by their local name under any prefix ("x:row" is "row"), so files that
// bind the main namespace to a prefix, and Strict files, read alike.
std::string_view LocalName(const char* name) {
  // One pass over the (short) name instead of a search and then a length.
  const char* local = name;
  // `local` ends at the byte after the last colon, so "a:b:row" also gives "row", and a name
  // without a colon is returned whole.
  const char* end = name;
  for (; *end != '\0'; ++end)
    if (*end == ':') local = end + 1;
  return std::string_view(local, static_cast<size_t>(end - local));
}

// A view over the parser's null-terminated array of alternating name and value pointers. It owns
// nothing, so it is valid only during the StartElement callback that built it, and every lookup is
// a linear scan.
class TXmlAttrs {
 public:
  // The array may be null; every loop below tests for that before reading it.
  explicit TXmlAttrs(const char** attrs) : FAttrs(attrs) {}
  // An attribute without prefix.
  const char* Find(std::string_view name) const {
    // The whole written name must match, so Find("id") does not see "r:id". The first matching
    // attribute wins.
    for (const char** p = FAttrs; p != nullptr && *p != nullptr; p += 2)
      if (SameName(*p, name)) return p[1];
    return nullptr;
  }
  // An attribute of that local name under any prefix ("r:id").
  const char* FindNs(std::string_view local) const {
    // Only prefixed names are looked at: an unprefixed "id" is never returned here. A namespace
    // declaration such as "xmlns:id" is passed over, so its URI is not taken for the value.
    for (const char** p = FAttrs; p != nullptr && *p != nullptr; p += 2) {
      const char* colon = std::strchr(*p, ':');
      if (colon != nullptr && local == colon + 1 && std::string_view(*p, colon - *p) != "xmlns") return p[1];
    }
    return nullptr;
  }
  // An absent attribute and an empty one both come back as an empty view. Has or Find must be used
  // where the difference matters.
  std::string_view Get(std::string_view name) const {
    const char* v = Find(name);
    return v != nullptr ? std::string_view(v) : std::string_view();
  }
  bool Has(std::string_view name) const { return Find(name) != nullptr; }

 private:
  // Without measuring the attribute's name first: most names differ in their first letter.
  static bool SameName(const char* attr, std::string_view name) {
    // If the attribute's name is shorter, its '\0' differs from the name's byte and ends the loop
    // before any read past it. The final test needs the attribute to end exactly where `name`
    // ends, so "idx" does not match "id".
    size_t i = 0;
    for (; i < name.size(); ++i)
      if (attr[i] != name[i]) return false;  // also stops at the end of a shorter name
    return attr[i] == '\0';
  }
  const char** FAttrs;
};

// Turns the parser's C callbacks into local names and string views; `final` keeps subclasses on
// Start, End and Chars. One text node may arrive as several Chars calls, which is why every
// handler appends into a buffer and acts on the text only at End.
class TSaxHandler : public TXMLStreamHandler {
 public:
  virtual void Start(std::string_view name, const TXmlAttrs& attrs) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Chars(std::string_view text) { (void)text; }

 private:
  void StartElement(const char* name, const char** attributes) final { Start(LocalName(name), TXmlAttrs(attributes)); }
  void EndElement(const char* name) final { End(LocalName(name)); }
  void CharacterData(const char* data, size_t length) final { Chars(std::string_view(data, length)); }
};

// Streams one part of the package through a handler as it inflates; false when it is missing.
bool ParsePart(TXlsxPackage& package, const std::string& part, TSaxHandler& handler) {
  // The parser is named after the part so that its errors can name where they arose.
  TXMLStreamParser parser(handler, part);
  bool found = package.ReadPart(part, [&](const char* data, size_t size) {
    // Each inflated chunk is fed as not final. Empty chunks are skipped.
    if (size > 0) parser.Feed(data, size, false);
  });
  // The closing feed with the final flag set lets the parser check that the document ended
  // properly. A missing part gets no feed at all, so its handler sees no element.
  if (found) parser.Feed("", 0, true);
  return found;
}

// ===================================================================== relationships

struct TRelationship {
  // Type holds only the last segment of the relationship type (see TypeName), which is what every
  // FindType call compares against.
  std::string Id, Type, Target;
  bool External = false;
};

// Collects every Relationship element at any depth, in document order. Duplicate ids or types are
// all kept, and FindId and FindType return the first of them.
class TRelsHandler : public TSaxHandler {
 public:
  void Start(std::string_view name, const TXmlAttrs& attrs) override {
    if (name != "Relationship") return;
    TRelationship rel;
    rel.Id = attrs.Get("Id");
    rel.Type = TypeName(attrs.Get("Type"));
    rel.Target = attrs.Get("Target");
    rel.External = attrs.Get("TargetMode") == "External";
    Rels.push_back(std::move(rel));
  }
  void End(std::string_view) override {}
  std::vector<TRelationship> Rels;
};

struct TRelsPart {
  // False when the relationships part is absent; Rels is then empty, and callers fall back to
  // usual part names.
  bool Exists = false;
  std::string Source;  // the part the relationships belong to ("" for the package)
  std::vector<TRelationship> Rels;

  const TRelationship* FindType(std::string_view type) const {
    for (const TRelationship& rel : Rels)
      if (rel.Type == type) return &rel;
    return nullptr;
  }
  const TRelationship* FindId(std::string_view id) const {
    for (const TRelationship& rel : Rels)
      if (rel.Id == id) return &rel;
    return nullptr;
  }
  std::string PartOf(const TRelationship* rel) const {
    // An external or absent relationship yields "", which callers take as no part. Otherwise
    // Target is resolved against Source by ResolvePartName.
    return rel == nullptr || rel->External ? std::string() : ResolvePartName(Source, rel->Target);
  }
};

// An empty `source` reads the package's own relationships.
TRelsPart ReadRels(TXlsxPackage& package, const std::string& source) {
  TRelsPart part;
  part.Source = source;
  TRelsHandler handler;
  part.Exists = ParsePart(package, RelsPartName(source), handler);
  part.Rels = std::move(handler.Rels);
  return part;
}

// ===================================================================== fonts

TXlsxColorRef ColorRefOf(std::string_view name, const TXmlAttrs& attrs) {
  // Each colour attribute is kept as raw text with a flag, so an empty attribute differs from an
  // absent one. ElementName is kept because ReadColor treats auto differently for "fgColor".
  TXlsxColorRef c;
  c.ElementName = name;
  auto take = [&](const char* attr, std::string& text, bool& has) {
    if (const char* a = attrs.Find(attr)) {
      text = a;
      has = true;
    }
  };
  take("auto", c.Auto, c.HasAuto);
  take("rgb", c.Rgb, c.HasRgb);
  take("indexed", c.Indexed, c.HasIndexed);
  take("theme", c.Theme, c.HasTheme);
  take("tint", c.Tint, c.HasTint);
  return c;
}

// A font element ("font" of the styles, "rPr" of a rich-text run) as written.
struct TFontSpec {
  // Only what the element states is recorded. Style bits go into Set or Clear, so FontOf can lay
  // the element over the default font, and a bit in neither mask keeps the default's value. The
  // defaulted == lets RunFontOf match a run's properties against recent ones.
  std::string Name;
  std::string Size;
  TsFontStyles Set = 0, Clear = 0;  // style bits the element sets and clears
  bool HasPosition = false;
  TsFontPosition Position = fpNormal;
  bool HasColor = false;
  TXlsxColorRef Color;
  bool IsRunFont = false;
  bool operator==(const TFontSpec&) const = default;

  // One child element of the font.
  void Child(std::string_view name, const TXmlAttrs& attrs) {
    const char* val = attrs.Find("val");
    std::string_view v = val != nullptr ? std::string_view(val) : std::string_view();
    // Keeps Set and Clear disjoint, so the last element for a bit wins: <b/> followed by <b
    // val="0"/> leaves bold in Clear only.
    auto flag = [&](TsFontStyles bit, bool on) {
      if (on) {
        Set |= bit;
        Clear &= ~bit;
      } else {
        Clear |= bit;
        Set &= ~bit;
      }
    };
    if (name == "name" || name == "rFont") {
      // An empty val leaves the name as it was, so FontOf keeps the default font's name.
      if (!v.empty()) Name = v;
      // IsRunFont marks a run's properties, so that ReadFont may reuse an equal font already in
      // the file's list instead of appending one.
      if (name == "rFont") IsRunFont = true;
    } else if (name == "sz") {
      if (!v.empty()) Size = v;
    } else if (name == "b") {
      // No val, "1" or "true" turns the style on; any other value, "yes" included, turns it off.
      // The same holds for italic below.
      flag(fssBold, v.empty() || IsTrue(v));
    } else if (name == "i") {
      flag(fssItalic, v.empty() || IsTrue(v));
    } else if (name == "u") {
      // Any underline kind except false and "none" ("single", "double", or no val at all) sets the
      // one underline bit.
      flag(fssUnderline, !IsFalse(v) && v != "none");
    } else if (name == "strike") {
      // An empty val is not false, so <strike/> sets strike-out.
      flag(fssStrikeOut, !IsFalse(v));
    } else if (name == "vertAlign") {
      HasPosition = true;
      // An unknown value such as "baseline" gives fpNormal, yet HasPosition is still set, so it
      // overrides the default font's position.
      Position = v == "superscript" ? fpSuperscript : v == "subscript" ? fpSubscript : fpNormal;
    } else if (name == "color") {
      HasColor = true;
      Color = ColorRefOf(name, attrs);
    }
  }
};

// ===================================================================== theme

class TThemeHandler : public TSaxHandler {
 public:
  // Depths: theme (1), themeElements (2), clrScheme (3), one named slot (4), the slot's colour
  // element (5).
  void Start(std::string_view name, const TXmlAttrs& attrs) override {
    ++FDepth;
    // Any other element at depth 2 clears FInElements, so a clrScheme found elsewhere is ignored.
    if (FDepth == 2) FInElements = name == "themeElements";
    else if (FDepth == 3 && FInElements && name == "clrScheme") {
      FInScheme = true;
      // Each scheme under themeElements starts the list afresh, so only the last one read counts.
      Colors.clear();
    } else if (FDepth == 4 && FInScheme) {
      // Slots other than these twelve are ignored. Colors follows the order of the slots in the
      // file, not the order of this list.
      static const char* const kNames[] = {"dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
                                           "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
      FWanted = std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; }) !=
                std::end(kNames);
    } else if (FDepth == 5 && FInScheme && FWanted) {
      // The first child element carries the colour: "lastClr" of a system colour, "val" of
      // an RGB colour.
      FWanted = false;
      // An element with neither attribute adds nothing, so the slots after it take lower indexes
      // in Colors.
      std::string_view value = attrs.Has("lastClr") ? attrs.Get("lastClr") : attrs.Get("val");
      // The mask keeps only the low three bytes of the converted colour.
      if (!value.empty()) Colors.push_back(ColorNameToColor("#" + std::string(value)) & 0xFFFFFF);
    }
  }
  // FDepth is still the depth of the element being closed, so closing the scheme or a slot resets
  // its flag before the count drops.
  void End(std::string_view) override {
    if (FDepth == 3) FInScheme = false;
    if (FDepth == 4) FWanted = false;
    --FDepth;
  }
  std::vector<TsColor> Colors;

 private:
  int FDepth = 0;
  bool FInElements = false, FInScheme = false, FWanted = false;
};

// ===================================================================== parts the model drops

// The first cell of a reference list ("B2:B9 D1"); A1 when it reads as none.
void FirstCellOf(std::string_view refs, uint32_t& row, uint32_t& col) {
  // Only the text before the first space is parsed: "B2:B9 D1" gives B2, which is row 1, column 1
  // counted from zero.
  refs = refs.substr(0, refs.find(' '));
  uint32_t row2, col2;
  // Setting both to 0 also overwrites any partial result that a failed parse may have left.
  if (!ParseCellRangeString(refs, row, col, row2, col2) && !ParseCellString(refs, row, col)) row = col = 0;
}

// A drawing part: every anchored chart, picture or shape, at the cell its anchor starts in.
class TDrawingHandler : public TSaxHandler {
 public:
  // Depth 2 is one anchor. Its "from" child at depth 3 holds "row" and "col" texts at depth 4. The
  // first "chart" or "pic" element found at depth 3 or deeper sets the kind, and each anchor's end
  // makes one NoteUnheld call.
  TDrawingHandler(TsWorkbook& book, const std::string& sheet) : FBook(book), FSheet(sheet) {}
  void Start(std::string_view name, const TXmlAttrs&) override {
    ++FDepth;
    if (FDepth == 2) {
      // Reset for every anchor, so an anchor without "from" is counted at A1 and an anchor without
      // chart or picture counts as a shape.
      FRow = FCol = 0;
      FKind = nullptr;
      FInFrom = false;
    } else if (FDepth == 3 && name == "from") {
      FInFrom = true;
    } else if (FInFrom && FDepth == 4 && (name == "row" || name == "col")) {
      // FField points at the value that the gathered text will fill when this element closes.
      FField = name == "row" ? &FRow : &FCol;
      FText.clear();
    } else if (FDepth >= 3 && FKind == nullptr) {
      // FKind stays set once found, so a group holding a chart and then pictures counts once, as a
      // chart.
      if (name == "chart") FKind = "charts";
      else if (name == "pic") FKind = "pictures";
    }
  }
  void End(std::string_view name) override {
    if (FField != nullptr) {
      int64_t value;
      // Text that does not parse, or a value outside [0, INT32_MAX), keeps the reset value 0.
      if (ParseInt64(FText, value) && value >= 0 && value < INT32_MAX) *FField = static_cast<uint32_t>(value);
      FField = nullptr;
    }
    if (FDepth == 3 && name == "from") FInFrom = false;
    // Every anchor is noted once, whatever it holds.
    if (FDepth == 2) FBook.NoteUnheld(FKind != nullptr ? FKind : "shapes", FSheet, FRow, FCol);
    --FDepth;
  }
  void Chars(std::string_view text) override {
    if (FField != nullptr) FText += text;
  }

 private:
  TsWorkbook& FBook;
  // A reference to the caller's string: the handler must not outlive the sheet name it was given.
  const std::string& FSheet;
  int FDepth = 0;
  bool FInFrom = false;
  uint32_t FRow = 0, FCol = 0;
  uint32_t* FField = nullptr;
  std::string FText;
  const char* FKind = nullptr;
};

// The first "ref" of the named element: where a pivot table or a table lies.
class TFirstRefHandler : public TSaxHandler {
 public:
  // FElement is a view, so the text passed in must outlive the handler; callers pass literals.
  explicit TFirstRefHandler(std::string_view element) : FElement(element) {}
  void Start(std::string_view name, const TXmlAttrs& attrs) override {
    // Only the first element of that name that carries "ref" counts. Found stays false if there is
    // none, and the caller then notes nothing.
    if (!Found && name == FElement && attrs.Has("ref")) {
      Found = true;
      FirstCellOf(attrs.Get("ref"), Row, Col);
    }
  }
  void End(std::string_view) override {}
  bool Found = false;
  uint32_t Row = 0, Col = 0;

 private:
  std::string_view FElement;
};

// ===================================================================== workbook part

struct TDefinedName {
  // Text is the name's formula, gathered from the element's character data.
  std::string Name, LocalSheetId, Text;
  bool HasLocalSheetId = false, Hidden = false;
};

class TWorkbookHandler : public TSaxHandler {
 public:
  // The depth-2 element's name is kept in FTop, so that a depth-3 element is understood by the
  // section it sits in.
  void Start(std::string_view name, const TXmlAttrs& attrs) override {
    ++FDepth;
    if (FDepth == 2) {
      FTop = std::string(name);
      if (name == "workbookPr") {
        // Lower-cased so that "TRUE" also matches in ApplyWorkbook, which compares only with "1"
        // and "true".
        Date1904 = LowerCase(attrs.Get("date1904"));
      } else if (name == "workbookProtection") {
        HasProtection = true;
        // Only the listed keys are copied. A key that is absent stays absent from the map, so
        // ApplyWorkbook can tell it from an empty value.
        for (const char* key : {"workbookPassword", "workbookHashVal", "workbookAlgorithmName", "workbookSaltValue",
                                "workbookSpinCount", "lockRevision", "lockStructure", "lockWindows"})
          if (const char* v = attrs.Find(key)) Protection[key] = v;
      }
    } else if (FDepth == 3) {
      if (FTop == "sheets" && name == "sheet") {
        TSheetData sheet;
        sheet.Name = attrs.Get("name");
        DecodeXlsxEscapes(sheet.Name);  // a control character of a name is written as _xHHHH_
        std::string_view state = attrs.Get("state");
        // Any other state, an absent one included, leaves the sheet visible.
        sheet.Hidden = state == "hidden" || state == "veryHidden";
        // The relationship id is taken under any prefix ("r:id"); an unprefixed "id" is not used.
        const char* id = attrs.FindNs("id");
        if (id != nullptr) sheet.RelId = id;
        Sheets.push_back(std::move(sheet));
      } else if (FTop == "bookViews" && name == "workbookView" && !FViewSeen) {
        // Only the first workbookView is read.
        FViewSeen = true;
        int64_t tab;
        // An unparsable, negative or too large activeTab leaves -1, so no sheet is selected
        // through it.
        if (attrs.Has("activeTab") && ParseInt64(attrs.Get("activeTab"), tab) && tab >= 0 && tab < INT32_MAX)
          ActiveTab = static_cast<int>(tab);
      } else if (FTop == "definedNames" && name == "definedName") {
        TDefinedName defined;
        defined.Name = attrs.Get("name");
        if (const char* id = attrs.Find("localSheetId")) {
          defined.HasLocalSheetId = true;
          defined.LocalSheetId = id;
        }
        defined.Hidden = IsTrue(attrs.Get("hidden"));
        DefinedNames.push_back(std::move(defined));
        // Starts gathering the name's formula text; End clears the flag when this depth-3 element
        // closes.
        FCollect = true;
      }
    }
  }
  void End(std::string_view) override {
    // Any depth-3 element that closes ends gathering. Only a definedName ever started it.
    if (FDepth == 3) FCollect = false;
    --FDepth;
  }
  void Chars(std::string_view text) override {
    // back() always exists here, since FCollect is set only right after a push_back.
    if (FCollect) DefinedNames.back().Text += text;
  }

  std::string Date1904;
  bool HasProtection = false;
  std::map<std::string, std::string> Protection;
  std::vector<TSheetData> Sheets;
  int ActiveTab = -1;
  std::vector<TDefinedName> DefinedNames;

 private:
  int FDepth = 0;
  std::string FTop;
  bool FViewSeen = false, FCollect = false;
};

// ===================================================================== styles part

struct TFillSpec {
  // The first child of the fill decides the kind. A fill element without children stays fkNone.
  enum { fkNone, fkPattern, fkGradient, fkUnsupported } Kind = fkNone;
  std::string PatternType;
  bool HasFg = false, HasBg = false;
  TXlsxColorRef Fg, Bg;
  std::string Unsupported;
};

struct TBorderSideSpec {
  std::string Style;
  bool HasColor = false;
  TXlsxColorRef Color;
};

struct TBorderSpec {
  // The side indexes follow SideIndex. ApplyStyles casts 0 to 3 straight to TsCellBorder, so this
  // order has to stay in step with that enum.
  bool DiagonalUp = false, DiagonalDown = false;
  // north, west, east, south, diagonal; present only when the element was there.
  bool Has[5] = {};
  TBorderSideSpec Sides[5];
};

struct TXfSpec {
  std::map<std::string, std::string, std::less<>> Attrs;
  std::map<std::string, std::string, std::less<>> Alignment;
  // Every "protection" child of an xf is kept, and CellFormatOf applies them in order.
  std::vector<std::map<std::string, std::string, std::less<>>> ProtectionList;
  bool HasAlignment = false;
  // Returns a pointer so that an absent attribute differs from an empty value.
  const std::string* Get(std::string_view key) const {
    auto it = Attrs.find(key);
    return it == Attrs.end() ? nullptr : &it->second;
  }
};

using TAttrMap = std::map<std::string, std::string, std::less<>>;

TAttrMap CopyAttrs(const TXmlAttrs& attrs, std::initializer_list<const char*> keys) {
  // Keys that are absent stay out of the map, so the defaults of the later step apply to them.
  TAttrMap map;
  for (const char* key : keys)
    if (const char* v = attrs.Find(key)) map[key] = v;
  return map;
}

class TStylesHandler : public TSaxHandler {
 public:
  // Depths: styleSheet (1), section (2), item (3), child of the item (4), colour of a fill's
  // pattern or of a border side (5), colour of a gradient stop (6). Items are appended in the
  // order met, so a list index is the position within its section, which is what an xf's fontId,
  // fillId and borderId refer to.
  void Start(std::string_view name, const TXmlAttrs& attrs) override {
    ++FDepth;
    if (FDepth == 2) {
      FTop = Section(name);
      if (FTop == sColors) HasColors = true;
    } else if (FDepth == 3) {
      FItem = std::string(name);
      switch (FTop) {
        case sFonts:
          // Every depth-3 element of the fonts section adds an entry, whatever its name, so that
          // the positions stay aligned with fontId.
          Fonts.emplace_back();
          break;
        case sFills:
          Fills.emplace_back();
          // FFillDone is reset so that the first child of this fill decides its kind.
          FFillDone = false;
          break;
        case sBorders:
          // Only "border" elements add entries; FItem keeps the children of other elements from
          // touching Borders.
          if (name == "border") {
            Borders.emplace_back();
            Borders.back().DiagonalUp = IsTrue(attrs.Get("diagonalUp"));
            Borders.back().DiagonalDown = IsTrue(attrs.Get("diagonalDown"));
          }
          break;
        case sNumFmts:
          if (name == "numFmt") NumFmts.push_back(CopyAttrs(attrs, {"numFmtId", "formatCode"}));
          break;
        case sCellXfs:
          if (name == "xf") {
            Xfs.emplace_back();
            Xfs.back().Attrs = CopyAttrs(attrs, {"numFmtId", "fontId", "fillId", "borderId", "applyNumberFormat",
                                                 "applyFont", "applyFill", "applyBorder", "applyAlignment",
                                                 "applyProtection"});
          }
          break;
        case sColors:
          // Only the colours of indexedColors are read; the other lists of this section are passed
          // over.
          FInIndexed = name == "indexedColors";
          break;
        default:
          break;
      }
    } else if (FDepth == 4) {
      switch (FTop) {
        case sFonts:
          Fonts.back().Child(name, attrs);
          break;
        case sFills:
          StartFillChild(name, attrs);
          break;
        case sBorders:
          if (FItem == "border") {
            // An unknown child gives -1, and then its colour at depth 5 is ignored.
            FSide = SideIndex(name);
            if (FSide >= 0) {
              TBorderSpec& border = Borders.back();
              border.Has[FSide] = true;
              // The side is reset first, so a repeated side element replaces the earlier one
              // rather than mixing with it.
              border.Sides[FSide] = {};
              border.Sides[FSide].Style = attrs.Get("style");
            }
          }
          break;
        case sCellXfs:
          if (FItem == "xf" && name == "alignment") {
            Xfs.back().HasAlignment = true;
            Xfs.back().Alignment = CopyAttrs(attrs, {"horizontal", "vertical", "readingOrder", "wrapText",
                                                     "textRotation"});
          } else if (FItem == "xf" && name == "protection") {
            Xfs.back().ProtectionList.push_back(CopyAttrs(attrs, {"locked", "hidden"}));
          }
          break;
        case sColors:
          if (FInIndexed && name == "rgbColor") {
            std::string_view rgb = attrs.Get("rgb");
            // An empty rgb adds no entry, so later entries replace lower palette slots in
            // ApplyStyles.
            if (!rgb.empty()) IndexedColors.emplace_back(rgb);
          }
          break;
        default:
          break;
      }
    } else if (FDepth == 5) {
      // FFillChild is true only inside the first child of the current fill.
      if (FTop == sFills && FFillChild) {
        TFillSpec& fill = Fills.back();
        if (fill.Kind == TFillSpec::fkPattern) {
          if (name == "fgColor") {
            fill.HasFg = true;
            fill.Fg = ColorRefOf(name, attrs);
          } else if (name == "bgColor") {
            fill.HasBg = true;
            fill.Bg = ColorRefOf(name, attrs);
          }
        } else if (fill.Kind == TFillSpec::fkGradient && name == "stop") {
          // Stops are counted so that only the first stop's colour is read, at depth 6.
          FStops++;
        }
      } else if (FTop == sBorders && FSide >= 0 && name == "color") {
        TBorderSideSpec& side = Borders.back().Sides[FSide];
        side.HasColor = true;
        side.Color = ColorRefOf(name, attrs);
      }
    } else if (FDepth == 6) {
      // The first colour of the first stop gives both the foreground and the background of a
      // gradient fill.
      if (FTop == sFills && FFillChild && FStops == 1 && !FGradientColor && name == "color") {
        TFillSpec& fill = Fills.back();
        FGradientColor = true;
        fill.HasFg = fill.HasBg = true;
        fill.Fg = fill.Bg = ColorRefOf(name, attrs);
      }
    }
  }
  void End(std::string_view) override {
    // Closing any depth-4 element ends the fill child and the border side, so deeper colours
    // outside them are ignored.
    if (FDepth == 4) {
      FFillChild = false;
      FSide = -1;
    }
    if (FDepth == 2) FTop = sOther;
    --FDepth;
  }

  bool HasColors = false;
  std::vector<std::string> IndexedColors;
  std::vector<TFontSpec> Fonts;
  std::vector<TFillSpec> Fills;
  std::vector<TBorderSpec> Borders;
  std::vector<TAttrMap> NumFmts;
  std::vector<TXfSpec> Xfs;

 private:
  enum TSection { sOther, sColors, sFonts, sFills, sBorders, sNumFmts, sCellXfs };
  static TSection Section(std::string_view name) {
    if (name == "colors") return sColors;
    if (name == "fonts") return sFonts;
    if (name == "fills") return sFills;
    if (name == "borders") return sBorders;
    if (name == "numFmts") return sNumFmts;
    if (name == "cellXfs") return sCellXfs;
    return sOther;
  }
  static int SideIndex(std::string_view name) {
    if (name == "top") return 0;
    if (name == "left") return 1;
    if (name == "right") return 2;
    if (name == "bottom") return 3;
    if (name == "diagonal") return 4;
    return -1;
  }
  // One entry per fill element: its first child element decides what it is.
  void StartFillChild(std::string_view name, const TXmlAttrs& attrs) {
    // Later children of the same fill are ignored, as is everything beneath them, since FFillChild
    // stays false.
    if (FFillDone) return;
    FFillDone = true;
    FFillChild = true;
    FStops = 0;
    FGradientColor = false;
    TFillSpec& fill = Fills.back();
    if (name == "patternFill") {
      fill.Kind = TFillSpec::fkPattern;
      fill.PatternType = attrs.Get("patternType");
    } else if (name == "gradientFill") {
      fill.Kind = TFillSpec::fkGradient;
    } else {
      fill.Kind = TFillSpec::fkUnsupported;
      // The element's name is kept for the message that ApplyStyles writes.
      fill.Unsupported = name;
    }
  }

  int FDepth = 0;
  TSection FTop = sOther;
  std::string FItem;
  bool FInIndexed = false;
  bool FFillDone = false, FFillChild = false, FGradientColor = false;
  int FStops = 0;
  int FSide = -1;
};

// ===================================================================== shared strings

// Reads the table into the reader's FSharedStrings. A string is checked against the table's
// bounds while it is gathered, and its runs go into the table as they come, so that one string
// of fifty million runs or of a gigabyte of text is refused before it takes that memory.
class TSharedStringsHandler : public TSaxHandler {
 public:
  // `fontIndex` gives the workbook font of a run's properties; without it (a read that keeps
  // only the texts) no run is kept and no run's properties are read.
  TSharedStringsHandler(TsSpreadOOXMLReader& reader, std::function<int(const TFontSpec&)> fontIndex)
      : FReader(reader), FFontIndex(std::move(fontIndex)) {}

  // Depths: sst (1), si (2), "t" or "r" (3), the "t" or "rPr" of a run (4), a child of rPr (5).
  void Start(std::string_view name, const TXmlAttrs& attrs) override {
    ++FDepth;
    if (FDepth == 1) {
      ScanContentFast();
    } else if (FDepth == 2) {
      FInSi = name == "si";
      if (FInSi) {
        FText.clear();
        FTextChars = 0;
      }
    } else if (FInSi && FDepth == 3) {
      // Any other child of si is cOther. Its "t" elements at depth 4 are then never gathered,
      // because only an "r" opens depth-4 text.
      FChild = name == "t" ? cT : name == "r" ? cR : cOther;
      if (FChild == cT) BeginText();
    } else if (FInSi && FDepth == 4 && FChild == cR) {
      if (name == "t") {
        BeginText();
      } else if (name == "rPr" && FFontIndex) {
        FInRPr = true;
        FRunFont = {};
      }
    } else if (FInSi && FDepth == 5 && FInRPr) {
      FRunFont.Child(name, attrs);
    }
  }
  void End(std::string_view) override {
    if (FInSi) {
      // The piece is decoded only when its "t" closes, so an escape split across two chunks is
      // still decoded whole.
      if (FCollect && (FDepth == 3 || FDepth == 4)) {
        FCollect = false;
        DecodeXlsxEscapes(FPiece);
        // Characters are counted on the decoded piece, as UTF-8 code points.
        const size_t chars = Utf8Length(FPiece);
        if (FDepth == 3) {  // a plain "t" replaces what came before
          FText.swap(FPiece);
          FTextChars = chars;
        } else {
          FText += FPiece;
          FTextChars += chars;
        }
      } else if (FDepth == 4 && FInRPr) {
        FInRPr = false;
        TsRichTextParam run;
        // Clamped so that a very long text cannot overflow the 32-bit start.
        run.FirstIndex = static_cast<int32_t>(std::min<size_t>(FTextChars + 1, INT32_MAX));
        run.FontIndex = FFontIndex(FRunFont);
        run.HyperlinkIndex = -1;
        // The run goes to the table with the byte length of the text so far, and a bound it breaks
        // ends the read.
        Check(FReader.FSharedStrings.AddRun(run, FText.size()));
      } else if (FDepth == 2) {
        FInSi = false;
        // Add comes after the string's AddRun calls, with the full text of the si.
        Check(FReader.FSharedStrings.Add(FText));
      }
    }
    --FDepth;
  }
  void Chars(std::string_view text) override {
    if (!FCollect) return;
    FPiece.append(text);
    // Checked for each chunk against the size the text would have, so an oversized text fails
    // while it grows, not only when it ends.
    Check(FReader.FSharedStrings.Room(FText.size() + FPiece.size()));
  }

 private:
  enum { cOther, cT, cR };
  // Counts the bytes that are not continuation bytes (10xxxxxx): "é", two bytes, counts as one.
  static size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
      if ((c & 0xC0) != 0x80) ++n;
    return n;
  }
  void BeginText() {
    FCollect = true;
    FPiece.clear();
  }
  void Check(TsSharedStringTable::TAddResult result) {
    // Any result other than arAdded ends the whole read with the table's own message.
    if (result != TsSharedStringTable::arAdded)
      throw ETarrowindReaderFinal(FReader.FSharedStrings.BoundMessage(result, FReader.Workbook()->FileName));
  }
  TsSpreadOOXMLReader& FReader;
  std::function<int(const TFontSpec&)> FFontIndex;
  int FDepth = 0;
  bool FInSi = false, FCollect = false, FInRPr = false;
  int FChild = cOther;
  std::string FText, FPiece;
  // Kept alongside FText so that a run's start needs no count over the whole text.
  size_t FTextChars = 0;  // characters of FText, so that a run's start costs no count of the text
  TFontSpec FRunFont;
};

// ===================================================================== comments

class TCommentsHandler : public TSaxHandler {
 public:
  explicit TCommentsHandler(TsWorksheet* sheet) : FSheet(sheet) {}
  // Depths: comments (1), commentList (2), comment (3), its text element (4), and "t" at 5, or at
  // 6 under a run.
  void Start(std::string_view name, const TXmlAttrs& attrs) override {
    ++FDepth;
    if (FDepth == 2) {
      FInList = name == "commentList";
    } else if (FDepth == 3 && FInList) {
      FRef = attrs.Get("ref");
      // A comment without "ref" is skipped as a whole. FText is cleared for every depth-3 element.
      FInComment = !FRef.empty() && name == "comment";
      FText.clear();
    } else if (FInComment && (FDepth == 5 || FDepth == 6) && name == "t") {
      // "t" under the comment's child (the text), or under a run of it
      FCollect = true;
      FPiece.clear();
    }
  }
  void End(std::string_view) override {
    if (FCollect && (FDepth == 5 || FDepth == 6)) {
      FCollect = false;
      // Each piece is decoded when its "t" closes, then added to the comment's text.
      DecodeXlsxEscapes(FPiece);
      FText += FPiece;
    } else if (FInComment && FDepth == 4) {
      uint32_t row, col;
      // An empty text, an unreadable reference or one outside the grid writes nothing. Line breaks
      // become CR LF.
      if (!FText.empty() && ParseCellString(FRef, row, col) && row < kMaxRows && col < kMaxCols)
        FSheet->WriteCommentAt(row, col, LfToCrLf(FText));
    } else if (FDepth == 3) {
      FInComment = false;
    }
    --FDepth;
  }
  void Chars(std::string_view text) override {
    if (FCollect) FPiece.append(text);
  }

 private:
  TsWorksheet* FSheet;
  int FDepth = 0;
  bool FInList = false, FInComment = false, FCollect = false;
  std::string FRef, FText, FPiece;
};

}  // namespace

// ===================================================================== sheet part

// Reads one sheet part as it streams by: elements before sheetData as they come, rows and
// cells one by one, the rest after it.
class TSheetHandler : public TSaxHandler {
 public:
  TSheetHandler(TsSpreadOOXMLReader& reader, TsWorksheet* sheet, const std::string& part)
      : FReader(reader), FBook(*reader.Workbook()), FSheet(sheet), FPart(part) {
    // The flag is read once per sheet: without it a formula's text is never stored, though its
    // cell is still counted.
    FReadFormulas = (FBook.Options & woReadFormulas) != 0;
  }

  void Start(std::string_view name, const TXmlAttrs& attrs) override {
    // FStack holds one code per open element. The parent's code alone decides what a child means,
    // and an unknown element pushes eOther, so its whole subtree is ignored.
    uint8_t parent = FStack.empty() ? static_cast<uint8_t>(eNone) : FStack.back();
    uint8_t code = eOther;
    switch (parent) {
      case eNone:
        // A relationship of the worksheet type that names another part (the styles, say).
        if (name != "worksheet")
          throw ETarrowindReaderFinal(DamagedWorkbookMessage(
              FBook.FileName, "sheet " + Quoted(FSheet->GetName()) + " is no worksheet (" + Quoted(FPart) + ")"));
        code = eRoot;
        break;
      case eRoot:
        code = TopLevel(name, attrs);
        break;
      case eSheetPr:
        // The tab colour goes through ReadColor, so palette, theme and tint apply as they do for
        // cells.
        if (name == "tabColor") FSheet->SetTabColor(FReader.ReadColor(ColorRefOf(name, attrs)));
        break;
      case eSheetViews:
        if (name == "sheetView") {
          code = eSheetView;
          SheetView(attrs);
        }
        break;
      case eSheetView:
        if (name == "pane") Pane(attrs);
        else if (name == "selection") Selection(attrs);
        break;
      case eCols:
        if (name == "col") Col(attrs);
        break;
      case eSheetData:
        if (name == "row") {
          code = eRow;
          // Cells are read only under "row" inside sheetData. A "c" found anywhere else falls
          // under eOther.
          StartRow(attrs);
        }
        break;
      case eRow:
        if (name == "c") {
          code = eC;
          StartCell(attrs);
        }
        break;
      case eC:
        if (name == "v") {
          code = eV;
          BeginText();
        } else if (name == "is") {
          code = eIs;
          // Set on "is" itself, so an inline string without text still counts as an inline value
          // (an empty text).
          FHasInline = true;
        } else if (name == "f") {
          code = eF;
          FHasFormula = true;
          // The formula's attributes are kept until FinishCell, since the text comes later.
          FFormulaType = attrs.Get("t");
          FFormulaHasRef = attrs.Has("ref");
          FFormulaSi = attrs.Get("si");
          BeginText();
        }
        break;
      case eIs:
        if (name == "t") {
          code = eT;
          BeginText();
        } else if (name == "r") {
          code = eRun;
        }
        break;
      case eRun:
        if (name == "t") {
          code = eT;
          BeginText();
        }
        break;
      case eDataValidations:
        if (name == "dataValidation") Unheld("data validations", attrs.Get("sqref"));
        break;
      case eMergeCells:
        if (name == "mergeCell") {
          std::string_view ref = attrs.Get("ref");
          // A mergeCell without ref is skipped.
          if (!ref.empty()) MergeRange(ref);
        }
        break;
      case eHyperlinks:
        if (name == "hyperlink") {
          THyperlinkListData link;
          link.CellRef = attrs.Get("ref");
          if (const char* id = attrs.FindNs("id")) link.ID = id;
          // Texts of the link carry control characters as _xHHHH_, like cell texts.
          link.TextMark = attrs.Get("location");
          DecodeXlsxEscapes(link.TextMark);
          link.Display = attrs.Get("display");
          DecodeXlsxEscapes(link.Display);
          link.Tooltip = attrs.Get("tooltip");
          DecodeXlsxEscapes(link.Tooltip);
          link.Worksheet = FSheet;
          // Links are gathered for the whole sheet and spread over cells only after the sheet's
          // relationships are read.
          FReader.FHyperlinkList.push_back(std::move(link));
        }
        break;
      case eRowBreaks:
      case eColBreaks:
        if (name == "brk") Break(parent == eRowBreaks, attrs);
        break;
      case eHeaderFooter:
        // Every child of headerFooter is taken as a text; its name picks the slot in
        // HeaderFooterText.
        code = eHeaderFooterText;
        FHeaderFooterName = name;
        BeginText();
        break;
      default:
        break;
    }
    // Every element pushes a code, eOther included, so each End pops exactly what its Start
    // pushed.
    FStack.push_back(code);
  }

  void End(std::string_view) override {
    uint8_t code = FStack.back();
    FStack.pop_back();
    switch (code) {
      case eV:
        FCollect = false;
        // Swapped rather than copied; BeginText clears FText before its next use.
        FValue.swap(FText);
        FHasValue = true;
        break;
      case eT:
        FCollect = false;
        // Each "t" is decoded and then appended, so the runs of an inline string join into one
        // text.
        DecodeXlsxEscapes(FText);
        FInline += FText;
        break;
      case eF:
        FCollect = false;
        FFormula.swap(FText);
        break;
      case eC:
        FinishCell();
        break;
      case eRow:
        // A following row without "r" takes the next index: a row r="5" (index 4) is followed by
        // index 5.
        FRowCounter = FRowIndex + 1;
        break;
      case eSheetData:
        FSheetDataDone = true;
        // FixSheet runs once, at the end of sheetData, before the elements that follow it.
        FReader.FixSheet(FSheet);
        break;
      case eHeaderFooterText:
        FCollect = false;
        HeaderFooterText();
        break;
      default:
        break;
    }
  }

  void Chars(std::string_view text) override {
    if (FCollect) FText.append(text);
  }

  // Messages that count the cells of the whole sheet.
  void Finish() {
    // Called after the part is parsed, so each count covers the whole sheet in one message.
    const std::string sheet = Quoted(FSheet->GetName());
    if (FSkipped > 0)
      FReader.AddMessage("Sheet " + sheet + ": " + std::to_string(FSkipped) +
                         " cells or rows outside A1:XFD1048576 or with an unreadable address were skipped (first: " +
                         Quoted(FFirstSkipped) + ").");
    if (FFormulasWithoutValue > 0)
      FReader.AddMessage("Sheet " + sheet + ": " + std::to_string(FFormulasWithoutValue) +
                         " formula cells have no stored result and were read as empty.");
  }

  bool SheetDataSeen() const { return FSheetDataDone; }

 private:
  enum : uint8_t {
    eNone,
    eRoot,
    eOther,
    eSheetPr,
    eSheetViews,
    eSheetView,
    eCols,
    eSheetData,
    eRow,
    eC,
    eV,
    eF,
    eIs,
    eRun,
    eT,
    eMergeCells,
    eHyperlinks,
    eDataValidations,
    eRowBreaks,
    eColBreaks,
    eHeaderFooter,
    eHeaderFooterText,
  };

  // FText is shared by every text element; only one is open at a time.
  void BeginText() {
    FCollect = true;
    FText.clear();
  }

  // Content the model drops, counted at the first cell of its range list ("B2:B9 D1").
  void Unheld(const char* kind, std::string_view sqref) {
    uint32_t row, col;
    FirstCellOf(sqref, row, col);
    FBook.NoteUnheld(kind, FSheet->GetName(), row, col);
  }

  void Skip(std::string_view what) {
    // Only the first skipped address is kept, for the message.
    if (FSkipped++ == 0) FFirstSkipped = what;
  }

  // A layout attribute that does not convert is left out with a message.
  void BadAttribute(std::string_view element, std::string_view attr, std::string_view value) {
    FReader.AddMessage("Sheet " + Quoted(FSheet->GetName()) + ": the value " + Quoted(value) + " of \"" +
                       std::string(attr) + "\" in \"" + std::string(element) + "\" is not valid and was skipped.");
  }
  // An absent attribute returns false quietly. One present but unparsable or not finite returns
  // false with a message.
  bool NumberAttr(const TXmlAttrs& attrs, std::string_view element, const char* attr, double& value) {
    const char* text = attrs.Find(attr);
    if (text == nullptr) return false;
    if (ParseNumber(text, value) && std::isfinite(value)) return true;
    BadAttribute(element, attr, text);
    return false;
  }
  // Both bounds are inclusive; out of range is reported like a bad number.
  bool IntAttr(const TXmlAttrs& attrs, std::string_view element, const char* attr, int64_t& value,
               int64_t low = INT32_MIN, int64_t high = INT32_MAX) {
    const char* text = attrs.Find(attr);
    if (text == nullptr) return false;
    if (ParseInt64(text, value) && value >= low && value <= high) return true;
    BadAttribute(element, attr, text);
    return false;
  }

  // Throws when the text is not an integer. The range is checked later, by StyleOf.
  int64_t StyleIndexOf(std::string_view text, std::string_view where) {
    int64_t index;
    if (!ParseInt64(text, index))
      throw ETarrowindReader("The style index " + Quoted(text) + " of " + std::string(where) + " is not a number.");
    return index;
  }

  // Elements that are read whole from their attributes return eOther, so their children are
  // ignored.
  uint8_t TopLevel(std::string_view name, const TXmlAttrs& attrs) {
    if (name == "sheetPr") return eSheetPr;
    if (name == "dimension") {
      Dimension(attrs);
    } else if (name == "sheetViews") {
      return eSheetViews;
    } else if (name == "sheetFormatPr") {
      SheetFormatPr(attrs);
    } else if (name == "cols") {
      return eCols;
    } else if (name == "sheetData") {
      ScanContentFast();
      return eSheetData;
    } else if (name == "sheetProtection") {
      SheetProtection(attrs);
    } else if (name == "conditionalFormatting") {
      Unheld("conditional formats", attrs.Get("sqref"));
    } else if (name == "dataValidations") {
      return eDataValidations;
    } else if (name == "autoFilter") {
      Unheld("autofilters", attrs.Get("ref"));
    } else if (name == "mergeCells") {
      return eMergeCells;
    } else if (name == "hyperlinks") {
      return eHyperlinks;
    } else if (name == "printOptions") {
      TsPageLayout& layout = *FSheet->PageLayout;
      if (IsTrue(attrs.Get("headings"))) layout.Options |= plHeadings;
      if (IsTrue(attrs.Get("gridLines"))) layout.Options |= plGridLines;
    } else if (name == "pageMargins") {
      PageMargins(attrs);
    } else if (name == "pageSetup") {
      PageSetup(attrs);
    } else if (name == "rowBreaks") {
      return eRowBreaks;
    } else if (name == "colBreaks") {
      return eColBreaks;
    } else if (name == "headerFooter") {
      TsPageLayout& layout = *FSheet->PageLayout;
      if (IsTrue(attrs.Get("differentOddEven"))) layout.Options |= plDifferentOddEven;
      if (IsTrue(attrs.Get("differentFirst"))) layout.Options |= plDifferentFirst;
      return eHeaderFooter;
    }
    return eOther;
  }

  void Dimension(const TXmlAttrs& attrs) {
    // Reset to INT32_MAX first, so a missing or unreadable ref leaves Col unbounded.
    FReader.FLastRow = FReader.FLastCol = 2147483647;
    const char* ref = attrs.Find("ref");
    if (ref == nullptr) return;
    uint32_t r1, c1, r2, c2;
    // From "A1:C10", FLastRow is 9 and FLastCol is 2, counted from zero; Col then writes no column
    // past C.
    if (ParseCellRangeString(ref, r1, c1, r2, c2)) {
      FReader.FLastRow = r2;
      FReader.FLastCol = c2;
    } else if (ParseCellString(ref, r1, c1)) {
      FReader.FLastRow = r1;
      FReader.FLastCol = c1;
    }
  }

  void SheetView(const TXmlAttrs& attrs) {
    // Only an explicit false turns grid lines or headers off; an absent attribute keeps the
    // sheet's option.
    if (IsFalse(attrs.Get("showGridLines"))) FSheet->Options &= ~soGridLines;
    if (IsFalse(attrs.Get("showRowColHeaders"))) FSheet->Options &= ~soRowColHeaders;
    if (IsTrue(attrs.Get("tabSelected"))) FBook.SelectSheet(FSheet);
    if (IsTrue(attrs.Get("windowProtection"))) FSheet->Options |= soWindowProtection;
    double zoom;
    // The scale is a percentage: zoomScale="150" gives the factor 1.5.
    if (NumberAttr(attrs, "sheetView", "zoomScale", zoom)) FSheet->SetZoomFactor(zoom / 100);
    // Always set: an absent rightToLeft gives left to right.
    FSheet->SetBiDiMode(IsTrue(attrs.Get("rightToLeft")) ? bdRTL : bdLTR);
  }

  void Pane(const TXmlAttrs& attrs) {
    // Only frozen panes are read; a split pane without freezing changes nothing.
    if (attrs.Get("state") != "frozen") return;
    FSheet->Options |= soFrozenPanes;
    double split;
    // A split of 2.5 rounds half away from zero to 3; values whose magnitude is past the grid are
    // ignored.
    if (NumberAttr(attrs, "pane", "xSplit", split) && std::fabs(split) < kMaxCols)
      FSheet->FrozenCols = static_cast<int32_t>(RoundHalfAway(split));
    if (NumberAttr(attrs, "pane", "ySplit", split) && std::fabs(split) < kMaxRows)
      FSheet->FrozenRows = static_cast<int32_t>(RoundHalfAway(split));
  }

  void Selection(const TXmlAttrs& attrs) {
    // Only the active cell is taken; the selected ranges are not read.
    const char* cell = attrs.Find("activeCell");
    uint32_t row, col;
    if (cell != nullptr && ParseCellString(cell, row, col) && row < kMaxRows && col < kMaxCols)
      FSheet->SelectCell(row, col);
  }

  void SheetFormatPr(const TXmlAttrs& attrs) {
    double value;
    // Widths and heights outside [0, 1e6) or unparsable are ignored without a message.
    if (const char* w = attrs.Find("defaultColWidth"); w != nullptr && ParseNumber(w, value) && value >= 0 &&
                                                       value < 1e6)
      FSheet->WriteDefaultColWidth(static_cast<float>(value), suChars);
    if (const char* h = attrs.Find("defaultRowHeight"); h != nullptr && ParseNumber(h, value) && value >= 0 &&
                                                        value < 1e6)
      FSheet->WriteDefaultRowHeight(static_cast<float>(value), suPoints);
  }

  void Col(const TXmlAttrs& attrs) {
    int64_t first = 0, last;
    // "min" counts from 1 in the file: min="2" max="4" becomes columns 1 to 3 here. A bad min
    // drops the whole element.
    if (attrs.Has("min") && !IntAttr(attrs, "col", "min", first, 1, kMaxCols)) return;
    if (attrs.Has("min")) first -= 1;
    // Without "max" the element covers one column; without "min" that column is 0.
    last = first;
    if (attrs.Has("max")) {
      if (!IntAttr(attrs, "col", "max", last, 1, INT32_MAX)) return;
      // max may be as large as INT32_MAX but is clamped to the last column: max="20000" ends at
      // 16383. If max is below min the loop writes nothing.
      last = std::min<int64_t>(last, kMaxCols) - 1;
    }
    TsColRecord record;
    double width;
    const char* widthText = attrs.Find("width");
    if (IsTrue(attrs.Get("customWidth")) && widthText != nullptr && ParseNumber(widthText, width) &&
        std::isfinite(width) && width >= 0 && width < 1e6) {
      // A custom width within 0.001 of the default width is still treated as the default.
      record.WidthType = std::fabs(width - FSheet->ReadDefaultColWidth(suChars)) < 0.001 ? cwtDefault : cwtCustom;
      record.Width = static_cast<float>(FBook.ConvertUnits(width, suChars, FBook.Units));
    } else {
      record.WidthType = cwtDefault;
      record.Width = FSheet->DefaultColWidth;
    }
    if (const char* style = attrs.Find("style")) record.FormatIndex = FReader.MapStyleIndex(StyleIndexOf(style, "a column"));
    if (IsTrue(attrs.Get("hidden"))) record.Options |= croHidden;
    // A column that changes nothing is not recorded.
    if (record.WidthType != cwtCustom && record.FormatIndex <= 0 && record.Options == 0) return;
    // Columns past the dimension's last column are not written.
    int64_t stop = std::min<int64_t>(last, FReader.FLastCol);
    for (int64_t c = first; c <= stop; ++c) FSheet->WriteColInfo(static_cast<uint32_t>(c), record);
  }

  void StartRow(const TXmlAttrs& attrs) {
    FColCounter = 0;
    FSkipRow = false;
    if (const char* r = attrs.Find("r")) {
      int64_t index;
      // A row with a bad "r" is skipped with all its cells (FSkipRow). FRowIndex still takes the
      // counter, so the rows after it keep counting.
      if (!ParseInt64(r, index) || index < 1 || index > kMaxRows) {
        FSkipRow = true;
        FRowIndex = FRowCounter;
        Skip(std::string("row ") + r);
        return;
      }
      FRowIndex = static_cast<uint32_t>(index - 1);
    } else {
      // A row without "r" follows the previous one.
      FRowIndex = FRowCounter;
      if (FRowIndex >= kMaxRows) {
        FSkipRow = true;
        Skip("row " + std::to_string(uint64_t{FRowIndex} + 1));
        return;
      }
    }
    TsRowRecord record(FRowIndex);
    record.HeightType = IsTrue(attrs.Get("customHeight")) ? rhtCustom : rhtAuto;
    double height;
    // A valid height is converted from points to the workbook's units. Otherwise the row takes the
    // default height and the default type, whatever customHeight says.
    if (attrs.Has("ht") && NumberAttr(attrs, "row", "ht", height) && height >= 0 && height < 1e6) {
      record.Height = static_cast<float>(FBook.ConvertUnits(height, suPoints, FBook.Units));
    } else {
      record.Height = FSheet->DefaultRowHeight;
      record.HeightType = rhtDefault;
    }
    // The row's style counts only with customFormat; "s" alone is ignored.
    if (IsTrue(attrs.Get("customFormat")) && attrs.Has("s"))
      record.FormatIndex = FReader.MapStyleIndex(StyleIndexOf(attrs.Get("s"), "a row"));
    if (IsTrue(attrs.Get("hidden"))) record.Options |= croHidden;
    // Rows that change nothing get no record.
    if (record.HeightType != rhtDefault || record.FormatIndex != 0 || record.Options != 0)
      FReader.AddRowRecord(FSheet, record);
  }

  void StartCell(const TXmlAttrs& attrs) {
    // Cleared before any skip test, so a skipped cell leaves no value behind.
    FValue.clear();
    FInline.clear();
    FFormula.clear();
    FHasValue = FHasInline = FHasFormula = false;
    FSkipCell = FSkipRow;
    if (FSkipRow) return;
    if (const char* r = attrs.Find("r")) {
      uint32_t row, col;
      // An explicit "r" places the cell where it says, even outside the current row.
      if (!ParseCellString(r, row, col) || row >= kMaxRows || col >= kMaxCols) {
        FSkipCell = true;
        Skip(r);
        return;
      }
      FCellRow = row;
      FCellCol = col;
    } else {
      // A cell without "r" takes the current row and the column after the previous cell: C3
      // followed by a cell without "r" gives D3.
      FCellRow = FRowIndex;
      FCellCol = FColCounter;
      if (FCellCol >= kMaxCols) {
        FSkipCell = true;
        Skip(GetColString(FCellCol) + std::to_string(uint64_t{FCellRow} + 1));
        return;
      }
    }
    FColCounter = FCellCol + 1;
    const char* s = attrs.Find("s");
    FHasStyle = s != nullptr;
    // StyleIndexOf is called here only to throw its message with the cell's name.
    if (FHasStyle && !ParseInt64(s, FStyle)) StyleIndexOf(s, "cell " + CellName());  // raises
    const char* t = attrs.Find("t");
    FType = t != nullptr ? t : "";
  }

  void FinishCell() {
    if (FSkipCell) return;
    TsSpreadOOXMLReader::TValueKind kind = TsSpreadOOXMLReader::vkPlain;
    int32_t format = 0;
    if (FHasStyle) {
      // StyleOf throws for an index outside the cell formats.
      const TsSpreadOOXMLReader::TStyleCache& style = FReader.StyleOf(FStyle);
      format = style.FormatIndex;
      kind = style.Kind;
    }
    // In virtual mode the reader's one reused cell, handed to the read event and not kept.
    TCell* cell = FReader.BeginCell(FSheet, FCellRow, FCellCol, format);
    // An inline string wins over a "v" of the same cell.
    const std::string& value = FHasInline ? FInline : FValue;
    FBook.LockFormulas();
    // Every path, the throwing one included, calls UnlockFormulas exactly once after LockFormulas.
    try {
      if (FHasFormula && FReadFormulas) AttachFormula(cell);
      // Counted for Finish even when formulas are read, since such a cell gets no value.
      if (FHasFormula && !FHasValue && !FHasInline) ++FFormulasWithoutValue;
      // Every formula cell is noted as unheld, whether or not its text is stored.
      if (FHasFormula) FBook.NoteUnheld("formulas", FSheet->GetName(), FCellRow, FCellCol);
      StoreValue(cell, value, kind);
      FReader.EndCell(cell);
    } catch (...) {
      FBook.UnlockFormulas();
      throw;
    }
    FBook.UnlockFormulas();
  }

  // A shared formula is written once, at its master (the cell with "ref"); every other cell
  // of the range names the master by "si" and gets the master's text with its relative
  // references moved by the distance between the two cells.
  void AttachFormula(TCell* cell) {
    std::string text;
    if (FFormulaType != "shared") {
      // A formula that is not shared keeps its own text.
      text = FFormula;
    } else if (FFormulaHasRef) {
      text = FFormula;
      int64_t si;
      // A master with an empty text or an unreadable "si" is not registered. A later master with
      // the same "si" replaces the earlier one.
      if (!text.empty() && ParseInt64(FFormulaSi, si))
        FSharedFormulaBaseList.insert_or_assign(si, TSharedFormulaData{FSheet, FCellRow, FCellCol, text});
    } else {
      int64_t si;
      auto master = ParseInt64(FFormulaSi, si) ? FSharedFormulaBaseList.find(si) : FSharedFormulaBaseList.end();
      if (master == FSharedFormulaBaseList.end()) {
        FReader.AddMessage("Cell " + CellName() + " of sheet " + Quoted(FSheet->GetName()) +
                           " refers to the shared formula " + Quoted(FFormulaSi) +
                           ", which no earlier cell defines; only its result was read.");
        return;
      }
      const TSharedFormulaData& base = master->second;
      // The text is taken from the formula stored at the master, so a master whose text was never
      // stored leaves its dependents without one. A master at B2 and a dependent at B5 shift by 3
      // rows and 0 columns.
      const TsFormula* formula = FSheet->Formulas.FindFormula(base.Row, base.Col);
      if (formula == nullptr) return;
      text = ShiftFormulaReferences(formula->Text, int64_t{FCellRow} - base.Row, int64_t{FCellCol} - base.Col);
    }
    // An empty text leaves the cell without a formula or its flag.
    if (text.empty()) return;
    FSheet->Formulas.AddFormula(FCellRow, FCellCol, text);
    cell->Flags |= cflFormula;
  }

  std::string CellName() const { return GetCellString(FCellRow, FCellCol); }

  void StoreValue(TCell* cell, const std::string& value, TsSpreadOOXMLReader::TValueKind kind) {
    const std::string& t = FType;
    // No type and no value make a blank cell.
    if (t.empty() && value.empty()) {
      FSheet->WriteBlank(cell, true);
    } else if (t.empty() || t == "n") {
      double number;
      // On failure the message is written and the cell keeps what BeginCell gave it.
      if (!ParseNumber(value, number)) {
        FReader.AddMessage("Error reading cell " + CellName() + ": Failure to convert \"" + value + "\" to number.");
      } else if (kind == TsSpreadOOXMLReader::vkDateTime) {
        // A date format converts the serial by the workbook's date mode, which the workbook part
        // sets.
        FSheet->WriteDateTime(cell, ConvertExcelDateTimeToDateTime(number, FReader.FDateMode));
      } else if (kind == TsSpreadOOXMLReader::vkTimeInterval) {
        // A time-interval format keeps the serial as it is, without the date mode.
        FSheet->WriteDateTime(cell, number);
      } else if (kind == TsSpreadOOXMLReader::vkText) {
        // A text format keeps the value's own text: "1.50" stays "1.50".
        FSheet->WriteText(cell, value);
      } else {
        FSheet->WriteNumber(cell, number);
      }
    } else if (t == "s") {
      int64_t index;
      if (!ParseInt64(value, index)) {
        FReader.AddMessage("Error readind cell " + CellName() + ": Failure to extract SST index from value \"" +
                           value + "\"");
        return;
      }
      // An index outside the table ends the read, rather than leaving a message.
      if (index < 0 || static_cast<uint64_t>(index) >= FReader.FSharedStrings.size())
        throw ETarrowindReader("The shared string index " + std::to_string(index) + " of cell " + CellName() +
                               " is out of range (" + std::to_string(FReader.FSharedStrings.size()) + " strings).");
      size_t i = static_cast<size_t>(index);
      const std::span<const TsRichTextParam> runs = FReader.FSharedStrings.Runs(i);
      if (runs.empty()) {
        FSheet->WriteText(cell, FReader.FSharedStrings.Text(i));
      } else {
        TsRichTextParams params;
        // The runs are copied, since the parameters take a vector of their own.
        params.Assign(std::vector<TsRichTextParam>(runs.begin(), runs.end()));
        FSheet->WriteText(cell, FReader.FSharedStrings.Text(i), params);
      }
    } else if (t == "str" || t == "inlineStr") {
      std::string text = value;
      if (!FHasInline) DecodeXlsxEscapes(text);  // inline texts were decoded piece by piece
      FSheet->WriteText(cell, text);
    } else if (t == "b") {
      // Only "1" reads as true; any other value, "true" included, reads as false.
      FSheet->WriteBoolValue(cell, value == "1");
    } else if (t == "e") {
      TsErrorValue error;
      if (value.empty()) {
        FSheet->WriteBlank(cell, false);
      } else if (TryTextToErrorValue(value, error) && error != errOK && error != errFormulaNotSupported) {
        FSheet->WriteErrorValue(cell, error);
      } else {
        FSheet->WriteText(cell, value);
        FReader.AddMessage("Cell " + CellName() + " of sheet " + Quoted(FSheet->GetName()) + " holds the error " +
                           Quoted(value) + ", which the workbook model does not know; it was read as text.");
      }
    } else if (t == "d") {
      double date;
      if (TryIsoDateTimeToValue(value, date)) {
        FSheet->WriteDateTime(cell, date);
      } else {
        FSheet->WriteText(cell, value);
        FReader.AddMessage("Cell " + CellName() + " of sheet " + Quoted(FSheet->GetName()) + ": the date " +
                           Quoted(value) + " is not an ISO 8601 date; it was read as text.");
      }
    } else {
      // Any type not listed ends the read.
      throw ETarrowindReader("Unknown data type.");
    }
  }

  void MergeRange(std::string_view ref) {
    uint32_t r1, c1, r2, c2;
    // The max tests cover reversed corners. A range reaching past the grid is dropped without a
    // message.
    if (ParseCellRangeString(ref, r1, c1, r2, c2) && std::max(r1, r2) < kMaxRows && std::max(c1, c2) < kMaxCols)
      FSheet->MergeCells(r1, c1, r2, c2);
  }

  void SheetProtection(const TXmlAttrs& attrs) {
    TsCryptoInfo info;
    // Reset first, so an element without a password or hash leaves the default crypto info.
    InitCryptoInfo(info);
    // The older "password" attribute wins over "hashValue" when both are there.
    if (const char* password = attrs.Find("password")) {
      info.PasswordHash = password;
      info.Algorithm = caExcel;
    } else if (const char* hash = attrs.Find("hashValue")) {
      info.PasswordHash = hash;
      std::string_view name = attrs.Get("algorithmName");
      info.Algorithm = StrToAlgorithm(name);
      if (info.Algorithm == caUnknown)
        FReader.AddMessage("Found unknown encryption algorithm \"" + std::string(name) +
                           "\" for worksheet protection");
      info.SaltValue = attrs.Get("saltValue");
      int64_t spin;
      // A spin count outside int32 or unreadable becomes 0.
      info.SpinCount = ParseInt64(attrs.Get("spinCount"), spin) && spin >= INT32_MIN && spin <= INT32_MAX
                           ? static_cast<int32_t>(spin)
                           : 0;
    }
    FSheet->CryptoInfo = info;
    // The bit of each item is its position in this table; `setWhenAbsent` is the value taken when
    // the attribute is missing.
    static const struct {
      const char* name;
      bool setWhenAbsent;
    } kItems[] = {{"formatCells", true},   {"formatColumns", true},    {"formatRows", true},
                  {"deleteColumns", true}, {"deleteRows", true},       {"insertColumns", true},
                  {"insertRows", true},    {"insertHyperlinks", true}, {"sheet", false},
                  {"sort", true},          {"objects", false},         {"selectLockedCells", false},
                  {"selectUnlockedCells", false}};
    // The starting bits matter only for items whose value is neither true nor false, since the
    // loop then keeps them. formatCells="yes" keeps bit 0 set, and selectLockedCells="maybe" keeps
    // bit 11 clear.
    uint32_t protection = 0x7FF;
    for (size_t bit = 0; bit < std::size(kItems); ++bit) {
      const char* v = attrs.Find(kItems[bit].name);
      bool set;
      if (v == nullptr) set = kItems[bit].setWhenAbsent;
      else if (IsTrue(v)) set = true;
      else if (IsFalse(v)) set = false;
      else continue;
      if (set) protection |= 1u << bit;
      else protection &= ~(1u << bit);
    }
    FSheet->Protection = protection;
    // Any sheetProtection element protects the sheet, whatever its "sheet" attribute says.
    FSheet->Protect(true);
  }

  void PageMargins(const TXmlAttrs& attrs) {
    TsPageLayout& layout = *FSheet->PageLayout;
    static const struct {
      const char* name;
      double TsPageLayout::*field;
    } kMargins[] = {{"left", &TsPageLayout::LeftMargin},     {"right", &TsPageLayout::RightMargin},
                    {"top", &TsPageLayout::TopMargin},       {"bottom", &TsPageLayout::BottomMargin},
                    {"header", &TsPageLayout::HeaderMargin}, {"footer", &TsPageLayout::FooterMargin}};
    for (const auto& margin : kMargins) {
      const char* text = attrs.Find(margin.name);
      if (text == nullptr) continue;
      try {
        // Each margin is converted to points by LengthTextToPts with "in", then to millimetres: 54
        // points give 19.05 mm.
        double points = LengthTextToPts(text, "in");
        if (!std::isfinite(points)) throw ETarrowind("not finite");
        layout.*margin.field = points * 25.4 / 72;
      } catch (const Exception&) {
        BadAttribute("pageMargins", margin.name, text);
      }
    }
  }

  void PageSetup(const TXmlAttrs& attrs) {
    TsPageLayout& layout = *FSheet->PageLayout;
    int64_t n;
    if (IntAttr(attrs, "pageSetup", "paperSize", n)) {
      double width, height;
      // Only codes 0 to 90 are looked up; an entry of 0 x 0 sets both sizes to 0.
      if (n >= 0 && n <= 90 && XlsxPaperSize(static_cast<int>(n), width, height)) {
        layout.PageWidth = width;
        layout.PageHeight = height;
      }
    }
    std::string_view orientation = attrs.Get("orientation");
    if (orientation == "portrait") layout.Orientation = spoPortrait;
    else if (orientation == "landscape") layout.Orientation = spoLandscape;
    // These values are passed on within int32, with no further range check here.
    if (IntAttr(attrs, "pageSetup", "scale", n)) layout.SetScalingFactor(static_cast<int32_t>(n));
    if (IntAttr(attrs, "pageSetup", "fitToHeight", n)) layout.SetFitHeightToPages(static_cast<int32_t>(n));
    if (IntAttr(attrs, "pageSetup", "fitToWidth", n)) layout.SetFitWidthToPages(static_cast<int32_t>(n));
    if (IntAttr(attrs, "pageSetup", "firstPageNumber", n)) layout.SetStartPageNumber(static_cast<int32_t>(n));
    // Cleared when the attribute is absent or not true.
    if (IsTrue(attrs.Get("useFirstPageNumber"))) layout.Options |= plUseStartPageNumber;
    else layout.Options &= ~plUseStartPageNumber;
    if (attrs.Get("pageOrder") == "overThenDown") layout.Options |= plOverThenDown;
    if (IsTrue(attrs.Get("blackAndWhite"))) layout.Options |= plBlackAndWhite;
    if (IsTrue(attrs.Get("draft"))) layout.Options |= plDraft;
  }

  void Break(bool row, const TXmlAttrs& attrs) {
    int64_t id;
    // Only manual breaks are read. The id is the row or column as written, and one past the grid
    // is ignored.
    if (attrs.Get("man") != "1" || !ParseInt64(attrs.Get("id"), id) || id < 0) return;
    if (row && id < kMaxRows) FSheet->AddPageBreakToRow(static_cast<uint32_t>(id));
    else if (!row && id < kMaxCols) FSheet->AddPageBreakToCol(static_cast<uint32_t>(id));
  }

  void HeaderFooterText() {
    // Slot 0 is the first page, 1 odd pages, 2 even pages. Any other element name sets nothing.
    static const char* const kHeaders[] = {"firstHeader", "oddHeader", "evenHeader"};
    static const char* const kFooters[] = {"firstFooter", "oddFooter", "evenFooter"};
    TsPageLayout& layout = *FSheet->PageLayout;
    for (int i = 0; i < 3; ++i) {
      if (FHeaderFooterName == kHeaders[i]) layout.SetHeaders(i, LfToCrLf(FText));
      if (FHeaderFooterName == kFooters[i]) layout.SetFooters(i, LfToCrLf(FText));
    }
  }

  TsSpreadOOXMLReader& FReader;
  TsWorkbook& FBook;
  TsWorksheet* FSheet;
  // A reference to the caller's part name, which must outlive the handler.
  const std::string& FPart;
  bool FReadFormulas = false;
  std::vector<uint8_t> FStack;
  bool FCollect = false;
  std::string FText;
  std::string FHeaderFooterName;
  bool FSheetDataDone = false;

  // FRowCounter is the index a row without "r" takes; FColCounter does the same for cells without
  // "r".
  uint32_t FRowCounter = 0, FRowIndex = 0, FColCounter = 0;
  bool FSkipRow = false;

  uint32_t FCellRow = 0, FCellCol = 0;
  bool FSkipCell = false, FHasStyle = false, FHasValue = false, FHasInline = false, FHasFormula = false;
  int64_t FStyle = 0;
  std::string FType, FValue, FInline, FFormula, FFormulaType, FFormulaSi;
  bool FFormulaHasRef = false;
  // The masters of the sheet's shared formulas by their "si".
  struct TSharedFormulaData {
    TsWorksheet* Worksheet;
    uint32_t Row, Col;
    std::string Formula;
  };
  std::unordered_map<int64_t, TSharedFormulaData> FSharedFormulaBaseList;

  // Counts for the summary messages of Finish.
  uint64_t FSkipped = 0, FFormulasWithoutValue = 0;
  std::string FFirstSkipped;
};

// ===================================================================== the reader

namespace {

// The position of a name is cast to TsFillStyle in CellFormatOf, so this order must follow that
// enum.
const char* const kFillPatternNames[] = {
    "none",           "solid",           "darkGray",      "mediumGray",      "lightGray",
    "gray125",        "gray0625",        "darkHorizontal", "darkVertical",   "darkUp",
    "darkDown",       "lightHorizontal", "lightVertical", "lightUp",         "lightDown",
    "darkTrellis",    "lightTrellis",    "darkTellis",    "lightGrid"};
// Office Open XML names the thick hatch "darkGrid"; the spelling above is kept for files that
// carry it, and both read as the same fill.

const char* const kLineStyleNames[] = {"thin",         "medium",        "dashed",       "dotted",
                                       "thick",        "double",        "hair",         "mediumDashed",
                                       "dashDot",      "mediumDashDot", "dashDotDot",   "mediumDashDotDot",
                                       "slantDashDot"};

// Parts that the workbook model cannot hold, by folder, with what they carry.
// Those that no sheet places are counted for the workbook as the kind named last (the others
// are counted where their sheets anchor them).
const struct {
  // Prefixes are compared against lower-cased part names, so they are written in lower case, and
  // the first matching prefix wins. A null `unheld` means the sheets note those parts themselves.
  const char* prefix;
  const char* what;
  const char* unheld;
} kDroppedParts[] = {{"xl/vbaproject.bin", "macros", "macros"},
                     {"xl/charts/", "a chart", nullptr},
                     {"xl/drawings/", "a drawing", nullptr},
                     {"xl/media/", "a picture", nullptr},
                     {"xl/embeddings/", "an embedded object", "embedded objects"},
                     {"xl/pivottables/", "a pivot table", nullptr},
                     {"xl/pivotcache/", "a pivot cache", nullptr},
                     {"xl/tables/", "a table definition", nullptr},
                     {"xl/externallinks/", "an external link", "external links"},
                     {"xl/activex/", "a control", "controls"},
                     {"xl/ctrlprops/", "a control", "controls"}};

// The workbook is refused outright when it lists more sheets than this.
constexpr size_t kMaxSheets = 10000;

}  // namespace

TsSpreadOOXMLReader::TsSpreadOOXMLReader(TsWorkbook* workbook) : TsSpreadXMLReader(workbook) {
  FLimitations.MaxRowCount = kMaxRows;
  FLimitations.MaxColCount = kMaxCols;
  FLimitations.MaxSheetNameLength = 31;
  FLimitations.MaxCharsInTextCell = 32767;
  FCellFormatList = std::make_unique<TsCellFormatList>(true);
  std::vector<std::string> builtins;
  // Built-in formats fill ids 0 up; the second loop adds empty texts up to 163, so a numFmtId from
  // 0 to 163 never fails as naming no format.
  AddBuiltinExcelNumFormats(builtins, workbook->FormatSettings, 163);
  for (size_t i = 0; i < builtins.size(); ++i) FNumFormats[static_cast<int64_t>(i)] = builtins[i];
  // operator[] inserts an empty text for each id not yet present.
  for (int64_t i = static_cast<int64_t>(builtins.size()); i <= 163; ++i) FNumFormats[i];
  TsPalette palette;
  palette.AddBuiltinColors(false);
  palette.AddExcelColors();
  // The palette's colours are copied so that an indexedColors list can replace entries from 0
  // upward.
  for (int i = 0; i < palette.Count(); ++i) FPalette.push_back(palette.GetColor(i));
}

TsSpreadOOXMLReader::~TsSpreadOOXMLReader() = default;

void TsSpreadOOXMLReader::AddMessage(const std::string& text) {
  // Every message is counted, but only the first kMaxMessages are kept; ReportDroppedParts reports
  // the rest as a number.
  if (FMessageCount++ < kMaxMessages) FWorkbook->AddErrorMsg(text);
}

TsColor TsSpreadOOXMLReader::ReadColor(const TXlsxColorRef& c) const {
  // Precedence: auto, then rgb, indexed, theme, else black. A true auto gives black for "fgColor"
  // and transparent for every other element.
  if (c.HasAuto && IsTrue(c.Auto)) return c.ElementName == "fgColor" ? scBlack : scTransparent;
  if (c.HasRgb) {
    // rgb is taken with or without a leading '#'. scNotDefined passes through; any other colour
    // keeps only its low three bytes.
    TsColor color = ColorNameToColor(!c.Rgb.empty() && c.Rgb[0] == '#' ? c.Rgb : "#" + c.Rgb);
    return color == scNotDefined ? color : color & 0xFFFFFF;
  }
  if (c.HasIndexed) {
    int64_t n;
    // Indexes 0 to 63 come from the palette as far as it reaches, 65 gives white, 67 and 78 grey,
    // and anything else or an unreadable index black.
    if (!ParseInt64(c.Indexed, n)) return scBlack;
    if (n >= 0 && n <= 63 && n < static_cast<int64_t>(FPalette.size())) return FPalette[static_cast<size_t>(n)];
    if (n == 65) return scWhite;
    if (n == 67 || n == 78) return 0x808080;
    return scBlack;
  }
  int64_t t;
  if (c.HasTheme && ParseInt64(c.Theme, t) && t >= 0 && t < static_cast<int64_t>(FThemeColors.size())) {
    // The file's theme 0 is the light colour, 1 the dark one (likewise 2 and 3).
    static const int64_t kSwap[] = {1, 0, 3, 2};
    // The first four slots swap in pairs: theme="1" reads FThemeColors[0], and theme="4" reads
    // FThemeColors[4].
    int64_t index = t < 4 ? kSwap[t] : t;
    // Tested again because a swapped index can pass the list's end: with only one theme colour,
    // theme="0" asks for index 1 and gets black.
    TsColor color = index < static_cast<int64_t>(FThemeColors.size()) ? FThemeColors[static_cast<size_t>(index)]
                                                                       : scBlack;
    double tint;
    // A tint is applied only when it parses to a finite number.
    if (c.HasTint && ParseNumber(c.Tint, tint) && std::isfinite(tint)) color = TintColor(color, tint);
    return color;
  }
  return scBlack;
}

const TsSpreadOOXMLReader::TStyleCache& TsSpreadOOXMLReader::StyleOf(int64_t styleIndex) {
  static const TStyleCache kNoStyles{0, vkPlain};
  // A package without a styles part may still name style 0: the default format.
  int64_t count = FCellFormatList->Count();
  // kNoStyles is static, so every caller shares one entry, format 0 with a plain kind.
  if (count == 0 && styleIndex == 0) return kNoStyles;
  if (styleIndex < 0 || styleIndex >= count)
    throw ETarrowindReader("The style index " + std::to_string(styleIndex) + " is out of range (" +
                           std::to_string(count) + " cell formats).");
  // FStyleCache is sized in ApplyStyles to the number of cell formats, so the index is within it.
  TStyleCache& cache = FStyleCache[static_cast<size_t>(styleIndex)];
  // An entry whose FormatIndex is negative has not been added yet. Each xf reaches the workbook
  // only when a cell, row or column first uses it.
  if (cache.FormatIndex < 0) {
    cache.FormatIndex = FWorkbook->AddCellFormat(*FCellFormatList->GetItem(static_cast<int>(styleIndex)));
    const TsCellFormat* format = FWorkbook->GetPointerToCellFormat(cache.FormatIndex);
    const TsNumFormatParams* params = FWorkbook->GetNumberFormat(format->NumberFormatIndex);
    // The kind is worked out once per style from its number format, and StoreValue uses it for
    // every cell that follows.
    if (IsDateTimeParams(params)) cache.Kind = IsTimeIntervalParams(params) ? vkTimeInterval : vkDateTime;
    else if (IsTextParams(params)) cache.Kind = vkText;
  }
  return cache;
}

// Rows and columns need only the workbook's format index, which StyleOf adds on first use.
int32_t TsSpreadOOXMLReader::MapStyleIndex(int64_t styleIndex) { return StyleOf(styleIndex).FormatIndex; }

namespace {

// The workbook's fonts by their values, for the runs of rich texts: TsWorkbook::FindFont
// walks every font, and a package may give each of a million runs a font of its own.
class TWorkbookFontIndex {
 public:
  // About what a font the index adds holds, its name aside: the font, its entry here, and the
  // heap's share of both.
  static constexpr size_t kBytesPerFont = 192;

  // The index of the first workbook font with the values of `font` (as FindFont finds it),
  // added to the workbook when there is none.
  int FindOrAdd(TsWorkbook& book, const TsFont& font) {
    // Fonts that the workbook gained since the last call are indexed first; emplace leaves an
    // existing key alone, so each key keeps its first font.
    for (; FIndexed < book.GetFontCount(); ++FIndexed) FFonts.emplace(KeyOf(*book.GetFont(FIndexed)), FIndexed);
    // FindFont takes sizes within 0.001 of each other as equal: look at the keys around it.
    TKey low = KeyOf(font), high = low;
    // The window of ±0.002 around the size takes in every key that FindFont could count as equal:
    // a search for 10 looks at 9.998 to 10.002.
    low.Size -= 0.002f;
    high.Size += 0.002f;
    int found = -1;
    // Names, styles, colours and positions sort before sizes, so the window holds only keys that
    // differ in size. The lowest matching index is kept, as FindFont's walk would find it.
    for (auto it = FFonts.lower_bound(low); it != FFonts.end() && !(high < it->first); ++it)
      if ((found < 0 || it->second < found) &&
          SameFontValues(book.GetFont(it->second), font.FontName, font.Size, font.Style, font.Color, font.Position))
        found = it->second;
    if (found >= 0) return found;
    // The new font enters FFonts on the next call, through the catch-up loop.
    return book.AddFont(font.FontName, font.Size, font.Style, font.Color, font.Position);
  }

 private:
  struct TKey {
    std::string Name;  // lower case, as fonts are compared
    TsFontStyles Style;
    TsColor Color;
    TsFontPosition Position;
    float Size;
    // Compared as a tuple, so keys sort first by lower-cased name and last by size.
    bool operator<(const TKey& other) const {
      return std::tie(Name, Style, Color, Position, Size) <
             std::tie(other.Name, other.Style, other.Color, other.Position, other.Size);
    }
  };
  static TKey KeyOf(const TsFont& font) {
    return {LowerCase(font.FontName), font.Style, font.Color, font.Position, font.Size};
  }
  std::map<TKey, int> FFonts;  // the first font of each key
  int FIndexed = 0;            // workbook fonts taken into FFonts
};

// The body of one read: the steps over the package that need the part handlers.
class TReadRun {
 public:
  TReadRun(TsSpreadOOXMLReader& reader, TXlsxPackage& package)
      : R(reader), FBook(*reader.Workbook()), FPackage(package) {}

  // The order matters. The theme comes before the styles, which read theme colours. The workbook
  // comes before the styles, for the date mode and the sheets. The styles come before the shared
  // strings, whose run fonts use the font list. The strings come before the sheets, whose cells
  // index them. Defined names come after the sheets they name by index. Dropped parts come last,
  // after SheetPart has filled FReported.
  void Run() {
    TRelsPart root = ReadRels(FPackage, "");
    std::string workbookPart = root.PartOf(root.FindType("officeDocument"));
    // A package without a root relationship for the document falls back to the usual name.
    if (workbookPart.empty()) workbookPart = "xl/workbook.xml";
    if (!FPackage.HasPart(workbookPart)) throw ETarrowindReader("Defective internal structure of xlsx file.");
    FWorkbookRels = ReadRels(FPackage, workbookPart);

    std::string theme = PartOfType("theme", "xl/theme/theme1.xml");
    if (!theme.empty()) {
      TThemeHandler handler;
      // The theme colours are replaced only when the part was found.
      if (ParsePart(FPackage, theme, handler)) R.FThemeColors = std::move(handler.Colors);
    }

    TWorkbookHandler workbook;
    // The result is not needed: HasPart was checked above.
    ParsePart(FPackage, workbookPart, workbook);
    ApplyWorkbook(workbook);

    std::string styles = PartOfType("styles", "xl/styles.xml");
    TStylesHandler stylesHandler;
    if (!styles.empty()) ParsePart(FPackage, styles, stylesHandler);
    // Runs even without a styles part, so that the fill, border and cache lists are built, empty.
    ApplyStyles(stylesHandler);

    std::string strings = PartOfType("sharedStrings", "xl/sharedStrings.xml");
    if (!strings.empty()) {
      std::function<int(const TFontSpec&)> runFont;
      // With woPlainTexts the function stays empty, and the handler keeps only the texts.
      if ((FBook.Options & woPlainTexts) == 0) runFont = [this](const TFontSpec& spec) { return RunFontOf(spec); };
      TSharedStringsHandler handler(R, std::move(runFont));
      ParsePart(FPackage, strings, handler);
    }

    for (size_t n = 0; n < R.FSheetList.size(); ++n) ReadSheet(n, workbook.ActiveTab);
    ApplyDefinedNames(workbook.DefinedNames);
    ReportDroppedParts();
  }

 private:
  // A part named by the workbook's relationships; the usual name when there are none.
  std::string PartOfType(std::string_view type, const char* usual) {
    // Only a package without workbook relationships uses the usual name. With relationships, a
    // missing type gives "" and the part is skipped.
    if (!FWorkbookRels.Exists) return usual;
    return FWorkbookRels.PartOf(FWorkbookRels.FindType(type));
  }

  // ------------------------------------------------------------------- workbook

  void ApplyWorkbook(const TWorkbookHandler& w) {
    // Date1904 was lower-cased, so "TRUE" matches here too.
    if (w.Date1904 == "1" || w.Date1904 == "true") R.FDateMode = 1;
    if (w.HasProtection) {
      auto get = [&](const char* key) -> const std::string* {
        auto it = w.Protection.find(key);
        return it == w.Protection.end() ? nullptr : &it->second;
      };
      TsCryptoInfo info;
      InitCryptoInfo(info);
      // A legacy password wins over the hash, as in SheetProtection.
      if (const std::string* password = get("workbookPassword")) {
        info.PasswordHash = *password;
      } else if (const std::string* hash = get("workbookHashVal")) {
        info.PasswordHash = *hash;
        const std::string* name = get("workbookAlgorithmName");
        info.Algorithm = StrToAlgorithm(name != nullptr ? *name : "");
        if (info.Algorithm == caUnknown)
          R.AddMessage("Found unknown encryption algorithm \"" + (name != nullptr ? *name : std::string()) +
                       "\" for workbook protection");
        if (const std::string* salt = get("workbookSaltValue")) info.SaltValue = *salt;
        int64_t spin;
        const std::string* spinText = get("workbookSpinCount");
        info.SpinCount = spinText != nullptr && ParseInt64(*spinText, spin) && spin >= INT32_MIN && spin <= INT32_MAX
                             ? static_cast<int32_t>(spin)
                             : 0;
      }
      FBook.CryptoInfo = info;
      uint32_t protection = 0;
      const char* const kLocks[] = {"lockRevision", "lockStructure", "lockWindows"};
      // The lock bits follow kLocks: revision 0, structure 1, windows 2.
      for (uint32_t bit = 0; bit < 3; ++bit)
        if (const std::string* v = get(kLocks[bit]); v != nullptr && IsTrue(*v)) protection |= 1u << bit;
      FBook.Protection = protection;
    }
    // Checked before any sheet is added, so a refused workbook gets no sheets.
    if (w.Sheets.size() > kMaxSheets)
      throw ETarrowindReader("The workbook lists " + std::to_string(w.Sheets.size()) + " sheets; at most " +
                             std::to_string(kMaxSheets) + " are read.");
    for (const TSheetData& sheet : w.Sheets) {
      R.FSheetList.push_back(sheet);
      // FSheets and FSheetList grow together, so index n names the same sheet in both.
      FSheets.push_back(FBook.AddWorksheet(sheet.Name, true));
    }
  }

  // ------------------------------------------------------------------- styles

  // The values of a font element over those of the workbook's default font.
  TsFont FontOf(const TFontSpec& spec) {
    // The base is Arial 10, black, unless the workbook already has a default font.
    TsFont font("Arial", 10, 0, scBlack, fpNormal);
    if (const TsFont* standard = FBook.GetDefaultFont()) font = *standard;
    if (!spec.Name.empty()) font.FontName = spec.Name;
    if (!spec.Size.empty()) {
      double value;
      // An unreadable or out-of-range size keeps the base size, with a message.
      if (ParseNumber(spec.Size, value) && value >= 0 && value < 1e6) font.Size = static_cast<float>(value);
      else R.AddMessage("The font size " + Quoted(spec.Size) + " is not a number; the default size was used.");
    }
    // The masks are laid over the base: with a bold default, Clear holding bold and Set italic,
    // the result is italic only.
    font.Style = (font.Style & ~spec.Clear) | spec.Set;
    if (spec.HasPosition) font.Position = spec.Position;
    if (spec.HasColor) font.Color = R.ReadColor(spec.Color);
    return font;
  }

  int ReadFont(const TFontSpec& spec) {
    bool firstFont = R.FFontList.empty();
    TsFont font = FontOf(spec);
    // Only a run's font is matched against the list; a font of the styles is always appended, so
    // its index stays its position, which fontId counts on.
    if (spec.IsRunFont) {
      for (size_t i = 0; i < R.FFontList.size(); ++i)
        if (SameFontValues(R.FFontList[i].get(), font.FontName, font.Size, font.Style, font.Color, font.Position))
          return static_cast<int>(i);
    }
    R.FFontList.push_back(std::make_unique<TsFont>(std::move(font)));
    // The first font of the list becomes the workbook's default font.
    if (firstFont) FBook.SetDefaultFont(R.FFontList.back()->FontName, R.FFontList.back()->Size);
    return static_cast<int>(R.FFontList.size() - 1);
  }

  // The workbook font of a rich-text run's properties. Only the first font of a package
  // without styles goes into the file's font list (it becomes the default font): the cell
  // formats, which alone refer to that list by index, are read by then, and a font per run
  // there would cost memory per string. Each font a run adds to the workbook counts against
  // the shared strings' byte bound.
  int RunFontOf(const TFontSpec& spec) {
    const int fonts = FBook.GetFontCount();
    int index;
    // With no file fonts (no styles part), the first run's font goes into the file's list and
    // becomes the default.
    if (R.FFontList.empty()) {
      index = WorkbookFontIndex(*R.FFontList[static_cast<size_t>(ReadFont(spec))]);
    } else {
      // The runs of a table mostly repeat a few sets of properties: the last few are kept.
      for (const auto& [recent, font] : FRecentRunFonts)
        if (font >= 0 && spec == recent) return font;
      index = FRunFonts.FindOrAdd(FBook, FontOf(spec));
      // Slots are overwritten in turn, so after four new specs FNextRecent is back at 0.
      FRecentRunFonts[FNextRecent] = {spec, index};
      FNextRecent = (FNextRecent + 1) % std::size(FRecentRunFonts);
    }
    // Memory is charged only when a font was really added: for "Arial" that is 192 + 5 = 197
    // bytes.
    if (FBook.GetFontCount() > fonts) {
      const size_t bytes = TWorkbookFontIndex::kBytesPerFont + FBook.GetFont(index)->FontName.size();
      TsSharedStringTable::TAddResult held = R.FSharedStrings.Hold(bytes);
      if (held != TsSharedStringTable::arAdded)
        throw ETarrowindReaderFinal(R.FSharedStrings.BoundMessage(held, FBook.FileName));
    }
    return index;
  }

  int WorkbookFontIndex(const TsFont& font) {
    // FindFont walks every font, which suits the few fonts of the styles.
    int index = FBook.FindFont(font.FontName, font.Size, font.Style, font.Color, font.Position);
    if (index < 0) index = FBook.AddFont(font.FontName, font.Size, font.Style, font.Color, font.Position);
    return index;
  }

  void ApplyStyles(const TStylesHandler& s) {
    // Each file colour replaces the palette entry at its position; entries past the palette's end
    // are appended.
    for (size_t i = 0; i < s.IndexedColors.size(); ++i) {
      TsColor color = ColorNameToColor("#" + s.IndexedColors[i]);
      if (color != scNotDefined) color &= 0xFFFFFF;
      if (i < R.FPalette.size()) R.FPalette[i] = color;
      else R.FPalette.push_back(color);
    }
    // Fonts, fills, borders and number formats are read before the xfs, whose indexes point into
    // those lists.
    for (const TFontSpec& font : s.Fonts) ReadFont(font);
    for (const TFillSpec& spec : s.Fills) {
      TFillListData fill;
      switch (spec.Kind) {
        case TFillSpec::fkNone:
          // A fill without children reads as "none".
          fill.PatternName = "none";
          break;
        case TFillSpec::fkPattern:
          fill.PatternName = spec.PatternType;
          if (spec.HasFg) fill.FgColor = R.ReadColor(spec.Fg);
          if (spec.HasBg) fill.BgColor = R.ReadColor(spec.Bg);
          break;
        case TFillSpec::fkGradient:
          // A gradient gets a name of its own, which matches no pattern name: CellFormatOf copies
          // its colours but sets no background style.
          fill.PatternName = "GradientFill " + std::to_string(R.FFillList.size());
          fill.FgColor = fill.BgColor = spec.HasFg ? R.ReadColor(spec.Fg) : scBlack;
          break;
        case TFillSpec::fkUnsupported:
          fill.PatternName = "none";
          R.AddMessage("ReadFills: Unsupported pattern node " + spec.Unsupported);
          break;
      }
      R.FFillList.push_back(fill);
    }
    for (const TBorderSpec& spec : s.Borders) {
      TBorderListData border;
      // Every slot starts thin and black, so a side without a style element keeps that style but
      // no border bit.
      for (TsCellBorderStyle& style : border.BorderStyles) style = {lsThin, scBlack};
      if (spec.DiagonalUp) border.Borders |= BorderBit(cbDiagUp);
      if (spec.DiagonalDown) border.Borders |= BorderBit(cbDiagDown);
      for (int side = 0; side < 5; ++side) {
        if (!spec.Has[side]) continue;
        const TBorderSideSpec& sideSpec = spec.Sides[side];
        // An empty style or "none" sets nothing for that side.
        if (sideSpec.Style.empty() || sideSpec.Style == "none") continue;
        TsCellBorderStyle style{lsThin, scBlack};
        for (size_t i = 0; i < std::size(kLineStyleNames); ++i)
          if (sideSpec.Style == kLineStyleNames[i]) style.LineStyle = static_cast<TsLineStyle>(i);
        if (sideSpec.HasColor) style.Color = R.ReadColor(sideSpec.Color);
        if (side < 4) {
          border.BorderStyles[side] = style;
          border.Borders |= BorderBit(static_cast<TsCellBorder>(side));
        } else {
          // The diagonal's style goes to both diagonal slots; which diagonals show comes only from
          // diagonalUp and diagonalDown.
          border.BorderStyles[cbDiagUp] = border.BorderStyles[cbDiagDown] = style;
        }
      }
      R.FBorderList.push_back(border);
    }
    for (const TAttrMap& numFmt : s.NumFmts) {
      auto id = numFmt.find("numFmtId");
      auto code = numFmt.find("formatCode");
      int64_t value;
      // A number format without a readable id is skipped with a message.
      if (id == numFmt.end() || !ParseInt64(id->second, value)) {
        R.AddMessage("A number format without a valid \"numFmtId\" was skipped.");
        continue;
      }
      // A later format with the same id replaces the earlier one, built-ins included; a missing
      // formatCode gives "".
      R.FNumFormats[value] = code != numFmt.end() ? code->second : "";
    }
    // An xf's id is its position in cellXfs.
    for (size_t i = 0; i < s.Xfs.size(); ++i) R.FCellFormatList->Add(CellFormatOf(s.Xfs[i], i));
    // One cache entry per cell format, all not yet added.
    R.FStyleCache.assign(static_cast<size_t>(R.FCellFormatList->Count()), {});
  }

  // A list index of an "xf" attribute, checked against the list it points into.
  static int64_t XfIndex(const std::string& text, const char* attr, size_t xf, size_t count) {
    // Throws unless the text is an integer inside [0, count).
    int64_t index;
    if (!ParseInt64(text, index))
      throw ETarrowindReader("The \"" + std::string(attr) + "\" " + Quoted(text) + " of cell format " +
                             std::to_string(xf) + " is not a number.");
    if (index < 0 || static_cast<uint64_t>(index) >= count)
      throw ETarrowindReader("The \"" + std::string(attr) + "\" " + std::to_string(index) + " of cell format " +
                             std::to_string(xf) + " is out of range (" + std::to_string(count) + " entries).");
    return index;
  }

  TsCellFormat CellFormatOf(const TXfSpec& x, size_t id) {
    TsCellFormat fmt;
    InitFormatRecord(fmt);
    fmt.ID = static_cast<int32_t>(id);
    // An apply flag that is absent counts as applying; only an explicit false switches the part
    // off.
    auto applies = [&](const char* key) {
      const std::string* v = x.Get(key);
      return v == nullptr || !IsFalse(*v);
    };
    if (const std::string* numFmtId = x.Get("numFmtId"); numFmtId != nullptr && applies("applyNumberFormat")) {
      int64_t formatId;
      if (!ParseInt64(*numFmtId, formatId))
        throw ETarrowindReader("The \"numFmtId\" " + Quoted(*numFmtId) + " of cell format " + std::to_string(id) +
                               " is not a number.");
      auto it = R.FNumFormats.find(formatId);
      if (it == R.FNumFormats.end())
        throw ETarrowindReader("The \"numFmtId\" " + std::to_string(formatId) + " of cell format " +
                               std::to_string(id) + " names no number format.");
      const std::string& text = it->second;
      // "General" is not added, so the format keeps its default number format.
      if (!SameText(text, "General")) {
        fmt.NumberFormatIndex = FBook.AddNumberFormat(text);
        if (const TsNumFormatParams* params = FBook.GetNumberFormat(fmt.NumberFormatIndex)) {
          fmt.NumberFormat = params->GetNumFormat();
          fmt.NumberFormatStr = text;
          fmt.UsedFormattingFields |= uffNumberFormat;
        }
      }
    }
    if (const std::string* fontId = x.Get("fontId"); fontId != nullptr && applies("applyFont")) {
      int64_t index = XfIndex(*fontId, "fontId", id, R.FFontList.size());
      // The index into the file's fonts becomes a workbook font index, which the workbook finds or
      // adds.
      fmt.FontIndex = WorkbookFontIndex(*R.FFontList[static_cast<size_t>(index)]);
    }
    if (const std::string* fillId = x.Get("fillId"); fillId != nullptr && applies("applyFill")) {
      const TFillListData& fill = R.FFillList[static_cast<size_t>(XfIndex(*fillId, "fillId", id, R.FFillList.size()))];
      if (fill.PatternName != "none") {
        fmt.Background.FgColor = fill.FgColor;
        fmt.Background.BgColor = fill.BgColor;
        for (size_t i = 0; i < std::size(kFillPatternNames); ++i) {
          // The first matching name sets the style; "darkGrid" also matches at fsThickHatchDiag.
          if (SameText(fill.PatternName, kFillPatternNames[i]) ||
              (i == fsThickHatchDiag && SameText(fill.PatternName, "darkGrid"))) {
            fmt.Background.Style = static_cast<TsFillStyle>(i);
            fmt.UsedFormattingFields |= uffBackground;
            break;
          }
        }
      }
    }
    if (const std::string* borderId = x.Get("borderId"); borderId != nullptr && applies("applyBorder")) {
      const TBorderListData& border =
          R.FBorderList[static_cast<size_t>(XfIndex(*borderId, "borderId", id, R.FBorderList.size()))];
      std::copy(std::begin(border.BorderStyles), std::end(border.BorderStyles), fmt.BorderStyles);
      fmt.Border = border.Borders;
    }
    // Alignment needs an explicit true and an alignment child, unlike the parts above.
    if (const std::string* v = x.Get("applyAlignment"); v != nullptr && IsTrue(*v) && x.HasAlignment) {
      auto get = [&](const char* key) -> std::string_view {
        auto it = x.Alignment.find(key);
        return it == x.Alignment.end() ? std::string_view() : std::string_view(it->second);
      };
      std::string_view h = get("horizontal"), vert = get("vertical"), order = get("readingOrder"),
                       rotation = get("textRotation");
      if (h == "left") fmt.HorAlignment = haLeft;
      else if (h == "center") fmt.HorAlignment = haCenter;
      else if (h == "right") fmt.HorAlignment = haRight;
      if (vert == "top") fmt.VertAlignment = vaTop;
      else if (vert == "center") fmt.VertAlignment = vaCenter;
      else if (vert == "bottom") fmt.VertAlignment = vaBottom;
      if (order == "1") fmt.BiDiMode = bdLTR;
      else if (order == "2") fmt.BiDiMode = bdRTL;
      if (IsTrue(get("wrapText"))) fmt.UsedFormattingFields |= uffWordWrap;
      // Only 90, 180 and 255 are mapped; any other angle keeps the default rotation.
      if (rotation == "90") fmt.TextRotation = rt90DegreeCounterClockwiseRotation;
      else if (rotation == "180") fmt.TextRotation = rt90DegreeClockwiseRotation;
      else if (rotation == "255") fmt.TextRotation = rtStacked;
    }
    if (const std::string* v = x.Get("applyProtection"); v != nullptr && IsTrue(*v)) {
      // Starts locked; each protection child may then unlock or hide formulas, in order.
      fmt.Protection = cpLockCell;
      for (const TAttrMap& protection : x.ProtectionList) {
        if (auto it = protection.find("locked"); it != protection.end() && IsFalse(it->second))
          fmt.Protection &= ~cpLockCell;
        if (auto it = protection.find("hidden"); it != protection.end() && IsTrue(it->second))
          fmt.Protection |= cpHideFormulas;
      }
    }
    // Workbook font 0 counts as no font of its own.
    if (fmt.FontIndex > 0) fmt.UsedFormattingFields |= uffFont;
    if (fmt.Border != 0) fmt.UsedFormattingFields |= uffBorder;
    if (fmt.HorAlignment != haDefault) fmt.UsedFormattingFields |= uffHorAlign;
    if (fmt.VertAlignment != vaDefault) fmt.UsedFormattingFields |= uffVertAlign;
    if (fmt.TextRotation != trHorizontal) fmt.UsedFormattingFields |= uffTextRotation;
    if (fmt.BiDiMode != bdDefault) fmt.UsedFormattingFields |= uffBiDi;
    // Locked without hidden formulas is the default and sets no flag.
    if (fmt.Protection != cpLockCell) fmt.UsedFormattingFields |= uffProtection;
    return fmt;
  }

  // ------------------------------------------------------------------- sheets

  void ReadSheet(size_t n, int activeTab) {
    TsWorksheet* sheet = FSheets[n];
    const TSheetData& data = R.FSheetList[n];
    R.SetWorksheet(sheet);
    if (data.Hidden) sheet->Options |= soHidden;
    std::string part = SheetPart(n);
    // The hyperlink list and the last row and column are shared by every sheet, so they are reset
    // here.
    R.FHyperlinkList.clear();
    R.FLastRow = R.FLastCol = 2147483647;
    bool found = false;
    if (!part.empty()) {
      TSheetHandler handler(R, sheet, part);
      found = ParsePart(FPackage, part, handler);
      // A part that is named but missing ends the read; Finish does not run then.
      if (!found) Refuse(data.Name, "has no worksheet part");
      // Finish runs even when the sheet data had no rows.
      handler.Finish();
    }
    if (found) {
      // The sheet's relationships are read after the sheet, since the links to fill in were
      // gathered during its parse.
      TRelsPart rels = ReadRels(FPackage, part);
      std::string comments;
      if (rels.Exists) {
        for (const TRelationship& rel : rels.Rels) {
          if (rel.Type != "hyperlink" || rel.Id.empty()) continue;
          for (THyperlinkListData& link : R.FHyperlinkList) {
            if (link.ID != rel.Id) continue;
            if (!rel.Target.empty()) link.Target = rel.Target;
            // Only an external relationship keeps a target. For any other, both the target and the
            // location are cleared.
            if (!rel.External) {
              link.Target.clear();
              link.TextMark.clear();
            }
          }
        }
        comments = rels.PartOf(rels.FindType("comments"));
        NoteDroppedSheetParts(rels, sheet->GetName());
      } else if (R.FSheetList.size() == 1) {
        comments = "xl/comments1.xml";
      }
      if (!comments.empty()) {
        TCommentsHandler handler(sheet);
        ParsePart(FPackage, comments, handler);
      }
      // Comments are written before the hyperlinks are spread over their cells.
      ApplyHyperlinks(sheet);
    }
    // Runs after tabSelected may have selected a sheet, and the last sheet selected wins.
    if (activeTab >= 0 && static_cast<size_t>(activeTab) == n) FBook.SelectSheet(sheet);
  }

  // What a sheet's relationships bring that the model drops, where it lies on the sheet.
  void NoteDroppedSheetParts(const TRelsPart& rels, const std::string& sheet) {
    for (const TRelationship& rel : rels.Rels) {
      std::string part = rels.PartOf(&rel);
      if (part.empty()) continue;
      if (rel.Type == "drawing") {
        TDrawingHandler handler(FBook, sheet);
        ParsePart(FPackage, part, handler);
      } else if (rel.Type == "pivotTable" || rel.Type == "table") {
        // Tables give their place by the "table" element's ref; pivot tables by "location".
        TFirstRefHandler handler(rel.Type == "table" ? "table" : "location");
        if (ParsePart(FPackage, part, handler))
          FBook.NoteUnheld(rel.Type == "table" ? "tables" : "pivot tables", sheet, handler.Row, handler.Col);
      }
    }
  }

  // The worksheet part of sheet n, or "" for a sheet kind the model cannot hold (a chart sheet,
  // say: it stays an empty worksheet, with a word). A sheet whose part is missing, lies outside
  // the package or is no sheet at all makes the package unreadable: an empty table in its place
  // would pass the damage off as data.
  std::string SheetPart(size_t n) {
    const TSheetData& data = R.FSheetList[n];
    // Without workbook relationships, sheet n is read from the usual name, counted from 1.
    if (!FWorkbookRels.Exists) return "xl/worksheets/sheet" + std::to_string(n + 1) + ".xml";
    const TRelationship* rel = data.RelId.empty() ? nullptr : FWorkbookRels.FindId(data.RelId);
    if (rel == nullptr) Refuse(data.Name, "has no worksheet part");
    std::string part = FWorkbookRels.PartOf(rel);
    // `part` is empty for an external target, so both cases refuse.
    if (rel->External || part.empty())
      Refuse(data.Name, "points outside the package (" + Quoted(rel->Target) + ")");
    if (rel->Type == "worksheet") return part;
    // Sheet kinds the model cannot hold are named; any other kind refuses the workbook.
    const char* what = rel->Type == "chartsheet" ? "charts" : rel->Type == "dialogsheet" ? "dialog sheets"
                       : rel->Type == "xlMacrosheet" || rel->Type == "xlIntlMacrosheet" ? "macros"
                                                                                          : nullptr;
    if (what == nullptr) Refuse(data.Name, "is no worksheet (" + Quoted(part) + ")");
    R.AddMessage("Sheet " + Quoted(data.Name) + " is a " + rel->Type + " (" + part +
                 "), which the workbook model cannot hold; it stays an empty worksheet.");
    FBook.NoteUnheld(what, data.Name, 0, 0);
    // Recorded so that ReportDroppedParts does not report the part a second time.
    FReported.push_back(part);
    return "";
  }

  [[noreturn]] void Refuse(const std::string& sheet, const std::string& reason) {
    throw ETarrowindReaderFinal(DamagedWorkbookMessage(FBook.FileName, "sheet " + Quoted(sheet) + " " + reason));
  }

  void ApplyHyperlinks(TsWorksheet* sheet) {
    for (const THyperlinkListData& link : R.FHyperlinkList) {
      uint32_t r1, c1, r2, c2;
      // A reference with a colon is read as a range, any other as one cell.
      bool ok = link.CellRef.find(':') != std::string::npos ? ParseCellRangeString(link.CellRef, r1, c1, r2, c2)
                                                            : ParseCellString(link.CellRef, r1, c1);
      if (!ok) continue;
      if (link.CellRef.find(':') == std::string::npos) {
        r2 = r1;
        c2 = c1;
      }
      // Corners written in reverse are put in order before the grid test.
      EnsureOrder(r1, r2);
      EnsureOrder(c1, c2);
      if (r2 >= kMaxRows || c2 >= kMaxCols) continue;
      // A1:C2 counts 2 × 3 = 6 cells; the 64-bit product cannot overflow.
      uint64_t count = (uint64_t{r2} - r1 + 1) * (uint64_t{c2} - c1 + 1);
      if (count > kMaxHyperlinkCells) {
        R.AddMessage("Sheet " + Quoted(sheet->GetName()) + ": the hyperlink range " + link.CellRef + " has more than " +
                     std::to_string(kMaxHyperlinkCells) + " cells; it was skipped.");
        continue;
      }
      std::string target;
      // "doc.html" with the location "top" gives "doc.html#top"; no target with "Sheet2!A1" gives
      // "#Sheet2!A1".
      if (!link.Target.empty()) target = link.TextMark.empty() ? link.Target : link.Target + "#" + link.TextMark;
      else target = "#" + link.TextMark;
      for (uint32_t r = r1; r <= r2; ++r)
        for (uint32_t c = c1; c <= c2; ++c) sheet->WriteHyperlinkAt(r, c, target, link.Tooltip);
    }
  }

  // ------------------------------------------------------------------- defined names

  void ApplyDefinedNames(const std::vector<TDefinedName>& names) {
    for (const TDefinedName& defined : names) {
      TsWorksheet* sheet = nullptr;
      if (defined.HasLocalSheetId) {
        int64_t id;
        if (!ParseInt64(defined.LocalSheetId, id)) {
          R.AddMessage("Invalid localSheetID in \"definedName\" node");
          continue;
        }
        // An id outside the sheets leaves `sheet` null.
        if (id >= 0 && id < INT32_MAX) sheet = FBook.GetWorksheetByIndex(static_cast<int>(id));
      }
      // The print area and print titles go into the page layout; any other name goes into the
      // workbook's defined names.
      bool area = defined.Name == "_xlnm.Print_Area", titles = defined.Name == "_xlnm.Print_Titles";
      if (!area && !titles) {
        // The autofilter's own range goes with the autofilter, which is not kept.
        if (defined.Name.empty() || SameText(defined.Name, "_xlnm._FilterDatabase")) continue;
        // A name tied to a sheet that does not exist is skipped, not made global.
        if (defined.HasLocalSheetId && sheet == nullptr) {
          R.AddMessage("The name " + Quoted(defined.Name) + " belongs to no sheet of the workbook; it was skipped.");
          continue;
        }
        FBook.DefinedNames.push_back(
            {defined.Name, sheet != nullptr ? sheet->GetName() : std::string(), defined.Text, defined.Hidden});
        continue;
      }
      if (sheet == nullptr) {
        R.AddMessage("No localSheetID found for defined name \"" + defined.Name + "\"");
        continue;
      }
      // Pieces are split at commas and their quotes dropped: "'My Sheet'!$A$1:$C$5" becomes "My
      // Sheet!$A$1:$C$5".
      for (std::string piece : SplitText(defined.Text, ',')) {
        piece.erase(std::remove(piece.begin(), piece.end(), '\''), piece.end());
        if (area) {
          size_t colon = piece.find(':');
          if (colon == std::string::npos) {
            R.AddMessage("invalid cell range reference in \"definedName\" node");
            // A piece without a colon stops the remaining pieces of this name.
            break;
          }
          std::string sheet1, sheet2;
          uint32_t r1, c1, r2, c2;
          // The piece is split at the colon: "My Sheet!$A$1" and "$C$5" are parsed separately.
          if (ParseSheetCellString(piece.substr(0, colon), sheet1, r1, c1, '!') &&
              ParseSheetCellString(piece.substr(colon + 1), sheet2, r2, c2, '!'))
            sheet->PageLayout->AddPrintRange(r1, c1, r2, c2);
        } else {
          size_t bang = piece.find('!');
          // The sheet part is dropped: "Sheet1!$1:$2" leaves "$1" and "$2".
          if (bang != std::string::npos) piece.erase(0, bang + 1);
          size_t colon = piece.find(':');
          std::string left = piece.substr(0, colon);
          std::string right = colon == std::string::npos ? std::string() : piece.substr(colon + 1);
          uint32_t firstCol, lastCol, firstRow, lastRow;
          if (!ParseCellColString(left, firstCol)) firstCol = kUnsetIndex;
          if (!ParseCellColString(right, lastCol)) lastCol = kUnsetIndex;
          if (!ParseCellRowString(left, firstRow)) firstRow = kUnsetIndex;
          if (!ParseCellRowString(right, lastRow)) lastRow = kUnsetIndex;
          // Rows and columns are set independently, so "$A:$B" sets only the repeated columns.
          if (firstRow != kUnsetIndex) sheet->PageLayout->SetRepeatedRows(firstRow, lastRow);
          if (firstCol != kUnsetIndex) sheet->PageLayout->SetRepeatedCols(firstCol, lastCol);
        }
      }
    }
  }

  // ------------------------------------------------------------------- dropped parts

  void ReportDroppedParts() {
    // Names are lower-cased once, for both the tests and the prefixes.
    for (const std::string& name : FPackage.PartNames()) {
      std::string lower = LowerCase(name);
      // Relationship parts go with their part; VML drawings hold the boxes of the comments,
      // which the model keeps.
      if (lower.find("/_rels/") != std::string::npos || EndsText(".vml", lower)) continue;
      if (std::find(FReported.begin(), FReported.end(), name) != FReported.end()) continue;
      for (const auto& dropped : kDroppedParts) {
        // rfind from position 0 is a test of the start: only a part whose name begins with the
        // prefix matches.
        if (lower.rfind(dropped.prefix, 0) == 0) {
          R.AddMessage("The part " + Quoted(name) + " holds " + dropped.what +
                       ", which the workbook model cannot hold; it is not read.");
          if (dropped.unheld != nullptr) FBook.NoteUnheld(dropped.unheld, "", 0, 0);
          break;
        }
      }
    }
    // One closing message counts the messages that were dropped.
    if (R.FMessageCount > kMaxMessages)
      FBook.AddErrorMsg(std::to_string(R.FMessageCount - kMaxMessages) + " further messages were not kept.");
  }

  TsSpreadOOXMLReader& R;
  TsWorkbook& FBook;
  TXlsxPackage& FPackage;
  TRelsPart FWorkbookRels;
  std::vector<TsWorksheet*> FSheets;
  std::vector<std::string> FReported;
  TWorkbookFontIndex FRunFonts;
  // A font of -1 marks an empty slot, which RunFontOf never matches.
  std::pair<TFontSpec, int> FRecentRunFonts[4] = {{{}, -1}, {{}, -1}, {{}, -1}, {{}, -1}};
  size_t FNextRecent = 0;
};

}  // namespace

namespace {

// The package as the ZIP layer hands it over: every part inflates as it is parsed.
class TZipPackage : public TXlsxPackage {
 public:
  explicit TZipPackage(TStreamUnzipper& zip) : FZip(zip) {}
  // A negative entry index means the part is absent.
  bool HasPart(const std::string& name) override { return FZip.FindEntry(name) >= 0; }
  bool ReadPart(const std::string& name, const std::function<void(const char*, size_t)>& sink) override {
    // The entry inflates into `sink` chunk by chunk, as ParsePart expects.
    return FZip.ReadEntry(name, sink);
  }
  std::vector<std::string> PartNames() override {
    std::vector<std::string> names;
    for (int i = 0; i < FZip.EntryCount(); ++i) names.push_back(FZip.Entry(i).Name);
    return names;
  }

 private:
  TStreamUnzipper& FZip;
};

}  // namespace

namespace {

// An Office Open XML package encrypted with a password to open travels inside a compound
// document, as the streams "EncryptionInfo" and "EncryptedPackage" (ECMA-376 Part 2, the
// Office encryption of MS-OFFCRYPTO).
// A compound document the layer cannot read (an unknown version) ends as a reader error, as
// every other fault of the file does.
bool IsEncryptedPackage(TStream& stream) {
  try {
    // Both streams must be present. The reader's own exceptions pass through; any other Exception
    // becomes a reader error with the same text.
    return TsSpreadBIFFReader::CheckOLEFileFormat(stream, "/EncryptedPackage") &&
           TsSpreadBIFFReader::CheckOLEFileFormat(stream, "/EncryptionInfo");
  } catch (const ETarrowind&) {
    throw;
  } catch (const Exception& e) {
    throw ETarrowindReader(e.what());
  }
}

}  // namespace

// An encrypted package is taken too, so that it ends with its own message rather than as a
// file that no reader knows.
bool TsSpreadOOXMLReader::CheckFileFormat(TStream& stream) {
  // The ZIP test comes first, so a ZIP file is never opened as a compound document.
  return HasZipSignature(stream) || IsEncryptedPackage(stream);
}

void TsSpreadOOXMLReader::ReadFromFile(const std::string& fileName, const std::string& password,
                                       TsStreamParams params) {
  // The package is read where it lies: the ZIP layer seeks to the parts it inflates, so a copy
  // of the whole file in memory would only cost its size in fresh pages.
  TFileStream file(fileName, TFileStream::fmOpenRead);
  ReadFromStream(file, password, params);
}

void TsSpreadOOXMLReader::ReadFromStream(TStream& stream, const std::string& /*password*/, TsStreamParams /*params*/) {
  // An encrypted package ends as a final error with its own message; anything else goes to the ZIP
  // layer.
  if (!HasZipSignature(stream) && IsEncryptedPackage(stream))
    throw ETarrowindReaderFinal(EncryptedWorkbookMessage(FWorkbook->FileName));
  TStreamUnzipper zip(stream);
  TZipPackage package(zip);
  ReadFromPackage(package);
}

void TsSpreadOOXMLReader::ReadFromPackage(TXlsxPackage& package) {
  // The run borrows the reader and the package only for this call.
  TReadRun run(*this, package);
  run.Run();
}

// ===================================================================== memory package

const std::string* TXlsxMemoryPackage::Find(const std::string& name) const {
  // An exact name is tried first; otherwise the first name equal in any letter case is taken, by a
  // linear scan.
  auto it = Parts.find(name);
  if (it != Parts.end()) return &it->second;
  for (const auto& [key, value] : Parts)
    if (SameText(key, name)) return &value;
  return nullptr;
}

bool TXlsxMemoryPackage::ReadPart(const std::string& name, const std::function<void(const char*, size_t)>& sink) {
  const std::string* data = Find(name);
  if (data == nullptr) return false;
  // Small chunks, as an inflating entry hands them over.
  for (size_t pos = 0; pos < data->size(); pos += 4096)
    sink(data->data() + pos, std::min<size_t>(4096, data->size() - pos));
  return true;
}

std::vector<std::string> TXlsxMemoryPackage::PartNames() {
  std::vector<std::string> names;
  for (const auto& entry : Parts) names.push_back(entry.first);
  return names;
}

// ===================================================================== routines

void DecodeXlsxEscapes(std::string& text) {
  // A text without "_x" returns at once, with no copy.
  size_t pos = text.find("_x");
  if (pos == std::string::npos) return;
  auto hex = [&](size_t at, uint32_t& unit) {
    // An escape takes exactly seven bytes: "_x", four hex digits in either case, and "_".
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return false;
    unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
      char c = text[i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      unit = unit * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  };
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t unit;
    if (text[i] == '_' && hex(i, unit)) {
      uint32_t code = unit;
      size_t length = 7;
      // A high surrogate joins a low one that follows it: "_xD83D__xDE00_" becomes U+1F600, as
      // 0x10000 + (0x3D << 10) + 0x200.
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        uint32_t low;
        if (hex(i + 7, low) && low >= 0xDC00 && low <= 0xDFFF) {
          code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          length = 14;
        } else {
          // 0xFFFFFFFF marks an escape to keep as written: a lone surrogate stays literal text.
          code = 0xFFFFFFFF;
        }
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        code = 0xFFFFFFFF;
      }
      if (code != 0xFFFFFFFF) {
        AppendUtf8Char(out, code);
        i += length;
        continue;
      }
    }
    // A '_' that opens no escape is copied alone and the scan goes on at the next byte, so
    // "__x0041_" gives "_A".
    out += text[i++];
  }
  text.swap(out);
}

namespace {

bool Digits(std::string_view text, size_t& pos, size_t count, int& value) {
  // Needs exactly `count` digits. `pos` moves only on success.
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  pos += count;
  return true;
}

// hh:mm[:ss[.fff]] with an optional zone ("Z", "+02:00"), which is accepted and ignored: the
// model has no time zones.
bool ParseIsoTime(std::string_view text, size_t& pos, TDateTime& value) {
  if (!Digits(text, pos, 2, value.Hour) || pos >= text.size() || text[pos++] != ':' ||
      !Digits(text, pos, 2, value.Minute))
    return false;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!Digits(text, pos, 2, value.Second)) return false;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      size_t start = ++pos;
      // The fraction may have any number of digits: ".5" gives 500 ms, and ".9996" rounds to 1000
      // but is held at 999.
      double fraction = 0, scale = 0.1;
      for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10)
        fraction += (text[pos] - '0') * scale;
      if (pos == start) return false;
      value.Millisecond = static_cast<int>(std::min(999.0, std::round(fraction * 1000)));
    }
  }
  if (pos < text.size()) {
    // "Z" counts only as the last character.
    if (text[pos] == 'Z' && pos + 1 == text.size()) {
      ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
      ++pos;
      int hours, minutes;
      if (!Digits(text, pos, 2, hours)) return false;
      if (pos < text.size() && text[pos] == ':') ++pos;
      // An offset of hh, hh:mm or hhmm is checked and then discarded.
      if (!Digits(text, pos, 2, minutes) || hours > 23 || minutes > 59) return false;
    }
  }
  // Anything left over fails the parse.
  return pos == text.size();
}

}  // namespace

bool TryIsoDateTimeToValue(std::string_view text, double& value) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  TDateTime date;
  size_t pos = 0;
  // A third character ':' marks a time alone: "10:15" is read as that time on 1899-12-30.
  if (text.size() >= 5 && text[2] == ':') {
    // A time of day alone is that fraction of day 0.
    date.Year = 1899, date.Month = 12, date.Day = 30;
    if (!ParseIsoTime(text, pos, date) || !date.IsValid()) return false;
    value = date.ToSerial();
    return true;
  }
  // The date must be yyyy-mm-dd with exactly these digit counts.
  if (!Digits(text, pos, 4, date.Year) || pos >= text.size() || text[pos++] != '-' ||
      !Digits(text, pos, 2, date.Month) || pos >= text.size() || text[pos++] != '-' ||
      !Digits(text, pos, 2, date.Day))
    return false;
  if (pos < text.size()) {
    // A time may follow after "T" or after a space; any other character fails.
    if (text[pos] != 'T' && text[pos] != ' ') return false;
    ++pos;
    if (!ParseIsoTime(text, pos, date)) return false;
  }
  // The date's validity is checked only after any time has been read.
  if (!date.IsValid()) return false;
  value = date.ToSerial();
  return true;
}

bool XlsxPaperSize(int code, double& width, double& height) {
  // Page sizes by paper code; negative values are inches, 0 x 0 is a code without a size.
  static const double kSizes[91][2] = {
      {0, 0}, {-8.5, -11}, {-8.5, -11}, {-11, -17}, {-17, -11}, {-8.5, -14}, {-5.5, -8.5}, {-7.25, -10.5}, {297, 420}, {210, 297},  // 0-9
      {210, 297}, {148, 210}, {257, 364}, {182, 257}, {-8.5, -13}, {215, 275}, {-10, -14}, {-11, -17}, {-8.5, -11}, {-3.875, -8.875},  // 10-19
      {-4.125, -9.5}, {-4.5, -10.375}, {-4.75, -11}, {-5, -11.5}, {-17, -22}, {-22, -34}, {-34, -44}, {110, 220}, {162, 229}, {324, 458},  // 20-29
      {229, 324}, {114, 162}, {114, 229}, {250, 353}, {176, 250}, {176, 125}, {110, 230}, {-3.875, -7.5}, {-3.625, -6.5}, {-14.875, -11},  // 30-39
      {-8.5, -12}, {-8.5, -13}, {250, 353}, {100, 148}, {-9, -11}, {-10, -11}, {-15, -11}, {220, 220}, {0, 0}, {0, 0},  // 40-49
      {-9.275, -12}, {-9.275, -15}, {-11.69, -18}, {236, 322}, {-8.275, -11}, {210, 297}, {-9.275, -12}, {227, 356}, {305, 487}, {-8.5, -12.69},  // 50-59
      {210, 330}, {148, 210}, {182, 257}, {322, 445}, {174, 235}, {201, 276}, {420, 594}, {297, 420}, {322, 445}, {200, 148},  // 60-69
      {105, 148}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {-11, -8.5}, {420, 297}, {297, 210}, {210, 148}, {364, 257},  // 70-79
      {257, 182}, {148, 100}, {148, 200}, {148, 105}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {128, 182}, {182, 128},  // 80-89
      {-12, -11},  // 90-90
  };
  // Codes outside the table return false; codes inside it return true even for a 0 x 0 entry.
  if (code < 0 || code > 90) return false;
  // Negative entries are inches turned into millimetres: an entry of -8.5 gives 215.9. Positive
  // entries are taken as millimetres already.
  auto mm = [](double v) { return v < 0 ? -v * 25.4 : v; };
  width = mm(kSizes[code][0]);
  height = mm(kSizes[code][1]);
  return true;
}

}  // namespace quarlen
