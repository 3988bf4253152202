// Times of the Easter table: one longitude evaluation, the equinox search
// and scan per year, whole runs with either, and writing the same bytes alone.
// Ends with the figures that matter, as ratios of times.  The counts of
// evaluations are lumak3_count's.
#include "Equinox.h"
#include "RunOptions.h"
#include "ScratchDir.h"
#include "platform/SysUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Window starts of the years 1950 .. 2949, computed once.
const std::vector<double>& Starts()
{
    static const std::vector<double> starts = [] {
        std::vector<double> v;
        for (int year = 1950; year < 2950; ++year)
            v.push_back(EquinoxWindowStart(year));
        return v;
    }();
    return starts;
}

// One call of a routine per iteration, over the window starts of 1000 years.
void BM_PerYear(benchmark::State& state, double (*routine)(double), double offset)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(routine(Starts()[i] + offset));
        i = (i + 1) % Starts().size();
    }
}
// Mid-window, where the longitude is that of an ordinary sample.
BENCHMARK_CAPTURE(BM_PerYear, SunLongitude, &SunLongitude, 2.5);
BENCHMARK_CAPTURE(BM_PerYear, EquinoxSearch, &EquinoxSearch, 0.0);
BENCHMARK_CAPTURE(BM_PerYear, EquinoxScan, &EquinoxScan, 0.0);

long PeakKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long RunPeakGrowthKiB = 0;

void BM_Run(benchmark::State& state, const char* start, const char* count, TEquinoxMethod method)
{
    TScratchDir scratch;
    const long before = PeakKiB();
    for (auto _ : state)
        EasterTableRun(start, count, TRunOptions { method });
    if (method == TEquinoxMethod::Fast)
        RunPeakGrowthKiB = std::max(RunPeakGrowthKiB, PeakKiB() - before);
    state.counters["bytes"] = static_cast<double>(fs::file_size(ResultFileName));
}
BENCHMARK_CAPTURE(BM_Run, Million_from_1950_fast, "1950", "999999", TEquinoxMethod::Fast)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Run, Million_from_1950_plain, "1950", "999999", TEquinoxMethod::Plain)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Run, Fast_range_fast, "-200000", "370000", TEquinoxMethod::Fast)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Run, Fast_range_plain, "-200000", "370000", TEquinoxMethod::Plain)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Writes the bytes of a run's file, read back beforehand, line by line.
void BM_WriteAlone(benchmark::State& state, const char* start, const char* count)
{
    TScratchDir scratch;
    EasterTableRun(start, count);
    std::vector<std::string> lines;
    {
        std::ifstream in(ResultFileName, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(0, line.size() - 1)); // without CR
    }
    for (auto _ : state) {
        TTextFile out(ResultFileName);
        out.Rewrite();
        for (const std::string& line : lines)
            out.WriteLn(line);
        out.Close();
    }
}
BENCHMARK_CAPTURE(BM_WriteAlone, Million_from_1950, "1950", "999999")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteAlone, Fast_range, "-200000", "370000")->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration, in nanoseconds.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                ns[run.benchmark_name()] = run.GetAdjustedRealTime()
                    * (run.time_unit == benchmark::kMillisecond ? 1e6 : 1);
    }
    std::map<std::string, double> ns;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto at = [&](const std::string& name) {
        for (const auto& [key, value] : collector.ns)
            if (key.rfind(name, 0) == 0)
                return value;
        return 0.0;
    };
    const double eval = at("BM_PerYear/SunLongitude");
    std::printf("\nTime of the search for one year, in longitude-evaluation times: fast %.2f, "
                "scan %.0f\n",
        at("BM_PerYear/EquinoxSearch") / eval, at("BM_PerYear/EquinoxScan") / eval);
    std::printf("Million years from 1950:       plain run / fast run = %.1f; fast run / writing "
                "alone = %.1f\n",
        at("BM_Run/Million_from_1950_plain") / at("BM_Run/Million_from_1950_fast"),
        at("BM_Run/Million_from_1950_fast") / at("BM_WriteAlone/Million_from_1950"));
    std::printf("Years -200000 .. 170000:       plain run / fast run = %.1f; fast run / writing "
                "alone = %.1f\n",
        at("BM_Run/Fast_range_plain") / at("BM_Run/Fast_range_fast"),
        at("BM_Run/Fast_range_fast") / at("BM_WriteAlone/Fast_range"));
    std::printf("Peak memory growth of a run:   %ld KiB\n", RunPeakGrowthKiB);
    benchmark::Shutdown();
}
