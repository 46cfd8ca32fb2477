#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a file of QevGraph's "Export for analysis" as a lab's script does, with pandas
(read_csv(comment='#')), and checks it against the file's own text: every number pandas read
is exactly the number written, an empty field is a missing value, each difference is exactly
1000 times the difference of the two values written. Prints what pandas read, one row a line:
the time as milliseconds since the epoch (UTC), then each other column's value (repr), for the
test to compare with the recording; "error: ..." and exit status 1 on any disagreement, 77
without pandas.

    read_analysis_export.py FILE
"""
import csv
import math
import sys
from decimal import Decimal

try:
    import pandas as pd
except ImportError:
    print("pandas is not installed (Debian: python3-pandas)")
    sys.exit(77)


def fail(text):
    print("error: " + text)
    sys.exit(1)


def main(path):
    frame = pd.read_csv(path, comment="#")
    with open(path, newline="", encoding="utf-8") as file:
        rows = [row for row in csv.reader(file) if row and not row[0].startswith("#")]
    header, rows = rows[0], rows[1:]
    if list(frame.columns) != header:
        fail("columns %r, the file's header row %r" % (list(frame.columns), header))
    if len(frame) != len(rows):
        fail("%d rows read, %d in the file" % (len(frame), len(rows)))
    print("columns " + "|".join(frame.columns))
    times = pd.to_datetime(frame["time"], utc=True)
    for index, row in enumerate(rows):
        out = []
        stamp = times.iloc[index]
        out.append("nan" if pd.isna(stamp) else str(stamp.value // 1_000_000))
        for column, text in zip(header[1:], row[1:]):
            value = frame[column].iloc[index]
            if text == "":
                if not math.isnan(value):
                    fail("row %d, %s: %r read from an empty field" % (index, column, value))
            elif float(value) != float(text):
                fail("row %d, %s: %r read from %r" % (index, column, value, text))
            out.append(repr(float(value)))
        named = dict(zip(header, row))
        for difference, first, second in (("T1-T2", "T1", "T2"), ("R1-R2", "R1", "R2")):
            key = next((k for k in header if k.startswith(difference + " ")), None)
            if key is None:
                continue
            a = next(v for k, v in named.items() if k.startswith(first + " "))
            b = next(v for k, v in named.items() if k.startswith(second + " "))
            if a in ("", "inf", "-inf") or b in ("", "inf", "-inf"):
                if named[key] != "":
                    fail("row %d: %s %r without both values" % (index, key, named[key]))
                continue
            if (Decimal(a) - Decimal(b)) * 1000 != Decimal(named[key]):
                fail("row %d: %s %r, but %s - %s = %s" % (index, key, named[key], a, b,
                                                         (Decimal(a) - Decimal(b)) * 1000))
        print(" ".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
