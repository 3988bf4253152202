// Run-time services the program expects of its platform: checked text-file
// output, trimming, and conversions between text and integers.  Plain C++;
// the text file's POSIX half is in posix/TextFile.cpp.  Nothing here knows
// about windows or about Easter.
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
    std::uint64_t FreeSpace; // the largest content the file systems involved can take
    std::uint64_t SizeLimit; // the process's file-size limit
};

// A text file written line by line with CR LF line ends.  Its content is
// saved wherever a plain write of the file would succeed; the file's name
// never holds less than the earlier complete content or the new complete one
// (the one exception is in note 3); the file keeps what its user set on it;
// nothing is left behind.
//
// Notes:
//   1. The name is opened through the kernel, so its rules on symbolic links
//      apply as to any program writing the file: loops, overlong names and
//      fs.protected_symlinks fail as they do for `echo > name`.  A link
//      that names nothing yet creates its target.
//   2. Rewrite chooses, before anything is written, between two ways for a
//      regular file (see ChooseWay in the POSIX half for the rules):
//      - by rename: the text goes to an unnamed new file in the file's own
//        directory, given the earlier file's mode, owner, group, ACL and
//        extended attributes, which Close flushes to disk and renames over
//        the file (its name exists only for that rename).  Until then, and
//        after any failure, the earlier file stays as it was.
//      - in place: where a rename would lose something (other hard links, an
//        owner or metadata that cannot be copied, a mount point, a directory
//        that takes no new file from this user).  The text goes to an
//        unnamed temporary file first (on the file's file system, in the
//        temporary directory, or in memory where this user reaches neither);
//        Close copies it over the file (write, truncate, fsync), keeping its
//        inode and all it carries.
//   3. In place, an I/O error during that final copy puts the earlier
//      content back from a copy kept until then; if even that fails, the
//      error says so and the file is left incomplete.
//   4. Something other than a regular file (a FIFO, a device) is written
//      directly.  Opening never waits: a FIFO without a reader fails at once.
//   5. Output is buffered.  Every operation checks for failure and raises
//      EInOutError naming the operation, the file's absolute path and the
//      system's reason in English; a failure that only shows when the buffer
//      is flushed is raised by the write or the Close that flushes it.
//      SIGPIPE and SIGXFSZ are ignored once a file is written, so that a
//      reader that goes away or the file-size limit is reported as an error;
//      standard output leaves SIGPIPE as it is.
//   6. A stray file cannot outlive the process: the new file has no name
//      until the rename; where the file system cannot make unnamed files, a
//      short hidden name is used and removed on failure, by the destructor,
//      by exit and by a terminating signal that the process does not ignore.
//   7. On Windows (windows/TextFile.cpp) the same holds with Windows' means:
//      the new file is marked for deletion until Close puts it in place
//      with ReplaceFileW, which keeps the earlier file's attributes, ACL and
//      streams; in place for other hard links or a directory that takes no
//      new file; a read-only file is refused, and a file that another
//      program holds open is reported as such.  Paths are UTF-8.
// Names the process's standard output as the text file's place.
struct TStandardOutput {
};

class TTextFile {
public:
    explicit TTextFile(std::string fileName); // names the file; opens nothing
    // Standard output, written directly as it is ("standard output" in messages).
    explicit TTextFile(TStandardOutput);
    ~TTextFile(); // discards a file not closed: the earlier one stays
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // The file's name as messages give it: absolute.
    const std::string& Path() const
    {
        return DisplayPath;
    }

    // A write that has to wait (a FIFO that its reader empties slowly) gives
    // up, raising EAbort, once *flag is set.
    void SetAbortFlag(const std::atomic<bool>* flag);

    // Opens the file and chooses the way its new content is saved; the
    // earlier content is untouched until Close.
    void Rewrite();
    // What the file systems and the file-size limit leave for the new
    // content, once Rewrite has chosen the way; unlimited for a FIFO or a
    // device.
    TRoom Room() const;
    // Writes the text as it is (whole lines, with their CR LF).
    void Write(std::string_view text);
    // Writes the text followed by CR LF.
    void WriteLn(std::string_view text);
    // Flushes what is buffered and puts the new content in place of the
    // earlier one: the point of no return.
    void Close();

private:
    enum class TWay { Closed, Rename, InPlace, Direct };

    // Large enough that a long table costs few system calls.
    static constexpr std::size_t BufferSize = 64 * 1024;

    [[noreturn]] void Fail(const char* operation, int errorCode);
    // The platform's: whether a file is open, and the failure when none is.
    bool IsOpen() const;
    [[noreturn]] void FailNotOpen(const char* operation);
    [[noreturn]] void Fail(const char* operation, const std::string& reason);
    void OpenNew();
    void OpenExisting(int fd);
    void OpenStagingInPlace();
    void CommitByRename();
    void CommitInPlace();
    void Flush();
    void WriteAll(const char* data, std::size_t size, const char* operation);
    void StartWriteback();
    void Discard() noexcept;

    std::string FileName; // as given; empty for standard output
    std::string DisplayPath; // absolute, for messages
    TWay Way = TWay::Closed;
    int Fd = -1; // where the text goes: the new file, or the FIFO or device
    bool FdNamed = false; // Fd is the named new file Directory/NewName
    int Directory = -1; // by rename: the file's directory
    std::string TargetName; // by rename: the file's name in Directory
    std::string NewName; // the new file's name in Directory, while it has one
    int Target = -1; // in place: the file, or -1 for a link's target made at Close
    int StagingDirectory = -1; // in place: where the new file and the copy are (or a file in memory)
    TRoom RoomLeft {};
    std::int64_t Written = 0; // bytes of the new file written so far
    std::int64_t WrittenBack = 0; // of them, sent on to the disk
    const std::atomic<bool>* AbortFlag = nullptr;
    std::unique_ptr<char[]> Buffer;
    std::size_t Used = 0;
#ifdef _WIN32
    void OpenExisting(void* file);
    void* Handle = nullptr; // HANDLE where the text goes
    bool OwnsHandle = false; // not standard output's handle
    void* TargetHandle = nullptr; // in place: the file
    std::wstring TargetPath; // the file, as the system found it
    std::wstring NewPath; // by rename: the new file beside it
#endif
};

// The text, in UTF-8, without leading and trailing blanks, control
// characters and characters that show nothing: every byte up to and
// including the space character, the C1 controls, every Unicode space
// (general categories Zs, Zl and Zp) and the format characters (Cf: marks
// such as U+200F, zero-width spaces, the byte-order mark).  Bytes that are
// not UTF-8 stay.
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

// The decimal text of value with the given number of decimals after a
// point, whatever the locale ("63.3").
std::string FormatFixed(double value, int decimals);

// About how long a time in seconds is, for a person: "1 h 5 min",
// "3 min 20 s" or "42 s", rounded up.
std::string DurationText(double seconds);

// The system's text for an error number, in English whatever the locale.
std::string SysErrorMessage(int errorCode);

// Strict conversion of text to a 32-bit signed integer, for text a script
// writes: an optional sign and decimal digits, within 32 bits, and nothing
// else.  False, with Value untouched, for any other text.
bool TryStrToInt(std::string_view text, std::int32_t& Value);

// Which way a size is rounded to the digits shown.
enum class TRounding { Down, Up };

// A size in bytes for a person: in B, kB, MB or GB (powers of 1000),
// whichever keeps the number from 1 to 999, with three significant digits
// ("950 B", "3.10 kB", "120 kB", "1.50 GB"), rounded as asked.
std::string SizeText(std::uint64_t bytes, TRounding rounding);
