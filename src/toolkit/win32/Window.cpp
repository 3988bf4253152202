// The Win32 back end's common ground: window texts, the density of the
// screen, frames and captions measured, the window classes and the
// messages all the program's windows handle alike.
#include "FormsNative.h"
#include "Win32.h"

namespace {

// Whether the busy pointer shows.
bool Busy = false;

// A function of user32 that older Windows lack, or nullptr.
template <class TFunction> TFunction User32Function(const char* Name)
{
    return reinterpret_cast<TFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), Name)));
}

// The pointer over a window of the program: busy, or busy but taking input.
bool SetBusyPointer(bool TakesInput)
{
    if (!Busy)
        return false;
    ::SetCursor(::LoadCursorW(nullptr, TakesInput ? IDC_APPSTARTING : IDC_WAIT));
    return true;
}

} // namespace

std::wstring TextOf(HWND Window)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(Window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(Window, text.data(), static_cast<int>(text.size()))));
    return text;
}

int SystemDpi()
{
    static const int dpi = [] {
        const HDC screen = ::GetDC(nullptr);
        const int value = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen)
            ::ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int DpiOf(HWND Window)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpi = User32Function<TGetDpiForWindow>("GetDpiForWindow");
    const UINT dpi = getDpi && Window ? getDpi(Window) : 0;
    return dpi ? static_cast<int>(dpi) : SystemDpi();
}

SIZE FrameSize(HWND Window, int ClientWidth, int ClientHeight, int Dpi)
{
    using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<TAdjust>("AdjustWindowRectExForDpi");
    RECT bounds { 0, 0, ClientWidth, ClientHeight };
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(Window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(Window, GWL_EXSTYLE));
    if (adjustForDpi)
        adjustForDpi(&bounds, style, FALSE, exStyle, static_cast<UINT>(Dpi));
    else
        ::AdjustWindowRectEx(&bounds, style, FALSE, exStyle);
    return { bounds.right - bounds.left, bounds.bottom - bounds.top };
}

SIZE CaptionSize(HWND Control)
{
    const std::wstring text = TextOf(Control);
    const HDC dc = ::GetDC(Control);
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(Control, WM_GETFONT, 0, 0));
    const HGDIOBJ old = ::SelectObject(dc, font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size {};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics {};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(Control, dc);
    return { size.cx, metrics.tmHeight };
}

void RegisterClasses()
{
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls {};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS;
        ::InitCommonControlsEx(&controls);
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        // The program's icon, from its resources.
        const auto icon = static_cast<HICON>(
            ::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
        WNDCLASSEXW form {};
        form.cbSize = sizeof form;
        form.style = CS_DBLCLKS;
        form.lpfnWndProc = FormProcedure;
        form.cbWndExtra = DLGWINDOWEXTRA;
        form.hInstance = instance;
        form.hIcon = icon;
        form.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = FormClass;
        ::RegisterClassExW(&form);
        WNDCLASSEXW box = form;
        box.lpfnWndProc = BoxProcedure;
        box.lpszClassName = BoxClass;
        ::RegisterClassExW(&box);
        return true;
    }();
    (void)registered;
}

HWND MainWindow()
{
    return Application->MainForm ? Hwnd(Application->MainForm->Handle()) : nullptr;
}

bool SharedMessage(HWND Window, UINT Message, WPARAM W, LPARAM L, bool TakesInput, LRESULT& Result)
{
    switch (Message) {
    case WM_NCCREATE:
        ::SetWindowLongPtrW(Window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(L)->lpCreateParams));
        Result = ::DefWindowProcW(Window, Message, W, L);
        return true;
    case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(W), ::GetSysColor(COLOR_BTNFACE));
        Result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        return true;
    case WM_SETCURSOR:
        if (!SetBusyPointer(TakesInput))
            return false;
        Result = TRUE;
        return true;
    default:
        return false;
    }
}

void NativeHoldSessionEnd(const std::string& Reason)
{
    // From Windows Vista on; before it, the refusal alone holds the end back.
    using TCreate = BOOL(WINAPI*)(HWND, LPCWSTR);
    using TDestroy = BOOL(WINAPI*)(HWND);
    static const auto create = User32Function<TCreate>("ShutdownBlockReasonCreate");
    static const auto destroy = User32Function<TDestroy>("ShutdownBlockReasonDestroy");
    const HWND window = MainWindow();
    if (!window)
        return;
    if (!Reason.empty() && create)
        create(window, Wide(Reason).c_str());
    else if (Reason.empty() && destroy)
        destroy(window);
}

void NativeBusyPointer(bool On)
{
    Busy = On;
    if (Busy)
        SetBusyPointer(false);
    else
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}
