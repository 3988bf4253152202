#include "platform/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Large enough that a long table costs few system calls.
constexpr std::size_t BufferSize = 64 * 1024;

// Writes all of data, retrying short writes and interruptions; returns 0 or
// the errno of the failure.
int WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

TTextFile::TTextFile(std::string fileName)
    : FileName(std::move(fileName))
{
}

TTextFile::~TTextFile()
{
    if (Fd >= 0)
        ::close(Fd);
}

void TTextFile::Fail(const char* operation, int errorCode) const
{
    throw EInOutError("I/O error " + std::string(operation) + " \"" + FileName
        + "\": " + std::strerror(errorCode));
}

void TTextFile::Rewrite()
{
    if (Fd >= 0)
        Close();
    const int fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        Fail("creating", errno);
    Fd = fd;
    if (!Buffer)
        Buffer = std::make_unique<char[]>(BufferSize);
    Used = 0;
}

void TTextFile::Flush()
{
    const std::size_t size = Used;
    Used = 0;
    if (const int err = WriteAll(Fd, Buffer.get(), size))
        Fail("writing", err);
}

void TTextFile::WriteLn(std::string_view text)
{
    if (Fd < 0)
        Fail("writing", EBADF);
    constexpr std::string_view eol = "\r\n";
    if (Used + text.size() + eol.size() > BufferSize) {
        Flush();
        if (text.size() + eol.size() > BufferSize) {
            if (const int err = WriteAll(Fd, text.data(), text.size()))
                Fail("writing", err);
            text = {};
        }
    }
    std::memcpy(Buffer.get() + Used, text.data(), text.size());
    Used += text.size();
    std::memcpy(Buffer.get() + Used, eol.data(), eol.size());
    Used += eol.size();
}

void TTextFile::Close()
{
    if (Fd < 0)
        Fail("closing", EBADF);
    const int fd = Fd;
    const int writeError = WriteAll(fd, Buffer.get(), Used);
    Used = 0;
    Fd = -1;
    // The descriptor is released whatever happens; a deferred write error
    // (NFS, quotas) may only show here.
    const int closeError = ::close(fd) != 0 && errno != EINTR ? errno : 0;
    if (writeError != 0)
        Fail("writing", writeError);
    if (closeError != 0)
        Fail("closing", closeError);
}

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
