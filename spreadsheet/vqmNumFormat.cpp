// The number-format parser, its analysis of each section, the composition of sections back into
// a format string, the format list, the builders of format strings, Excel's built-in formats,
// serial dates and error codes. Rendering is in vqmNumFormatRender.cpp, the recognition of
// typed values in vqmNumFormatText.cpp.
#include "spreadsheet/vqmNumFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/URtl.h"
#include "spreadsheet/vqmCurrency.h"

namespace quarlen {

namespace {

// This relies on the enum holding the date and time tokens as one range from tkYear to tkSecond.
bool IsDateTimeToken(TsNumFormatToken t) { return t >= tkYear && t <= tkSecond; }


// Bytes in a UTF-8 code point starting at `at`; 1 for a stray or cut byte.
size_t CodePointLength(std::string_view s, size_t at) {
  unsigned char c = static_cast<unsigned char>(s[at]);
  // The lead byte fixes the length: 0xC3 gives 2 and 0xE2 gives 3. A continuation byte (below
  // 0xC0) or a byte from 0xF8 up counts as a single byte.
  size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
  // A sequence cut by the end of the string, or one with a bad continuation byte, counts as one
  // byte. Callers then step over just that byte and never read past the end.
  if (at + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[at + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// These are the characters that can continue a marker run such as "AM/PM" or "a/p". Lowercase "m"
// is among them, which the composer has to respect.
bool IsAmPmChar(char c) { return c == '/' || c == 'A' || c == 'M' || c == 'P' || c == 'a' || c == 'm' || c == 'p'; }

// Only ASCII letters change, so bytes of multi-byte characters pass through untouched, whatever
// the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Letters of one date/time run: "m" and "n" both stand for month or minute.
char DateLetterClass(char c) {
  // Folding "n" into "m" makes "mmnn" a single run of four letters.
  c = Lower(c);
  return c == 'n' ? 'm' : c;
}

}  // namespace

// The scanner: a cursor over the format string that always rests on the last character a reader
// consumed; the loop that called the reader moves on by one. Every look-ahead is bounded by the
// end of the string.
class TsNumFormatParser::TScanner {
 public:
  // The scanner holds references to the parser's sections and status and writes the parse result
  // straight into them.
  TScanner(std::string_view text, const TFormatSettings& settings, TsNumFormatSections& sections,
           TsNumFormatParserStatus& status)
      : s(text), n(text.size()), FSettings(settings), FSections(sections), FStatus(status) {}

  // A first section is appended before anything is read, so a parse always leaves at least one
  // section, even one that fails. An empty string yields a single General element.
  void Parse() {
    FStatus = pstOK;
    FSections.emplace_back();
    if (n == 0) {
      Add(tkGeneral);
      return;
    }
    while (p < n && FStatus == pstOK) {
      char c = s[p];
      // Characters below '"' (control characters, the space, "!") go to the format-text reader,
      // which makes a tkSpace of the blank and literals of the rest.
      if (static_cast<unsigned char>(c) < '"') FormatRun();
      else if (c == '"') QuotedText();
      else if (c == ':') Add(tkDateTimeSep, 0, ":");
      else if (c == ';') NewSection();
      else if (c == 'G' || c == 'g') GeneralWord();
      else if (c == '[') Bracket();
      else FormatRun();
      // Each reader leaves the cursor on the last character it consumed, and this step moves past
      // it. A reader that ends the scan sets the cursor to n, so the loop stops.
      ++p;
    }
    // Earlier sections were resolved in NewSection. The last one has no ";" after it and is
    // resolved here.
    if (FStatus == pstOK) ResolveMonthOrMinute(FSections.back());
    // A string that holds nothing but a cut-off escape ("\\", "*", "_") is the empty format.
    if (FStatus == pstOK && FSections.size() == 1 && FSections[0].Elements.empty()) Add(tkGeneral);
  }

 private:
  std::string_view s;
  size_t n;
  size_t p = 0;
  const TFormatSettings& FSettings;
  TsNumFormatSections& FSections;
  TsNumFormatParserStatus& FStatus;

  // Look-ahead beyond the end reads '\0', which matches none of the characters the readers test
  // for, so no bounds check is needed at the call sites.
  char At(size_t i) const { return i < n ? s[i] : '\0'; }
  std::vector<TsNumFormatElement>& Elements() { return FSections.back().Elements; }

  // The element's Text is a std::string, so the view is copied. Elements keep no pointers into the
  // format string.
  void Add(TsNumFormatToken token, int32_t count = 0, std::string_view text = {}, double number = 0) {
    TsNumFormatElement& e = Elements().emplace_back();
    e.Token = token;
    e.Count = count;
    e.Text = text;
    e.Number = number;
  }

  void NewSection() {
    ResolveMonthOrMinute(FSections.back());
    FSections.emplace_back();
  }

  // Counts the run of `c` starting at the cursor; the cursor ends on the run's last character.
  int32_t RunOf(char c) {
    // For "###0" with the cursor at 0, the cursor ends at 2 and the result is 3.
    size_t start = p;
    while (p + 1 < n && s[p + 1] == c) ++p;
    return static_cast<int32_t>(p - start + 1);
  }

  // Takes the code point after the cursor as the text of `token`; a string ending here (a
  // trailing "\", "*" or "_") ends the scan.
  void TakeNextCodePoint(TsNumFormatToken token) {
    // A trailing "\", "*" or "_" adds no element and puts the cursor at the end, so every
    // enclosing loop stops.
    if (p + 1 >= n) {
      p = n;
      return;
    }
    ++p;
    size_t len = CodePointLength(s, p);
    Add(token, 0, s.substr(p, len));
    // This leaves the cursor on the last byte of the code point. After "\" followed by a two-byte
    // character, the cursor moves onto the first byte and then one further.
    p += len - 1;
  }

  // This reader runs until a ";" or the end of the string. It hands number and date runs to their
  // own readers, which return with the cursor on their last character.
  void FormatRun() {
    while (p < n && FStatus == pstOK) {
      char c = s[p];
      switch (c) {
        case ' ':
          Add(tkSpace, 0, " ");
          break;
        case '"':
          QuotedText();
          break;
        case '#': case ',': case '-': case '.': case '0': case '?':
          NumberRun();
          break;
        case '%':
          Add(tkPercent, 0, "%");
          break;
        case '(': case ')':
          Add(tkParen, 0, std::string_view(&s[p], 1));
          break;
        case '*':
          TakeNextCodePoint(tkRepeat);
          break;
        // NewSection returns at once, so the caller's step moves past the ";".
        case ';':
          NewSection();
          return;
        case '@':
          Add(tkTextPlaceholder, 0, "@");
          break;
        case 'A': case 'a':
          AmPm();
          break;
        case 'D': case 'H': case 'M': case 'N': case 'Y': case 'd': case 'h': case 'm': case 'n': case 's':
        case 'y':
          DateTimeRun();
          break;
        case 'G': case 'g':
          GeneralWord();
          break;
        case '[':
          Bracket();
          break;
        case '\\':
          TakeNextCodePoint(tkLiteral);
          break;
        case '_':
          TakeNextCodePoint(tkSpaceOf);
          break;
        default: {
          size_t len = CodePointLength(s, p);
          Add(tkLiteral, 0, s.substr(p, len));
          // A whole UTF-8 code point becomes one literal, so a multi-byte character is never split
          // across elements.
          p += len - 1;
        }
      }
      ++p;
    }
  }

  // The two flags decide which token kind digits become: integer before any "." or "/", decimal
  // after ".", denominator after "/". Each call starts with both flags cleared.
  void NumberRun() {
    bool decimalSeen = false, fractionSeen = false;
    while (p < n && FStatus == pstOK) {
      char c = s[p];
      // Characters below '#' (space, "!", '"') end the run. Stepping back lets the caller's step
      // land on that character again, so FormatRun reads it.
      if (static_cast<unsigned char>(c) < '#') {
        --p;
        return;
      }
      switch (c) {
        case '#': {
          int32_t len = RunOf('#');
          // This detects a thousands group: a single "#", a ",", then three characters of "#"
          // followed by "0". For "#,##0" there are 2 hashes and 1 zero, giving tkIntGroup with
          // Count 1. For "#,##0,," the two trailing commas add a scale of 10^-6.
          if (!decimalSeen && !fractionSeen && len == 1 && At(p + 1) == ',') {
            size_t q = p + 2;
            int32_t hashes = 0, zeros = 0, commas = 0;
            while (q < n && s[q] == '#') ++hashes, ++q;
            while (q < n && s[q] == '0') ++zeros, ++q;
            while (q < n && s[q] == ',') ++commas, ++q;
            // Anything other than exactly three characters falls through to a plain one-hash
            // token, and the "," is then read as a thousands separator.
            if (hashes + zeros == 3) {
              Add(tkIntGroup, zeros, ",");
              if (commas > 0) Add(tkScaleCommas, commas, ",", std::pow(10.0, -3.0 * commas));
              // q is one past the run, so the cursor rests on its last character.
              p = q - 1;
              break;
            }
          }
          Add(fractionSeen ? tkDenHash : decimalSeen ? tkDecHash : tkIntHash, len);
          break;
        }
        case '%':
          Add(tkPercent, 0, "%");
          break;
        case '+': case '-':
          Add(tkSign, 0, std::string_view(&s[p], 1));
          break;
        case ',':
          Add(tkThousandSep, 0, ",");
          break;
        case '.':
          Add(tkDecimalSep, 0, ".");
          decimalSeen = true;
          break;
        case '/': {
          fractionSeen = true;
          Add(tkFracSymbol, 0, "/");
          auto& elements = Elements();
          // The "/" retypes the nearest integer digit run before it as the numerator and stops
          // there. In "# ?/?", the "?" becomes tkNumQuest while the "#" stays the integer part.
          // The "#" ended at the blank in an earlier run.
          for (size_t k = elements.size(); k-- > 0;) {
            TsNumFormatToken& t = elements[k].Token;
            if (t == tkIntHash) t = tkNumHash;
            else if (t == tkIntZero) t = tkNumZero;
            else if (t == tkIntQuest) t = tkNumQuest;
            else continue;
            break;
          }
          break;
        }
        case '0': {
          // Commas right after zeros always scale. "0,," gives tkIntZero 1 followed by a factor of
          // 10^-6. After a "#" that is not a group, a comma is a thousands separator instead.
          int32_t zeros = RunOf('0');
          int32_t commas = 0;
          while (At(p + 1) == ',') ++commas, ++p;
          Add(decimalSeen ? tkDecZero : fractionSeen ? tkDenZero : tkIntZero, zeros);
          if (commas > 0) Add(tkScaleCommas, commas, ",", std::pow(10.0, -3.0 * commas));
          break;
        }
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
          // Digits 1 to 9 before a "/" are literals. After it they form a fixed denominator, so
          // "?/16" gives tkDenFixed 16. The nine-digit limit keeps the value within the range of
          // std::stol and of the int32 Count.
          if (!fractionSeen) {
            Add(tkLiteral, 0, std::string_view(&s[p], 1));
          } else {
            size_t start = p;
            while (At(p + 1) >= '0' && At(p + 1) <= '9') ++p;
            if (p - start + 1 > 9) {
              FStatus = pstBadDenominator;
              return;
            }
            Add(tkDenFixed, static_cast<int32_t>(std::stol(std::string(s.substr(start, p - start + 1)))));
          }
          break;
        case '?':
          Add(decimalSeen ? tkDecQuest : fractionSeen ? tkDenQuest : tkIntQuest, RunOf('?'));
          break;
        case 'E': case 'e':
          Add(tkExpChar, 0, std::string_view(&s[p], 1));
          // "E+00" gives tkExpChar, then tkExpSign "+", then tkExpDigits with Count 2. The sign is
          // optional, and only zeros count as exponent digits.
          if (At(p + 1) == '+' || At(p + 1) == '-') {
            ++p;
            Add(tkExpSign, 0, std::string_view(&s[p], 1));
          }
          if (At(p + 1) == '0') {
            ++p;
            Add(tkExpDigits, RunOf('0'));
          }
          break;
        case 'G': case 'g':
          GeneralWord();
          break;
        default:
          --p;
          return;
      }
      ++p;
    }
    // If the loop ended at the end of the string, the cursor is at n. Stepping back to n-1 lets
    // the caller's step reach n again and stop.
    --p;  // the loop's caller moves on past the end
  }

  void DateTimeRun() {
    while (p < n && FStatus == pstOK) {
      char c = s[p];
      // Characters below ',' (space, quotes, "!", "(", "*", "%") end the date run and go back to
      // the format-text reader.
      if (static_cast<unsigned char>(c) < ',') {
        --p;
        return;
      }
      switch (c) {
        case ',': case '-':
          Add(tkLiteral, 0, std::string_view(&s[p], 1));
          break;
        case '.': {
          // A "." before "0", "z" or "Z" starts fractions of a second. For "ss.000", the cursor
          // moves onto the first "0", RunOf counts the remaining two, and tkMilliSec gets Count 3.
          // Any other "." is a plain separator.
          char next = At(p + 1);
          if (next == '0' || next == 'z' || next == 'Z') {
            Add(tkDecimalSep, 0, ".");
            p += 1;
            int32_t digits = 1;
            char run = At(p + 1);
            if (run == '0' || run == 'z' || run == 'Z') {
              ++p;
              digits += RunOf(run);
            }
            Add(tkMilliSec, digits);
          } else {
            Add(tkDateTimeSep, 0, ".");
          }
          break;
        }
        case '/': case ':':
          Add(tkDateTimeSep, 0, std::string_view(&s[p], 1));
          break;
        case 'A': case 'a':
          AmPm();
          break;
        case 'D': case 'd': case 'H': case 'h': case 'M': case 'N': case 'm': case 'n': case 'S': case 's':
        case 'Y': case 'y': {
          // One token covers a run of letters of the same class. "yyyy" gives tkYear 4. "MMM"
          // gives tkMonthOrMinute 3, which ResolveMonthOrMinute settles once the whole section is
          // known. Only "y" reaches the default branch.
          char letter = DateLetterClass(c);
          size_t start = p;
          while (p + 1 < n && DateLetterClass(s[p + 1]) == letter) ++p;
          int32_t count = static_cast<int32_t>(p - start + 1);
          switch (letter) {
            case 'd': Add(tkDay, count); break;
            case 'h': Add(tkHour, count); break;
            case 'm': Add(tkMonthOrMinute, count, std::string_view(&s[start], 1)); break;
            case 's': Add(tkSecond, count); break;
            default: Add(tkYear, count); break;
          }
          break;
        }
        case '[':
          Bracket();
          break;
        case '\\':
          TakeNextCodePoint(tkEscaped);
          break;
        default:
          --p;
          return;
      }
      ++p;
    }
    --p;
  }

  // The run of "/", "A", "M", "P" (either case) at the cursor; the nearest hour before it
  // goes on the 12-hour clock.
  void AmPm() {
    // The whole run, for example "AM/PM" or "a/p", becomes one token. The only mark on the hour is
    // the Text "AM". A marker with no hour before it in the section marks nothing.
    size_t start = p;
    while (p + 1 < n && IsAmPmChar(s[p + 1])) ++p;
    Add(tkAmPm, 0, s.substr(start, p - start + 1));
    auto& elements = Elements();
    for (size_t k = elements.size(); k-- > 0;) {
      if (elements[k].Token == tkHour) {
        elements[k].Text = "AM";
        break;
      }
    }
  }

  // An unclosed quote fails the whole parse with pstOpenQuote. A quoted text that is a listed
  // currency symbol (letter case ignored) becomes tkCurrency, but only while the settings carry a
  // currency string. So "\"$\"#,##0" yields tkCurrency "$".
  void QuotedText() {
    size_t start = p + 1;
    size_t end = s.find('"', start);
    if (end == std::string_view::npos) {
      FStatus = pstOpenQuote;
      p = n;
      return;
    }
    std::string_view text = s.substr(start, end - start);
    bool currency = !FSettings.CurrencyString.empty() && !text.empty() && CurrencySymbolExists(text);
    Add(currency ? tkCurrency : tkLiteral, 0, text);
    p = end;
  }

  // The status is set to failure first, so any mismatch in "eneral" (letter case ignored) leaves
  // pstBadGeneral and ends the scan. On success the cursor rests on the final "l".
  void GeneralWord() {
    static const char kRest[] = "eneral";
    FStatus = pstBadGeneral;
    for (size_t k = 0; k < 6; ++k)
      if (Lower(At(p + 1 + k)) != kRest[k]) {
        p = n;
        return;
      }
    p += 6;
    Add(tkGeneral);
    FStatus = pstOK;
  }

  // Bracket forms are "[$symbol-locale]", conditions such as "[>=100]", elapsed times "[h]",
  // "[mm]" and "[ss]", and colors "[Red]" or "[Color12]". Anything else fails with pstBadBracket.
  void Bracket() {
    size_t start = p + 1;  // first character inside
    char c = At(start);
    // "[$€-407]" gives tkCurrency "€" and tkLocale "407", and "[$-409]" gives only the locale.
    // "[$]" adds nothing, and the composer relies on this to separate elements.
    if (c == '$') {
      size_t q = start + 1;
      while (q < n && s[q] != '-' && s[q] != ']') ++q;
      std::string_view symbol = s.substr(start + 1, q - start - 1);
      if (!symbol.empty()) Add(tkCurrency, 0, symbol);
      if (q < n && s[q] == '-') {
        size_t localeStart = ++q;
        while (q < n && s[q] != ']') ++q;
        if (q > localeStart) Add(tkLocale, 0, s.substr(localeStart, q - localeStart));
      }
      Close(q);
      return;
    }
    // The operator is one or two of "<", "=", ">". The number may contain only signs, "." and
    // digits, with blanks allowed around it. "[<= -5.5]" gives op "<=" and value -5.5. A
    // non-finite or unreadable number fails the parse.
    if (c == '<' || c == '=' || c == '>') {
      size_t q = start + 1;
      if (At(q) == '<' || At(q) == '=' || At(q) == '>') ++q;
      std::string_view op = s.substr(start, q - start);
      while (At(q) == ' ') ++q;
      size_t numberStart = q;
      while (q < n && (s[q] == '+' || s[q] == '-' || s[q] == '.' || (s[q] >= '0' && s[q] <= '9'))) ++q;
      double value = 0;
      bool ok = q > numberStart && TryStrToFloat(s.substr(numberStart, q - numberStart), value) &&
                std::isfinite(value);
      while (At(q) == ' ') ++q;
      if (!ok || At(q) != ']') {
        FStatus = pstBadBracket;
        p = n;
        return;
      }
      Add(tkCondition, 0, op, value);
      p = q;
      return;
    }
    char letter = DateLetterClass(c);
    // A bracketed run of one letter class stores its length negated: "[hh]" gives tkHour with
    // Count -2. AnalyseSection treats a negative count as an elapsed time.
    if (letter == 'h' || letter == 'm' || letter == 's') {
      size_t q = start;
      while (q < n && DateLetterClass(s[q]) == letter) ++q;
      if (q >= n || s[q] == ']') {
        int32_t count = -static_cast<int32_t>(q - start);
        Add(letter == 'h' ? tkHour : letter == 'm' ? tkMinute : tkSecond, count);
        p = q < n ? q : n;
        return;
      }
    }
    size_t q = start;
    while (q < n && s[q] != ']') ++q;
    if (q >= n) {
      FStatus = pstBadBracket;
      p = n;
      return;
    }
    // Color names are matched in ASCII lowercase against the eight names, and Count holds the
    // table value. "[ColorN]" stores the index N instead, with blanks around N trimmed. Count
    // therefore holds either a color value or an index.
    std::string word = LowerCase(s.substr(start, q - start));
    static const struct {
      const char* Name;
      int32_t Color;
    } kColors[] = {{"black", 0x000000}, {"red", 0x0000FF},     {"green", 0x00FF00}, {"yellow", 0x00FFFF},
                   {"blue", 0xFF0000},  {"magenta", 0xFF00FF}, {"cyan", 0xFFFF00},  {"white", 0xFFFFFF}};
    for (const auto& color : kColors) {
      if (word == color.Name) {
        Add(tkColor, color.Color);
        p = q;
        return;
      }
    }
    if (word.compare(0, 5, "color") == 0) {
      int index = 0;
      if (TryStrToInt(Trim(std::string_view(word).substr(5)), index)) {
        Add(tkColor, index);
        p = q;
      } else {
        FStatus = pstBadColorIndex;
        p = n;
      }
      return;
    }
    FStatus = pstBadBracket;
    p = n;
  }

  // A bracket must end at `q` with "]".
  void Close(size_t q) {
    if (q >= n || s[q] != ']') {
      FStatus = pstBadBracket;
      p = n;
      return;
    }
    p = q;
  }

  // A following year or day makes a month, a following second a minute; else a previous year or
  // day a month, a previous hour a minute; else a month.
  static void ResolveMonthOrMinute(TsNumFormatSection& section) {
    // The search in each direction skips non-date elements such as separators. "h:mm" resolves to
    // a minute through the preceding hour, "mm:ss" to a minute through the following second,
    // "mm/dd" to a month, and a lone "mm" to a month. A following element takes precedence over a
    // preceding one.
    auto& e = section.Elements;
    for (size_t k = 0; k < e.size(); ++k) {
      if (e[k].Token != tkMonthOrMinute) continue;
      TsNumFormatToken next = tkGeneral, prev = tkGeneral;
      for (size_t j = k + 1; j < e.size(); ++j)
        if (IsDateTimeToken(e[j].Token)) {
          next = e[j].Token;
          break;
        }
      for (size_t j = k; j-- > 0;)
        if (IsDateTimeToken(e[j].Token)) {
          prev = e[j].Token;
          break;
        }
      TsNumFormatToken resolved;
      if (next == tkYear || next == tkDay) resolved = tkMonth;
      else if (next == tkSecond) resolved = tkMinute;
      else if (prev == tkYear || prev == tkDay || prev == tkMonth) resolved = tkMonth;
      else if (prev == tkHour || prev == tkMinute) resolved = tkMinute;
      else resolved = tkMonth;
      e[k].Token = resolved;
      // The first letter of the run, kept during scanning, is dropped once the meaning is fixed.
      e[k].Text.clear();
    }
  }
};

TsNumFormatParser::TsNumFormatParser(std::string_view formatString, const TFormatSettings& settings)
    : FSettings(settings), FFormatString(formatString) {
  // Both passes run in the constructor, so Sections and Status are final as soon as the parser
  // exists.
  TScanner(FFormatString, FSettings, FSections, FStatus).Parse();
  Analyse();
}

void TsNumFormatParser::Analyse() {
  for (TsNumFormatSection& section : FSections) {
    // Analysis stops at the first section that fails, so later sections keep no analysis.
    if (FStatus != pstOK) return;
    AnalyseSection(section);
  }
  if (FStatus != pstOK) return;
  // A red currency second section makes the other currency sections red too. "$#,##0;[red]-$#,##0"
  // is then red currency as a whole, which GetNumFormat reports through section 1.
  if (FSections.size() >= 2 && FSections[1].FormatKind == nfCurrencyRed)
    for (TsNumFormatSection& section : FSections)
      if (section.FormatKind == nfCurrency) section.FormatKind = nfCurrencyRed;
}

void TsNumFormatParser::AnalyseSection(TsNumFormatSection& section) {
  section.Kinds.Clear();
  // Only a format made of a single General section counts as General. "General;General" goes
  // through the full analysis.
  if (FSections.size() == 1 && section.Elements.size() == 1 && section.Elements[0].Token == tkGeneral) {
    section.FormatKind = nfGeneral;
    return;
  }
  int32_t intDigits = 0;
  bool currencySeen = false, monthOrMinute = false;
  for (TsNumFormatElement& e : section.Elements) {
    switch (e.Token) {
      case tkYear: case tkMonth: case tkDay:
        section.Kinds.Include(skDate);
        break;
      case tkHour: case tkMinute: case tkSecond: case tkMilliSec:
        section.Kinds.Include(skTime);
        if (e.Count < 0) section.Kinds.Include(skTimeInterval);
        // Each time token overwrites DecimalCount, so the last one wins. "mm:ss.0" ends with
        // tkMilliSec and keeps 1.
        section.DecimalCount = e.Token == tkMilliSec ? static_cast<uint8_t>(std::min(e.Count, 255)) : 0;
        break;
      case tkMonthOrMinute:
        monthOrMinute = true;
        break;
      case tkIntHash: case tkIntQuest:
        // intDigits remembers the last integer digit run and is stored at "/" as
        // FractionIntDigits. In "# ?/?" it is 1, which makes the fraction mixed, because the "?"
        // was retyped as a numerator. In "?/?" it is 0.
        intDigits = e.Count;
        break;
      case tkIntZero:
        section.MinIntegerDigits = static_cast<uint8_t>(std::min(e.Count, 255));
        intDigits = e.Count;
        break;
      case tkIntGroup:
        section.Kinds.Include(skHasThousands);
        break;
      case tkDecZero:
        section.DecimalCount = static_cast<uint8_t>(std::min(e.Count, 255));
        break;
      case tkExpChar:
        if (section.Kinds.Has(skExp)) FStatus = pstTwoExponents;
        section.Kinds.Include(skExp);
        break;
      case tkPercent:
        section.Kinds.Include(skPercent);
        break;
      case tkScaleCommas:
        if (e.Count > 0) {
          e.Number = std::pow(10.0, -3.0 * e.Count);
          section.ScaleFactor = e.Number;
          section.Kinds.Include(skHasFactor);
        }
        break;
      case tkFracSymbol:
        if (section.Kinds.Has(skFraction)) FStatus = pstTwoFractions;
        section.Kinds.Include(skFraction);
        section.FractionIntDigits = intDigits;
        break;
      case tkNumQuest: case tkNumZero:
        section.NumeratorDigits = e.Count;
        break;
      case tkDenQuest: case tkDenZero:
        section.DenominatorDigits = e.Count;
        break;
      case tkDenFixed:
        // A fixed denominator is stored negated ("?/16" gives -16), the same convention
        // BuildFractionFormatString reads.
        section.DenominatorDigits = -e.Count;
        break;
      case tkCurrency:
        if (currencySeen) FStatus = pstTwoCurrencies;
        currencySeen = true;
        section.Kinds.Include(skCurrency);
        section.CurrencySymbol = e.Text;
        break;
      case tkColor:
        section.Kinds.Include(skHasColor);
        section.ColorValue = static_cast<uint32_t>(e.Count);
        break;
      case tkTextPlaceholder:
        section.Kinds.Include(skText);
        break;
      default:
        break;
    }
    if (FStatus != pstOK) return;
  }
  const TsNumFormatKinds& k = section.Kinds;
  // A date or time cannot be mixed with percent, exponent, currency or fraction parts. Such a
  // section fails with pstMixedDateNumber.
  if ((k.Has(skDate) || k.Has(skTime)) &&
      (k.Has(skPercent) || k.Has(skExp) || k.Has(skCurrency) || k.Has(skFraction))) {
    FStatus = pstMixedDateNumber;
    return;
  }
  // Kinds must be exactly {skText}. "[red]@" also has skHasColor and stays custom.
  if (FSections.size() == 1 && k == TsNumFormatKinds{skText}) {
    section.FormatKind = nfText;
    return;
  }
  section.FormatKind = nfCustom;
  // Classification compares with the base composition (never a dialect's).
  std::string whole = TsNumFormatParser::BuildFormatString();
  // The comparison text is the whole format with every section and its ";". A multi-section format
  // such as "0.00;-0.00" therefore matches none of the single-section builder strings, and its
  // sections stay custom unless they carry a currency.
  if (k.Has(skDate) || k.Has(skTime) || monthOrMinute) {
    if (k.Has(skTimeInterval)) {
      section.FormatKind = nfTimeInterval;
    } else {
      for (TsNumberFormat kind : {nfShortDateTime, nfShortDate, nfLongDate, nfShortTime, nfLongTime, nfShortTimeAM,
                                  nfLongTimeAM, nfDayMonth, nfMonthYear}) {
        std::string t = BuildDateTimeFormatString(kind, FSettings);
        // Equal length is a cheap first filter. The separator substitution below swaps one
        // character for another, so it cannot change the length.
        if (t.size() != whole.size()) continue;
        bool match = SameText(t, whole);
        if (!match) {
          // The composed text writes minutes as "m", so a settings time "hh:nn" only matches after
          // "n" becomes "m". The AM kinds keep their "/", which belongs to "AM/PM".
          for (char& ch : t) {
            if (ch == '/' && kind != nfShortTimeAM && kind != nfLongTimeAM) ch = FSettings.DateSeparator;
            else if (ch == ':') ch = FSettings.TimeSeparator;
            else if (ch == 'n') ch = 'm';
          }
          match = SameText(t, whole);
        }
        if (match) {
          section.FormatKind = kind;
          break;
        }
      }
    }
  } else if (SameText(whole, BuildFractionFormatString(section.FractionIntDigits > 0, section.NumeratorDigits,
                                                       section.DenominatorDigits))) {
    section.FormatKind = nfFraction;
  } else {
    for (TsNumberFormat kind : {nfFixed, nfFixedTh, nfExp, nfPercentage}) {
      // The builders write the integer part as "0", so "0.00" matches nfFixed while "#.00" does
      // not. For "#,##0.00" the nfFixedTh builder pads "0" to "###0" and inserts the comma to
      // match.
      if (SameText(whole, BuildNumberFormatString(kind, FSettings, section.DecimalCount, 1))) {
        section.FormatKind = kind;
        break;
      }
    }
  }
  // A currency section no builder matched becomes red when its color is the value "[red]" parses
  // to.
  if (section.FormatKind == nfCustom && k.Has(skCurrency))
    section.FormatKind = section.ColorValue == 0x0000FF ? nfCurrencyRed : nfCurrency;
}

TsNumberFormat TsNumFormatParser::GetNumFormat() const {
  if (FSections.empty()) return nfGeneral;
  const TsNumFormatSection& first = FSections[0];
  if (FSections.size() == 1) return first.FormatKind;
  // Several sections keep a kind only when there are two or three, all currency with the first
  // section's symbol. The second section's kind is returned, so a red negative section shows.
  if (!IsCurrencyFormatKind(first.FormatKind)) return nfCustom;
  auto currency = [&](const TsNumFormatSection& s) {
    return IsCurrencyFormatKind(s.FormatKind) && s.CurrencySymbol == first.CurrencySymbol;
  };
  if ((FSections.size() == 2 && currency(FSections[1])) ||
      (FSections.size() == 3 && currency(FSections[1]) && currency(FSections[2])))
    return FSections[1].FormatKind;
  return nfCustom;
}

bool TsNumFormatParser::IsDateTimeFormat() const {
  for (const TsNumFormatSection& s : FSections)
    if (s.Kinds.Has(skDate) || s.Kinds.Has(skTime)) return true;
  return false;
}

bool TsNumFormatParser::IsTimeFormat() const {
  for (const TsNumFormatSection& s : FSections)
    if (s.Kinds.Has(skTime)) return true;
  return false;
}

std::string TsNumFormatParser::BuildFormatString() const {
  std::string result;
  for (size_t i = 0; i < FSections.size(); ++i) {
    if (i > 0) result += ';';
    result += BuildSectionFormatString(FSections[i]);
  }
  return result;
}

// In this dialect, an "ampm" marker (letter case ignored) cuts the text at that point and appends
// "AM/PM", dropping whatever followed. "h:mm ampm" becomes "h:mm AM/PM".
std::string TsExcelNumFormatParser::BuildFormatString() const {
  std::string result = TsNumFormatParser::BuildFormatString();
  if (!IsDateTimeFormat()) return result;
  std::string lower = LowerCase(result);
  size_t at = lower.find("ampm");
  if (at != std::string::npos) result = result.substr(0, at) + "AM/PM";
  return result;
}

// ---------------------------------------------------------------------------------------------
// Composition of a section. The composer follows the state the parser will be in (top level,
// plain format text, inside a number run or a date/time run) and writes each element in a form
// that reads back as the same element there; where two elements would run together it puts the
// empty currency bracket "[$]" between them, which reads as nothing.

namespace {

// The modes mirror where the parser will be reading: Top is Parse's loop, Format is FormatRun,
// Number is NumberRun and Date is DateTimeRun.
enum class TMode { Top, Format, Number, Date };

struct TComposer {
  std::string out;
  TMode mode = TMode::Top;
  bool decimalSeen = false, fractionSeen = false;
  bool afterAmPm = false;  // the element before was an AM/PM marker, whose run takes "/", "A", "M", "P"

  char Last() const { return out.empty() ? '\0' : out.back(); }

  void Break() {
    out += "[$]";
    // "[$]" is read by Bracket in every reader except the number run, which leaves on "[" to
    // FormatRun. Hence only Number falls back to Format, while Date and Top stay as they were.
    if (mode != TMode::Date && mode != TMode::Top) mode = TMode::Format;
  }
  void EnterNumber() {
    if (mode != TMode::Number) {
      mode = TMode::Number;
      // The flags reset only when a new run starts, as NumberRun's locals do on each call.
      decimalSeen = fractionSeen = false;
    }
  }
  void LeaveRun() {
    if (mode == TMode::Number || mode == TMode::Date) mode = TMode::Format;
  }
  // What follows is read by the plain format-text reader.
  void Plain() { mode = TMode::Format; }
  void Repeat(char c, int32_t count) { out.append(static_cast<size_t>(std::max(count, 0)), c); }

  // Integer (and numerator) digits "#", "0", "?": they start a run of their own when the text
  // before them would take them in (a longer run, a thousands group) or the run has passed a
  // "." or "/".
  void IntDigits(char c, int32_t count) {
    // Two separate zero runs written as "00" would read back as one tkIntZero 2, so they come out
    // as "0[$]0".
    char last = Last();
    if (mode == TMode::Number &&
        (decimalSeen || fractionSeen || last == '#' || last == '0' || last == '?' || last == ','))
      Break();
    EnterNumber();
    Repeat(c, count);
  }
  // Decimal and denominator digits follow the "." or "/" of their own run.
  void RunDigits(char c, int32_t count) {
    EnterNumber();
    Repeat(c, count);
  }
};

// Elements that only a date/time run reads.
bool NeedsDateRun(const std::vector<TsNumFormatElement>& elements, size_t j) {
  // A "." needs the date run only when fractions of a second follow it, as "ss.000" does.
  const TsNumFormatElement& e = elements[j];
  if (e.Token == tkDecimalSep) return j + 1 < elements.size() && elements[j + 1].Token == tkMilliSec;
  return e.Token == tkEscaped || e.Token == tkMilliSec || e.Token == tkDateTimeSep;
}

// Whether a date/time run going on from element j reaches a number's "." or ",", which the run
// would read as its own (the point of fractions of a second, a literal comma).
bool RunReachesNumberMark(const std::vector<TsNumFormatElement>& elements, size_t j) {
  for (size_t k = j; k < elements.size(); ++k) {
    const TsNumFormatElement& e = elements[k];
    if (e.Token == tkDecimalSep) return !NeedsDateRun(elements, k);
    if (e.Token == tkThousandSep || e.Token == tkIntGroup || e.Token == tkScaleCommas) return true;
    const bool keepsRun = IsDateTimeToken(e.Token) || e.Token == tkMonthOrMinute || e.Token == tkAmPm ||
                          e.Token == tkDateTimeSep || e.Token == tkEscaped || e.Token == tkColor ||
                          e.Token == tkLocale || e.Token == tkCondition ||
                          (e.Token == tkLiteral && (e.Text == "," || e.Text == "-"));
    if (!keepsRun) return false;
  }
  return false;
}

// A single character is written bare where the parser would read it back as the same literal. A
// "\"" is written escaped. Anything else, including every longer text, is quoted.
void ComposeLiteral(TComposer& c, const std::vector<TsNumFormatElement>& elements, size_t i) {
  const std::string& text = elements[i].Text;
  if (text.size() == 1) {
    char ch = text[0];
    // In "d-m-y" the "-" sits before a month and is written bare, so the date run goes on. Before
    // a number element it is quoted, so the run ends before the number's "." or ",".
    if ((ch == ',' || ch == '-') && c.mode == TMode::Date) {
      // Written bare they keep the date/time run going; quoted they end it. Which one the
      // elements after them need decides.
      size_t j = i + 1;
      // AM/PM markers and brackets leave the run as it is.
      while (j < elements.size() &&
             ((elements[j].Token == tkLiteral && (elements[j].Text == "," || elements[j].Text == "-")) ||
              elements[j].Token == tkAmPm || elements[j].Token == tkColor || elements[j].Token == tkCurrency ||
              elements[j].Token == tkLocale || elements[j].Token == tkCondition))
        ++j;
      if (j >= elements.size() || NeedsDateRun(elements, j) ||
          (IsDateTimeToken(elements[j].Token) && !RunReachesNumberMark(elements, j))) {
        c.out += ch;
        return;
      }
    }
    // A bare digit from 1 to 9 reads back as a literal except after a number's "/". It ends a date
    // run, which is why the mode becomes Format.
    if (ch >= '1' && ch <= '9' && !(c.mode == TMode::Number && c.fractionSeen)) {
      c.out += ch;
      if (c.mode == TMode::Date) c.mode = TMode::Format;
      if (c.mode == TMode::Top) c.mode = TMode::Format;
      return;
    }
    // A single-character currency symbol written bare is read by FormatRun as a literal, whereas
    // quoting would turn it into tkCurrency. A backslash is excluded because the parser reads it
    // as an escape.
    if (ch == '"' || (CurrencySymbolExists(text) && ch != '\\')) {
      if (ch == '"') c.out += '\\';
      c.out += ch;
      c.LeaveRun();
      if (c.mode == TMode::Top) c.mode = TMode::Format;
      return;
    }
  }
  c.out += '"';
  c.out += text;
  c.out += '"';
  c.LeaveRun();
}

void ComposeDate(TComposer& c, char letter, int32_t count) {
  // An elapsed time is written in brackets, as "[hh]" for Count -2.
  if (count < 0) {
    c.out += '[';
    c.Repeat(letter, -count);
    c.out += ']';
    if (c.mode == TMode::Number) c.mode = TMode::Format;
    return;
  }
  // Two runs of the same letter class would merge: a month "m" followed by a minute "m" becomes
  // "m[$]m". A "m" right after an AM/PM marker would extend the marker's run.
  if ((c.mode == TMode::Date && DateLetterClass(c.Last()) == letter) || (c.afterAmPm && letter == 'm')) c.Break();
  c.mode = TMode::Date;
  c.Repeat(letter, count);
}

// This is the inverse of the parser's color table. Any other value is written as "[ColorN]".
const char* ColorText(int32_t value) {
  switch (value) {
    case 0x000000: return "[black]";
    case 0x0000FF: return "[red]";
    case 0x00FF00: return "[green]";
    case 0x00FFFF: return "[yellow]";
    case 0xFF0000: return "[blue]";
    case 0xFF00FF: return "[magenta]";
    case 0xFFFF00: return "[cyan]";
    case 0xFFFFFF: return "[white]";
    default: return nullptr;
  }
}

}  // namespace

std::string BuildSectionFormatString(const TsNumFormatSection& section) {
  TComposer c;
  const auto& elements = section.Elements;
  for (size_t i = 0; i < elements.size(); ++i) {
    const TsNumFormatElement& e = elements[i];
    // The parser's AM/PM run takes "/", "A", "M" and "P", so elements written after a marker may
    // need a break.
    c.afterAmPm = i > 0 && elements[i - 1].Token == tkAmPm;
    switch (e.Token) {
      case tkGeneral:
        c.out += "General";
        // DateTimeRun ends at "G", and FormatRun then reads "General".
        if (c.mode == TMode::Date) c.mode = TMode::Format;
        break;
      case tkLiteral:
        ComposeLiteral(c, elements, i);
        break;
      case tkThousandSep: {
        // Commas right after a run of "0" or a thousands group read as scaling commas.
        TsNumFormatToken before = i > 0 ? elements[i - 1].Token : tkGeneral;
        // NumberRun would turn these commas into scaling commas or part of a group, so a break
        // comes first.
        if (c.mode == TMode::Number && (before == tkIntZero || before == tkDecZero || before == tkDenZero ||
                                        before == tkNumZero || before == tkIntGroup || before == tkScaleCommas))
          c.Break();
        c.EnterNumber();
        c.out += ',';
        break;
      }
      case tkDecimalSep:
        // Inside a date run, the "." is read back in front of the tkMilliSec digits that follow.
        if (c.mode == TMode::Date) {
          c.out += '.';
        } else {
          c.EnterNumber();
          c.out += '.';
          c.decimalSeen = true;
        }
        break;
      case tkYear: ComposeDate(c, 'y', e.Count); break;
      case tkMonth: case tkMonthOrMinute: ComposeDate(c, 'm', e.Count); break;
      case tkDay: ComposeDate(c, 'd', e.Count); break;
      case tkHour: ComposeDate(c, 'h', e.Count); break;
      case tkMinute: ComposeDate(c, 'm', e.Count); break;
      case tkSecond: ComposeDate(c, 's', e.Count); break;
      case tkMilliSec:
        c.Repeat('0', e.Count);
        if (i + 1 < elements.size()) {
          // A "0" right after would lengthen the fraction of the second.
          TsNumFormatToken next = elements[i + 1].Token;
          if (next == tkIntZero || next == tkNumZero || next == tkDecZero || next == tkDenZero ||
              next == tkExpDigits || next == tkMilliSec)
            c.Break();
        }
        break;
      case tkAmPm:
        // Two markers written side by side would read as one run.
        if (c.afterAmPm) c.Break();
        // In a number run, "A" ends the run and FormatRun reads the marker, hence Format. A date
        // run reads it itself and stays Date.
        if (c.mode == TMode::Number || c.mode == TMode::Top) c.mode = TMode::Format;
        c.out += e.Text;
        break;
      case tkDateTimeSep:
        // A "/" right after a marker would join the marker's run.
        if (c.afterAmPm && !e.Text.empty() && IsAmPmChar(e.Text[0])) c.Break();
        c.out += e.Text;
        if (e.Text == "." && c.mode == TMode::Date && i + 1 < elements.size()) {
          // A "." before a "0" would read as the decimal separator of a fraction of a second.
          TsNumFormatToken next = elements[i + 1].Token;
          if (next == tkIntZero || next == tkNumZero || next == tkDecZero || next == tkDenZero ||
              next == tkExpDigits || next == tkMilliSec)
            c.Break();
        }
        break;
      case tkSign:
        // Outside a number run, FormatRun hands "-" to NumberRun, which reads it as a sign, so the
        // composer moves into Number too.
        if (c.mode != TMode::Number && e.Text == "-") c.EnterNumber();
        c.out += e.Text;
        break;
      case tkParen:
        c.Plain();
        c.out += e.Text;
        break;
      case tkIntHash: case tkNumHash: c.IntDigits('#', e.Count); break;
      case tkIntZero: case tkNumZero: c.IntDigits('0', e.Count); break;
      case tkIntQuest: case tkNumQuest: c.IntDigits('?', e.Count); break;
      case tkIntGroup: {
        // The index is the group's count of zeros, as NumberRun stores it: Count 1 writes "#,##0".
        // Counts outside 0 to 3 write nothing.
        static const char* const kGroups[] = {"#,###", "#,##0", "#,#00", "#,000"};
        if (e.Count < 0 || e.Count > 3) break;
        if (c.mode == TMode::Number && (c.decimalSeen || c.fractionSeen || c.Last() == '#' || c.Last() == '0' ||
                                        c.Last() == ','))
          c.Break();
        c.EnterNumber();
        c.out += kGroups[e.Count];
        break;
      }
      case tkDecZero: c.RunDigits('0', e.Count); break;
      case tkDecHash: c.RunDigits('#', e.Count); break;
      case tkDecQuest: c.RunDigits('?', e.Count); break;
      case tkExpChar:
        c.EnterNumber();
        c.out += e.Text;
        break;
      case tkExpSign:
        c.out += e.Text;
        break;
      case tkExpDigits:
        c.Repeat('0', e.Count);
        break;
      case tkPercent:
        c.out += '%';
        if (c.mode == TMode::Date || c.mode == TMode::Top) c.mode = TMode::Format;
        break;
      case tkScaleCommas:
        c.out.append(static_cast<size_t>(std::max(e.Count, 0)), ',');
        break;
      case tkFracSymbol:
        c.EnterNumber();
        c.out += '/';
        c.fractionSeen = true;
        break;
      case tkDenHash: c.RunDigits('#', e.Count); break;
      case tkDenQuest: c.RunDigits('?', e.Count); break;
      case tkDenZero: c.RunDigits('0', e.Count); break;
      case tkDenFixed:
        // A fixed denominator follows its "/" directly, as NumberRun reads digits there.
        c.out += std::to_string(e.Count);
        break;
      case tkCurrency:
        if (e.Text.empty()) break;
        c.out += "[$";
        c.out += e.Text;
        // A currency followed by a locale is written as one bracket, "[$€-407]", and consumes both
        // elements.
        if (i + 1 < elements.size() && elements[i + 1].Token == tkLocale) c.out += '-' + elements[++i].Text;
        c.out += ']';
        if (c.mode == TMode::Number) c.mode = TMode::Format;
        break;
      case tkLocale:
        c.out += "[$-" + e.Text + "]";
        if (c.mode == TMode::Number) c.mode = TMode::Format;
        break;
      case tkColor: {
        const char* name = ColorText(e.Count);
        if (name) c.out += name;
        else c.out += "[Color" + std::to_string(e.Count) + "]";
        if (c.mode == TMode::Number) c.mode = TMode::Format;
        break;
      }
      case tkCondition: {
        // The shortest text that reads back as the number, without an exponent.
        char number[400];
        // Fixed notation writes the shortest text that reads back as the same double, without the
        // exponent the condition reader cannot take. 1e20 comes out as "100000000000000000000".
        auto written = std::to_chars(number, number + sizeof(number), e.Number, std::chars_format::fixed);
        c.out += "[" + e.Text + std::string(number, written.ptr) + "]";
        if (c.mode == TMode::Number) c.mode = TMode::Format;
        break;
      }
      // Blanks, "(", ")", "*", "_" and "@" are all read by FormatRun, so after them the composer
      // is in plain format text.
      case tkSpace:
        c.out += ' ';
        c.Plain();
        break;
      case tkEscaped:
        c.out += '\\';
        c.out += e.Text;
        break;
      case tkRepeat:
        c.Plain();
        c.out += '*';
        c.out += e.Text;
        break;
      case tkSpaceOf:
        c.Plain();
        c.out += '_';
        c.out += e.Text;
        break;
      case tkTextPlaceholder:
        c.Plain();
        c.out += '@';
        break;
    }
  }
  return c.out;
}

// ---------------------------------------------------------------------------------------------
// Params and list

TsNumberFormat TsNumFormatParams::GetNumFormat() const {
  // Unlike the parser's version, this one needs every section to have the first section's kind. A
  // mix of nfCurrency and nfCurrencyRed is custom.
  if (Sections.empty()) return nfGeneral;
  TsNumberFormat first = Sections[0].FormatKind;
  if (Sections.size() == 1) return first;
  if (!IsCurrencyFormatKind(first) || Sections.size() > 3) return nfCustom;
  for (const TsNumFormatSection& s : Sections)
    if (s.FormatKind != first) return nfCustom;
  return first;
}

std::string TsNumFormatParams::GetNumFormatStr() const {
  // A refused format gives back the string it was refused for, since its sections may be
  // incomplete.
  if (Status != pstOK) return FormatString;
  std::string result;
  for (size_t i = 0; i < Sections.size(); ++i) {
    if (i > 0) result += ';';
    result += BuildSectionFormatString(Sections[i]);
  }
  return result;
}

namespace {

// These tokens compare by their text. The rest compare by Count, with the exceptions SameSections
// sets out.
bool TextBearing(TsNumFormatToken t) {
  switch (t) {
    case tkLiteral: case tkThousandSep: case tkDecimalSep: case tkAmPm: case tkDateTimeSep: case tkSign:
    case tkParen: case tkExpChar: case tkExpSign: case tkPercent: case tkFracSymbol: case tkCurrency:
    case tkLocale: case tkSpace: case tkEscaped: case tkRepeat: case tkSpaceOf: case tkTextPlaceholder:
      return true;
    default:
      return false;
  }
}

bool SameSections(const TsNumFormatSections& a, const TsNumFormatSections& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TsNumFormatSection& x = a[i];
    const TsNumFormatSection& y = b[i];
    if (x.Elements.size() != y.Elements.size() || x.FormatKind != y.FormatKind || x.DecimalCount != y.DecimalCount ||
        x.FractionIntDigits != y.FractionIntDigits || x.NumeratorDigits != y.NumeratorDigits ||
        x.DenominatorDigits != y.DenominatorDigits || x.CurrencySymbol != y.CurrencySymbol ||
        x.ColorValue != y.ColorValue)
      return false;
    for (size_t k = 0; k < x.Elements.size(); ++k) {
      const TsNumFormatElement& e = x.Elements[k];
      const TsNumFormatElement& f = y.Elements[k];
      if (e.Token != f.Token) return false;
      // General carries nothing to compare. A fixed denominator's value already took part as the
      // section's negated DenominatorDigits.
      if (e.Token == tkGeneral || e.Token == tkDenFixed) continue;
      if (e.Token == tkCondition) {
        if (e.Number != f.Number || e.Text != f.Text) return false;
      } else if (TextBearing(e.Token)) {
        if (e.Text != f.Text) return false;
      } else if (e.Count != f.Count) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool TsNumFormatParams::SectionsEqual(const TsNumFormatSections& sections) const {
  return SameSections(Sections, sections);
}

// The format string is stored whether or not the parse succeeded.
TsNumFormatParams ParseNumFormat(std::string_view formatString, const TFormatSettings& settings) {
  TsNumFormatParser parser(formatString, settings);
  TsNumFormatParams params;
  params.Sections = parser.Sections();
  params.Status = parser.Status();
  params.FormatString = std::string(formatString);
  return params;
}

TsNumFormatList::TsNumFormatList(const TFormatSettings& settings, bool ownsItems)
    : OwnsItems(ownsItems), FormatSettings(settings) {}

TsNumFormatList::~TsNumFormatList() { Clear(); }

int TsNumFormatList::AddFormatString(std::string_view formatString) {
  TsNumFormatParser parser(formatString, FormatSettings);
  // Valid formats are matched by content, so "[RED]0" and "[red]0" parse to the same color value
  // and share one index.
  if (parser.Status() == pstOK) return AddFormat(parser.Sections());
  // A refused format is kept with its status and string, once per string.
  for (int i = 0; i < Count(); ++i)
    if (FItems[i]->Status != pstOK && FItems[i]->FormatString == formatString) return i;
  TsNumFormatParams* item = NewItem();
  item->Sections = parser.Sections();
  item->Status = parser.Status();
  item->FormatString = std::string(formatString);
  FItems.push_back(item);
  return Count() - 1;
}

int TsNumFormatList::AddFormat(const TsNumFormatSections& sections) {
  int found = Find(sections);
  if (found >= 0) return found;
  TsNumFormatParams* item = NewItem();
  item->Sections = sections;
  FItems.push_back(item);
  return Count() - 1;
}

int TsNumFormatList::Find(const TsNumFormatSections& sections) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i]->Status == pstOK && FItems[i]->SectionsEqual(sections)) return i;
  return -1;
}

void TsNumFormatList::Delete(int i) {
  // An index out of range is ignored. Removing an item moves every later index down by one.
  if (i < 0 || i >= Count()) return;
  if (OwnsItems) delete FItems[i];
  FItems.erase(FItems.begin() + i);
}

void TsNumFormatList::Clear() {
  // Deleting from the back means no index shifts under the loop.
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
  FItems.clear();
}

// ---------------------------------------------------------------------------------------------
// Builders

std::string BuildNumberFormatString(TsNumberFormat kind, const TFormatSettings& settings, int decimals,
                                    int minIntDigits) {
  // Date and time kinds are refused with an exception and are built by BuildDateTimeFormatString.
  if (IsDateTimeFormatKind(kind))
    throw ETarrowind(
        "BuildNumberFormatString: Use BuildDateTimeFormatSstring to create a format string for date/time values.");
  // A minimum below 1 writes "#". Decimals of -1 take the settings' currency decimals.
  std::string intPart = minIntDigits < 1 ? "#" : std::string(static_cast<size_t>(minIntDigits), '0');
  if (decimals == -1) decimals = settings.CurrencyDecimals;
  std::string decPart = decimals < 1 ? "" : "." + std::string(static_cast<size_t>(decimals), '0');
  switch (kind) {
    case nfFixed:
      return intPart + decPart;
    // "0" is padded to "###0" and the comma goes three from the end, giving "#,##0". "00" gives
    // "#,#00".
    case nfFixedTh:
      while (intPart.size() <= 3) intPart.insert(0, "#");
      intPart.insert(intPart.size() - 3, ",");
      return intPart + decPart;
    case nfExp:
      return intPart + decPart + "E+00";
    case nfPercentage:
      return intPart + decPart + "%";
    case nfFraction:
      if (decimals <= 0) return "# ?\?/??";
      return "# " + std::string(static_cast<size_t>(decimals), '?') + "/" +
             std::string(static_cast<size_t>(decimals), '?');
    case nfCurrency: case nfCurrencyRed:
      return BuildCurrencyFormatString(kind, settings, decimals, settings.CurrencyFormat, settings.NegCurrFormat,
                                       settings.CurrencyString, false);
    case nfText:
      return "@";
    default:
      return "";
  }
}

namespace {

// "%0:s" is the number, "%1:s" the symbol.
std::string FillPattern(std::string_view pattern, std::string_view number, std::string_view symbol) {
  // "%1:s %0:s" filled with "#,##0" and "[$€]" gives "[$€] #,##0".
  std::string result;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 4, "%0:s") == 0) {
      result += number;
      i += 3;
    } else if (pattern.compare(i, 4, "%1:s") == 0) {
      result += symbol;
      i += 3;
    } else {
      result += pattern[i];
    }
  }
  return result;
}

}  // namespace

std::string BuildCurrencyFormatString(TsNumberFormat kind, const TFormatSettings& settings, int decimals,
                                      int posFormat, int negFormat, std::string_view symbol, bool accountingSpaces) {
  static const char* const kPositive[] = {"%1:s%0:s", "%0:s%1:s", "%1:s %0:s", "%0:s %1:s"};
  static const char* const kNegative[] = {"(%1:s%0:s)",  "-%1:s%0:s",   "%1:s-%0:s",   "%1:s%0:s-",
                                          "(%0:s%1:s)",  "-%0:s%1:s",   "%0:s-%1:s",   "%0:s%1:s-",
                                          "-%0:s %1:s",  "-%1:s %0:s",  "%0:s %1:s-",  "%1:s %0:s-",
                                          "%1:s -%0:s",  "%0:s- %1:s",  "(%1:s %0:s)", "(%0:s %1:s)"};
  // A negative argument takes the settings' value. Values too high for the tables are capped at
  // their last pattern.
  if (decimals < 0) decimals = settings.CurrencyDecimals;
  if (posFormat < 0) posFormat = settings.CurrencyFormat;
  if (negFormat < 0) negFormat = settings.NegCurrFormat;
  posFormat = std::min(posFormat, 3);
  negFormat = std::min(negFormat, 15);
  // "?" stands for the settings' currency string. A non-empty symbol is bracketed so that it reads
  // back as tkCurrency.
  std::string sym = symbol == "?" ? settings.CurrencyString : std::string(symbol);
  if (!sym.empty()) sym = "[$" + sym + "]";
  std::string d = decimals > 0 ? "." + std::string(static_cast<size_t>(decimals), '0') : "";
  std::string p = kPositive[posFormat];
  std::string n = kNegative[negFormat];
  // The positive pattern is padded with the width of the negative pattern's paren or sign, so that
  // the numbers line up. Pattern 0, "(%1:s%0:s)", gives the positive pattern "_)" at its end.
  if (accountingSpaces) {
    switch (negFormat) {
      case 0: case 14: p += "_)"; break;
      case 3: case 11: p += "_-"; break;
      case 4: case 15: p = "_(" + p; break;
      case 5: case 8: p = "_-" + p; break;
      default: break;
    }
  }
  std::string red = kind == nfCurrencyRed ? "[red]" : "";
  // The result has positive, negative and zero sections, with the zero section using integer "0".
  // For symbol "$", 2 decimals, positive pattern 0 and negative pattern 1, this gives
  // "[$$]#,##0.00;-[$$]#,##0.00;[$$]0.00".
  if (!sym.empty())
    return FillPattern(p, "#,##0" + d, sym) + ";" + red + FillPattern(n, "#,##0" + d, sym) + ";" +
           FillPattern(p, "0" + d, sym);
  std::string result = "#,##0" + d + (kind == nfCurrencyRed ? ";[red]" : ";");
  // Without a symbol, only the negative pattern's sign position carries over: parentheses, a
  // leading "-" or a trailing "-".
  switch (negFormat) {
    case 0: case 14: case 15: result += "(#,##0" + d + ")"; break;
    case 1: case 2: case 5: case 6: case 8: case 9: case 12: result += "-#,##0" + d; break;
    default: result += "#,##0" + d + "-"; break;
  }
  return result + ";0" + d;
}

std::string StripAmPm(std::string_view format) {
  std::string result;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // Every "A" or "a" starts a marker, together with the "/", "M" and "P" letters after it,
    // wherever it stands. "h:mm AM/PM" becomes "h:mm".
    if (c == 'A' || c == 'a') {
      while (i + 1 < format.size() && (format[i + 1] == '/' || format[i + 1] == 'M' || format[i + 1] == 'P' ||
                                       format[i + 1] == 'm' || format[i + 1] == 'p'))
        ++i;
      // The blank that stood before the marker goes with it.
      if (!result.empty() && result.back() == ' ') result.pop_back();
      continue;
    }
    result += c;
  }
  return result;
}

