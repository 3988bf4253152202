#include "platform/SysUtils.h"

#include <charconv>
#include <cmath>

std::string_view Trim(std::string_view text)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::int32_t ValInt(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    // Accumulate the magnitude, one past INT32_MAX being allowed for the
    // minimum; anything larger is out of range.
    constexpr std::int64_t limit = std::int64_t { INT32_MAX } + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit)
            return 0;
    }
    if (i == firstDigit)
        return 0;
    if (!negative && magnitude == limit)
        return 0;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::size_t IntToText(std::int64_t value, char* out)
{
    return static_cast<std::size_t>(std::to_chars(out, out + IntTextMax, value).ptr - out);
}

std::string FormatThousands(std::int64_t value)
{
    char digits[IntTextMax];
    const std::string_view plain(digits, IntToText(value, digits));
    const std::size_t first = plain.front() == '-' ? 1 : 0;
    std::string text;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (i > first && (plain.size() - i) % 3 == 0)
            text += ',';
        text += plain[i];
    }
    return text;
}

std::string FormatFixed(double value, int decimals)
{
    char text[64];
    const auto result
        = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return { text, result.ptr };
}

// About how long, in hours and minutes, minutes and seconds, or seconds.
std::string DurationText(double seconds)
{
    const auto s = static_cast<long long>(std::ceil(seconds));
    if (s < 60)
        return std::to_string(s) + " s";
    if (s < 3600)
        return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}
