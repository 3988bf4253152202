// The progress box on Win32: a window of the program's box class with a
// STATIC text, a msctls_progress32 bar, a STATIC status line and one button.
#include "FormsNative.h"
#include "Win32.h"

#include <algorithm>

namespace {

// The box's controls, told apart by their ids.
constexpr WORD StopId = FirstButtonId;
constexpr WORD TextId = FirstButtonId + 1;
constexpr WORD BarId = FirstButtonId + 2;
constexpr WORD StatusId = FirstButtonId + 3;

// Layout of the box, at 96 dots per inch.
constexpr int Margin = 11;
constexpr int LineHeight = 13;
constexpr int BarHeight = 18;
constexpr int Gap = 8;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int MinimumWidth = 300;

HWND Part(THandle Box, WORD Id)
{
    return ::GetDlgItem(Hwnd(Box), Id);
}

} // namespace

LRESULT CALLBACK BoxProcedure(HWND Window, UINT Message, WPARAM W, LPARAM L)
{
    try {
        if (LRESULT result = 0; SharedMessage(Window, Message, W, L, true, result))
            return result;
        auto* box = reinterpret_cast<TProgressBox*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
        switch (Message) {
        case DM_GETDEFID:
            return MAKELRESULT(StopId, DC_HASDEFID);
        case WM_COMMAND:
            // Stop, Enter on it, and Escape.
            if (box && ((LOWORD(W) == StopId && HIWORD(W) == BN_CLICKED) || LOWORD(W) == IDCANCEL))
                ProgressStopped(box);
            return 0;
        case WM_CLOSE: // the close box
            if (box)
                ProgressStopped(box);
            return 0;
        default:
            break;
        }
    } catch (...) {
        // Nothing may cross back into the system here.
    }
    return ::DefWindowProcW(Window, Message, W, L);
}

THandle NativeMakeProgressBox(TProgressBox* Box, TForm* Over, const std::string& Caption,
    const std::string& Text, const std::string& ButtonCaption)
{
    RegisterClasses();
    const HWND owner = Over ? Hwnd(Over->Handle()) : nullptr;
    // At the density of the form it belongs to.
    const int dpi = FormDpi(owner);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const HWND window = ::CreateWindowExW(DialogExStyle, BoxClass, Wide(Caption).c_str(),
        DialogStyle, 0, 0, 0, 0, owner, nullptr, instance, Box);
    if (!window)
        return nullptr;
    ::SetPropW(window, DialogProperty, reinterpret_cast<HANDLE>(1));
    const auto font = owner ? ::SendMessageW(owner, WM_GETFONT, 0, 0) : 0;
    const auto make = [&](const wchar_t* cls, DWORD style, const std::wstring& caption, WORD id) {
        const HWND child
            = ::CreateWindowExW(0, cls, caption.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
        ::SendMessageW(child, WM_SETFONT,
            font ? static_cast<WPARAM>(font)
                 : reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)),
            FALSE);
        return child;
    };
    // The text just before the bar: screen readers name the bar by it.
    const HWND text = make(L"STATIC", SS_LEFT | SS_NOPREFIX, Wide(Text), TextId);
    const HWND bar = make(PROGRESS_CLASSW, PBS_SMOOTH, L"", BarId);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, 100);
    const HWND status = make(L"STATIC", SS_LEFT | SS_NOPREFIX, L"", StatusId);
    const HWND button = make(L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, Wide(ButtonCaption), StopId);

    const int width = std::max(static_cast<int>(CaptionSize(text).cx), Scaled(MinimumWidth, dpi));
    int y = Scaled(Margin, dpi);
    const int x = Scaled(Margin, dpi);
    const auto place = [&](HWND child, int w, int h) {
        ::SetWindowPos(child, nullptr, x + width - w, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        y += h;
    };
    place(text, width, Scaled(LineHeight, dpi));
    y += Scaled(Gap, dpi);
    place(bar, width, Scaled(BarHeight, dpi));
    y += Scaled(Gap, dpi);
    place(status, width, Scaled(LineHeight, dpi));
    y += Scaled(Margin, dpi);
    place(button, Scaled(ButtonWidth, dpi), Scaled(ButtonHeight, dpi));
    y += Scaled(Margin, dpi);

    // Its size, centred on the main form.
    const SIZE frame = FrameSize(window, width + 2 * x, y, dpi);
    const int w = frame.cx, h = frame.cy;
    RECT over {};
    if (!owner || !::GetWindowRect(owner, &over))
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
    ::SetWindowPos(window, nullptr, (over.left + over.right - w) / 2,
        (over.top + over.bottom - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    return HandleOf(window);
}

void NativeFreeProgressBox(THandle Box)
{
    ::RemovePropW(Hwnd(Box), DialogProperty);
    ::DestroyWindow(Hwnd(Box));
}

void NativeSetProgress(THandle Box, int Percent)
{
    ::SendMessageW(Part(Box, BarId), PBM_SETPOS, static_cast<WPARAM>(Percent), 0);
}

void NativeSetProgressStatus(THandle Box, const std::string& Status)
{
    ::SetWindowTextW(Part(Box, StatusId), Wide(Status).c_str());
}

void NativeEnableProgressButton(THandle Box, bool Enabled)
{
    ::EnableWindow(Part(Box, StopId), Enabled);
}

void NativeShowProgressBox(THandle Box)
{
    ::ShowWindow(Hwnd(Box), SW_SHOW);
    ::SetForegroundWindow(Hwnd(Box));
    ::SetFocus(Part(Box, StopId));
}