// The settings play no part: "h:mm" becomes "h:mm AM/PM".
std::string AppendAmPm(std::string_view timeFormat, const TFormatSettings&) {
  return StripAmPm(timeFormat) + " AM/PM";
}

// "h:mm" becomes "[h]:mm". Text without a colon is bracketed whole, and text that already starts
// with "[" is returned unchanged.
std::string BracketElapsedHours(std::string_view format) {
  if (!format.empty() && format[0] == '[') return std::string(format);
  size_t colon = format.find(':');
  if (colon == std::string_view::npos) return "[" + std::string(format) + "]";
  return "[" + std::string(format.substr(0, colon)) + "]" + std::string(format.substr(colon));
}

std::string BuildDateTimeFormatString(TsNumberFormat kind, const TFormatSettings& settings,
                                      std::string_view formatString) {
  auto hasA = [](std::string_view t) { return t.find_first_of("Aa") != std::string_view::npos; };
  switch (kind) {
    case nfShortDateTime:
      return settings.ShortDateFormat + " " + settings.ShortTimeFormat;
    case nfShortDate:
      return settings.ShortDateFormat;
    case nfLongDate:
      return settings.LongDateFormat;
    case nfShortTime:
      return StripAmPm(settings.ShortTimeFormat);
    case nfLongTime:
      return StripAmPm(settings.LongTimeFormat);
    case nfShortTimeAM:
      // A settings time that already holds a marker letter is taken as it is.
      return hasA(settings.ShortTimeFormat) ? settings.ShortTimeFormat : AppendAmPm(settings.ShortTimeFormat, settings);
    case nfLongTimeAM:
      return hasA(settings.LongTimeFormat) ? settings.LongTimeFormat : AppendAmPm(settings.LongTimeFormat, settings);
    // The day and month form keeps the short date without its year letters, and the month and year
    // form keeps it without its day letters. Separators at the ends are trimmed, and the month
    // grows to at least three letters. "dd.MM.yyyy" gives "dd.MM." and then "dd.MMM" for
    // nfDayMonth.
    case nfDayMonth: case nfMonthYear: {
      std::string result;
      const char* drop = kind == nfDayMonth ? "Yy" : "Dd";
      for (char c : settings.ShortDateFormat)
        if (c != drop[0] && c != drop[1]) result += c;
      auto isPart = [](char c) { return std::string_view("DMYdmy").find(c) != std::string_view::npos; };
      while (!result.empty() && !isPart(result.front())) result.erase(0, 1);
      while (!result.empty() && !isPart(result.back())) result.pop_back();
      size_t m = result.find_first_of("Mm");
      if (m != std::string::npos) {
        size_t end = m;
        while (end < result.size() && (result[end] == 'M' || result[end] == 'm')) ++end;
        if (end - m < 3) result.insert(end, 3 - (end - m), result[m]);
      }
      return result;
    }
    case nfTimeInterval:
      // The default "[h]:nn:ss" uses "n" for minutes.
      return formatString.empty() ? "[h]:nn:ss" : BracketElapsedHours(formatString);
    default:
      return "";
  }
}

