#!/usr/bin/python3
# Writes the seeds of the fuzz target fuzz_biff8_write into tests/fuzz/corpus/fuzz_biff8_write/:
# inputs laid out the way the target reads them through libFuzzer's FuzzedDataProvider (strings
# from the front, each ended by a backslash and another byte; choices from the back, the first
# choice in the last byte), so that the seeds reach long texts, which random growth rarely does.
# Usage: scripts/make-biff8-write-seeds.py [output folder]
import os
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tests", "fuzz", "corpus", "fuzz_biff8_write")


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = []  # in the order the target consumes them

    def choose(self, value, low, high):
        span = high - low
        value -= low
        data = []
        offset = 0
        while offset < 64 and (span >> offset) > 0:
            data.append(0)
            offset += 8
        for i in range(len(data)):  # the first byte consumed is the most significant
            data[i] = (value >> (8 * (len(data) - 1 - i))) & 0xFF
        self.back.extend(data)

    def flag(self, value):
        self.back.append(1 if value else 0)

    def text(self, raw):
        assert b"\\" not in raw
        self.front += raw + b"\\E"

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def build(sheets, cells):
    """sheets: [(name, top_left)], cells: [(sheet, row, col, kind, value)]"""
    i = Input()
    i.choose(len(sheets), 1, 3)
    for name, top_left in sheets:
        i.flag(top_left)
        i.flag(top_left)
        i.text(name.encode("utf-8"))
    for sheet, row, col, kind, value in cells:
        i.choose(sheet, 0, len(sheets) - 1)
        i.choose(row, 0, 5)
        i.choose(col, 0, 5)
        if kind == "edge":
            i.choose(0, 0, 7)
            i.flag(True)
            i.choose(value, 0, 9)
        elif kind == "text":
            i.choose(2, 0, 7)
            text, runs = value
            i.flag(len(text) <= 64)
            i.text(text)
            i.choose(1, 0, 7)  # kept as UTF-8
            i.flag(runs is not None)
            if runs is not None:
                i.choose(runs, 0, 40)
                i.choose(2, 0, 3)  # the bold font
        elif kind == "bool":
            i.choose(4, 0, 7)
            i.flag(value)
        elif kind == "error":
            i.choose(5, 0, 7)
            i.choose(value, 1, 7)
        elif kind == "merge":
            i.choose(6, 0, 7)
            i.choose(value[0], 0, 2)
            i.choose(value[1], 0, 2)
    return i.bytes()


seeds = {
    # ASCII past the cell limit, accented and emoji texts over CONTINUE records, CR LF and a lone CR.
    "seed-long-texts": build(
        [("Texts", True)],
        [
            (0, 0, 0, "text", (b"x" * 32990, None)),
            (0, 1, 0, "text", ("\u00e9".encode() * 9000, None)),
            (0, 2, 0, "text", ("\U0001F600".encode() * 4000, 3)),
            (0, 3, 0, "text", (b"line one\r\nline two\rthree", None)),
            (0, 4, 0, "text", (b"abc", 1)),
        ],
    ),
    # Three sheets, two across the row and column limits: edge numbers, booleans, errors, merges.
    "seed-limits": build(
        [("First", True), ("At the limits", False), ("Third", True)],
        [(s, r, c, "edge", (r * 6 + c) % 10) for s in range(3) for r in range(0, 6, 2) for c in range(0, 6, 3)]
        + [(1, 2, 2, "merge", (2, 2)), (0, 1, 1, "merge", (1, 0)), (2, 5, 5, "bool", True),
           (1, 3, 4, "error", 7), (0, 4, 4, "text", (b"short with a run", 5))],
    ),
}
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
    print(name, len(data))
