// Times of the Easter table: one longitude evaluation, the equinox search
// and scan per year, whole runs on one thread and on all of them, the run as
// the window makes it, and writing the same bytes alone; then the peak
// memory of a long run.  Ends with the figures that matter, as ratios of
// times.  The counts of evaluations are lumak3_count's.
#include "Equinox.h"
#include "Lumak3Unit1.h"
#include "PlainScan.h"
#include "ScratchDir.h"
#include "platform/SysUtils.h"
#include "platform/TextFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The fast search as a run makes it, the years in order, each guess from
// the year before (one full prediction each time round the 1000 years).
void BM_SearchInRun(benchmark::State& state)
{
    TEquinoxSearcher searcher;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(searcher.Search(Starts()[i]));
        i = (i + 1) % Starts().size();
    }
}
BENCHMARK(BM_SearchInRun);

// The runs measured: the years of the fast search (and of the window run
// below), scan years, and a million years from 1950.
struct TRange {
    const char* Start;
    const char* Count;
};
constexpr TRange FastYears { "-180000", "349999" };
constexpr TRange ScanYears { "1000000", "199999" };
constexpr TRange MillionYears { "1950", "999999" };

void BM_Run(benchmark::State& state, TRange range, TEquinoxMethod method, unsigned threads)
{
    const TScratchDir scratch;
    for (auto _ : state)
        EasterTableRun(range.Start, range.Count, nullptr, {}, TRunOptions { method, threads });
}
// Thread counts compared: medians of repetitions, since a shared machine's
// cores differ in speed from one moment to the next.
BENCHMARK_CAPTURE(BM_Run, Fast_years_one_thread, FastYears, TEquinoxMethod::Fast, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Run, Fast_years_all_threads, FastYears, TEquinoxMethod::Fast, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Run, Fast_years_plain_one_thread, FastYears, TEquinoxMethod::Plain, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Run, Fast_years_plain_all_threads, FastYears, TEquinoxMethod::Plain, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Run, Scan_years_one_thread, ScanYears, TEquinoxMethod::Fast, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Run, Scan_years_all_threads, ScanYears, TEquinoxMethod::Fast, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Run, Scan_years_plain_one_thread, ScanYears, TEquinoxMethod::Plain, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// The same scan years' equinoxes by the plain C hourly scan, on one thread:
// the computation alone, without the rest of the row or any writing.
void BM_PlainCScan(benchmark::State& state, TRange range)
{
    const int first = std::stoi(range.Start);
    const int last = first + std::stoi(range.Count);
    for (auto _ : state)
        for (int year = first; year <= last; ++year)
            benchmark::DoNotOptimize(PlainScanWindow(EquinoxWindowStart(year)));
}
BENCHMARK_CAPTURE(BM_PlainCScan, Scan_years, ScanYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

BENCHMARK_CAPTURE(BM_Run, Million_years_all_threads, MillionYears, TEquinoxMethod::Fast, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Run, Million_years_plain_all_threads, MillionYears, TEquinoxMethod::Plain, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The run as the window makes it: on a thread of its own, watched every
// 50 ms through its progress; in the working directory as it is.
void WindowRuns(benchmark::State& state, TRange range)
{
    for (auto _ : state) {
        TRunProgress progress;
        auto run = std::async(
            std::launch::async, [&] { EasterTableRun(range.Start, range.Count, &progress); });
        while (run.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            benchmark::DoNotOptimize(progress.YearsDone.load());
        run.get();
    }
}

void BM_WindowRun(benchmark::State& state, TRange range)
{
    const TScratchDir scratch;
    WindowRuns(state, range);
}
BENCHMARK_CAPTURE(BM_WindowRun, Fast_years, FastYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_WindowRun, Scan_years, ScanYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);

// The same into /dev/null, which is written in place: the computing and the
// writing, without the sync to disk and the rename that end a replacement.
void BM_WindowRunUnsynced(benchmark::State& state, TRange range)
{
    const TScratchDir scratch;
    std::filesystem::create_symlink("/dev/null", ResultFileName);
    WindowRuns(state, range);
}
BENCHMARK_CAPTURE(BM_WindowRunUnsynced, Fast_years, FastYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);

// Writes the bytes of a run's file, read back beforehand, in 64 KiB blocks.
void BM_WriteAlone(benchmark::State& state, TRange range)
{
    const TScratchDir scratch;
    EasterTableRun(range.Start, range.Count);
    const std::string table = ReadFile(ResultFileName);
    for (auto _ : state) {
        TTextFile out(ResultFileName);
        out.Rewrite();
        for (std::size_t at = 0; at < table.size(); at += 65536)
            out.Write(std::string_view(table).substr(at, 65536));
        out.Commit();
    }
}
BENCHMARK_CAPTURE(BM_WriteAlone, Fast_years, FastYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);

// Keeps each benchmark's time per iteration, in nanoseconds: the median of
// its repetitions where it has them.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && medians.count(name))
                continue;
            if (median)
                medians[name] = true;
            ns[name]
                = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1e6 : 1);
        }
    }
    std::map<std::string, double> ns;
    std::map<std::string, bool> medians;
};