std::string BuildFractionFormatString(bool mixed, int numeratorDigits, int denominatorDigits) {
  std::string result = mixed ? "# " : "";
  result.append(static_cast<size_t>(std::max(numeratorDigits, 0)), '?');
  result += '/';
  // A negative count means a fixed denominator: (true, 1, -16) gives "# ?/16".
  if (denominatorDigits < 0) result += std::to_string(-static_cast<int64_t>(denominatorDigits));
  else result.append(static_cast<size_t>(denominatorDigits), '?');
  return result;
}

// ---------------------------------------------------------------------------------------------
// Classification

bool IsCurrencyFormatKind(TsNumberFormat kind) { return kind == nfCurrency || kind == nfCurrencyRed; }

// This relies on the enum placing the date and time kinds in one range from nfShortDateTime to
// nfTimeInterval.
bool IsDateTimeFormatKind(TsNumberFormat kind) { return kind >= nfShortDateTime && kind <= nfTimeInterval; }

bool IsDateTimeParams(const TsNumFormatParams* params) {
  if (!params || params->Sections.empty()) return false;
  // Only the first section decides.
  const TsNumFormatKinds& k = params->Sections[0].Kinds;
  return k.Has(skDate) || k.Has(skTime);
}

bool IsTimeParams(const TsNumFormatParams* params) {
  if (!params || params->Sections.empty()) return false;
  const TsNumFormatKinds& k = params->Sections[0].Kinds;
  return k.Has(skTime) && !k.Has(skDate);
}

