// The process on Windows: console events as stop requests, the end as
// Ctrl+C ends a console program, terminals and consoles, and the command
// line in UTF-16.  A new file needs no handler here: it is marked for
// deletion until it is put in place.
#include "Process.h"

#include "Files.h"
#include "StopTarget.h"
#include "SysUtils.h"
#include "Unicode.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <io.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// The signal that a console event stands for, once one asked to stop, and
// the run's stop.
std::atomic<int> StopSignal { 0 };
TStopTarget StopTarget;

// Set once the run has ended, however it ended; reset as the next starts.
HANDLE RunEnded = nullptr;

// Windows' console events stand for the signals.  Ctrl+C and Ctrl+Break ask
// the run to stop, as SIGINT does.  Closing the console, logging off and
// shutting down end the process as soon as the handler returns, so then the
// handler also waits for the run to end: a table being put in place is
// finished, not cut off half copied (Windows waits some seconds for it).
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    const bool ending
        = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    StopSignal.store(ending ? SIGTERM : SIGINT);
    StopTarget.Request();
    if (ending && RunEnded)
        ::WaitForSingleObject(RunEnded, INFINITE);
    return TRUE;
}

} // namespace

void GuardNewFiles()
{
    // Nothing to guard: see above.
}

void EndQuietlyWhenOutputCloses()
{
    // A write to a closed pipe fails here, and the run reports it.
}

void CatchStopRequests(TStopSwitch* Stop)
{
    static const bool caught = [] {
        RunEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
    }();
    (void)caught;
    StopSignal.store(0);
    if (RunEnded)
        ::ResetEvent(RunEnded);
    StopTarget.Set(Stop);
}

int StopRequest()
{
    return StopSignal.load();
}

int CatchEndRequests()
{
    // The window program is asked to end by messages to its windows
    // (WM_CLOSE, WM_QUERYENDSESSION), which the toolkit handles.
    return -1;
}

int TakeEndRequest()
{
    return 0;
}

void ReleaseEndRequests()
{
}

void NoteRunEnded()
{
    StopTarget.Release();
    if (RunEnded)
        ::SetEvent(RunEnded);
}

void EndAsSignal(int)
{
    std::fflush(stdout);
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

bool IsTerminal(std::FILE* stream)
{
    return ::_isatty(::_fileno(stream)) != 0;
}

namespace {

// The console behind a stream, or nullptr where it leads elsewhere (a
// file, a pipe, nowhere).
HANDLE ConsoleOf(std::FILE* stream)
{
    const int fd = ::_fileno(stream);
    if (fd < 0)
        return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

bool LeadsNowhere(DWORD which)
{
    const HANDLE handle = ::GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void TakeStartFolder(std::vector<std::string>& Arguments)
{
    const auto given = std::find(Arguments.begin() + std::min<std::size_t>(Arguments.size(), 1),
        Arguments.end(), "/StartInDocuments");
    if (given == Arguments.end())
        return;
    Arguments.erase(given);
    // CSIDL_PERSONAL is FOLDERID_Documents, and follows its redirection.
    wchar_t documents[MAX_PATH];
    if (::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) == S_OK)
        ::SetCurrentDirectoryW(documents);
}

void WriteText(std::FILE* stream, std::string_view text)
{
    // A console shows characters, whatever its code page; a file or a pipe
    // gets the UTF-8 bytes.
    if (const HANDLE console = ConsoleOf(stream)) {
        std::fflush(stream);
        const std::wstring wide = Wide(std::string(text));
        DWORD written = 0;
        for (std::size_t at = 0; at < wide.size(); at += written) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 16384));
            if (!::WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr)
                || written == 0)
                break;
        }
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
}

void WriteStatusLine(std::FILE* stream, std::string_view line)
{
    // Whether the console takes the erase escape: asked for once.  Consoles
    // before Windows 10's show it as it is, so there the line is padded.
    static int eraseEscape = -1;
    static std::size_t earlier = 0;
    if (eraseEscape < 0) {
        eraseEscape = 0;
        DWORD mode = 0;
        if (const HANDLE console = ConsoleOf(stream); console && ::GetConsoleMode(console, &mode))
            eraseEscape = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
                || ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    CONSOLE_SCREEN_BUFFER_INFO buffer {};
    const HANDLE console = ConsoleOf(stream);
    const std::size_t width = console && ::GetConsoleScreenBufferInfo(console, &buffer)
        ? static_cast<std::size_t>(buffer.srWindow.Right - buffer.srWindow.Left + 1)
        : 0;
    WriteText(stream, StatusLineBytes(line, earlier, eraseEscape == 1, width));
    std::fflush(stream);
    earlier = StatusLineShown(line, width);
}

bool SameTerminal(const std::string& FileName, std::FILE* Stream)
{
    return Windows::IsConsoleName(FileName) && ConsoleOf(Stream) != nullptr;
}

bool MessagesNeedABox()
{
    // The subsystem the executable was linked for, in its own header.
    const auto* image = reinterpret_cast<const BYTE*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

bool UseParentConsole()
{
    static const bool seen = [] {
        const bool output = LeadsNowhere(STD_OUTPUT_HANDLE);
        const bool error = LeadsNowhere(STD_ERROR_HANDLE);
        if (!(output || error))
            return true;
        if (!::AttachConsole(ATTACH_PARENT_PROCESS))
            return false;
        if (output)
            std::freopen("CONOUT$", "w", stdout);
        if (error)
            std::freopen("CONOUT$", "w", stderr);
        return true;
    }();
    return seen;
}

// Nothing to hold: no signal ends the process here, and an ending console
// event waits for the run (CatchStopRequests).
THeldEndings::THeldEndings() = default;
THeldEndings::~THeldEndings() = default;
