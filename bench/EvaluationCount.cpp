// Counts the evaluations of the Sun's longitude, by the counting build of the
// core: per year for the fast search and the plain scan, and through whole
// runs of the table.
#include "Equinox.h"
#include "RunOptions.h"
#include "ScratchDir.h"

#include <cstdint>
#include <cstdio>

namespace {

std::uint64_t Evaluations()
{
    return SunLongitudeEvaluations.load();
}

// Evaluations a year of a routine, over the windows of the years first .. last.
double PerYear(double (*routine)(double), int first, int last)
{
    const std::uint64_t before = Evaluations();
    for (int year = first; year <= last; ++year)
        routine(EquinoxWindowStart(year));
    return static_cast<double>(Evaluations() - before) / (last - first + 1);
}

// Evaluations a year of a table run.
double PerYearOfRun(const char* start, const char* count, int years, TEquinoxMethod method)
{
    const TScratchDir scratch;
    const std::uint64_t before = Evaluations();
    EasterTableRun(start, count, TRunOptions { method });
    return static_cast<double>(Evaluations() - before) / years;
}

} // namespace

int main()
{
    std::printf("Longitude evaluations a year, counted\n");
    std::printf("  fast search, years 1950 .. 2949:     %8.2f\n", PerYear(&EquinoxSearch, 1950, 2949));
    std::printf("  hourly scan, years 1950 .. 2949:     %8.2f\n", PerYear(&EquinoxScan, 1950, 2949));
    std::printf("  run of the years -200000 .. 170000:  %8.2f\n",
        PerYearOfRun("-200000", "370000", 370001, TEquinoxMethod::Fast));
    std::printf("  the same run, hourly scan:           %8.2f\n",
        PerYearOfRun("-200000", "370000", 370001, TEquinoxMethod::Plain));
}
