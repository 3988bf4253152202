// A small form-and-handler toolkit: the application object, forms, labels,
// single-line edits and push buttons, the modal message box and the default
// report of an error that escapes a handler.  What every window system
// shares, the state and the policy, is in Forms.cpp and the files beside
// it (the work off the window's thread, the keys, a box's text); each
// window system has a back end of its own (qt/ on Linux, win32/ on
// Windows), chosen when building, which implements the hooks of
// FormsNative.h, and nothing here names it.  Nothing here knows about
// Easter.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TStopSwitch;

// The window system's object behind a control, a form or a box, opaque
// outside the back end that made it.
struct TNativeHandle;
using THandle = TNativeHandle*;

class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler; Sender is the control that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component belongs to its owner, which destroys it.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

protected:
    // Destroys the owned components, the last created first.
    void DestroyComponents();

private:
    std::vector<TComponent*> Components;
};

class TForm;

// A place on a form, in pixels at 96 dots per inch (the design's scale):
// the window system scales it to its own.
struct TDesignBounds {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    // A label sized to its caption keeps only its left and top.
    bool FitsCaption = false;
};

// A control on a form: position and size in pixels within the form's client area.
class TControl : public TComponent {
public:
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    THandle Handle() const
    {
        return NativeHandle;
    }
    TForm* Form() const
    {
        return OwnerForm;
    }
    // The place given, as given.
    const TDesignBounds& DesignBounds() const
    {
        return Bounds;
    }

protected:
    // Takes the back end's control, made for AOwner.
    TControl(TForm* AOwner, THandle AHandle);
    ~TControl() override;
    THandle NativeHandle;
    TDesignBounds Bounds;

private:
    TForm* OwnerForm;
};

// A control that takes the focus, in its form's tab order.
class TWinControl : public TControl {
public:
    void SetTabOrder(int ATabOrder);
    int TabOrder() const
    {
        return TabOrderValue;
    }

protected:
    TWinControl(TForm* AOwner, THandle AHandle);
    ~TWinControl() override;

private:
    int TabOrderValue = -1;
};

// A text that takes no focus.  It sizes itself to its caption in the form's
// font, keeping its left and top.
class TLabel : public TControl {
public:
    explicit TLabel(TForm* AOwner);
    void SetCaption(const std::string& ACaption);
    // Names the control the label stands for; screen readers read the caption as its name.
    void SetFocusControl(TWinControl* AControl);

private:
    void AdjustBounds();
};

// A single-line edit box; it takes text of any length.
class TEdit : public TWinControl {
public:
    explicit TEdit(TForm* AOwner);
    void SetText(const std::string& AText);
    std::string Text() const;
};

// A push button; an ampersand in the caption marks its access key (Alt+key).
// The default button is pressed by Enter unless another button has the focus.
// OnClick is not called while a button's OnClick runs (with the boxes it
// shows) or RunInBackground works, whichever way the press comes.
class TButton : public TWinControl {
public:
    explicit TButton(TForm* AOwner);
    void SetCaption(const std::string& ACaption);
    void SetDefault(bool ADefault);
    TNotifyEvent OnClick;
};

// bsDialog: title and close box only, no minimise or maximise box, fixed size.
// Where the window system's own title bar would show minimise and maximise
// boxes whatever the window asks (Qt on Wayland), the form draws this frame
// itself.
enum class TFormBorderStyle { bsDialog };
enum class TColor { clBtnFace };

// A top-level window.  Its controls belong to it.  Escape, bound to no
// button, does nothing: it neither presses a button nor closes the form.
class TForm : public TComponent {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    void SetCaption(const std::string& ACaption);
    void SetBorderStyle(TFormBorderStyle AStyle);
    // Screen position of the window's frame.
    void SetPosition(int ALeft, int ATop);
    void SetClientSize(int AWidth, int AHeight);
    void SetColor(TColor AColor);
    // Font of the form and of the controls created after it, |AHeight|
    // pixels high whatever the sign (the design gives the character height
    // as a negative number).
    void SetFont(const std::string& AName, int AHeight);
    // The control that has the focus when the form is shown.
    void SetActiveControl(TWinControl* AControl);

    void Show();
    // Takes the form off the screen, without closing it.
    void Hide();
    // Asks the form to close: OnCloseQuery may refuse.
    void Close();
    THandle Handle() const
    {
        return Window;
    }

    // What was given, as given (at 96 dots per inch), for the back end.
    int Left() const
    {
        return LeftValue;
    }
    int Top() const
    {
        return TopValue;
    }
    int ClientWidth() const
    {
        return ClientWidthValue;
    }
    int ClientHeight() const
    {
        return ClientHeightValue;
    }
    const std::string& FontName() const
    {
        return FontNameValue;
    }
    // In pixels, positive; 0 for the window system's own font.
    int FontHeight() const
    {
        return FontHeightValue;
    }
    // Its controls, in the order they were made.
    const std::vector<TControl*>& Controls() const
    {
        return ControlList;
    }
    // The control that has the focus, or nullptr.
    TWinControl* FocusedControl() const;

    // Asked before the form closes, by Close or by the window's close box;
    // setting CanClose to false keeps it open.
    std::function<void(TObject* Sender, bool& CanClose)> OnCloseQuery;
    // Asked when the session is about to end (a shutdown, a log-off):
    // setting CanEnd to false, with the Reason the system shows, holds the
    // end back until the work under way (RunInBackground) has ended.  When
    // the session ends all the same, that work is waited for first.
    std::function<void(TObject* Sender, bool& CanEnd, std::string& Reason)> OnQueryEndSession;

private:
    friend class TWinControl;
    friend class TControl;
    // Gives the controls with a tab order that order, the lowest first.
    void ApplyTabOrder();

