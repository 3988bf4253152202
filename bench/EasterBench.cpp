// Times of the Easter table: one longitude evaluation and the hourly scan of
// one year, and the sky's Easter of one year (ERFA); whole runs as the program makes them, against
// the same runs with the equinox found for every year and against a plain C hourly scan; the
// compare table and CSV against the ordinary text table, per byte; a far
// range of more than a gigabyte against writing its bytes durably, in pairs; then the
// peak memory of a long run.  Ends with the figures that matter, as ratios
// of times.
#include "Equinox.h"
#include "Lumak3Unit1.h"
#include "PlainScan.h"
#include "ScratchDir.h"
#include "Sky.h"
#include "SysUtils.h"
#include "TableRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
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
BENCHMARK_CAPTURE(BM_PerYear, EquinoxScan, &EquinoxScan, 0.0);

// The sky's Easter of one year per iteration, through the years 1583 ..
// 2583 in turn: two exact solar positions and some six lunar ones each.
constexpr int FirstSkyBenchYear = 1583;
constexpr int SkyBenchYears = 1001;
void BM_SkyEaster(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SkyEaster(FirstSkyBenchYear + i));
        i = (i + 1) % SkyBenchYears;
    }
}
BENCHMARK(BM_SkyEaster)->Repetitions(3);

// The runs measured: the defaults; the years -30000 .. 10000, which hold
// every year whose row needs the equinox (-22195 .. 3292); a million years
// from 1950; and far years, where none does.
constexpr TYearRange DefaultYears { 1950, 2050 };
constexpr TYearRange EquinoxYears { -30000, 10000 };
constexpr TYearRange MillionYears { 1950, 1001949 };
constexpr TYearRange FarYears { 1000000, 1199999 };
// 33 million rows of 11-digit years, some 1.1 GB (1.02 GB at the least).
constexpr TYearRange GigabyteYears { -2000000000, -2000000000 + 32999999 };

void BM_Run(benchmark::State& state, TYearRange years, bool every, unsigned threads)
{
    const TScratchDir scratch;
    for (auto _ : state)
        EasterTableRun(years, nullptr, {}, TRunOptions { every, threads });
}
BENCHMARK_CAPTURE(BM_Run, Default_years, DefaultYears, false, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Run, Equinox_years, EquinoxYears, false, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Run, Equinox_years_every_year, EquinoxYears, true, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Run, Equinox_years_one_thread, EquinoxYears, false, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Run, Million_years, MillionYears, false, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_Run, Far_years, FarYears, false, 0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);

// Runs of a table of another kind or format, with the size of the table
// written as the counter "bytes": the compare table (the sky's Easter and
// the churches' beside), and either table as CSV.
void BM_Table(benchmark::State& state, TYearRange years, TTableKind kind, TTableFormat format)
{
    const TScratchDir scratch;
    TTableOutput output;
    output.Kind = kind;
    output.Format = format;
    for (auto _ : state)
        EasterTableRun(years, nullptr, output);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(ResultFileName));
}
// The sky's years 1583 .. 2583, the Gregorian calendar's first thousand.
constexpr TYearRange SkyYears { 1583, 2583 };
BENCHMARK_CAPTURE(
    BM_Table, Compare_default_years, DefaultYears, TTableKind::Compare, TTableFormat::Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Table, Compare_sky_years, SkyYears, TTableKind::Compare, TTableFormat::Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);
BENCHMARK_CAPTURE(
    BM_Table, Compare_million_years, MillionYears, TTableKind::Compare, TTableFormat::Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);
BENCHMARK_CAPTURE(
    BM_Table, Compare_million_years_csv, MillionYears, TTableKind::Compare, TTableFormat::Csv)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);
BENCHMARK_CAPTURE(
    BM_Table, Million_years_text, MillionYears, TTableKind::Easter, TTableFormat::Text)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);
BENCHMARK_CAPTURE(BM_Table, Million_years_csv, MillionYears, TTableKind::Easter, TTableFormat::Csv)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5);

// The equinox years by the plain C hourly scan, every year, on one thread:
// the computation alone, without the rest of the row or any writing.
void BM_PlainCScan(benchmark::State& state, TYearRange years)
{
    for (auto _ : state)
        for (std::int64_t year = years.First; year <= years.Last; ++year)
            benchmark::DoNotOptimize(PlainScanWindow(EquinoxWindowStart(static_cast<int>(year))));
}
BENCHMARK_CAPTURE(BM_PlainCScan, Equinox_years, EquinoxYears)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// The table of the years, written once into the working directory as "table".
void WriteTableOnce(TYearRange years)
{
    if (std::filesystem::exists("table"))
        return;
    EasterTableRun(years);
    std::filesystem::rename(ResultFileName, "table");
}

