#!/usr/bin/python3
"""Makes the XLSX reader's fixtures in tests/data/xlsx/ (run once; the files are committed).

base.xlsx is written by openpyxl; base-lo.xlsx is the same workbook saved again by LibreOffice
(when soffice is installed: `soffice --headless --convert-to xlsx`); the other files are edge
copies of base.xlsx made with zipfile: each changes one thing a producer may do.
expected.tsv lists (file, sheet, cell, display text); "base" rows hold for every rendering of
the base workbook.
"""
import datetime
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.comments import Comment
from openpyxl.styles import PatternFill
from openpyxl.utils.datetime import CALENDAR_MAC_1904

# Seeds of fuzz_xlsx_part, by the part their first byte chooses.
PART_SEED_NAMES = ["workbook", "styles", "strings", "sheet", "sheet-rels", "comments", "theme"]

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "xlsx")
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def fill_base(wb):
    ws = wb.active
    ws.title = "Data"
    ws.append(["name", "amount", "when", "ok", "share", "code", "hours"])
    rows = [
        ("apple", 1.5, datetime.datetime(2023, 3, 15), True, 0.25, "0012", 1.25),
        ("pear", 1234.5678, datetime.datetime(2024, 2, 29, 13, 45), False, 0.5, "0099", 0.5),
        ("\u00fcn\u00efcode \u2713", -3, datetime.datetime(1999, 12, 31), True, 1, "x", 2),
    ]
    for row in rows:
        ws.append(row)
    for r in range(2, 5):
        ws.cell(r, 2).number_format = "#,##0.00"
        ws.cell(r, 3).number_format = "yyyy-mm-dd"
        ws.cell(r, 5).number_format = "0%"
        ws.cell(r, 6).number_format = "@"
        ws.cell(r, 7).number_format = "[h]:mm"
    ws["C3"].number_format = "m/d/yyyy h:mm"
    ws["A2"].hyperlink = "https://example.com/apple"
    ws["B2"].comment = Comment("checked\nby hand", "me")
    ws["A5"] = "solid"
    ws["A5"].fill = PatternFill("solid", fgColor="FFFF00")
    ws.merge_cells("H1:I2")
    ws["H1"] = "merged"
    second = wb.create_sheet("Second")
    second["A1"] = "second sheet"
    second["B3"] = 42
    second["A1"].hyperlink = "https://example.com/second"
    hidden = wb.create_sheet("Hidden")
    hidden.sheet_state = "hidden"
    hidden["A1"] = "secret"


EXPECTED_BASE = [
    ("Data", "A1", "name"), ("Data", "A2", "apple"), ("Data", "B2", "1.50"), ("Data", "C2", "2023-03-15"),
    ("Data", "D2", "TRUE"), ("Data", "E2", "25%"), ("Data", "F2", "0012"), ("Data", "G2", "30:00"),
    ("Data", "B3", "1,234.57"), ("Data", "C3", "2/29/2024 13:45"), ("Data", "D3", "FALSE"), ("Data", "G3", "12:00"),
    ("Data", "A4", "\u00fcn\u00efcode \u2713"), ("Data", "B4", "-3.00"), ("Data", "C4", "1999-12-31"),
    ("Data", "E4", "100%"), ("Data", "A5", "solid"), ("Data", "H1", "merged"),
    ("Second", "A1", "second sheet"), ("Second", "B3", "42"), ("Hidden", "A1", "secret"),
]


def save(wb, name):
    wb.properties.created = wb.properties.modified = datetime.datetime(2024, 1, 1)
    path = os.path.join(OUT, name)
    wb.save(path)
    return path


