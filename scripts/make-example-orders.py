#!/usr/bin/env python3
"""Writes examples/orders.csv: 300 orders of a small shop as a realistic delimited source.

It holds quoted text (commas, doubled quotes), blank fields, order dates as yyyy-mm-dd
and ship dates as mm/dd/yyyy, and exactly one bad row (order 1147: no valid date and no
number in amount). The output is the same on every run (fixed seed), so the committed
file can be checked with `git diff` after running the script again.

Usage: scripts/make-example-orders.py [OUTPUT]   (default: examples/orders.csv)
"""
import csv
import datetime
import os
import random
import sys

CUSTOMERS = [
    "Harbor Supplies", "Nordlicht GmbH", "O'Brien & Sons", "Café Lumière", "Smith, Jones and Partners",
    "Blue Fern Ltd", "Kowalski Hardware", "The \"Corner\" Store", "Müller Bau", "Sunrise Bakery",
    "Atlas Freight", "Pine & Oak Furniture", "Riverside Clinic", "Zhang Trading", "Vega Studios",
]
CITIES = ["Boston", "Hamburg", "Dublin", "Lyon", "Chicago", "Leeds", "Kraków", "Austin", "München", "Seattle", ""]
PRODUCTS = [
    ("Printer paper A4, 500 sheets", 4.99), ("Stapler \"Heavy Duty\"", 18.50), ("Desk lamp", 32.00),
    ("Ink cartridge, black", 27.95), ("Office chair", 149.00), ("Whiteboard 90x60", 54.25),
    ("Notebook, ruled", 2.35), ("USB-C cable 2m", 9.90), ("Monitor stand", 41.10), ("Coffee beans 1kg", 16.80),
]
NOTES = ["", "", "", "Leave at reception", "Call before delivery, gate code 4411", "Gift wrap, please",
         "Invoice to \"Accounts Payable\"", "Urgent", ""]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "examples", "orders.csv")
    rng = random.Random(20240611)
    start = datetime.date(2024, 1, 2)
    rows = []
    for n in range(300):
        order_id = 1001 + n
        ordered = start + datetime.timedelta(days=n // 2 + rng.randint(0, 1))
        product, price = rng.choice(PRODUCTS)
        quantity = rng.randint(1, 12)
        shipped = "" if rng.random() < 0.08 else (ordered + datetime.timedelta(days=rng.randint(1, 9))).strftime("%m/%d/%Y")
        amount = f"{price * quantity:.2f}"
        discount = "" if rng.random() < 0.7 else f"{rng.choice([5, 10, 15])}"
        row = [order_id, rng.choice(CUSTOMERS), rng.choice(CITIES), ordered.isoformat(), shipped,
               product, quantity, amount, discount, rng.choice(NOTES)]
        if order_id == 1147:
            row[3] = "31.02.2024?"
            row[7] = "n/a"
        rows.append(row)
    with open(out, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\r\n", quoting=csv.QUOTE_MINIMAL)
        writer.writerow(["order_id", "customer", "city", "order_date", "ship_date", "product", "quantity",
                         "amount", "discount_pct", "note"])
        writer.writerows(rows)


if __name__ == "__main__":
    main()
