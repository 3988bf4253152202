#!/usr/bin/env bash
# Draws docs/agreement.svg: over the years the sky's Easter covers (its
# whole centuries, 500 to 2999), the share of years in each century in which
# the method's date is the sky's, the Gregorian and the Orthodox Easter, as
# the compare table's marks count them (by day and month).  The century of
# the reform is split at 1583, so that no point mixes the Julian and the
# Gregorian calendar: 1500 to 1582 and 1583 to 1599 are points of their own,
# each at the middle of its years.  From the program's own CSV; drawn as
# plain SVG by python3, with nothing else to install.
# To make it again, from the project's root, with a build in build/:
#   scripts/build && docs/agreement_chart.sh [PROGRAM]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/lumak3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" --write --compare --format=csv -f 500 -n 2499 -o "$work/table.csv"
# Per span of years: its first and last year, then the shares (in %) of the
# years whose method's date (month and day) is the sky's, the Gregorian and
# the Orthodox one, each over the years where that one is defined.
awk -F, 'NR > 1 {
    sub(/\r$/, "")
    year = $1 + 0
    span = year >= 1500 && year < 1583 ? 1500 : year >= 1583 && year < 1600 ? 1583 \
      : int(year / 100) * 100
    if (!(span in first) || year < first[span]) first[span] = year
    if (!(span in last) || year > last[span]) last[span] = year
    date = substr($3, length($3) - 4)
    n[span]++
    sky[span] += substr($4, length($4) - 4) == date
    if ($8 != "") { gregorians[span]++; gregorian[span] += substr($8, length($8) - 4) == date }
    if ($9 != "") { orthodoxes[span]++; orthodox[span] += substr($9, length($9) - 4) == date }
  }
  function share(agree, of) { return of ? sprintf("%.1f", 100 * agree / of) : "NaN" }
  END { for (s in n) printf "%d %d %s %s %s\n", first[s], last[s], share(sky[s], n[s]),
      share(gregorian[s], gregorians[s]), share(orthodox[s], orthodoxes[s]) }' \
  "$work/table.csv" | sort -n >"$work/shares"
python3 - "$work/shares" "$root/docs/agreement.svg" <<'PYTHON'
import math
import sys

spans = [line.split() for line in open(sys.argv[1])]
WIDTH, HEIGHT = 720, 400
LEFT, RIGHT, TOP, BOTTOM = 70, 700, 40, 320  # the plot's frame
X0, X1 = 450, 3050  # years


def x(year):
    return LEFT + (year - X0) * (RIGHT - LEFT) / (X1 - X0)


def y(share):
    return BOTTOM - share * (BOTTOM - TOP) / 100


out = [f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {WIDTH} {HEIGHT}" '
       f'width="{WIDTH}" height="{HEIGHT}" font-family="Liberation Sans, sans-serif" '
       'font-size="12">',
       f'<rect width="{WIDTH}" height="{HEIGHT}" fill="white"/>',
       f'<text x="{(LEFT + RIGHT) / 2}" y="22" text-anchor="middle" font-size="13">'
       "How often the method's Easter is the sky's, the Gregorian and the Orthodox one</text>"]
for share in range(0, 101, 20):
    out.append(f'<line x1="{LEFT}" y1="{y(share):.1f}" x2="{RIGHT}" y2="{y(share):.1f}" '
               'stroke="#d8d8d8"/>')
    out.append(f'<text x="{LEFT - 6}" y="{y(share) + 4:.1f}" text-anchor="end">{share}</text>')
for year in range(500, 3001, 500):
    out.append(f'<line x1="{x(year):.1f}" y1="{BOTTOM}" x2="{x(year):.1f}" y2="{BOTTOM + 5}" '
               'stroke="black"/>')
    out.append(f'<text x="{x(year):.1f}" y="{BOTTOM + 18}" text-anchor="middle">{year}</text>')
reform = x(1583)
out.append(f'<line x1="{reform:.1f}" y1="{TOP}" x2="{reform:.1f}" y2="{BOTTOM}" '
           'stroke="#888888" stroke-dasharray="4 3"/>')
out.append(f'<text x="{reform - 4:.1f}" y="{TOP + 12}" text-anchor="end" fill="#555555">'
           'Julian calendar</text>')
out.append(f'<text x="{reform + 4:.1f}" y="{TOP + 12}" fill="#555555">Gregorian from 1583</text>')
out.append(f'<rect x="{LEFT}" y="{TOP}" width="{RIGHT - LEFT}" height="{BOTTOM - TOP}" '
           'fill="none" stroke="black"/>')
out.append(f'<text x="{(LEFT + RIGHT) / 2}" y="{BOTTOM + 36}" text-anchor="middle">'
           'years (each century at its middle; 1500 to 1582 and 1583 to 1599 apart)</text>')
out.append(f'<text transform="translate(22 {(TOP + BOTTOM) / 2}) rotate(-90)" '
           'text-anchor="middle">years agreeing, % of the span</text>')


def marker(kind, cx, cy, colour):
    if kind == "circle":
        return f'<circle cx="{cx:.1f}" cy="{cy:.1f}" r="3.5" fill="{colour}"/>'
    if kind == "square":
        return (f'<rect x="{cx - 3.2:.1f}" y="{cy - 3.2:.1f}" width="6.4" height="6.4" '
                f'fill="{colour}"/>')
    return (f'<path d="M{cx - 4:.1f},{cy - 2.5:.1f} L{cx + 4:.1f},{cy - 2.5:.1f} '
            f'L{cx:.1f},{cy + 4:.1f} Z" fill="white" stroke="{colour}" stroke-width="1.3"/>')


series = [("the sky's", 2, "circle", "#9400d3"), ("the Gregorian", 3, "square", "#009e73"),
          ("the Orthodox", 4, "triangle", "#1f78b4")]
for number, (title, column, kind, colour) in enumerate(series):
    points = [((int(s[0]) + int(s[1]) + 1) / 2, float(s[column])) for s in spans
              if s[column] != "NaN"]
    # The line breaks at the reform, between the calendars.
    path = " ".join(f'{"M" if i == 0 or (points[i - 1][0] < 1583) != (a < 1583) else "L"}'
                    f'{x(a):.1f},{y(b):.1f}' for i, (a, b) in enumerate(points))
    out.append(f'<g><title>{title}</title>')
    out.append(f'<path d="{path}" fill="none" stroke="{colour}" stroke-width="1.3"/>')
    out.extend(marker(kind, x(a), y(b), colour) for a, b in points)
    key = 190 + 160 * number
    out.append(f'<line x1="{key}" y1="{HEIGHT - 16}" x2="{key + 30}" y2="{HEIGHT - 16}" '
               f'stroke="{colour}" stroke-width="1.3"/>')
    out.append(marker(kind, key + 15, HEIGHT - 16, colour))
    out.append(f'<text x="{key + 38}" y="{HEIGHT - 12}">{title}</text></g>')
out.append("</svg>")
with open(sys.argv[2], "w") as svg:
    svg.write("\n".join(out) + "\n")
PYTHON
echo "docs/agreement.svg from $(wc -l <"$work/shares") spans of years"
