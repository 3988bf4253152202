// Run-time services the program expects of its platform: the errors that
// its operations raise, the stop of a run, trimming, conversions between
// text and integers, outside text quoted for messages, and the thread
// check.
// Plain C++; the text file is in TextFile.h.  Nothing here knows about
// windows or about Easter.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// An input/output failure, raised at the operation that failed.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The silent error: it ends what raised it, and the default error report
// shows nothing for it.  Raised when the user stops a run.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "Operation aborted";
    }
};

// A stop of some work, asked for from any thread or a signal handler, and
// the work's point of no return, which the two race for: whichever comes
// first wins.  Before the point, a stop is honoured (the work ends with
// EAbort and undoes what it did); from it on, the work goes on to its end
// and a stop comes too late.
class TStopSwitch {
public:
    // Asks the work to stop: true where it will, false where it has passed
    // its point of no return.  Safe in a signal handler.
    bool Request() noexcept
    {
        int state = Running;
        return State.compare_exchange_strong(state, Stopping) || state == Stopping;
    }
    bool Requested() const noexcept
    {
        return State.load() == Stopping;
    }
    // The work's point of no return: true where it goes on, false where a
    // stop came first.
    bool PassPointOfNoReturn() noexcept
    {
        int state = Running;
        return State.compare_exchange_strong(state, PastNoReturn) || state == PastNoReturn;
    }

private:
    enum { Running, Stopping, PastNoReturn };
    std::atomic<int> State { Running };
    static_assert(std::atomic<int>::is_always_lock_free);
};

// The text, in UTF-8, without leading and trailing blanks, control
// characters and characters that show nothing: every byte up to and
// including the space character, DEL, the C1 controls, every Unicode space
// (general categories Zs, Zl and Zp) and the format characters (Cf: marks
// such as U+200F, zero-width spaces, the byte-order mark).  Bytes that are
// not UTF-8 stay.
std::string_view Trim(std::string_view text);

// Lenient conversion of text to a 32-bit signed integer: an optional sign and
// decimal digits, read up to the first other character.  Text that does not
// begin like a number, and a number that does not fit in 32 bits, give 0.
// Nothing is reported.
std::int32_t ValInt(std::string_view text);

// A size that sets no limit.
inline constexpr std::uint64_t Unlimited = UINT64_MAX;

// Room for the decimal text of any 64-bit integer.
inline constexpr std::size_t IntTextMax = 20;

// Writes the decimal text of value (leading minus sign when negative, no
// blanks or leading zeros) at out, which has room for IntTextMax characters;
// returns the number of characters written.
std::size_t IntToText(std::int64_t value, char* out);

// Writes the same text so that it ends just before end, which has room
// before it for IntTextMax characters; returns the number written.
std::size_t IntToTextBefore(std::int64_t value, char* end);

// The decimal text of value with a comma between groups of three digits
// ("1,234,567").
std::string FormatThousands(std::int64_t value);

// The decimal text of value with the given number of decimals after a
// point, whatever the locale ("63.3").
std::string FormatFixed(double value, int decimals);

// About how long a time in seconds is, for a person: "1 h 5 min",
// "3 min 20 s" or "42 s", rounded up.
std::string DurationText(double seconds);

// Strict conversion of text to a 32-bit signed integer, for text a script
// writes: an optional sign and decimal digits (as many leading zeros as
// any), within 32 bits, and nothing else.  False, with Value untouched, for
// any other text.
bool TryStrToInt(std::string_view text, std::int32_t& Value);

// Outside text (a file name, an argument) as a message names it, so that a
// terminal or a box shows the text and obeys nothing in it: between two
// Quote marks as it is ("LUMAK3.REZ", 'Jahrbücher'), unless it holds a
// control character (C0, DEL, the C1 controls U+0080 to U+009F), a byte
// that is not UTF-8 or the Quote mark itself; then as GNU's tools quote
// such a name, in $'...': \n, \t and \r for a newline, a tab and a carriage
// return, \xHH for each other byte of a control character and each byte
// that is not UTF-8, and \\ and \' for a backslash and a single quote
// ($'a\nb.rez', $'\x1B[31m', $'caf\xE9').
std::string Quoted(std::string_view Text, char Quote = '"');

// Whether the process can make Count threads at once, now: a user may be
// held to a few (ulimit -u), or have too little memory for their stacks.
// The threads made to see are joined before it returns.
bool ThreadsCanBeMade(int Count);

// Which way a size is rounded to the digits shown.
enum class TRounding { Down, Up };

// A size in bytes for a person: in B, kB, MB or GB (powers of 1000),
// whichever keeps the number from 1 to 999, with three significant digits
// ("950 B", "3.10 kB", "120 kB", "1.50 GB"), rounded as asked.
std::string SizeText(std::uint64_t bytes, TRounding rounding);

// The bytes that put Line, plain ASCII, over an earlier line of
// EarlierLength characters on a terminal Width columns wide (0 where that
// is not known), from the line's start: Line cut to one column less than
// the width, so that it never wraps, then the escape that erases the rest
// of the line after it, or, without the escape, blanks over what the
// earlier line held beyond it.  An empty Line clears the earlier one and
// leaves the cursor at the line's start.  What is shown of Line is
// StatusLineShown's.
std::string StatusLineBytes(
    std::string_view line, std::size_t earlierLength, bool eraseEscape, std::size_t width = 0);
inline std::size_t StatusLineShown(std::string_view line, std::size_t width)
{
    return width > 0 && line.size() >= width ? width - 1 : line.size();
}
