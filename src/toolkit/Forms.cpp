// The part of the toolkit that every back end shares: ownership of
// components, the controls' places as given, the tab order and the active
// control, the boxes' texts and titles, the default error report, the
// events the back ends tell of, and the application's life.  Work off the
// window's thread is Work.cpp's, what a key does Keys.cpp's, a box's text
// shaped for the screen BoxText.cpp's.  The back end does what the window
// system must, through the hooks of FormsNative.h.
#include "Forms.h"

#include "FormsNative.h"
#include "FormsShared.h"
#include "Process.h"
#include "SysUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

// Lives to the end of the process: Run tears the window system down itself,
// and a static object would outlive the window system's own statics.
TApplication* Application = new TApplication;

// ---- TComponent

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->Components.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
}

void TComponent::DestroyComponents()
{
    while (!Components.empty()) {
        TComponent* last = Components.back();
        Components.pop_back();
        delete last;
    }
}

// ---- Controls

TControl::TControl(TForm* AOwner, THandle AHandle)
    : TComponent(AOwner)
    , NativeHandle(AHandle)
    , OwnerForm(AOwner)
{
    if (!NativeHandle)
        throw std::runtime_error("The window could not be created");
    OwnerForm->ControlList.push_back(this);
    NativeAddControl(OwnerForm, NativeHandle);
}

