// What both halves of the text file share: the output buffer, and how a
// failure is reported.  Opening, writing out and putting the content in
// place are the platform's.
#include "platform/SysUtils.h"

#include <cstring>
#include <string>

void TTextFile::Fail(const char* operation, const std::string& reason)
{
    Discard();
    throw EInOutError(
        "I/O error " + std::string(operation) + " \"" + DisplayPath + "\": " + reason);
}

TRoom TTextFile::Room() const
{
    return RoomLeft;
}

void TTextFile::SetAbortFlag(const std::atomic<bool>* flag)
{
    AbortFlag = flag;
}

void TTextFile::Flush()
{
    const std::size_t size = Used;
    Used = 0;
    WriteAll(Buffer.get(), size, "writing");
}

void TTextFile::Write(std::string_view text)
{
    if (!IsOpen())
        FailNotOpen("writing");
    if (Used + text.size() > BufferSize) {
        Flush();
        if (text.size() > BufferSize) {
            WriteAll(text.data(), text.size(), "writing");
            return;
        }
    }
    std::memcpy(Buffer.get() + Used, text.data(), text.size());
    Used += text.size();
}

void TTextFile::WriteLn(std::string_view text)
{
    constexpr std::string_view eol = "\r\n";
    if (IsOpen() && Used + text.size() + eol.size() <= BufferSize) {
        std::memcpy(Buffer.get() + Used, text.data(), text.size());
        Used += text.size();
        std::memcpy(Buffer.get() + Used, eol.data(), eol.size());
        Used += eol.size();
        return;
    }
    Write(text);
    Write(eol);
}
