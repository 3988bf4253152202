// What the toolkit's tests read back from the window system, for either
// back end: where a control or a form is, whether a form keeps its size,
// the name a screen reader gives a control, what a message box showed, and
// the pointer.
#pragma once

#include "Forms.h"

#include <functional>
#include <string>
#include <vector>

struct TBounds {
    int Left, Top, Width, Height;
    bool operator==(const TBounds&) const = default;
};

// What a modal message box showed before it was dismissed; Shown is false
// where none came.  Text is the text without the breaks the box may have
// put into it; Fits tells whether all of it lies inside the box's text area,
// OnScreen whether the whole box lies on its screen.  Copied is what Ctrl+C
// in the box put on the clipboard, Read what a screen reader reads of it.
// Looks counts the looks at the box while it stayed.  Lines are the lines
// of its text as its text control holds them (an empty last one where the
// text ends with a line end), ShownLines the lines it takes on the screen
// at its width, more than Lines where one of them wraps; OneLineFits tells
// whether the whole text, unbroken, would fit on one line of that width
// (how wide a box makes its text, and so whether a text fits, depends on
// the fonts of the machine); FixedPitch whether its font has a fixed pitch.
struct TBoxSeen {
    bool Shown = false;
    std::string Caption, Text;
    bool Fits = false;
    bool OnScreen = false;
    std::string Copied, Read;
    int Looks = 0;
    std::vector<std::string> Lines;
    int ShownLines = 0;
    bool OneLineFits = false;
    bool FixedPitch = false;
};

// The lines of a text, split at each line end (CR LF or LF).
inline std::vector<std::string> LinesOf(const std::string& Text)
{
    std::vector<std::string> lines(1);
    for (const char c : Text) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    return lines;
}

// Called at each look at a box, the first one 0, while it stays: true to
// look again, false to have it dismissed with OK.
using TBoxLook = std::function<bool(int Look)>;

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cwchar>

inline HWND HwndOf(THandle Handle)
{
    return reinterpret_cast<HWND>(Handle);
}

// A control's bounds in its form's client area; a form's client size, and
// its frame's position on the screen.  In the window system's pixels.
inline TBounds ControlBounds(THandle Control)
{
    RECT r {};
    ::GetWindowRect(HwndOf(Control), &r);
    ::MapWindowPoints(nullptr, ::GetParent(HwndOf(Control)), reinterpret_cast<POINT*>(&r), 2);
    return { r.left, r.top, r.right - r.left, r.bottom - r.top };
}

inline TBounds FormBounds(THandle Form)
{
    RECT frame {}, client {};
    ::GetWindowRect(HwndOf(Form), &frame);
    ::GetClientRect(HwndOf(Form), &client);
    return { frame.left, frame.top, client.right, client.bottom };
}

inline bool KeepsItsSize(THandle Form)
{
    const auto style = ::GetWindowLongPtrW(HwndOf(Form), GWL_STYLE);
    return !(style & WS_THICKFRAME) && !(style & WS_MAXIMIZEBOX);
}

// As Microsoft Active Accessibility names a field: the text of the label
// just before it among its siblings.
inline std::string AccessibleName(THandle Control)
{
    const HWND before = ::GetWindow(HwndOf(Control), GW_HWNDPREV);
    wchar_t cls[16] {};
    if (!before || !::GetClassNameW(before, cls, 16) || std::wstring(cls) != L"Static")
        return {};
    wchar_t text[256] {};
    const int n = ::GetWindowTextW(before, text, 256);
    std::string name;
    for (int i = 0; i < n; ++i)
        name += static_cast<char>(text[i]); // the tests' names are ASCII
    return name;
}

// Pixels at 96 dots per inch, in the system's.
inline int Pixels(int Length)
{
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return ::MulDiv(Length, dpi, 96);
}

inline std::string Utf8Of(const wchar_t* Text, int Length)
{
    std::string text(static_cast<std::size_t>(Length) * 3, '\0');
    text.resize(static_cast<std::size_t>(::WideCharToMultiByte(
        CP_UTF8, 0, Text, Length, text.data(), static_cast<int>(text.size()), nullptr, nullptr)));
    return text;
}

// A static control's text as it is laid out in its font: the rectangle
// DrawTextW needs for it (Format's DT_WORDBREAK wraps it at the control's
// width; DT_SINGLELINE leaves it on one line, its line ends dropped), the
// control's client area and the font's metrics.
struct TTextLaid {
    RECT Needed {}, Client {};
    TEXTMETRICW Metrics {};
};

inline TTextLaid LayTextOf(HWND Static, UINT Format)
{
    TTextLaid laid;
    ::GetClientRect(Static, &laid.Client);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(Static)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(Static, text.data(), static_cast<int>(text.size()))));
    if (Format & DT_SINGLELINE)
        std::erase_if(text, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    if (text.empty())
        text = L" ";
    const HDC dc = ::GetDC(Static);
    const HGDIOBJ old
        = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(Static, WM_GETFONT, 0, 0)));
    laid.Needed = { 0, 0, (Format & DT_WORDBREAK) ? laid.Client.right : 0, 0 };
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &laid.Needed,
        Format | DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    ::GetTextMetricsW(dc, &laid.Metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(Static, dc);
    return laid;
}

