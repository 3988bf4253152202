#include "SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Code points that show nothing at the ends of a text: the C1 controls, the
// spaces (Zs, Zl, Zp) and the format characters (Cf) of Unicode 15, as
// ranges, first to last.
constexpr std::pair<char32_t, char32_t> Invisible[] = {
    { 0x0080, 0x00A0 },
    { 0x00AD, 0x00AD },
    { 0x0600, 0x0605 },
    { 0x061C, 0x061C },
    { 0x06DD, 0x06DD },
    { 0x070F, 0x070F },
    { 0x0890, 0x0891 },
    { 0x08E2, 0x08E2 },
    { 0x1680, 0x1680 },
    { 0x180E, 0x180E },
    { 0x2000, 0x200F },
    { 0x2028, 0x202F },
    { 0x205F, 0x2064 },
    { 0x2066, 0x206F },
    { 0x3000, 0x3000 },
    { 0xFEFF, 0xFEFF },
    { 0xFFF9, 0xFFFB },
    { 0x110BD, 0x110BD },
    { 0x110CD, 0x110CD },
    { 0x13430, 0x1343F },
    { 0x1BCA0, 0x1BCA3 },
    { 0x1D173, 0x1D17A },
    { 0xE0001, 0xE0001 },
    { 0xE0020, 0xE007F },
};

bool IsInvisible(char32_t c)
{
    for (const auto& [first, last] : Invisible)
        if (c >= first && c <= last)
            return true;
    return false;
}

// The code point of a well-formed UTF-8 sequence of n bytes at s, or
// nothing.
std::optional<char32_t> DecodeUtf8(std::string_view s)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t n = s.size();
    if (n == 0 || n > 4)
        return std::nullopt;
    static constexpr unsigned char lead[] = { 0, 0, 0xC0, 0xE0, 0xF0 };
    static constexpr unsigned char leadMask[] = { 0, 0, 0xE0, 0xF0, 0xF8 };
    static constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (n == 1)
        return byte(0) < 0x80 ? std::optional<char32_t>(byte(0)) : std::nullopt;
    if ((byte(0) & leadMask[n]) != lead[n])
        return std::nullopt;
    char32_t c = byte(0) & static_cast<unsigned char>(~leadMask[n]);
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < smallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    return c;
}

// The length of the blank or invisible character that text starts with, or
// at its back ends with; 0 where it has none there.
std::size_t InvisibleAt(std::string_view text, bool back)
{
    if (text.empty())
        return 0;
    // The C0 controls, the blank and DEL.
    if (const auto c = static_cast<unsigned char>(back ? text.back() : text.front());
        c <= ' ' || c == 0x7F)
        return 1;
    for (std::size_t n = 2; n <= 4 && n <= text.size(); ++n)
        if (const auto c = DecodeUtf8(back ? text.substr(text.size() - n) : text.substr(0, n)))
            return IsInvisible(*c) ? n : 0;
    return 0;
}

// The length of the character that text starts with where a message shows
// it as it is: a well-formed UTF-8 sequence that is no control character;
// 0 where its first byte is escaped instead.
std::size_t PlainCharacterAt(std::string_view text)
{
    const auto first = static_cast<unsigned char>(text.front());
    if (first < 0x80)
        return first >= 0x20 && first != 0x7F ? 1 : 0;
    const std::size_t n = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    if (n == 0 || n > text.size())
        return 0;
    const auto c = DecodeUtf8(text.substr(0, n));
    return c && (*c < 0x80 || *c > 0x9F) ? n : 0;
}

} // namespace

std::string Quoted(std::string_view Text, char Quote)
{
    bool plain = true;
    for (std::size_t i = 0; plain && i < Text.size();) {
        const std::size_t n = PlainCharacterAt(Text.substr(i));
        plain = n > 0 && Text[i] != Quote;
        i += n;
    }
    if (plain)
        return Quote + std::string(Text) + Quote;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string quoted = "$'";
    for (std::size_t i = 0; i < Text.size();) {
        const char c = Text[i];
        if (const std::size_t n = PlainCharacterAt(Text.substr(i))) {
            if (c == '\\' || c == '\'')
                quoted += '\\';
            quoted += Text.substr(i, n);
            i += n;
            continue;
        }
        if (c == '\n')
            quoted += "\\n";
        else if (c == '\t')
            quoted += "\\t";
        else if (c == '\r')
            quoted += "\\r";
        else {
            const auto byte = static_cast<unsigned char>(c);
            quoted += "\\x";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 0xF];
        }
        ++i;
    }
    return quoted + '\'';
}

