// The hooks between the shared part of the toolkit (Forms.cpp and the
// files beside it) and a back end (qt/, win32/).  The shared part keeps the state (ownership, the tab
// order, the active control, the places as given at 96 dots per inch) and
// the policy (the boxes' texts and titles, the error report, what a key
// does, work off the window's thread, the application's life); a back end
// only makes, changes and reads its window system's objects, as these
// hooks ask, tells the shared part of the events at the bottom, and asks it
// what to do with each key.
// Each back end defines every Native* function below, and nothing else of
// Forms.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The toolkit's types (Forms.h), as the hooks name them.
struct TNativeHandle;
using THandle = TNativeHandle*;
struct TStartResult;
enum class TColor;
class TControl;
class TWinControl;
class TLabel;
class TButton;
class TForm;
class TProgressBox;

// ---- The application

// Starts the window system with the program's arguments; on failure, the
// one line that says why (the program's name first).
TStartResult NativeInitialize(int argc, char** argv);
// From now on, for the application's life: every input event that the
// program's windows and its message boxes receive goes to InputTaken, with
// its time, and every key to KeyAction, before the window system takes
// them, and the back end does what they say.
void NativeWatchInput();
// Processes messages until the main form has closed.
void NativeRunLoop(TForm* MainForm);
// Shuts the window system down, once the forms are gone.
void NativeShutdown();
// The program's name, which captions its boxes.
std::string NativeProgramName();
// How the desktop knows the program (see TApplication::SetDesktopIdentity).
void NativeSetDesktopIdentity(const std::string& DesktopFileId, const std::string& IconName);

// ---- Forms

// Makes the window of a form, hidden, and destroys it with its controls.
THandle NativeMakeForm(TForm* Form);
void NativeFreeForm(THandle Window);
// Gives the form the dialog frame (TFormBorderStyle::bsDialog).
void NativeSetDialogFrame(TForm* Form);
// Moves the form to its Left and Top; sizes it to its client size.
void NativeMoveForm(TForm* Form);
void NativeSizeForm(TForm* Form);
void NativeSetColor(TForm* Form, TColor Color);
// Gives the form and its controls its font.
void NativeSetFont(TForm* Form);
// Shows the form and brings it to the front; hides it, without closing it.
void NativeShowForm(TForm* Form);
void NativeHideForm(TForm* Form);
// Closes the form as its close box would: the back end asks FormMayClose.
void NativeCloseForm(TForm* Form);

// ---- Controls

THandle NativeMakeLabel(TForm* Form);
THandle NativeMakeEdit(TForm* Form);
// A button whose presses call ButtonPressed.
THandle NativeMakeButton(TForm* Form, TButton* Button);
// Puts a control on its form: its font, and it shows with the form.
void NativeAddControl(TForm* Form, THandle Control);
// Puts a control at its design bounds (for a label that fits its caption,
// at their left and top, in the size of its caption).
void NativePlace(TControl* Control);
// A form's caption, a control's text or caption.
void NativeSetText(THandle Object, const std::string& Text);
std::string NativeText(THandle Object);
void NativeSetDefault(TButton* Button, bool Default);
// Names Control by Label for screen readers.
void NativeSetLabelFor(TLabel* Label, TWinControl* Control);
// Puts the controls of one form into its tab order, in this order.
void NativeSetTabOrder(const std::vector<TWinControl*>& Controls);
// Gives the control the focus; while its form is hidden, the control takes
// the focus when the form is shown, or nothing happens (Show gives it then).
// The form is made the active window too, without a window manager as well.
void NativeFocus(TWinControl* Control);
// Whether the control has the focus.
bool NativeHasFocus(THandle Control);

// ---- Boxes and the pointer

// A modal box with an OK button, centred on the screen: Shown, the text as
// it fits on the screen, its lines broken so that a long path shows, with
// the error icon for an error.  Screen readers read Text, and the key
// policy's CopyText puts it on the clipboard, as it is.
void NativeMessageBox(
    const std::string& Caption, const std::string& Text, const std::string& Shown, bool Error);
// The same box for a text laid out in lines and columns (ShowText): in a
// fixed-pitch font, sized to the text, each line as it is given.
void NativeTextBox(const std::string& Caption, const std::string& Text);
// The busy pointer over the program's windows, or the usual one.
void NativeBusyPointer(bool Busy);

// The progress box's window, hidden, over Over (or centred on the screen
// without it); the button, Escape and the close box call ProgressStopped.
THandle NativeMakeProgressBox(TProgressBox* Box, TForm* Over, const std::string& Caption,
    const std::string& Text, const std::string& ButtonCaption);
void NativeFreeProgressBox(THandle Box);
void NativeSetProgress(THandle Box, int Percent);
void NativeSetProgressStatus(THandle Box, const std::string& Status);
void NativeEnableProgressButton(THandle Box, bool Enabled);
// Shows the box, modal, with the focus on its button; while it shows, the
// busy pointer is one that takes input.
void NativeShowProgressBox(THandle Box);