// A figure of this process's status in /proc, in kB.
long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

// Peak resident memory above idle during a run, in MB, measured in a child
// process of its own: its resident size once the program is loaded, then,
// with the peak reset, the peak through the run.
double RunPeakAboveIdleMB(TRange range)
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const TScratchDir scratch;
        EasterTableRun("1950", "0"); // loads what a run uses
        const long idle = StatusKiB("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak
        EasterTableRun(range.Start, range.Count);
        const long growth = StatusKiB("VmHWM") - idle;
        _exit(write(pipeFd[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
    }
    close(pipeFd[1]);
    long growth = -1;
    if (read(pipeFd[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(pipeFd[0]);
    waitpid(pid, nullptr, 0);
    return static_cast<double>(growth) / 1024;
}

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
    std::printf("\nOn %u hardware threads:\n", std::thread::hardware_concurrency());
    std::printf("Time of the search for one year, in longitude-evaluation times: fast in a run "
                "%.2f, fast alone %.2f, scan %.0f\n",
        at("BM_SearchInRun") / eval, at("BM_PerYear/EquinoxSearch") / eval,
        at("BM_PerYear/EquinoxScan") / eval);
    const double window = at("BM_WindowRun/Fast_years");
    const double unsynced = at("BM_WindowRunUnsynced/Fast_years");
    const double plain = at("BM_Run/Fast_years_plain_one_thread");
    std::printf("Years -180000 .. 169999 through the window's run (%.1f ms, %.0f ns a year; "
                "into /dev/null, without the sync and the rename, %.1f ms):\n"
                "  plain scan on one thread / it = %.0f (into /dev/null: %.0f); "
                "plain scan on every core / it = %.0f;\n"
                "  it / writing the bytes alone = %.2f (writing alone: %.1f ms, %.0f ns a row)\n",
        window / 1e6, window / 350000, unsynced / 1e6, plain / window, plain / unsynced,
        at("BM_Run/Fast_years_plain_all_threads") / window, window / at("BM_WriteAlone/Fast_years"),
        at("BM_WriteAlone/Fast_years") / 1e6, at("BM_WriteAlone/Fast_years") / 350000);
    const double plainC = at("BM_PlainCScan/Scan_years");
    std::printf("Scan years 1000000 .. 1199999: plain C hourly scan on one thread / the window's "
                "run on every core = %.1f (%.1f ms); each year scanned, on one thread: plain C "
                "scan / this program's = %.2f\n",
        plainC / at("BM_WindowRun/Scan_years"), at("BM_WindowRun/Scan_years") / 1e6,
        plainC / at("BM_Run/Scan_years_plain_one_thread"));
    std::printf("All threads over one: scan years 1000000 .. 1199999 %.2fx, "
                "fast-search years -180000 .. 169999 %.2fx\n",
        at("BM_Run/Scan_years_one_thread") / at("BM_Run/Scan_years_all_threads"),
        at("BM_Run/Fast_years_one_thread") / at("BM_Run/Fast_years_all_threads"));
    std::printf("Million years from 1950, all threads: plain scan / fast search = %.2f\n",
        at("BM_Run/Million_years_plain_all_threads") / at("BM_Run/Million_years_all_threads"));
    std::printf("Peak memory above idle during a run of the 10,000,000 years 1 .. 10000000: "
                "%.1f MB\n",
        RunPeakAboveIdleMB({ "1", "9999999" }));
    benchmark::Shutdown();
}