// Writes the bytes of "table" durably as a plain program would: copied to a
// new file in 1 MB blocks, synced, and renamed over the result file (dd
// conv=fsync and mv).
void WriteDurably()
{
    const int from = ::open("table", O_RDONLY | O_CLOEXEC);
    const int to = ::open("new", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> block(1 << 20);
    bool ok = from >= 0 && to >= 0;
    for (ssize_t n = 0; ok && (n = ::read(from, block.data(), block.size())) > 0;)
        ok = ::write(to, block.data(), static_cast<std::size_t>(n)) == n;
    ok = ok && ::fsync(to) == 0;
    ::close(from);
    ::close(to);
    if (!ok || ::rename("new", ResultFileName) != 0)
        std::perror("writing the table's bytes");
}

// The far gigabyte: the run itself against writing its bytes, in pairs
// taken in turns (the first of a pair alternating), in a scratch directory
// on the working directory's file system.  Returns the median of the
// ratios, and the median times in *runMs and *writeMs.
double PairedGigabyte(int pairs, double* runMs, double* writeMs)
{
    const TScratchDir scratch(std::filesystem::current_path().string());
    WriteTableOnce(GigabyteYears);
    using clock = std::chrono::steady_clock;
    const auto timed = [](auto&& work) {
        const auto start = clock::now();
        work();
        return std::chrono::duration<double, std::milli>(clock::now() - start).count();
    };
    std::vector<double> runs, writes, ratios;
    for (int i = 0; i < pairs; ++i) {
        double run = 0, write = 0;
        const auto doRun = [&] { run = timed([] { EasterTableRun(GigabyteYears); }); };
        const auto doWrite = [&] { write = timed(WriteDurably); };
        if (i % 2 == 0) {
            doRun();
            doWrite();
        } else {
            doWrite();
            doRun();
        }
        runs.push_back(run);
        writes.push_back(write);
        ratios.push_back(run / write);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    *runMs = median(runs);
    *writeMs = median(writes);
    return median(ratios);
}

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
            if (const auto bytes = run.counters.find("bytes"); bytes != run.counters.end())
                sizes[name] = bytes->second;
        }
    }
    std::map<std::string, double> ns;
    std::map<std::string, double> sizes; // the counter "bytes", where there is one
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
double RunPeakAboveIdleMB(TYearRange years, const TTableOutput& output = {})
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const TScratchDir scratch;
        EasterTableRun({ 1950, 1950 }, nullptr, output); // loads what a run uses
        const long idle = StatusKiB("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak
        EasterTableRun(years, nullptr, output);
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
    auto ms = [&](const std::string& name) { return at(name) / 1e6; };
    std::printf("\nOn %u hardware threads:\n", std::thread::hardware_concurrency());
    std::printf("Hourly scan of one year: %.0f longitude evaluations' time\n",
        at("BM_PerYear/EquinoxScan") / at("BM_PerYear/SunLongitude"));
    std::printf("The sky's Easter of one year (1583 .. 2583): %.0f us on one core\n",
        at("BM_SkyEaster") / 1e3);
    std::printf("Runs (ms): defaults %.1f; years -30000 .. 10000 %.1f (one thread %.1f, the "
                "equinox for every year %.1f, plain C scan of every year on one thread %.1f); "
                "a million years from 1950 %.1f; years 1000000 .. 1199999 %.1f\n",
        ms("BM_Run/Default_years"), ms("BM_Run/Equinox_years/"),
        ms("BM_Run/Equinox_years_one_thread"), ms("BM_Run/Equinox_years_every_year"),
        ms("BM_PlainCScan/Equinox_years"), ms("BM_Run/Million_years"), ms("BM_Run/Far_years"));
    std::printf("Compare tables / ordinary tables of the same years: defaults %.2f, a million "
                "years from 1950 %.2f (%.1f ms)\n",
        at("BM_Table/Compare_default_years") / at("BM_Run/Default_years"),
        at("BM_Table/Compare_million_years/") / at("BM_Run/Million_years"),
        ms("BM_Table/Compare_million_years/"));
    std::printf("The compare table of 1583 .. 2583, with the sky's Easter: %.1f ms\n",
        ms("BM_Table/Compare_sky_years"));
    const auto perByte = [&](const std::string& name) {
        for (const auto& [key, size] : collector.sizes)
            if (key.rfind(name, 0) == 0 && size > 0)
                return at(name) / size;
        return 0.0;
    };
    std::printf("CSV / text, time per byte, a million years from 1950: ordinary table %.2f, "
                "compare table %.2f\n",
        perByte("BM_Table/Million_years_csv") / perByte("BM_Table/Million_years_text"),
        perByte("BM_Table/Compare_million_years_csv") / perByte("BM_Table/Compare_million_years/"));
    double runMs = 0, writeMs = 0;
    const double ratio = PairedGigabyte(7, &runMs, &writeMs);
    std::printf("Years -2000000000 .. -1967000001 (33,000,000 rows, at least %s), 7 pairs: the "
                "run %.0f ms, writing its bytes durably %.0f ms (medians); run / writing = %.2f "
                "(median of the pairs)\n",
        SizeText(NewTableLayout(TTableKind::Easter)->Size(GigabyteYears).Least, TRounding::Up)
            .c_str(),
        runMs, writeMs, ratio);
    std::printf("Peak memory above idle during a run of the 10,000,000 years 1 .. 10000000: "
                "%.1f MB\n",
        RunPeakAboveIdleMB({ 1, 10000000 }));
    TTableOutput compareCsv;
    compareCsv.Kind = TTableKind::Compare;
    compareCsv.Format = TTableFormat::Csv;
    std::printf("The same as the compare table in CSV, the sky's years among them: %.1f MB\n",
        RunPeakAboveIdleMB({ 1, 10000000 }, compareCsv));
    benchmark::Shutdown();
}
