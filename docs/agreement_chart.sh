#!/usr/bin/env bash
# Draws docs/agreement.svg: by century, over the years the sky's Easter
# covers (its whole centuries, 500 to 2999), the share of years in which the method's date is the
# sky's, the Gregorian and the Orthodox Easter, as the compare table's marks
# count them (by day and month).  From the program's own CSV, with gnuplot.
# To make it again, from the project's root, with a build in build/:
#   scripts/build && docs/agreement_chart.sh [PROGRAM]
# (gnuplot from Debian's gnuplot-nox; installed here where it is missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/lumak3}
command -v gnuplot >/dev/null || {
  sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends gnuplot-nox >/dev/null
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" --write --compare --format=csv -f 500 -n 2499 -o "$work/table.csv"
# Per century: its first year, then the shares (in %) of the years whose
# method's date (month and day) is the sky's, the Gregorian and the
# Orthodox one, each over the years where that one is defined.
awk -F, 'NR > 1 {
    sub(/\r$/, "")
    century = int($1 / 100) * 100
    date = substr($3, length($3) - 4)
    n[century]++
    sky[century] += substr($4, length($4) - 4) == date
    if ($8 != "") { churches[century]++
      gregorian[century] += substr($8, length($8) - 4) == date
      orthodox[century] += substr($9, length($9) - 4) == date }
  }
  END { for (c in n) printf "%d %.1f %s %s\n", c, 100 * sky[c] / n[c],
      churches[c] ? sprintf("%.1f", 100 * gregorian[c] / churches[c]) : "NaN",
      churches[c] ? sprintf("%.1f", 100 * orthodox[c] / churches[c]) : "NaN" }' \
  "$work/table.csv" | sort -n >"$work/shares"
gnuplot <<GNUPLOT
set terminal svg size 720,400 dynamic font "Liberation Sans,12"
set output "$root/docs/agreement.svg"
set title "How often the method's Easter is the sky's, the Gregorian and the Orthodox one"
set xlabel "century (its first year)"
set ylabel "years agreeing, % of the century"
set yrange [0:100]
set xrange [450:3050]
set key outside bottom center horizontal
set grid ytics
set datafile missing "NaN"
plot "$work/shares" using 1:2 with linespoints pt 7 ps 0.6 title "the sky's", \
     "" using 1:3 with linespoints pt 5 ps 0.6 title "the Gregorian", \
     "" using 1:4 with linespoints pt 9 ps 0.6 title "the Orthodox"
GNUPLOT
echo "docs/agreement.svg from $(wc -l <"$work/shares") centuries"
