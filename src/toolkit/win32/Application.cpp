// The application on Win32: its start, the message loop and the dialog
// keys, every key told to the key policy, the program's name, the message
// boxes' keys and what they copy (MessageBox.cpp shows them), and the
// messages and input while work runs off the window's thread.
#include "FormsNative.h"
#include "Win32.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The form whose keys and clicks are held back while work runs off the
// window's thread; until when input is dropped after the work; and a quit
// that came meanwhile, to be made again once the work has ended.
HWND HeldForm = nullptr;
bool DroppingInput = false;
DWORD DropInputUntil = 0;
std::optional<int> PendingQuit;

// Keys, and the mouse inside a window's client area.
bool IsClientInput(UINT Message)
{
    return (Message >= WM_KEYFIRST && Message <= WM_KEYLAST)
        || (Message >= WM_MOUSEFIRST && Message <= WM_MOUSELAST);
}

bool IsInput(UINT Message)
{
    return IsClientInput(Message) || Message == WM_NCLBUTTONDOWN;
}

// Handles one message of the program's loops: the dialog keys of the
// program's windows, the form's input held back during work (its frame, and
// so its close box, still works), and input dropped for a moment after it.
void HandleMessage(MSG& Message)
{
    if (HeldForm && IsClientInput(Message.message) && Message.hwnd
        && ::GetAncestor(Message.hwnd, GA_ROOT) == HeldForm)
        return;
    if (DroppingInput && IsInput(Message.message)) {
        if (static_cast<LONG>(::GetTickCount() - DropInputUntil) < 0)
            return;
        DroppingInput = false;
    }
    if (HWND root = Message.hwnd ? ::GetAncestor(Message.hwnd, GA_ROOT) : nullptr;
        root && ::GetPropW(root, DialogProperty)) {
        // The keys and clicks that move the focus move the default frame.
        const HWND focus = ::GetFocus();
        if (::IsDialogMessageW(root, &Message)) {
            if (::GetFocus() != focus)
                ShowDefaultFrame(root);
            return;
        }
    }
    ::TranslateMessage(&Message);
    ::DispatchMessageW(&Message);
}

// The text of the message box up, which Ctrl+C copies whole where the box
// shows it shortened.
const std::wstring* BoxText = nullptr;

// Puts the message box's whole text on the clipboard.
void CopyBoxText(HWND Box)
{
    if (!::OpenClipboard(Box))
        return;
    ::EmptyClipboard();
    const std::size_t bytes = (BoxText->size() + 1) * sizeof(wchar_t);
    if (const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::memcpy(::GlobalLock(memory), BoxText->c_str(), bytes);
        ::GlobalUnlock(memory);
        if (!::SetClipboardData(CF_UNICODETEXT, memory))
            ::GlobalFree(memory);
    }
    ::CloseClipboard();
}

// A key as the key policy reads it, from its message: the key was down
// before where bit 30 of lParam is set; Windows sends a key as a system key
// (WM_SYSKEYDOWN) with Alt held, and F10.
TKeyStroke KeyStrokeOf(const MSG& Message)
{
    using TKey = TKeyStroke::TKey;
    TKeyStroke stroke;
    switch (Message.wParam) {
    case VK_RETURN:
        stroke.Key = TKey::Enter;
        break;
    case VK_ESCAPE:
        stroke.Key = TKey::Escape;
        break;
    case 'C':
        stroke.Key = TKey::C;
        break;
    case VK_INSERT:
        stroke.Key = TKey::Insert;
        break;
    default:
        break;
    }
    stroke.Ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    stroke.Alt = Message.message == WM_SYSKEYDOWN;
    stroke.Repeat = (Message.lParam & (1 << 30)) != 0;
    return stroke;
}