def rewrite(src, dst, edit=lambda name, data: (name, data), extra=(), compression=zipfile.ZIP_DEFLATED,
            force_zip64=False, stream=False):
    """Copies a package entry by entry; edit may rename, change or drop (None) an entry."""
    with zipfile.ZipFile(src) as zin:
        entries = [(info.filename, zin.read(info.filename)) for info in zin.infolist()]
    buffer = io.BytesIO()

    class Unseekable(io.RawIOBase):
        """Makes zipfile write data descriptors, as streaming producers do."""
        def writable(self):
            return True

        def write(self, b):
            return buffer.write(b)

        def seekable(self):
            return False

    target = Unseekable() if stream else buffer
    with zipfile.ZipFile(target, "w", compression) as zout:
        for name, data in list(entries) + list(extra):
            result = edit(name, data)
            if result is None:
                continue
            name, data = result
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = compression
            with zout.open(info, "w", force_zip64=force_zip64) as out:
                out.write(data)
    with open(dst if os.path.isabs(dst) else os.path.join(OUT, dst), "wb") as f:
        f.write(buffer.getvalue())


def prefixed(data):
    """Binds the main namespace to "x:" and writes every element with it."""
    text = data.decode()
    text = text.replace('xmlns="%s"' % MAIN, 'xmlns:x="%s"' % MAIN)
    text = re.sub(r"<(/?)([A-Za-z][\w.-]*)(?=[\s/>])", r"<\1x:\2", text)
    return text.encode()


def strict(data):
    text = data.decode()
    text = text.replace(MAIN, "http://purl.oclc.org/ooxml/spreadsheetml/main")
    text = text.replace("http://schemas.openxmlformats.org/officeDocument/2006/relationships",
                        "http://purl.oclc.org/ooxml/officeDocument/relationships")
    return text.encode()