bool IsTimeIntervalParams(const TsNumFormatParams* params) {
  return params && !params->Sections.empty() && params->Sections[0].Kinds.Has(skTimeInterval);
}

bool IsTextParams(const TsNumFormatParams* params) {
  return params && !params->Sections.empty() && params->Sections[0].Kinds == TsNumFormatKinds{skText};
}

bool IsDateTimeFormatString(std::string_view formatString) {
  // The format is parsed with the default settings, which matters for quoted currency texts.
  return TsNumFormatParser(formatString, DefaultFormatSettings()).IsDateTimeFormat();
}

// ---------------------------------------------------------------------------------------------
// Built-in formats, serial dates, error codes

void AddBuiltinExcelNumFormats(std::vector<std::string>& list, const TFormatSettings& settings, int lastIndex) {
  // Entries 23 to 36 stay empty, as does entry 0, which stands for General.
  list.clear();
  auto currency = [&](TsNumberFormat kind, int decimals) {
    return BuildCurrencyFormatString(kind, settings, decimals, settings.CurrencyFormat, settings.NegCurrFormat,
                                     settings.CurrencyString, false);
  };
  // Excel's own en-US texts (ECMA-376 Part 1, 18.8.30); 5 to 8 follow the settings.
  list = {"",                                                             // 0 General
          "0",
          "0.00",
          "#,##0",
          "#,##0.00",
          currency(nfCurrency, 0),                                        // 5
          currency(nfCurrencyRed, 0),
          currency(nfCurrency, 2),
          currency(nfCurrencyRed, 2),
          "0%",
          "0.00%",                                                        // 10
          "0.00E+00",
          "# ?/?",
          "# ?\?/??",
          "m/d/yyyy",
          "d-mmm-yy",                                                     // 15
          "d-mmm",
          "mmm-yy",
          "h:mm AM/PM",
          "h:mm:ss AM/PM",
          "h:mm",                                                         // 20
          "h:mm:ss",
          "m/d/yyyy h:mm"};
  list.resize(37);
  list.insert(list.end(), {"#,##0_);(#,##0)",                             // 37
                           "#,##0_);[Red](#,##0)",
                           "#,##0.00_);(#,##0.00)",
                           "#,##0.00_);[Red](#,##0.00)",                  // 40
                           "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",
                           "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",
                           "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)",
                           "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)",
                           "mm:ss",                                       // 45
                           "[h]:mm:ss",
                           "mm:ss.0",
                           "##0.0E+0",
                           "@"});
  // The list is padded with empty strings up to lastIndex: a lastIndex of 163 gives 164 entries.
  if (lastIndex + 1 > static_cast<int>(list.size())) list.resize(static_cast<size_t>(lastIndex) + 1);
}

