// What the toolkit's tests read back from the window system, for either
// back end: where a control or a form is, whether a form keeps its size,
// and the name a screen reader gives a control.
#pragma once

#include "platform/Forms.h"

#include <string>

struct TBounds {
    int Left, Top, Width, Height;
    bool operator==(const TBounds&) const = default;
};

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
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
#else
#include "platform/qt/QtHandle.h"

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
#endif
