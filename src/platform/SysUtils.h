// Run-time services the program expects of its platform: checked text-file
// output, trimming, and conversions between text and 32-bit integers.
// Plain C++ and POSIX; nothing here knows about windows or about Easter.
#pragma once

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

// A text file written line by line with CR LF line ends.
//
// Output is buffered; every operation checks for failure and raises
// EInOutError naming the file, the operation and the system's reason.  A
// failure that only shows when the buffer is flushed is raised by the
// WriteLn or the Close that flushes it, never dropped.
class TTextFile {
public:
    explicit TTextFile(std::string fileName); // names the file; opens nothing
    ~TTextFile(); // closes without raising if still open
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // Creates the file, or empties an existing one, for writing.
    void Rewrite();
    // Writes the text followed by CR LF.
    void WriteLn(std::string_view text);
    // Flushes what is buffered and closes the file.
    void Close();

private:
    [[noreturn]] void Fail(const char* operation, int errorCode) const;
    void Flush();

    std::string FileName;
    int Fd = -1;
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
