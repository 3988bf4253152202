// Long runs for the tests.  A run of the program's own method costs little
// more than its writing wherever no row depends on the equinox, as in all
// years far from 1900; with the plain hourly scan for every year, a run of
// the years from 1000000000 on takes microseconds a year a thread, so a
// million of them last seconds and write only some 33 MB.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Runs started in this process, or in the programs it starts, scan every
// year while the object lives: LUMAK3_EQUINOX=scan, as it was before after.
class TScanEveryYear {
public:
    TScanEveryYear()
    {
        if (const char* value = std::getenv(Name))
            Previous = value;
        Set("scan");
    }
    ~TScanEveryYear()
    {
        Set(Previous ? Previous->c_str() : nullptr);
    }
    TScanEveryYear(const TScanEveryYear&) = delete;
    TScanEveryYear& operator=(const TScanEveryYear&) = delete;

    // Sets LUMAK3_EQUINOX to value, or removes it for nullptr.
    static void Set(const char* value)
    {
#ifdef _WIN32
        // An empty value removes a variable on Windows: unset stays unset.
        _putenv_s(Name, value ? value : "");
#else
        if (value)
            setenv(Name, value, 1);
        else
            unsetenv(Name);
#endif
    }

private:
    static constexpr const char* Name = "LUMAK3_EQUINOX";
    std::optional<std::string> Previous;
};
