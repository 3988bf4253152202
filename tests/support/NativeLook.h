// What the toolkit's tests read back from the window system, for either
// back end: where a control or a form is, whether a form keeps its size,
// the name a screen reader gives a control, what a message box showed, and
// the pointer.
#pragma once

#include "platform/Forms.h"

#include <functional>
#include <string>

struct TBounds {
    int Left, Top, Width, Height;
    bool operator==(const TBounds&) const = default;
};

// What a modal message box showed before it was dismissed; Shown is false
// where none came.
struct TBoxSeen {
    bool Shown = false;
    std::string Caption, Text;
};

#ifdef _WIN32
#include <windows.h>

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

// Calls Show, reading the message box it shows, if any, and pressing its OK:
// a timer of the thread, which the box's own loop serves, looks for the
// thread's dialog every 20 ms.  The text is the box's static control
// 0xFFFF, on Windows as in Wine.
inline TBoxSeen ReadBoxOf(const std::function<void()>& Show)
{
    static TBoxSeen* seen = nullptr;
    TBoxSeen result;
    seen = &result;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) CALLBACK {
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND window, LPARAM) CALLBACK -> BOOL {
                wchar_t cls[16] {};
                if (seen->Shown || !::IsWindowVisible(window) || !::GetClassNameW(window, cls, 16)
                    || std::wstring(cls) != L"#32770")
                    return TRUE;
                wchar_t text[512] {};
                seen->Shown = true;
                seen->Caption = Utf8Of(text, ::GetWindowTextW(window, text, 512));
                seen->Text = Utf8Of(text, ::GetDlgItemTextW(window, 0xFFFF, text, 512));
                ::PostMessageW(window, WM_COMMAND, IDOK, 0);
                return FALSE;
            },
            0);
    });
    Show();
    ::KillTimer(nullptr, timer);
    seen = nullptr;
    return result;
}

inline bool BusyPointerShown()
{
    return ::GetCursor() == ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)); // IDC_WAIT
}
#else
#include "platform/qt/QtHandle.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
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

// Calls Show, reading the message box it shows, if any, and pressing its OK.
inline TBoxSeen ReadBoxOf(const std::function<void()>& Show)
{
    TBoxSeen seen;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (seen.Shown || !box || !box->isVisible())
            return;
        seen = { true, box->windowTitle().toStdString(), box->text().toStdString() };
        box->done(QMessageBox::Ok);
    });
    timer.start(10);
    Show();
    return seen;
}

inline bool BusyPointerShown()
{
    return QApplication::overrideCursor()
        && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}
#endif
