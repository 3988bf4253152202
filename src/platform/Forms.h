// A small form-and-handler toolkit: the application object, forms, labels,
// single-line edits and push buttons, the modal message box and the default
// report of an error that escapes a handler.  What every window system
// shares is in Forms.cpp; each window system has a back end of its own
// (qt/ on Linux), chosen when building, and nothing here names it.  Nothing
// here knows about Easter.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// A control on a form: position and size in pixels within the form's client area.
class TControl : public TComponent {
public:
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    THandle Handle() const
    {
        return NativeHandle;
    }

protected:
    // Takes the back end's control, made for AOwner.
    TControl(TForm* AOwner, THandle AHandle);
    // Where the controls of a form go, for making them.
    static THandle ClientOf(TForm* AForm);
    THandle NativeHandle;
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

private:
    TForm* Form;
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

// A top-level window.  Its controls belong to it.  Escape does not close it.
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
    // Asks the form to close: OnCloseQuery may refuse.
    void Close();
    THandle Handle() const;

    // Asked before the form closes, by Close or by the window's close box;
    // setting CanClose to false keeps it open.
    std::function<void(TObject* Sender, bool& CanClose)> OnCloseQuery;

    // The back end's part of the form.
    struct TNative;

private:
    friend class TWinControl;
    friend class TControl;
    // Gives the controls with a tab order that order, the lowest first.
    void ApplyTabOrder();

    std::unique_ptr<TNative> Native;
    TWinControl* ActiveControl = nullptr;
    std::vector<TWinControl*> TabControls;
};

// The application object: one per program.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Starts the window system.  On Linux: Wayland where the session's
    // display answers and Qt has its plugin, else X11, unless QT_QPA_PLATFORM
    // names Qt's platform; when no display can be opened the program ends
    // with status 1 and one line on stderr naming the display and what to
    // install or set.  The window system's own command-line arguments
    // (-platform, -style, -reverse) are passed on to it.
    void Initialize(int argc = 0, char** argv = nullptr);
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

    // The back end's part of the application.
    struct TNative;

private:
    std::unique_ptr<TNative> Native;
};

extern TApplication* Application;

// Shows a text in a modal box with an OK button, centred on the screen,
// captioned with the application's title; returns when it is dismissed.
void ShowMessage(const std::string& Msg);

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
// no keyboard or mouse input meanwhile; a modal box does.  Work must touch no
// window.
void RunInBackground(const std::function<void()>& Work, const std::function<void()>& OnTick,
    int TickMilliseconds = 50);

// A modal box for work that runs on another thread: a text, a progress bar
// (0 to 100 %; screen readers read the text as its name, and its value), a
// status line and one button.  The button, Escape and the box's close button all call OnStop;
// the box stays until it is destroyed.  Captioned with the application's
// title and centred on the main form; while it shows, the pointer tells that
// the program is busy but takes input.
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
    THandle Handle() const;

    std::function<void()> OnStop;

    // The back end's part of the box.
    struct TNative;

private:
    std::unique_ptr<TNative> Native;
};
