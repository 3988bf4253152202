#!/usr/bin/env python3
"""Writes the table of a run of years as the method describes it, computed
apart from the program: the Sun's longitude sampled hour by hour through the
window, the mean lunation count rounded down, and Easter on
the first Sunday from the fourteenth day after the new moon's day.

    golden_table.py [--compare] [--csv] FIRST-YEAR NUMBER-OF-YEARS > TABLE

The fixture tests/fixtures/LUMAK3-1950-2050.REZ is `golden_table.py 1950 100`,
and tests/fixtures/LUMAK3-1950-2050.CSV is `golden_table.py --csv 1950 100`.
With --compare, the table of five columns: the astronomical date beside the
sky's Easter (the Sunday after the first full moon after the March equinox,
the full moon's date in Jerusalem's local mean time), found here with
PyEphem (Debian's python3-ephem: libastro's VSOP87 and ELP 2000-82, apart
from the program's ERFA), and the Easter of the Western churches (the
Gregorian computus by its epact, as D. E. Knuth gives it, The Art of
Computer Programming 1, 1.3.2, exercise 14) and of the Orthodox churches
(the Julian computus by its table of paschal full moons, from 326); the
fixture tests/fixtures/LUMAK3-COMPARE-1950-2050.REZ is `golden_table.py
--compare 1950 100`.  The sky's dates near 1900 are all certain: no "?" is
written.  The years up to 1582 are counted in the Julian calendar, their
leap years, weekdays and dates, the Orthodox Easter's too; from 1583 on, in
the Gregorian.  Since the lunations are counted from 1 March rather than by
the year's fraction, only the years where the two counts agree are handled:
-22327 to 2876, the program's own table there.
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


def julian_calendar_date(jdn):
    """The Julian-calendar date of a Julian day number: (year, month, day)."""
    c = jdn + 32082
    d = (4 * c + 3) // 1461
    e = c - 1461 * d // 4
    m = (5 * e + 2) // 153
    day = e - (153 * m + 2) // 5 + 1
    month = m + 3 - 12 * (m // 10)
    year = d - 4800 + m // 10
    return year, month, day


def julian_calendar_day_number(year, month, day):
    """Julian day number of a date of the Julian calendar."""
    a = (14 - month) // 12
    y = year + 4800 - a
    m = month + 12 * a - 3
    return day + (153 * m + 2) // 5 + 365 * y + y // 4 - 32083


# The first year of the Gregorian calendar; the years before it are counted
# in the Julian.
FIRST_GREGORIAN_YEAR = 1583


def day_number(year, month, day):
    """Julian day number of a date in the calendar of its year."""
    if year < FIRST_GREGORIAN_YEAR:
        return julian_calendar_day_number(year, month, day)
    return julian_day_number(year, month, day)


def date_in(year, jdn):
    """The date of a Julian day number in the calendar of the given year."""
    if year < FIRST_GREGORIAN_YEAR:
        return julian_calendar_date(jdn)
    return gregorian_date(jdn)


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
    start = day_number(year, 3, 18) - 0.5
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
    march1 = day_number(year, 3, 1) - 0.5
    lunations = math.floor((march1 - NEW_MOON_1900) / LUNATION) + 1
    new_moon = NEW_MOON_1900 + lunations * LUNATION
    if new_moon + 14 < equinox(year):
        new_moon += LUNATION
    day = math.floor(new_moon + 0.5) + 14  # Julian day number
    while (day + 1) % 7 != 0:  # 0 is Sunday
        day += 1
    return date_in(year, day)


def gregorian_easter(year):
    """Easter of the Western churches: (month, day), by the epact."""
    golden = year % 19 + 1
    century = year // 100 + 1
    skipped = 3 * century // 4 - 12  # leap days the Gregorian calendar drops
    moon = (8 * century + 5) // 25 - 5  # the moon's correction
    sunday = 5 * year // 4 - skipped - 10  # March (-sunday % 7) is a Sunday
    epact = (11 * golden + 20 + moon - skipped) % 30
    if (epact == 25 and golden > 11) or epact == 24:
        epact += 1
    full_moon = 44 - epact
    if full_moon < 21:
        full_moon += 30
    day = full_moon + 7 - (sunday + full_moon) % 7  # a day of March, on
    return (3, day) if day <= 31 else (4, day - 31)


# The paschal full moons of the Julian computus, by golden number 1 to 19,
# as days of March (32 is 1 April).
JULIAN_FULL_MOONS = [36, 25, 44, 33, 22, 41, 30, 49, 38, 27, 46, 35, 24, 43, 32,
                     21, 40, 29, 48]


def orthodox_easter(year):
    """Easter of the Orthodox churches, (year, month, day) in the calendar
    of the year: the first Sunday after the paschal full moon of the Julian
    calendar."""
    full_moon = JULIAN_FULL_MOONS[year % 19]
    day = julian_calendar_day_number(year, 3, 1) + full_moon - 1 + 1
    while (day + 1) % 7 != 0:  # 0 is Sunday
        day += 1
    return date_in(year, day)


# Jerusalem's east longitude, 35 degrees 13' 47.1", as a fraction of a day.
JERUSALEM = (35 + 13 / 60 + 47.1 / 3600) / 360


def sky_easter(year):
    """The sky's Easter: (year, month, day) of the first Sunday strictly
    after the date, in Jerusalem's local mean time, of the first full moon
    after the March equinox."""
    import ephem  # only the compare table needs it
    equinox_ = ephem.next_equinox(f"{year}/1/1")
    full_moon = ephem.next_full_moon(equinox_)
    # PyEphem's dates count days from 1899 December 31, 12 h UT.
    local = float(full_moon) + 2415020.0 + JERUSALEM
    day = math.floor(local + 0.5) + 1  # the Julian day number after it
    while (day + 1) % 7 != 0:  # 0 is Sunday
        day += 1
    return date_in(year, day)


def cell(date):
    """A date in its column: the day in two characters, the month."""
    if date is None:
        return " -".ljust(12)
    month, day = date
    return f"{day:2d} {MONTHS[month - 1]}".ljust(12)


def compare_row(year):
    astronomical = easter(year)
    sky = sky_easter(year) if 500 <= year <= 3000 else None
    western = (year,) + gregorian_easter(year) if year > 1582 else None
    orthodox = orthodox_easter(year) if year >= 326 else None
    row = f"{year:>11}"
    for date in (astronomical, sky, western, orthodox):
        row += "   " + cell(None if date is None else date[1:])
    # The marks compare the dates as the rows show them, by day and month.
    mark = "".join(letter for letter, date in (("S", sky), ("G", western), ("O", orthodox))
                   if date is not None and date[1:] != astronomical[1:])
    return row + "  " + mark if mark else row.rstrip()


def csv_row(year):
    """year,calendar,astronomical: the date in the row's year and calendar."""
    _, month, day = easter(year)
    calendar = "Julian" if year < FIRST_GREGORIAN_YEAR else "Gregorian"
    return f"{year:04d},{calendar},{year:04d}-{month:02d}-{day:02d}"


def main():
    arguments = sys.argv[1:]
    compare = "--compare" in arguments
    csv = "--csv" in arguments
    arguments = [a for a in arguments if a not in ("--compare", "--csv")]
    first, count = int(arguments[0]), int(arguments[1])
    years = range(first, first + max(count, 0) + 1)
    if csv and not compare:
        lines = ["year,calendar,astronomical"] + [csv_row(year) for year in years]
        sys.stdout.buffer.write("".join(line + "\r\n" for line in lines).encode("ascii"))
        return
    lines = ["The Easter date calculated with the astronomical algorithm",
             "Ref: The paper 'An Astronomical View-point on the Easter Date'",
             "Table computed by Lumak3", "", ""]
    if compare:
        lines += ["       Year   Astronomical   Sky            Gregorian      Orthodox", "=" * 67]
    else:
        lines += ["      Year        Easter", "      =================="]
    for year in years:
        if compare:
            lines.append(compare_row(year))
        else:
            _, month, day = easter(year)
            lines.append(f"      {year}      {day:2d} {MONTHS[month - 1]}")
    sys.stdout.buffer.write("".join(line + "\r\n" for line in lines).encode("ascii"))


if __name__ == "__main__":
    main()