namespace {

[[noreturn]] void UnknownDateMode(const char* text, int mode) {
  char message[160];
  // The message text serves as the printf format, and the mode fills its "%d".
  std::snprintf(message, sizeof(message), text, mode);
  throw ETarrowind(message);
}

}  // namespace

// The 1900 system counts 1900-01-01 as day 1 and has a 29 February 1900 (day 60); the model's
// day 0 is 1899-12-30, so days 1 to 59 lie one day later and day 60 shows 28 February. In the
// 1904 system every serial, one below 1 too, counts from 1904-01-01: Excel and LibreOffice
// show 0.5 under "yyyy-mm-dd hh:mm" as "1904-01-01 12:00".
double ConvertExcelDateTimeToDateTime(double serial, int dateMode) {
  if (dateMode != 0 && dateMode != 1)
    UnknownDateMode("[ConvertExcelDateTimeToDateTime] Unknown datemode %d. Please correct tarrowind source code. ",
                    dateMode);
  // In the 1904 system 0.5 becomes 1462.5, which is 1904-01-01 12:00 on the model's day count.
  if (dateMode == 1) return serial + 1462;
  if (serial >= 0 && serial < 1) return serial;
  // Serial 1 becomes model day 2, that is 1900-01-01.
  if (serial >= 1 && serial < 60) return serial + 1;
  if (serial >= 60 && serial < 61) return serial;
  return serial;
}

