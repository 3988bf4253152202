/* Long runs for the tests of the built program: preloaded into it
   (LD_PRELOAD=.../libslow_writes.so), it makes every write to a regular file
   wait SLOW_WRITES_MS milliseconds first (100 unless set), so that a table
   of some megabytes takes seconds to write, however fast the computer; with
   SLOW_WRITES_TERMINALS=1 writes to a terminal wait too.  Writes to anything
   else (a pipe, the display's socket) go at once.  The first write it holds
   up makes the file SLOW_WRITES_STARTED names, where it names one: a test
   waits for that, not for a clock, before it stops the run.  The first
   fsync of a regular file makes the file SLOW_WRITES_SYNCING names, where
   it names one, as it begins: the run's final sync; every fsync of a
   regular file waits SLOW_WRITES_SYNC_MS milliseconds first (none unless
   set), as a slow disk's would.  Writes at an offset (pwrite) are a save
   in place's, once the table is complete: it copies the earlier content
   aside, to a file without a name, then the new one over it.  The first
   makes the file SLOW_WRITES_IN_PLACE names, and the first into a file
   with a name, once written, the file SLOW_WRITES_OVERWRITING names, where
   they name one.  Where SLOW_WRITES_FREE_UNTIL names a file, the process
   that frees a stopped run's file (the one with its standard error closed)
   holds the file, unlinked, until that one is gone, as a file system that
   takes seconds to free it would.  Linux only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

/* Makes the file a variable names, where it names one, the first time. */
static void Mark(const char* variable, int* done)
{
    const char* marker = getenv(variable);
    if (*done || !marker || !*marker)
        return;
    *done = 1;
    const int made = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0)
        close(made);
}

static void Sleep(long ms)
{
    struct timespec delay = { ms / 1000, (ms % 1000) * 1000000 };
    while (nanosleep(&delay, &delay) != 0)
        ;
}

static void WaitBeforeWriting(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    const char* terminals = getenv("SLOW_WRITES_TERMINALS");
    const int terminal = terminals && terminals[0] == '1' && isatty(fd);
    if (!S_ISREG(st.st_mode) && !terminal)
        return;
    static int started = 0;
    Mark("SLOW_WRITES_STARTED", &started);
    const char* text = getenv("SLOW_WRITES_MS");
    const long ms = text && *text ? atol(text) : 100;
    Sleep(ms);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static ssize_t (*next)(int, const void*, size_t);
    if (!next)
        next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    WaitBeforeWriting(fd);
    return next(fd, data, size);
}

static void MarkInPlace(void)
{
    static int inPlace = 0;
    Mark("SLOW_WRITES_IN_PLACE", &inPlace);
}

/* After a write at an offset into fd, whose errno it keeps. */
static void MarkOverwriting(int fd)
{
    static int overwriting = 0;
    const int error = errno;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_nlink > 0)
        Mark("SLOW_WRITES_OVERWRITING", &overwriting);
    errno = error;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static ssize_t (*next)(int, const void*, size_t, off_t);
    if (!next)
        next = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    MarkInPlace();
    WaitBeforeWriting(fd);
    const ssize_t written = next(fd, data, size, offset);
    MarkOverwriting(fd);
    return written;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    static ssize_t (*next)(int, const void*, size_t, off_t);
    if (!next)
        next = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
    MarkInPlace();
    WaitBeforeWriting(fd);
    const ssize_t written = next(fd, data, size, offset);
    MarkOverwriting(fd);
    return written;
}

int fsync(int fd)
{
    static int (*next)(int);
    if (!next)
        next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    struct stat st;
    static int syncing = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        Mark("SLOW_WRITES_SYNCING", &syncing);
        const char* text = getenv("SLOW_WRITES_SYNC_MS");
        if (text && *text)
            Sleep(atol(text));
    }
    return next(fd);
}

int close(int fd)
{
    static int (*next)(int);
    if (!next)
        next = (int (*)(int))dlsym(RTLD_NEXT, "close");
    const char* until = getenv("SLOW_WRITES_FREE_UNTIL");
    struct stat st;
    if (until && *until && fcntl(2, F_GETFD) < 0 && errno == EBADF && fstat(fd, &st) == 0
        && S_ISREG(st.st_mode) && st.st_nlink == 0) {
        /* A minute at the most. */
        for (int i = 0; i < 6000 && access(until, F_OK) == 0; ++i)
            Sleep(10);
    }
    return next(fd);
}
