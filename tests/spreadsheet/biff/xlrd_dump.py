#!/usr/bin/python3
# Prints what xlrd reads from an .xls file in the form the BIFF reader tests compare with:
# per sheet "sheet NAME", then one line per cell "R C KIND VALUE" (n number, d date as days
# since 1899-12-30, s text, b boolean, e error text), merged ranges, hyperlinks and comments.
# Texts escape backslash, tab, CR and LF.
import codecs
import sys
import xlrd

ERRORS = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?", 0x24: "#NUM!", 0x2A: "#N/A"}


# Gnumeric's BIFF5 files say code page 1200 (UTF-16) yet store ASCII texts as single bytes
# and the others as UTF-16LE; xlrd fails on them. They are read again with this decoder: an
# even number of bytes with a NUL among them is UTF-16LE, anything else UTF-8 or cp1252.
def _decode_1200(data, errors="strict"):
    data = bytes(data)
    if len(data) % 2 == 0 and b"\x00" in data:
        return data.decode("utf-16-le", "replace"), len(data)
    try:
        return data.decode("utf-8"), len(data)
    except UnicodeDecodeError:
        return data.decode("cp1252", "replace"), len(data)


codecs.register(lambda name: codecs.CodecInfo(None, _decode_1200, name="quarlen_1200")
                if name == "quarlen_1200" else None)


def open_book(path, **options):
    try:
        return xlrd.open_workbook(path, **options)
    except UnicodeDecodeError:
        return xlrd.open_workbook(path, encoding_override="quarlen_1200", **options)


def esc(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


def main(path):
    try:
        book = open_book(path, formatting_info=True)
    except NotImplementedError:
        book = open_book(path)
    out = []
    for sheet in book.sheets():
        out.append("sheet\t" + esc(sheet.name))
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                t = cell.ctype
                if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if t == xlrd.XL_CELL_TEXT:
                    if cell.value == "":
                        continue
                    out.append("%d\t%d\ts\t%s" % (r, c, esc(cell.value)))
                elif t == xlrd.XL_CELL_NUMBER:
                    out.append("%d\t%d\tn\t%r" % (r, c, float(cell.value)))
                elif t == xlrd.XL_CELL_DATE:
                    days = float(cell.value)  # a time of day alone stays as it is
                    if days >= 1 and book.datemode == 1:
                        days += 1462
                    elif 1 <= days < 60:
                        days += 1
                    out.append("%d\t%d\td\t%r" % (r, c, days))
                elif t == xlrd.XL_CELL_BOOLEAN:
                    out.append("%d\t%d\tb\t%s" % (r, c, "TRUE" if cell.value else "FALSE"))
                elif t == xlrd.XL_CELL_ERROR:
                    out.append("%d\t%d\te\t%s" % (r, c, ERRORS.get(cell.value, "?")))
        for rlo, rhi, clo, chi in sorted(getattr(sheet, "merged_cells", [])):
            out.append("merge\t%d\t%d\t%d\t%d" % (rlo, clo, rhi - 1, chi - 1))
        for (r, c), link in sorted(getattr(sheet, "hyperlink_map", {}).items()):
            target = link.url_or_path or ""
            if link.textmark:
                target += "#" + link.textmark
            out.append("link\t%d\t%d\t%s" % (r, c, esc(target)))
        for (r, c), note in sorted(getattr(sheet, "cell_note_map", {}).items()):
            out.append("note\t%d\t%d\t%s" % (r, c, esc(note.text)))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
