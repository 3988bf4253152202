// The vernal equinox of a year as the table needs it: the hourly sample of
// the Sun's longitude just before it passes 360 degrees, by the plain hourly
// scan or by a fast search that finds the very same sample.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

// The window searched: from 18 March 0 h UT of the year, for 7 days.
inline constexpr int EquinoxWindowDay = 18;
inline constexpr int EquinoxWindowMonth = 3;
inline constexpr double EquinoxWindowDays = 7;

// Hour step of the search, the decimal the method prescribes (not 1/24).
inline constexpr double HourStep = 0.041666667;

// Julian date of the start of a year's window.
double EquinoxWindowStart(int Year);

// An angle in degrees reduced by whole turns: exactly std::fmod(x, 360), plus
// 360 when that is negative, which is also what repeated subtraction or
// addition of 360 leaves; at a fraction of fmod's cost.
//
// The result lies in 0 .. 360 and is below 360 except for a negative x so
// close below a multiple of 360 that the remainder plus 360 rounds to 360
// (for example x = -1e-20, whose remainder -1e-20 is under half a spacing of
// the doubles near 360).
double ReduceDegrees(double x);

// The Sun's true longitude at a Julian date, in degrees, as ReduceDegrees
// leaves it.  Mean longitude, mean anomaly and equation of the centre from
// Newcomb's theory, T in Julian centuries from JD 2415020 (1900 January 0.5).
// Reference: J. Meeus, Astronomical Formulae for Calculators, ch. 18.
double SunLongitude(double jd);

#ifdef LUMAK3_COUNT_EVALUATIONS
// Evaluations of SunLongitude, and full predictions of the fast search's
// first index, so far: in the build of the core that counts them for the
// benchmark.
extern std::atomic<std::uint64_t> SunLongitudeEvaluations;
extern std::atomic<std::uint64_t> WrapPredictions;
#endif

// Equinox estimate by the plain hourly scan: of the samples start,
// start + HourStep, ... (accumulated one step at a time, while they do not
// pass start + EquinoxWindowDays), the one whose longitude lies closest below
// 360 degrees; the earlier sample on a tie.  When the longitude does not wrap
// past 360 inside the window, that is the last sample.
double EquinoxScan(double start);

// Years whose windows the fast search serves.  In them T lies within -2019 ..
// +1681 centuries, where the Sun's mean motion (about 36000 degrees a century)
// exceeds the fastest rate the equation of the centre can reach by at least
// 7000 degrees a century, so the longitude increases from every sample to the
// next; the bound fails only beyond T = -2227 and T = +1887.  The derivation,
// with its numbers, is in docs/fast-equinox-search.md.
inline constexpr int FastSearchFirstYear = -200000;
inline constexpr int FastSearchLastYear = 170000;
static_assert(FastSearchFirstYear <= -100000 && FastSearchLastYear >= 100000,
    "the fast search covers the usual years");

// The same sample as EquinoxScan, found with a few evaluations instead of one
// per hour, for the window starting at start, a window start of a year
// FastSearchFirstYear .. FastSearchLastYear.
//
// Notes:
//   1. The sample times are the very doubles the scan accumulates: inside one
//      binade each addition of HourStep adds the same rounded step, so sample
//      i is start + i * step exactly.  Where that does not hold, the scan runs.
//   2. The longitude increases through the window and spans under 13 degrees
//      of it, so it wraps at most once; the sample wanted is the last one
//      before the wrap, or the last sample when there is none.  A predicted
//      index is checked on both sides of the wrap, widening on a miss.
//   3. For other windows the result is not that of the scan (not checked).
double EquinoxSearch(double start);

// The fast search over the windows of consecutive years, as a run takes
// them: each year's first index comes from the year before instead of the
// full prediction.  The wrap moves on by a tropical year, taken from the
// Sun's mean motion at that time (about +5.8 hours against the calendar, or
// -18.2 hours across a 29 February).  The first window, and any window after
// one whose guess missed, use the full prediction.  The result of each
// Search is EquinoxSearch's; only the number of evaluations differs, so
// windows in any other order are still right, only slower.
class TEquinoxSearcher {
public:
    double Search(double start);

    // The moment at which the next window's longitude is expected to pass
    // 360 degrees, where the last window gave one; Search keeps it, and
    // whatever it holds is checked.
    std::optional<double> ExpectedWrap;

private:
    // The sample step and the last sample's index, which depend only on the
    // binade of the window's start: kept for the windows that share it.
    std::uint64_t GridHead = 0; // sign and exponent bits of that binade
    double GridStep = 0;
    double GridPerStep = 0; // 1 / GridStep, for the guess
    int GridLast = -1;
};
