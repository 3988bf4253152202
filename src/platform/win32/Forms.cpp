// The toolkit's back end on Win32: Windows' own controls (EDIT, BUTTON,
// STATIC, msctls_progress32) in windows of the program's own classes, with
// IsDialogMessageW for the dialog keys.  Sizes and positions are given at
// 96 dots per inch and scaled to the system's.
#include "platform/Forms.h"

#include "platform/FormsNative.h"
#include "platform/SysUtils.h"
#include "platform/windows/Unicode.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <stdexcept>
#include <string>

namespace {

HWND Hwnd(THandle Handle)
{
    return reinterpret_cast<HWND>(Handle);
}

THandle HandleOf(HWND Window)
{
    return reinterpret_cast<THandle>(Window);
}

std::wstring TextOf(HWND Window)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(Window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(Window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The system's dots per inch.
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

// A function of user32 that older Windows lack, or nullptr.
template <class TFunction> TFunction User32Function(const char* Name)
{
    return reinterpret_cast<TFunction>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), Name)));
}

// The dots per inch of the monitor a window is on, where Windows tells them
// (from Windows 10 1607), else the system's.
int DpiOf(HWND Window)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto getDpi = User32Function<TGetDpiForWindow>("GetDpiForWindow");
    const UINT dpi = getDpi && Window ? getDpi(Window) : 0;
    return dpi ? static_cast<int>(dpi) : SystemDpi();
}

// A length given at 96 dots per inch, at Dpi, or at the system's.
int Scaled(int Length, int Dpi)
{
    return ::MulDiv(Length, Dpi, 96);
}

int Scaled(int Length)
{
    return Scaled(Length, SystemDpi());
}

// The frame around a window's client area of the given size, at Dpi.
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

// The size of a control's caption in its font.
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

constexpr const wchar_t* FormClass = L"Lumak3Form";
constexpr const wchar_t* BoxClass = L"Lumak3ProgressBox";
// Marks the program's own dialogs, whose keys IsDialogMessageW handles.
constexpr const wchar_t* DialogProperty = L"Lumak3Dialog";
constexpr WORD FirstButtonId = 100;

// Busy pointers shown (TBusyCursor); the form whose keys and clicks are held
// back while work runs off the window's thread; and until when input is
// dropped after the work.
int BusyCount = 0;
HWND BlockedForm = nullptr;
DWORD DropInputUntil = 0;
bool DroppingInput = false;

// The label that names each field, kept just before it among its siblings,
// where screen readers look for a field's name.
std::map<HWND, HWND> FieldLabels;

void PlaceLabelBefore(HWND Field)
{
    const auto label = FieldLabels.find(Field);
    if (label == FieldLabels.end())
        return;
    HWND before = ::GetWindow(Field, GW_HWNDPREV);
    if (before == label->second)
        return;
    ::SetWindowPos(label->second, before ? before : HWND_TOP, 0, 0, 0, 0,
        SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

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
    if (BlockedForm && IsClientInput(Message.message) && Message.hwnd
        && ::GetAncestor(Message.hwnd, GA_ROOT) == BlockedForm)
        return;
    if (DroppingInput && IsInput(Message.message)) {
        if (static_cast<LONG>(::GetTickCount() - DropInputUntil) < 0)
            return;
        DroppingInput = false;
    }
    if (HWND root = Message.hwnd ? ::GetAncestor(Message.hwnd, GA_ROOT) : nullptr;
        root && ::GetPropW(root, DialogProperty) && ::IsDialogMessageW(root, &Message))
        return;
    ::TranslateMessage(&Message);
    ::DispatchMessageW(&Message);
}

// The pointer over a window of the program: busy, or busy but taking input.
bool SetBusyPointer(bool TakesInput)
{
    if (BusyCount == 0)
        return false;
    ::SetCursor(::LoadCursorW(nullptr, TakesInput ? IDC_APPSTARTING : IDC_WAIT));
    return true;
}

// What the program's windows, forms and progress boxes, handle alike: the
// object a window is made for, kept from its creation; labels on the face
// colour; the busy pointer (over a box, one that takes input).  True, with
// Result set, for a message handled here.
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

} // namespace

// ---- The back end's parts

// A control's place as given, at 96 dots per inch; a label sized to its
// caption keeps only its left and top.
struct TPlace {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool FitsCaption = false;
};