// Where a key goes: the message box while one is up, else the form or
// another window of the program.
TKeyPlace PlaceOf(HWND Root)
{
    if (BoxText)
        return TKeyPlace::Message;
    if (::GetWindowLongPtrW(Root, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(FormProcedure))
        return TKeyPlace::Form;
    return TKeyPlace::AnyWindow;
}

// Tells every key to the key policy as it is taken from the queue, in the
// program's loops and in the message boxes' own, and does what it says: a
// key dropped becomes no message.
LRESULT CALLBACK KeyHook(int Code, WPARAM Removed, LPARAM Message)
{
    if (Code == HC_ACTION && Removed == PM_REMOVE) {
        MSG& message = *reinterpret_cast<MSG*>(Message);
        if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) && message.hwnd) {
            const HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
            switch (KeyAction(KeyStrokeOf(message), PlaceOf(root))) {
            case TKeyAction::Pass:
                break;
            case TKeyAction::Drop:
                message.message = WM_NULL;
                break;
            case TKeyAction::CopyText:
                CopyBoxText(root);
                message.message = WM_NULL;
                break;
            }
        }
    }
    return ::CallNextHookEx(nullptr, Code, Removed, Message);
}

} // namespace

void NativeWatchKeys()
{
    // For the window's thread, where every loop of the program's runs.
    static const HHOOK hook
        = ::SetWindowsHookExW(WH_GETMESSAGE, KeyHook, nullptr, ::GetCurrentThreadId());
    (void)hook;
}

TStartResult NativeInitialize(int argc, char** argv)
{
    // The console program (lumak3.com) opens the window too.  Started on its
    // own (from Explorer) it has a console of its own, which the window does
    // not need; the window program (Lumak3.exe) has none.
    DWORD processes[2];
    if (::GetConsoleProcessList(processes, 2) == 1)
        ::FreeConsole();
    RegisterClasses();
    // Windows has no options of its own for a program: every argument is
    // the program's.
    return { true, {}, std::vector<std::string>(argv + std::min(argc, 1), argv + argc) };
}

void NativeRunLoop(TForm* /*MainForm*/)
{
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        HandleMessage(message);
}

void NativeShutdown()
{
    // Nothing to shut down: the window classes stay for the process.
}

std::string NativeProgramName()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot > 0)
        name.resize(dot);
    return Utf8(name);
}

void NativeSetDesktopIdentity(const std::string& /*DesktopFileId*/, const std::string& /*IconName*/)
{
    // On Windows the executable carries its name and icon in its resources.
}

void NativeMessageBox(
    const std::string& Caption, const std::string& Text, const std::string& Shown, bool Error)
{
    // Ctrl+C copies the whole text; screen readers read what the box shows.
    const std::wstring text = Wide(Text);
    BoxText = &text;
    ShowBox(Caption, Shown, Error ? TBoxKind::Error : TBoxKind::Message);
    BoxText = nullptr;
}

void NativeTextBox(const std::string& Caption, const std::string& Text)
{
    const std::wstring text = Wide(Text);
    BoxText = &text;
    ShowBox(Caption, Text, TBoxKind::Columns);
    BoxText = nullptr;
}

// ---- Work off the window's thread

void NativeProcessMessagesFor(int Milliseconds)
{
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(Milliseconds), QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PendingQuit = static_cast<int>(message.wParam);
            continue;
        }
        HandleMessage(message);
    }
}

void NativeHoldInput(bool Hold)
{
    // The form takes no keys or clicks, though its frame still moves it and
    // its close box asks it to close.
    HeldForm = Hold ? MainWindow() : nullptr;
    if (!Hold && PendingQuit) {
        ::PostQuitMessage(*PendingQuit);
        PendingQuit.reset();
    }
}

bool NativeDroppingInput()
{
    return HeldForm || (DroppingInput && static_cast<LONG>(::GetTickCount() - DropInputUntil) < 0);
}

void NativeDropInputFor(int Milliseconds)
{
    // What the program's own loops meet; a message box's loop is its own,
    // so a box that follows takes input at once.
    DroppingInput = true;
    DropInputUntil = ::GetTickCount() + static_cast<DWORD>(Milliseconds);
}
