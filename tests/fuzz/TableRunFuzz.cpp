// Fuzzes the table run over its two texts, split at the first NUL byte, with
// the number of years held to a few hundred: every input must end, and the
// file must hold the header and then rows of consecutive years from the first
// year read, each with a real date.
#include "ScratchDir.h"
#include "SysUtils.h"
#include "TableRun.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::int64_t MaxCount = 300;

constexpr std::array<std::string_view, 12> Months = { "January", "February", "March", "April",
    "May", "June", "July", "August", "September", "October", "November", "December" };
constexpr std::array<int, 12> LongestMonth = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t eol = text.find("\r\n", pos);
        Check(eol != std::string::npos); // every line ends in CR LF
        lines.push_back(text.substr(pos, eol - pos));
        pos = eol + 2;
    }
    return lines;
}

bool Digits(std::string_view s)
{
    return !s.empty()
        && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The year of a row, after checking its layout and that its date is real.
std::int64_t YearOfRow(std::string_view row)
{
    Check(row.substr(0, 6) == "      ");
    row.remove_prefix(6);
    const std::size_t gap = row.find(' ');
    Check(gap != std::string_view::npos);
    const std::string_view year = row.substr(0, gap);
    const std::string_view digits = year.front() == '-' ? year.substr(1) : year;
    Check(Digits(digits) && (digits == "0" || digits.front() != '0') && year != "-0");
    row.remove_prefix(gap);
    Check(row.substr(0, 6) == "      " && row.size() > 9);
    const std::string_view day = row.substr(6, 2);
    Check(row[8] == ' ');
    const std::string_view month = row.substr(9);
    const auto name = std::find(Months.begin(), Months.end(), month);
    Check(name != Months.end());
    const int dayNumber = day[0] == ' ' ? day[1] - '0' : (day[0] - '0') * 10 + (day[1] - '0');
    Check(Digits(day[0] == ' ' ? day.substr(1) : day) && day[0] != '0');
    Check(dayNumber >= 1
        && dayNumber <= LongestMonth[static_cast<std::size_t>(name - Months.begin())]);
    return std::strtoll(std::string(year).c_str(), nullptr, 10);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // In memory where there is a tmpfs: every input's run syncs and renames
    // its file, which on a disk costs most of the time.
    static const TScratchDir scratch(
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string startText(input.substr(0, split));
    std::string countText(split == std::string_view::npos ? "" : input.substr(split + 1));

    // A bounded run: a larger count is replaced by the bound.
    const std::int64_t first = ValInt(Trim(startText));
    std::int64_t count = ValInt(Trim(countText));
    if (count > MaxCount) {
        count = MaxCount;
        countText = std::to_string(MaxCount);
    }
    EasterTableRun(ReadYears(startText, countText));

    const std::vector<std::string> lines = Lines(ReadFile(ResultFileName));
    Check(lines.size() >= 8);
    Check(lines[5] == "      Year        Easter" && lines[6] == "      ==================");
    const std::int64_t last
        = std::min<std::int64_t>(first + std::max<std::int64_t>(count, 0), INT32_MAX);
    Check(static_cast<std::int64_t>(lines.size()) - 7 == last - first + 1);
    for (std::size_t i = 7; i < lines.size(); ++i)
        Check(YearOfRow(lines[i]) == first + static_cast<std::int64_t>(i - 7));
    return 0;
}
