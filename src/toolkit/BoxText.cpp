// A box's text shaped for the screen, for every back end: its last line
// end dropped (BoxText), a long run of characters without a blank cut to
// its start and its end (ShownOnScreen), given places where a line may
// break (WithBreaks), or broken into the lines that fit a width
// (LinesToFit).
#include "FormsNative.h"
#include "FormsShared.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The longest run of characters without a blank that a box shows whole: some
// eight lines of a box, far less than any screen holds.
constexpr std::size_t LongestRunShown = 240;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether a byte starts a character, not continues one: characters are
// counted, not bytes, and a UTF-8 sequence is never split.
bool StartsCharacter(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The text, its runs of blanks and the runs of no more than Longest
// characters without one as they are; a longer run of characters without a
// blank as Shape appends it to the text, given the run and where each of
// its characters starts in it.
template <class TShape>
std::string ShapeLongRuns(std::string_view Text, std::size_t Longest, const TShape& Shape)
{
    std::string shaped;
    for (std::size_t at = 0; at < Text.size();) {
        std::size_t end = at;
        while (end < Text.size() && IsBlank(Text[end]) == IsBlank(Text[at]))
            ++end;
        const std::string_view run = Text.substr(at, end - at);
        std::vector<std::size_t> characters;
        if (!IsBlank(run.front()))
            for (std::size_t i = 0; i < run.size(); ++i)
                if (StartsCharacter(run[i]))
                    characters.push_back(i);
        if (characters.size() <= Longest)
            shaped += run;
        else
            Shape(shaped, run, characters);
        at = end;
    }
    return shaped;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Where a line that starts at the start of Text, of which the first Fits
// bytes fit (Fits > 0), breaks: at its last chance within what fits, after
// a blank (one just past what fits too, as a blank at the end of a line
// shows nothing) or after a path separator; else after Fits.  The blanks
// at a break end the line, and the next starts with what follows them.
std::size_t BreakAt(std::string_view Text, std::size_t Fits)
{
    for (std::size_t at = std::min(Fits + 1, Text.size()); at > 1; --at) {
        const char c = Text[at - 1];
        if (IsBlank(c) || (at <= Fits && IsSeparator(c))) {
            while (at < Text.size() && IsBlank(Text[at]))
                ++at;
            return at;
        }
    }
    return Fits;
}

} // namespace

std::string BoxText(std::string_view Text)
{
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
        Text.remove_suffix(1);
    return std::string(Text);
}

std::vector<std::string> LinesToFit(const std::string& Text, int Width,
    const std::function<int(std::string_view Line)>& WidthOf)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= Text.size();) {
        std::size_t end = Text.find('\n', start);
        if (end == std::string::npos)
            end = Text.size();
        std::string_view rest = std::string_view(Text).substr(start, end - start);
        if (!rest.empty() && rest.back() == '\r')
            rest.remove_suffix(1);
        // What shows of a line: its blanks at the end show nothing.
        const auto shownWidth = [&](std::string_view line) {
            while (!line.empty() && IsBlank(line.back()))
                line.remove_suffix(1);
            return WidthOf(line);
        };
        while (shownWidth(rest) > Width) {
            // The most whole characters that fit, one at the least.
            std::vector<std::size_t> ends;
            for (std::size_t i = 1; i <= rest.size(); ++i)
                if (i == rest.size() || StartsCharacter(rest[i]))
                    ends.push_back(i);
            std::size_t low = 0, high = ends.size() - 1;
            while (low < high) {
                const std::size_t middle = (low + high + 1) / 2;
                if (shownWidth(rest.substr(0, ends[middle])) <= Width)
                    low = middle;
                else
                    high = middle - 1;
            }
            std::size_t at = BreakAt(rest, ends[low]);
            while (at < rest.size() && !StartsCharacter(rest[at]))
                ++at;
            lines.emplace_back(rest.substr(0, at));
            rest.remove_prefix(at);
        }
        lines.emplace_back(rest);
        start = end + 1;
    }
    return lines;
}

std::string ShownOnScreen(const std::string& Text)
{
    return ShapeLongRuns(Text, LongestRunShown,
        [](std::string& shown, std::string_view run, const std::vector<std::size_t>& characters) {
            const std::size_t kept = LongestRunShown / 2;
            shown += run.substr(0, characters[kept]);
            shown += "\u2026";
            shown += run.substr(characters[characters.size() - (LongestRunShown - kept - 1)]);
        });
}

std::string WithBreaks(const std::string& Text, const std::string& Break)
{
    return ShapeLongRuns(Text, LongestUnbroken,
        [&Break](std::string& broken, std::string_view run, const std::vector<std::size_t>&) {
            int sinceBreak = 0;
            for (std::size_t i = 0; i < run.size(); ++i) {
                if (StartsCharacter(run[i]) && sinceBreak == LongestUnbroken) {
                    broken += Break;
                    sinceBreak = 0;
                }
                broken += run[i];
                sinceBreak += StartsCharacter(run[i]);
                const bool separator = run[i] == '/' || run[i] == '\\';
                if (separator && i + 1 < run.size()) {
                    broken += Break;
                    sinceBreak = 0;
                }
            }
        });
}
