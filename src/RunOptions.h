// How the Easter computation and the table run find the equinox, and on how
// many threads the run computes: switches for the tests and the benchmark,
// which compare the program's way with the plain hourly scan on one thread.
// The program itself always runs the defaults.
#pragma once

#include "Lumak3Unit1.h"

#include <atomic>
#include <cstdint>
#include <cstdint>
#include <string_view>

// The fast search wherever it applies (the program's way), or the plain
// hourly scan everywhere.
enum class TEquinoxMethod { Fast, Plain };

// Years in one chunk of a run: each chunk starts its equinox guesses afresh.
inline constexpr std::int32_t ChunkYears = 4096;

struct TRunOptions {
    TEquinoxMethod Method = TEquinoxMethod::Fast;
    unsigned Threads = 0; // threads computing the years; 0 for every hardware thread
};

TEasterDay EasterDayOfYear(const int& Year, TEquinoxMethod Method);
void EasterTableRun(std::string_view StartYearText, std::string_view YearCountText,
    const TRunOptions& Options, TRunProgress* Progress = nullptr);

#ifdef LUMAK3_COUNT_EVALUATIONS
// Evaluations of SunLongitude, and full predictions of the fast search's
// first index, so far: in the build of the core that counts them for the
// benchmark.
extern std::atomic<std::uint64_t> SunLongitudeEvaluations;
extern std::atomic<std::uint64_t> WrapPredictions;
#endif
