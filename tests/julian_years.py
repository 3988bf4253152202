#!/usr/bin/env python3
"""The years up to 1582 as the program writes them, against what is
computed here apart from it:

- the compare table as CSV, 300 to 1600: the Orthodox column is the Julian
  computus by J. Meeus' Julian algorithm (Astronomical Algorithms, 2nd ed.,
  ch. 8) for every year from 326, its Julian date up to 1582 and the
  Gregorian date of the same day from 1583; it is empty before 326, and
  the Gregorian column before 1583; every date of a row is a Sunday of the
  row's calendar, by the Julian day number modulo 7 (counted by
  tests/golden_table.py's plain formulas);
- the compare table as text, the same years: the marks S, G and O stand
  exactly where the row's dates differ from the astronomical one by day
  and month;
- the ordinary table as CSV, -3000 to 1600: every date is the method's as
  tests/golden_table.py computes it apart.

    julian_years.py PROGRAM
"""
import csv
import io
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden_table  # noqa: E402  (the method apart, beside this script)

MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]
failures = []


def run(program, *arguments):
    done = subprocess.run([program, "--write", "-o", "-", *arguments], capture_output=True,
                          check=True)
    return done.stdout.decode("ascii")


def julian_easter(year):
    """Meeus' Julian algorithm: (month, day) of Easter, Julian calendar."""
    a, b, c = year % 4, year % 7, year % 19
    d = (19 * c + 15) % 30
    e = (2 * a + 4 * b - d + 34) % 7
    n = d + e + 114
    return n // 31, n % 31 + 1


def parse(field):
    """A CSV date: (year, month, day), or None for an empty field."""
    if not field:
        return None
    year, month, day = field.rsplit("-", 2)
    return int(year), int(month), int(day)


def check_compare_csv(program, first, count):
    rows = csv.DictReader(io.StringIO(run(program, "-f", str(first), "-n", str(count),
                                          "--compare", "--format=csv"), newline=""))
    seen = 0
    for row in rows:
        year = int(row["year"])
        julian = year < 1583
        seen += 1
        if row["calendar"] != ("Julian" if julian else "Gregorian"):
            failures.append(f"{year}: calendar {row['calendar']}")
        want = None
        if year >= 326:
            want = julian_easter(year)
            if not julian:  # the same day, in the Gregorian calendar
                jdn = golden_table.julian_calendar_day_number(year, *want)
                want = golden_table.gregorian_date(jdn)[1:]
        orthodox = parse(row["orthodox"])
        if (orthodox[1:] if orthodox else None) != want:
            failures.append(f"{year}: orthodox {row['orthodox']!r}, Julian computus {want}")
        if julian and row["gregorian"]:
            failures.append(f"{year}: a Gregorian Easter, {row['gregorian']}")
        for name in ("astronomical", "sky", "gregorian", "orthodox"):
            date = parse(row[name])
            # The Julian day number in the row's calendar, 0 a Monday.
            if date and (golden_table.day_number(year, *date[1:]) + 1) % 7 != 0:
                failures.append(f"{year}: {name} {row[name]} is no Sunday")
    if seen != count + 1:
        failures.append(f"compare CSV from {first}: {seen} rows")


def check_marks(program, first, count):
    lines = run(program, "-f", str(first), "-n", str(count), "--compare").split("\r\n")[7:-1]
    for line in lines:
        year = int(line[:11])
        cells = [line[14 + 15 * i:26 + 15 * i].strip().rstrip("?") for i in range(4)]
        astronomical = cells[0]
        want = "".join(letter for letter, cell in zip("SGO", cells[1:])
                       if cell not in ("", "-") and cell != astronomical)
        marks = line[73:] if len(line) > 71 else ""
        if marks != want:
            failures.append(f"{year}: marks {marks!r}, not {want!r}: {line!r}")


def check_method(program, first, count):
    rows = csv.DictReader(io.StringIO(run(program, "-f", str(first), "-n", str(count),
                                          "--format=csv"), newline=""))
    for row in rows:
        year = int(row["year"])
        want = golden_table.easter(year)[1:]
        if parse(row["astronomical"])[1:] != want:
            failures.append(f"{year}: {row['astronomical']}, tests/golden_table.py {want}")


def main():
    program = sys.argv[1]
    check_compare_csv(program, 300, 1300)
    check_marks(program, 300, 1300)
    check_method(program, -3000, 4600)
    for failure in failures[:30]:
        print("FAIL:", failure, file=sys.stderr)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