EDGE_SHEET = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="%s" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheetData>
<row r="1"><c r="A1" t="d"><v>2023-01-31</v></c><c r="B1" t="d"><v>2023-01-31T18:00:00</v></c>
<c r="C1" t="e"><v>#SPILL!</v></c><c r="D1" t="e"><v>#DIV/0!</v></c><c r="E1" t="e"><v>#GETTING_DATA</v></c></row>
<row r="2"><c r="A2" t="inlineStr"><is><t>in_x000D_line</t></is></c>
<c r="B2" t="str"><f>"a"&amp;"b"</f><v>a_x000A_b</v></c><c r="C2"><f>SUM(Z1:Z9)</f></c>
<c r="D2" t="inlineStr"><is><r><t>rich </t></r><r><rPr><b/></rPr><t>run</t></r></is></c></row>
<row><c><v>7</v></c><c><v>8</v></c></row>
</sheetData>
</worksheet>""" % MAIN


def make_seeds(base):
    """Seeds of the two XLSX fuzz targets: small packages, and parts behind their choice byte."""
    corpus = os.path.join(ROOT, "tests", "fuzz", "corpus")
    zip_dir, part_dir = os.path.join(corpus, "fuzz_xlsx_zip"), os.path.join(corpus, "fuzz_xlsx_part")
    for folder in (zip_dir, part_dir):
        os.makedirs(folder, exist_ok=True)
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    rels = lambda items: ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
                          "".join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, rel, t, g)
                                  for i, t, g in items) + "</Relationships>")
    mini = {
        "_rels/.rels": rels([("rId1", "officeDocument", "xl/workbook.xml")]),
        "xl/_rels/workbook.xml.rels": rels([("rId1", "worksheet", "worksheets/sheet1.xml"),
                                            ("rId2", "styles", "styles.xml"),
                                            ("rId3", "sharedStrings", "sharedStrings.xml")]),
        "xl/workbook.xml": '<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="1"/><sheets><sheet name="S" '
                           'r:id="rId1"/></sheets></workbook>' % (MAIN, rel[:-1]),
        "xl/styles.xml": '<styleSheet xmlns="%s"><numFmts><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/>'
                         '</numFmts><fonts><font><sz val="11"/><name val="Calibri"/></font></fonts><fills><fill>'
                         '<patternFill/></fill></fills><borders><border/></borders><cellXfs><xf/><xf numFmtId="164"/>'
                         '</cellXfs></styleSheet>' % MAIN,
        "xl/sharedStrings.xml": '<sst xmlns="%s"><si><t>a_x000D_</t></si><si><r><t>b</t></r></si></sst>' % MAIN,
        "xl/worksheets/sheet1.xml": EDGE_SHEET.replace("<row r=\"1\">", '<row r="1"><c r="Z1" t="s"><v>1</v></c>'
                                                       '<c r="Y1" s="1"><v>45000</v></c>'),
    }
    mini_path = os.path.join(zip_dir, "mini")
    with zipfile.ZipFile(mini_path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in mini.items():
            z.writestr(name, text)
    rewrite(mini_path, os.path.join(zip_dir, "datadesc"), stream=True)
    rewrite(mini_path, os.path.join(zip_dir, "zip64"), force_zip64=True)
    rewrite(mini_path, os.path.join(zip_dir, "stored"), compression=zipfile.ZIP_STORED)
    rewrite(mini_path, os.path.join(zip_dir, "prefixes"), lambda n, d: (n, prefixed(d)) if n.startswith("xl/")
            and n.endswith(".xml") else (n, d))
    rewrite(mini_path, os.path.join(zip_dir, "norels"), lambda n, d: None if "_rels" in n else (n, d))
    with zipfile.ZipFile(base) as z:
        parts = ["xl/workbook.xml", "xl/styles.xml", None, "xl/worksheets/sheet1.xml",
                 "xl/worksheets/_rels/sheet1.xml.rels", "xl/comments/comment1.xml"]
        for i, part in enumerate(parts):
            if part:
                with open(os.path.join(part_dir, PART_SEED_NAMES[i]), "wb") as f:
                    f.write(bytes([i]) + z.read(part))
    lo = os.path.join(OUT, "base-lo.xlsx")
    if os.path.exists(lo):
        with zipfile.ZipFile(lo) as z:
            with open(os.path.join(part_dir, "strings"), "wb") as f:
                f.write(bytes([2]) + z.read("xl/sharedStrings.xml"))
    with zipfile.ZipFile(os.path.join(OUT, "cells.xlsx")) as z:
        with open(os.path.join(part_dir, "sheet-cells"), "wb") as f:
            f.write(bytes([3]) + z.read("xl/worksheets/sheet3.xml"))
    theme = (b'<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>'
             b'<a:clrScheme name="x"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1>'
             b'<a:srgbClr val="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="44546A"/></a:dk2></a:clrScheme>'
             b'</a:themeElements></a:theme>')
    with open(os.path.join(part_dir, "theme"), "wb") as f:
        f.write(bytes([6]) + theme)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        if name.endswith(".xlsx") or name == "expected.tsv":
            os.remove(os.path.join(OUT, name))
    expected = [("base", s, c, t) for s, c, t in EXPECTED_BASE]

    wb = openpyxl.Workbook()
    fill_base(wb)
    base = save(wb, "base.xlsx")

    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    fill_base(wb)
    save(wb, "date1904.xlsx")

    # Chart sheet between two data sheets.
    wb = openpyxl.Workbook()
    data1 = wb.active
    data1.title = "Data1"
    for i in range(1, 4):
        data1.append([i, i * i])
    chart_sheet = wb.create_chartsheet("Chart1")
    chart = BarChart()
    chart.add_data(Reference(data1, min_col=2, min_row=1, max_row=3))
    chart_sheet.add_chart(chart)
    data2 = wb.create_sheet("Data2")
    data2["A1"] = "after the chart"
    save(wb, "chartsheet.xlsx")
    expected += [("chartsheet.xlsx", "Data1", "B3", "9"), ("chartsheet.xlsx", "Data2", "A1", "after the chart"),
                 ("chartsheet.xlsx", "Chart1", "A1", "")]

    # Sheet parts under other names, found only through the relationships.
    def rename(name, data):
        name = re.sub(r"worksheets/sheet(\d+)\.xml", r"worksheets/data\1.xml", name)
        name = re.sub(r"worksheets/_rels/sheet(\d+)\.xml\.rels", r"worksheets/_rels/data\1.xml.rels", name)
        if name in ("xl/_rels/workbook.xml.rels", "[Content_Types].xml"):
            data = re.sub(rb"worksheets/sheet(\d+)\.xml", rb"worksheets/data\1.xml", data)
        return name, data
    rewrite(base, "data1.xlsx", rename)

    rewrite(base, "norels.xlsx", lambda n, d: None if n in ("_rels/.rels", "xl/_rels/workbook.xml.rels") else (n, d))
    rewrite(base, "prefixes.xlsx",
            lambda n, d: (n, prefixed(d)) if n.startswith("xl/") and n.endswith(".xml") and "theme" not in n
            and "comments" not in n else (n, d))
    rewrite(base, "strict.xlsx", lambda n, d: (n, strict(d)) if n.endswith(".xml") or n.endswith(".rels") else (n, d))
    rewrite(base, "datadesc.xlsx", stream=True)
    rewrite(base, "zip64.xlsx", force_zip64=True)

    # An empty <fill/> among the fills; the formats after it point past it.
    def empty_fill(name, data):
        if name != "xl/styles.xml":
            return name, data
        text = data.decode()
        text = re.sub(r"(<fills count=\")(\d+)(\">)(.*?</fill>.*?</fill>)",
                      lambda m: m.group(1) + str(int(m.group(2)) + 1) + m.group(3) + m.group(4) + "<fill/>",
                      text, count=1, flags=re.S)
        text = re.sub(r'fillId="(\d+)"', lambda m: 'fillId="%d"' % (int(m.group(1)) + (int(m.group(1)) >= 2)), text)
        return name, text.encode()
    rewrite(base, "emptyfill.xlsx", empty_fill)

    def doctype(name, data):
        if name == "xl/worksheets/sheet1.xml":
            data = data.replace(b"<worksheet", b'<!DOCTYPE worksheet [<!ENTITY a "aaaaaaaa">]><worksheet', 1)
        return name, data
    rewrite(base, "doctype.xlsx", doctype)

    # Cells that producers other than openpyxl write: t="d", new error literals, escapes,
    # formulas with and without a stored result, rows and cells without "r".
    rewrite(base, "cells.xlsx",
            lambda n, d: (n, EDGE_SHEET.encode()) if n == "xl/worksheets/sheet3.xml" else (n, d))
    expected += [("cells.xlsx", "Hidden", "A1", "1/31/2023"), ("cells.xlsx", "Hidden", "B1", "1/31/2023 6:00 PM"),
                 ("cells.xlsx", "Hidden", "C1", "#SPILL!"), ("cells.xlsx", "Hidden", "D1", "#DIV/0!"),
                 ("cells.xlsx", "Hidden", "E1", "#GETTING_DATA"), ("cells.xlsx", "Hidden", "A2", "in\rline"),
                 ("cells.xlsx", "Hidden", "B2", "a\nb"), ("cells.xlsx", "Hidden", "C2", ""),
                 ("cells.xlsx", "Hidden", "D2", "rich run"), ("cells.xlsx", "Hidden", "A3", "7"),
                 ("cells.xlsx", "Hidden", "B3", "8")]

    # The same workbook saved by LibreOffice.
    soffice = shutil.which("soffice")
    if soffice:
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, HOME=tmp)
            subprocess.run([soffice, "--headless", "-env:UserInstallation=file://%s/profile" % tmp, "--convert-to",
                            "xlsx:Calc MS Excel 2007 XML", "--outdir", tmp, base], check=True, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
            shutil.copy(os.path.join(tmp, "base.xlsx"), os.path.join(OUT, "base-lo.xlsx"))
    else:
        print("soffice not found: base-lo.xlsx not made", file=sys.stderr)

    with open(os.path.join(OUT, "expected.tsv"), "w", encoding="utf-8", newline="\n") as f:
        f.write("# file\tsheet\tcell\tdisplay text (\\r, \\n escaped); file \"base\" means every rendering\n")
        for row in expected:
            f.write("\t".join(x.replace("\r", "\\r").replace("\n", "\\n") for x in row) + "\n")
    make_seeds(base)


if __name__ == "__main__":
    main()
