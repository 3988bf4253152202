// Runs that last, whatever the speed of the machine, for the tests of the
// window: a run is as long as its table takes to write.
//   - Far years into a regular file: FarFirstYear and FarYearCount make a
//     table of 200,000,001 rows (about 6.6 GB), far more than a test lets a
//     run write before it stops it, a second or so after it began.
//   - A FIFO that takes the table slowly (TSlowReader): the run lasts as
//     long as its reader wants, and writes nothing to disk; but a FIFO has
//     no earlier table to keep.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>

constexpr const char* FarFirstYear = "-2000000000";
constexpr const char* FarYearCount = "200000000";

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes Name a FIFO, and reads what is written to it at about
// BytesPerSecond for the object's lifetime: a writer that goes faster waits.
class TSlowReader {
public:
    explicit TSlowReader(const std::string& Name, std::size_t BytesPerSecond = 1000000)
    {
        if (::mkfifo(Name.c_str(), 0644) != 0)
            throw std::system_error(errno, std::generic_category(), "mkfifo");
        // Open before any writer, so that the writer finds a reader at once.
        Fd = ::open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0)
            throw std::system_error(errno, std::generic_category(), "open");
        Reader = std::thread([this, BytesPerSecond] {
            constexpr auto Step = std::chrono::milliseconds(10);
            const std::size_t perStep = BytesPerSecond / 100;
            std::string buffer(perStep, '\0');
            while (!Done) {
                [[maybe_unused]] const ssize_t n = ::read(Fd, buffer.data(), buffer.size());
                std::this_thread::sleep_for(Step);
            }
        });
    }
    ~TSlowReader()
    {
        Done = true;
        Reader.join();
        ::close(Fd);
    }
    TSlowReader(const TSlowReader&) = delete;
    TSlowReader& operator=(const TSlowReader&) = delete;

private:
    int Fd = -1;
    std::atomic<bool> Done { false };
    std::thread Reader;
};
#endif
