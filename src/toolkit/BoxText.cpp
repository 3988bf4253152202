// A box's text shaped for the screen, for every back end: its last line
// end dropped (BoxText), a long run of characters without a blank cut to
// its start and its end (ShownOnScreen), or given places where a line may
// break (WithBreaks).
#include "FormsNative.h"
#include "FormsShared.h"

#include <cstddef>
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

} // namespace

std::string BoxText(std::string_view Text)
{
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
        Text.remove_suffix(1);
    return std::string(Text);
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
