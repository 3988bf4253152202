#!/usr/bin/env python3
"""Writes the table of a run of years as the method describes it, computed
apart from the program: the Sun's longitude sampled hour by hour through the
window (no fast search), the mean lunation count rounded down, and Easter on
the first Sunday from the fourteenth day after the new moon's day.

    golden_table.py FIRST-YEAR NUMBER-OF-YEARS > TABLE

The fixture tests/fixtures/LUMAK3-1950-2050.REZ is `golden_table.py 1950 100`.
Only Gregorian years after 1582 are handled.
"""
import math
import sys

HOUR = 0.041666667  # the step, as the method gives it (not 1/24)
LUNATION = 29.53058868  # mean synodic month, days
# Mean new moon of lunation 0, JD 2415020.75933 (1900 January 1, 6 h 13 min
# UT): Meeus, Astronomical Formulae for Calculators, ch. 32.
NEW_MOON_1900 = 2415020.75933
MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]


def julian_day_number(year, month, day):
    """Julian day number of a Gregorian date (the Julian date at noon)."""
    # Fliegel and Van Flandern, Communications of the ACM 11 (1968) 657.
    a = (14 - month) // 12
    y = year + 4800 - a
    m = month + 12 * a - 3
    return day + (153 * m + 2) // 5 + 365 * y + y // 4 - y // 100 + y // 400 - 32045


def gregorian_date(jdn):
    """The Gregorian date of a Julian day number: (year, month, day)."""
    a = jdn + 32044
    b = (4 * a + 3) // 146097
    c = a - 146097 * b // 4
    d = (4 * c + 3) // 1461
    e = c - 1461 * d // 4
    m = (5 * e + 2) // 153
    day = e - (153 * m + 2) // 5 + 1
    month = m + 3 - 12 * (m // 10)
    year = 100 * b + d - 4800 + m // 10
    return year, month, day


def sun_longitude(jd):
    """The Sun's true longitude in degrees, 0 to 360: Meeus, Astronomical
    Formulae for Calculators, ch. 18 (Newcomb's elements)."""
    t = (jd - 2415020.0) / 36525
    mean_longitude = 279.69668 + 36000.76892 * t + 0.0003025 * t * t
    anomaly = math.radians(358.47583 + 35999.04975 * t - 0.000150 * t * t
                           - 0.0000033 * t * t * t)
    centre = ((1.919460 - 0.004789 * t - 0.000014 * t * t) * math.sin(anomaly)
              + (0.020094 - 0.000100 * t) * math.sin(2 * anomaly)
              + 0.000293 * math.sin(3 * anomaly))
    return (mean_longitude + centre) % 360


def equinox(year):
    """The last hourly sample from 18 March 0 h UT, for seven days, before
    the longitude passes 360 degrees (the last sample if it does not)."""
    start = julian_day_number(year, 3, 18) - 0.5
    samples = []
    jd = start
    while jd <= start + 7:
        samples.append(jd)
        jd += HOUR
    for before, after in zip(samples, samples[1:]):
        if sun_longitude(after) < sun_longitude(before):
            return before
    return samples[-1]


def easter(year):
    march1 = julian_day_number(year, 3, 1) - 0.5
    lunations = math.floor((march1 - NEW_MOON_1900) / LUNATION) + 1
    new_moon = NEW_MOON_1900 + lunations * LUNATION
    if new_moon + 14 < equinox(year):
        new_moon += LUNATION
    day = math.floor(new_moon + 0.5) + 14  # Julian day number
    while (day + 1) % 7 != 0:  # 0 is Sunday
        day += 1
    return gregorian_date(day)


def main():
    first, count = int(sys.argv[1]), int(sys.argv[2])
    lines = ["The Easter date calculated with the astronomical algorithm",
             "Ref: The paper 'An Astronomical View-point on the Easter Date'",
             "Table computed by Lumak3", "", "",
             "      Year        Easter", "      =================="]
    for year in range(first, first + max(count, 0) + 1):
        _, month, day = easter(year)
        lines.append(f"      {year}      {day:2d} {MONTHS[month - 1]}")
    sys.stdout.buffer.write("".join(line + "\r\n" for line in lines).encode("ascii"))


if __name__ == "__main__":
    main()
