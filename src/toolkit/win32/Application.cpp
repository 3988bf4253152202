// The application on Win32: its start, the message loop and the dialog
// keys, every input message told to the shared part with its time and every
// key to the key policy, the program's name, the message boxes' keys and
// what they copy (MessageBox.cpp shows them), and the messages while work
// runs off the window's thread.
#include "FormsNative.h"
#include "Win32.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// A quit that came while work ran off the window's thread, to be made
// again once the work has ended.
std::optional<int> PendingQuit;

// The input that InputTaken judges: keys, and what presses the mouse in a
// window's client area (a button, the wheel) or on its frame (the close
// box).  The mouse's moves and releases go through: the system's own loop
// that follows a press on the frame (Wine's, to press the close box) waits
// for the release, and a release alone presses nothing.
bool IsPress(UINT Message)
{
    switch (Message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_NCLBUTTONDOWN:
        return true;
    default:
        return Message >= WM_KEYFIRST && Message <= WM_KEYLAST;
    }
}

// Handles one message of the program's loops: the dialog keys of the
// program's windows.
void HandleMessage(MSG& Message)
{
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

// Where an input message goes, for InputTaken: the box up (a message box,
// the progress box), a form's frame (its title bar and close box, which
// still work while work runs), or a form.
TInputPlace InputPlaceOf(const MSG& Message, HWND Root)
{
    if (BoxText
        || ::GetWindowLongPtrW(Root, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(BoxProcedure))
        return TInputPlace::Box;
    return Message.message == WM_NCLBUTTONDOWN ? TInputPlace::Frame : TInputPlace::Form;
}

// Tells every input message to InputTaken, with the time it was made
// (GetMessageTime's, on GetTickCount's clock; under Wine the X server's
// time of the event, carried onto that clock), and every key to the key
// policy, as it is taken from the queue, in the program's loops and in the
// message boxes' own, and does what they say: what is dropped becomes no
// message.
LRESULT CALLBACK InputHook(int Code, WPARAM Removed, LPARAM Message)
{
    if (Code == HC_ACTION && Removed == PM_REMOVE) {
        MSG& message = *reinterpret_cast<MSG*>(Message);
        const HWND root = message.hwnd ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
        if (root && IsPress(message.message)
            && !InputTaken(InputPlaceOf(message, root), static_cast<std::uint32_t>(message.time)))
            message.message = WM_NULL;
        if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) && root) {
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

void NativeWatchInput()
{
    // For the window's thread, where every loop of the program's runs.
    static const HHOOK hook
        = ::SetWindowsHookExW(WH_GETMESSAGE, InputHook, nullptr, ::GetCurrentThreadId());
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

void NativeWorkUnderWay(bool UnderWay)
{
    if (!UnderWay && PendingQuit) {
        ::PostQuitMessage(*PendingQuit);
        PendingQuit.reset();
    }
}

std::uint32_t NativeInputClock()
{
    // GetMessageTime's clock; it wraps at 32 bits, as the shared part
    // expects.
    return static_cast<std::uint32_t>(::GetTickCount());
}
