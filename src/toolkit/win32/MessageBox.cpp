// The message boxes on Win32: a dialog of the system's own class, as
// MessageBoxW's, laid out here rather than by MessageBoxW, which breaks a
// line at blanks alone and at a width of its own choosing: each line is
// broken only where it would not fit the box, and a text of lines and
// columns shows in a fixed-pitch font, in a box sized to it.
#include "FormsNative.h"
#include "Win32.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Layout of a box, at 96 dots per inch.
constexpr int Margin = 11;
constexpr int IconGap = 10;
constexpr int IconSize = 32;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 23;
// The widest line of a message: some eighty characters of the message font.
constexpr int MessageWidth = 480;

// The text's id, as MessageBoxW's (screen readers and the tests find it
// so), and the icon's.
constexpr WORD TextId = 0xFFFF;
constexpr WORD IconId = 20;

struct TBox {
    const std::string& Caption;
    const std::string& Shown;
    TBoxKind Kind;
    HFONT Font = nullptr; // the message font, at the box's density
    HFONT TextFont = nullptr; // the text's: the message font or a fixed-pitch one
};

// The font that Windows gives message boxes, at Dpi.
LOGFONTW MessageFont(int Dpi)
{
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font {};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        font = metrics.lfMessageFont;
        font.lfHeight = ::MulDiv(font.lfHeight, Dpi, SystemDpi());
    } else {
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    }
    return font;
}

bool FixedPitch(HWND Window, HFONT Font)
{
    const HDC dc = ::GetDC(Window);
    const HGDIOBJ old = ::SelectObject(dc, Font);
    TEXTMETRICW metrics {};
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(Window, dc);
    // The flag is set for a font of variable pitch.
    return (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
}

// A fixed-pitch font as high as the message font: Consolas, Courier New, or
// whichever the font mapper finds of fixed pitch.
HFONT FixedPitchFont(HWND Window, LOGFONTW Font)
{
    Font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    for (const wchar_t* face : { L"Consolas", L"Courier New", L"" }) {
        std::wcsncpy(Font.lfFaceName, face, LF_FACESIZE - 1);
        const HFONT font = ::CreateFontIndirectW(&Font);
        if (font && (FixedPitch(Window, font) || !*face))
            return font;
        if (font)
            ::DeleteObject(font);
    }
    return nullptr;
}

HWND MakeChild(HWND Box, const wchar_t* Class, DWORD Style, const std::wstring& Text, WORD Id,
    HFONT Font)
{
    const HWND child = ::CreateWindowExW(0, Class, Text.c_str(), WS_CHILD | WS_VISIBLE | Style, 0,
        0, 0, 0, Box, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(Id)),
        ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font), FALSE);
    return child;
}