    THandle Window = nullptr;
    TWinControl* ActiveControl = nullptr;
    std::vector<TControl*> ControlList;
    int LeftValue = 0, TopValue = 0;
    int ClientWidthValue = 0, ClientHeightValue = 0;
    std::string FontNameValue;
    int FontHeightValue = 0;
};

// What Initialize reports: whether the window system started, and if not,
// the one line that says why; and the program's arguments that the window
// system did not take, in their order.
struct TStartResult {
    bool Started = false;
    std::string Failure;
    std::vector<std::string> Unused;
};

// The application object: one per program.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the window system, where the process can make the threads it
    // needs (else the one line says so).  On Linux: Wayland where the session's
    // display answers and Qt has its plugin, else X11, unless QT_QPA_PLATFORM
    // names Qt's platform; when no display can be opened it reports the
    // failure as one line naming the display and what to install or set,
    // for the caller to show before it ends.  The window system's own
    // command-line arguments (-platform, -style, -reverse) are passed on to
    // it; the others are reported in Unused, with a display or without.
    // It starts once: a later call returns what the first one did, whatever
    // arguments it is given.
    [[nodiscard]] TStartResult Initialize(int argc = 0, char** argv = nullptr);
    // Creates a form owned by the application; the first one is the main form.
    template <class T> void CreateForm(T*& Reference)
    {
        Reference = new T(this);
        if (!MainForm)
            MainForm = Reference;
    }
    // Shows the main form and processes messages until it closes, then
    // destroys the forms and shuts the window system down.
    void Run();
    // The signal that asked the program to end (SIGHUP, SIGINT or SIGTERM,
    // which close the main form as its close box does), or 0: for the
    // caller to end as that signal would, once Run has returned.
    int EndSignal() const;

    // How the desktop knows the program, to be set before the first form
    // is shown: the id of its desktop entry, which on Linux is also its
    // windows' Wayland app id and X11 WM_CLASS (instance and class), and the
    // icon of its windows, the icon theme's of that name or else the SVG
    // built into the program as the resource ":/icons/<IconName>.svg".
    void SetDesktopIdentity(const std::string& DesktopFileId, const std::string& IconName);

    // Caption of message boxes: the program's name.
    std::string Title() const;
    // The default report of an error that escapes a handler; EAbort, the
    // silent error, is not reported.
    void ShowException(const std::exception& E);
    // Calls a handler, reporting any error that escapes it.
    void Dispatch(const std::function<void()>& Handler);

    TForm* MainForm = nullptr;
};

extern TApplication* Application;

// Shows a text in a modal box with an OK button, centred on the screen,
// captioned with the application's title; returns when it is dismissed.
// Line ends at the end of the text show nothing and are not copied.
void ShowMessage(const std::string& Msg);

// Shows a text laid out in lines and columns (a program's help) as it is,
// in the same box: in a fixed-pitch font, each line as it is given, the box
// sized to the text (a line wider than the screen is broken).
void ShowText(const std::string& Text);

// Shows the busy pointer for its lifetime.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Runs Work on a thread of its own and returns once it has ended, raising
// again any error it raised.  Meanwhile the window thread goes on with its
// messages: windows repaint, and OnTick is called every TickMilliseconds
// (where a progress box may be shown or brought up to date).  The forms take
// no keyboard or mouse input meanwhile, nor any made meanwhile once it has
// ended; a modal box does.  Work must touch no window.
//
// Stop is the work's stop switch, which it shares.  Once its stop is
// requested (the work will stop), RunInBackground returns at once, raising
// EAbort, and the work ends on its own: Work must own what it uses.  Its
// error is not seen, and the application waits for it before it ends, once
// its windows have closed.  The window's thread waits for the work alone,
// never for the end of the thread it ran on, which comes later and may take
// any time: the threads are joined once the windows have closed.  Where the
// process ends while the work runs (its window system gone, which a user
// did not choose), the stop is requested and the work waited for first.
void RunInBackground(const std::function<void()>& Work, const std::function<void()>& OnTick,
    const std::shared_ptr<TStopSwitch>& Stop = {}, int TickMilliseconds = 50);

// A modal box for work that runs on another thread: a text, a progress bar
// (0 to 100 %; screen readers read the text as its name, and its value), a
// status line and one button.  The button, Escape and the box's close button all call OnStop;
// the box stays until it is destroyed, and the control of the main form
// that had the focus when it showed has it again.  Captioned with the
// application's title and centred on the main form; while it shows, the
// pointer tells that the program is busy but takes input.
class TProgressBox {
public:
    TProgressBox(const std::string& Text, const std::string& ButtonCaption);
    ~TProgressBox();
    TProgressBox(const TProgressBox&) = delete;
    TProgressBox& operator=(const TProgressBox&) = delete;

    void SetPosition(int Percent);
    void SetStatus(const std::string& Status);
    void SetButtonEnabled(bool Enabled);
    void Show();
    THandle Handle() const
    {
        return Window;
    }

    std::function<void()> OnStop;

private:
    THandle Window = nullptr;
    TWinControl* Focused = nullptr; // of the main form, when the box showed
};
