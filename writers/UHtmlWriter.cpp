// The HTML table writer.
#include "writers/UHtmlWriter.h"

#include "app/URtl.h"

namespace quarlen {

namespace {

constexpr std::string_view PageHead =
    "<html>\r\n"
    "<style type=\"text/css\">\r\n"
    "body { padding:0px; margin: 0px auto; text-align: center; background-color: #DEE3E7;}\r\n"
    "body,td { font-size: 12px; line-height:22px; color: #000000;}\r\n"
    "table { width: 90%; border-collapse: collapse; }\r\n"
    "td { border: 1px outset #D1D7DC;}\r\n"
    "</style>\r\n"
    "<body>\r\n"
    "<br />\r\n"
    "<table>\r\n";

constexpr std::string_view PageEnd = "</table>\r\n</body>\r\n</html>";

}  // namespace

// Copies each run of plain bytes with one append; `from` marks where the pending run starts. A
// byte that needs a change first flushes the run, then adds its entity. For example, "a<b" gives
// "a", then "&lt;", then "b" after the loop.
size_t THtmlWriter::AppendEscaped(std::string& out, std::string_view text) {
  size_t from = 0;
  size_t dropped = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const char* entity;
    switch (text[at]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      // Tab, LF, FF and CR stay inside the run untouched.
      case '\t': case '\n': case '\f': case '\r': continue;
      default:
        // Bytes from 0x80 up count as unsigned and pass, so UTF-8 sequences are kept whole.
        if (static_cast<unsigned char>(text[at]) >= 0x20) continue;
        // The empty entity cuts the byte out of the run.
        entity = "";
        ++dropped;
    }
    out.append(text.data() + from, at - from);
    out.append(entity);
    from = at + 1;
  }
  out.append(text.data() + from, text.size() - from);
  return dropped;
}

void THtmlWriter::AppendCells(const TStringList& texts) {
  FLineText.append("<tr>\r\n");
  for (const std::string& text : texts) {
    FLineText.append("<td>");
    // The count adds up over the header and every row until TakeNotes reads it.
    FDropped += static_cast<int64_t>(AppendEscaped(FLineText, text));
    FLineText.append("</td>\r\n");
  }
  FLineText.append("</tr>\r\n");
}

void THtmlWriter::BeforeWork() {
  Open();
  // assign replaces any earlier buffer, so the head and the name row go out in one write.
  FLineText.assign(PageHead);
  AppendCells(GetColumnNames());
  WriteText(FLineText);
}

void THtmlWriter::Write() {
  FLineText.clear();
  AppendCells(FRowValues);
  WriteText(FLineText);
}

void THtmlWriter::AfterWork() {
  // The end is written only when the file is open.
  if (IsOpen()) WriteText(PageEnd);
  TFlatFileWriter::AfterWork();
}

TStringList THtmlWriter::TakeNotes() {
  TStringList notes = TFlatFileWriter::TakeNotes();
  if (FDropped > 0) notes.Add(IntToStr(FDropped) + " characters that HTML cannot hold were left out of " + FFullName + ".");
  // Reset after the note, so a later run counts from zero.
  FDropped = 0;
  return notes;
}

}  // namespace quarlen