TControl::~TControl()
{
    std::erase(OwnerForm->ControlList, this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    Bounds.Left = ALeft;
    Bounds.Top = ATop;
    Bounds.Width = AWidth;
    Bounds.Height = AHeight;
    NativePlace(this);
}

TWinControl::TWinControl(TForm* AOwner, THandle AHandle)
    : TControl(AOwner, AHandle)
{
}

TWinControl::~TWinControl()
{
    if (Form()->ActiveControl == this)
        Form()->ActiveControl = nullptr;
}

void TWinControl::SetTabOrder(int ATabOrder)
{
    TabOrderValue = ATabOrder;
    Form()->ApplyTabOrder();
}

TLabel::TLabel(TForm* AOwner)
    : TControl(AOwner, NativeMakeLabel(AOwner))
{
}

void TLabel::SetCaption(const std::string& ACaption)
{
    NativeSetText(NativeHandle, ACaption);
    AdjustBounds();
}

void TLabel::SetFocusControl(TWinControl* AControl)
{
    NativeSetLabelFor(this, AControl);
}

void TLabel::AdjustBounds()
{
    Bounds.FitsCaption = true;
    NativePlace(this);
}

TEdit::TEdit(TForm* AOwner)
    : TWinControl(AOwner, NativeMakeEdit(AOwner))
{
}

void TEdit::SetText(const std::string& AText)
{
    NativeSetText(NativeHandle, AText);
}

std::string TEdit::Text() const
{
    return NativeText(NativeHandle);
}

TButton::TButton(TForm* AOwner)
    : TWinControl(AOwner, NativeMakeButton(AOwner, this))
{
}

void TButton::SetCaption(const std::string& ACaption)
{
    NativeSetText(NativeHandle, ACaption);
}

void TButton::SetDefault(bool ADefault)
{
    NativeSetDefault(this, ADefault);
}

void ButtonPressed(TButton* Button)
{
    // One handler at a time: a press that comes while a button's handler
    // runs (its work, a box it shows) or while work runs starts nothing,
    // however it came.  Assistive technology presses a button around the
    // input held back from the form, and a box's modal loop lets it through.
    if (!Button->OnClick || THandling::UnderWay())
        return;
    {
        const THandling handling;
        Application->Dispatch([Button] { Button->OnClick(Button); });
    }
    // What was typed or clicked while the handler ran was meant for what
    // the window showed then.
    FenceForms();
}

// ---- TForm

TForm::TForm(TComponent* AOwner)
    : TComponent(AOwner)
    , Window(NativeMakeForm(this))
{
    if (!Window)
        throw std::runtime_error("The window could not be created");
}

TForm::~TForm()
{
    DestroyComponents();
    NativeFreeForm(Window);
}

void TForm::SetCaption(const std::string& ACaption)
{
    NativeSetText(Window, ACaption);
}

void TForm::SetBorderStyle(TFormBorderStyle AStyle)
{
    switch (AStyle) {
    case TFormBorderStyle::bsDialog:
        NativeSetDialogFrame(this);
        break;
    }
}

void TForm::SetPosition(int ALeft, int ATop)
{
    LeftValue = ALeft;
    TopValue = ATop;
    NativeMoveForm(this);
}

void TForm::SetClientSize(int AWidth, int AHeight)
{
    ClientWidthValue = AWidth;
    ClientHeightValue = AHeight;
    NativeSizeForm(this);
}

void TForm::SetColor(TColor AColor)
{
    NativeSetColor(this, AColor);
}

void TForm::SetFont(const std::string& AName, int AHeight)
{
    FontNameValue = AName;
    FontHeightValue = std::abs(AHeight);
    NativeSetFont(this);
}

void TForm::ApplyTabOrder()
{
    std::vector<TWinControl*> ordered;
    for (TControl* c : ControlList)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->TabOrder() >= 0)
            ordered.push_back(w);
    std::stable_sort(ordered.begin(), ordered.end(),
        [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    NativeSetTabOrder(ordered);
}

void TForm::SetActiveControl(TWinControl* AControl)
{
    ActiveControl = AControl;
    NativeFocus(AControl);
}

void TForm::Show()
{
    NativeShowForm(this);
    if (ActiveControl)
        NativeFocus(ActiveControl);
}

void TForm::Hide()
{
    NativeHideForm(this);
}

void TForm::Close()
{
    NativeCloseForm(this);
}

TWinControl* TForm::FocusedControl() const
{
    for (TControl* control : ControlList)
        if (auto* w = dynamic_cast<TWinControl*>(control); w && NativeHasFocus(w->Handle()))
            return w;
    return nullptr;
}

bool FormMayClose(TForm* Form)
{
    bool canClose = true;
    if (Form->OnCloseQuery)
        Application->Dispatch([&] { Form->OnCloseQuery(Form, canClose); });
    return canClose;
}

namespace {
int EndSignalValue = 0;
// Far beyond the window system's usual end, which takes milliseconds.
constexpr std::chrono::seconds ShutdownBound { 5 };
} // namespace

void EndRequested(int Signal)
{
    if (!EndSignalValue)
        EndSignalValue = Signal;
    if (Application->MainForm)
        Application->MainForm->Close();
}

// ---- TApplication

TApplication::TApplication()
    : TComponent(nullptr)
{
}

TApplication::~TApplication()
{
    DestroyComponents();
}

namespace {

// The threads that the window system makes of its own, at once, with one to
// spare: Qt reads the X server's events on one and speaks to the session
// bus on another (whose accessibility bridge may take one more), and waits
// for ever where one cannot be made.
constexpr int WindowSystemThreads = 3;

TStartResult Start(int argc, char** argv)
{
    if (!ThreadsCanBeMade(WindowSystemThreads))
        return { false,
            NativeProgramName()
                + ": cannot show the window: the window system needs threads of its own, and "
                  "this process may make none (ulimit -u); lumak3 --write writes the table "
                  "without a window",
            {} };
    TStartResult started = NativeInitialize(argc, argv);
    // Input goes through InputTaken, by the time it was made, and the keys
    // through KeyAction: a box or a button answers a fresh press, not a held
    // key, and Escape closes no form.
    if (started.Started)
        NativeWatchInput();
    return started;
}

} // namespace

TStartResult TApplication::Initialize(int argc, char** argv)
{
    static const TStartResult started = Start(argc, argv);
    return started;
}

void TApplication::Run()
{
    if (!MainForm)
        return;
    MainForm->Show();
    NativeRunLoop(MainForm);
    // The windows are gone from the screen; work let go still ends.
    WaitForReleasedWork();
    DestroyComponents();
    MainForm = nullptr;
    EndWithinBound(NativeShutdown, ShutdownBound, EndSignalValue);
}

int TApplication::EndSignal() const
{
    return EndSignalValue;
}

void TApplication::SetDesktopIdentity(const std::string& DesktopFileId, const std::string& IconName)
{
    NativeSetDesktopIdentity(DesktopFileId, IconName);
}

std::string TApplication::Title() const
{
    return NativeProgramName();
}

// ---- Boxes and errors

void TApplication::ShowException(const std::exception& E)
{
    if (dynamic_cast<const EAbort*>(&E))
        return;
    const TBoxUp up;
    const std::string text = BoxText(E.what());
    NativeMessageBox(Title(), text, ShownOnScreen(text), true);
}

void TApplication::Dispatch(const std::function<void()>& Handler)
{
    // No exception may cross the window system's message loop: report it
    // here, as the platform's default handler would, and go back to waiting.
    try {
        Handler();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
}

void ShowMessage(const std::string& Msg)
{
    const TBoxUp up;
    const std::string text = BoxText(Msg);
    NativeMessageBox(Application->Title(), text, ShownOnScreen(text), false);
}

void ShowText(const std::string& Text)
{
    const TBoxUp up;
    NativeTextBox(Application->Title(), BoxText(Text));
}

namespace {

int BusyCount = 0; // busy pointers alive

} // namespace

TBusyCursor::TBusyCursor()
{
    if (BusyCount++ == 0)
        NativeBusyPointer(true);
}

TBusyCursor::~TBusyCursor()
{
    if (--BusyCount == 0)
        NativeBusyPointer(false);
}

// ---- TProgressBox

TProgressBox::TProgressBox(const std::string& Text, const std::string& ButtonCaption)
    : Window(NativeMakeProgressBox(
        this, Application->MainForm, Application->Title(), Text, ButtonCaption))
{
    if (!Window)
        throw std::runtime_error("The window could not be created");
}

TProgressBox::~TProgressBox()
{
    NativeFreeProgressBox(Window);
    FenceForms();
    // The focus back where it was, as a dialog's owner has it again when
    // the dialog closes: the window system gives it to no control where no
    // window manager does.
    if (Focused)
        NativeFocus(Focused);
}

void TProgressBox::SetPosition(int Percent)
{
    NativeSetProgress(Window, std::clamp(Percent, 0, 100));
}

void TProgressBox::SetStatus(const std::string& Status)
{
    NativeSetProgressStatus(Window, Status);
}

void TProgressBox::SetButtonEnabled(bool Enabled)
{
    NativeEnableProgressButton(Window, Enabled);
}

void TProgressBox::Show()
{
    if (Application->MainForm)
        Focused = Application->MainForm->FocusedControl();
    FenceBox();
    NativeShowProgressBox(Window);
}

void ProgressStopped(TProgressBox* Box)
{
    if (Box->OnStop)
        Application->Dispatch(Box->OnStop);
}
