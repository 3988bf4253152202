#!/usr/bin/env python3
"""The tables as CSV, read back by Python's csv module, against the text
tables of the same years: a row for every year in both, and every row's
dates the same, across the calendars' change from 1582 to 1583 and at both
ends of the 32-bit years.

    csv_tables.py PROGRAM
"""
import csv
import io
import subprocess
import sys

MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
RANGES = [(1575, 20), (1950, 100), (2990, 20), (-2147483648, 30), (2147483600, 100),
          (-10010, 20), (9990, 20), (-5, 10)]
failures = []


def run(program, *arguments):
    done = subprocess.run([program, "--write", "-o", "-", *arguments], capture_output=True,
                          check=False)
    if done.returncode != 0:
        failures.append(f"{' '.join(arguments)}: status {done.returncode}: "
                        f"{done.stderr.decode(errors='replace').strip()}")
    return done.stdout


def text_rows(table):
    """The rows of a text table, after its seven header lines."""
    return table.decode("ascii").split("\r\n")[7:-1]


def csv_rows(table, header):
    """The rows of a CSV table, read as RFC 4180 says: every line ended by
    CR LF, the header first."""
    text = table.decode("ascii")
    if not text.endswith("\r\n") or "\n" in text.replace("\r\n", ""):
        failures.append(f"{header[0]}...: lines not all ended by CR LF")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if rows[0] != header:
        failures.append(f"header {rows[0]}, not {header}")
    for row in rows[1:]:
        if len(row) != len(header):
            failures.append(f"row {row}: {len(row)} fields, not {len(header)}")
    return [dict(zip(header, row)) for row in rows[1:]]


def year_text(year):
    """A year as CSV writes it: four digits at the least, '-' before 0,
    '+' past 9999."""
    if year < 0:
        return f"-{-year:04d}"
    return f"+{year}" if year > 9999 else f"{year:04d}"


def shown(cell):
    """A text cell's date as CSV writes it after the year: (month, day), or
    nothing for "-"; and whether it bears a "?"."""
    cell = cell.strip()
    if cell == "-" or cell == "":
        return None, False
    certain = not cell.endswith("?")
    day, month = cell.rstrip("?").split()
    return (MONTHS.index(month) + 1, int(day)), not certain


def expect_date(where, field, year, date):
    want = "" if date is None else f"{year_text(year)}-{date[0]:02d}-{date[1]:02d}"
    if field != want:
        failures.append(f"{where}: {field!r}, not {want!r}")


def expect_rows(what, first, count, text, rows):
    """A row for every year from the first to the first plus the count, the
    last year 2147483647 at the most, in both tables."""
    want = min(first + count, 2**31 - 1) - first + 1
    if len(text) != want or len(rows) != want:
        failures.append(f"{what} {first} + {count}: {len(text)} text rows, {len(rows)} CSV rows,"
                        f" not {want}")


def check_ordinary(program, first, count):
    text = text_rows(run(program, "-f", str(first), "-n", str(count)))
    rows = csv_rows(run(program, "-f", str(first), "-n", str(count), "--format=csv"),
                    ["year", "calendar", "astronomical"])
    expect_rows("ordinary", first, count, text, rows)
    for line, row in zip(text, rows):
        year = int(line[6:].split()[0])
        if row["year"] != year_text(year):
            failures.append(f"{year}: year {row['year']!r}")
        calendar = "Julian" if year < 1583 else "Gregorian"
        if row["calendar"] != calendar:
            failures.append(f"{year}: calendar {row['calendar']!r}, not {calendar}")
        day, month = line.split()[1:3]
        expect_date(f"{year} astronomical", row["astronomical"], year,
                    (MONTHS.index(month) + 1, int(day)))


def check_compare(program, first, count):
    text = text_rows(run(program, "-f", str(first), "-n", str(count), "--compare"))
    rows = csv_rows(run(program, "-f", str(first), "-n", str(count), "--compare",
                        "--format=csv"),
                    ["year", "calendar", "astronomical", "sky", "sky_certain", "equinox",
                     "full_moon", "gregorian", "orthodox"])
    expect_rows("compare", first, count, text, rows)
    for line, row in zip(text, rows):
        year = int(line[:11])
        cells = [line[14 + 15 * i:26 + 15 * i] for i in range(4)]
        names = ["astronomical", "sky", "gregorian", "orthodox"]
        for name, cell in zip(names, cells):
            date, undecided = shown(cell)
            expect_date(f"{year} {name}", row[name], year, date)
            if name == "sky":
                certain = "" if date is None else "no" if undecided else "yes"
                if row["sky_certain"] != certain:
                    failures.append(f"{year}: sky_certain {row['sky_certain']!r}, not {certain!r}")
                for instant in ("equinox", "full_moon"):
                    value = row[instant]
                    well_formed = (len(value) == 17 and value[4] == "-" and value[10] == "T"
                                   and value.endswith("Z") and value[:4] == year_text(year))
                    if (date is None) != (value == "") or (value and not well_formed):
                        failures.append(f"{year}: {instant} {value!r}")


def main():
    program = sys.argv[1]
    for first, count in RANGES:
        check_ordinary(program, first, count)
        check_compare(program, first, count)
    for failure in failures[:30]:
        print("FAIL:", failure, file=sys.stderr)
    print(f"{len(RANGES)} ranges, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