struct TForm::TNative {
    TForm* Form = nullptr;
    HWND Window = nullptr;
    HFONT Font = nullptr;
    WORD DefaultId = 0;
    // The monitor's dots per inch, and what was given at 96 of them, so that
    // all can be laid out again when the form moves to a monitor of another
    // density.
    int Dpi = 96;
    int ClientWidth = 0, ClientHeight = 0;
    std::wstring FontName;
    int FontHeight = 0;
    std::map<HWND, TPlace> Places;

    // The font at the form's density, for the form and all its controls.
    void ApplyFont()
    {
        if (FontName.empty())
            return;
        const HFONT font = ::CreateFontW(-Scaled(FontHeight, Dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
            FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
            DEFAULT_PITCH | FF_SWISS, FontName.c_str());
        if (!font)
            return;
        ::SendMessageW(Window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        for (HWND child = ::GetWindow(Window, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT))
            ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (Font)
            ::DeleteObject(Font);
        Font = font;
    }

    // A control at its place, at the form's density.
    void Place(HWND Control)
    {
        const TPlace& p = Places[Control];
        SIZE size { Scaled(p.Width, Dpi), Scaled(p.Height, Dpi) };
        if (p.FitsCaption)
            size = CaptionSize(Control);
        ::SetWindowPos(Control, nullptr, Scaled(p.Left, Dpi), Scaled(p.Top, Dpi), size.cx, size.cy,
            SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // The frame around the client size given, at the form's density.
    void Resize()
    {
        const SIZE frame
            = FrameSize(Window, Scaled(ClientWidth, Dpi), Scaled(ClientHeight, Dpi), Dpi);
        ::SetWindowPos(
            Window, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
};

// The Win32 back end keeps nothing of its own for the application: window
// classes are registered once for the process.
struct TApplication::TNative { };

// ---- TControl

TControl::TControl(TForm* AOwner, THandle AHandle)
    : TComponent(AOwner)
    , NativeHandle(AHandle)
{
    if (!NativeHandle)
        throw std::runtime_error("The window could not be created");
    ::SendMessageW(Hwnd(NativeHandle), WM_SETFONT,
        reinterpret_cast<WPARAM>(
            AOwner->Native->Font ? AOwner->Native->Font : ::GetStockObject(DEFAULT_GUI_FONT)),
        FALSE);
}

THandle TControl::ClientOf(TForm* AForm)
{
    return HandleOf(AForm->Native->Window);
}

namespace {

// The native part of the form a control is on.
TForm::TNative* FormPartOf(HWND Control);

} // namespace

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    const HWND control = Hwnd(NativeHandle);
    TForm::TNative* form = FormPartOf(control);
    TPlace& place = form->Places[control];
    place.Left = ALeft;
    place.Top = ATop;
    place.Width = AWidth;
    place.Height = AHeight;
    form->Place(control);
}

// ---- TWinControl

TWinControl::TWinControl(TForm* AOwner, THandle AHandle)
    : TControl(AOwner, AHandle)
    , Form(AOwner)
{
    Form->TabControls.push_back(this);
}

void NativeSetTabOrder(const std::vector<TWinControl*>& Controls)
{
    // Tab goes through the siblings in their order: each after the one before.
    for (std::size_t i = 1; i < Controls.size(); ++i)
        ::SetWindowPos(Hwnd(Controls[i]->Handle()), Hwnd(Controls[i - 1]->Handle()), 0, 0, 0, 0,
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (TWinControl* control : Controls)
        PlaceLabelBefore(Hwnd(control->Handle()));
}

namespace {

HWND MakeChild(THandle Parent, const wchar_t* Class, DWORD Style, DWORD ExStyle = 0)
{
    return ::CreateWindowExW(ExStyle, Class, L"", WS_CHILD | WS_VISIBLE | Style, 0, 0, 0, 0,
        Hwnd(Parent), nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

} // namespace

// ---- TLabel

TLabel::TLabel(TForm* AOwner)
    : TControl(AOwner, HandleOf(MakeChild(ClientOf(AOwner), L"STATIC", SS_LEFT | SS_NOPREFIX)))
{
}

void TLabel::SetCaption(const std::string& ACaption)
{
    ::SetWindowTextW(Hwnd(NativeHandle), Wide(ACaption).c_str());
    AdjustBounds();
}

void TLabel::SetFocusControl(TWinControl* AControl)
{
    FieldLabels[Hwnd(AControl->Handle())] = Hwnd(NativeHandle);
    PlaceLabelBefore(Hwnd(AControl->Handle()));
}

void TLabel::AdjustBounds()
{
    const HWND label = Hwnd(NativeHandle);
    TForm::TNative* form = FormPartOf(label);
    form->Places[label].FitsCaption = true;
    form->Place(label);
}

// ---- TEdit

TEdit::TEdit(TForm* AOwner)
    : TWinControl(AOwner,
        HandleOf(MakeChild(
            ClientOf(AOwner), L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE)))
{
    // As long a text as the control takes.
    ::SendMessageW(Hwnd(NativeHandle), EM_SETLIMITTEXT, 0, 0);
}

void TEdit::SetText(const std::string& AText)
{
    ::SetWindowTextW(Hwnd(NativeHandle), Wide(AText).c_str());
}

std::string TEdit::Text() const
{
    return Utf8(TextOf(Hwnd(NativeHandle)));
}

// ---- TButton

TButton::TButton(TForm* AOwner)
    : TWinControl(
        AOwner, HandleOf(MakeChild(ClientOf(AOwner), L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON)))
{
    // Buttons are told apart by their ids in the form's commands.
    static WORD nextId = FirstButtonId;
    const HWND button = Hwnd(NativeHandle);
    ::SetWindowLongPtrW(button, GWLP_ID, nextId++);
    ::SetWindowLongPtrW(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TButton::SetCaption(const std::string& ACaption)
{
    ::SetWindowTextW(Hwnd(NativeHandle), Wide(ACaption).c_str());
}

void TButton::SetDefault(bool ADefault)
{
    const HWND button = Hwnd(NativeHandle);
    const HWND form = ::GetParent(button);
    ::SendMessageW(button, BM_SETSTYLE, ADefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    const auto id = static_cast<WORD>(::GetDlgCtrlID(button));
    ::SendMessageW(form, DM_SETDEFID, ADefault ? id : 0, 0);
}

// ---- TForm

namespace {

// A form's window keeps the form's native part.
TForm::TNative* NativeOf(HWND Window)
{
    return reinterpret_cast<TForm::TNative*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
}

TForm::TNative* FormPartOf(HWND Control)
{
    return NativeOf(::GetParent(Control));
}

} // namespace

namespace {

// The window procedure of forms.  No exception leaves it: handlers run
// through Dispatch, which reports what escapes them.
LRESULT CALLBACK FormProcedure(HWND Window, UINT Message, WPARAM W, LPARAM L)
{
    try {
        if (LRESULT result = 0; SharedMessage(Window, Message, W, L, false, result))
            return result;
        TForm::TNative* part = NativeOf(Window);
        if (!part)
            return ::DefWindowProcW(Window, Message, W, L);
        TForm::TNative& native = *part;
        TForm* form = native.Form;
        switch (Message) {
        case DM_GETDEFID:
            return native.DefaultId ? MAKELRESULT(native.DefaultId, DC_HASDEFID) : 0;
        case DM_SETDEFID:
            native.DefaultId = static_cast<WORD>(W);
            return TRUE;
        case WM_COMMAND: {
            const WORD id = LOWORD(W);
            if (id == IDCANCEL)
                return 0; // Escape: bound to no button here
            HWND control = reinterpret_cast<HWND>(L);
            if (!control)
                control = ::GetDlgItem(Window, id);
            if (HIWORD(W) == BN_CLICKED && control && id >= FirstButtonId) {
                auto* button
                    = reinterpret_cast<TButton*>(::GetWindowLongPtrW(control, GWLP_USERDATA));
                if (button && button->OnClick && ::IsWindowEnabled(Window))
                    Application->Dispatch([button] { button->OnClick(button); });
            }
            return 0;
        }
        case WM_CLOSE: {
            bool canClose = true;
            if (form->OnCloseQuery)
                Application->Dispatch([&] { form->OnCloseQuery(form, canClose); });
            if (canClose) {
                ::ShowWindow(Window, SW_HIDE);
                if (form == Application->MainForm)
                    ::PostQuitMessage(0);
            }
            return 0;
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another density: everything laid out
            // again, where Windows suggests the frame.
            native.Dpi = HIWORD(W);
            native.ApplyFont();
            for (const auto& entry : native.Places)
                native.Place(entry.first);
            const auto* suggested = reinterpret_cast<const RECT*>(L);
            const SIZE frame = FrameSize(Window, Scaled(native.ClientWidth, native.Dpi),
                Scaled(native.ClientHeight, native.Dpi), native.Dpi);
            ::SetWindowPos(Window, nullptr, suggested->left, suggested->top, frame.cx, frame.cy,
                SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        default:
            break;
        }
    } catch (...) {
        // Nothing may cross back into the system here.
    }
    return ::DefWindowProcW(Window, Message, W, L);
}

constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD DialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

void RegisterClasses();

} // namespace

TForm::TForm(TComponent* AOwner)
    : TComponent(AOwner)
    , Native(std::make_unique<TNative>())
{
    RegisterClasses();
    Native->Form = this;
    Native->Window = ::CreateWindowExW(DialogExStyle, FormClass, L"", DialogStyle, CW_USEDEFAULT,
        CW_USEDEFAULT, Scaled(200), Scaled(100), nullptr, nullptr, ::GetModuleHandleW(nullptr),
        Native.get());
    if (!Native->Window)
        throw std::runtime_error("The window could not be created");
    ::SetPropW(Native->Window, DialogProperty, reinterpret_cast<HANDLE>(1));
    Native->Dpi = DpiOf(Native->Window);
}

TForm::~TForm()
{
    DestroyComponents();
    ::RemovePropW(Native->Window, DialogProperty);
    ::DestroyWindow(Native->Window);
    if (Native->Font)
        ::DeleteObject(Native->Font);
}

THandle TForm::Handle() const
{
    return HandleOf(Native->Window);
}

void TForm::SetCaption(const std::string& ACaption)
{
    ::SetWindowTextW(Native->Window, Wide(ACaption).c_str());
}

void TForm::SetBorderStyle(TFormBorderStyle AStyle)
{
    switch (AStyle) {
    case TFormBorderStyle::bsDialog:
        // Title and close box only, and no sizing frame.
        ::SetWindowLongPtrW(Native->Window, GWL_STYLE, DialogStyle);
        ::SetWindowLongPtrW(Native->Window, GWL_EXSTYLE, DialogExStyle);
        ::SetWindowPos(Native->Window, nullptr, 0, 0, 0, 0,
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        break;
    }
}

void TForm::SetPosition(int ALeft, int ATop)
{
    ::SetWindowPos(Native->Window, nullptr, Scaled(ALeft, Native->Dpi), Scaled(ATop, Native->Dpi),
        0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetClientSize(int AWidth, int AHeight)
{
    Native->ClientWidth = AWidth;
    Native->ClientHeight = AHeight;
    Native->Resize();
}

void TForm::SetColor(TColor AColor)
{
    switch (AColor) {
    case TColor::clBtnFace: // the window class's background already
        break;
    }
}

void TForm::SetFont(const std::string& AName, int AHeight)
{
    // The characters' height, whatever the sign (a negative height asks for
    // it in Windows' own convention); Windows maps "MS Sans Serif" to its
    // own sans serif.
    Native->FontName = Wide(AName);
    Native->FontHeight = std::abs(AHeight);
    Native->ApplyFont();
}

void TForm::SetActiveControl(TWinControl* AControl)
{
    ActiveControl = AControl;
    if (::IsWindowVisible(Native->Window))
        ::SetFocus(Hwnd(AControl->Handle()));
}

void TForm::Show()
{
    ::ShowWindow(Native->Window, SW_SHOW);
    ::SetForegroundWindow(Native->Window);
    if (ActiveControl)
        ::SetFocus(Hwnd(ActiveControl->Handle()));
}

void TForm::Close()
{
    ::SendMessageW(Native->Window, WM_CLOSE, 0, 0);
}

// ---- TApplication

TApplication::TApplication()
    : TComponent(nullptr)
    , Native(std::make_unique<TNative>())
{
}

TApplication::~TApplication()
{
    DestroyComponents();
}

namespace {

LRESULT CALLBACK BoxProcedure(HWND Window, UINT Message, WPARAM W, LPARAM L);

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

} // namespace

void TApplication::Initialize(int /*argc*/, char** /*argv*/)
{
    // The program is a console program, for its command line.  Started on
    // its own (from the Start menu or Explorer) it has a console of its own,
    // which the window does not need.
    DWORD processes[2];
    if (::GetConsoleProcessList(processes, 2) == 1)
        ::FreeConsole();
    RegisterClasses();
}

void TApplication::Run()
{
    if (!MainForm)
        return;
    MainForm->Show();
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        HandleMessage(message);
    DestroyComponents();
    MainForm = nullptr;
}

void TApplication::SetDesktopIdentity(
    const std::string& /*DesktopFileId*/, const std::string& /*IconName*/)
{
    // On Windows the executable carries its name and icon in its resources.
}

std::string TApplication::Title() const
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

namespace {

HWND MainWindow()
{
    return Application->MainForm ? Hwnd(Application->MainForm->Handle()) : nullptr;
}

} // namespace

void NativeShowError(const std::string& Text)
{
    ::MessageBoxW(
        MainWindow(), Wide(Text).c_str(), Wide(Application->Title()).c_str(), MB_OK | MB_ICONERROR);
}

// ---- Message box and pointer

void ShowMessage(const std::string& Msg)
{
    ::MessageBoxW(MainWindow(), Wide(Msg).c_str(), Wide(Application->Title()).c_str(), MB_OK);
}

TBusyCursor::TBusyCursor()
{
    ++BusyCount;
    SetBusyPointer(false);
}

TBusyCursor::~TBusyCursor()
{
    --BusyCount;
    if (BusyCount == 0)
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}

// ---- Work off the window's thread

void RunInBackground(
    const std::function<void()>& Work, const std::function<void()>& OnTick, int TickMilliseconds)
{
    const std::chrono::milliseconds tick(TickMilliseconds);
    std::future<void> work = std::async(std::launch::async, Work);
    // Most runs end within a tick and show nothing, as if run right here.
    if (work.wait_for(tick) != std::future_status::ready) {
        // The form takes no keys or clicks meanwhile, though its frame still
        // moves it and its close box asks it to close (which stops the work);
        // windows repaint, and a box the ticks show takes input.
        BlockedForm = MainWindow();
        auto next = std::chrono::steady_clock::now() + tick;
        bool quit = false;
        int quitCode = 0;
        while (work.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                next - std::chrono::steady_clock::now());
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE,
                static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0)), QS_ALLINPUT);
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    quit = true;
                    quitCode = static_cast<int>(message.wParam);
                    continue;
                }
                HandleMessage(message);
            }
            if (std::chrono::steady_clock::now() >= next) {
                Application->Dispatch(OnTick);
                next += tick;
            }
        }
        BlockedForm = nullptr;
        // Input that arrives as the work ends was meant for the box, not the
        // form (a second Enter on Stop): dropped for a moment.
        DroppingInput = true;
        DropInputUntil = ::GetTickCount() + 300;
        if (quit)
            ::PostQuitMessage(quitCode);
    }
    work.get(); // raises what Work raised
}

// ---- TProgressBox

struct TProgressBox::TNative {
    HWND Window = nullptr;
    HWND Text = nullptr;
    HWND Bar = nullptr;
    HWND Status = nullptr;
    HWND Button = nullptr;
};

namespace {

constexpr WORD StopId = FirstButtonId;

// Layout of the box, at 96 dots per inch.
constexpr int Margin = 11;
constexpr int LineHeight = 13;
constexpr int BarHeight = 18;
constexpr int Gap = 8;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int MinimumWidth = 300;

LRESULT CALLBACK BoxProcedure(HWND Window, UINT Message, WPARAM W, LPARAM L)
{
    try {
        if (LRESULT result = 0; SharedMessage(Window, Message, W, L, true, result))
            return result;
        auto* box = reinterpret_cast<TProgressBox*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
        const auto stop = [box] {
            if (box && box->OnStop)
                Application->Dispatch(box->OnStop);
        };
        switch (Message) {
        case DM_GETDEFID:
            return MAKELRESULT(StopId, DC_HASDEFID);
        case WM_COMMAND:
            // Stop, Enter on it, and Escape.
            if ((LOWORD(W) == StopId && HIWORD(W) == BN_CLICKED) || LOWORD(W) == IDCANCEL)
                stop();
            return 0;
        case WM_CLOSE: // the close box
            stop();
            return 0;
        default:
            break;
        }
    } catch (...) {
        // Nothing may cross back into the system here.
    }
    return ::DefWindowProcW(Window, Message, W, L);
}

} // namespace

TProgressBox::TProgressBox(const std::string& Text, const std::string& ButtonCaption)
    : Native(std::make_unique<TNative>())
{
    RegisterClasses();
    const HWND owner = MainWindow();
    // At the density of the form it belongs to.
    const int dpi = owner && NativeOf(owner) ? NativeOf(owner)->Dpi : SystemDpi();
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    Native->Window = ::CreateWindowExW(DialogExStyle, BoxClass, Wide(Application->Title()).c_str(),
        DialogStyle, 0, 0, 0, 0, owner, nullptr, instance, this);
    if (!Native->Window)
        throw std::runtime_error("The window could not be created");
    ::SetPropW(Native->Window, DialogProperty, reinterpret_cast<HANDLE>(1));
    const auto font = owner ? ::SendMessageW(owner, WM_GETFONT, 0, 0) : 0;
    const auto make = [&](const wchar_t* cls, DWORD style, const std::wstring& caption) {
        const HWND child = ::CreateWindowExW(0, cls, caption.c_str(), WS_CHILD | WS_VISIBLE | style,
            0, 0, 0, 0, Native->Window, nullptr, instance, nullptr);
        ::SendMessageW(child, WM_SETFONT,
            font ? static_cast<WPARAM>(font)
                 : reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)),
            FALSE);
        return child;
    };
    // The text just before the bar: screen readers name the bar by it.
    const std::wstring text = Wide(Text);
    Native->Text = make(L"STATIC", SS_LEFT | SS_NOPREFIX, text);
    Native->Bar = make(PROGRESS_CLASSW, PBS_SMOOTH, L"");
    ::SendMessageW(Native->Bar, PBM_SETRANGE32, 0, 100);
    Native->Status = make(L"STATIC", SS_LEFT | SS_NOPREFIX, L"");
    Native->Button = make(L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON, Wide(ButtonCaption));
    ::SetWindowLongPtrW(Native->Button, GWLP_ID, StopId);

    const int width
        = std::max(static_cast<int>(CaptionSize(Native->Text).cx), Scaled(MinimumWidth, dpi));
    int y = Scaled(Margin, dpi);
    const int x = Scaled(Margin, dpi);
    const auto place = [&](HWND child, int w, int h) {
        ::SetWindowPos(child, nullptr, x + width - w, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        y += h;
    };
    place(Native->Text, width, Scaled(LineHeight, dpi));
    y += Scaled(Gap, dpi);
    place(Native->Bar, width, Scaled(BarHeight, dpi));
    y += Scaled(Gap, dpi);
    place(Native->Status, width, Scaled(LineHeight, dpi));
    y += Scaled(Margin, dpi);
    place(Native->Button, Scaled(ButtonWidth, dpi), Scaled(ButtonHeight, dpi));
    y += Scaled(Margin, dpi);

    // Its size, centred on the main form.
    const SIZE frame = FrameSize(Native->Window, width + 2 * x, y, dpi);
    const int w = frame.cx, h = frame.cy;
    RECT over {};
    if (!owner || !::GetWindowRect(owner, &over))
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
    ::SetWindowPos(Native->Window, nullptr, (over.left + over.right - w) / 2,
        (over.top + over.bottom - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

TProgressBox::~TProgressBox()
{
    ::RemovePropW(Native->Window, DialogProperty);
    ::DestroyWindow(Native->Window);
}

void TProgressBox::SetPosition(int Percent)
{
    ::SendMessageW(Native->Bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(Percent, 0, 100)), 0);
}

void TProgressBox::SetStatus(const std::string& Status)
{
    ::SetWindowTextW(Native->Status, Wide(Status).c_str());
}

void TProgressBox::SetButtonEnabled(bool Enabled)
{
    ::EnableWindow(Native->Button, Enabled);
}

void TProgressBox::Show()
{
    ::ShowWindow(Native->Window, SW_SHOW);
    ::SetForegroundWindow(Native->Window);
    ::SetFocus(Native->Button);
}

THandle TProgressBox::Handle() const
{
    return HandleOf(Native->Window);
}