// Whether a static control's text, wrapped as the control wraps it, lies
// inside its client area.
inline bool TextFits(HWND Static)
{
    const TTextLaid laid = LayTextOf(Static, DT_WORDBREAK);
    return laid.Needed.right <= laid.Client.right && laid.Needed.bottom <= laid.Client.bottom;
}

// Whether a static control's text, unbroken, fits one line of its width.
inline bool OneLineFitsIn(HWND Static)
{
    const TTextLaid laid = LayTextOf(Static, DT_SINGLELINE);
    return laid.Needed.right <= laid.Client.right;
}

// The lines a static control's text takes at its width, wrapped as it
// would wrap them, and whether its font has a fixed pitch.
inline int ShownLinesOf(HWND Static, bool* FixedPitch = nullptr)
{
    const TTextLaid laid = LayTextOf(Static, DT_WORDBREAK);
    if (FixedPitch)
        *FixedPitch = (laid.Metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0; // set for variable pitch
    const LONG line = laid.Metrics.tmHeight;
    return line > 0 ? static_cast<int>((laid.Needed.bottom + line / 2) / line) : 0;
}

// What Ctrl+C in a box puts on the clipboard: the key from the queue, as
// the thread's keyboard has it, Ctrl held.
inline std::string CopiedFrom(HWND Box)
{
    BYTE keys[256] {};
    ::GetKeyboardState(keys);
    BYTE held[256];
    std::copy(std::begin(keys), std::end(keys), held);
    held[VK_CONTROL] = 0x80;
    ::SetKeyboardState(held);
    ::PostMessageW(::GetFocus() ? ::GetFocus() : Box, WM_KEYDOWN, 'C', 1);
    MSG message {};
    while (::PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::SetKeyboardState(keys);
    std::string copied;
    if (::OpenClipboard(Box)) {
        if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
            const auto* text = static_cast<const wchar_t*>(::GlobalLock(data));
            copied = Utf8Of(text, static_cast<int>(std::wcslen(text)));
            ::GlobalUnlock(data);
        }
        ::CloseClipboard();
    }
    return copied;
}

// Calls Show, reading the message box it shows, if any, and pressing its
// OK, at once or once Look says so: a timer of the thread, which the box's
// own loop serves, looks for the thread's dialog every 20 ms.  The text is
// the box's static control 0xFFFF, on Windows as in Wine.
inline TBoxSeen ReadBoxOf(const std::function<void()>& Show, const TBoxLook& Look = nullptr)
{
    static TBoxSeen* seen = nullptr;
    static const TBoxLook* look = nullptr;
    static bool answered = false;
    TBoxSeen result;
    seen = &result;
    look = &Look;
    answered = false;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) CALLBACK {
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND window, LPARAM) CALLBACK -> BOOL {
                wchar_t cls[16] {};
                if (answered || !::IsWindowVisible(window) || !::GetClassNameW(window, cls, 16)
                    || std::wstring(cls) != L"#32770")
                    return TRUE;
                if (seen->Shown) {
                    if (*look && (*look)(seen->Looks++))
                        return FALSE;
                    answered = true;
                    ::PostMessageW(window, WM_COMMAND, IDOK, 0);
                    return FALSE;
                }
                seen->Shown = true;
                std::wstring text(8192, L'\0');
                seen->Caption = Utf8Of(text.data(),
                    ::GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
                std::wstring shown(::GetWindowTextLengthW(::GetDlgItem(window, 0xFFFF)) + 1, L'\0');
                shown.resize(static_cast<std::size_t>(::GetDlgItemTextW(
                    window, 0xFFFF, shown.data(), static_cast<int>(shown.size()))));
                seen->Lines = LinesOf(Utf8Of(shown.data(), static_cast<int>(shown.size())));
                seen->ShownLines = ShownLinesOf(::GetDlgItem(window, 0xFFFF), &seen->FixedPitch);
                seen->OneLineFits = OneLineFitsIn(::GetDlgItem(window, 0xFFFF));
                std::erase_if(shown, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
                seen->Text = Utf8Of(shown.data(), static_cast<int>(shown.size()));
                seen->Fits = TextFits(::GetDlgItem(window, 0xFFFF));
                RECT box {}, screen {};
                ::GetWindowRect(window, &box);
                ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
                seen->OnScreen = box.left >= screen.left && box.top >= screen.top
                    && box.right <= screen.right && box.bottom <= screen.bottom;
                seen->Read = seen->Text; // the static control's text
                seen->Copied = CopiedFrom(window);
                if (*look && (*look)(seen->Looks++))
                    return FALSE;
                answered = true;
                ::PostMessageW(window, WM_COMMAND, IDOK, 0);
                return FALSE;
            },
            0);
    });
    Show();
    ::KillTimer(nullptr, timer);
    seen = nullptr;
    look = nullptr;
    return result;
}

