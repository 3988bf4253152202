// Run-time services the program expects of its platform: checked text-file
// output, trimming, and conversions between text and 32-bit integers.
// Plain C++ and POSIX; nothing here knows about windows or about Easter.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// What may still be written where a file goes, in bytes.
struct TRoom {
    std::uint64_t FreeSpace; // free to an ordinary user on the file system
    std::uint64_t SizeLimit; // the process's file-size limit
};

// A text file written line by line with CR LF line ends, that replaces the
// file of its name whole or not at all.
//
// Notes:
//   1. Where the name holds a regular file, or nothing yet, the text goes to
//      a new temporary file in the same directory, which Close flushes to
//      disk and renames over the name.  Until then, and after any failure,
//      the earlier file stays as it was; the temporary file is removed on
//      failure, by the destructor of an unfinished file, and when a SIGTERM,
//      SIGINT or SIGHUP ends the process (one such file at a time).
//   2. A symbolic link is followed: the file it names is replaced, in its own
//      directory, and the link stays.  The new file takes the earlier one's
//      permission bits.  An earlier file the user may not write is refused.
//   3. Where the name holds something else (a FIFO, a device), it is written
//      in place.  Opening never waits: a FIFO without a reader fails at once.
//   4. Output is buffered.  Every operation checks for failure and raises
//      EInOutError naming the file, the operation and the system's reason; a
//      failure that only shows when the buffer is flushed is raised by the
//      write or the Close that flushes it, never dropped.
class TTextFile {
public:
    explicit TTextFile(std::string fileName); // names the file; opens nothing
    ~TTextFile(); // discards a file not closed: the earlier one stays
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // What the file system and the file-size limit leave for the file, where
    // it is replaced; unlimited where it would be written in place.
    TRoom Room() const;
    // A write that has to wait (a FIFO that its reader empties slowly) gives
    // up, raising EAbort, once *flag is set.
    void SetAbortFlag(const std::atomic<bool>* flag);

    // Starts the file's new content.
    void Rewrite();
    // Writes the text as it is (whole lines, with their CR LF).
    void Write(std::string_view text);
    // Writes the text followed by CR LF.
    void WriteLn(std::string_view text);
    // Flushes what is buffered, to disk for a replacement, closes the file
    // and puts it in place of the earlier one.
    void Close();

private:
    [[noreturn]] void Fail(const char* operation, int errorCode);
    void Flush();
    void WriteAll(const char* data, std::size_t size, const char* operation);
    void StartWriteback();
    void Discard() noexcept;

    std::string FileName; // as given, for messages
    std::string Target; // the file replaced or written, links followed
    std::string Temporary; // the new file, while it replaces Target; else empty
    int Fd = -1;
    std::int64_t Written = 0; // bytes of the replacement written so far
    std::int64_t WrittenBack = 0; // of them, sent on to the disk
    const std::atomic<bool>* AbortFlag = nullptr;
    std::unique_ptr<char[]> Buffer;
    std::size_t Used = 0;
};

// The text without leading and trailing blanks and control characters
// (every byte up to and including the space character).
std::string_view Trim(std::string_view text);

// Lenient conversion of text to a 32-bit signed integer: an optional sign and
// decimal digits, read up to the first other character.  Text that does not
// begin like a number, and a number that does not fit in 32 bits, give 0.
// Nothing is reported.
std::int32_t ValInt(std::string_view text);

// Room for the decimal text of any 64-bit integer.
inline constexpr std::size_t IntTextMax = 20;

// Writes the decimal text of value (leading minus sign when negative, no
// blanks or leading zeros) at out, which has room for IntTextMax characters;
// returns the number of characters written.
std::size_t IntToText(std::int64_t value, char* out);

// The decimal text of value with a comma between groups of three digits
// ("1,234,567").
std::string FormatThousands(std::int64_t value);
