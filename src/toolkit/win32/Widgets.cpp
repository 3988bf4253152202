// The forms and their controls on Win32: Windows' own EDIT, BUTTON and
// STATIC controls in windows of the program's own class, with
// IsDialogMessageW for the dialog keys.  The places given at 96 dots per
// inch are scaled to the monitor's, and again when the form moves to a
// monitor of another density.
#include "FormsNative.h"
#include "Win32.h"

#include <map>

namespace {

// What the back end keeps of a form, in its window's GWLP_USERDATA.
struct TFormState {
    TForm* Form = nullptr;
    HFONT Font = nullptr;
    WORD DefaultId = 0;
    // The monitor's dots per inch, which the form is laid out at.
    int Dpi = 96;
    // The control that had the focus when the form was last active.
    HWND Focused = nullptr;
};

TFormState* StateOf(HWND Form)
{
    return reinterpret_cast<TFormState*>(::GetWindowLongPtrW(Form, GWLP_USERDATA));
}

HWND WindowOf(TForm* Form)
{
    return Hwnd(Form->Handle());
}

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

// The font at the form's density, for the form and all its controls.
void ApplyFont(HWND Window)
{
    TFormState& state = *StateOf(Window);
    if (state.Form->FontName().empty())
        return;
    const HFONT font = ::CreateFontW(-Scaled(state.Form->FontHeight(), state.Dpi), 0, 0, 0,
        FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
        DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, Wide(state.Form->FontName()).c_str());
    if (!font)
        return;
    ::SendMessageW(Window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (HWND child = ::GetWindow(Window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (state.Font)
        ::DeleteObject(state.Font);
    state.Font = font;
}

// The frame around the client size given, at the form's density.
SIZE FormFrame(HWND Window)
{
    const TFormState& state = *StateOf(Window);
    return FrameSize(Window, Scaled(state.Form->ClientWidth(), state.Dpi),
        Scaled(state.Form->ClientHeight(), state.Dpi), state.Dpi);
}

// A form's command: a button's press.  (Escape, which the dialog keys
// would make IDCANCEL, the key policy keeps from them: see KeyHook.)
void FormCommand(HWND Window, WPARAM W, LPARAM L)
{
    const WORD id = LOWORD(W);
    HWND control = reinterpret_cast<HWND>(L);
    if (!control)
        control = ::GetDlgItem(Window, id);
    if (HIWORD(W) == BN_CLICKED && control && id >= FirstButtonId && ::IsWindowEnabled(Window))
        if (auto* button = reinterpret_cast<TButton*>(::GetWindowLongPtrW(control, GWLP_USERDATA)))
            ButtonPressed(button);
}

// Gives a control the focus as a dialog does: an edit's text selected, so
// that typing replaces it; the default frame follows.
void FocusControl(HWND Control)
{
    if (::SendMessageW(Control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        ::SendMessageW(Control, EM_SETSEL, 0, -1);
    ::SetFocus(Control);
    ShowDefaultFrame(::GetParent(Control));
}

HWND MakeChild(TForm* Form, const wchar_t* Class, DWORD Style, DWORD ExStyle = 0)
{
    return ::CreateWindowExW(ExStyle, Class, L"", WS_CHILD | WS_VISIBLE | Style, 0, 0, 0, 0,
        WindowOf(Form), nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// As a dialog: the focused control kept while another window is active (a
// box, another program), and given the focus again; the form itself takes
// no keys, its control does.  True where the message is handled so.
bool KeepFocus(HWND Window, TFormState& State, UINT Message, WPARAM W)
{
    if (Message == WM_ACTIVATE && LOWORD(W) == WA_INACTIVE) {
        if (const HWND focus = ::GetFocus(); focus && ::IsChild(Window, focus))
            State.Focused = focus;
        return true;
    }
    const bool minimised = Message == WM_ACTIVATE && HIWORD(W);
    if (!State.Focused || !::IsChild(Window, State.Focused) || minimised)
        return false;
    ::SetFocus(State.Focused);
    ShowDefaultFrame(Window);
    return true;
}

// Moved to a monitor of another density: everything laid out again, where
// Windows suggests the frame.
void MovedToDensity(HWND Window, TFormState& State, int Dpi, const RECT& Suggested)
{
    State.Dpi = Dpi;
    ApplyFont(Window);
    for (TControl* control : State.Form->Controls())
        NativePlace(control);
    const SIZE frame = FormFrame(Window);
    ::SetWindowPos(Window, nullptr, Suggested.left, Suggested.top, frame.cx, frame.cy,
        SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void ShowDefaultFrame(HWND Window)
{
    // A dialog of the system's own class moves the frame itself; in a form,
    // IsDialogMessageW may not.  Wine's, moving the focus with Tab, takes it
    // off every button and gives it back to a button alone, so that a field
    // reached by Tab left none framed, although Enter there still presses
    // the default (DM_GETDEFID).  Done here, it holds however the focus came.
    const HWND focus = ::GetFocus();
    if (::GetWindowLongPtrW(Window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(FormProcedure)
        || !focus || !::IsChild(Window, focus))
        return;
    const TFormState* state = StateOf(Window);
    if (!state)
        return;
    constexpr LRESULT PushButton = DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON;
    const bool onButton = (::SendMessageW(focus, WM_GETDLGCODE, 0, 0) & PushButton) != 0;
    for (HWND child = ::GetWindow(Window, GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const LRESULT code = ::SendMessageW(child, WM_GETDLGCODE, 0, 0);
        if (!(code & PushButton))
            continue;
        const bool framed = onButton ? child == focus : ::GetDlgCtrlID(child) == state->DefaultId;
        if (framed != ((code & DLGC_DEFPUSHBUTTON) != 0))
            ::SendMessageW(child, BM_SETSTYLE, framed ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

int FormDpi(HWND Form)
{
    const TFormState* state = Form ? StateOf(Form) : nullptr;
    return state ? state->Dpi : SystemDpi();
}

// The window procedure of forms.  No exception leaves it: handlers run
// through Dispatch, which reports what escapes them.
LRESULT CALLBACK FormProcedure(HWND Window, UINT Message, WPARAM W, LPARAM L)
{
    try {
        if (LRESULT result = 0; SharedMessage(Window, Message, W, L, false, result))
            return result;
        TFormState* state = StateOf(Window);
        if (!state)
            return ::DefWindowProcW(Window, Message, W, L);
        switch (Message) {
        case DM_GETDEFID:
            return state->DefaultId ? MAKELRESULT(state->DefaultId, DC_HASDEFID) : 0;
        case DM_SETDEFID:
            state->DefaultId = static_cast<WORD>(W);
            return TRUE;
        case WM_COMMAND:
            FormCommand(Window, W, L);
            return 0;
        case WM_ACTIVATE:
        case WM_SETFOCUS:
            if (KeepFocus(Window, *state, Message, W))
                return 0;
            break;
        case WM_QUERYENDSESSION:
            return FormMayEndSession(state->Form) ? TRUE : FALSE;
        case WM_ENDSESSION:
            if (W)
                SessionEnds();
            return 0;
        case WM_CLOSE:
            if (FormMayClose(state->Form)) {
                ::ShowWindow(Window, SW_HIDE);
                if (state->Form == Application->MainForm)
                    ::PostQuitMessage(0);
            }
            return 0;
        case WM_DPICHANGED:
            MovedToDensity(Window, *state, HIWORD(W), *reinterpret_cast<const RECT*>(L));
            return 0;
        default:
            break;
        }
    } catch (...) {
        // Nothing may cross back into the system here.
    }
    return ::DefWindowProcW(Window, Message, W, L);
}

// ---- Forms

THandle NativeMakeForm(TForm* Form)
{
    RegisterClasses();
    auto* state = new TFormState;
    state->Form = Form;
    const HWND window = ::CreateWindowExW(DialogExStyle, FormClass, L"", DialogStyle, CW_USEDEFAULT,
        CW_USEDEFAULT, Scaled(200, SystemDpi()), Scaled(100, SystemDpi()), nullptr, nullptr,
        ::GetModuleHandleW(nullptr), state);
    if (!window) {
        delete state;
        return nullptr;
    }
    ::SetPropW(window, DialogProperty, reinterpret_cast<HANDLE>(1));
    state->Dpi = DpiOf(window);
    return HandleOf(window);
}

void NativeFreeForm(THandle Window)
{
    const HWND window = Hwnd(Window);
    TFormState* state = StateOf(window);
    ::RemovePropW(window, DialogProperty);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
    if (state->Font)
        ::DeleteObject(state->Font);
    delete state;
}

void NativeSetDialogFrame(TForm* Form)
{
    const HWND window = WindowOf(Form);
    ::SetWindowLongPtrW(window, GWL_STYLE, DialogStyle);
    ::SetWindowLongPtrW(window, GWL_EXSTYLE, DialogExStyle);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
        SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void NativeMoveForm(TForm* Form)
{
    const int dpi = StateOf(WindowOf(Form))->Dpi;
    ::SetWindowPos(WindowOf(Form), nullptr, Scaled(Form->Left(), dpi), Scaled(Form->Top(), dpi), 0,
        0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeSizeForm(TForm* Form)
{
    const SIZE frame = FormFrame(WindowOf(Form));
    ::SetWindowPos(WindowOf(Form), nullptr, 0, 0, frame.cx, frame.cy,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeSetColor(TForm* /*Form*/, TColor Color)
{
    switch (Color) {
    case TColor::clBtnFace: // the window class's background already
        break;
    }
}

void NativeSetFont(TForm* Form)
{
    // Windows maps "MS Sans Serif" to its own sans serif.
    ApplyFont(WindowOf(Form));
}

void NativeShowForm(TForm* Form)
{
    ::ShowWindow(WindowOf(Form), SW_SHOW);
    ::SetForegroundWindow(WindowOf(Form));
}

void NativeHideForm(TForm* Form)
{
    ::ShowWindow(WindowOf(Form), SW_HIDE);
}

void NativeCloseForm(TForm* Form)
{
    ::SendMessageW(WindowOf(Form), WM_CLOSE, 0, 0);
}

// ---- Controls

THandle NativeMakeLabel(TForm* Form)
{
    return HandleOf(MakeChild(Form, L"STATIC", SS_LEFT | SS_NOPREFIX));
}

THandle NativeMakeEdit(TForm* Form)
{
    const HWND edit
        = MakeChild(Form, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE);
    // As long a text as the control takes.
    if (edit)
        ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    return HandleOf(edit);
}

THandle NativeMakeButton(TForm* Form, TButton* Button)
{
    const HWND button = MakeChild(Form, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
    if (!button)
        return nullptr;
    // Buttons are told apart by their ids in the form's commands.
    static WORD nextId = FirstButtonId;
    ::SetWindowLongPtrW(button, GWLP_ID, nextId++);
    ::SetWindowLongPtrW(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Button));
    return HandleOf(button);
}

void NativeAddControl(TForm* Form, THandle Control)
{
    const HFONT font = StateOf(WindowOf(Form))->Font;
    ::SendMessageW(Hwnd(Control), WM_SETFONT,
        reinterpret_cast<WPARAM>(font ? font : ::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

void NativePlace(TControl* Control)
{
    const HWND control = Hwnd(Control->Handle());
    const int dpi = StateOf(WindowOf(Control->Form()))->Dpi;
    const TDesignBounds& b = Control->DesignBounds();
    const SIZE size = b.FitsCaption ? CaptionSize(control)
                                    : SIZE { Scaled(b.Width, dpi), Scaled(b.Height, dpi) };
    ::SetWindowPos(control, nullptr, Scaled(b.Left, dpi), Scaled(b.Top, dpi), size.cx, size.cy,
        SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeSetText(THandle Object, const std::string& Text)
{
    ::SetWindowTextW(Hwnd(Object), Wide(Text).c_str());
}

std::string NativeText(THandle Object)
{
    return Utf8(TextOf(Hwnd(Object)));
}

void NativeSetDefault(TButton* Button, bool Default)
{
    const HWND button = Hwnd(Button->Handle());
    ::SendMessageW(button, BM_SETSTYLE, Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    const auto id = static_cast<WORD>(::GetDlgCtrlID(button));
    ::SendMessageW(::GetParent(button), DM_SETDEFID, Default ? id : 0, 0);
}

void NativeSetLabelFor(TLabel* Label, TWinControl* Control)
{
    FieldLabels[Hwnd(Control->Handle())] = Hwnd(Label->Handle());
    PlaceLabelBefore(Hwnd(Control->Handle()));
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

bool NativeHasFocus(THandle Control)
{
    const HWND control = Hwnd(Control);
    const HWND form = ::GetParent(control);
    const TFormState* state = StateOf(form);
    // The control that has it, or, while another window is active, the one
    // that had it then.
    const HWND focus = ::GetFocus();
    if (focus && ::IsChild(form, focus))
        return focus == control;
    return state && state->Focused == control;
}

void NativeFocus(TWinControl* Control)
{
    const HWND form = WindowOf(Control->Form());
    StateOf(form)->Focused = Hwnd(Control->Handle());
    if (::IsWindowVisible(form))
        FocusControl(Hwnd(Control->Handle()));
}