std::string_view Trim(std::string_view text)
{
    while (const std::size_t n = InvisibleAt(text, false))
        text.remove_prefix(n);
    while (const std::size_t n = InvisibleAt(text, true))
        text.remove_suffix(n);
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

bool TryStrToInt(std::string_view text, std::int32_t& Value)
{
    // A reading of its own, not ValInt's: the whole text a sign and digits,
    // with as many leading zeros as it likes; past them, ten digits at the
    // most, so that the sum below stays within 64 bits, and then within 32
    // bits.
    const bool sign = !text.empty() && (text[0] == '+' || text[0] == '-');
    const std::string_view digits = text.substr(sign ? 1 : 0);
    if (digits.empty())
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    const std::string_view significant = digits.substr(std::min(
        digits.find_first_not_of('0'), digits.size()));
    if (significant.size() > 10)
        return false;
    std::int64_t value = 0;
    for (const char c : significant)
        value = value * 10 + (c - '0');
    if (text[0] == '-')
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    Value = static_cast<std::int32_t>(value);
    return true;
}

bool ThreadsCanBeMade(int Count)
{
    // Each waits until all are made, so that they live at once.
    std::mutex lock;
    std::condition_variable allMade;
    bool made = false;
    std::vector<std::thread> threads;
    const auto wait = [&] {
        std::unique_lock hold(lock);
        allMade.wait(hold, [&] { return made; });
    };
    bool ok = true;
    try {
        for (int i = 0; i < Count; ++i)
            threads.emplace_back(wait);
    } catch (const std::system_error&) {
        ok = false;
    }
    {
        const std::lock_guard hold(lock);
        made = true;
    }
    allMade.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    return ok;
}

std::size_t IntToTextBefore(std::int64_t value, char* end)
{
    // Two digits at a time from a table of the pairs 00 .. 99, the lowest
    // first.
    static constexpr char pairs[]
        = "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
          "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
          "888990919293949596979899";
    const bool negative = value < 0;
    // The magnitude as unsigned, which also holds that of the lowest value.
    std::uint64_t magnitude
        = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char* p = end;
    while (magnitude >= 100) {
        const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        *--p = pairs[pair + 1];
        *--p = pairs[pair];
    }
    if (magnitude >= 10) {
        *--p = pairs[magnitude * 2 + 1];
        *--p = pairs[magnitude * 2];
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    if (negative)
        *--p = '-';
    return static_cast<std::size_t>(end - p);
}

std::size_t IntToText(std::int64_t value, char* out)
{
    // The length first, then the text from its end.
    std::uint64_t magnitude
        = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::size_t length = value < 0 ? 2 : 1;
    for (std::uint64_t power = 10; length < IntTextMax && magnitude >= power; power *= 10)
        ++length;
    return IntToTextBefore(value, out + length);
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

std::string SizeText(std::uint64_t bytes, TRounding rounding)
{
    static constexpr const char* units[] = { "B", "kB", "MB", "GB" };
    if (bytes < 1000)
        return std::to_string(bytes) + " B";
    std::size_t unit = 1;
    double scale = 1000;
    while (unit < 3 && static_cast<double>(bytes) >= 1000 * scale) {
        ++unit;
        scale *= 1000;
    }
    for (;;) {
        const double value = static_cast<double>(bytes) / scale;
        const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
        const double step = std::pow(10.0, -decimals);
        // The quotient is a few units off in its last place at the most: a
        // value within a millionth of a step of a multiple counts as that
        // multiple, so that 3100 bytes is 3.10 kB either way.
        const double steps = value / step;
        const double whole
            = rounding == TRounding::Up ? std::ceil(steps - 1e-6) : std::floor(steps + 1e-6);
        const double shown = whole * step;
        if (shown >= 1000 && unit < 3) {
            ++unit; // 999.5 kB rounded up is 1.00 MB
            scale *= 1000;
            continue;
        }
        return FormatFixed(shown, decimals) + " " + units[unit];
    }
}

std::string StatusLineBytes(
    std::string_view line, std::size_t earlierLength, bool eraseEscape, std::size_t width)
{
    if (width > 0 && line.size() >= width)
        line = line.substr(0, width - 1);
    std::string bytes = "\r";
    bytes += line;
    if (eraseEscape)
        bytes += "\033[K";
    else if (earlierLength > line.size())
        bytes.append(earlierLength - line.size(), ' ');
    if (line.empty() && !eraseEscape)
        bytes += '\r';
    return bytes;
}