double ConvertDateTimeToExcelDateTime(double value, int dateMode) {
  if (dateMode != 0 && dateMode != 1)
    UnknownDateMode("ConvertDateTimeToExcelDateTime: unknown datemode %d. Please correct tarrowind source code. ",
                    dateMode);
  if (value >= 0 && value < 1) return value;
  if (dateMode == 1) return value - 1462;
  // This is the inverse of the shift above: model day 2 becomes serial 1.
  if (value >= 2 && value < 61) return value - 1;
  return value;
}

TsErrorValue BiffErrorCodeToErrorValue(uint8_t code) {
  switch (code) {
    case 0: return errEmptyIntersection;
    case 7: return errDivideByZero;
    case 15: return errWrongType;
    case 23: return errIllegalRef;
    case 29: return errWrongName;
    case 36: return errOverflow;
    case 42: return errArgError;
    // Unlisted codes get the same value as code 42.
    default: return errArgError;
  }
}

uint8_t ErrorValueToBiffErrorCode(TsErrorValue value) {
  switch (value) {
    case errEmptyIntersection: return 0;
    case errDivideByZero: return 7;
    case errWrongType: return 15;
    case errIllegalRef: return 23;
    case errWrongName: return 29;
    case errOverflow: return 36;
    // Every value not listed is written as 42.
    default: return 42;
  }
}

}  // namespace quarlen
