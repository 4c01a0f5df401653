#!/usr/bin/python3
# Writes the xlwt fixtures of the BIFF reader tests: xlwt-values.xls (1900 dates, RK and MULRK
# numbers, booleans, errors, rich text, a 10,000-character shared string, two sheets) and
# xlwt-1904.xls (the 1904 date system). Usage: biff-fixtures-xlwt.py OUTPUT_FOLDER
import datetime
import sys

import xlwt

out = sys.argv[1]

bold = xlwt.easyxf("font: bold on")
date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
time_style = xlwt.easyxf(num_format_str="hh:mm:ss")
money = xlwt.easyxf(num_format_str="#,##0.00")
text_style = xlwt.easyxf(num_format_str="@")

book = xlwt.Workbook(encoding="utf-8")
s = book.add_sheet("Values")
s.write(0, 0, "name", bold)
s.write(0, 1, "amount", bold)
s.write(0, 2, "when", bold)
for i in range(1, 21):  # consecutive integers: RK and MULRK records
    s.write(i, 0, "row %d" % i)
    s.write(i, 1, i * 3)
    s.write(i, 2, datetime.date(2020, 1, i), date_style)
s.write(1, 3, 0.35)
s.write(2, 3, 1234.56)
s.write(3, 3, -1)
s.write(4, 3, 123456789.123, money)
s.write(5, 3, 1e20)
s.write(6, 3, 1.0 / 3)
s.write(1, 4, True)
s.write(2, 4, False)
s.row(3).set_cell_error(4, "#DIV/0!")
s.row(4).set_cell_error(4, 0x2A)
s.write(5, 4, datetime.time(13, 30, 15), time_style)
s.write(6, 4, datetime.datetime(1999, 12, 31, 23, 59), xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm"))
s.write(7, 4, 42, text_style)
s.write_rich_text(8, 4, [("bold ", xlwt.Font()), "plain"])
s.write(9, 4, "Café Lumière & ünïcödé ✓")
s.write(10, 4, "x" * 10000)
s.write(11, 4, "line one\nline two")
s2 = book.add_sheet("Second")
s2.write(0, 0, "x" * 10000)  # the long string again: one shared string, two uses
s2.write(1, 1, 7.5)
s2.merge(2, 3, 0, 1)
book.save(out + "/xlwt-values.xls")

book = xlwt.Workbook(encoding="utf-8")
book.dates_1904 = True
s = book.add_sheet("Dates1904")
s.write(0, 0, datetime.date(2023, 3, 15), date_style)
s.write(1, 0, datetime.datetime(1904, 1, 2, 12, 0), xlwt.easyxf(num_format_str="yyyy-mm-dd hh:mm"))
s.write(2, 0, 5)
book.save(out + "/xlwt-1904.xls")