// Holds the session's end back, showing Reason, or with an empty Reason
// lets it go.
void NativeHoldSessionEnd(const std::string& Reason);

// ---- Work off the window's thread

// Processes the window system's messages for at most this long (it may
// return once some have come): windows repaint, boxes take input.  A
// request to quit that comes meanwhile is kept until the work has ended.
void NativeProcessMessagesFor(int Milliseconds);
// Work off the window's thread is under way (true) or has ended (false).
// Meanwhile InputTaken holds back the forms' input.
void NativeWorkUnderWay(bool UnderWay);

// ---- Input, by the time it was made

// The window system's clock now, in the milliseconds of its input events'
// times, which wrap at 32 bits.
std::uint32_t NativeInputClock();

// ---- What the back ends call

// Where an input event goes: a form's controls; a form's frame where the
// program is given its clicks (Windows' title bar and close box); or the
// modal box up (the progress box, a message box).
enum class TInputPlace { Form, Frame, Box };

// Whether the window takes an input event (a key, a click, the wheel),
// asked by the back end for each one before any window sees it, with the
// time it was made on the window system's clock (NativeInputClock), or 0
// for an event that has no time of its own (one a test makes), taken as
// made now (Input.cpp).
bool InputTaken(TInputPlace Place, std::uint32_t Time);

// The window system is gone, a close the user did not choose, and the
// process ends once this returns (Qt ends it so): the work under way off the
// window's thread is asked to stop, and waited for, so that it neither runs
// on unseen nor dies half done; a work past its point of no return (a table
// being put in place) is waited for to its end.  On any thread.
void WindowSystemLost();

// A key as the keyboard sent it, told by the back end as it arrives.
struct TKeyStroke {
    enum class TKey { Enter, Escape, C, Insert, Copy, Other };
    TKey Key = TKey::Other; // Enter either key of that name; Copy the keyboard's own
    bool Ctrl = false;
    bool Alt = false; // on Windows, a system key: Alt held, or F10
    bool Repeat = false; // a repeat of the key held down
};

// Where a key goes: a form (a control of it that does not take the key),
// the message box up (ShowMessage, the error report), or any window of the
// program, where the back end watches every key and does not tell which.
enum class TKeyPlace { Form, Message, AnyWindow };

// What the back end does with a key.
enum class TKeyAction {
    Pass, // what the window system does with it
    Drop, // nothing: neither the window system nor a control sees it
    CopyText, // the message box's whole text to the clipboard, as it is
};

// What a key does where it goes (Keys.cpp): the repeats of a key held down
// press nothing, where its first press would (Enter, Escape, an access key,
// which takes Alt; typing, the arrows and the like still repeat); Escape in
// a form is bound to no button, and does nothing; Ctrl+C, Ctrl+Insert and
// the Copy key in a message box copy its whole text.
TKeyAction KeyAction(const TKeyStroke& Key, TKeyPlace Place);

// Text with Break put where a line of a box may break although the window
// system would not break it: in a run of more than LongestUnbroken
// characters without a blank (a long path), after each path separator and
// after every LongestUnbroken characters that still have no break.
constexpr int LongestUnbroken = 32;
std::string WithBreaks(const std::string& Text, const std::string& Break);

// The lines of Text as a box Width wide shows them, for a window system
// that breaks no line itself: each of its lines, broken only where it
// would not fit (WidthOf measures a piece of a line, the blanks at its end
// left out), at the last chance that fits: after a blank or a path
// separator, else after the last character that fits (one at the least).
// The blanks at a break stay at the end of its line, so that the lines
// joined again are the text.
std::vector<std::string> LinesToFit(const std::string& Text, int Width,
    const std::function<int(std::string_view Line)>& WidthOf);

// ---- The events, dispatched here

// A button was pressed: its OnClick, through Dispatch, unless a button's
// handler or work off the window's thread is under way.
void ButtonPressed(TButton* Button);
// The form is asked to close: OnCloseQuery, through Dispatch.  True when
// it may close.
bool FormMayClose(TForm* Form);
// The session is about to end: the form's OnQueryEndSession, through
// Dispatch.  True when it may end; else Reason says why not, and the end is
// held back (NativeHoldSessionEnd) until the work under way has ended.
bool FormMayEndSession(TForm* Form);
// The session ends now: returns once the work under way, if any, has ended.
void SessionEnds();
// A signal asked the program to end: the main form is asked to close as its
// close box would ask it (a run under way stops, and the form closes once
// the run has), and TApplication::EndSignal gives the signal.
void EndRequested(int Signal);
// The progress box's button, Escape or close box: its OnStop, through Dispatch.
void ProgressStopped(TProgressBox* Box);
// Returns once the work let go after a stop (RunInBackground) has ended, and
// the threads of all work with it: the application's end waits so, once its
// windows have closed, and the tests do between cases.
void WaitForReleasedWork();
