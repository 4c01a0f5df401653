#!/usr/bin/python3
"""Compares the rows a database gives back (JSON list of objects) with the expected CSV rows.

usage: check_rows.py EXPECTED.csv ACTUAL.json
The CSV has a header; its first column is the integer key, columns named in NUMERIC (env,
comma-separated) compare as numbers. Prints every difference; exits 1 when there is one.
"""
import csv, json, os, sys

expected_path, actual_path = sys.argv[1], sys.argv[2]
numeric = set(filter(None, os.environ.get("NUMERIC", "").split(",")))
with open(expected_path, newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
header, rows = rows[0], rows[1:]
with open(actual_path, encoding="utf-8") as f:
    text = f.read().strip()
actual = json.loads(text) if text else []
if isinstance(actual, dict):
    actual = [actual]
by_key = {}
for row in actual:
    if isinstance(row, str):
        row = json.loads(row)
    by_key[int(row[header[0]])] = row
problems = []
if len(actual) != len(rows):
    problems.append(f"{len(actual)} rows in the table, {len(rows)} expected")
for row in rows:
    key = int(row[0])
    got = by_key.get(key)
    if got is None:
        problems.append(f"row {key} missing")
        continue
    for name, want in zip(header, row):
        have = got.get(name)
        if name in numeric:
            ok = (want == "" and have is None) or (have is not None and want != "" and float(have) == float(want))
        else:
            ok = have == want
        if not ok:
            problems.append(f"row {key} column {name!r}: {have!r} != {want!r}")
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
