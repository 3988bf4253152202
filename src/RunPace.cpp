// The pace of a run, its text for a person, and the watcher of a run.
#include "RunPace.h"

#include "SysUtils.h"

#include <algorithm>
#include <cstddef>
#include <utility>

std::string ProgressText(std::int64_t Done, std::int64_t Total, double SecondsLeft)
{
    const std::int64_t percent = Total > 0 ? Done * 100 / Total : 0;
    return FormatThousands(Done) + " of " + FormatThousands(Total) + " years, "
        + std::to_string(percent) + " %, "
        + (SecondsLeft < 0 ? "estimating the time left"
                           : "about " + DurationText(SecondsLeft) + " left");
}

void TRunPace::Note(std::int64_t Done, double Seconds)
{
    if (!Samples.empty() && Seconds - Last > PauseSeconds)
        Paused += Seconds - Last;
    Last = Seconds;
    const double now = Seconds - Paused;
    Samples.push_back({ now, Done });
    // The last PaceSeconds, and the one sample before them.
    std::size_t old = 0;
    while (old + 1 < Samples.size() && Samples[old + 1].Seconds <= now - PaceSeconds)
        ++old;
    Samples.erase(Samples.begin(), Samples.begin() + static_cast<std::ptrdiff_t>(old));
}

double TRunPace::SecondsLeft(std::int64_t Total) const
{
    if (Samples.size() < 2)
        return -1;
    const TSample& first = Samples.front();
    const TSample& last = Samples.back();
    const double span = last.Seconds - first.Seconds;
    if (span < 0.2 || last.Done <= first.Done)
        return -1;
    const double perSecond = static_cast<double>(last.Done - first.Done) / span;
    return static_cast<double>(std::max<std::int64_t>(Total - last.Done, 0)) / perSecond;
}

TRunWatch::TRunWatch(const TRunProgress& AProgress, const TYearRange& AYears,
    std::string AFileName, TClock::time_point AStarted)
    : Progress(AProgress)
    , Years(AYears)
    , FileName(std::move(AFileName))
    , Started(AStarted)
{
}

void TRunWatch::Tick(TClock::time_point Now)
{
    const auto elapsed = Now - Started;
    Done = Progress.YearsDone;
    Pace.Note(Done, std::chrono::duration<double>(elapsed).count());
    DueValue = elapsed >= ShowDelay;
}

int TRunWatch::Percent() const
{
    return static_cast<int>(Done * 100 / Years.Count());
}

std::string TRunWatch::Text() const
{
    if (Progress.WaitingForRoom)
        return "waiting for a stopped run to free the room this table needs";
    if (Progress.WaitingForLock)
        return "all " + FormatThousands(Years.Count())
            + " years computed, waiting for another program's lock on " + Quoted(FileName)
            + " to go";
    return ProgressText(Done, Years.Count(), Pace.SecondsLeft(Years.Count()));
}