// Presses a button as assistive technology does (UI Automation's Invoke,
// Active Accessibility's default action): BM_CLICK.
inline void PressAsAssistiveTechnology(THandle Button)
{
    ::SendMessageW(HwndOf(Button), BM_CLICK, 0, 0);
}

// Enter, to the control To or else the one with the focus, as the keyboard
// sends it: a fresh press, or the repeat of a key held down (bit 30 of
// lParam: the key was down before).  Handled as the messages come from the
// queue.
inline void PressEnter(bool Repeat, THandle To = nullptr)
{
    const HWND focus = To ? HwndOf(To) : ::GetFocus();
    const LPARAM scan = 0x1C << 16;
    ::PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 1 | scan | (Repeat ? (1 << 30) : 0));
    ::PostMessageW(focus, WM_KEYUP, VK_RETURN, 1 | scan | (1 << 30) | (1u << 31));
}

inline bool BusyPointerShown()
{
    return ::GetCursor() == ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)); // IDC_WAIT
}
#else
#include "qt/QtHandle.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

inline TBounds ControlBounds(THandle Control)
{
    const QRect r = QtWidget(Control)->geometry();
    return { r.left(), r.top(), r.width(), r.height() };
}

inline TBounds FormBounds(THandle Form)
{
    const QWidget* w = QtWidget(Form);
    return { w->pos().x(), w->pos().y(), w->width(), w->height() };
}

inline bool KeepsItsSize(THandle Form)
{
    const QWidget* w = QtWidget(Form);
    return w->minimumSize() == w->maximumSize() && w->minimumSize() == w->size();
}

inline std::string AccessibleName(THandle Control)
{
    return QtWidget(Control)->accessibleName().toStdString();
}

inline int Pixels(int Length)
{
    return Length;
}

// Processes events for Milliseconds.
inline void ProcessEventsFor(int Milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Calls Show, reading the message box it shows, if any, and pressing its
// OK, at once or once Look says so; it looks every 10 ms.  The box's text is
// its label's, without the zero-width spaces it may hold as breaks; it fits
// where the label, wrapped as it wraps, takes no more room than it has.
inline TBoxSeen ReadBoxOf(const std::function<void()>& Show, const TBoxLook& Look = nullptr)
{
    TBoxSeen seen;
    bool answered = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (answered || !box || !box->isVisible())
            return;
        if (seen.Shown) {
            if (Look && Look(seen.Looks++))
                return;
            answered = true;
            box->done(QMessageBox::Ok);
            return;
        }
        const QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
        QString text = label->text();
        text.remove(QChar(0x200B));
        const QFontMetrics metrics(label->font());
        const QRect needed = metrics.boundingRect(
            QRect(0, 0, label->contentsRect().width(), 1 << 20), Qt::TextWordWrap, label->text());
        seen = { true, box->windowTitle().toStdString(), text.toStdString(),
            needed.width() <= label->contentsRect().width()
                && needed.height() <= label->contentsRect().height(),
            box->screen()->availableGeometry().contains(box->frameGeometry()), {},
            (label->accessibleName().isEmpty() ? label->text() : label->accessibleName())
                .toStdString(),
            0, {}, 0, false };
        seen.Lines = LinesOf(text.toStdString());
        seen.ShownLines = (needed.height() + metrics.leading() + metrics.lineSpacing() / 2)
            / metrics.lineSpacing();
        seen.OneLineFits = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, label->text()).width()
            <= label->contentsRect().width();
        seen.FixedPitch = QFontInfo(label->font()).fixedPitch();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        seen.Copied = QGuiApplication::clipboard()->text().toStdString();
        if (Look && Look(seen.Looks++))
            return;
        answered = true;
        box->done(QMessageBox::Ok);
    });
    timer.start(10);
    Show();
    return seen;
}

// Presses a button as assistive technology does: its accessible press
// action (what AT-SPI calls), which clicks it a moment later, waited for.
inline void PressAsAssistiveTechnology(THandle Button)
{
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(QtWidget(Button));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ProcessEventsFor(300);
}

// Enter, to the widget To or else the one with the focus (in the modal box,
// if one is up), as the keyboard sends it: a fresh press, or the repeat of a
// key held down.
inline void PressEnter(bool Repeat, THandle To = nullptr)
{
    QWidget* focus = To ? QtWidget(To) : QApplication::activeModalWidget();
    if (!To && focus && focus->focusWidget())
        focus = focus->focusWidget();
    else if (!focus)
        focus = QApplication::focusWidget();
    if (!focus)
        return;
    QTest::simulateEvent(focus, true, Qt::Key_Return, Qt::NoModifier, "\r", Repeat);
    QTest::simulateEvent(focus, false, Qt::Key_Return, Qt::NoModifier, "\r", Repeat);
}

inline bool BusyPointerShown()
{
    return QApplication::overrideCursor()
        && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}
#endif