// Makes and places the box's controls, sizes the box to them and centres
// it on the screen.
void LayOut(HWND Window, TBox& Box)
{
    const int dpi = DpiOf(Window);
    const auto scaled = [dpi](int length) { return Scaled(length, dpi); };
    const LOGFONTW message = MessageFont(dpi);
    Box.Font = ::CreateFontIndirectW(&message);
    Box.TextFont = Box.Kind == TBoxKind::Columns ? FixedPitchFont(Window, message) : nullptr;
    if (!Box.TextFont)
        Box.TextFont = Box.Font;
    ::SetWindowTextW(Window, Wide(Box.Caption).c_str());

    RECT screen {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    const bool error = Box.Kind == TBoxKind::Error;
    const int icon = error ? scaled(IconSize) : 0;
    const int textLeft = scaled(Margin) + (error ? icon + scaled(IconGap) : 0);
    // What the screen leaves for the text, the frame and the margins taken.
    const SIZE frame = FrameSize(Window, 0, 0, dpi);
    const int room = static_cast<int>(screen.right - screen.left) - frame.cx - textLeft
        - scaled(Margin);
    const int width = Box.Kind == TBoxKind::Columns ? room : std::min(room, scaled(MessageWidth));

    // The lines, measured as the text control draws them.
    const HWND text
        = MakeChild(Window, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, L"", TextId, Box.TextFont);
    const HDC dc = ::GetDC(text);
    const HGDIOBJ old = ::SelectObject(dc, Box.TextFont);
    const auto extent = [dc](const std::wstring& piece) {
        RECT r {};
        ::DrawTextW(dc, piece.c_str(), static_cast<int>(piece.size()), &r,
            DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
        return r;
    };
    std::wstring shown;
    for (const std::string& line : LinesToFit(Box.Shown, width,
             [&](std::string_view piece) { return static_cast<int>(extent(Wide(std::string(piece))).right); }))
        shown += (shown.empty() ? L"" : L"\r\n") + Wide(line);
    const RECT needed = extent(shown.empty() ? L" " : shown);
    ::SelectObject(dc, old);
    ::ReleaseDC(text, dc);
    ::SetWindowTextW(text, shown.c_str());

    const int textWidth = static_cast<int>(needed.right);
    const int textHeight = static_cast<int>(needed.bottom);
    const int top = scaled(Margin);
    const int content = std::max(textHeight, icon);
    if (error) {
        const HWND image = MakeChild(Window, L"STATIC", SS_ICON, L"", IconId, nullptr);
        const auto handle = static_cast<HICON>(::LoadImageW(
            nullptr, MAKEINTRESOURCEW(32513), IMAGE_ICON, icon, icon, LR_SHARED)); // IDI_ERROR
        ::SendMessageW(image, STM_SETICON, reinterpret_cast<WPARAM>(handle), 0);
        ::SetWindowPos(image, nullptr, scaled(Margin), top, icon, icon,
            SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::SetWindowPos(text, nullptr, textLeft, top + (content - textHeight) / 2, textWidth,
        textHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    const int clientWidth = std::max(
        textLeft + textWidth + scaled(Margin), scaled(ButtonWidth) + 2 * scaled(Margin));
    const int buttonTop = top + content + scaled(Margin);
    const int clientHeight = buttonTop + scaled(ButtonHeight) + scaled(Margin);
    const HWND ok = MakeChild(Window, L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, L"OK", IDOK, Box.Font);
    ::SetWindowPos(ok, nullptr, clientWidth - scaled(Margin) - scaled(ButtonWidth), buttonTop,
        scaled(ButtonWidth), scaled(ButtonHeight), SWP_NOZORDER | SWP_NOACTIVATE);

    const SIZE size = FrameSize(Window, clientWidth, clientHeight, dpi);
    ::SetWindowPos(Window, nullptr, (screen.left + screen.right - size.cx) / 2,
        (screen.top + screen.bottom - size.cy) / 2, size.cx, size.cy,
        SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetFocus(ok);
}

INT_PTR CALLBACK BoxDialog(HWND Window, UINT Message, WPARAM W, LPARAM L)
{
    try {
        switch (Message) {
        case WM_INITDIALOG:
            LayOut(Window, *reinterpret_cast<TBox*>(L));
            return FALSE; // the focus is given
        case WM_COMMAND:
            // OK, Enter, Escape and the close box.
            if (LOWORD(W) == IDOK || LOWORD(W) == IDCANCEL) {
                ::EndDialog(Window, LOWORD(W));
                return TRUE;
            }
            break;
        default:
            break;
        }
    } catch (...) {
        // Nothing may cross back into the system here.
        ::EndDialog(Window, IDCANCEL);
    }
    return FALSE;
}

} // namespace

void ShowBox(const std::string& Caption, const std::string& Shown, TBoxKind Kind)
{
    // An empty template: the dialog's class, styles and caption; the
    // controls are made as it starts.
    struct alignas(4) TTemplate {
        DLGTEMPLATE Dialog;
        WORD Menu, Class, Title;
    } dialog {};
    dialog.Dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    TBox box { Caption, Shown, Kind };
    if (Kind == TBoxKind::Error)
        ::MessageBeep(MB_ICONHAND);
    ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &dialog.Dialog, MainWindow(), BoxDialog,
        reinterpret_cast<LPARAM>(&box));
    if (box.TextFont && box.TextFont != box.Font)
        ::DeleteObject(box.TextFont);
    if (box.Font)
        ::DeleteObject(box.Font);
}
