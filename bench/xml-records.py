# Writes an XML file of flat records for the XML benchmarks, indented as most exports are, with
# an entity and a character reference in some values. Records come from a fixed pool with a
# running id, so a large file takes seconds.
#   python3 bench/xml-records.py SIZE_MIB FILE            <record> with 10 child elements
#   python3 bench/xml-records.py SIZE_MIB FILE attributes <record id=".." status="..">, 6 children
import random
import sys

size = int(sys.argv[1]) * 1024 * 1024
layout = sys.argv[3] if len(sys.argv) > 3 else 'children'
names = ['Harbor Supplies', 'Smith &amp; Jones', 'Vega Studios', 'M&#252;ller Bau', 'North Yard']
pool = []
if layout == 'attributes':
    rnd = random.Random(11)
    cities = ['Boston', 'Hamburg', 'Krak&#243;w', 'Leeds', 'Lyon']
    for i in range(4096):
        pool.append(
            '" status="%s">\n    <name>%s</name>\n    <city>%s</city>\n    <order_date>2024-%02d-%02d</order_date>\n'
            '    <amount>%d.%02d</amount>\n    <quantity>%d</quantity>\n    <code>C%06d</code>\n  </record>\n' % (
                rnd.choice(['open', 'shipped', 'closed']), rnd.choice(names), rnd.choice(cities),
                rnd.randint(1, 12), rnd.randint(1, 28), rnd.randint(0, 9999), rnd.randint(0, 99),
                rnd.randint(1, 500), rnd.randint(0, 999999)))
    start = '  <record id="%d'
else:
    rnd = random.Random(7)
    fields = ['name', 'city', 'country', 'order_date', 'amount', 'quantity', 'code', 'status', 'email']
    for i in range(4096):
        values = [rnd.choice(names), rnd.choice(['Boston', 'Hamburg', 'Krak&#243;w', 'Leeds']),
                  rnd.choice(['US', 'DE', 'PL', 'UK']), '2024-%02d-%02d' % (rnd.randint(1, 12), rnd.randint(1, 28)),
                  '%d.%02d' % (rnd.randint(0, 9999), rnd.randint(0, 99)), str(rnd.randint(1, 500)),
                  'C%06d' % rnd.randint(0, 999999), rnd.choice(['open', 'shipped', 'closed']),
                  'user%d@example.com' % rnd.randint(0, 99999)]
        pool.append('</id>\n' + ''.join('    <%s>%s</%s>\n' % (f, v, f) for f, v in zip(fields, values)) +
                    '  </record>\n')
    start = '  <record>\n    <id>%d'
with open(sys.argv[2], 'w', encoding='utf-8', newline='\n') as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<records>\n')
    written, row = 0, 0
    while written < size:
        chunk = []
        for _ in range(10000):
            row += 1
            chunk.append(start % row + pool[row % 4096])
        text = ''.join(chunk)
        out.write(text)
        written += len(text.encode('utf-8'))
    out.write('</records>\n')
