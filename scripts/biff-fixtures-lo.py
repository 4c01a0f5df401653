#!/usr/bin/python3
# Builds the LibreOffice fixtures of the BIFF reader tests through LibreOffice's own API
# (python3-uno): lo-values.xls (formula results of each kind, dates, merged cells, hyperlinks,
# a two-area print range with print titles, a chart on the first sheet, comments on two
# sheets) and lo-encrypted.xls (the same workbook saved with a password to open).
# Usage: biff-fixtures-lo.py OUTPUT_FOLDER PIPE_NAME   (soffice listening on that pipe)
import sys
import time

import uno
from com.sun.star.awt import Rectangle
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellAddress, CellRangeAddress

out, pipe = sys.argv[1], sys.argv[2]


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
for _ in range(60):
    try:
        ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        break
    except Exception:
        time.sleep(1)
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
sheets = doc.Sheets
sheets.getByIndex(0).Name = "Data"
sheets.insertNewByName("Second", 1)
sheets.insertNewByName("Third", 2)
data, second, third = sheets.getByIndex(0), sheets.getByIndex(1), sheets.getByIndex(2)

formats = doc.NumberFormats
locale = uno.createUnoStruct("com.sun.star.lang.Locale")


def fmt(code):
    key = formats.queryKey(code, locale, False)
    return key if key != -1 else formats.addNew(code, locale)


for col, name in enumerate(["label", "number", "date", "formula"]):
    data.getCellByPosition(col, 0).String = name
rows = [
    ("plain text", 12.5, "2023-03-15", "=1+1"),
    ("Café Lumière", -3, "1999-12-31", '="ab"&"cd"'),
    ("O'Brien & Sons", 1e15, "1900-01-01", "=1>0"),
    ("line one\nline two", 0.1, "2024-02-29", "=1/0"),
    ("", 1234567.891, "2000-01-01", "=NA()"),
    ("", 42, "2010-06-30", '=IF(1;"";"x")'),
]
for r, (label, number, date, formula) in enumerate(rows, start=1):
    if label:
        data.getCellByPosition(0, r).String = label
    data.getCellByPosition(1, r).Value = number
    d = data.getCellByPosition(2, r)
    d.Formula = "=DATEVALUE(\"%s\")" % date
    d.NumberFormat = fmt("YYYY-MM-DD")
    data.getCellByPosition(3, r).Formula = formula
t = data.getCellByPosition(2, 7)
t.Formula = "=TIME(13;30;15)"
t.NumberFormat = fmt("HH:MM:SS")
p = data.getCellByPosition(1, 7)
p.Value = 0.25
p.NumberFormat = fmt("0.00%")
data.getCellRangeByName("B10:C11").merge(True)
data.getCellByPosition(1, 9).String = "merged"


def link(cell, url, text):
    field = doc.createInstance("com.sun.star.text.TextField.URL")
    field.URL = url
    field.Representation = text
    cell.insertTextContent(cell.Text.createTextCursor(), field, False)


link(data.getCellByPosition(0, 12), "https://example.org/page?q=1", "web link")
link(data.getCellByPosition(0, 13), "#Second.A1", "to sheet two")
data.Annotations.insertNew(CellAddress(0, 0, 0), "first comment")
second.Annotations.insertNew(CellAddress(1, 1, 1), "second\ncomment")
second.getCellByPosition(1, 1).Value = 2
second.getCellByPosition(0, 0).String = "second sheet"
third.getCellByPosition(0, 0).String = "third sheet"
third.getCellByPosition(2, 4).Value = 3.75


def area(sheet, c1, r1, c2, r2):
    a = CellRangeAddress()
    a.Sheet, a.StartColumn, a.StartRow, a.EndColumn, a.EndRow = sheet, c1, r1, c2, r2
    return a


data.setPrintAreas((area(0, 0, 0, 3, 7), area(0, 0, 9, 2, 13)))
data.setTitleRows(area(0, 0, 0, 0, 0))
data.setPrintTitleRows(True)
data.setTitleColumns(area(0, 0, 0, 0, 0))
data.setPrintTitleColumns(True)
rect = Rectangle()
rect.X, rect.Y, rect.Width, rect.Height = 8000, 1000, 8000, 5000
data.Charts.addNewByName("numbers", rect, (area(0, 1, 0, 1, 6),), True, False)

doc.storeToURL(uno.systemPathToFileUrl(out + "/lo-values.xls"), (prop("FilterName", "MS Excel 97"),))
doc.storeToURL(uno.systemPathToFileUrl(out + "/lo-encrypted.xls"),
               (prop("FilterName", "MS Excel 97"), prop("Password", "secret")))
doc.close(True)
try:
    desktop.terminate()
except Exception:
    pass
