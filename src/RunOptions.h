// How the Easter computation and the table run find the equinox: switches
// for the tests and the benchmark, which compare the program's way with the
// plain hourly scan.  The program itself always runs the defaults.
#pragma once

#include "Lumak3Unit1.h"

#include <string_view>

// The fast search wherever it applies (the program's way), or the plain
// hourly scan everywhere.
enum class TEquinoxMethod { Fast, Plain };

struct TRunOptions {
    TEquinoxMethod Method = TEquinoxMethod::Fast;
};

TEasterDay EasterDayOfYear(const int& Year, TEquinoxMethod Method);
void EasterTableRun(
    std::string_view StartYearText, std::string_view YearCountText, const TRunOptions& Options);
