// Counts the evaluations of the Sun's longitude, and the full predictions of
// the fast search's first index, by the counting build of the core: per year
// for the fast search and the plain scan, and through whole runs of the table.
#include "Equinox.h"
#include "Lumak3Unit1.h"
#include "ScratchDir.h"

#include <cstdint>
#include <cstdio>

namespace {

struct TCounts {
    double Evaluations; // a year
    double Predictions; // a year
};

// The counts a year of what runs, over a number of years.
template <class F> TCounts PerYear(std::int64_t years, F&& run)
{
    const std::uint64_t evaluations = SunLongitudeEvaluations.load();
    const std::uint64_t predictions = WrapPredictions.load();
    run();
    return { static_cast<double>(SunLongitudeEvaluations.load() - evaluations) / years,
        static_cast<double>(WrapPredictions.load() - predictions) / years };
}

// The counts a year of a routine over the windows of the years first .. last.
TCounts Routine(double (*routine)(double), int first, int last)
{
    return PerYear(last - first + 1, [&] {
        for (int year = first; year <= last; ++year)
            routine(EquinoxWindowStart(year));
    });
}

// The counts a year of a table run.
TCounts Run(const char* start, const char* count, std::int64_t years, TEquinoxMethod method)
{
    const TScratchDir scratch;
    return PerYear(
        years, [&] { EasterTableRun(start, count, nullptr, {}, TRunOptions { method }); });
}

void Print(const char* what, TCounts counts)
{
    std::printf("  %-44s %8.3f %8.4f\n", what, counts.Evaluations, counts.Predictions);
}

} // namespace

int main()
{
    std::printf("Counted a year                               evaluations  full predictions\n");
    Print("fast search alone, years 1950 .. 2949:", Routine(&EquinoxSearch, 1950, 2949));
    Print("hourly scan, years 1950 .. 2949:", Routine(&EquinoxScan, 1950, 2949));
    Print("run of the years 1950 .. 2949:", Run("1950", "999", 1000, TEquinoxMethod::Fast));
    Print("run of the years -180000 .. 169999:",
        Run("-180000", "349999", 350000, TEquinoxMethod::Fast));
    Print("run of the years -200000 .. 170000:",
        Run("-200000", "370000", 370001, TEquinoxMethod::Fast));
    Print("the same run, hourly scan:", Run("-200000", "370000", 370001, TEquinoxMethod::Plain));
}
