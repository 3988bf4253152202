// What the files of the Win32 back end share: handles, lengths at the
// system's density, the program's window classes, and the messages every
// window of the program handles alike.
#pragma once

#include "Forms.h"
#include "Unicode.h"

#include <commctrl.h>

#include <string>

inline HWND Hwnd(THandle Handle)
{
    return reinterpret_cast<HWND>(Handle);
}

inline THandle HandleOf(HWND Window)
{
    return reinterpret_cast<THandle>(Window);
}

// A window's text.
std::wstring TextOf(HWND Window);

// The system's dots per inch; those of the monitor a window is on, where
// Windows tells them (from Windows 10 1607), else the system's.
int SystemDpi();
int DpiOf(HWND Window);

// A length given at 96 dots per inch, at Dpi.
inline int Scaled(int Length, int Dpi)
{
    return ::MulDiv(Length, Dpi, 96);
}

// The frame around a window's client area of the given size, at Dpi.
SIZE FrameSize(HWND Window, int ClientWidth, int ClientHeight, int Dpi);
// The size of a control's caption in its font.
SIZE CaptionSize(HWND Control);

// The program's window classes, registered once; and the style of its
// dialogs: title and close box only, and no sizing frame.
constexpr const wchar_t* FormClass = L"Lumak3Form";
constexpr const wchar_t* BoxClass = L"Lumak3ProgressBox";
constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD DialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
void RegisterClasses();
LRESULT CALLBACK FormProcedure(HWND Window, UINT Message, WPARAM W, LPARAM L);
LRESULT CALLBACK BoxProcedure(HWND Window, UINT Message, WPARAM W, LPARAM L);

// Marks the program's own dialogs, whose keys IsDialogMessageW handles.
constexpr const wchar_t* DialogProperty = L"Lumak3Dialog";
// The first id of the buttons in a form's or a box's commands.
constexpr WORD FirstButtonId = 100;

// The main form's window, or nullptr.
HWND MainWindow();
// The dots per inch a form is laid out at.
int FormDpi(HWND Form);
// The default button's frame where a dialog shows it, once the focus has
// moved in a form: on the push button that has the focus, else on the
// form's default button.  Nothing for another window.
void ShowDefaultFrame(HWND Window);

// The kinds of message box: a message, an error (its icon and its sound),
// or a text of lines and columns (in a fixed-pitch font, as wide as its
// lines).
enum class TBoxKind { Message, Error, Columns };
// Shows a modal box over the main form (MessageBox.cpp): the text Shown,
// each of its lines broken only where it would not fit, an OK button, and
// the Caption; centred on the screen.  Returns once it is dismissed.
void ShowBox(const std::string& Caption, const std::string& Shown, TBoxKind Kind);

// What the program's windows, forms and progress boxes, handle alike: the
// object a window is made for, kept from its creation (GWLP_USERDATA);
// labels on the face colour; the busy pointer (over a box, one that takes
// input).  True, with Result set, for a message handled here.
bool SharedMessage(HWND Window, UINT Message, WPARAM W, LPARAM L, bool TakesInput, LRESULT& Result);
